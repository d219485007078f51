#pragma once

// The recording-time texts the toolbar and the dock's timer share.

#include <string>

namespace kovane::native::panels {

// "HH:MM:SS" with at least two hour digits; negative or non-finite seconds read as 0.
std::string formatElapsedLong(double seconds);

// "MM:SS" below an hour, "H:MM:SS" from an hour on.
std::string formatElapsedShort(double seconds);

}  // namespace kovane::native::panels
