/*
 * Commands are sent through invoke_handler as the page's calls are, and the tests check which
 * names it takes and what it answers. An accepted command gets its answer through a resolver, as
 * JSON text marked resolved or rejected, and may have to wait for setup to end. An unknown name
 * makes the handler return false. The last two tests go below the handler, to the readers of
 * single arguments and to the check on identifiers. The tests that need a program without shared
 * state assert that first.
 */
#include "lib/invoke_handler.h"

#include <chrono>
#include <future>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/registry.h"
#include "config/acl.h"
#include "host/lib/command_names.h"
#include "lib/state.h"
#include "shell/app.h"
#include "support/deep_json.h"

namespace kovane {
namespace {

// Turns the resolver's callbacks into a future the test can wait on. A promise takes one value, so
// a second answer to the same command would throw std::future_error instead of passing unnoticed.
class PromiseResolver : public shell::Resolver {
 public:
  struct Answer {
    bool ok;
    std::string json;
  };
  void resolve(std::string json_text) override { promise.set_value({true, std::move(json_text)}); }
  void reject(std::string json_text) override { promise.set_value({false, std::move(json_text)}); }
  std::promise<Answer> promise;
};

// Invokes a command the way the shell does and waits for its one answer.
std::optional<PromiseResolver::Answer> invoke(std::string command, std::string args) {
  auto resolver = std::make_shared<PromiseResolver>();
  auto answer = resolver->promise.get_future();
  // An empty result means the handler did not take the name. Waiting then would block for good,
  // since the resolver held here keeps the promise alive and nobody would fulfil it.
  if (!invoke_handler(shell::Invocation{std::move(command), std::move(args), "main", resolver})) return std::nullopt;
  return answer.get();
}

// The host's registry and the main window's access list hold exactly the names written out once
// for the tests; the page's command client is compared with the same list on its side.
TEST(CommandSurface, RegistryAndAccessListHoldExactlyTheFixedNames) {
  const std::set<std::string_view> fixed(testing::kCommandNames.begin(), testing::kCommandNames.end());
  // Sets drop repeated names, so the sizes are compared as well: here for the fixed list itself,
  // and below for the registry and the access list.
  ASSERT_EQ(fixed.size(), testing::kCommandNames.size());
  const auto registered = commands::all_command_names();
  EXPECT_EQ(std::set<std::string_view>(registered.begin(), registered.end()), fixed);
  EXPECT_EQ(registered.size(), fixed.size());
  for (auto name : fixed) EXPECT_NE(commands::find_command(name), nullptr) << name;
  const auto granted = config::app_command_names();
  EXPECT_EQ(std::set<std::string_view>(granted.begin(), granted.end()), fixed);
  EXPECT_EQ(granted.size(), fixed.size());
}

TEST(CommandSurface, NamesMatchExactly) {
  // Near misses of real names: other capitals, a space at either end, a letter short, a letter too
  // many. A lookup that trimmed, ignored case or matched a prefix would find one of them.
  for (const char* name : {"Search", "search ", " search", "get_Recording", "", "searc", "plugin:event|listen",
                           "set_global_shortcuts_suspendedX"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(commands::find_command(name), nullptr);
    EXPECT_FALSE(invoke(name, "{}"));
  }
}

TEST(CommandSurface, CommandBeforeSetupIsRefusedWithTheStateText) {
  ASSERT_EQ(core_state(), nullptr);
  auto answer = invoke("get_settings", "{}");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(nlohmann::json::parse(answer->json),
            "state not managed for field `core` on command `get_settings`. You must call `.manage()` before using "
            "this command");
}

// A page that asks while the setup hook's work is still under way waits for it instead of being
// refused for the state that work is building; here none gets built, so it is refused after.
TEST(CommandSurface, CommandDuringSetupIsAnsweredOnlyOnceSetupEnds) {
  ASSERT_EQ(core_state(), nullptr);
  // Must come before the command, which would otherwise be refused at once as in the test above.
  // The handler still returns true, so the command is taken and its answer is only held back until
  // finish_setup.
  begin_setup();
  auto resolver = std::make_shared<PromiseResolver>();
  auto answer = resolver->promise.get_future();
  ASSERT_TRUE(invoke_handler(shell::Invocation{"get_settings", "{}", "main", resolver}));
  // A wait of zero seconds just looks at the future: timeout means that no answer has been given
  // yet.
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  finish_setup();
  const auto got = answer.get();
  EXPECT_FALSE(got.ok);
  EXPECT_NE(got.json.find("state not managed"), std::string::npos) << got.json;
}

// Arguments nested past the readers' limit are refused before any command or its readers see
// them; the commands that take the deepest documents are tried.
TEST(CommandArguments, NestingPastTheLimitIsRefusedBeforeTheCommand) {
  const char* commands[] = {"update_settings", "start_recording",   "estimate_storage", "take_screenshot",
                            "save_transcript", "save_style_preset", "save_project"};
  for (const char* command : commands) {
    for (const std::size_t levels : testing::kDeepLevels) {
      SCOPED_TRACE(::testing::Message() << command << " " << levels);
      // The depth sits under a key of its own in the raw text. The refusal names `args`, the
      // arguments as a whole, and not a key the command reads.
      auto answer = invoke(command, R"({"value":)" + testing::nested_json(levels, true) + "}");
      ASSERT_TRUE(answer);
      EXPECT_FALSE(answer->ok);
      EXPECT_EQ(nlohmann::json::parse(answer->json),
                fmt::format("invalid args `args` for command `{}`: recursion limit exceeded", command));
    }
  }
}

TEST(CommandArguments, MissingAndMistypedKeysGiveTheReaderTexts) {
  // The call is built directly, without the handler, so each reader's error can be seen by itself.
  // The three keys present each hold a value of the wrong kind for the read below.
  commands::Call call("get_recording", nlohmann::json{{"title", 5}, {"flag", "yes"}, {"count", -1}}, nullptr);
  auto missing = call.required<std::string>("id");
  ASSERT_FALSE(missing);
  EXPECT_EQ(nlohmann::json::parse(missing.error().json_text),
            "invalid args `id` for command `get_recording`: command get_recording missing required key id");

  auto mistyped = call.required<std::string>("title");
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(nlohmann::json::parse(mistyped.error().json_text),
            "invalid args `title` for command `get_recording`: invalid type: integer `5`, expected a string");

  auto not_bool = call.required<bool>("flag");
  ASSERT_FALSE(not_bool);
  EXPECT_EQ(nlohmann::json::parse(not_bool.error().json_text),
            "invalid args `flag` for command `get_recording`: invalid type: string \"yes\", expected a boolean");

  // -1 is an integer, so the text says "invalid value" and names the range, where the wrong types
  // above say "invalid type".
  auto negative = call.required<std::uint32_t>("count");
  ASSERT_FALSE(negative);
  EXPECT_EQ(nlohmann::json::parse(negative.error().json_text),
            "invalid args `count` for command `get_recording`: invalid value: integer `-1`, expected u32");

  // Two layers: the outer result says the read went well, the inner optional that the key was
  // absent. For a required key the same absence is an error.
  auto absent = call.optional<std::string>("note");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST(CommandArguments, IdentifierShape) {
  struct Case {
    std::string id;
    bool ok;
  };
  // One to 64 ASCII letters, digits and hyphens pass. The rows at 64 and 65 fix the upper limit,
  // and "../etc" shows that an id can't carry dots or slashes into a path.
  const Case cases[] = {
      {"a", true},
      {std::string(64, 'x'), true},
      {"1f0e-AB-9", true},
      {"", false},
      {std::string(65, 'x'), false},
      {"../etc", false},
      {"a_b", false},
      {"é", false},
      {"a b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto result = commands::validate_identifier(c.id);
    EXPECT_EQ(result.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(result.error().code, AppErrorCode::InvalidRequest);
      EXPECT_EQ(result.error().message, "Invalid identifier.");
    }
  }
}

}  // namespace
}  // namespace kovane
