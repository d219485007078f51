/*
 * Pins the texts an AppError turns into when it leaves the core: its code names, its JSON, display
 * and debug forms, and the fixed messages made from errno values and background task endings.
 * Codes have two sets of names, one for the wire and one for display, and only the wire set is
 * read back. The tests share no state, so they can run in any order.
 */
#include "errors/app_error.h"

#include <cerrno>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kovane {
namespace {

TEST(AppErrorCodes, WireAndDisplayNamesDifferOnlyForTheTwoAiCodes) {
  int differing = 0;
  // Casting every integer below kAppErrorCodeCount relies on the codes being numbered from 0
  // without gaps. A new code whose two names differ raises the expected 2.
  for (int i = 0; i < kAppErrorCodeCount; ++i) {
    auto code = static_cast<AppErrorCode>(i);
    SCOPED_TRACE(std::string(wire_name(code)));
    EXPECT_EQ(app_error_code_from_wire(wire_name(code)), code);
    if (wire_name(code) != display_name(code)) ++differing;
  }
  EXPECT_EQ(differing, 2);
  EXPECT_EQ(wire_name(AppErrorCode::AiUnavailable), "AIUnavailable");
  EXPECT_EQ(display_name(AppErrorCode::AiUnavailable), "AiUnavailable");
  EXPECT_EQ(wire_name(AppErrorCode::AiNotConfigured), "AINotConfigured");
  EXPECT_EQ(wire_name(AppErrorCode::Io), "Io");
  EXPECT_EQ(wire_name(AppErrorCode::Internal), "Internal");
  // The lookup is exact, case included, and "IoError" does not stand for "Io".
  EXPECT_FALSE(app_error_code_from_wire("IoError"));
  EXPECT_FALSE(app_error_code_from_wire("internal"));
}

TEST(AppErrorText, JsonDisplayAndDebugForms) {
  AppError error{AppErrorCode::AiNotConfigured, "Set it up: \"now\"."};
  EXPECT_EQ(error.to_json_text(), R"({"code":"AINotConfigured","message":"Set it up: \"now\"."})");
  EXPECT_EQ(into_invoke_error(error), error.to_json_text());
  EXPECT_EQ(error.display(), "AiNotConfigured: Set it up: \"now\".");
  EXPECT_EQ(error.debug(), R"(AppError { code: AiNotConfigured, message: "Set it up: \"now\"." })");
  // Parsing the text back proves that the escaped quotes still make valid JSON, with no member
  // beside the two.
  auto parsed = nlohmann::json::parse(error.to_json_text());
  EXPECT_EQ(parsed.size(), 2u);
}

TEST(AppErrorConversions, FileSystemErrorsByKind) {
  struct Case {
    int err;
    AppErrorCode code;
    const char* message;
  };
  // Of these rows only ENOENT leaves Io. 12345 has no wording of its own and shows the fallback,
  // "other error".
  const Case cases[] = {
      {ENOENT, AppErrorCode::NotFound, "The file could not be found."},
      {EACCES, AppErrorCode::Io, "kovane capture does not have permission to access that location."},
      {EPERM, AppErrorCode::Io, "kovane capture does not have permission to access that location."},
      {ENOSPC, AppErrorCode::Io, "A file operation failed (no storage space)."},
      {EEXIST, AppErrorCode::Io, "A file operation failed (entity already exists)."},
      {EROFS, AppErrorCode::Io, "A file operation failed (read-only filesystem or storage medium)."},
      {12345, AppErrorCode::Io, "A file operation failed (other error)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    AppError error = app_error_from_errno(c.err);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(AppErrorConversions, BackgroundTaskOutcomes) {
  EXPECT_EQ(AppError::task_failed().code, AppErrorCode::Internal);
  EXPECT_EQ(AppError::task_failed().message, "A background task failed unexpectedly.");
  EXPECT_EQ(AppError::task_cancelled().code, AppErrorCode::Cancelled);
  EXPECT_EQ(AppError::task_cancelled().message, "Cancelled.");
}

}  // namespace
}  // namespace kovane
