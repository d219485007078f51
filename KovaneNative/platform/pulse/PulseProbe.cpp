/*
 * Asks the sound server for its sources or its default devices and waits for the answer. Each call
 * opens a connection on a loop of its own and turns that loop by hand until a callback marks its
 * reply as done. The replies are therefore handled on the calling thread, and the structures they
 * fill need no lock. The steps of a call share one two-second deadline for turning the loop, so a
 * slow connect leaves less time for the requests after it.
 */
#include "platform/pulse/PulseProbe.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <chrono>
#include <memory>

#include "platform/pulse/PulseConnect.h"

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

// The strings belong to the library and last only for the callback, so they are copied. A failed
// request arrives with no info; it still counts as done, leaving the names empty, so the wait ends
// early.
void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
  auto* reply = static_cast<ServerInfoReply*>(userdata);
  if (info != nullptr && info->default_sink_name != nullptr) reply->defaultSink = info->default_sink_name;
  if (info != nullptr && info->default_source_name != nullptr) reply->defaultSource = info->default_source_name;
  reply->done = true;
}

// Runs the loop until `finished` says so or the deadline passes; false at the deadline.
template <class Done>
bool iterateUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Done finished) {
  // The condition is tested before the clock, so an answer that is already in counts even after
  // the deadline. Each poll sleeps at most for the microseconds left, and an error in the loop
  // also ends the wait with false.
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

// Called once for each source, then once more with eol set and no source. A negative eol means an
// error and ends the listing too.
void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* reply = static_cast<std::pair<std::vector<SourceFacts>, bool>*>(userdata);
  if (eol != 0 || info == nullptr) {
    reply->second = true;
    return;
  }
  SourceFacts facts;
  facts.name = info->name != nullptr ? info->name : "";
  facts.description = info->description != nullptr ? info->description : facts.name;
  // A monitor, which carries what an output plays, names its sink here; a real input has the
  // invalid index. Properties the server does not give leave their strings empty.
  facts.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  if (const char* bus = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_BUS)) facts.bus = bus;
  if (const char* cls = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS)) facts.deviceClass = cls;
  if (const char* path = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_BUS_PATH)) facts.busPath = path;
  if (const char* path = pa_proplist_gets(info->proplist, "sysfs.path")) facts.sysfsPath = path;
  reply->first.push_back(std::move(facts));
}

// A context on its own loop that is ready, or none by the deadline.
struct Session {
  // The loop is declared first so that it is destroyed last: letting go of the context still uses
  // the loop's interface.
  std::unique_ptr<pa_mainloop, MainloopFree> loop;
  std::unique_ptr<pa_context, ContextRelease> context;
};

std::optional<Session> connect(std::chrono::steady_clock::time_point deadline) {
  Session session;
  session.loop.reset(pa_mainloop_new());
  if (!session.loop) return std::nullopt;
  pa_context* raw = pa_context_new(pa_mainloop_get_api(session.loop.get()), "kovane capture");
  if (raw == nullptr) return std::nullopt;
  session.context.reset(raw);
  if (connectContext(raw) < 0) return std::nullopt;
  // Failed and ended states stop the wait as well, so a refused connection does not use up the
  // deadline. That is why the state is checked once more afterwards.
  const bool settled = iterateUntil(session.loop.get(), deadline, [&] {
    const auto state = pa_context_get_state(raw);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (!settled || pa_context_get_state(raw) != PA_CONTEXT_READY) return std::nullopt;
  return session;
}

}  // namespace

// Not knowing the default source is no failure and leaves its name empty; without a finished
// listing there is no result at all. An empty list means that the server answered and has no
// sources.
std::optional<SourceList> listSources() {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  auto session = connect(deadline);
  if (!session) return std::nullopt;
  SourceList out;
  // Declared before the operation that writes to it, so the operation is cancelled and released
  // first when the function returns early. The same order holds for the listing's reply below.
  ServerInfoReply server;
  std::unique_ptr<pa_operation, OperationUnref> info(
      pa_context_get_server_info(session->context.get(), onServerInfo, &server));
  if (info && iterateUntil(session->loop.get(), deadline, [&] { return server.done; })) {
    out.defaultSource = server.defaultSource;
  }
  std::pair<std::vector<SourceFacts>, bool> reply;
  std::unique_ptr<pa_operation, OperationUnref> listing(
      pa_context_get_source_info_list(session->context.get(), onSourceInfo, &reply));
  if (!listing || !iterateUntil(session->loop.get(), deadline, [&] { return reply.second; })) return std::nullopt;
  out.sources = std::move(reply.first);
  return out;
}

ServerFacts probeServer() {
  ServerFacts facts;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  auto session = connect(deadline);
  if (!session) return facts;
  // A ready connection is enough to count as answering; the default names stay empty if their
  // request fails or runs out of time.
  facts.answers = true;
  ServerInfoReply reply;
  std::unique_ptr<pa_operation, OperationUnref> operation(
      pa_context_get_server_info(session->context.get(), onServerInfo, &reply));
  if (operation && iterateUntil(session->loop.get(), deadline, [&] { return reply.done; })) {
    facts.defaultSinkName = reply.defaultSink;
    facts.defaultSourceName = reply.defaultSource;
  }
  return facts;
}

}  // namespace kovane::native::pulse
