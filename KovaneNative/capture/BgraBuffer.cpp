/*
 * Lends out frame buffers of one size and takes them back for reuse. The free buffers and the
 * count made sit on a shelf shared by the pool and the buffers lent. acquire() takes a free
 * buffer, makes one while below the maximum, or returns null; dropping the last reference puts the
 * buffer back.
 */
#include "capture/BgraBuffer.h"

#include <cerrno>
#include <string>

namespace kovane::native {

BgraBufferPool::BgraBufferPool(int width, int height, std::size_t minimum, std::size_t maximum)
    : width_(width), height_(height), maximum_(maximum), shelf_(std::make_shared<Shelf>()) {
  for (std::size_t i = 0; i < minimum; ++i) shelf_->free.push_back(make());
  shelf_->made = minimum;
}

NativeResult<std::unique_ptr<BgraBufferPool>> BgraBufferPool::make(int width, int height, std::size_t minimum,
                                                                   std::size_t maximum, std::string_view purpose) {
  int status = EINVAL;
  if (width > 0 && height > 0) {
    try {
      return std::make_unique<BgraBufferPool>(width, height, minimum, maximum);
    } catch (const std::bad_alloc&) {
      status = ENOMEM;
    }
  }
  return fail(ErrorCode::encoderInitializationFailed,
              "Could not allocate frame buffers for " + std::string(purpose) + " (" + std::to_string(status) + ")");
}

std::unique_ptr<BgraBuffer> BgraBufferPool::make() const {
  auto buffer = std::make_unique<BgraBuffer>();
  buffer->width = width_;
  buffer->height = height_;
  buffer->stride = width_ * 4;
  // 1920 x 1080 takes 7680 x 1080 = 8294400 bytes; both factors are widened first so that the
  // product can't overflow an int.
  buffer->pixels.resize(static_cast<std::size_t>(buffer->stride) * static_cast<std::size_t>(height_));
  return buffer;
}

std::shared_ptr<BgraBuffer> BgraBufferPool::acquire() {
  std::unique_ptr<BgraBuffer> buffer;
  {
    std::lock_guard guard(shelf_->lock);
    if (!shelf_->free.empty()) {
      buffer = std::move(shelf_->free.back());
      shelf_->free.pop_back();
    } else if (shelf_->made < maximum_) {
      // Counted under the lock before the allocation outside it, so that simultaneous calls can't
      // pass the maximum; a failed allocation takes the count back.
      ++shelf_->made;
    } else {
      return nullptr;
    }
  }
  if (!buffer) {
    try {
      buffer = make();
    } catch (const std::bad_alloc&) {
      std::lock_guard guard(shelf_->lock);
      --shelf_->made;
      return nullptr;
    }
  }
  // The deleter holds the shelf, not the pool, so a buffer may outlive its pool. Its pixels aren't
  // cleared on return.
  return std::shared_ptr<BgraBuffer>(buffer.release(), [shelf = shelf_](BgraBuffer* b) {
    std::lock_guard guard(shelf->lock);
    shelf->free.emplace_back(b);
  });
}

}  // namespace kovane::native
