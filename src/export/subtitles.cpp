/*
 * Turns caption cues into SubRip or WebVTT text and puts each requested file beside the exported
 * video. Stamps go into the cue text, which reaches the disk through an atomic write that refuses
 * an existing name. Trouble with one format does not stop the other: it becomes a note, and the
 * notes are joined into one warning returned along with the paths that were written.
 */
#include "export/subtitles.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "filesystem/file_writes.h"
#include "logging/log.h"

namespace kovane::exports {
namespace {

// Markup characters in a caption would otherwise be read as WebVTT tags or entities; escaping ">"
// also keeps a "-->" in the text from looking like a timing line.
std::string escaped_for_vtt(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string subtitle_stamp(double seconds, SubtitleFormat format) {
  // Rounds to whole milliseconds before splitting into fields, so a carry reaches them all:
  // 59.9996 s becomes 60000 ms and prints as 00:01:00,000.
  const double ms = std::round(std::max(seconds, 0.0) * 1000);
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  // The negated comparison is also true for NaN, which becomes 0. Infinity and other values too
  // large for 64 bits take the maximum, because converting them would be undefined.
  const std::uint64_t total =
      !(ms < static_cast<double>(kMost)) ? (std::isnan(ms) ? 0 : kMost) : static_cast<std::uint64_t>(ms);
  return fmt::format("{:02}:{:02}:{:02}{}{:03}", total / 3'600'000, total / 60'000 % 60, total / 1000 % 60,
                     format == SubtitleFormat::Srt ? ',' : '.', total % 1000);
}

std::string subtitle_text(const std::vector<video::CaptionSegment>& cues, SubtitleFormat format) {
  std::string out = format == SubtitleFormat::Vtt ? "WEBVTT\n\n" : "";
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const auto& cue = cues[i];
    const std::string span = subtitle_stamp(cue.start, format) + " --> " + subtitle_stamp(cue.end, format);
    if (format == SubtitleFormat::Srt) {
      out += fmt::format("{}\n{}\n{}\n\n", i + 1, span, cue.text);
    } else {
      out += fmt::format("{}\n{}\n\n", span, escaped_for_vtt(cue.text));
    }
  }
  return out;
}

SubtitleFiles write_subtitle_files(const std::filesystem::path& output, const SubtitlePlan& plan) {
  SubtitleFiles files;
  std::vector<std::string> notes;
  for (auto [format, wanted] : {std::pair{SubtitleFormat::Srt, plan.srt}, std::pair{SubtitleFormat::Vtt, plan.vtt}}) {
    if (!wanted) continue;
    std::filesystem::path path = output;
    path.replace_extension(format == SubtitleFormat::Srt ? "srt" : "vtt");
    const std::string name = path.filename().string();
    auto there = [&] {
      std::error_code ec;
      // Links are not followed, so a dangling link counts as a taken name too.
      return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    };
    if (there()) {
      notes.push_back(name + " already exists, so it wasn't replaced");
      continue;
    }
    auto written = filesystem::write_file_atomic(path, subtitle_text(plan.cues, format), filesystem::Overwrite::Refuse);
    if (written) {
      // Reached only when the file is whole under its final name.
      files.written.push_back(path.string());
    } else if (there()) {
      // The name was taken between the check above and the write, which gets the same note.
      notes.push_back(name + " already exists, so it wasn't replaced");
    } else {
      notes.push_back(name + " couldn't be written");
    }
  }
  if (!notes.empty()) {
    std::string joined;
    for (const auto& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    files.warning = "The video was exported, but its subtitle file wasn't saved: " + joined + ".";
    log::warn("kovane_capture_lib::export", "a subtitle file beside the export was not written");
  }
  return files;
}

}  // namespace kovane::exports
