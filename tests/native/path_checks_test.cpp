#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "JsonCoding.h"
#include "PathChecks.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;

class PathChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kovane-paths-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "file.mp4") << "data";
    std::ofstream(root_ / "empty.png");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PathChecksTest, OnlyAbsolutePathsWithoutParentStepsPass) {
  struct Case {
    std::string path;
    bool valid;
  };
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
    auto url = validatedFileURL(c.path, "output_path");
    EXPECT_EQ(url.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(url.error(), NativeError(ErrorCode::invalidRequest, "output_path must be an absolute POSIX path"));
    }
  }
}

TEST_F(PathChecksTest, InputAndOutputChecks) {
  EXPECT_TRUE(ensureFileExists(root_ / "file.mp4"));
  EXPECT_EQ(ensureFileExists(root_ / "missing.mp4").error(), NativeError(ErrorCode::ioError, "File does not exist"));
  EXPECT_EQ(ensureFileExists(root_ / "folder").error(), NativeError(ErrorCode::ioError, "File does not exist"));

  EXPECT_TRUE(validateOutputURL(root_ / "new.mp4"));
  EXPECT_EQ(validateOutputURL(root_ / "folder").error(), NativeError(ErrorCode::ioError, "Output file already exists"));
  EXPECT_EQ(validateOutputURL(root_ / "file.mp4").error(),
            NativeError(ErrorCode::ioError, "Output file already exists"));
  EXPECT_EQ(validateOutputURL(root_ / "file.mp4" / "x.png").error(),
            NativeError(ErrorCode::ioError, "Output directory does not exist"));
  EXPECT_EQ(validateOutputURL(root_ / "nowhere" / "x.png").error(),
            NativeError(ErrorCode::ioError, "Output directory does not exist"));

  EXPECT_EQ(fileSize(root_ / "file.mp4"), 4u);
  EXPECT_EQ(fileSize(root_ / "empty.png"), 0u);
  EXPECT_EQ(fileSize(root_ / "missing.mp4"), 0u);
}

TEST(NativeErrorTest, ConversionKeepsNativeErrorsAndNamesForeignOnes) {
  const NativeError own(ErrorCode::internal, "A");
  EXPECT_EQ(NativeError::from(own, ErrorCode::exportFailed, "The export failed"), own);
  EXPECT_EQ(
      NativeError::from(NativeError::taskCancelled(), ErrorCode::transcriptionFailed, "Captions couldn't be made"),
      NativeError(ErrorCode::cancelled, "Captions couldn't be made: cancelled"));
  EXPECT_EQ(NativeError::from(NativeError::platform("no space left"), ErrorCode::recordingFailed,
                              "Finishing the recording failed"),
            NativeError(ErrorCode::recordingFailed, "Finishing the recording failed: no space left"));
  EXPECT_EQ(NativeError(ErrorCode::invalidState, "M").text(), "InvalidState: M");
  for (auto code : allErrorCodes()) EXPECT_EQ(errorCodeFromRawValue(rawValue(code)), code);
  EXPECT_EQ(rawValue(ErrorCode::aiUnavailable), "AIUnavailable");
  EXPECT_EQ(rawValue(ErrorCode::ioError), "IoError");
  EXPECT_FALSE(errorCodeFromRawValue("IOERROR"));
}

TEST(NativeErrorTest, JsonFormHasBothKeysAndReadsOnlyTheWireCodes) {
  const NativeError error(ErrorCode::invalidState, "M");
  EXPECT_EQ(toJson(error).dump(), R"({"code":"InvalidState","message":"M"})");
  EXPECT_EQ(nativeErrorFromJson(toJson(error)), error);
  EXPECT_EQ(toJson(NativeError(ErrorCode::ioError, "")).dump(), R"({"code":"IoError","message":""})");

  struct Case {
    const char* name;
    const char* text;
  };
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
