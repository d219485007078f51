#pragma once

// A real library file in a temporary folder, with helpers to put rows and files in place.

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/library_database.h"
#include "temp_dir.h"

namespace kovane::testing {

// A text as an SQL literal, for test rows only.
inline std::string sql_text(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = database::open_library(dir_ / "library.sqlite3");
    ASSERT_TRUE(db.has_value()) << db.error().display();
    db_ = *db;
  }

  void exec(const std::string& sql) {
    auto done = db_->with([&](database::Connection& c) { return c.execute_batch(sql); });
    ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message;
  }

  // Inserts one recording; `columns` maps column names to SQL literals replacing the defaults.
  void insert_recording(const std::string& id, std::map<std::string, std::string> columns = {}) {
    std::map<std::string, std::string> values{
        {"id", sql_text(id)},
        {"file_path", sql_text("/library/" + id + ".mp4")},
        {"title", sql_text("Recording " + id)},
        {"created_at", "'2026-01-01T00:00:00.000Z'"},
        {"updated_at", "'2026-01-01T00:00:00.000Z'"},
        {"status", "'completed'"},
    };
    for (auto& [name, value] : columns) values[name] = value;
    std::string names, literals;
    for (const auto& [name, value] : values) {
      names += (names.empty() ? "" : ", ") + name;
      literals += (literals.empty() ? "" : ", ") + value;
    }
    exec("INSERT INTO recordings (" + names + ") VALUES (" + literals + ")");
  }

  std::string write_file(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  database::Db& db() { return *db_; }

  TempDir dir_;
  std::shared_ptr<database::Db> db_;
};

}  // namespace kovane::testing
