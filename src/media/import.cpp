/*
 * Brings an audio file or image chosen by the user into the media folder and describes it for the
 * caller. import_media asks for the path and hands it to import_chosen, which checks extension and
 * size, has the file copied through run_blocking and then has the native layer probe the copy. One
 * rules record per kind supplies the limits and most refusal texts, so both kinds share these
 * steps and differ in the probe. serialize_chosen_media turns the outcome into JSON.
 */
#include "media/import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "core/unicode_text.h"
#include "kovane_image_limits.h"
#include "media/copy_into_library.h"
#include "platform/native/media.h"
#include "settings/dialogs.h"
#include "settings/text.h"
#include "shell/app.h"

namespace kovane::media {
namespace {

namespace fs = std::filesystem;

// What differs between the kinds: dialog texts, accepted extensions, size limit and refusals. The
// span does not own its extensions, so the array behind it must outlive the record.
struct KindRules {
  const char* title;
  const char* filter;
  std::span<const std::string_view> extensions;
  std::uint64_t most_bytes;
  const char* other_type;
  const char* size;
  const char* unreadable;
  const char* unusable;
};

// Entries are lower case and without a dot, because they are compared exactly with what
// extension_of returns.
constexpr std::array<std::string_view, 8> kAudioExtensions{"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf", "flac"};
constexpr std::array<std::string_view, 10> kImageExtensions{"png", "jpg",  "jpeg", "heic", "heif",
                                                            "tif", "tiff", "gif",  "webp", "bmp"};

// The records are static, so the returned reference stays valid while a coroutine is suspended. A
// kind other than Audio gets the image rules.
const KindRules& rules_of(MediaKind kind) {
  static const KindRules audio{"Choose background music",
                               "Audio",
                               kAudioExtensions,
                               500ull * 1024 * 1024,
                               "Choose an audio file (MP3, M4A, AAC, WAV, AIFF, CAF or FLAC).",
                               "That audio file is empty or larger than 500 MB.",
                               "That audio file couldn't be read.",
                               "That file has no sound, or less than half a second of it."};
  static const KindRules image{"Choose an image",
                               "Images",
                               kImageExtensions,
                               100ull * 1024 * 1024,
                               "Choose an image (PNG, JPEG, HEIC, TIFF, GIF, WebP or BMP).",
                               "That image is empty or larger than 100 MB.",
                               "That image couldn't be read.",
                               "That image is too small to use."};
  return kind == MediaKind::Audio ? audio : image;
}

// The part of the file name after its last dot, lower-cased, unless the name starts with that dot.
std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // "Song.MP3" gives "mp3", "a.tar.gz" gives "gz" and ".png" gives nothing. "song." gives an empty
  // extension, which is in neither list.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!text::is_valid_utf8(ext)) return std::nullopt;
  // Changes ASCII letters only, whatever the locale, so the bytes of longer UTF-8 characters stay
  // intact.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return ext;
}

// The error_code form does not throw on a file system error, so a failed removal cannot replace
// the refusal being returned.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The probe's verdict on the copy: the filled record, or the kind's refusal.
runtime::Task<AppResult<ChosenMedia>> probe_copy(CoreRef core, MediaKind kind, ChosenMedia media) {
  const KindRules& rules = rules_of(kind);
  if (kind == MediaKind::Image) {
    auto size = co_await native::probe_image(core->native, media.path);
    if (!size) co_return std::unexpected(AppError::invalid_request(rules.unreadable));
    // Both sides need at least 2 pixels: 2 by 2 passes, 1 by 500 is refused.
    if (size->width < 2 || size->height < 2) co_return std::unexpected(AppError::invalid_request(rules.unusable));
    // Every reader of the program refuses a picture claiming more pixels than this.
    if (image_limits::exceeds(size->width, size->height)) {
      co_return std::unexpected(AppError::invalid_request("That image is too large to use."));
    }
    media.width = size->width;
    media.height = size->height;
    co_return media;
  }
  auto info = co_await native::probe_media(core->native, media.path);
  if (!info) co_return std::unexpected(AppError::invalid_request(rules.unreadable));
  // Exactly half a second passes; 0.49 is refused, as is a file with no audio at any length.
  if (!info->has_audio || info->duration_seconds < 0.5) {
    co_return std::unexpected(AppError::invalid_request(rules.unusable));
  }
  media.duration_seconds = info->duration_seconds;
  co_return media;
}

}  // namespace

