#pragma once

// The number format of the cursor and keystroke track files.

#include <string>

namespace kovane::native {

// At most four decimals, no trailing zeros or point, "0" for negative zero and for values that are
// not finite: 1.5 -> "1.5", 2.0 -> "2", -0.00001 -> "0", 12.34567 -> "12.3457".
std::string formatTrackNumber(double value);

}  // namespace kovane::native
