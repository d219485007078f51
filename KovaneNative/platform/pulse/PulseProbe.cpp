#include "platform/pulse/PulseProbe.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>
#include <memory>

namespace kovane::native::pulse {
namespace {

constexpr auto kDeadline = std::chrono::seconds(2);

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextRelease {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct OperationUnref {
  void operator()(pa_operation* operation) const {
    // A reply still on its way must not reach a callback whose data is gone.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
};

struct ServerInfoReply {
  bool done = false;
  std::string defaultSink;
  std::string defaultSource;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
  auto* reply = static_cast<ServerInfoReply*>(userdata);
  if (info != nullptr && info->default_sink_name != nullptr) reply->defaultSink = info->default_sink_name;
  if (info != nullptr && info->default_source_name != nullptr) reply->defaultSource = info->default_source_name;
  reply->done = true;
}

// Runs the loop until `finished` says so or the deadline passes; false at the deadline.
template <class Done>
bool iterateUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Done finished) {
  while (!finished()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
    if (pa_mainloop_poll(loop) < 0) return false;
    if (pa_mainloop_dispatch(loop) < 0) return false;
  }
  return true;
}

}  // namespace

ServerFacts probeServer() {
  ServerFacts facts;
  std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  if (!loop) return facts;
  pa_context* raw = pa_context_new(pa_mainloop_get_api(loop.get()), "kovane capture");
  if (raw == nullptr) return facts;
  std::unique_ptr<pa_context, ContextRelease> context(raw);
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return facts;

  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  const bool settled = iterateUntil(loop.get(), deadline, [&] {
    const auto state = pa_context_get_state(context.get());
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (!settled || pa_context_get_state(context.get()) != PA_CONTEXT_READY) return facts;
  facts.answers = true;

  ServerInfoReply reply;
  std::unique_ptr<pa_operation, OperationUnref> operation(
      pa_context_get_server_info(context.get(), onServerInfo, &reply));
  if (operation && iterateUntil(loop.get(), deadline, [&] { return reply.done; })) {
    facts.defaultSinkName = reply.defaultSink;
    facts.defaultSourceName = reply.defaultSource;
  }
  return facts;
}

}  // namespace kovane::native::pulse
