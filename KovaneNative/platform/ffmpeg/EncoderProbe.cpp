/*
 * Looks the encoder up by name without opening it, so settings remain untested.
 */
#include "platform/ffmpeg/EncoderProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kovane::native::ffmpeg {

bool encoderAvailable(const char* name) {
  return avcodec_find_encoder_by_name(name) != nullptr;
}

}  // namespace kovane::native::ffmpeg
