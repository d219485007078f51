#pragma once

// Exports run through the native layer's C interface with their events collected, and the small
// clips they read, made once per test program by the ffmpeg tool.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "support/pace.h"

namespace kovane::native::testing {

// Every event the native layer raises while an ExportEvents is alive.
class ExportEvents {
 public:
  ExportEvents() {
    {
      std::lock_guard guard(mutex());
      events().clear();
    }
    kovane_native_set_event_handler(&collect);
  }
  ~ExportEvents() { kovane_native_set_event_handler(nullptr); }
  ExportEvents(const ExportEvents&) = delete;
  ExportEvents& operator=(const ExportEvents&) = delete;

  // The events of one job once it has ended (finished or failed), or what came within a minute on
  // an idle machine.
  std::vector<nlohmann::json> ended(const std::string& jobId) const {
    kovane::testing::wait_until(
        [&] {
          const auto mine = of(jobId);
          return !mine.empty() && mine.back()["event"] != "export_progress";
        },
        std::chrono::seconds(60), std::chrono::milliseconds(10));
    return of(jobId);
  }
  std::vector<nlohmann::json> of(const std::string& jobId) const {
    std::lock_guard guard(mutex());
    std::vector<nlohmann::json> mine;
    for (const auto& e : events()) {
      if (e["data"].value("job_id", "") == jobId) mine.push_back(e);
    }
    return mine;
  }
  // Waits for the job's first progress event; false after a minute on an idle machine.
  bool progressed(const std::string& jobId) const {
    return kovane::testing::wait_until(
        [&] {
          const auto mine = of(jobId);
          return std::any_of(mine.begin(), mine.end(), [](const auto& e) { return e["event"] == "export_progress"; });
        },
        std::chrono::seconds(60));
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<nlohmann::json>& events() {
    static std::vector<nlohmann::json> all;
    return all;
  }
  static void collect(const char* text) {
    std::lock_guard guard(mutex());
    events().push_back(nlohmann::json::parse(text));
  }
};

// An edit document as the host sends it: its required members, then the changes.
inline nlohmann::json edits(const nlohmann::json& changes = nlohmann::json::object()) {
  nlohmann::json e = {
      {"cuts", nlohmann::json::array()}, {"speed", 1}, {"volume", 1}, {"titles", nlohmann::json::array()}};
  e.update(changes);
  return e;
}

// Clips made once per program in a shared folder, by name.
inline const std::filesystem::path& clip(const std::string& name) {
  static ScratchDir* folder = new ScratchDir();
  static std::mutex lock;
  static std::map<std::string, std::filesystem::path> made;
  static const std::map<std::string, std::string> recipes = {
      // 2 s of 320x240 at 30 fps with a tone, a key frame every half second.
      {"tone.mp4",
       "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
       "-c:v libx264 -preset ultrafast -g 15 -pix_fmt yuv420p -c:a aac -shortest"},
      {"upright.mp4", "-f lavfi -i testsrc2=size=320x240:rate=30 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
      {"voice.m4a", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a aac"},
  };
  std::lock_guard guard(lock);
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  const auto path = folder->path() / name;
  if (name == "rotated.mp4") {
    // The same picture turned a quarter by its display matrix (a phone held upright).
    const auto upright = folder->path() / "upright-copy.mp4";
    runFfmpeg(recipes.at("upright.mp4") + " '" + upright.string() + "'");
    runFfmpeg("-i '" + upright.string() + "' -c copy -metadata:s:v:0 rotate=90 '" + path.string() + "'");
  } else {
    runFfmpeg(recipes.at(name) + " '" + path.string() + "'");
  }
  return made.emplace(name, path).first->second;
}

}  // namespace kovane::native::testing
