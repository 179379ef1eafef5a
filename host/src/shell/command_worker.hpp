// The thread the page's commands run on, so that a long command (a backup, a
// large list) never holds the window's main loop.
//
// Jobs run one at a time in the order they were posted, so the page's calls
// run, and are answered, in the order it made them, as they did on the main
// loop. Each job hands its own answer back to the window's thread (the shell
// posts it to the main context). `finish` takes no more jobs, lets the queued
// ones run, and joins the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corvilex::host {

class CommandWorker {
 public:
  using Job = std::function<void()>;

  CommandWorker();
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues a job; false once finishing (the job is dropped).
  bool post(Job job);
  // No more jobs; the queued ones run; returns when the thread has ended.
  void finish();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace corvilex::host
