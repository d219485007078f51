// The frame style with its tagged background, and the cursor style.
#include "video/edits_json.h"
#include "video/json_reader.h"

namespace kovane::video {
namespace reading {
namespace {

// The 6 of the template argument, the number in the second text and the six entries go together,
// so a new field changes all three; the compiler cannot check the text. Each entry ties a JSON key
// to a C++ member, so renaming the member leaves the key as it is.
constexpr RecordRules<FrameStyle, 6> kFrame{"struct FrameStyle",
                                            "struct FrameStyle with 6 elements",
                                            5,
                                            {{{"background", true, member<&FrameStyle::background>},
                                              {"padding", true, member<&FrameStyle::padding>},
                                              {"radius", true, member<&FrameStyle::radius>},
                                              {"shadow", true, member<&FrameStyle::shadow>},
                                              {"aspect", false, member<&FrameStyle::aspect>},
                                              {"device", false, member<&FrameStyle::device>}}}};

constexpr RecordRules<CursorStyle, 6> kCursor{"struct CursorStyle",
                                              "struct CursorStyle with 6 elements",
                                              2,
                                              {{{"draw", true, member<&CursorStyle::draw>},
                                                {"smoothing", true, member<&CursorStyle::smoothing>},
                                                {"size", false, member<&CursorStyle::size>},
                                                {"hide_idle_seconds", false, member<&CursorStyle::hide_idle_seconds>},
                                                {"motion_blur", false, member<&CursorStyle::motion_blur>},
                                                {"look", false, member<&CursorStyle::look>}}}};

// The texts go by the variant's name, `FrameBackground::Solid`, and not by the C++ type
// `SolidBackground`; the gradient and image tables do the same.
constexpr RecordRules<SolidBackground, 1> kSolid{"struct variant FrameBackground::Solid",
                                                 "struct variant FrameBackground::Solid with 1 element",
                                                 1,
                                                 {{{"color", true, member<&SolidBackground::color>}}}};

constexpr RecordRules<GradientBackground, 3> kGradient{"struct variant FrameBackground::Gradient",
                                                       "struct variant FrameBackground::Gradient with 3 elements",
                                                       3,
                                                       {{{"from", true, member<&GradientBackground::from>},
                                                         {"to", true, member<&GradientBackground::to>},
                                                         {"angle", true, member<&GradientBackground::angle>}}}};

constexpr RecordRules<ImageBackground, 4> kImage{"struct variant FrameBackground::Image",
                                                 "struct variant FrameBackground::Image with 4 elements",
                                                 1,
                                                 {{{"path", true, member<&ImageBackground::path>},
                                                   {"fit", false, member<&ImageBackground::fit>},
                                                   {"blur", false, member<&ImageBackground::blur>},
                                                   {"color", false, member<&ImageBackground::color>}}}};

// The position of a name is the number `read_value` switches on, so this order and the case labels
// must change together: "gradient" is 1 and selects `kGradient`. A fifth name without its own case
// would fall to the default and be read as transparent.
constexpr std::array<std::string_view, 4> kBackgroundKinds{"solid", "gradient", "image", "transparent"};

// The tag of a frame background. The buffered copy also names a variant by its index.
Read<std::size_t> background_kind(const json& tag, Route route) {
  if (tag.is_string()) {
    const auto& name = tag.get_ref<const std::string&>();
    // The match is exact, case included: "image" gives 2, while "Image" runs through the list and
    // ends in `unknown_variant`.
    for (std::size_t i = 0; i < kBackgroundKinds.size(); ++i) {
      if (kBackgroundKinds[i] == name) return i;
    }
    return unknown_variant(name, kBackgroundKinds);
  }
  // With nlohmann a parsed 2 is unsigned and passes, whereas -1, 2.0 and a value built from a
  // signed C++ int are not and end in the type error below, as does a number on the other route.
  if (route == Route::Buffered && tag.is_number_unsigned()) {
    const auto index = tag.get<std::uint64_t>();
    // Compared at 64 bits before the cast, so a huge index cannot shrink into range where
    // `std::size_t` is narrower. 3 passes and 4 is refused; the 4 in the text is written by hand
    // and must follow the size of `kBackgroundKinds`.
    if (index < kBackgroundKinds.size()) return static_cast<std::size_t>(index);
    return invalid_value(unexpected_text(tag), "variant index 0 <= i < 4");
  }
  return invalid_type(tag, "variant identifier");
}

}  // namespace

// Goes over the same `v` twice: first for the tag, then for the fields of the kind it names. A bad
// tag returns before those fields are read and leaves `out` untouched.
Status read_value(const json& v, Route route, FrameBackground& out) {
  auto tag = internal_tag(v, "internally tagged enum FrameBackground");
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto kind = background_kind(**tag, route);
  if (!kind) return std::unexpected(std::move(kind.error()));
  // The route matters for the tag alone: `read_tagged_variant` is not given it.
  switch (*kind) {
    case 0: return read_tagged_variant(v, kSolid, out);
    case 1: return read_tagged_variant(v, kGradient, out);
    case 2: return read_tagged_variant(v, kImage, out);
    // Reached with index 3 alone, since `background_kind` gives 0 to 3 or an error. This kind has
    // no rules table, so other keys in `v` are not examined here.
    default: out = TransparentBackground{}; return {};
  }
}

Status read_value(const json& v, Route route, FrameStyle& out) {
  return read_record(v, route, kFrame, out);
}
Status read_value(const json& v, Route route, CursorStyle& out) {
  return read_record(v, route, kCursor, out);
}

}  // namespace reading

// The optional gives the result room for no style at all; the buffered form below returns a plain
// `FrameStyle`.
Reading<std::optional<FrameStyle>> parse_frame_style_value(const nlohmann::json& value) {
  return reading::read_as<std::optional<FrameStyle>>(value, reading::Route::Value);
}
Reading<std::optional<CursorStyle>> parse_cursor_style_value(const nlohmann::json& value) {
  return reading::read_as<std::optional<CursorStyle>>(value, reading::Route::Value);
}
Reading<FrameStyle> parse_frame_style_buffered(const nlohmann::json& content) {
  return reading::read_as<FrameStyle>(content, reading::Route::Buffered);
}
Reading<CursorStyle> parse_cursor_style_buffered(const nlohmann::json& content) {
  return reading::read_as<CursorStyle>(content, reading::Route::Buffered);
}
Reading<FrameBackground> parse_frame_background_value(const nlohmann::json& value) {
  return reading::read_as<FrameBackground>(value, reading::Route::Value);
}
// A tag of 1 selects the gradient here, while `parse_frame_background_value` answers it with a
// type error.
Reading<FrameBackground> parse_frame_background_buffered(const nlohmann::json& content) {
  return reading::read_as<FrameBackground>(content, reading::Route::Buffered);
}

}  // namespace kovane::video
