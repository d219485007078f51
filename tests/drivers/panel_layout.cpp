// Prints where the capture dock and the recording toolbar put their elements, measured with this
// desktop's fonts exactly as the panels measure them, so that a test can click them.
//
//   panel-layout dock '{"state":"recording"}' right [collapsed]
//   panel-layout toolbar '{"compact":false,"microphone":true,"camera":false,"paused":false}'
//   panel-layout selection screenshot|record
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/Models.h"
#include "bridge/ParamDecoder.h"
#include "panels/DockLayout.h"
#include "panels/DockModel.h"
#include "panels/SelectionControlsLayout.h"
#include "panels/ToolbarLayout.h"
#include "platform/panels/Drawing.h"

namespace {

using namespace kovane::native;
using Json = nlohmann::json;

// Returns a fresh object, so callers add their own keys beside the four of the rectangle.
Json frame(const Rect& r) {
  return Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

// Handed to all three layout functions as their text measure, so a change here moves the frames of
// every mode.
panels::Size measure(std::string_view text, const panels::TextStyle& style) {
  return panels::gtk::measureText(text, style);
}

// The result becomes the exit status: 2 with nothing on standard output when the state does not
// decode, 0 once the line is printed.
int dock(const char* state, const char* edge, bool collapsed) {
  auto decoded = decodeParams<CapturePanelState>(state);
  if (!decoded) return 2;
  panels::CapturePanelModel model;
  // An edge that is not recognised falls back to the right one instead of failing.
  model.edge = panels::panelEdgeFromText(edge).value_or(panels::PanelEdge::right);
  model.collapsed = collapsed;
  panels::applyState(*decoded, model);
  const auto layout = panels::layoutDock(model, measure);
  Json elements = Json::array();
  for (const auto& e : layout.elements) {
    Json item = frame(e.frame);
    item["label"] = e.label;
    // Printed as the enumerator's number, so reordering DockClick changes what readers of this
    // output see.
    item["click"] = static_cast<int>(e.click);
    // Only elements whose click is an action carry this key; a reader has to expect it to be
    // absent on the others.
    if (e.click == panels::DockClick::action) item["action"] = std::string(wireName(e.action));
    elements.push_back(item);
  }
  std::puts(Json{{"width", layout.size.width}, {"height", layout.size.height}, {"elements", elements}}.dump().c_str());
  return 0;
}

int toolbar(const char* text) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so it
  // ends in status 2 just as valid JSON such as [1] does.
  const Json options = Json::parse(text, nullptr, false);
  if (!options.is_object()) return 2;
  panels::ToolbarModel model;
  model.compact = options.value("compact", false);
  model.microphoneEnabled = options.value("microphone", false);
  model.cameraEnabled = options.value("camera", false);
  // Without a true "paused" the model keeps the state it was constructed with.
  if (options.value("paused", false)) model.state = ToolbarRecordingState::paused;
  const auto layout = panels::layoutToolbar(model, measure);
  Json buttons = Json::array();
  for (const auto& b : layout.buttons) {
    Json item = frame(b.frame);
    item["action"] = std::string(wireName(b.action));
    buttons.push_back(item);
  }
  std::puts(Json{{"width", layout.size.width},
                 {"height", layout.size.height},
                 {"status", frame(layout.status)},
                 {"buttons", buttons}}
                .dump()
                .c_str());
  return 0;
}

int selection(const std::string& purpose) {
  // Any purpose other than "screenshot" is laid out as a recording.
  const auto layout = panels::layoutSelectionControls(
      purpose == "screenshot" ? SelectionPurpose::screenshot : SelectionPurpose::record, measure);
  // Indexed by the control's number, so the order must match the enum's: 0 prints "cancel" and 7
  // "confirm". A control added to the enum needs its name at the same position.
  constexpr const char* kNames[] = {"cancel", "full_screen", "segment",   "width",
                                    "times",  "height",      "clipboard", "confirm"};
  Json items = Json::array();
  for (const auto& item : layout.items) {
    Json entry = frame(item.frame);
    entry["control"] = kNames[static_cast<int>(item.control)];
    entry["text"] = item.text;
    items.push_back(entry);
  }
  std::puts(Json{{"width", layout.size.width}, {"height", layout.size.height}, {"items", items}}.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  // argc counts the program name, so STATE and EDGE make it 4 and the optional word is argv[4].
  // Too few arguments match no mode and reach the usage text.
  if (what == "dock" && argc >= 4) return dock(argv[2], argv[3], argc > 4 && std::string(argv[4]) == "collapsed");
  if (what == "toolbar" && argc >= 3) return toolbar(argv[2]);
  if (what == "selection" && argc >= 3) return selection(argv[2]);
  std::fputs("usage: panel-layout dock STATE EDGE [collapsed] | toolbar OPTIONS | selection PURPOSE\n", stderr);
  return 2;
}
