#pragma once

// The JSON object of a recording as the web user interface receives it: 28 keys in a fixed
// order; the stored camera track and the baked zooms stay out of it.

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

}  // namespace kovane::database
