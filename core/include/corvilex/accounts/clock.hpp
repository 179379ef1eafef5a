// The local clock of the account rules (sign-in lock-out, reset-code validity,
// sign-in times). It is the machine's local clock; tests replace it to walk
// through lock-outs and code expiry without waiting.
#pragma once

#include <functional>

#include "corvilex/time.hpp"

namespace corvilex::accounts {

time::LocalDateTime clock_now();
time::LocalDate clock_today();

namespace testing {
// Replaces the clock until cleared with {}. Tests only.
void set_clock(std::function<time::LocalDateTime()> clock);
}  // namespace testing

}  // namespace corvilex::accounts
