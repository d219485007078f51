#pragma once

// The one way the native layer makes a file beside a user's files: a hidden, uniquely named
// working file in the target's folder (created exclusively, so it is never anyone else's file),
// written whole, flushed with its folder and only then given the target's name. Only the object
// that made a working file deletes it; the start-up sweep recognises what a crash left behind by
// its name (kovane_working_files.h).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "bridge/NativeError.h"

namespace kovane::native::files {

// What publishing does when something is already at the target.
enum class AtTarget : std::uint8_t {
  keep,     // it stays, and the publish fails with IoError "Output file already exists"
  replace,  // it is replaced in one step (the rewrite of a file in place)
};

// A working file beside its target, open for writing; owned by one thread at a time. The file
// has the user's normal mode (0666 less the umask). Dropped before it is published, it is deleted.
class WorkingFile {
 public:
  // IoError with the system's reason when no file can be made in the target's folder.
  static NativeResult<WorkingFile> beside(const std::filesystem::path& target);
  // The same for a writer that only writes through fd(): where the file system allows, the file
  // has no name until it is published, so a writer killed half-way leaves nothing at all behind.
  // path() then names it through /proc for reading back.
  static NativeResult<WorkingFile> unnamedBeside(const std::filesystem::path& target);

  WorkingFile(WorkingFile&& other) noexcept;
  WorkingFile& operator=(WorkingFile&& other) noexcept;
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;
  ~WorkingFile();

  // Where to write: through fd(), or by opening path() (a muxer that opens its own file).
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& target() const { return target_; }
  int fd() const { return fd_; }

  // Appends all of `bytes` through fd(); IoError with the system's reason.
  NativeStatus write(std::span<const std::uint8_t> bytes);

  // Flushes the file and its folder, gives the file the target's name and flushes the folder
  // again, so that neither the old nor the new file can be lost to a crash. On failure the working
  // file is deleted and the target is as it was. IoError with the system's reason.
  NativeStatus publish(AtTarget atTarget);

  // Deletes the working file now (dropping the object does the same).
  void discard();

  // Starts writing what has been written so far to the disk, without waiting for it, so that the
  // flush of the publish finds little left (a long file is then not written twice over at the end).
  void startWriteback();

 private:
  WorkingFile(std::filesystem::path target, std::filesystem::path path, int fd);
  void closeDescriptor();

  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool ours_ = false;     // the working file is still there under path_
  bool unnamed_ = false;  // it has no name of its own (O_TMPFILE)
};

// The message of a publish that kept what was at the target.
inline constexpr std::string_view kOutputExists = "Output file already exists";

// Writes `bytes` as the file at `target` (see WorkingFile::publish).
NativeStatus writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            AtTarget atTarget);

// Copies `source` to `target` the same way, streamed, so a long recording is never held in memory.
NativeStatus copyWholeFile(const std::filesystem::path& source, const std::filesystem::path& target, AtTarget atTarget);

// Flushes a folder's entries so that a rename inside it survives a crash; IoError on failure.
NativeStatus syncFolder(const std::filesystem::path& folder);

}  // namespace kovane::native::files
