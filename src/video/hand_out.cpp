/*
 * Passes one existing file to the native side, either to reveal it or to share it. Both coroutines
 * check the path first, then await a single native call and return its error unchanged.
 */
#include "video/hand_out.h"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/native/invoker.h"
#include "platform/native/requests.h"

namespace kovane::video {
namespace {

// The error_code overload doesn't throw; a path that can't be examined counts as missing.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

nlohmann::json share_params(std::string path, std::optional<native::Rect> anchor) {
  // The anchor starts as null and is replaced only by a usable one, so a bad anchor doesn't stop
  // the sharing.
  nlohmann::json params{{"paths", nlohmann::json::array({std::move(path)})}, {"anchor", nullptr}};
  if (anchor && usable_anchor(*anchor)) params["anchor"] = native::serialize_rect<nlohmann::json>(*anchor);
  return params;
}

}  // namespace

bool usable_anchor(const native::Rect& anchor) {
  for (double value : {anchor.x, anchor.y, anchor.width, anchor.height}) {
    // Both ends are allowed: 0 and 100000 pass, -1 and 100000.5 don't.
    if (!std::isfinite(value) || value < 0 || value > 100000) return false;
  }
  return true;
}

runtime::Task<AppStatus> reveal_in_finder(CoreRef core, std::string path) {
  if (!exists(path)) co_return std::unexpected(AppError::not_found("The file"));
  auto revealed = co_await native::native_call(core->native, "reveal_in_finder", native::path_params(path));
  if (!revealed) co_return std::unexpected(std::move(revealed.error()));
  co_return AppStatus{};
}

runtime::Task<AppStatus> share_files(CoreRef core, std::string path, std::optional<native::Rect> anchor) {
  if (!exists(path)) co_return std::unexpected(AppError::not_found("The file"));
  auto shared = co_await native::native_call(core->native, "share_files", share_params(std::move(path), anchor));
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  co_return AppStatus{};
}

}  // namespace kovane::video
