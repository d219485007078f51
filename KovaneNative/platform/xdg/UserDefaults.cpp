#include "platform/xdg/UserDefaults.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "bridge/JsonCoding.h"
#include "bridge/Log.h"  // kApplicationIdentifier
#include "platform/files/WorkingFile.h"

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
  // The layer's reader bounds the nesting of a file anyone may have edited.
  auto parsed = parseJson(text.str());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return Json(*parsed);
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
  // Each change writes a working file of its own, so two at once never interleave.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto written = files::writeWholeFile(file, bytes, files::AtTarget::replace); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

UserDefaults UserDefaults::suite(std::string_view suite) {
  return UserDefaults(configHome() / std::string(kApplicationIdentifier) / (std::string(suite) + ".json"));
}

namespace {

// The key's value in the file, or null when it is absent or the file cannot be read.
Json valueOf(const std::filesystem::path& file, std::string_view key) {
  std::lock_guard guard(fileLock());
  const auto object = readObject(file);
  if (!object) return nullptr;
  const auto found = object->find(key);
  return found != object->end() ? *found : Json(nullptr);
}

// Reads the object, lets `change` edit it and writes it back in one step under the lock.
template <class Change>
std::expected<void, std::string> changeObject(const std::filesystem::path& file, Change change) {
  std::lock_guard guard(fileLock());
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());

  auto object = readObject(file);
  if (!object) {
    // Keep a damaged suite beside the new one rather than writing over it.
    auto kept = file;
    kept += ".damaged";
    std::filesystem::rename(file, kept, ec);
    if (ec) return std::unexpected("the defaults file cannot be read: " + ec.message());
    object = Json::object();
  }
  change(*object);
  return replaceFile(file, object->dump(2) + "\n");
}

}  // namespace

bool UserDefaults::boolValue(std::string_view key) const {
  const Json value = valueOf(file_, key);
  return value.is_boolean() && value.get<bool>();
}

std::expected<void, std::string> UserDefaults::setBool(std::string_view key, bool value) {
  return changeObject(file_, [&](Json& object) { object[std::string(key)] = value; });
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
  const Json value = valueOf(file_, key);
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
  const Json value = valueOf(file_, key);
  if (!value.is_number_integer()) return std::nullopt;
  return value.get<std::int64_t>();
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
  const Json value = valueOf(file_, key);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::expected<void, std::string> UserDefaults::setDouble(std::string_view key, double value) {
  return changeObject(file_, [&](Json& object) { object[std::string(key)] = value; });
}

std::expected<void, std::string> UserDefaults::setInteger(std::string_view key, std::int64_t value) {
  return changeObject(file_, [&](Json& object) { object[std::string(key)] = value; });
}

std::expected<void, std::string> UserDefaults::setString(std::string_view key, std::string_view value) {
  return changeObject(file_, [&](Json& object) { object[std::string(key)] = std::string(value); });
}

std::expected<void, std::string> UserDefaults::remove(std::initializer_list<std::string_view> keys) {
  return changeObject(file_, [&](Json& object) {
    for (auto key : keys) object.erase(std::string(key));
  });
}

}  // namespace kovane::native::xdg
