#pragma once

// The part of a recording an export, a frame or a project clip uses, from the request's trims.

#include <optional>

#include "bridge/NativeError.h"

namespace kovane::native {

struct SourceRange {
  double start = 0;  // seconds of the recording, on the 1/600 s grid
  double end = 0;
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// None (the whole recording) when neither trim is given. A start below 0 (or not a number) counts
// as 0 and an end past the recording as its end; ExportFailed "The trim range is empty or outside
// the media duration" when nothing is left.
NativeResult<std::optional<SourceRange>> trimRange(std::optional<double> start, std::optional<double> end,
                                                   double duration);

}  // namespace kovane::native
