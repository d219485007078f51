#include "shell/main_thread.h"

#include <atomic>
#include <memory>
#include <thread>

#include <glib.h>

namespace kovane::shell {
namespace {

std::atomic<std::thread::id> g_main_thread{};

gboolean run_posted(gpointer data) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  (*work)();
  return G_SOURCE_REMOVE;
}

}  // namespace

void mark_main_thread() {
  g_main_thread.store(std::this_thread::get_id());
}

bool on_main_thread() {
  return g_main_thread.load() == std::this_thread::get_id();
}

void post_to_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  // An idle source rather than g_main_context_invoke: invoke runs the work on the calling thread
  // whenever no loop owns the context, as while the setup hook runs, and main-thread work must
  // never run elsewhere.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)), nullptr);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

UrgentMainTask::UrgentMainTask(std::function<void()> work) : work_(std::move(work)) {}

UrgentMainTask::~UrgentMainTask() {
  std::lock_guard lock(mutex_);
  if (!pending_) return;
  auto* source = static_cast<GSource*>(pending_);
  g_source_destroy(source);
  g_source_unref(source);
}

void UrgentMainTask::request() {
  std::lock_guard lock(mutex_);
  if (pending_) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_callback(source, &UrgentMainTask::run, this, nullptr);
  g_source_attach(source, nullptr);
  pending_ = source;
}

int UrgentMainTask::run(void* self) {
  auto* task = static_cast<UrgentMainTask*>(self);
  GSource* source = nullptr;
  {
    // A request from now on needs a run of its own.
    std::lock_guard lock(task->mutex_);
    source = static_cast<GSource*>(task->pending_);
    task->pending_ = nullptr;
  }
  g_source_unref(source);
  task->work_();
  return G_SOURCE_REMOVE;
}

}  // namespace kovane::shell
