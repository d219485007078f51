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
      // 10 s whose pictures all differ (the left half counts the pictures of a second in grey
      // levels, the right half the seconds), a key frame every 2 s, B-frames, and a tone.
      {"bframes.mp4",
       "-f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 "
       "-vf \"format=yuv420p,geq=lum='if(lt(X,W/2),16+mod(N,30)*7,16+floor(N/30)*20)':cb=128:cr=128\" "
       "-c:v libx264 -preset veryfast -bf 3 -g 60 -keyint_min 60 -sc_threshold 0 -pix_fmt yuv420p -c:a aac"},
      // 10 s timed in whole pictures (a time base of 1/30, as the program's own exports have it)
      // whose first picture lasts two (299 pictures): its first key frame decodes three pictures
      // early, the later ones two.
      {"whole-pictures.mp4",
       "-f lavfi -i testsrc=size=320x240:rate=30 -t 10 "
       "-vf \"settb=1/30,setpts='if(eq(N\\,0)\\,0\\,N+1)'\" -fps_mode passthrough -enc_time_base 1/30 "
       "-c:v libx264 -preset fast -g 60 -keyint_min 60 -sc_threshold 0 -pix_fmt yuv420p -video_track_timescale 30"},
      // 9 s, black and silent but for a white picture and a 10 ms click together every 1.5 s from
      // 0.5 s, a key frame every second.
      {"marks.mp4",
       "-f lavfi -i color=black:size=160x96:rate=30 "
       "-f lavfi -i \"aevalsrc='0.8*sin(2*PI*2000*t)*lt(mod(t-0.5\\,1.5)\\,0.01)':s=48000\" -t 9 "
       "-vf \"drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t-0.5\\,1.5)\\,0.02)'\" "
       "-c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac"},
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
