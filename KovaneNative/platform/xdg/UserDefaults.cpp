#include "platform/xdg/UserDefaults.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Log.h"  // kApplicationIdentifier

namespace kovane::native::xdg {
namespace {

using Json = nlohmann::json;

// One lock for every suite: two instances on the same file must not interleave their rewrites.
std::mutex& fileLock() {
  static std::mutex lock;
  return lock;
}

// The file's object; an absent file is an empty suite, anything unreadable is nullopt.
std::optional<Json> readObject(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return Json::object();
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  Json parsed = Json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::filesystem::path temporaryFor(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  auto name = file;
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return name;
}

}  // namespace

std::filesystem::path configHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  return "/tmp";
}

std::expected<void, std::string> replaceFile(const std::filesystem::path& file, std::string_view text) {
  const auto temporary = temporaryFor(file);
  std::error_code ec;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return std::unexpected("could not write " + temporary.string());
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(ec.message());
  }
  return {};
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

UserDefaults UserDefaults::suite(std::string_view suite) {
  return UserDefaults(configHome() / std::string(kApplicationIdentifier) / (std::string(suite) + ".json"));
}

bool UserDefaults::boolValue(std::string_view key) const {
  std::lock_guard guard(fileLock());
  const auto object = readObject(file_);
  if (!object) return false;
  const auto found = object->find(key);
  return found != object->end() && found->is_boolean() && found->get<bool>();
}

std::expected<void, std::string> UserDefaults::setBool(std::string_view key, bool value) {
  std::lock_guard guard(fileLock());
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());

  auto object = readObject(file_);
  if (!object) {
    // Keep a damaged suite beside the new one rather than writing over it.
    auto kept = file_;
    kept += ".damaged";
    std::filesystem::rename(file_, kept, ec);
    if (ec) return std::unexpected("the defaults file cannot be read: " + ec.message());
    object = Json::object();
  }
  (*object)[std::string(key)] = value;

  return replaceFile(file_, object->dump(2) + "\n");
}

}  // namespace kovane::native::xdg
