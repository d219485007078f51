// The shell with a real web view under the X server of the tests: the application page with its
// policy, the bridge, commands, events and the asset protocol.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/builtin_config.h"
#include "config/context.h"
#include "shell/builder_state.h"
#include "shell/loading_cover.h"
#include "shell/shell_app.h"
#include "support/pace.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using nlohmann::json;
using testing::ScratchDir;

struct ScriptResult {
  bool done = false;
  std::string json;
};

void finish_script(GObject* view, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<ScriptResult*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    gchar* text = jsc_value_to_json(value, 0);
    out->json = text ? text : "undefined";
    g_free(text);
    g_object_unref(value);
  } else {
    out->json = std::string("error: ") + (error ? error->message : "unknown");
  }
  if (error) g_error_free(error);
  out->done = true;
}

// Lets the main loop run until `done` holds; the limit (on an idle machine) only keeps a broken run
// from hanging.
template <class Pred>
bool spin_until(Pred done, int seconds = 60) {
  return kovane::testing::wait_until(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
          if (done()) return true;
        }
        return static_cast<bool>(done());
      },
      std::chrono::seconds(seconds), std::chrono::milliseconds(2));
}

class WebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    scratch_ = new ScratchDir();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
      const auto dir = *scratch_ / name;
      std::filesystem::create_directories(dir);
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
      ::setenv(name, dir.c_str(), 1);
    }
    config_ = config::build_context().release();
    // The shipped policy allows no fetch; these tests read responses of the asset protocol.
    auto& policy = config_->configuration.app.security.content_security_policy;
    const auto connect = policy.find("connect-src");
    if (connect != std::string::npos) policy.insert(connect + std::string_view("connect-src").size(), " asset:");

    Builder::State state;
    state.invoke = [](Invocation&& invocation) {
      invoked().push_back(invocation.command);
      if (invocation.command == "get_settings") {
        invocation.resolver->resolve(json({{"echo", json::parse(invocation.args_json)}}).dump());
        return true;
      }
      if (invocation.command == "get_recording") {
        invocation.resolver->reject(R"({"code":"NotFound","message":"no such recording"})");
        return true;
      }
      if (invocation.command == "search") return false;
      // The ordering test's requests (the page's own carry no number) are answered from a thread of
      // their own between two events, as the host does.
      const json args = json::parse(invocation.args_json);
      if (invocation.command == "get_recorder_state" && args.contains("n")) {
        workers().emplace_back([n = args["n"].get<int>(), resolver = std::move(invocation.resolver)] {
          (void)app_->emit("test://order", json({{"n", n}, {"when", "before"}}).dump());
          resolver->resolve(json({{"n", n}}).dump());
          (void)app_->emit("test://order", json({{"n", n}, {"when", "after"}}).dump());
        });
        return true;
      }
      // Held until the test answers it.
      if (invocation.command == "list_recordings") {
        std::lock_guard lock(held_mutex());
        held().push_back(std::move(invocation.resolver));
        return true;
      }
      // Everything else the page asks for at start answers null.
      invocation.resolver->resolve("null");
      return true;
    };
    // The Dark theme on GTK's light one, with reduced motion.
    state.page_appearance = [](const std::filesystem::path&) {
      return PageAppearance{PageTheme::Dark, PageMotion::Reduce};
    };
    auto app = build_shell_app(*config_, std::move(state));
    ASSERT_TRUE(app) << app.error();
    app_ = app->release();
    ASSERT_TRUE(app_->window_request("main", WindowRequest::Show));
    ASSERT_TRUE(spin_until([] { return run("return typeof window.__KOVANE_BRIDGE__") == "\"object\""; }))
        << "the page never got the bridge";
  }

  static void TearDownTestSuite() {
    join_workers();
    // Answered (as ended without an answer) while the shell they answer through is still there.
    held().clear();
    delete app_;
    app_ = nullptr;
    delete config_;
    delete scratch_;
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_NE(app_, nullptr);
  }

  static std::vector<std::string>& invoked() {
    static std::vector<std::string> commands;
    return commands;
  }
  static std::vector<std::thread>& workers() {
    static std::vector<std::thread> threads;
    return threads;
  }
  static std::mutex& held_mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::shared_ptr<Resolver>>& held() {
    static std::vector<std::shared_ptr<Resolver>> resolvers;
    return resolvers;
  }
  static void join_workers() {
    for (auto& worker : workers()) worker.join();
    workers().clear();
  }

  // Runs the body of an async function in the page and returns its result as JSON text.
  static std::string run(const std::string& body) {
    ScriptResult result;
    webkit_web_view_call_async_javascript_function(app_->web_view("main"), body.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, finish_script, &result);
    if (!spin_until([&] { return result.done; })) return "timeout";
    return result.json;
  }

  static inline ScratchDir* scratch_ = nullptr;
  static inline config::BuiltinConfig* config_ = nullptr;
  static inline ShellApp* app_ = nullptr;
};

