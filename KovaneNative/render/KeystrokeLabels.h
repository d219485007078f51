#pragma once

// Reading the keystroke track at export: its lines become labels (one per id, with every state of
// that label), placed in output time, and the labels visible at an output time.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/EditModels.h"
#include "render/TimeMap.h"
#include "render/VisibleLabel.h"

namespace kovane::native::render {

struct KeystrokeEvent {
  double t = 0;
  std::int64_t id = 0;
  std::string label;
  friend bool operator==(const KeystrokeEvent&, const KeystrokeEvent&) = default;
};

struct KeystrokeLabel {
  std::int64_t id = 0;
  std::vector<KeystrokeEvent> events;  // ascending t
  friend bool operator==(const KeystrokeLabel&, const KeystrokeLabel&) = default;
};

// One track line; none when it is not an object with a finite "t", an integral "id" and a
// non-empty "k".
std::optional<KeystrokeEvent> parseKeystrokeLine(std::string_view line);
std::vector<KeystrokeLabel> groupKeystrokeEvents(const std::vector<KeystrokeEvent>& events);
std::vector<KeystrokeLabel> parseKeystrokeTrack(std::string_view text);
std::vector<KeystrokeLabel> placeKeystrokeLabels(const std::vector<KeystrokeLabel>& labels,
                                                 const std::set<std::int64_t>& hidden, const TimeMap& map);
// The placed labels indexed by time, so that a frame looks only at the labels around its moment
// instead of every event of every label. Built once; read from any thread.
class KeystrokeTimeline {
 public:
  KeystrokeTimeline() = default;
  explicit KeystrokeTimeline(std::vector<KeystrokeLabel> labels);
  bool empty() const { return labels_.empty(); }
  // At most three, oldest first, each with its fade.
  std::vector<VisibleLabel> at(double t) const;

 private:
  std::vector<KeystrokeLabel> labels_;  // by their first event, as placed
  std::vector<double> firsts_;          // each label's first event
  std::vector<double> latestEnds_;      // the latest moment any label up to this one is still shown
};

// The same for labels that are not indexed.
std::vector<VisibleLabel> keystrokeLabels(const std::vector<KeystrokeLabel>& labels, double t);

// The edit's keystroke track read and placed; empty when there is nothing to draw. An unreadable
// track is logged and gives no labels; `unreadable` is then set.
std::vector<KeystrokeLabel> loadKeystrokeLabels(const VideoEditsParams& edits, const TimeMap& map,
                                                bool* unreadable = nullptr);

}  // namespace kovane::native::render
