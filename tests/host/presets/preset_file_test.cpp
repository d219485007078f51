/*
 * Checks the text form of an exported style preset and the rules for its content, without a store
 * or a dialog. parse_preset_file turns text into a StyleContent or an error, and write_preset_file
 * goes the other way from a StylePreset; the first test closes that loop starting from either
 * side. validate_style_content takes content built in memory and returns a normalised copy or the
 * message of a broken rule. The tables pin the messages word for word, so a change of wording has
 * to be made here too.
 */
#include <functional>

#include <gtest/gtest.h>

#include "presets/preset_file.h"
#include "presets/style_checks.h"

namespace kovane::presets {
namespace {

// Compared byte for byte with the writer's output, so the key order, the two-space indentation,
// the explicit nulls and the missing final newline are all part of the format.
constexpr const char* kGraphite = R"({
  "format": "kovane-capture-style",
  "version": 1,
  "name": "Graphite",
  "frame": {
    "background": {
      "kind": "solid",
      "color": "#141417"
    },
    "padding": 0.06,
    "radius": 0.02,
    "shadow": 0.5,
    "aspect": null
  },
  "cursor": null,
  "zoom": {
    "less_motion": false
  },
  "export": {
    "preset": "1080p",
    "container": "mp4",
    "target_size_mb": null
  }
})";

TEST(PresetFile, WritesTheDocumentedLayoutAndReadsItBack) {
  auto content = parse_preset_file(kGraphite);
  ASSERT_TRUE(content.has_value()) << content.error().message;
  // The id is passed in but must not reach the file, which the equality with kGraphite proves.
  auto text = write_preset_file(StylePreset{"some-id", *content, false});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, kGraphite);

  // This round trip sets values that are easily lost: quotes and a non-ASCII letter in the name, a
  // colour in mixed case, and the optional cursor and device.
  StyleContent rich;
  rich.name = "Tab \u00e9 \"q\" / x";
  FrameStyle frame;
  // The test creates no picture at this path, so reading a preset must not depend on one. Refusing
  // a missing image is expected of the import command instead.
  frame.background = ImageBackground{"/pics/bg.png", FrameImageFit::Fit, 0.25, "#AbCdEf"};
  frame.radius = 0.1;
  // 16/9 has no finite decimal form, so the writer has to put out enough digits for the same
  // double to come back.
  frame.aspect = 16.0 / 9.0;
  frame.device = FrameDevice::Tablet;
  rich.frame = frame;
  rich.cursor = CursorStyle{true, 0.3, 1.5, 2.0, true, ExportCursorLook::Dot};
  rich.zoom.less_motion = true;
  // ProRes 4444 has to be paired with MOV, because the content checks refuse it in MP4.
  rich.export_choice = {exports::ExportPreset::Prores4444, settings::ContainerFormat::Mov, std::nullopt};
  auto written = write_preset_file(StylePreset{"id", rich, false});
  ASSERT_TRUE(written.has_value());
  auto back = parse_preset_file(*written);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, rich);
}

TEST(PresetFile, RefusesFilesThatAreNotPresets) {
  // Valid fields shared by the format and version cases, so that what stands around them decides
  // the outcome.
  const std::string body = R"("name":"N","export":{"preset":"1080p","container":"mp4"})";
  struct Case {
    std::string text;
    const char* message;  // empty: accepted
  };
  const std::string not_preset = "That file isn't a kovane capture style preset.";
  // The version has to be a JSON integer that is not negative: 0 and 1 are read, 2 gets the advice
  // to update, and 1.0 or a quoted 1 counts as no preset at all. Repeated keys, text after the
  // object and a byte order mark are refused too. Unknown keys and the order of keys do not
  // matter, and the name is trimmed. Where two rules are broken, as with passthrough and a size of
  // 0, the quality is reported first.
  const Case cases[] = {
      {"not json", "That file isn't a kovane capture style preset."},
      {"[1]", "That file isn't a kovane capture style preset."},
      {R"({"format":"kovane-capture-style","version":0,)" + body + "}", ""},
      {R"({"format":"kovane-capture-style","version":2,)" + body + "}",
       "That preset was made by a newer kovane capture. Update the app to import it."},
      {R"({"format":"kovane-capture-style","version":1.0,)" + body + "}",
       "That file isn't a kovane capture style preset."},
      {R"({"format":"kovane-capture-style","version":"1",)" + body + "}",
       "That file isn't a kovane capture style preset."},
      {R"({"format":"kovane-capture-style","version":-1,)" + body + "}",
       "That file isn't a kovane capture style preset."},
      {R"({"format":"kovane-capture-style",)" + body + "}", "That file isn't a kovane capture style preset."},
      {R"({"format":"Kovane-Capture-Style","version":1,)" + body + "}",
       "That file isn't a kovane capture style preset."},
      {R"({"format":"kovane-capture-style","version":1,"version":1,)" + body + "}",
       "That file isn't a kovane capture style preset."},
      {R"({"format":"kovane-capture-style","version":1,)" + body + "} {}",
       "That file isn't a kovane capture style preset."},
      {"\xEF\xBB\xBF{\"format\":\"kovane-capture-style\",\"version\":1," + body + "}",
       "That file isn't a kovane capture style preset."},
      {R"({"format":"kovane-capture-style","version":1,"name":"N","export":{"preset":"8k","container":"mp4"}})",
       "That file isn't a kovane capture style preset."},
      {R"({"id":"x","invalid":true,"version":1,"name":" N ","format":"kovane-capture-style"})", ""},
      {R"({"format":"kovane-capture-style","version":1,"name":"N","export":{"preset":"passthrough","container":"mp4","target_size_mb":0}})",
       "A style preset exports video, so it can't use Original quality or Audio Only."},
      {R"({"format":"kovane-capture-style","version":1,"name":"N","export":{"preset":"4k","container":"mp4","target_size_mb":4096.5}})",
       "A target size must be between 1 MB and 4 GB."},
      {R"({"format":"kovane-capture-style","version":1,"name":"A\tB"})",
       "A preset name can't contain control characters."},
      {R"({"format":"kovane-capture-style","version":1,"name":"   "})",
       "A preset needs a name of 1\u201340 characters."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_preset_file(c.text);
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_EQ(read->name, "N");
    } else {
      ASSERT_FALSE(read.has_value());
      // These refusals share one error code, so it is the message that tells a newer version from
      // a foreign file.
      EXPECT_EQ(read.error().code, AppErrorCode::InvalidRequest);
      EXPECT_EQ(read.error().message, c.message);
    }
  }
}

