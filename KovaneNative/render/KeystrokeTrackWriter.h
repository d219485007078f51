#pragma once

// Writes the keystroke track (keystrokes.jsonl) of one recording: one line per label state,
// appended as key events happen. The capture engine owns one writer per recording; key events
// arrive on its keystroke thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/NativeError.h"
#include "render/RegularFile.h"

namespace kovane::native {

class KeystrokeTrackWriter {
 public:
  // Creates the file with mode 0600 when nothing is there (ExportFailed "Could not create the
  // keystroke track file" when that fails); an existing regular file keeps its content and mode
  // and is appended to. Anything else at the path fails with a platform error.
  static NativeResult<std::unique_ptr<KeystrokeTrackWriter>> open(const std::filesystem::path& path);

  // One line without its "\n": {"t":<time>,"id":<id>,"k":"<label>"}.
  static std::string line(std::int64_t id, std::string_view label, double time);

  // Serialises writes and the close; held by the caller around write().
  std::mutex& lock() { return lock_; }
  // Appends the bytes at once; a failure is logged, counted and swallowed (the line is lost).
  // The caller holds lock().
  void write(std::string_view bytes);
  // Closes the file under lock(); later writes are lost lines.
  void close();

  // Whether open() made the file, so an owner that gives up can remove only what it created.
  bool createdFile() const { return created_; }
  // Lines that could not be written, so the owner can flag an incomplete track.
  std::uint64_t lostLines() const { return lost_.load(); }

 private:
  KeystrokeTrackWriter(render::FileDescriptor fd, bool created) : fd_(std::move(fd)), created_(created) {}

  std::mutex lock_;
  render::FileDescriptor fd_;
  bool created_ = false;
  std::atomic<std::uint64_t> lost_{0};
};

}  // namespace kovane::native
