// A thread with a stack of a given size, joined before returning.
#pragma once

#include <cstddef>
#include <functional>

#include "corvilex/error.hpp"

namespace corvilex::host {

enum class ThreadOutcome { Finished, Failed };

// Runs `body` on a new thread with `stack_bytes` of stack and waits for it.
// Failed: `body` ended abnormally (threw). An error: the thread could not start.
Result<ThreadOutcome> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace corvilex::host
