// The speech files of transcription jobs: where they are made, how the sound gets into them, and
// the sweep of those an earlier run left behind.

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/Log.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/ffmpeg/SoundMix.h"
#include "platform/ffmpeg/SpeechAudioFile.h"
#include "speech/TranscriptionService.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;

// Sound is written, and cancellation looked at, in buffers of this many samples (about half a
// second), so progress reaches the page a few times a second and no faster.
constexpr std::size_t kExtractionBuffer = 8192;

// Takes the error number as an argument, so callers can also report a refusal for which no system
// call failed.
NativeError folderFailure(const fs::path& folder, int err) {
  return NativeError::platform("the speech folder " + folder.string() + " could not be made: " + std::strerror(err));
}

// A random UUID in upper-case hexadecimal with hyphens.
std::string newUuid() {
  unsigned char bytes[16] = {};
  // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on from what
  // it already has.
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  // The high four bits of byte 6 mark UUID version 4, and the top two bits of byte 8 the standard
  // variant: a byte 6 of 0xA7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 digit groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

NativeError cannotRead(const std::string& reason) {
  return NativeError(ErrorCode::transcriptionFailed, "The sound couldn't be read: " + reason);
}

}  // namespace

// The source is left with no descriptor and an empty path, so its destructor neither closes nor
// deletes what the new object now owns. The explicit clear is needed because a moved-from path has
// an unspecified value.
SpeechFile::SpeechFile(SpeechFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
  other.path_.clear();
}

// The file lives exactly as long as its owner; an empty path marks an object that was moved from.
SpeechFile::~SpeechFile() {
  closeForWriting();
  if (!path_.empty()) ::unlink(path_.c_str());
}

// May be called more than once: the descriptor is swapped for -1 before closing, so the destructor
// can't close a number that has since been reused for another file.
void SpeechFile::closeForWriting() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// Finds the cache folder, makes each missing level of the speech folder, then checks the result
// before answering its path. It runs for each new speech file, so a folder removed in between is
// made again.
NativeResult<fs::path> TranscriptionService::speechFolder() {
  fs::path cache;
  // A relative value is passed over, as it would depend on the working directory.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    cache = fs::path(home) / ".cache";
  } else {
    return std::unexpected(NativeError::platform("there is no cache folder: HOME is not set"));
  }
  const fs::path folder = cache / kApplicationIdentifier / "speech";
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (part == partial.root_path()) continue;
    // A level that already exists is fine here, whatever it is; only the last one is examined,
    // below.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(folderFailure(folder, errno));
  }
  // The folder must be ours alone: not a link to elsewhere, not another user's, not open to others.
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link fails the directory test even when it
  // points to a directory.
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(folderFailure(folder, errno));
  // No system call failed at this point, so EPERM is supplied as the reason.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return std::unexpected(folderFailure(folder, EPERM));
  // The mask includes the set-id and sticky bits. An existing folder with mode 0755 is narrowed to
  // 0700, and being unable to do so is an error.
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(folderFailure(folder, errno));
  }
  return folder;
}

NativeResult<SpeechFile> TranscriptionService::createSpeechFile() {
  auto folder = speechFolder();
  if (!folder) return std::unexpected(folder.error());
  // removeLeftoverAudio recognises speech files by this prefix and extension; change them in both
  // places together.
  const fs::path path = *folder / (std::string(kApplicationIdentifier) + ".speech-" + newUuid() + ".caf");
  // O_EXCL makes an existing name an error instead of writing over that file, and O_CLOEXEC keeps
  // the descriptor out of programs started meanwhile.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return std::unexpected(
        NativeError::platform("the speech file could not be made: " + std::string(std::strerror(errno))));
  return SpeechFile(path, fd);
}

