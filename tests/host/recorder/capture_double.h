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
    }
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

  std::string movie = std::string(4096, 'm');
  std::string cursor_lines = "{\"t\":0}\n";
  bool write_files = true;
  // Runs inside the start_capture call, after its answer is chosen.
  std::function<void(const nlohmann::json&)> on_start;
  mutable std::string output_path;
};

}  // namespace kovane::testing
