// Feeds arbitrary bytes to the edit document readers: every input must be read or refused with a
// message, and a document that reads and passes the checks must be written for the renderer with
// finite numbers only, without crashing, hanging or tripping a sanitizer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "video/edit_checks.h"
#include "video/edits_json.h"
#include "video/edits_writer.h"

namespace {

// A checked document carries no number that is not finite: the writer's nulls stand only where
// the renderer expects them.
bool all_finite(const nlohmann::json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (!all_finite(item)) return false;
    }
  }
  return true;
}

void check(const kovane::video::Reading<kovane::video::VideoEdits>& read) {
  if (!read) {
    if (read.error().empty()) std::abort();
    return;
  }
  auto checked = kovane::video::validate_edits(*read, 0, 60);
  const auto written = kovane::video::video_edits_to_value(checked ? *checked : *read);
  (void)written.dump();
  if (checked && !all_finite(written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  check(kovane::video::parse_video_edits_value(value));
  check(kovane::video::parse_video_edits_buffered(value));
  const auto clips = kovane::video::parse_export_clips_value(value);
  if (!clips && clips.error().empty()) std::abort();
  return 0;
}
