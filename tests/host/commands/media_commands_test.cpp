/*
 * Tests the commands that return a recording's loudness levels and the silent stretches found in
 * them. The fixture scripts one native answer and adds recordings with and without sound; the
 * tests then invoke commands by name and check the JSON that comes back, refusals included. The
 * last test swaps the scripted answer for the real native layer and a file made with ffmpeg.
 */
#include <cstdlib>

#include "host/commands/analysis_commands.h"
#include "platform/native/invoker.h"

namespace kovane::commands {
namespace {

using nlohmann::json;

class SoundCommands : public testing::AnalysisCommands {
 protected:
  // levels is declared further down, but its initialiser runs before this body, so the scripted
  // answer already holds all 100 windows. Only "mute" is added with no sound flag.
  SoundCommands() {
    t.native->answer("audio_levels", json{{"window_seconds", 0.05}, {"levels_db", levels}});
    add_recording("mic", "microphone_enabled = 1, duration = 5");
    add_recording("system", "audio_enabled = 1, duration = 5");
    add_recording("mute", "duration = 5");
  }
  // Windows 20 to 59 quiet in 5 s.
  json levels = [] {
    json out = json::array();
    for (int i = 0; i < 100; ++i) out.push_back(i >= 20 && i < 60 ? -60.0 : -20.5);
    return out;
  }();
};

TEST_F(SoundCommands, LevelsComeFromTheRecordingFileInWindowsOfAFifthOfATenth) {
  const std::string text = invoke("get_audio_levels", {{"recording_id", "mic"}});
  EXPECT_TRUE(text.starts_with(R"({"window_seconds":0.05,"levels_db":[-20.5,)")) << text;
  EXPECT_EQ(json::parse(text)["levels_db"].size(), 100u);
  ASSERT_EQ(t.native->calls_of("audio_levels").size(), 1u);
  EXPECT_EQ(t.native->calls_of("audio_levels")[0].params,
            (json{{"path", (t.tree / "mic.mp4").string()}, {"window_seconds", 0.05}}));
}

TEST_F(SoundCommands, SilencesAreFoundWithTheOptionsGivenOrTheirDefaults) {
  struct Case {
    const char* name;
    json args;
    std::string answer;
  };
  // The quiet stretch runs from 1.0 to 3.0 s. With no options, or null, 0.25 s is kept at each
  // end, giving 1.25 to 2.75; a padding of 0 returns it whole. An array is read by position: -70
  // becomes the threshold, the windows at -60 lie above it, and nothing counts as silent.
  const Case cases[] = {
      {"no options", {{"recording_id", "system"}}, R"([{"start":1.25,"end":2.75}])"},
      {"null options", {{"recording_id", "system"}, {"options", nullptr}}, R"([{"start":1.25,"end":2.75}])"},
      {"some options",
       {{"recording_id", "system"}, {"options", {{"padding_seconds", 0}}}},
       R"([{"start":1.0,"end":3.0}])"},
      {"options as an array", {{"recording_id", "system"}, {"options", {-70}}}, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(invoke("detect_silence", c.args), c.answer);
  }
}

TEST_F(SoundCommands, RefusalsComeInTheirOrder) {
  const std::string missing_file = (t.tree / "deleted.mp4").string();
  add_recording("gone", "microphone_enabled = 1, file_path = '" + missing_file + "'");
  add_recording("folder", "microphone_enabled = 1, file_path = '" + t.tree.root().string() + "'");
  struct Case {
    const char* command;
    json args;
    std::string answer;
  };
  const std::string threshold = "The silence threshold must be between \u221270 and \u221210 dB.";
  // Some rows break several rules, and the answer shows which is checked first: the options must
  // parse before the id's form is looked at, the form comes before the threshold's range, and the
  // range before the library lookup. "folder" names a path that exists but is a directory, and is
  // answered like a deleted file.
  const Case cases[] = {
      {"get_audio_levels", json::object(),
       R"("invalid args `recording_id` for command `get_audio_levels`: command get_audio_levels missing required key recording_id")"},
      {"get_audio_levels", {{"recording_id", "a/b"}}, error("InvalidRequest", "Invalid identifier.")},
      {"get_audio_levels", {{"recording_id", "nobody"}}, error("NotFound", "The item could not be found.")},
      {"get_audio_levels", {{"recording_id", "mute"}}, error("NotSupported", "This recording has no sound.")},
      {"get_audio_levels", {{"recording_id", "gone"}}, error("NotFound", "The recording file could not be found.")},
      {"get_audio_levels", {{"recording_id", "folder"}}, error("NotFound", "The recording file could not be found.")},
      {"detect_silence",
       {{"recording_id", "a/b"}, {"options", "loud"}},
       R"("invalid args `options` for command `detect_silence`: invalid type: string \"loud\", expected struct SilenceOptions")"},
      {"detect_silence",
       {{"recording_id", "a/b"}, {"options", {{"threshold_db", 0}}}},
       error("InvalidRequest", "Invalid identifier.")},
      {"detect_silence",
       {{"recording_id", "nobody"}, {"options", {{"threshold_db", 0}, {"padding_seconds", 9}}}},
       error("InvalidRequest", threshold)},
      {"detect_silence", {{"recording_id", "nobody"}}, error("NotFound", "The item could not be found.")},
      {"detect_silence",
       {{"recording_id", "mute"}},
       error("NotSupported", "This recording has no audio, so there is no silence to cut.")},
      {"detect_silence", {{"recording_id", "gone"}}, error("NotFound", "The recording file could not be found.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(invoke(c.command, c.args), c.answer);
  }
  EXPECT_TRUE(t.native->calls_of("audio_levels").empty());
}

TEST_F(SoundCommands, TheNativeAnswerIsReadInBothItsFormsAndItsFailuresPassedOn) {
  struct Case {
    const char* name;
    AppResult<json> native;
    std::string answer;
  };
  // The array form is read by position, window length first. Whole numbers come out as -20.0 since
  // levels are written as floating point. An unknown shape turns into Internal, while a native
  // refusal keeps its own code and message.
  const Case cases[] = {
      {"an array", json::array({0.05, {-20, -20}}), R"({"window_seconds":0.05,"levels_db":[-20.0,-20.0]})"},
      {"another shape", json{{"levels", json::array()}},
       error("Internal", "The native capture layer returned unexpected data.")},
      {"a refusal", std::unexpected(AppError::make(AppErrorCode::NotSupported, "This recording has no audio")),
       error("NotSupported", "This recording has no audio")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.native->answer("audio_levels", c.native);
    EXPECT_EQ(invoke("get_audio_levels", {{"recording_id", "mic"}}), c.answer);
  }
}

TEST_F(SoundCommands, SilenceIsFoundInARealRecording) {
  t.core->native = std::make_shared<native::NativeLayer>();
  const auto file = t.tree / "recorded.mp4";
  // Tone, silence and tone last 1 + 1.5 + 1 = 3.5 s, the duration stored below. The silence from
  // 1.0 to 2.5 s loses 0.25 s at each end, giving 1.25 to 2.25, and 3.5 / 0.05 makes 70 windows.
  const std::string make =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=f=440:d=1 -f lavfi -i "
      "anullsrc=r=48000:cl=mono:d=1.5 -f lavfi -i sine=f=440:d=1 -filter_complex "
      "[0][1][2]concat=n=3:v=0:a=1 -c:a aac " +
      file.string();
  ASSERT_EQ(std::system(make.c_str()), 0);
  add_recording("tones", "microphone_enabled = 1, duration = 3.5, file_path = '" + file.string() + "'");
  EXPECT_EQ(invoke("detect_silence", {{"recording_id", "tones"}}), R"([{"start":1.25,"end":2.25}])");
  EXPECT_EQ(answer("get_audio_levels", {{"recording_id", "tones"}})["levels_db"].size(), 70u);
}

}  // namespace
}  // namespace kovane::commands
