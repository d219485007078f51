#pragma once

// A scripted stand-in for the native capture engine, for the recorder's own logic: it writes the
// files a capture would (the movie, the cursor track) where start_capture names them, and answers
// stop_capture with their facts. Everything else is answered from the recording invoker's table.

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/recording_invoker.h"

namespace kovane::testing {

inline nlohmann::json granted_permissions() {
  return nlohmann::json{{"screen_recording", "granted"},
                        {"microphone", "granted"},
                        {"camera", "granted"},
                        {"input_monitoring", "granted"}};
}

class CaptureDouble : public RecordingInvoker {
 public:
  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    auto answer = RecordingInvoker::invoke(method, params);
    if (method == "start_capture" && answer && on_start) on_start(params);
    if (method == "start_capture" && answer && write_files) {
      output_path = params.at("output_path").get<std::string>();
      std::ofstream(output_path, std::ios::binary) << movie;
      if (params.contains("cursor_track_path")) {
        std::ofstream(params.at("cursor_track_path").get<std::string>()) << cursor_lines;
      }
      if (params.contains("keystroke_track_path")) {
        std::ofstream(params.at("keystroke_track_path").get<std::string>()) << keystroke_lines;
      }
    }
    if (method == "stop_capture" && on_stop) on_stop();
    if (method == "stop_capture" && answer && answer->is_null()) {
      return nlohmann::json{{"output_path", output_path},
                            {"duration_seconds", 3.2},
                            {"width", 1920},
                            {"height", 1080},
                            {"fps", 30.0},
                            {"codec", "h264"},
                            {"file_size", movie.size()},
                            {"has_system_audio", true},
                            {"has_microphone", true},
                            {"frames_written", 96},
                            {"frames_dropped", 0}};
    }
    return answer;
  }

  // Answers as a computer with every permission granted, one 1920×1080 display and one window
  // would, and starts a capture of it.
  void script_one_display() {
    answer("check_permissions", granted_permissions());
    answer("enumerate_displays",
           nlohmann::json::array({{{"id", 1},
                                   {"name", "Screen"},
                                   {"width", 1920.0},
                                   {"height", 1080.0},
                                   {"pixel_width", 1920},
                                   {"pixel_height", 1080},
                                   {"scale_factor", 1.0},
                                   {"refresh_rate", 60.0},
                                   {"is_main", true},
                                   {"frame", {{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}}}}));
    answer("enumerate_windows",
           nlohmann::json::array({{{"id", 7},
                                   {"title", "Editor"},
                                   {"app_name", "Editor"},
                                   {"bundle_id", "editor"},
                                   {"pid", 10},
                                   {"frame", {{"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}}},
                                   {"scale_factor", 1.0},
                                   {"is_on_screen", true}}}));
    answer("start_capture", nlohmann::json{{"width", 1920}, {"height", 1080}, {"started", true}});
  }

  std::string movie = std::string(4096, 'm');
  std::string cursor_lines = "{\"t\":0}\n";
  std::string keystroke_lines = "{\"t\":0.5,\"id\":1,\"k\":\"Ctrl+C\"}\n";
  bool write_files = true;
  // Runs inside the start_capture call, after its answer is chosen.
  std::function<void(const nlohmann::json&)> on_start;
  // Runs inside each stop_capture call, before it answers.
  std::function<void()> on_stop;
  mutable std::string output_path;
};

}  // namespace kovane::testing
