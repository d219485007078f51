/*
 * Takes the one program out of a gzip-compressed tar and leaves it as a finished, executable file
 * in the target's folder. The first header is checked before a file is created, then the data is
 * copied block by block, and the archive must end right after it. Two owners clean up on each
 * early return: one frees the libarchive reader, the other deletes the new file unless it was told
 * to keep it. The name inside the archive is only compared and never used as a path.
 */
#include "shell/updater/update_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "kovane_working_files.h"
#include "shell/fd_io.h"
#include "shell/unique_fd.h"

namespace kovane::shell::updater {
namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive may have recorded no message, and a std::string must not be built from a null
// pointer.
std::string archive_reason(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "the archive is damaged";
}

// The new file, removed unless it is kept.
class NewFile {
 public:
  // The file goes into the target's own folder because a later rename cannot cross file systems.
  explicit NewFile(const std::filesystem::path& target)
      : path_((target.parent_path() / working_files::fresh_name(target.filename().string())).string()) {
    // O_EXCL: never a file or link already there.
    fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // If the open failed because the name was taken, that file belongs to someone else and the
    // destructor must not unlink it.
    created_ = static_cast<bool>(fd_);
  }
  ~NewFile() {
    if (created_ && !kept_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  int close() { return fd_.close(); }
  // Hands the file on disk to the caller, so call it only after the last step that can fail.
  void keep() { kept_ = true; }
  bool opened() const { return created_; }

 private:
  std::string path_;
  UniqueFd fd_;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

std::expected<std::filesystem::path, std::string> unpack_single_file(const std::filesystem::path& archive_path,
                                                                     std::string_view member,
                                                                     const std::filesystem::path& target,
                                                                     std::uint64_t max_bytes) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return std::unexpected(std::string("the archive reader could not start"));
  archive* a = reader.get();
  // Only gzip and tar are switched on, so libarchive tries no other compression or format.
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return std::unexpected(fmt::format("the package is not a .tar.gz archive ({})", archive_reason(a)));
  }

  archive_entry* entry = nullptr;
  int status = archive_read_next_header(a, &entry);
  if (status == ARCHIVE_EOF) return std::unexpected(std::string("the package is empty"));
  // Even ARCHIVE_WARN, with which libarchive marks an entry as still usable, is refused.
  if (status != ARCHIVE_OK) return std::unexpected(fmt::format("the package cannot be read ({})", archive_reason(a)));
  const char* raw_name = archive_entry_pathname(entry);
  const std::string_view name = raw_name ? raw_name : "";
  // The match is exact: "./prog" is refused when `member` is "prog".
  if (name != member) {
    return std::unexpected(fmt::format("the package holds \"{}\" instead of the program alone", name));
  }
  // A hard link can carry the regular file type, so the link field is tested as well.
  if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
    return std::unexpected(fmt::format("the package's \"{}\" is not a regular file", name));
  }
  // The declared size allows a refusal before anything is written; the loop below still counts the
  // real bytes.
  if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > max_bytes) {
    return std::unexpected(fmt::format("the program in the package is larger than {} bytes", max_bytes));
  }

  NewFile file(target);
  if (!file.opened()) {
    return std::unexpected(
        fmt::format("the program cannot be written beside the installed one: {}", std::strerror(errno)));
  }
  std::uint64_t written = 0;
  while (true) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    status = archive_read_data_block(a, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return std::unexpected(fmt::format("the package cannot be read ({})", archive_reason(a)));
    // Blocks are written one after another without seeking, so a gap would shift all that follows.
    // After 4096 bytes the next offset must be 4096; 8192 means a sparse file.
    if (static_cast<std::uint64_t>(offset) != written) {
      return std::unexpected(std::string("the program in the package has holes"));
    }
    written += size;
    // Tested before the write, so no more than `max_bytes` reach the disk.
    if (written > max_bytes) {
      return std::unexpected(fmt::format("the program in the package is larger than {} bytes", max_bytes));
    }
    if (!write_fully(file.fd(), block, size)) {
      return std::unexpected(fmt::format("the program cannot be written: {}", std::strerror(errno)));
    }
  }
  // The package ends after the program: a second member of any kind refuses it.
  status = archive_read_next_header(a, &entry);
  if (status == ARCHIVE_OK) {
    const char* other = archive_entry_pathname(entry);
    return std::unexpected(fmt::format("the package holds \"{}\" besides the program", other ? other : ""));
  }
  if (status != ARCHIVE_EOF) return std::unexpected(fmt::format("the package cannot be read ({})", archive_reason(a)));

  // fchmod sets the mode regardless of the umask. Closing comes last and is checked too; Linux
  // refuses to execute a file that is still open for writing.
  if (::fchmod(file.fd(), 0755) != 0 || ::fsync(file.fd()) != 0 || file.close() != 0) {
    return std::unexpected(fmt::format("the program cannot be written: {}", std::strerror(errno)));
  }
  file.keep();
  return std::filesystem::path(file.path());
}

}  // namespace kovane::shell::updater