TEST(StyleContentChecks, NormaliseAndRefuseInOrder) {
  StyleContent content;
  content.name = std::string(40, 'x');
  FrameStyle flat;  // draws nothing
  content.frame = flat;
  // Like the empty frame above, this cursor style is normalised to no value at all.
  content.cursor = CursorStyle{false, 0, 1, std::nullopt, false, ExportCursorLook::System};
  // 1 MB is the lowest size allowed, and the 40 characters of the name above are the most.
  content.export_choice.target_size_mb = 1;
  auto checked = validate_style_content(content);
  ASSERT_TRUE(checked.has_value()) << checked.error().message;
  EXPECT_EQ(checked->frame, std::nullopt);
  EXPECT_EQ(checked->cursor, std::nullopt);

  content.name.clear();
  // Forty two-byte letters make 80 bytes and still pass, so the limit counts characters, not
  // bytes. The x added next is the 41st and is refused.
  for (int i = 0; i < 40; ++i) content.name += "\xC3\xA9";
  EXPECT_TRUE(validate_style_content(content).has_value());
  content.name += "x";
  EXPECT_EQ(validate_style_content(content).error().message, "A preset needs a name of 1\u201340 characters.");

  struct Case {
    const char* name;
    // Applied to content that is valid until then. Several changes write through c.frame, so the
    // base must have a frame.
    std::function<void(StyleContent&)> change;
    const char* message;
  };
  // The values overstep a range or a form: padding 0.3 is over 25%, aspect 6 is over 5:1, and g is
  // not a hex digit. The last two cases break rules that link fields, where each value would be
  // fine in another combination.
  const Case cases[] = {
      {"padding", [](StyleContent& c) { c.frame->padding = 0.3; },
       "Frame padding and corner rounding must be between 0% and 25%."},
      {"shadow", [](StyleContent& c) { c.frame->shadow = 1.5; }, "The frame shadow must be between 0% and 100%."},
      {"aspect", [](StyleContent& c) { c.frame->aspect = 6; }, "The frame shape must be between 1:5 and 5:1."},
      {"colour", [](StyleContent& c) { c.frame->background = SolidBackground{"#12345g"}; },
       "Frame colours must be written as #rrggbb."},
      {"image path",
       [](StyleContent& c) {
         // The path is two spaces: text that is merely not empty does not count as a path.
         c.frame->background = ImageBackground{"  ", FrameImageFit::Fill, 0, "#000000"};
       },
       "Choose the background image again."},
      {"cursor size",
       [](StyleContent& c) { c.cursor = CursorStyle{true, 0, 4, std::nullopt, false, ExportCursorLook::Dot}; },
       "Cursor size must be between 0.5\u00d7 and 3\u00d7."},
      {"prores in mp4", [](StyleContent& c) { c.export_choice.preset = exports::ExportPreset::Prores4444; },
       "ProRes 4444 is saved as a .mov file. Choose MOV."},
      {"transparent in gif",
       [](StyleContent& c) {
         c.frame->background = TransparentBackground{};
         c.export_choice.preset = exports::ExportPreset::Gif;
       },
       "A transparent background only survives in ProRes 4444 (.mov) or a PNG frame. MP4, GIF and the other qualities "
       "have no transparency \u2014 choose ProRes 4444 or another background."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case, so that one fault cannot hide another. The solid background and
    // the padding keep the frame from being normalised away.
    StyleContent base;
    base.name = "N";
    FrameStyle frame;
    frame.background = SolidBackground{"#101010"};
    frame.padding = 0.1;
    base.frame = frame;
    c.change(base);
    auto result = validate_style_content(base);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace kovane::presets
