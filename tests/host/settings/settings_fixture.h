#pragma once

// A temporary home folder and a real library database file with the app_settings table.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "database/library_database.h"
#include "settings/app_settings_table.h"

namespace kovane::testing {

class TempHome {
 public:
  TempHome() {
    root_ = std::filesystem::temp_directory_path() /
            ("kovane-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(root_ / "home");
    home_ = std::filesystem::canonical(root_ / "home");
    set_env("HOME", home_.string());
  }
  ~TempHome() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& home() const { return home_; }
  // A folder beside the home folder (outside it).
  std::filesystem::path outside() const { return root_; }
  // Sets an environment variable until the fixture ends.
  void set_env(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path root_;
  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The real library file with its whole schema.
inline std::shared_ptr<database::Db> open_settings_db(const std::filesystem::path& file) {
  auto db = database::open_library(file);
  if (!db) ADD_FAILURE() << db.error().display();
  return db ? *db : nullptr;
}

inline std::optional<std::string> row(database::Db& db, std::string_view key) {
  auto value = settings::get_app_setting(db, key);
  EXPECT_TRUE(value.has_value());
  return value ? *value : std::nullopt;
}

}  // namespace kovane::testing
