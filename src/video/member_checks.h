#pragma once

// The member checks the document check runs after the timeline lists: frame style, cursor style,
// camera edits, sound fades, music and captions. Each returns its member normalised, none when the
// member changes nothing, or InvalidRequest with a sentence for the user. Style presets, project
// music and saved transcripts use some of them on their own.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "errors/app_error.h"
#include "video/edits.h"

namespace kovane::video {

// "#" and six hexadecimal digits of either case.
bool is_hex_colour(const std::string& text);

// A chosen file the renderer will open: the path, symbolic links resolved, names an existing
// regular file. A FIFO, a device node or a folder would stall or fail a decoder.
bool is_regular_media_file(const std::string& path);

// Whether a chosen image or music path must name a file that is there now (an edit document about
// to be rendered), or only be written as an absolute path (a stored style preset).
enum class ChosenFile { MustExist, AsWritten };

AppResult<std::optional<FrameStyle>> validate_frame_style(FrameStyle frame, ChosenFile image = ChosenFile::MustExist);
AppResult<std::optional<CursorStyle>> validate_cursor_style(CursorStyle cursor);
AppResult<CameraEdits> validate_camera_edits(CameraEdits camera, double trim_start, double trim_end);
AppResult<std::optional<AudioFades>> validate_audio_fades(AudioFades fades, bool has_cuts);
AppResult<std::optional<MusicTrack>> validate_music_track(MusicTrack music);
AppResult<std::vector<CaptionSegment>> validate_caption_segments(
    std::vector<CaptionSegment> segments, double trim_start = 0,
    double trim_end = std::numeric_limits<double>::infinity());
AppResult<std::optional<CaptionTrack>> validate_captions(CaptionTrack captions, double trim_start, double trim_end);

}  // namespace kovane::video
