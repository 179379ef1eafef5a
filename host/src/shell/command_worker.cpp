/*
 * Runs posted jobs on one thread, which sleeps in loop until post or finish wakes it. The mutex
 * covers both the queue and the finishing flag, so a job is either refused or queued in time to be
 * run before the thread ends.
 */
#include "shell/command_worker.hpp"

#include <exception>
#include <string>

#include "corvilex/log.hpp"

namespace corvilex::host {

// thread_ is declared last, so the mutex, queue and flag already exist when loop starts using
// them.
CommandWorker::CommandWorker() : thread_([this] { loop(); }) {}

CommandWorker::~CommandWorker() { finish(); }

bool CommandWorker::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void CommandWorker::finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  // A job that calls finish cannot join its own thread, so the join is skipped there; after a
  // completed join, a later call finds nothing joinable.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CommandWorker::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // finishing, and nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      // The dispatcher answers its own faults; this only keeps the thread alive.
      log::error("corvilex_lib::shell", std::string("command job failed: ") + e.what());
    } catch (...) {
      log::error("corvilex_lib::shell", "command job failed");
    }
  }
}

}  // namespace corvilex::host
