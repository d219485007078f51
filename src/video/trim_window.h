#pragma once

// The trim window's terms shared by the checks and the timing: finite values, overlapping the
// window, clipping to it and the stable sort by start.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kovane::video::window {

inline bool finite(double v) {
  return std::isfinite(v);
}

// Finite and within [low, high].
inline bool within(double v, double low, double high) {
  return std::isfinite(v) && v >= low && v <= high;
}

// Strict on both sides: an item that only touches the window does not overlap it.
inline bool overlaps(double start, double end, double trim_start, double trim_end) {
  return end > trim_start && start < trim_end;
}

// A window bound that is NaN leaves that side unchanged.
template <class T>
void clip(T& item, double trim_start, double trim_end) {
  if (!std::isnan(trim_start)) item.start = std::max(item.start, trim_start);
  if (!std::isnan(trim_end)) item.end = std::min(item.end, trim_end);
}

// IEEE 754 total order of 64-bit floats: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
inline bool total_less(double a, double b) {
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

// Stable: items with equal starts keep their order.
template <class T>
void sort_by_start(std::vector<T>& items) {
  const auto earlier = [](const T& a, const T& b) { return total_less(a.start, b.start); };
  // Documents usually come in order; the stable sort would still take a buffer of half the list.
  if (!std::is_sorted(items.begin(), items.end(), earlier)) std::stable_sort(items.begin(), items.end(), earlier);
}

// Keeps the items that overlap the window, in order, clipped to it.
template <class T>
void keep_clipped(std::vector<T>& items, double trim_start, double trim_end) {
  std::erase_if(items, [&](const T& item) { return !overlaps(item.start, item.end, trim_start, trim_end); });
  for (auto& item : items) clip(item, trim_start, trim_end);
}

}  // namespace kovane::video::window
