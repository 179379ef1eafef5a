/*
 * Runs a callable on a pthread with a chosen stack size and blocks until it ends; a throw comes
 * back through a flag in a job record on the caller's stack.
 */
#include "shell/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace corvilex::host {

namespace {
struct Job {
  const std::function<void()>* body;
  bool failed = false;
};

void* thread_main(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->body)();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}
}  // namespace

Result<ThreadOutcome> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  Job job{&body};
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, &thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(ErrorKind::Internal, std::strerror(rc));
  // The thread borrows job and body, so this frame must not end, nor job.failed be read, before
  // the join.
  pthread_join(thread, nullptr);
  return job.failed ? ThreadOutcome::Failed : ThreadOutcome::Finished;
}

}  // namespace corvilex::host
