/*
 * Turns the dock's model into a list of elements with rectangles in the dock's window. layoutDock
 * returns a single tab when the model is collapsed; otherwise it gathers unplaced children in
 * display order, from the grip through the idle or recording controls to the fold button, then
 * walks them once to assign frames. Text sizes come from the caller's measure function, so the
 * dock's length can change with the text. hit searches the finished list, dockExtent rereads its
 * size as length and thickness, and helpText with shortcutText adds shortcuts to button tooltips.
 */
#include "panels/DockLayout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "panels/ElapsedTime.h"

namespace kovane::native::panels {
namespace {

using Action = CapturePanelAction;

// Points. The thickness is the open dock's size across its edge; the folded tab has its own size
// and uses none of these three.
constexpr double kThickness = 60;
constexpr double kEndPadding = 8;
constexpr double kSpacing = 6;

// One child of the bar before it is placed: its element with the frame's size only.
struct Child {
  DockElement element;
  Size size;
};

// The layouts below fill this by position, so moving or inserting a field shifts the meaning of
// the values after it in those initializers.
struct ButtonSpec {
  std::string symbol;
  std::string label;
  std::optional<std::string> help;
  // A name to look up in the model's shortcuts, not the key combination itself.
  std::string_view shortcut;  // empty: none
  DockButtonKind kind = DockButtonKind::plain;
  bool on = false;
  double glyph = 15;
  std::optional<std::string> caption;
  DockClick click = DockClick::action;
  Action action = Action::close;
};

// The tooltip starts from the help text, or from the label when there is none, and gains the key
// combination if the model has one under the spec's shortcut name. The frame stays unplaced; only
// the size is decided here.
Child button(const ButtonSpec& spec, const CapturePanelModel& model) {
  DockElement e;
  e.kind = DockElementKind::button;
  e.symbol = spec.symbol;
  e.label = spec.label;
  const std::string tip = spec.help.value_or(spec.label);
  e.tooltip = spec.shortcut.empty() ? tip : helpText(tip, spec.shortcut, model.shortcuts);
  e.caption = spec.caption;
  e.buttonKind = spec.kind;
  e.on = spec.on;
  e.glyph = spec.glyph;
  e.click = spec.click;
  e.action = spec.action;
  // A caption needs room under the symbol, so captioned buttons are 46x44 and the others 40x40,
  // whichever way the dock runs.
  const Size size = spec.caption ? Size{46, 44} : Size{40, 40};
  return Child{std::move(e), size};
}

// In a vertical dock the width is fixed at 52 and only the height follows the text. In a
// horizontal one the symbol, a gap of 3 and the text sit side by side: text measuring 30x10 gives
// 42x10 there and 52x12 in a vertical dock.
Child sectionLabel(std::string symbol, std::string title, bool vertical, const MeasureText& measure) {
  DockElement e;
  e.kind = DockElementKind::sectionLabel;
  e.symbol = std::move(symbol);
  // Upper-cased before measuring, since capitals take a different width. The cast to unsigned char
  // is needed because toupper is undefined for negative char values.
  for (auto& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  e.label = std::move(title);
  e.textStyle = TextStyle{8, true, false, 0.4};
  e.glyph = 9;
  const Size text = measure(e.label, e.textStyle);
  const double height = std::max(text.height, e.glyph);
  const Size size = vertical ? Size{52, height + 2} : Size{e.glyph + 3 + text.width, height};
  return Child{std::move(e), size};
}

// Sizes swap with the direction so that the divider takes 5 points along the dock and 28 across
// it.
Child divider(bool vertical) {
  DockElement e;
  e.kind = DockElementKind::divider;
  return Child{std::move(e), vertical ? Size{28, 5} : Size{5, 28}};
}

// Marked as a drag rather than an action, so hit finds it and the caller can tell a drag from a
// button press.
Child grip(bool vertical) {
  DockElement e;
  e.kind = DockElementKind::grip;
  e.label = "Move the capture dock";
  e.tooltip = "Drag along any screen edge";
  e.click = DockClick::drag;
  return Child{std::move(e), vertical ? Size{48, 18} : Size{18, 48}};
}

// The size depends on the measured time, so a horizontal dock can grow or shrink as the time
// changes. A vertical dock keeps 52 points of width whatever the text measures, and only the
// text's height counts.
Child timer(const CapturePanelModel& model, bool vertical, const MeasureText& measure) {
  DockElement e;
  e.kind = DockElementKind::timer;
  e.text = formatElapsedShort(model.elapsed);
  // From 3600 seconds the font drops from 13 to 11 points; 3599.9 still gets 13.
  e.textStyle = TextStyle{model.elapsed >= 3600 ? 11.0 : 13.0, true, true, 0};
  // Here the flag carries the paused state, not a toggle's position.
  e.on = model.isPaused();
  e.label = fmt::format("{}, {}", model.isPaused() ? "Paused" : "Recording", formatElapsedLong(model.elapsed));
  const Size text = measure(e.text, e.textStyle);
  // The 8 is a square set aside beside or above the text, with the other numbers as gaps around
  // it. Text of 40x16 gives 52x36 in a vertical dock and 66x16 in a horizontal one.
  const Size size =
      vertical ? Size{52, 4 + 8 + 4 + text.height + 4} : Size{6 + 8 + 6 + text.width + 6, std::max(8.0, text.height)};
  return Child{std::move(e), size};
}

// Appends the controls shown while nothing is being recorded. The order of the calls is the order
// on screen, from the top or left end.
void idleLayout(const CapturePanelModel& m, bool vertical, const MeasureText& measure, std::vector<Child>& out) {
  using K = DockButtonKind;
  out.push_back(sectionLabel("camera.fill", "Shot", vertical, measure));
  out.push_back(button({"rectangle.dashed", "Screenshot an area", "Screenshot an area — drag to choose",
                        "screenshot_area", K::secondary, false, 17, "Area", DockClick::action, Action::screenshotArea},
                       m));
  out.push_back(button({"display", "Screenshot full screen", "Screenshot the screen you're on", "screenshot",
                        K::secondary, false, 17, "Full", DockClick::action, Action::screenshotDisplay},
                       m));
  out.push_back(button({"arrow.down.to.line", "Scrolling screenshot",
                        "Capture a long page — drag out a region, scroll through it, then press Done", "", K::secondary,
                        false, 17, "Long", DockClick::action, Action::screenshotScroll},
                       m));
  const auto n = m.screenshotTimerSeconds;
  // Zero and negative values both count as off. With 5 the button is on, its caption is "5s" and
  // its tooltip says that screenshots wait 5 seconds; with 0 the caption is "Timer".
  const bool timerOn = n >= 1;
  out.push_back(button(
      {timerOn ? "timer.circle.fill" : "timer", "Screenshot timer",
       timerOn ? fmt::format("Screenshots wait {} seconds — click to change", n)
               : std::string("Screenshot timer is off — click to delay screenshots, so you can open a menu first"),
       "", K::toggle, timerOn, 17, timerOn ? fmt::format("{}s", n) : std::string("Timer"), DockClick::action,
       Action::cycleScreenshotTimer},
      m));
  out.push_back(divider(vertical));
  out.push_back(sectionLabel("record.circle", "Record", vertical, measure));
  out.push_back(button({"rectangle.dashed", "Record an area", "Record an area — drag to choose, resize, then Start",
                        "record_area", K::primary, false, 17, "Area", DockClick::action, Action::recordArea},
                       m));
  out.push_back(button({"display", "Record full screen", "Record the screen you're on", "start_stop", K::primary, false,
                        17, "Full", DockClick::action, Action::recordDisplay},
                       m));
  out.push_back(divider(vertical));
  // These three toggles describe the next recording, so they read only the enabled flags; the
  // muted and visible flags matter in recordingLayout.
  out.push_back(button(
      {m.microphoneEnabled ? "mic.fill" : "mic.slash", "Microphone",
       m.microphoneEnabled ? "Microphone on for the next recording" : "Microphone off — click to record your voice",
       "toggle_microphone", K::toggle, m.microphoneEnabled, 14, std::nullopt, DockClick::action,
       Action::toggleMicrophone},
      m));
  out.push_back(button(
      {m.systemAudioEnabled ? "speaker.wave.2.fill" : "speaker.slash", "System audio",
       m.systemAudioEnabled ? "System audio on for the next recording" : "System audio off — click to record app sound",
       "toggle_system_audio", K::toggle, m.systemAudioEnabled, 14, std::nullopt, DockClick::action,
       Action::toggleSystemAudio},
      m));
  out.push_back(
      button({m.cameraEnabled ? "video.fill" : "video.slash", "Webcam",
              m.cameraEnabled ? "Webcam on for the next recording" : "Webcam off — click to add your camera",
              "toggle_camera", K::toggle, m.cameraEnabled, 14, std::nullopt, DockClick::action, Action::toggleCamera},
             m));
  out.push_back(divider(vertical));
  // Told apart from an action button by its click kind; the action only repeats the field's
  // default value.
  out.push_back(button({"ellipsis", "More capture options", std::nullopt, "", K::plain, false, 15, std::nullopt,
                        DockClick::more, Action::close},
                       m));
}

// Appends the controls for a running or paused recording. The shortcut names match those of the
// idle controls where both have a button, so one key setting shows in both layouts.
void recordingLayout(const CapturePanelModel& m, bool vertical, const MeasureText& measure, std::vector<Child>& out) {
  using K = DockButtonKind;
  const bool paused = m.isPaused();
  out.push_back(timer(m, vertical, measure));
  const std::string pauseLabel = paused ? "Resume recording" : "Pause recording";
  // Symbol, label and action all switch on the same paused flag and must stay in step: a paused
  // recording offers play, "Resume recording" and the resume action.
  out.push_back(button({paused ? "play.fill" : "pause.fill", pauseLabel, std::nullopt, "pause_resume", K::secondary,
                        false, 15, std::nullopt, DockClick::action, paused ? Action::resume : Action::pause},
                       m));
  // Shares the "start_stop" shortcut name with the idle layout's full-screen record button.
  out.push_back(button({"stop.fill", "Stop and save", std::nullopt, "start_stop", K::stop, false, 14, std::nullopt,
                        DockClick::action, Action::stop},
                       m));
  out.push_back(divider(vertical));

  // The microphone is on only when it is enabled and not muted, but the label separates the two
  // reasons for being off. Not enabled wins: a microphone both disabled and muted reads "Turn on
  // microphone", not "Unmute microphone".
  const bool micOn = m.microphoneEnabled && !m.microphoneMuted;
  out.push_back(button({micOn ? "mic.fill" : "mic.slash.fill",
                        !m.microphoneEnabled ? "Turn on microphone"
                        : m.microphoneMuted  ? "Unmute microphone"
                                             : "Mute microphone",
                        std::nullopt, "toggle_microphone", K::toggle, micOn, 14, std::nullopt, DockClick::action,
                        Action::toggleMicrophone},
                       m));
  // A camera-only recording leaves out system audio, webcam and drawing, which makes the dock
  // three buttons shorter.
  if (!m.cameraOnly) {
    const bool soundOn = m.systemAudioEnabled && !m.systemAudioMuted;
    out.push_back(button({soundOn ? "speaker.wave.2.fill" : "speaker.slash.fill",
                          !m.systemAudioEnabled ? "Turn on system audio"
                          : m.systemAudioMuted  ? "Unmute system audio"
                                                : "Mute system audio",
                          std::nullopt, "toggle_system_audio", K::toggle, soundOn, 14, std::nullopt, DockClick::action,
                          Action::toggleSystemAudio},
                         m));
    // Follows the microphone's pattern, with visibility in place of muting: enabled but hidden
    // shows as off and offers "Show webcam".
    const bool cameraOn = m.cameraEnabled && m.cameraVisible;
    out.push_back(button(
        {cameraOn ? "video.fill" : "video.slash.fill",
         !m.cameraEnabled  ? "Turn on webcam"
         : m.cameraVisible ? "Hide webcam"
                           : "Show webcam",
         std::nullopt, "toggle_camera", K::toggle, cameraOn, 14, std::nullopt, DockClick::action, Action::toggleCamera},
        m));
    out.push_back(button({m.drawing ? "pencil.tip.crop.circle.fill" : "pencil.tip.crop.circle",
                          m.drawing ? "Stop drawing" : "Draw on screen", std::nullopt, "toggle_drawing", K::toggle,
                          m.drawing, 15, std::nullopt, DockClick::action, Action::toggleDrawing},
                         m));
  }
  // The same action as the idle layout's area button, but without a caption, so it takes the
  // smaller 40x40 size.
  out.push_back(button({"camera.viewfinder", "Take a screenshot", "Screenshot an area", "screenshot_area", K::plain,
                        false, 15, std::nullopt, DockClick::action, Action::screenshotArea},
                       m));
}

// The chevron of the fold button points toward the edge; the tab's points away from it.
std::string_view chevron(PanelEdge towards) {
  switch (towards) {
    case PanelEdge::left: return "chevron.left";
    case PanelEdge::right: return "chevron.right";
    case PanelEdge::top: return "chevron.up";
    case PanelEdge::bottom: return "chevron.down";
  }
  // Reached only by a value outside the enumerators; without it the function could end without
  // returning.
  return "chevron.right";
}

PanelEdge opposite(PanelEdge edge) {
  switch (edge) {
    case PanelEdge::left: return PanelEdge::right;
    case PanelEdge::right: return PanelEdge::left;
    case PanelEdge::top: return PanelEdge::bottom;
    case PanelEdge::bottom: return PanelEdge::top;
  }
  return PanelEdge::left;
}

// Builds the whole layout for a collapsed dock: one element whose frame starts at the origin and
// fills the window. No text is measured and the padding does not apply.
DockLayout foldedTab(const CapturePanelModel& m) {
  const bool vertical = isVertical(m.edge);
  DockElement tab;
  tab.kind = DockElementKind::tab;
  // On the right edge the opposite is left, so the tab shows "chevron.left" and points into the
  // screen.
  tab.symbol = chevron(opposite(m.edge));
  tab.glyph = 11;
  // Lets the tab show that a recording runs or is paused while its controls are folded away.
  tab.on = m.isActive();
  tab.tooltip = "Show the capture dock";
  tab.label = m.isActive() ? "Show recording controls" : "Show the capture dock";
  tab.click = DockClick::unfold;
  const Size size = vertical ? Size{24, 60} : Size{60, 24};
  tab.frame = Rect{0, 0, size.width, size.height};
  return DockLayout{size, {std::move(tab)}};
}

}  // namespace

// Walks backwards so that an element later in the list wins where frames overlap. Labels, dividers
// and the timer keep DockClick::none and are passed over, so a point on them gives null. The
// result points into this layout's vector and is valid only while that vector lives unchanged.
const DockElement* DockLayout::hit(Point p) const {
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (it->click != DockClick::none && contains(it->frame, p)) return &*it;
  }
  return nullptr;
}

DockLayout layoutDock(const CapturePanelModel& model, const MeasureText& measure) {
  if (model.collapsed) return foldedTab(model);
  const bool vertical = isVertical(model.edge);
  std::vector<Child> children;
  // First in the list puts the grip at the top or left end; the fold button, pushed last, takes
  // the other end.
  children.push_back(grip(vertical));
  if (model.isActive()) {
    recordingLayout(model, vertical, measure, children);
  } else {
    idleLayout(model, vertical, measure, children);
  }
  children.push_back(button({std::string(chevron(model.edge)), "Collapse the dock", std::nullopt, "",
                             DockButtonKind::plain, false, 10, std::nullopt, DockClick::fold, Action::close},
                            model));

  DockLayout layout;
  // The running position along the dock. In a vertical dock the 48x18 grip gets x = (60 - 48) / 2
  // = 6 and y = 8, and the next child starts at 8 + 18 + 6 = 32.
  double along = kEndPadding;
  for (auto& child : children) {
    auto& e = child.element;
    if (vertical) {
      e.frame = Rect{(kThickness - child.size.width) / 2, along, child.size.width, child.size.height};
      along += child.size.height + kSpacing;
    } else {
      e.frame = Rect{along, (kThickness - child.size.height) / 2, child.size.width, child.size.height};
      along += child.size.width + kSpacing;
    }
    // The child's size has already been used for the frame and the advance, so its element can be
    // moved out here.
    layout.elements.push_back(std::move(e));
  }
  // Windows are whole points long.
  const double length = std::ceil(along - kSpacing + kEndPadding);
  // The loop leaves a gap after the last child, which the length gives back before adding the end
  // padding. A last button 40 long starting at 100 leaves the position at 146, so the length is
  // 146 - 6 + 8 = 148.
  layout.size = vertical ? Size{kThickness, length} : Size{length, kThickness};
  return layout;
}

// Pass the edge the layout was made for, since it decides which side of the size is the length. A
// tab folded on the right edge is 24x60, which reads as length 60 and thickness 24.
DockExtent dockExtent(const DockLayout& layout, PanelEdge edge) {
  const bool vertical = isVertical(edge);
  return DockExtent{std::max(24.0, vertical ? layout.size.height : layout.size.width),
                    std::max(20.0, vertical ? layout.size.width : layout.size.height)};
}

// Splits at plus signs, sorts the pieces into modifiers and keys, and joins them again. For
// "shift+CommandOrControl+s" the modifiers become 2 and 0, the key "S", and the result
// "Ctrl+Shift+S".
std::string shortcutText(std::string_view accelerator) {
  // Ranked as they are written on this desktop's keys.
  constexpr std::array<std::string_view, 4> kModifiers{"Ctrl", "Alt", "Shift", "Super"};
  std::vector<int> modifiers;
  std::vector<std::string> keys;
  std::size_t start = 0;
  // Less-or-equal lets an empty accelerator through once; its single empty piece is dropped and
  // the result is empty. After the last piece, start is one past the size, which ends the loop.
  while (start <= accelerator.size()) {
    std::size_t end = accelerator.find('+', start);
    if (end == std::string_view::npos) end = accelerator.size();
    std::string piece(accelerator.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    // The lower-case copy serves only the comparisons, so modifier names match in any case.
    std::string lower = piece;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The numbers pushed here and below are indexes into kModifiers, so both must change together.
    if (lower == "commandorcontrol" || lower == "cmdorctrl" || lower == "control" || lower == "ctrl") {
      modifiers.push_back(0);
    } else if (lower == "alt" || lower == "option") {
      modifiers.push_back(1);
    } else if (lower == "shift") {
      modifiers.push_back(2);
    } else if (lower == "command" || lower == "cmd" || lower == "super") {
      modifiers.push_back(3);
    } else {
      // The whole piece is upper-cased, so a named key such as "space" becomes "SPACE".
      for (auto& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      keys.push_back(std::move(piece));
    }
  }
  // Index order is display order. Repeated modifiers are kept, and keys stay in the order they
  // were written.
  std::stable_sort(modifiers.begin(), modifiers.end());
  std::vector<std::string> parts;
  for (int m : modifiers) parts.emplace_back(kModifiers[static_cast<std::size_t>(m)]);
  parts.insert(parts.end(), keys.begin(), keys.end());
  return fmt::format("{}", fmt::join(parts, "+"));
}

std::string helpText(std::string_view text, std::string_view shortcut,
                     const std::map<std::string, std::string>& shortcuts) {
  // The map is keyed by std::string with the default comparison, which cannot look up a
  // string_view directly.
  const auto found = shortcuts.find(std::string(shortcut));
  // A shortcut that is absent or set to an empty string leaves the text as it is, without trailing
  // spaces.
  if (found == shortcuts.end() || found->second.empty()) return std::string(text);
  return fmt::format("{}  {}", text, shortcutText(found->second));
}

}  // namespace kovane::native::panels
