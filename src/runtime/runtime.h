#pragma once

// The host's asynchronous task runtime: a pool for tasks (commands, background work) and a
// larger pool for blocking calls (native methods, which may wait on the user).

#include <exception>
#include <functional>
#include <future>
#include <type_traits>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include "errors/app_error.h"

namespace kovane::runtime {

template <class T>
using Task = asio::awaitable<T>;

asio::thread_pool& task_pool();
asio::thread_pool& blocking_pool();

// Starts a task on the task pool without keeping its handle; a fault is logged, never propagated.
void spawn(Task<void> task);

namespace detail {
template <class T>
struct is_app_result : std::false_type {};
template <class T>
struct is_app_result<std::expected<T, AppError>> : std::true_type {};

void log_task_fault(std::exception_ptr fault);
}  // namespace detail

// What a caller gets from awaited work that did not finish normally: Cancelled "Cancelled." when
// it was cancelled, else Internal "A background task failed unexpectedly." (logged).
AppError task_fault_error(std::exception_ptr fault);

template <class R>
using BlockingResult = std::conditional_t<detail::is_app_result<R>::value, R,
                                          std::conditional_t<std::is_void_v<R>, AppStatus, AppResult<R>>>;

namespace detail {
// A named coroutine that owns `fn` in its frame. Capturing coroutine lambdas are miscompiled by
// g++ 12 (their captures end up destroyed twice), so the pool work is a plain template and
// run_blocking is not a coroutine itself.
template <class Out, class F>
Task<Out> call_on_pool(F fn) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      fn();
      co_return Out{};
    } else {
      co_return Out(fn());
    }
  } catch (...) {
    co_return std::unexpected(task_fault_error(std::current_exception()));
  }
}
}  // namespace detail

// Runs `fn` on the blocking pool and resumes the caller on its own executor. A fault in `fn`
// becomes Internal "A background task failed unexpectedly.". A result that already is an
// AppResult is passed through as it is. Name a capturing closure before the co_await: g++ 12
// destroys a closure or aggregate built inside a co_await expression twice.
template <class F, class R = std::invoke_result_t<F&>>
Task<BlockingResult<R>> run_blocking(F fn) {
  return asio::co_spawn(blocking_pool(), detail::call_on_pool<BlockingResult<R>>(std::move(fn)), asio::use_awaitable);
}

// Runs a task to completion from a thread that is not part of the task pool (tests, drivers,
// the setup hook). Never call it from a task.
template <class T>
T block_on(Task<T> task) {
  return asio::co_spawn(task_pool(), std::move(task), asio::use_future).get();
}

}  // namespace kovane::runtime
