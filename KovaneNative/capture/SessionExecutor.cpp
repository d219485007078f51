#include "capture/SessionExecutor.h"

#include <pthread.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace kovane::native::capture {

struct SessionExecutor::State {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::list<asio::steady_timer> timers;  // the thread's only
  std::atomic<bool> stopped{false};
  // Held while a post checks `stopped` and queues its work, so that no work is queued after
  // stop() has let the queue go (its waiter would then wait for ever).
  std::mutex posting;
  std::thread::id threadId;
  std::jthread thread;

  void schedule(asio::steady_timer& timer, std::chrono::nanoseconds interval, std::function<void()> tick) {
    timer.expires_at(timer.expiry() + interval);
    timer.async_wait([this, &timer, interval, tick = std::move(tick)](const std::error_code& error) mutable {
      if (error || stopped) return;
      tick();
      schedule(timer, interval, std::move(tick));
    });
  }
};

SessionExecutor::SessionExecutor() : state_(std::make_unique<State>()) {
  std::promise<std::thread::id> started;
  auto id = started.get_future();
  state_->thread = std::jthread([state = state_.get(), &started] {
    pthread_setname_np(pthread_self(), "kovane-session");
    started.set_value(std::this_thread::get_id());
    state->io.run();
  });
  state_->threadId = id.get();
}

SessionExecutor::~SessionExecutor() {
  stop();
}

bool SessionExecutor::onThread() const {
  return std::this_thread::get_id() == state_->threadId;
}

bool SessionExecutor::post(std::function<void()> work) {
  std::lock_guard guard(state_->posting);
  if (state_->stopped) return false;
  asio::post(state_->io, [state = state_.get(), work = std::move(work)] {
    if (!state->stopped) work();
  });
  return true;
}

bool SessionExecutor::run(const std::function<void()>& work) {
  if (onThread()) {
    work();
    return true;
  }
  // Dropped unrun when the executor stops first, the answer then tells the waiter so.
  struct Answer {
    std::promise<bool> promise;
    bool given = false;
    ~Answer() {
      if (!given) promise.set_value(false);
    }
  };
  auto answer = std::make_shared<Answer>();
  auto ran = answer->promise.get_future();
  if (!post([&work, answer] {
        work();
        answer->given = true;
        answer->promise.set_value(true);
      })) {
    return false;
  }
  answer.reset();
  return ran.get();
}

void SessionExecutor::every(std::chrono::nanoseconds interval, std::function<void()> tick) {
  post([state = state_.get(), interval, tick = std::move(tick)]() mutable {
    auto& timer = state->timers.emplace_back(state->io);
    timer.expires_at(std::chrono::steady_clock::now());
    state->schedule(timer, interval, std::move(tick));
  });
}

void SessionExecutor::stop() {
  if (!state_->thread.joinable()) return;
  {
    std::lock_guard guard(state_->posting);
    state_->stopped = true;
  }
  state_->work.reset();
  state_->io.stop();
  state_->thread.join();
  // Whatever was still queued is let go here, unrun (a waiter in run() hears so).
  for (auto& timer : state_->timers) timer.cancel();
  state_->io.restart();
  state_->io.poll();
  state_->timers.clear();
}

}  // namespace kovane::native::capture
