/*
 * Turns a keystroke track into the labels shown at a given moment. Each line is parsed on its own
 * and unusable ones are skipped; the remaining events are grouped by id, then moved to output
 * time. KeystrokeTimeline indexes the placed labels, and its lookup needs each label's events in
 * ascending time, an order that grouping sets up. Loading stops after placement, so the index is
 * built separately.
 */
#include "render/KeystrokeLabels.h"

#include <limits>

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "bridge/JsonCoding.h"
#include "bridge/Log.h"
#include "render/RegularFile.h"

namespace kovane::native::render {

std::optional<KeystrokeEvent> parseKeystrokeLine(std::string_view line) {
  auto parsed = parseJson(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto t = parsed->find("t");
  const auto id = parsed->find("id");
  const auto k = parsed->find("k");
  if (t == parsed->end() || !t->is_number() || id == parsed->end() || !id->is_number() || k == parsed->end() ||
      !k->is_string()) {
    return std::nullopt;
  }
  const double time = t->get<double>();
  if (!std::isfinite(time)) return std::nullopt;
  std::int64_t number = 0;
  if (id->is_number_integer()) {
    number = id->get<std::int64_t>();
  } else if (id->is_number_unsigned()) {
    const auto u = id->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    number = static_cast<std::int64_t>(u);
  } else {
    const double d = id->get<double>();
    // A whole number written as a float, such as 3.0, is accepted and 3.5 is not. The bounds sit
    // just inside the 64-bit range, so the cast below cannot overflow.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
    number = static_cast<std::int64_t>(d);
  }
  auto text = k->get<std::string>();
  if (text.empty()) return std::nullopt;
  return KeystrokeEvent{time, number, std::move(text)};
}

std::vector<KeystrokeLabel> groupKeystrokeEvents(const std::vector<KeystrokeEvent>& events) {
  std::vector<KeystrokeLabel> labels;
  std::map<std::int64_t, std::size_t> index;
  for (const auto& event : events) {
    // The index offered is the slot a new label is about to take; an id seen before keeps its old
    // slot and gains another state.
    auto [it, inserted] = index.try_emplace(event.id, labels.size());
    if (inserted) labels.push_back({event.id, {}});
    labels[it->second].events.push_back(event);
  }
  for (auto& label : labels) {
    // Stable, so states with equal times keep their track order and the later line is the one at()
    // shows.
    std::stable_sort(label.events.begin(), label.events.end(),
                     [](const KeystrokeEvent& a, const KeystrokeEvent& b) { return a.t < b.t; });
  }
  auto firstTime = [](const KeystrokeLabel& l) { return l.events.empty() ? 0.0 : l.events.front().t; };
  std::stable_sort(labels.begin(), labels.end(), [&](const KeystrokeLabel& a, const KeystrokeLabel& b) {
    const double ta = firstTime(a);
    const double tb = firstTime(b);
    if (ta != tb) return ta < tb;
    return a.id < b.id;
  });
  return labels;
}

std::vector<KeystrokeLabel> parseKeystrokeTrack(std::string_view text) {
  std::vector<KeystrokeEvent> events;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const auto line = text.substr(0, newline);
    if (!line.empty()) {
      if (auto event = parseKeystrokeLine(line)) events.push_back(std::move(*event));
    }
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return groupKeystrokeEvents(events);
}

std::vector<KeystrokeLabel> placeKeystrokeLabels(const std::vector<KeystrokeLabel>& labels,
                                                 const std::set<std::int64_t>& hidden, const TimeMap& map) {
  std::vector<KeystrokeLabel> out;
  for (const auto& label : labels) {
    if (hidden.contains(label.id)) continue;
    KeystrokeLabel placed{label.id, {}};
    for (const auto& event : label.events) {
      // An event with no output time is dropped alone; the label goes only when none of its events
      // remain.
      if (auto t = map.outputTime(event.t)) placed.events.push_back({*t, event.id, event.label});
    }
    if (!placed.events.empty()) out.push_back(std::move(placed));
  }
  return out;
}

namespace {

// A label is shown for 1.3 s after its latest state, then fades out over 0.3 s.
constexpr double kShown = 1.3;
constexpr double kGone = 1.6;

}  // namespace

KeystrokeTimeline::KeystrokeTimeline(std::vector<KeystrokeLabel> labels) : labels_(std::move(labels)) {
  std::erase_if(labels_, [](const KeystrokeLabel& label) { return label.events.empty(); });
  double latest = -std::numeric_limits<double>::infinity();
  for (const auto& label : labels_) {
    firsts_.push_back(label.events.front().t);
    // A running maximum, because a label that starts early can outlast later ones. If the first
    // label's last event is at 10 and the second's at 3, they end at 11.6 and 4.6, but both
    // entries hold 11.6, so a lookup at 8 still gets back to the first.
    latest = std::max(latest, label.events.back().t + kGone);
    latestEnds_.push_back(latest);
  }
}

std::vector<VisibleLabel> KeystrokeTimeline::at(double t) const {
  // From the last label back, until every label before is gone by t; the order stays the labels'.
  std::vector<VisibleLabel> visible;
  std::size_t i = labels_.size();
  while (i > 0) {
    --i;
    if (latestEnds_[i] < t) break;  // nothing at or before this label is still shown
    if (firsts_[i] > t) continue;
    const auto& events = labels_[i].events;
    // Finds the first event strictly after t, so the one before it is the label's state at t,
    // including an event exactly at t.
    auto after =
        std::upper_bound(events.begin(), events.end(), t, [](double at, const KeystrokeEvent& e) { return at < e.t; });
    if (after == events.begin()) continue;
    const KeystrokeEvent& latest = *std::prev(after);
    const double age = t - latest.t;
    if (age > kGone) continue;
    // Full opacity up to an age of 1.3, then a linear fade: at 1.45 it is 0.15 / 0.3, or half.
    const double opacity = age <= kShown ? 1.0 : std::max(0.0, (kGone - age) / (kGone - kShown));
    visible.push_back({latest.label, opacity});
  }
  std::reverse(visible.begin(), visible.end());
  if (visible.size() > 3) visible.erase(visible.begin(), visible.end() - 3);
  return visible;
}

// Copies the labels and builds the index on each call, so repeated lookups are cheaper on a kept
// KeystrokeTimeline.
std::vector<VisibleLabel> keystrokeLabels(const std::vector<KeystrokeLabel>& labels, double t) {
  return KeystrokeTimeline(labels).at(t);
}

std::vector<KeystrokeLabel> loadKeystrokeLabels(const VideoEditsParams& edits, const TimeMap& map, bool* unreadable) {
  if (!edits.keystrokes || edits.keystrokes->trackPath.empty()) return {};
  std::vector<KeystrokeEvent> events;
  auto read = forEachTrackLine(edits.keystrokes->trackPath, [&](std::string_view line) {
    if (auto event = parseKeystrokeLine(line)) events.push_back(std::move(*event));
  });
  if (!read) {
    Log::capture().error("keystroke track could not be read; the labels will not be drawn");
    // Set only on failure and never cleared, so the caller must start it at false. Events read
    // before the failure are discarded.
    if (unreadable) *unreadable = true;
    return {};
  }
  const std::set<std::int64_t> hidden(edits.keystrokes->hidden.begin(), edits.keystrokes->hidden.end());
  return placeKeystrokeLabels(groupKeystrokeEvents(events), hidden, map);
}

}  // namespace kovane::native::render
