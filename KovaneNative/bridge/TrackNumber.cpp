/*
 * Formats to four decimals, then trims the text.
 */
#include "bridge/TrackNumber.h"

#include <cmath>

#include <fmt/core.h>

namespace kovane::native {

std::string formatTrackNumber(double value) {
  if (!std::isfinite(value)) return "0";
  std::string text = fmt::format("{:.4f}", value);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    // The loop stops at the point, so "100.0000" becomes "100." and then "100", keeping its own
    // zeros.
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value such as -0.00001 has become "-0" by now.
  if (text == "-0") return "0";
  return text;
}

}  // namespace kovane::native
