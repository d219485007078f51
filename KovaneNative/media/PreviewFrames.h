#pragma once

// The editor's small preview pictures of a recording: many times of it decoded in one pass and laid
// out as tiles of one JPEG sheet, left to right and top to bottom.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/JsonCoding.h"
#include "bridge/NativeError.h"

namespace kovane::native {

class ParamReader;

struct PreviewFramesParams {
  std::string path;
  std::string outputPath;
  std::vector<double> times;  // ascending seconds, at most kMaxPreviewTiles
  std::int64_t tileWidth = 0;
  std::int64_t columns = 0;
};
void decodeFields(ParamReader& r, PreviewFramesParams& out);

struct PreviewFramesResult {
  std::string outputPath;
  std::int64_t tileWidth = 0;
  std::int64_t tileHeight = 0;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::int64_t count = 0;
};
Json toJson(const PreviewFramesResult& value);

inline constexpr std::size_t kMaxPreviewTiles = 400;

NativeResult<PreviewFramesResult> makePreviewFrames(const PreviewFramesParams& params);

}  // namespace kovane::native
