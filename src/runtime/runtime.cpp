#include "runtime/runtime.h"

#include <algorithm>
#include <thread>

#include <system_error>

#include <asio/error.hpp>

#include "logging/log.h"

namespace kovane::runtime {

asio::thread_pool& task_pool() {
  static asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));
  return pool;
}

asio::thread_pool& blocking_pool() {
  // Native calls can wait on the user (area selection, save panels) for as long as they like,
  // so the pool is sized to keep many such waits from starving the rest.
  static asio::thread_pool pool(64);
  return pool;
}

namespace detail {
void log_task_fault(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    log::error("kovane_capture_lib", "background task failed: {}", e.what());
  } catch (...) {
    log::error("kovane_capture_lib", "background task failed");
  }
}
}  // namespace detail

AppError task_fault_error(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::system_error& e) {
    if (e.code() == asio::error::operation_aborted) return AppError::task_cancelled();
  } catch (...) {
  }
  detail::log_task_fault(fault);
  return AppError::task_failed();
}

void spawn(Task<void> task) {
  asio::co_spawn(task_pool(), std::move(task), [](std::exception_ptr fault) {
    if (fault) detail::log_task_fault(fault);
  });
}

}  // namespace kovane::runtime
