#pragma once

// The AAC-LC encoder the rewrites make new sound with (a merged track, a silent one), set up the
// same way every time so that what they write matches what the recording's writer wrote.

#include <cstdint>

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

// An opened encoder whose time base is one sample; null when FFmpeg has no AAC encoder or refuses
// the settings. `globalHeader`: the container keeps the codec's setup in its header (MP4, MOV).
CodecContextPtr openAacEncoder(int sampleRate, const AVChannelLayout& layout, std::int64_t bitRate, bool globalHeader);

// Opens a set-up AAC encoder context with the tools every AAC track of the program is written with
// (avcodec_open2's result).
int openAacContext(AVCodecContext& encoder, const AVCodec& codec);

}  // namespace kovane::native::ffmpeg