TEST_F(WebViewTest, CommandsGoThroughTheAccessListToTheHostAndBack) {
  std::string large;
  for (int i = 0; i < 100000; ++i) large += "ab\u00e9";
  struct Case {
    const char* name;
    const char* call;
    json expected;
  };
  const Case cases[] = {
      {"resolved", "b.invoke('get_settings', {probe: 42})", json({{"echo", {{"probe", 42}}}})},
      {"no arguments", "b.invoke('get_settings')", json({{"echo", json::object()}})},
      // Read off the main thread.
      {"large", "b.invoke('get_settings', {big: 'ab\\u00e9'.repeat(100000)})", json({{"echo", {{"big", large}}}})},
      {"app error", "b.invoke('get_recording', {id: 'x'})",
       json({{"code", "NotFound"}, {"message", "no such recording"}})},
      {"not granted", "b.invoke('plugin:event|emit', {event: 'x'})", "Command plugin:event|emit not allowed by ACL"},
      {"unknown to everyone", "b.invoke('drop_tables')", "Command drop_tables not allowed by ACL"},
      {"granted, not known to the host", "b.invoke('search', {query: 'a'})", "Command search not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = std::string("const b = window.__KOVANE_BRIDGE__; try { return {ok: await ") + c.call +
                             "}; } catch (error) { return {error}; }";
    const json answer = json::parse(run(body));
    const json value = answer.contains("ok") ? answer["ok"] : answer["error"];
    EXPECT_EQ(value, c.expected) << answer.dump();
  }
  EXPECT_EQ(std::count(invoked().begin(), invoked().end(), "drop_tables"), 0);
  EXPECT_EQ(std::count(invoked().begin(), invoked().end(), "plugin:event|emit"), 0);
  // The bridge cannot be replaced by the page.
  EXPECT_EQ(run("window.__KOVANE_BRIDGE__ = null; return typeof window.__KOVANE_BRIDGE__.invoke"), "\"function\"");
}

TEST_F(WebViewTest, EventsReachPageAndShellListenersUntilUnlistened) {
  std::vector<std::string> heard;
  app_->listen("test://ping", [&](const std::string& payload) { heard.push_back(payload); });
  const std::string event_id = run(R"(
    const b = window.__KOVANE_BRIDGE__;
    window.__heard = [];
    const handler = b.transformCallback((event) => window.__heard.push(event));
    return await b.invoke('plugin:event|listen', {event: 'test://ping', target: {kind: 'Any'}, handler});)");
  ASSERT_TRUE(json::parse(event_id).is_number()) << event_id;

  ASSERT_TRUE(app_->emit("test://ping", R"({"n":1})"));
  ASSERT_TRUE(app_->emit("test://other", "2"));
  EXPECT_FALSE(app_->emit("bad name", "1"));
  EXPECT_FALSE(app_->emit("test://ping", "{not json"));
  ASSERT_TRUE(spin_until([&] { return run("return window.__heard.length") == "1"; }));
  EXPECT_EQ(json::parse(run("return window.__heard")),
            json::array({{{"event", "test://ping"}, {"id", json::parse(event_id)}, {"payload", {{"n", 1}}}}}));
  EXPECT_EQ(heard, std::vector<std::string>{R"({"n":1})"});

  run("await window.__KOVANE_BRIDGE__.invoke('plugin:event|unlisten', {event: 'test://ping', eventId: " + event_id +
      "}); window.__after = []; const h = window.__KOVANE_BRIDGE__.transformCallback((e) => window.__after.push(e));"
      "return await window.__KOVANE_BRIDGE__.invoke('plugin:event|listen', {event: 'test://pong', handler: h});");
  ASSERT_TRUE(app_->emit("test://ping", R"({"n":2})"));
  ASSERT_TRUE(app_->emit("test://pong", "3"));
  // Events arrive in order: once the later one is there, the unlistened one has come and gone.
  ASSERT_TRUE(spin_until([&] { return run("return window.__after.length") == "1"; }));
  EXPECT_EQ(run("return window.__heard.length"), "1");
}

TEST_F(WebViewTest, AnswersAndEventsReachThePageInTheOrderTheyWereSentEachAnswerToItsOwnCall) {
  // Forty requests answered from as many threads at once, each between two events of its own.
  const json log = json::parse(run(R"(
    const b = window.__KOVANE_BRIDGE__;
    const log = [];
    const handler = b.transformCallback((m) => log.push(m.payload.when + m.payload.n));
    const eventId = await b.invoke('plugin:event|listen', {event: 'test://order', handler});
    const calls = [];
    for (let n = 0; n < 40; n++) calls.push(b.invoke('get_recorder_state', {n}).then((v) => log.push('answer' + v.n + '/' + n)));
    await Promise.all(calls);
    await new Promise((resolve) => {
      const wait = () => (log.length >= 120 ? resolve() : setTimeout(wait, 10));
      wait();
    });
    await b.invoke('plugin:event|unlisten', {event: 'test://order', eventId});
    return log;)"));
  join_workers();
  ASSERT_EQ(log.size(), 120u) << log.dump();
  const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    const auto before = at("before" + std::to_string(n));
    const auto answer = at("answer" + std::to_string(n) + "/" + std::to_string(n));
    const auto after = at("after" + std::to_string(n));
    ASSERT_LT(answer, 120) << "the answer went to another call: " << log.dump();
    ASSERT_LT(after, 120) << log.dump();
    EXPECT_LT(before, answer) << log.dump();
    EXPECT_LT(answer, after) << "the page saw the later event first: " << log.dump();
  }
}

TEST_F(WebViewTest, AnAnswerForAPageThatWasLoadedAnewIsDropped) {
  EXPECT_EQ(run("window.__KOVANE_BRIDGE__.invoke('list_recordings'); return 1;"), "1");
  ASSERT_TRUE(spin_until([] {
    std::lock_guard lock(held_mutex());
    return !held().empty();
  }));
  // The page goes; the new one starts without the request.
  run("window.__reloaded = true; setTimeout(() => location.reload(), 0); return 1;");
  ASSERT_TRUE(spin_until(
      [] { return run("return window.__reloaded === undefined && typeof window.__KOVANE_BRIDGE__") == "\"object\""; }));
  std::shared_ptr<Resolver> old;
  {
    std::lock_guard lock(held_mutex());
    old = std::move(held().back());
    held().clear();
  }
  std::thread([old = std::move(old)]() mutable {
    old->resolve("[]");
    old.reset();
  }).join();
  // The new page's own requests still come and go.
  EXPECT_EQ(json::parse(run("return await window.__KOVANE_BRIDGE__.invoke('get_settings', {p: 1})")),
            json({{"echo", {{"p", 1}}}}));
}

TEST_F(WebViewTest, TheMainWindowOpensAtItsSizeAndKeepsItsMinimum) {
  EXPECT_EQ(run("return [innerWidth, innerHeight, location.origin]"), R"([1280,820,"kovane://localhost"])");
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(app_->web_view("main"))));
  gtk_window_resize(window, 100, 100);
  EXPECT_TRUE(spin_until([] { return run("return innerWidth") != "1280"; }, 20));
  EXPECT_EQ(run("return [innerWidth, innerHeight]"), "[980,640]");
  gtk_window_resize(window, 1280, 820);
  EXPECT_TRUE(spin_until([] { return run("return innerWidth") == "1280"; }, 20));
}

// While the page loads, the window's own background is drawn over the view; once the page has
// drawn (here the page waits on answers that never come, so at the latest a while after its load)
// the view shows, under nothing but the window's buttons.
TEST_F(WebViewTest, TheViewIsUncoveredOnceThePageHasLoaded) {
  GtkWidget* content = gtk_widget_get_parent(GTK_WIDGET(app_->web_view("main")));
  ASSERT_TRUE(GTK_IS_OVERLAY(content));
  const auto covers = [content] {
    GList* children = gtk_container_get_children(GTK_CONTAINER(content));
    int count = 0;
    for (GList* child = children; child; child = child->next) count += GTK_IS_DRAWING_AREA(child->data) ? 1 : 0;
    g_list_free(children);
    return count;
  };
  EXPECT_TRUE(spin_until([&] { return covers() == 0; })) << "the page stayed covered";
}

// The theme and motion the user chose are on the page before its code runs. Beneath the page, while
// covered and after, is the page's own background of the theme it shows (GTK's own is light here):
// the view's and the window's colour, and the page's root, which follow the page when its theme
// changes.
TEST_F(WebViewTest, BeneathThePageIsThePagesBackgroundOfTheThemeItShows) {
  EXPECT_EQ(run("return [document.documentElement.dataset.theme, document.documentElement.dataset.motion]"),
            R"(["dark","reduce"])");
  WebKitWebView* view = app_->web_view("main");
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* content = gtk_widget_get_parent(GTK_WIDGET(view));
  const auto covered = [content] {
    GList* children = gtk_container_get_children(GTK_CONTAINER(content));
    bool found = false;
    for (GList* child = children; child; child = child->next) found = found || GTK_IS_DRAWING_AREA(child->data);
    g_list_free(children);
    return found;
  };
  const auto text = [](const GdkRGBA& colour) { return std::string(GCharPtr(gdk_rgba_to_string(&colour)).get()); };
  // The view's colour beneath the page and the window's own (which the cover draws).
  const auto beneath = [&] {
    GdkRGBA colour;
    webkit_web_view_get_background_color(view, &colour);
    const auto own = window_background(window);
    return std::pair{text(colour), own ? text(*own) : "none"};
  };
  const auto page_own = [&](bool dark) { return std::pair{text(page_background(dark)), text(page_background(dark))}; };
  const auto root = [] { return run("return getComputedStyle(document.documentElement).backgroundColor"); };
  ASSERT_TRUE(spin_until([&] { return !covered(); })) << "the page stayed covered";
  EXPECT_EQ(beneath(), page_own(true));
  EXPECT_EQ(root(), "\"rgb(20, 20, 23)\"");

  run("document.documentElement.classList.remove('dark')");
  EXPECT_TRUE(spin_until([&] { return beneath() == page_own(false); }, 20)) << beneath().first;
  EXPECT_EQ(root(), "\"rgb(247, 247, 245)\"");
  run("document.documentElement.classList.add('dark')");
  EXPECT_TRUE(spin_until([&] { return beneath() == page_own(true); }, 20)) << beneath().first;
  EXPECT_EQ(root(), "\"rgb(20, 20, 23)\"");
}

TEST_F(WebViewTest, TheWindowButtonsSitWhereTheDesktopPutsThemAndThePageKnowsTheirRoom) {
  // No settings daemon runs here, so GTK's own layout applies: the buttons at the end.
  const json room = json::parse(run(R"(
    const style = getComputedStyle(document.documentElement);
    return ['--window-buttons-start', '--window-buttons-end'].map((name) => style.getPropertyValue(name).trim());)"));
  ASSERT_EQ(room.size(), 2u) << room.dump();
  EXPECT_EQ(room[0], "0px");
  EXPECT_GT(std::stoi(room[1].get<std::string>()), 40) << room.dump();
}

TEST_F(WebViewTest, ThePagePolicyBlocksInlineScript) {
  EXPECT_EQ(run(R"(
    const script = document.createElement('script');
    script.textContent = 'window.__inline = true';
    document.head.appendChild(script);
    return window.__inline === undefined;)"),
            "true");
  EXPECT_EQ(run("try { eval('1'); return 'ran'; } catch (error) { return 'blocked'; }"), "\"blocked\"");
}

TEST_F(WebViewTest, TheAssetProtocolServesTheScopeWithRanges) {
  const auto library = *scratch_ / "library";
  std::filesystem::create_directories(library);
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i % 251));
  std::ofstream(library / "clip.bin", std::ios::binary) << bytes;
  std::ofstream(*scratch_ / "secret.bin", std::ios::binary) << "secret";
  ASSERT_TRUE(app_->allow_asset_path(library, true));

  const std::string fetch_body = R"(
    const answers = [];
    for (const [path, range] of ARGS) {
      const url = window.__KOVANE_BRIDGE__.convertFileSrc(path);
      try {
        const response = await fetch(url, range ? {headers: {Range: range}} : {});
        const body = new Uint8Array(await response.arrayBuffer());
        answers.push({status: response.status, length: body.length, first: body[0] ?? null,
                      type: response.headers.get('content-type')});
      } catch (error) {
        answers.push({error: String(error)});
      }
    }
    return answers;)";
  const json requests = json::array({
      json::array({(library / "clip.bin").string(), nullptr}),
      json::array({(library / "clip.bin").string(), "bytes=10-19"}),
      json::array({(library / "clip.bin").string(), "bytes=990-"}),
      json::array({(library / "clip.bin").string(), "bytes=5000-"}),
      json::array({(*scratch_ / "secret.bin").string(), nullptr}),
      json::array({(library / "../secret.bin").string(), nullptr}),
      json::array({(library / "missing.bin").string(), nullptr}),
  });
  std::string body = fetch_body;
  body.replace(body.find("ARGS"), 4, requests.dump());
  const json answers = json::parse(run(body));
  ASSERT_EQ(answers.size(), requests.size()) << answers.dump();
  EXPECT_EQ(answers[0], json({{"status", 200}, {"length", 1000}, {"first", 0}, {"type", "application/octet-stream"}}));
  EXPECT_EQ(answers[1]["status"], 206);
  EXPECT_EQ(answers[1]["length"], 10);
  EXPECT_EQ(answers[1]["first"], 10);
  EXPECT_EQ(answers[2]["status"], 206);
  EXPECT_EQ(answers[2]["length"], 10);
  EXPECT_EQ(answers[2]["first"], 990 % 251);
  EXPECT_EQ(answers[3]["status"], 416);
  EXPECT_EQ(answers[4]["status"], 403);
  EXPECT_EQ(answers[5]["status"], 403);
  EXPECT_EQ(answers[6]["status"], 404);
}

}  // namespace
}  // namespace kovane::shell
