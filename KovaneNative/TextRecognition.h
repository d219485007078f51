#pragma once

// On-device text recognition in images.

#include <string>
#include <vector>

#include "ResultModels.h"

namespace kovane::native {

NativeResult<ReadTextResult> readText(const std::string& path, const std::vector<std::string>& languages);

}  // namespace kovane::native
