#pragma once

// Printed text found in a picture by Tesseract: one piece a text line, with its box.

#include <string>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native::ocr {

// A line's box in pixels, origin at the top-left.
struct TextPiece {
  std::string text;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The pieces in the order the engine gives them. Languages are trained-data names ("eng",
// "deu"); an empty list, or one naming only languages that are not installed, means English when
// installed, else the first installed language. Internal "Text could not be read from the image:
// <reason>" when the engine cannot start or fails.
NativeResult<std::vector<TextPiece>> recognizeLines(const image::RgbImage& picture,
                                                    const std::vector<std::string>& languages);

// The trained languages installed on this computer.
std::vector<std::string> installedLanguages();

}  // namespace kovane::native::ocr
