/*
 * Names the muxer from the major brand in the input's metadata, and looks at the path's extension
 * only when that brand is missing or empty.
 */
#include "platform/ffmpeg/MovieContainer.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

const char* muxerKeepingContainer(const AVFormatContext& input, const std::filesystem::path& path) {
  if (const AVDictionaryEntry* brand = av_dict_get(input.metadata, "major_brand", nullptr, 0)) {
    const std::string_view name = brand->value;
    // Prefixes are enough: a brand is four characters padded with spaces, such as "qt  ".
    if (name.starts_with("qt")) return "mov";
    if (name.starts_with("M4A")) return "ipod";
    if (!name.empty()) return "mp4";
  }
  std::string extension = path.extension().string();
  // Lower case makes ".MP4" count as ".mp4".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return "mp4";
  if (extension == ".m4a") return "ipod";
  return "mov";
}

}  // namespace kovane::native::ffmpeg
