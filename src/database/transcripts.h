#pragma once

// The stored transcript of a recording: one row per recording and one row per caption line,
// so that the library search can find a line and the moment it starts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/caption_style.h"
#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

// One caption line, in seconds of the recording.
struct CaptionSegment {
  double start = 0;
  double end = 0;
  std::string text;
  bool operator==(const CaptionSegment&) const = default;
};

struct Transcript {
  std::string recording_id;
  std::string language;
  std::string engine;
  CaptionStyle style;
  bool burn_in = true;
  std::vector<CaptionSegment> segments;  // in position order
  std::string updated_at;
  bool operator==(const Transcript&) const = default;
};

// Writes the whole transcript in one transaction, replacing every earlier segment; the first
// store's creation time is kept. Returns the transcript as stored.
AppResult<Transcript> store_transcript(Db& db, std::string_view recording_id, std::string_view language,
                                       std::string_view engine, const CaptionStyle& style, bool burn_in,
                                       const std::vector<CaptionSegment>& segments);

// The recording's transcript, or nullopt when it has none. One lock for both reads, so a load
// never sees a store half done.
AppResult<std::optional<Transcript>> load_transcript(Db& db, std::string_view recording_id);

// Removes the recording's transcript and, with it, its lines; none there is no error.
AppStatus delete_transcript(Db& db, std::string_view recording_id);

}  // namespace kovane::database
