/*
 * Follows a page's call through the shell and back. The message text becomes a request with an id,
 * a command and its arguments as JSON text, or a refusal. IpcRouter then asks the access list and
 * either serves the command itself or hands it to the host. Answers leave through a Resolver;
 * PageResolver turns them into scripts that call the bridge in the page. The nesting limit on
 * JSON, the scripts and the event names are also tested on their own.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

#include "shell/bounded_json.h"
#include "shell/ipc_message.h"
#include "shell/ipc_router.h"
#include "shell/page_resolver.h"
#include "support/deep_json.h"

namespace kovane::shell {
namespace {

using nlohmann::json;

TEST(IpcRequest, ReadsIdCommandAndArguments) {
  auto request = parse_ipc_request(R"({"id": 7, "cmd": "get_recording", "args": {"id": "abc"}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->id, 7u);
  EXPECT_EQ(request->command, "get_recording");
  EXPECT_EQ(json::parse(request->args_json), json({{"id", "abc"}}));

  // Missing and null arguments both become an empty object, so later readers need no case for
  // them.
  for (const char* text : {R"({"id": 1, "cmd": "search"})", R"({"id": 1, "cmd": "search", "args": null})"}) {
    SCOPED_TRACE(text);
    auto no_args = parse_ipc_request(text);
    ASSERT_TRUE(no_args);
    EXPECT_EQ(no_args->args_json, "{}");
  }
}

TEST(IpcRequest, MalformedMessagesAreRefusedAndAnsweredWhenTheyHaveAnId) {
  struct Case {
    const char* text;
    // Empty when the message has no id that an answer could be addressed to.
    std::optional<std::uint64_t> id;
    const char* reason;
  };
  // The rows mark out a usable id: 4.0 counts as 4, while -1, 1.5 and the string "1" do not count,
  // nor does 9007199254740992, which is 2 to the 53rd, one more than JavaScript's largest safe
  // integer.
  const Case cases[] = {
      {"not json", std::nullopt, "not a JSON object"},
      {"[1, 2]", std::nullopt, "not a JSON object"},
      {R"({"cmd": "search"})", std::nullopt, "no usable id"},
      {R"({"id": -1, "cmd": "search"})", std::nullopt, "no usable id"},
      {R"({"id": 1.5, "cmd": "search"})", std::nullopt, "no usable id"},
      {R"({"id": "1", "cmd": "search"})", std::nullopt, "no usable id"},
      {R"({"id": 9007199254740992, "cmd": "search"})", std::nullopt, "no usable id"},
      {R"({"id": 3})", 3, "`cmd` must be a non-empty string"},
      {R"({"id": 3, "cmd": ""})", 3, "`cmd` must be a non-empty string"},
      {R"({"id": 3, "cmd": 12})", 3, "`cmd` must be a non-empty string"},
      {R"({"id": 4.0, "cmd": "search", "args": [1]})", 4,
       "invalid args `args` for command `search`: expected an object"},
      {R"({"id": 5, "cmd": "search", "args": "q"})", 5, "invalid args `args` for command `search`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = parse_ipc_request(c.text);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().id, c.id);
    EXPECT_NE(request.error().reason.find(c.reason), std::string::npos) << request.error().reason;
  }
}

// Arguments nested past the readers' limit are refused by the first reader, which still names the
// request so the page gets its answer; up to the limit they pass whole.
TEST(IpcRequest, ArgumentsNestedTooDeepAreRefusedAndAnswered) {
  for (const bool objects : {false, true}) {
    for (const std::size_t levels : testing::kDeepLevels) {
      SCOPED_TRACE(::testing::Message() << levels << (objects ? " objects" : " arrays"));
      const std::string message =
          R"({"id":9,"cmd":"update_settings","args":{"settings":)" + testing::nested_json(levels, objects) + "}}";
      auto request = parse_ipc_request(message);
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error().id, 9u);
      EXPECT_EQ(request.error().reason, "invalid args `args` for command `update_settings`: recursion limit exceeded");

      // The listen arguments are read separately from the request, so the limit is checked there
      // as well.
      auto listen =
          parse_listen_args(R"({"event":"a","handler":1,"extra":)" + testing::nested_json(levels, objects) + "}");
      ASSERT_FALSE(listen);
      EXPECT_EQ(listen.error(), "invalid args `args` for command `listen`: recursion limit exceeded");
    }
  }
  // The arguments object and what it holds may nest as deep as the limit.
  const std::string deepest = testing::nested_json(kMaxJsonNesting - 1);
  // The count begins at the arguments object: it takes one level and `deepest` the other
  // kMaxJsonNesting - 1, which is exactly the limit. The message object around them is not
  // counted.
  auto request = parse_ipc_request(R"({"id":1,"cmd":"save_project","args":{"p":)" + deepest + "}}");
  ASSERT_TRUE(request) << request.error().reason;
  EXPECT_EQ(request->args_json, R"({"p":)" + deepest + "}");
  // One more array makes it the limit plus one.
  auto over = parse_ipc_request(R"({"id":1,"cmd":"save_project","args":{"p":[)" + deepest + "]}}");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().id, 1u);
  // The id is found wherever it stands; a message that is not JSON at all has none.
  auto id_last = parse_ipc_request(R"({"args":)" + testing::nested_json(100000) + R"(,"id":2,"cmd":"x"})");
  ASSERT_FALSE(id_last);
  EXPECT_EQ(id_last.error().id, 2u);
  // Cutting the first character leaves the brackets unbalanced, so this is not JSON, and the 3 at
  // its front is not reported as an id.
  auto broken = parse_ipc_request(R"({"id":3,"cmd":"x","args":)" + testing::nested_json(100000).substr(1));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().id, std::nullopt);
}

TEST(BoundedJson, RefusesNestingPastTheLimitBeforeBuildingIt) {
  struct Case {
    std::string text;
    bool read;
    // Looked at only when `read` is false; it tells a refusal for depth from one for syntax.
    bool too_deep;
  };
  // The limit itself is still read and one level more is not. The broken run of 100000 brackets
  // counts as too deep, while [[1] is shallow and merely unfinished.
  const Case cases[] = {
      {testing::nested_json(kMaxJsonNesting), true, false},
      {testing::nested_json(kMaxJsonNesting, true), true, false},
      {testing::nested_json(kMaxJsonNesting + 1), false, true},
      {testing::nested_json(kMaxJsonNesting + 1, true), false, true},
      {testing::nested_json(100000), false, true},
      {testing::nested_json(100000, true), false, true},
      // Deep and broken: the depth is met first.
      {std::string(100000, '['), false, true},
      {"[[1]", false, false},
      {"", false, false},
      {R"({"a":[1,{"b":null}]})", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto read = parse_bounded_json(c.text);
    ASSERT_EQ(read.has_value(), c.read) << (read ? "" : read.error().reason);
    if (read) {
      EXPECT_EQ(read->dump(), json::parse(c.text).dump());
    } else {
      EXPECT_EQ(read.error().too_deep, c.too_deep);
      EXPECT_FALSE(read.error().reason.empty());
    }
  }
  // The limit can be given by the caller: with 2, three levels are refused and two are read.
  EXPECT_FALSE(parse_bounded_json(testing::nested_json(3), 2));
  EXPECT_TRUE(parse_bounded_json(testing::nested_json(2), 2));
}

// What a page receives from a script: the scripts run in a real script engine against a stand-in
// bridge that keeps what it was handed, written back as JSON.
std::string delivered(const std::string& script) {
  JSCContext* context = jsc_context_new();
  // `got` starts as null and each bridge function overwrites it, so it holds the last call alone.
  JSCValue* setup = jsc_context_evaluate(context,
                                         "var got = null;"
                                         "window = { __KOVANE_BRIDGE__: {"
                                         "  __resolve: function (id, ok, v) { got = [id, ok, v]; },"
                                         "  __emit: function (e, v) { got = [e, v]; } } };",
                                         -1);
  g_object_unref(setup);
  JSCValue* ran = jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  g_object_unref(ran);
  std::string out = "(script failed)";
  // A script that throws leaves an exception in the context. The text returned then is not JSON,
  // so json::parse in the test throws on it.
  if (!jsc_context_get_exception(context)) {
    JSCValue* got = jsc_context_evaluate(context, "JSON.stringify(got)", -1);
    char* text = jsc_value_to_string(got);
    out = text;
    g_free(text);
    g_object_unref(got);
  }
  g_object_unref(context);
  return out;
}

TEST(IpcScripts, CarryJsonValuesIntoThePageExactly) {
  struct Case {
    const char* name;
    std::string value_json;
  };
  // Texts that could change their meaning when put into a script. In an object literal,
  // `__proto__` sets the prototype and disappears from JSON.stringify, and U+2028 and U+2029 used
  // to end a line inside a string literal although JSON allows them there.
  const std::vector<Case> cases = {
      {"object", R"({"a":1,"b":[true,null,2.5]})"},
      {"quotes and backslashes", R"({"t":"it's \"quoted\" \\ C:\\dir\\"})"},
      {"escaped line breaks and controls", R"(["a\nb\r\tc\u0001"])"},
      {"script-looking text", R"(["');alert(1);//","</script>"])"},
      {"line and paragraph separators", "[\"a\u2028b\u2029c\"]"},
      {"non-ASCII", "[\"Aufnahme \u00fc \u65e5\u672c \U0001F3AC\"]"},
      {"a key that names the prototype", R"({"__proto__":{"x":1}})"},
      {"empty array", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json value = json::parse(c.value_json);
    EXPECT_EQ(json::parse(delivered(resolve_script(12, true, c.value_json))), json::array({12, true, value}));
    EXPECT_EQ(json::parse(delivered(emit_script("recorder://state", c.value_json))),
              json::array({"recorder://state", value}));
  }
  // Quotes, backslashes and line breaks of a refusal stay inside the string.
  EXPECT_EQ(json_quote("say \"no\"\\\n</script>"), R"("say \"no\"\\\n</script>")");
}

TEST(IpcScripts, EventNamesAreRestricted) {
  // Letters, underscores, colons, slashes and hyphens pass. The second list is refused for being
  // empty or for a space, quote, accented letter or dot.
  for (const char* name : {"recorder://state", "deep-link://new-url", "app://navigate", "a_b:c-d/e"}) {
    EXPECT_TRUE(valid_event_name(name)) << name;
  }
  for (const char* name : {"", "a b", "x');alert(1);//", "événement", "a.b"}) {
    EXPECT_FALSE(valid_event_name(name)) << name;
  }
}

// Records what the page would be told.
struct Answer {
  bool ok = false;
  std::string value;
};

class RecordingResolver final : public Resolver {
 public:
  explicit RecordingResolver(std::vector<Answer>& answers) : answers_(answers) {}
  // Each call is added, with no guard against a second one, so the size checks in the tests catch
  // a double answer.
  void resolve(std::string json_text) override { answers_.push_back({true, std::move(json_text)}); }
  void reject(std::string json_text) override { answers_.push_back({false, std::move(json_text)}); }

 private:
  // Not owned: the list has to outlive the resolver's last answer.
  std::vector<Answer>& answers_;
};

// A router whose access list admits the main window's local page for a few keys.
class IpcRouterTest : public ::testing::Test {
 protected:
  IpcRouterTest()
      : router_(
            [](std::string_view command, const IpcCaller& caller) {
              // Two names are granted though nothing serves them, so that the tests can get past
              // the access check and reach the "not found" answers.
              const bool granted = command == "get_settings" || command == "secret_command_the_host_lacks" ||
                                   command == "plugin:event|listen" || command == "plugin:event|unlisten" ||
                                   command == "plugin:window|start_dragging" || command == "plugin:nothing|x";
              return granted && caller.window_label == "main" && caller.local;
            },
            [this](Invocation&& invocation) {
              // Nothing is resolved here; false leaves it to the router to answer that the command
              // is unknown.
              if (invocation.command != "get_settings") return false;
              invoked_.push_back(invocation.command + " " + invocation.args_json + " " + invocation.window_label);
              invocation.resolver->resolve(R"({"theme":"dark"})");
              return true;
            },
            [this](const std::string& label) { dragged_.push_back(label); }) {}

  // Runs one message through parsing and dispatch and returns what came back. The resolver writes
  // into the local `answers`, so an answer has to arrive before dispatch returns to be counted.
  std::vector<Answer> send(const std::string& message, IpcCaller caller = {"main", true}) {
    std::vector<Answer> answers;
    auto request = parse_ipc_request(message);
    EXPECT_TRUE(request);
    if (request) router_.dispatch(std::move(*request), caller, std::make_shared<RecordingResolver>(answers));
    return answers;
  }

  std::vector<std::string> invoked_;
  std::vector<std::string> dragged_;
  // Declared last, since its callbacks use the two lists above through `this`: it is built after
  // them and destroyed before them.
  IpcRouter router_;
};

TEST_F(IpcRouterTest, RefusesWhatTheAccessListDoesNotGrantBeforeTheHostSeesIt) {
  struct Case {
    const char* name;
    std::string message;
    IpcCaller caller;
    std::string refusal;
  };
  // Each row misses a grant by one thing: the name, its case, the action after the bar, the window
  // label, or whether the page is local.
  const Case cases[] = {
      {"unknown name", R"({"id":1,"cmd":"format_disk"})", {"main", true}, "Command format_disk not allowed by ACL"},
      {"case differs", R"({"id":1,"cmd":"Get_settings"})", {"main", true}, "Command Get_settings not allowed by ACL"},
      {"event emit",
       R"({"id":1,"cmd":"plugin:event|emit"})",
       {"main", true},
       "Command plugin:event|emit not allowed by ACL"},
      {"other window", R"({"id":1,"cmd":"get_settings"})", {"panel", true}, "Command get_settings not allowed by ACL"},
      {"remote page", R"({"id":1,"cmd":"get_settings"})", {"main", false}, "Command get_settings not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answers = send(c.message, c.caller);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(json::parse(answers[0].value), json(c.refusal));
  }
  EXPECT_TRUE(invoked_.empty());
}

TEST_F(IpcRouterTest, HandsGrantedCommandsToTheHostAndAnswersUnknownOnes) {
  auto answers = send(R"({"id":2,"cmd":"get_settings","args":{"x":[1]}})");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].value, R"({"theme":"dark"})");
  EXPECT_EQ(invoked_, std::vector<std::string>{R"(get_settings {"x":[1]} main)"});

  // Granted, but the host returns false, so the router answers in its place.
  answers = send(R"({"id":3,"cmd":"secret_command_the_host_lacks"})");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(json::parse(answers[0].value), json("Command secret_command_the_host_lacks not found"));

  // The part between the colon and the bar names the plugin, and the refusal names just that:
  // `nothing`.
  answers = send(R"({"id":4,"cmd":"plugin:nothing|x"})");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(json::parse(answers[0].value), json("plugin nothing not found"));
}

TEST_F(IpcRouterTest, ServesEventSubscriptionsAndDraggingItself) {
  auto first = send(
      R"({"id":5,"cmd":"plugin:event|listen","args":{"event":"recorder://state","target":{"kind":"Any"},"handler":3}})");
  auto second = send(R"({"id":6,"cmd":"plugin:event|listen","args":{"event":"export://updated","handler":4}})");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_TRUE(first[0].ok && second[0].ok);
  // Two subscriptions must not share an id, or unlisten could not tell them apart by it.
  EXPECT_NE(json::parse(first[0].value), json::parse(second[0].value));
  EXPECT_TRUE(json::parse(first[0].value).is_number_unsigned());

  auto unlisten = send(R"({"id":7,"cmd":"plugin:event|unlisten","args":{"event":"recorder://state","eventId":1}})");
  ASSERT_EQ(unlisten.size(), 1u);
  EXPECT_TRUE(unlisten[0].ok);
  EXPECT_EQ(unlisten[0].value, "null");

  auto drag = send(R"({"id":8,"cmd":"plugin:window|start_dragging"})");
  ASSERT_EQ(drag.size(), 1u);
  EXPECT_TRUE(drag[0].ok);
  EXPECT_EQ(dragged_, std::vector<std::string>{"main"});
  // The host's callback has not run for listen, unlisten or dragging, though the access list
  // admits all three.
  EXPECT_TRUE(invoked_.empty());

  struct Case {
    const char* message;
    const char* reason;
  };
  // These commands pass the access list and are refused for their arguments: a missing key, an
  // event name with a quote in it, or an id given as a string.
  const Case bad[] = {
      {R"({"id":9,"cmd":"plugin:event|listen","args":{"handler":1}})",
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {R"({"id":9,"cmd":"plugin:event|listen","args":{"event":"x'y","handler":1}})",
       "invalid args `event` for command `listen`"},
      {R"({"id":9,"cmd":"plugin:event|listen","args":{"event":"a"}})",
       "invalid args `handler` for command `listen`: command listen missing required key handler"},
      {R"({"id":9,"cmd":"plugin:event|unlisten","args":{"event":"a","eventId":"1"}})",
       "invalid args `eventId` for command `unlisten`"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.message);
    auto answers = send(c.message);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_NE(json::parse(answers[0].value).get<std::string>().find(c.reason), std::string::npos) << answers[0].value;
  }
}

TEST(PageResolver, AnswersExactlyOnceAndNeverLeavesThePageWaiting) {
  std::vector<std::string> scripts;
  auto deliver = [&](std::string script) { scripts.push_back(std::move(script)); };
  {
    // The first answer wins: the reject after it delivers nothing.
    PageResolver resolver(1, "get_settings", deliver);
    resolver.resolve("null");
    resolver.reject(R"("late")");
  }
  { PageResolver dropped(2, "list_recordings", deliver); }
  {
    // Text that is not JSON is swapped for a refusal, which counts as the one answer, so the
    // destructor adds nothing.
    PageResolver broken(3, "search", deliver);
    broken.resolve("{not json");
  }
  // One script for each resolver: the answer, the refusal sent when the unanswered one is
  // destroyed, and the refusal for bad JSON.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], resolve_script(1, true, "null"));
  EXPECT_EQ(scripts[1], resolve_script(2, false, json_quote("Command list_recordings ended without an answer")));
  EXPECT_EQ(scripts[2], resolve_script(3, false, json_quote("Command search answered with invalid JSON")));
}

}  // namespace
}  // namespace kovane::shell
