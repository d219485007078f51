/*
 * Runs an asio timer on one thread, where each expiry calls the tick and then arms the next, until
 * stop ends the loop and joins the thread.
 */
#include "capture/Ticker.h"

#include <pthread.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <thread>

namespace kovane::native::capture {

struct Ticker::State {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  asio::steady_timer timer{io};
  std::chrono::nanoseconds interval;
  std::function<void()> tick;
  std::jthread thread;

  void schedule() {
    // Counted from the old deadline, not from now. At 10 ms with a first tick of 25 ms, the call
    // due at 10 ends at 35, those due at 20 and 30 follow at once, and 40 is on the beat again.
    timer.expires_at(timer.expiry() + interval);
    timer.async_wait([this](const std::error_code& error) {
      if (error) return;
      tick();
      schedule();
    });
  }
};

Ticker::Ticker(std::string name, std::chrono::nanoseconds interval, std::function<void()> tick)
    : state_(std::make_unique<State>()) {
  state_->interval = interval;
  state_->tick = std::move(tick);
  state_->timer.expires_at(std::chrono::steady_clock::now());
  state_->schedule();
  state_->thread = std::jthread([state = state_.get(), name = std::move(name)] {
    pthread_setname_np(pthread_self(), name.c_str());
    state->io.run();
  });
}

Ticker::~Ticker() {
  stop();
}

void Ticker::stop() {
  if (!state_->thread.joinable()) return;
  state_->work.reset();
  state_->io.stop();
  state_->thread.join();
}

}  // namespace kovane::native::capture
