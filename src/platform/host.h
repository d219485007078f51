#pragma once

// The host-window interface that the core and the features call instead of the shell.
// Every operation may be called from any thread; none reports failure to its caller.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kovane {
namespace recorder {
struct RecorderSnapshot;
}
namespace settings {
struct Settings;
}

class Host {
 public:
  virtual ~Host() = default;

  virtual void emit(std::string_view event, nlohmann::json payload) = 0;
  virtual void notify(std::string title, std::string body) = 0;
  virtual void update_tray(const recorder::RecorderSnapshot& snapshot) = 0;
  virtual void allow_media_path(const std::string& path) = 0;
  // The same as each path on its own, for hosts that can judge many paths faster together.
  virtual void allow_media_paths(const std::vector<std::string>& paths) {
    for (const auto& path : paths) allow_media_path(path);
  }
  virtual void apply_shortcuts(const settings::Settings& settings) = 0;
  virtual void navigate(std::optional<std::string> route) = 0;
  virtual void show_main_window(bool minimize) = 0;
  virtual void quit() = 0;
};

}  // namespace kovane
