#pragma once

// A test Core for the media analysis commands: a library with recordings added by SQL, commands
// invoked by name as the page invokes them, answers and errors read as the page receives them.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/core/test_core.h"

namespace kovane::commands::testing {

class AnalysisCommands : public ::testing::Test {
 protected:
  // The JSON text the page receives, or the rejection's JSON text.
  std::string invoke(const std::string& name, nlohmann::json args) {
    Call call(name, std::move(args), t.core);
    auto result = runtime::block_on(find_command(name)->handler(call));
    return result ? result_text(*result) : result.error().json_text;
  }
  // The arguments as the page wrote them, repeated keys and all.
  std::string invoke_text(const std::string& name, const std::string& args_text) {
    Call call(name, nlohmann::json::parse(args_text), t.core, args_text);
    auto result = runtime::block_on(find_command(name)->handler(call));
    return result ? result_text(*result) : result.error().json_text;
  }
  nlohmann::json answer(const std::string& name, nlohmann::json args) {
    return nlohmann::json::parse(invoke(name, std::move(args)));
  }
  static std::string error(std::string_view code, std::string_view message) {
    return nlohmann::json{{"code", code}, {"message", message}}.dump();
  }
  // A recording whose file holds `content`; `columns` sets further columns ("a = 1, b = 'x'").
  std::filesystem::path add_recording(const std::string& id, const std::string& columns = "",
                                      const std::string& content = "capture") {
    const std::filesystem::path file = t.tree / (id + ".mp4");
    std::ofstream(file, std::ios::binary) << content;
    t.sql("INSERT INTO recordings (id, file_path, title, created_at, updated_at, status) VALUES ('" + id + "', '" +
          file.string() + "', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'completed')");
    if (!columns.empty()) t.sql("UPDATE recordings SET " + columns + " WHERE id = '" + id + "'");
    return file;
  }

  kovane::testing::TestCore t;
};

}  // namespace kovane::commands::testing
