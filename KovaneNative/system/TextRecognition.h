#pragma once

// On-device text recognition in images.

#include <string>
#include <vector>

#include "bridge/ResultModels.h"
#include "platform/ocr/TesseractReader.h"

namespace kovane::native {

NativeResult<ReadTextResult> readText(const std::string& path, const std::vector<std::string>& languages);

// Whether a reads before b: on one row (vertical centres closer than half the taller box) the
// one further left, otherwise the higher one.
bool readsBefore(const ocr::TextPiece& a, const ocr::TextPiece& b);

// Reading order by a stable merge sort that only compares through readsBefore and stays within
// the array whatever the predicate answers (it is not transitive for every three boxes).
void orderTextPieces(std::vector<ocr::TextPiece>& pieces);

}  // namespace kovane::native
