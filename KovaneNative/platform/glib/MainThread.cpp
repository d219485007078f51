// The main thread's run loop on GLib's default main context (the context GTK runs).
#include "bridge/MainThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <glib.h>

#include <memory>

namespace kovane::native::MainThread {
namespace {

constexpr guint kSliceMilliseconds = 10;

gboolean runPosted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

gboolean sliceOver(gpointer) {
  return G_SOURCE_REMOVE;
}

struct SourceUnref {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

}  // namespace

bool isCurrent() {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

void post(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: invoke would run the work on the calling
  // thread whenever no loop owns the context, and main-thread work must never run elsewhere.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runPosted, new std::function<void()>(std::move(work)), deletePosted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void runOnce() {
  GMainContext* context = g_main_context_default();
  std::unique_ptr<GSource, SourceUnref> deadline(g_timeout_source_new(kSliceMilliseconds));
  g_source_set_callback(deadline.get(), sliceOver, nullptr, nullptr);
  g_source_attach(deadline.get(), context);
  g_main_context_iteration(context, TRUE);
}

void wake() {
  g_main_context_wakeup(g_main_context_default());
}

}  // namespace kovane::native::MainThread
