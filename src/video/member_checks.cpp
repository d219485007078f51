/*
 * Checks one part of an edit document at a time and returns a normalised copy or the first
 * refusal. Frame, cursor, fade and music values are range-checked before the test for having no
 * effect, so a bad number is refused even in a part that would otherwise be dropped. Camera
 * layouts and captions are sorted by start before neighbours are compared for overlap. The trim
 * bounds passed in decide which of them remain.
 */
#include "video/member_checks.h"

#include <filesystem>

#include "core/unicode_text.h"
#include "video/trim_window.h"

namespace kovane::video {
namespace {

using window::within;

std::unexpected<AppError> refuse(const char* message) {
  return std::unexpected(AppError::invalid_request(message));
}

// Not empty once trimmed, and the path as given begins with "/".
bool is_absolute_choice(const std::string& path) {
  // The emptiness test comes first because front() needs a non-empty string. Trimming serves only
  // that test, so a path with a space before its "/" is refused.
  return !text::trim_white_space(std::string_view(path)).empty() && path.front() == '/';
}

}  // namespace

bool is_hex_colour(const std::string& text) {
  // The length test comes first so that the indexing below stays in range; "#1a2B3c" passes and
  // "#fff" does not.
  if (text.size() != 7 || text[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool is_regular_media_file(const std::string& path) {
  std::error_code ec;
  // canonical() fails when the path doesn't exist, so a missing file or a dangling link ends at
  // the next line. The type test then applies to the link's target.
  const auto resolved = std::filesystem::canonical(path, ec);
  if (ec) return false;
  return std::filesystem::is_regular_file(std::filesystem::status(resolved, ec));
}

AppResult<std::optional<FrameStyle>> validate_frame_style(FrameStyle frame, ChosenFile image_file) {
  if (!within(frame.padding, 0, 0.25) || !within(frame.radius, 0, 0.25)) {
    return refuse("Frame padding and corner rounding must be between 0% and 25%.");
  }
  if (!within(frame.shadow, 0, 1)) return refuse("The frame shadow must be between 0% and 100%.");
  if (frame.aspect && !within(*frame.aspect, 0.2, 5)) return refuse("The frame shape must be between 1:5 and 5:1.");
  // Points into frame.background, so the colours must be checked before frame is moved into the
  // result.
  std::vector<const std::string*> colours;
  if (const auto* solid = std::get_if<SolidBackground>(&frame.background)) {
    colours = {&solid->color};
  } else if (const auto* gradient = std::get_if<GradientBackground>(&frame.background)) {
    if (!within(gradient->angle, 0, 360)) return refuse("The gradient angle must be between 0 and 360 degrees.");
    colours = {&gradient->from, &gradient->to};
  } else if (const auto* image = std::get_if<ImageBackground>(&frame.background)) {
    // AsWritten skips only the look at the disk; the path must still be absolute.
    if (!is_absolute_choice(image->path) ||
        (image_file == ChosenFile::MustExist && !is_regular_media_file(image->path))) {
      return refuse("Choose the background image again.");
    }
    if (!within(image->blur, 0, 1)) return refuse("The background blur must be between 0% and 100%.");
    colours = {&image->color};
  }
  for (const auto* colour : colours) {
    if (!is_hex_colour(*colour)) return refuse("Frame colours must be written as #rrggbb.");
  }
  constexpr double kNothing = 1e-6;
  // The background doesn't count here: without padding, rounding, shadow, shape or device, even a
  // frame with a valid gradient becomes none.
  if (frame.padding <= kNothing && frame.radius <= kNothing && frame.shadow <= kNothing && !frame.aspect &&
      !frame.device) {
    return std::optional<FrameStyle>{};
  }
  return std::optional<FrameStyle>(std::move(frame));
}

AppResult<std::optional<CursorStyle>> validate_cursor_style(CursorStyle cursor) {
  if (!within(cursor.smoothing, 0, 1)) return refuse("Cursor smoothing must be between 0% and 100%.");
  if (!within(cursor.size, 0.5, 3)) return refuse("Cursor size must be between 0.5\u00d7 and 3\u00d7.");
  if (cursor.hide_idle_seconds && !within(*cursor.hide_idle_seconds, 0.5, 10)) {
    return refuse("The cursor can hide after 0.5 to 10 seconds of stillness.");
  }
  // A cursor that is not drawn becomes none, whatever its other settings.
  if (!cursor.draw) return std::optional<CursorStyle>{};
  return std::optional<CursorStyle>(cursor);
}

AppResult<CameraEdits> validate_camera_edits(CameraEdits camera, double trim_start, double trim_end) {
  const auto& place = camera.placement;
  // A size that is not finite is refused here with the position message; a finite size outside the
  // limits gets its own message below.
  if (!window::finite(place.size) || !within(place.x, 0, 1) || !within(place.y, 0, 1)) {
    return refuse("The camera must stay inside the video.");
  }
  // The limits are widened by 1e-9 so that rounding in a size meant as 0.08 or 0.6 doesn't refuse
  // it.
  if (!within(place.size, 0.079999999, 0.600000001)) {
    return refuse("The camera can be between 8% and 60% of the video's height.");
  }
  if (!within(camera.shadow, 0, 1)) return refuse("The camera shadow must be between 0% and 100%.");
  if (!within(camera.transition, 0, 1)) return refuse("A layout change can take up to 1 second.");
  if (camera.layouts.size() > 50) return refuse("A video can have up to 50 camera layouts.");
  for (const auto& layout : camera.layouts) {
    // The minimum is 0.05 seconds less a rounding margin: 0.35 - 0.3 comes out just under 0.05 in
    // doubles and must still pass.
    if (!window::finite(layout.start) || !window::finite(layout.end) || layout.end - layout.start < 0.049999999) {
      return refuse("Each camera layout needs a start and an end.");
    }
  }
  // The overlap test looks only at neighbours, so it depends on this order.
  window::sort_by_start(camera.layouts);
  for (std::size_t i = 1; i < camera.layouts.size(); ++i) {
    if (camera.layouts[i].start < camera.layouts[i - 1].end - 1e-6) return refuse("Camera layouts can't overlap.");
  }
  // Overlay layouts go only after the count and overlap tests, so they can still cause a refusal
  // there.
  std::erase_if(camera.layouts, [](const CameraLayout& l) { return l.kind == ExportCameraLayoutKind::Overlay; });
  window::keep_clipped(camera.layouts, trim_start, trim_end);
  // The 0.05-second minimum was tested before the trim bounds were applied and is not repeated;
  // here only layouts of practically no length go.
  std::erase_if(camera.layouts, [](const CameraLayout& l) { return !(l.end - l.start > 1e-6); });
  if (camera.background_blur) {
    // Exactly 0 means no blur and clears the member. Other values below the lower limit, such as
    // 0.03, are refused and not rounded to either side.
    if (camera.background_blur->strength == 0) {
      camera.background_blur.reset();
    } else if (!within(camera.background_blur->strength, 0.049999999, 1)) {
      return refuse("The background blur must be between 5% and 100%.");
    }
  }
  return camera;
}

AppResult<std::optional<AudioFades>> validate_audio_fades(AudioFades fades, bool has_cuts) {
  if (!within(fades.fade_in, 0, 10) || !within(fades.fade_out, 0, 10)) {
    return refuse("A fade in or out of the sound can last up to 10 seconds.");
  }
  if (!within(fades.cut_fade, 0, 0.5)) return refuse("The fade at cuts can last up to half a second.");
  // The cut fade counts only when there are cuts: a cut fade of 0.1 with no cuts and no other fade
  // gives none. If another fade keeps the member, the cut fade stays in it unchanged.
  if (fades.fade_in > 1e-6 || fades.fade_out > 1e-6 || (fades.cut_fade > 1e-6 && has_cuts)) {
    return std::optional<AudioFades>(fades);
  }
  return std::optional<AudioFades>{};
}

AppResult<std::optional<MusicTrack>> validate_music_track(MusicTrack music) {
  if (!is_absolute_choice(music.path) || !is_regular_media_file(music.path)) {
    return refuse("Choose the background music again.");
  }
  if (!within(music.volume, 0, 1)) return refuse("The music volume must be between 0% and 100%.");
  if (!within(music.fade_in, 0, 30) || !within(music.fade_out, 0, 30)) {
    return refuse("The music can fade in or out over up to 30 seconds.");
  }
  if (!window::finite(music.offset) || music.offset < 0)
    return refuse("The music's start point must be zero or later.");
  if (music.duck) {
    if (!within(music.duck->amount, 0, 1)) {
      return refuse("Lowering the music under the voice must be between 0% and 100%.");
    }
    if (!within(music.duck->threshold_db, -60, -10)) {
      return refuse("The voice level must be between \u221260 and \u221210 dB.");
    }
  }
  // Silent music becomes none only here, so a missing file is refused even at volume 0.
  if (music.volume <= 1e-6) return std::optional<MusicTrack>{};
  return std::optional<MusicTrack>(std::move(music));
}

AppResult<std::vector<CaptionSegment>> validate_caption_segments(std::vector<CaptionSegment> segments,
                                                                 double trim_start, double trim_end) {
  if (segments.size() > 5000) return refuse("A recording can have up to 5,000 captions.");
  for (auto& segment : segments) {
    if (!window::finite(segment.start) || !window::finite(segment.end) || segment.end - segment.start < 0.049999999) {
      return refuse("Each caption must be on screen for at least 0.05 seconds.");
    }
    // Done before the length and emptiness tests, so both judge the text that will be kept.
    text::collapse_white_space_in_place(segment.text);
    if (text::char_count(segment.text) > 300) return refuse("A caption can be up to 300 characters. Split it in two.");
  }
  // Captions with no text or outside the trim window go before the overlap test, so they can't
  // cause a refusal there. One that straddles an edge of the window keeps its full times.
  std::erase_if(segments, [&](const CaptionSegment& s) {
    return s.text.empty() || !window::overlaps(s.start, s.end, trim_start, trim_end);
  });
  window::sort_by_start(segments);
  for (std::size_t i = 1; i < segments.size(); ++i) {
    // Up to a millisecond of overlap is tolerated and removed by the loop below. When the next
    // caption starts at 2.0, an end of 2.0005 is pulled back to 2.0, but an end of 2.002 is
    // refused.
    if (segments[i].start < segments[i - 1].end - 0.001) {
      return refuse("Two captions overlap. Move one so each starts after the one before ends.");
    }
  }
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i].end > segments[i + 1].start) segments[i].end = segments[i + 1].start;
  }
  return segments;
}

AppResult<std::optional<CaptionTrack>> validate_captions(CaptionTrack captions, double trim_start, double trim_end) {
  auto segments = validate_caption_segments(std::move(captions.segments), trim_start, trim_end);
  if (!segments) return std::unexpected(std::move(segments.error()));
  // A track whose captions were all dropped counts as no track.
  if (segments->empty()) return std::optional<CaptionTrack>{};
  captions.segments = std::move(*segments);
  return std::optional<CaptionTrack>(std::move(captions));
}

}  // namespace kovane::video
