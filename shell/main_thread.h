#pragma once

// The GTK main loop's thread: work from other threads waits in its loop's queue until the loop
// turns; a caller already on it runs the work inline.

#include <functional>
#include <future>
#include <mutex>
#include <type_traits>
#include <utility>

namespace kovane::shell {

// Records the calling thread as the main thread (once, when the application is built).
void mark_main_thread();
bool on_main_thread();

// Runs `work` on the main thread without waiting (inline when already there).
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for its result.
template <class F>
auto run_on_main(F&& work) -> std::invoke_result_t<F> {
  using Result = std::invoke_result_t<F>;
  if (on_main_thread()) return std::forward<F>(work)();
  auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(work));
  auto future = task->get_future();
  post_to_main([task] { (*task)(); });
  return future.get();
}

// Runs one piece of work on the main thread ahead of input, drawing and ordinary posted work,
// never inline: requests made before it runs are answered by that one run. Destroying it (on the
// main thread) cancels a run that has not started.
class UrgentMainTask {
 public:
  explicit UrgentMainTask(std::function<void()> work);
  ~UrgentMainTask();
  UrgentMainTask(const UrgentMainTask&) = delete;
  UrgentMainTask& operator=(const UrgentMainTask&) = delete;

  // Any thread.
  void request();

 private:
  static int run(void* self);

  std::function<void()> work_;
  std::mutex mutex_;
  void* pending_ = nullptr;  // the GSource of the requested run
};

}  // namespace kovane::shell
