#pragma once

// The JSON object of a recording as the web user interface receives it: 28 keys in a fixed
// order; the stored camera track and the baked zooms stay out of it.

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "database/recording.h"

namespace kovane::database {

// Json is nlohmann::ordered_json (keys in their fixed order) or nlohmann::json (keys sorted, as
// command results carry them; it saves the copy between the two).
template <class Json>
Json write_recording_json(const Recording& recording);
template <class Json>
Json write_recordings_json(const std::vector<Recording>& recordings);
// The compact text of one recording's object, and of a list of them, written straight from the
// records with the keys in their fixed order.
std::string serialize_recording(const Recording& recording);
std::string serialize_recordings(const std::vector<Recording>& recordings);

// The same list text, fed one record at a time as the rows are read, so that no list of records
// is built first.
class RecordingListText {
 public:
  // `expected`: how many records may come, to reserve their room at once (a guess too high
  // costs address space only).
  explicit RecordingListText(std::size_t expected = 0);
  void add(const Recording& recording);
  // Straight from a row as it is read, without building the record.
  void add(const RecordingRow& row, const RecordingFiles& files);
  std::string finish() &&;

 private:
  std::string out_ = "[";
};

}  // namespace kovane::database
