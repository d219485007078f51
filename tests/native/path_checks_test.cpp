/*
 * Tests the path checks, the methods that depend on them, and the error type that carries their
 * refusals. A fixture makes a small temporary folder for each test that needs files. The check
 * functions are first called directly; then whole requests go through testing::invoke, and the
 * JSON replies show whether a method stopped at a check or got past it. The sweep of leftover
 * speech audio uses the same folder. The last tests need no files and cover how errors are
 * converted, named and written as JSON.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "bridge/JsonCoding.h"
#include "bridge/Log.h"
#include "bridge/PathChecks.h"
#include "invoke_support.h"
#include "speech/TranscriptionService.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;

// GoogleTest makes a new object of this class for each test and calls SetUp and TearDown around
// it, so files one test adds don't reach the next.
class PathChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process reuse the same name, which is why TearDown has to remove it.
    root_ = fs::temp_directory_path() / ("kovane-paths-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "folder");
    // The temporary stream closes at the end of the statement, so the four bytes are on disk
    // before a test reads the size.
    std::ofstream(root_ / "file.mp4") << "data";
    // Opening the stream is enough to create the file; nothing is written, so its size is 0.
    std::ofstream(root_ / "empty.png");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PathChecksTest, OnlyAbsolutePathsWithoutParentStepsPass) {
  struct Case {
    // This has to be a std::string with an explicit length for the row with a zero byte. A plain C
    // string would end at that byte and become "/home/u", which is valid.
    std::string path;
    bool valid;
  };
  // A parent step is a whole component: "/home/u/.." is refused even at the end of a path, while
  // "..hidden" only begins with two dots and passes.
  const Case cases[] = {
      {"/", true},
      {"/home/u/Videos/clip.mp4", true},
      {"/home/u/Videos/", true},
      {"relative/clip.mp4", false},
      {"", false},
      {std::string("/home/u\0/x", 10), false},
      {"/home/u/../../etc/passwd", false},
      {"/home/u/..", false},
      {"/home/u/..hidden/clip.mp4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The second argument is the name the message starts with, so the caller learns which
    // parameter was wrong.
    auto url = validatedFileURL(c.path, "output_path");
    EXPECT_EQ(url.has_value(), c.valid);
    // error() may be read only when there is no value.
    if (!c.valid) {
      EXPECT_EQ(url.error(), NativeError(ErrorCode::invalidRequest, "output_path must be an absolute POSIX path"));
    }
  }
}

TEST_F(PathChecksTest, InputAndOutputChecks) {
  EXPECT_TRUE(ensureFileExists(root_ / "file.mp4"));
  EXPECT_EQ(ensureFileExists(root_ / "missing.mp4").error(), NativeError(ErrorCode::ioError, "File does not exist"));
  // A folder is reported in the same words as a missing file, because only a file will do as
  // input.
  EXPECT_EQ(ensureFileExists(root_ / "folder").error(), NativeError(ErrorCode::ioError, "File does not exist"));

  EXPECT_TRUE(validateOutputURL(root_ / "new.mp4"));
  // Whatever already has the name blocks the output, a folder as much as a file.
  EXPECT_EQ(validateOutputURL(root_ / "folder").error(), NativeError(ErrorCode::ioError, "Output file already exists"));
  EXPECT_EQ(validateOutputURL(root_ / "file.mp4").error(),
            NativeError(ErrorCode::ioError, "Output file already exists"));
  // The parent exists here but is a file, so it counts as a missing directory.
  EXPECT_EQ(validateOutputURL(root_ / "file.mp4" / "x.png").error(),
            NativeError(ErrorCode::ioError, "Output directory does not exist"));
  EXPECT_EQ(validateOutputURL(root_ / "nowhere" / "x.png").error(),
            NativeError(ErrorCode::ioError, "Output directory does not exist"));

  EXPECT_EQ(fileSize(root_ / "file.mp4"), 4u);
  EXPECT_EQ(fileSize(root_ / "empty.png"), 0u);
  // A missing file gives 0 and no error, so a result of 0 doesn't tell it from an empty file.
  EXPECT_EQ(fileSize(root_ / "missing.mp4"), 0u);
}

// Methods refuse bad paths before they read or start anything.
TEST_F(PathChecksTest, MethodsCheckTheirPathsBeforeAnswering) {
  using nlohmann::json;
  const std::string file = (root_ / "file.mp4").string();
  // No request in the table may create this file, which the last line of the test checks. The
  // exports that do start write to started.mp4 instead, so work still running in the background
  // can't disturb that check.
  const std::string fresh = (root_ / "new.png").string();
  const std::string missing = (root_ / "missing.mp4").string();
  const std::string folder = (root_ / "folder").string();
  const json edits = {{"cuts", json::array()}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}};
  const json clip = {{"kind", "recording"}, {"input_path", file}, {"mute", false}, {"edits", edits}};
  const auto video = [&](std::string input, std::string output) {
    return json{
        {"job_id", "j"}, {"input_path", input}, {"output_path", output}, {"container", "mp4"}, {"preset", "1080p"}};
  };
  const auto frame = [&](std::string input, std::string output) {
    return json{{"input_path", input}, {"output_path", output}, {"at_seconds", 0}};
  };
  const auto sequence = [&](std::string output) {
    // clip is an object and not a key with its value, so the braces around it make a list with one
    // clip.
    return json{
        {"job_id", "s"}, {"output_path", output}, {"container", "mp4"}, {"preset", "passthrough"}, {"clips", {clip}}};
  };
  const auto sequenceFrame = [&](std::string output) {
    return json{{"output_path", output}, {"clips", {clip}}, {"at_seconds", 0}};
  };
  const auto captions = [&](std::string jobId, std::string path) {
    return json{{"job_id", jobId}, {"path", path}, {"language", "en-US"}};
  };
  const auto blur = [&](std::string path) {
    return json{{"camera_path", path}, {"at_seconds", 0}, {"blur", {{"strength", 0.5}}}};
  };
  struct Case {
    const char* name;
    const char* method;
    json params;
    // A null code means the reply must be a success.
    const char* code;
    // A null message leaves the wording open, as in the rows that get past the checks and fail
    // later; there only the code matters.
    const char* message;
  };
  // The first row has two relative paths and expects the complaint about input_path, so the input
  // is checked before the output.
  const Case cases[] = {
      {"export: relative input", "export_video", video("clip.mp4", "out.mp4"), "InvalidRequest",
       "input_path must be an absolute POSIX path"},
      {"export: relative output", "export_video", video(file, "out.mp4"), "InvalidRequest",
       "output_path must be an absolute POSIX path"},
      {"export: missing input", "export_video", video(missing, fresh), "IoError", "File does not exist"},
      {"export: output taken", "export_video", video(file, file), "IoError", "Output file already exists"},
      {"export: no job id", "export_video",
       [&] {
         auto p = video(file, fresh);
         p["job_id"] = "";
         return p;
       }(),
       "InvalidRequest", "job_id must not be empty"},
      // Past the checks an export starts; it reads its file later and fails then.
      {"export: checks pass", "export_video", video(file, (root_ / "started.mp4").string()), nullptr, nullptr},
      {"frame: input is a folder", "export_frame", frame(folder, fresh), "IoError", "File does not exist"},
      {"frame: no output folder", "export_frame", frame(file, missing + "/x.png"), "IoError",
       "Output directory does not exist"},
      // Past the checks the file is read: this one is no movie.
      {"frame: checks pass", "export_frame", frame(file, fresh), "Internal", nullptr},
      {"sequence: output taken", "export_sequence", sequence(folder), "IoError", "Output file already exists"},
      {"sequence: checks pass", "export_sequence", sequence((root_ / "started.mp4").string()), nullptr, nullptr},
      {"sequence frame: relative output", "export_sequence_frame", sequenceFrame("x.png"), "InvalidRequest",
       "output_path must be an absolute POSIX path"},
      {"sequence frame: checks pass", "export_sequence_frame", sequenceFrame(fresh), "Internal", nullptr},
      {"captions: no job id", "transcribe", captions("", file), "InvalidRequest", "job_id must not be empty"},
      {"captions: missing file", "transcribe", captions("t", missing), "IoError", "File does not exist"},
      // Past the checks the sound is read: this file holds none.
      {"captions: checks pass", "transcribe", captions("t", file), "TranscriptionFailed", nullptr},
      {"camera blur: relative path", "camera_blur_frame", blur("camera.mp4"), "InvalidRequest",
       "camera_path must be an absolute POSIX path"},
      {"camera blur: missing file", "camera_blur_frame", blur(missing), "IoError", "File does not exist"},
      // Past the checks the file is read: this one is no movie.
      {"camera blur: checks pass", "camera_blur_frame", blur(file), "IoError", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = json::parse(testing::invoke(c.method, c.params));
    if (c.code == nullptr) {
      EXPECT_TRUE(reply.at("ok").get<bool>()) << reply.dump();
      continue;
    }
    // This must stop the test: reply is const, and reading a missing "error" key from a const JSON
    // object is undefined.
    ASSERT_FALSE(reply.at("ok").get<bool>()) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], c.code) << reply.dump();
    if (c.message) {
      EXPECT_EQ(reply["error"]["message"], c.message);
    }
  }
  EXPECT_FALSE(fs::exists(fresh));
}

// The sweep of speech audio left by an earlier run removes only its own files.
TEST_F(PathChecksTest, LeftoverSpeechAudioIsSweptAndNothingElse) {
  // The .wav file shares the prefix with the two .caf files, so it shows that the prefix alone
  // isn't enough for removal; file.mp4 matches neither part.
  const std::string prefix = std::string(kApplicationIdentifier) + ".speech-";
  std::ofstream(root_ / (prefix + "1.caf")) << "x";
  std::ofstream(root_ / (prefix + "2.caf")) << "x";
  std::ofstream(root_ / (prefix + "3.wav")) << "x";
  EXPECT_EQ(TranscriptionService::removeLeftoverAudio(root_), 2u);
  EXPECT_TRUE(fs::exists(root_ / (prefix + "3.wav")));
  EXPECT_TRUE(fs::exists(root_ / "file.mp4"));
  // A folder that doesn't exist counts as nothing to sweep, not as an error.
  EXPECT_EQ(TranscriptionService::removeLeftoverAudio(root_ / "missing"), 0u);
}

TEST(NativeErrorTest, ConversionKeepsNativeErrorsAndNamesForeignOnes) {
  const NativeError own(ErrorCode::internal, "A");
  // An error that is already a NativeError passes through as it is; the code and text given with
  // it are ignored.
  EXPECT_EQ(NativeError::from(own, ErrorCode::exportFailed, "The export failed"), own);
  // Cancelling overrides the code passed in: the result is cancelled, not transcriptionFailed,
  // though the caller's text still opens the message.
  EXPECT_EQ(
      NativeError::from(NativeError::taskCancelled(), ErrorCode::transcriptionFailed, "Captions couldn't be made"),
      NativeError(ErrorCode::cancelled, "Captions couldn't be made: cancelled"));
  // Another foreign error takes the caller's code, and its own reason follows the caller's text
  // after a colon.
  EXPECT_EQ(NativeError::from(NativeError::platform("no space left"), ErrorCode::recordingFailed,
                              "Finishing the recording failed"),
            NativeError(ErrorCode::recordingFailed, "Finishing the recording failed: no space left"));
  EXPECT_EQ(NativeError(ErrorCode::invalidState, "M").text(), "InvalidState: M");
  // Each listed code must survive the way to its text and back, which fails if two of them share a
  // text.
  for (auto code : allErrorCodes()) EXPECT_EQ(errorCodeFromRawValue(rawValue(code)), code);
  // The capitals don't follow one pattern ("AIUnavailable" but "IoError"), so these texts are
  // fixed one by one. Reading them back is strict about case.
  EXPECT_EQ(rawValue(ErrorCode::aiUnavailable), "AIUnavailable");
  EXPECT_EQ(rawValue(ErrorCode::ioError), "IoError");
  EXPECT_FALSE(errorCodeFromRawValue("IOERROR"));
}

TEST(NativeErrorTest, JsonFormHasBothKeysAndReadsOnlyTheWireCodes) {
  const NativeError error(ErrorCode::invalidState, "M");
  EXPECT_EQ(toJson(error).dump(), R"({"code":"InvalidState","message":"M"})");
  EXPECT_EQ(nativeErrorFromJson(toJson(error)), error);
  // An empty message is still written, because the reader refuses an object without that key.
  EXPECT_EQ(toJson(NativeError(ErrorCode::ioError, "")).dump(), R"({"code":"IoError","message":""})");

  struct Case {
    const char* name;
    const char* text;
  };
  // These texts are all well-formed JSON, so a refusal comes from the reader's rules on keys,
  // types and codes, not from the parser.
  const Case refused[] = {
      {"code in capitals", R"({"code":"IOERROR","message":"m"})"},
      {"no message", R"({"code":"IoError"})"},
      {"no code", R"({"message":"m"})"},
      {"null message", R"({"code":"Internal","message":null})"},
      {"code as a number", R"({"code":19,"message":"m"})"},
      {"not an object", R"(["Internal","m"])"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(nativeErrorFromJson(Json::parse(c.text)));
  }
}

}  // namespace
}  // namespace kovane::native