runtime::Task<AppResult<std::optional<ChosenMedia>>> import_media(CoreRef core, MediaKind kind) {
  const KindRules& rules = rules_of(kind);
  shell::FileDialogOptions options;
  options.title = rules.title;
  options.directory = settings::dialog_home_folder();
  options.filters.push_back({rules.filter, {rules.extensions.begin(), rules.extensions.end()}});
  auto chosen = co_await settings::ask_for_path(settings::DialogKind::OpenFile, options);
  if (!chosen) co_return std::unexpected(chosen.error());
  // No choice is a normal outcome, not an error: the empty value is later serialized as null.
  if (!*chosen) co_return std::nullopt;
  if (!(*chosen)->is_absolute()) co_return std::unexpected(AppError::invalid_request("That file can't be used."));
  auto imported = co_await import_chosen(core, kind, **chosen);
  if (!imported) co_return std::unexpected(imported.error());
  co_return std::optional<ChosenMedia>(std::move(*imported));
}

// The parameters are taken by value so that the coroutine's frame owns them across its
// suspensions.
runtime::Task<AppResult<ChosenMedia>> import_chosen(CoreRef core, MediaKind kind, fs::path chosen) {
  const KindRules& rules = rules_of(kind);
  const auto ext = extension_of(chosen);
  if (!ext || std::find(rules.extensions.begin(), rules.extensions.end(), *ext) == rules.extensions.end()) {
    co_return std::unexpected(AppError::invalid_request(rules.other_type));
  }
  struct stat info {};
  // stat follows symbolic links, so the size is that of the target. It is checked before the copy,
  // so an oversized file is refused without being copied first.
  if (::stat(chosen.c_str(), &info) != 0) {
    co_return std::unexpected(AppError::invalid_request("That file couldn't be read."));
  }
  const auto bytes = static_cast<std::uint64_t>(info.st_size);
  // Both bounds are inclusive: an image of 104857600 bytes passes, one byte more is refused.
  if (bytes < 1 || bytes > rules.most_bytes) co_return std::unexpected(AppError::invalid_request(rules.size));

  ChosenMedia media;
  // The display name comes from the chosen file, since the copy is named after its digest.
  media.name = settings::to_valid_utf8(chosen.filename().string());
  const fs::path media_dir = core->paths.media_dir;
  const std::string extension = *ext;
  // The job captures its own copies, so it does not depend on this coroutine's variables while it
  // runs.
  auto copy = [chosen, media_dir, extension] { return copy_into_library(chosen, media_dir, extension); };
  auto copied = co_await runtime::run_blocking(std::move(copy));
  if (!copied) co_return std::unexpected(copied.error());
  media.path = copied->path.string();

  auto probed = co_await probe_copy(core, kind, std::move(media));
  // Only a copy made by this import is deleted after a failed probe; one that was there before may
  // be in use by an edit document.
  if (!probed && copied->created) remove_quietly(copied->path);
  co_return probed;
}

std::string serialize_chosen_media(const std::optional<ChosenMedia>& media) {
  if (!media) return "null";
  nlohmann::ordered_json out;
  out["path"] = media->path;
  out["name"] = media->name;
  // JSON has no number for infinity or NaN, so such a duration is written as null, like a missing
  // one. The keys themselves are written in each case.
  out["duration_seconds"] = media->duration_seconds && std::isfinite(*media->duration_seconds)
                                ? nlohmann::ordered_json(*media->duration_seconds)
                                : nlohmann::ordered_json(nullptr);
  out["width"] = media->width ? nlohmann::ordered_json(*media->width) : nlohmann::ordered_json(nullptr);
  out["height"] = media->height ? nlohmann::ordered_json(*media->height) : nlohmann::ordered_json(nullptr);
  // Writes compact JSON. The path, unlike the name, was not converted to valid UTF-8, and the
  // replace handler puts a substitute character for bad bytes where the default would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kovane::media
