/*
 * Keeps a locked queue that one worker thread empties from the front; the destructor sets a flag,
 * wakes the worker and joins it, so it waits for a job already running.
 */
#include "shell/ipc_intake.h"

#include <pthread.h>

#include <utility>

namespace kovane::shell {

IpcIntake::IpcIntake() : worker_([this] { run(); }) {}

IpcIntake::~IpcIntake() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void IpcIntake::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void IpcIntake::run() {
  pthread_setname_np(pthread_self(), "kovane-intake");
  while (true) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so a long job doesn't hold up submit.
    work();
  }
}

}  // namespace kovane::shell
