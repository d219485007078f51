#include "platform/panels/LargePages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace kovane::native::panels::gtk {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

ScrollStitcher::Block largePageBlock(std::size_t bytes) {
  const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* block = std::aligned_alloc(kLargePage, rounded);
  if (block == nullptr) throw std::bad_alloc();
  // Only a hint: where large pages are off, the block is ordinary memory.
  (void)madvise(block, rounded, MADV_HUGEPAGE);
  return ScrollStitcher::Block(static_cast<std::uint8_t*>(block), [](std::uint8_t* b) { std::free(b); });
}

}  // namespace kovane::native::panels::gtk
