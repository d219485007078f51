#pragma once

// Joins the grabs of a scrolling capture into one tall picture as they arrive. Each grab is
// reduced to a row signature (the mean brightness of a few sampled pixels per row); the shift at
// which its top rows best repeat the last accepted grab tells how far the content scrolled, and
// only the rows that scrolled into view are kept. Held: the first grab, the last accepted grab's
// signature and the appended rows. One thread at a time.
//
// The rows are written once into large blocks the caller may supply: the picture is tens of
// megabytes of fresh memory, and faulting it in page by page costs more than joining the grabs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "panels/BgraImage.h"

namespace kovane::native::panels {

class ScrollStitcher {
 public:
  using Block = std::unique_ptr<std::uint8_t[], void (*)(std::uint8_t*)>;
  // Hands out a block of at least this many bytes; the default is plain heap memory.
  using BlockSource = Block (*)(std::size_t bytes);
  static Block heapBlock(std::size_t bytes);

  // Rows are kept in blocks of about this size, whole rows each (at least one).
  static constexpr std::size_t kBlockBytes = std::size_t{32} << 20;

  explicit ScrollStitcher(BlockSource source = &heapBlock, std::size_t blockBytes = kBlockBytes)
      : source_(source), blockBytes_(blockBytes) {}

  enum class Outcome {
    first,      // the first grab: the top of the picture
    appended,   // scrolled: its new rows were added
    unmoved,    // the content did not move
    noMatch,    // no shift repeats the last accepted grab closely enough
    wrongSize,  // not the first grab's size
    tooShort,   // grabs this low cannot show a scroll
  };

  // One mean luma (0.299 R + 0.587 G + 0.114 B) per row, over the columns 0, s, 2s, ... with
  // s = max(1, width / 64).
  static std::vector<double> signature(const BgraView& frame);

  // The mean row difference at a shift k, over every second row of the overlap.
  static double score(const std::vector<double>& reference, const std::vector<double>& current, int shift);

  Outcome add(const BgraView& frame);

  bool empty() const { return width_ == 0; }
  int width() const { return width_; }
  int height() const { return firstHeight_ + appendedRows_; }
  std::size_t acceptedGrabs() const { return accepted_; }
  // The pixel rows held.
  std::size_t bytes() const;

  // Hands every row of the picture, top first, as width * 4 bytes in the grabs' order; stops early
  // when the callback answers false, and then answers false itself.
  bool forEachRow(const std::function<bool(const std::uint8_t* row)>& write) const;

  void clear();

 private:
  std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * 4; }
  void appendRows(const BgraView& frame, int fromRow, int rows);

  BlockSource source_;
  std::size_t blockBytes_;
  int width_ = 0;
  int firstHeight_ = 0;
  int appendedRows_ = 0;
  std::size_t accepted_ = 0;
  std::size_t rowsPerBlock_ = 0;
  std::vector<Block> blocks_;
  std::vector<double> reference_;
};

}  // namespace kovane::native::panels