// A file that can't be probed, or whose duration is negative or not finite, counts as 0 seconds.
// Callers that divide by the result need their own floor.
double TranscriptionService::audioDuration(const fs::path& media) {
  auto info = ffmpeg::probeMediaInfo(media);
  return info && std::isfinite(info->duration) ? std::max(info->duration, 0.0) : 0.0;
}

// Mixes the media's sound at the speech sample rate, converts it to 16-bit samples and writes it
// to `fd` in fixed buffers. Answers the seconds written, counted from samples and not from the
// file's stated duration.
NativeResult<double> TranscriptionService::extractAudio(const fs::path& media, int fd,
                                                        const std::function<bool()>& isCancelled,
                                                        const std::function<void(double seconds)>& progress) {
  auto writer = ffmpeg::SpeechAudioWriter::open(fd);
  if (!writer) return std::unexpected(writer.error());
  auto mix = ffmpeg::SoundMix::open(media, ffmpeg::kSpeechSampleRate);
  if (!mix) return std::unexpected(mix.error());
  if ((*mix)->streamCount() == 0) {
    return fail(ErrorCode::transcriptionFailed, "This recording has no sound to make captions from.");
  }
  if (!(*mix)->openDecoders()) return fail(ErrorCode::transcriptionFailed, "The sound couldn't be read");

  std::vector<std::int16_t> buffer;
  buffer.reserve(kExtractionBuffer);
  double seconds = 0;
  std::optional<NativeError> failed;
  // One buffer into the file: cancellation first, progress after.
  const auto writeBuffer = [&]() -> bool {
    // Leaving through `failed` is what tells a cancellation or write error apart from a decoding
    // error once the run has stopped.
    if (isCancelled()) {
      failed = captionsCancelled();
      return false;
    }
    if (auto written = (*writer)->write(buffer.data(), buffer.size()); !written) {
      failed = written.error();
      return false;
    }
    // A full buffer adds 8192 / 16000 = 0.512 seconds; the last one may add less.
    seconds += static_cast<double>(buffer.size()) / ffmpeg::kSpeechSampleRate;
    buffer.clear();
    progress(seconds);
    return true;
  };
  auto ran = (*mix)->run([&](const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // Mixed sound can exceed the range -1...1, and without the clamp the cast to 16 bits would
      // overflow. Scaling by 32767 maps both ends symmetrically, to -32767 and 32767.
      const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
      buffer.push_back(static_cast<std::int16_t>(std::lrint(clamped * 32767.0f)));
      // The mixer's blocks needn't match the buffer size: samples left over stay in `buffer` for
      // the next call.
      if (buffer.size() == kExtractionBuffer && !writeBuffer()) return false;
    }
    return true;
  });
  // Checked before `ran`, because a callback that stopped the run has already stored the precise
  // reason.
  if (failed) return std::unexpected(*failed);
  if (!ran) return std::unexpected(cannotRead(ran.error().message));
  // Writes the tail that never filled a buffer. writeBuffer sets `failed` whenever it answers
  // false, so reading it here is valid.
  if (!buffer.empty() && !writeBuffer()) return std::unexpected(*failed);
  if (auto finished = (*writer)->finish(); !finished) return std::unexpected(finished.error());
  return seconds;
}

// Deletes by name alone, so the speech file of a job still running in this folder would match too.
// Answers how many files were removed.
std::size_t TranscriptionService::removeLeftoverAudio(const fs::path& folder) {
  const std::string prefix = std::string(kApplicationIdentifier) + ".speech-";
  const std::string suffix = ".caf";
  std::size_t removed = 0;
  // Runs on a thread nobody waits for: every step uses the error-code forms, so a folder that
  // cannot be read to its end ends the sweep instead of the process.
  std::error_code ec;
  // If the folder can't be opened, for instance because it was never made, `ec` is set, the loop
  // is skipped and the answer is 0.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    // Kept apart from `ec`, so one file that can't be deleted is left uncounted and the sweep goes
    // on to the next.
    std::error_code removeError;
    if (fs::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

}  // namespace kovane::native
