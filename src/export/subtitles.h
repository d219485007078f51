#pragma once

// The subtitle files written beside a finished export: SubRip and WebVTT texts of the cues, and
// the files themselves, each written new and never over one that exists.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/job_table.h"
#include "video/edits.h"

namespace kovane::exports {

enum class SubtitleFormat { Srt, Vtt };

// "HH:MM:SS,mmm" (SubRip) or "HH:MM:SS.mmm" (WebVTT); negative times are 0, hours unbounded.
std::string subtitle_stamp(double seconds, SubtitleFormat format);
std::string subtitle_text(const std::vector<video::CaptionSegment>& cues, SubtitleFormat format);

struct SubtitleFiles {
  std::vector<std::string> written;
  std::optional<std::string> warning;  // the sentence for the job, when a file was not written
};

// SubRip first, then WebVTT, each as asked, named after the output with its extension replaced.
SubtitleFiles write_subtitle_files(const std::filesystem::path& output, const SubtitlePlan& plan);

}  // namespace kovane::exports
