/*
 * Hands a screenshot to the editor as a data URL and stores what comes back as a PNG with its
 * annotation document. A save replaces the picture in place, writes a copy beside the source, or
 * reverts to the kept original; reverting runs through the same replacement as an ordinary
 * in-place save. Decoding and document checks come before any file is written, files before
 * documents, and the change event after both. The first original of each screenshot is held under
 * its identifier until a revert uses it up.
 */
#include "screenshots/edit.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/events.h"
#include "core/uuid.h"
#include "database/annotations.h"
#include "filesystem/file_names.h"
#include "filesystem/file_writes.h"
#include "filesystem/output_paths.h"
#include "kovane_image_limits.h"
#include "media/page_picture.h"
#include "platform/host.h"
#include "platform/native/media.h"
#include "screenshots/store.h"
#include "settings/settings_store.h"
#include "shell/bounded_json.h"
#include "video/thumbnails.h"

namespace kovane::screenshots {
namespace {

namespace fs = std::filesystem;

// PNG stores numbers with the highest byte first: 00 00 07 80 is 7 × 256 + 128 = 1920. Each byte
// passes through unsigned char because a signed char of 0x80 or more would spread its sign over
// the upper bits. The caller makes sure that at + 3 lies inside the bytes.
std::uint32_t big_endian_32(std::string_view bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<unsigned char>(bytes[at + 3]);
}

// Also the list of formats that can be edited: an empty answer makes screenshot_edit_data refuse
// the screenshot.
std::optional<std::string_view> mime_type(std::string_view format) {
  if (format == "png") return "image/png";
  if (format == "jpeg") return "image/jpeg";
  if (format == "heic") return "image/heic";
  return std::nullopt;
}

AppResult<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Any failure to open is reported as a missing file, whatever its cause.
  if (!in) return std::unexpected(app_error_from_io(std::make_error_code(std::errc::no_such_file_or_directory)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(app_error_from_io(std::make_error_code(std::errc::io_error)));
  return bytes;
}

// The first in-place save keeps the picture it replaces; later ones leave that first picture alone.
AppStatus keep_original(const Core& core, const database::Screenshot& source) {
  const fs::path kept = original_copy_path(core, source.id);
  std::error_code ec;
  // A revert passes through here as well. The copy exists then, so this returns at once and the
  // edited picture does not overwrite the original about to be restored.
  if (fs::is_regular_file(kept, ec)) return {};
  auto bytes = read_whole_file(source.file_path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto made = filesystem::create_output_dir(kept.parent_path().string()); !made) {
    return std::unexpected(std::move(made.error()));
  }
  return filesystem::write_file_atomic(kept, *bytes);
}

// What refuses an in-place save before anything is changed.
AppStatus check_replaceable(const database::Screenshot& source) {
  // The edited bytes are always PNG, so writing them over a file of another format would leave its
  // name and its row's format untrue.
  if (source.format != "png") {
    return std::unexpected(AppError::invalid_request("Only PNG screenshots can be replaced. Save a copy instead."));
  }
  std::error_code ec;
  if (!fs::is_regular_file(source.file_path, ec)) return std::unexpected(AppError::not_found("The screenshot file"));
  return {};
}

// The edited PNG goes over the screenshot's own file by a temporary file and a rename, so a failed
// save never leaves the screenshot half written.
runtime::Task<AppResult<database::Screenshot>> replace_in_place(CoreRef core, const database::Screenshot& source,
                                                                const DecodedPng& png) {
  // A save has already asked this, but a revert arrives here without having done so.
  if (auto checked = check_replaceable(source); !checked) co_return std::unexpected(std::move(checked.error()));
  // The original has to be kept before the write below destroys it; if that fails, the save stops
  // with the picture untouched.
  if (auto kept = keep_original(*core, source); !kept) co_return std::unexpected(std::move(kept.error()));
  if (auto written = filesystem::write_file_atomic(source.file_path, png.bytes); !written) {
    co_return std::unexpected(std::move(written.error()));
  }
  // The row follows the file, so its dimensions and size describe bytes that are already on disk.
  if (auto updated = database::update_screenshot_image(*core->db, source.id, png.width, png.height, png.bytes.size());
      !updated) {
    co_return std::unexpected(std::move(updated.error()));
  }
  discard_library_thumbnail(*core, source.thumbnail_path);
  // A thumbnail that can't be made doesn't fail the save; failing to store the path of one that
  // was made does.
  if (auto thumbnail = co_await video::image_thumbnail(core, source.file_path, source.id)) {
    if (auto stored = database::set_screenshot_thumbnail(*core->db, source.id, *thumbnail); !stored) {
      co_return std::unexpected(std::move(stored.error()));
    }
  }
  // Read again, because source still describes the picture from before the save.
  co_return database::screenshot_by_id(*core->db, source.id);
}

runtime::Task<AppResult<database::Screenshot>> revert_to_original(CoreRef core, const database::Screenshot& source) {
  const fs::path kept = original_copy_path(*core, source.id);
  std::error_code ec;
  if (source.format != "png" || !fs::is_regular_file(kept, ec)) {
    co_return std::unexpected(AppError::invalid_request("This screenshot has no original picture to go back to."));
  }
  auto bytes = read_whole_file(kept.string());
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  // The kept file goes through the same checks as an edited image, which also yields the width and
  // height the row needs.
  auto png = png_from_bytes(std::move(*bytes));
  if (!png) co_return std::unexpected(AppError::internal("The original picture could not be read."));
  auto restored = co_await replace_in_place(core, source, *png);
  if (!restored) co_return std::unexpected(std::move(restored.error()));
  // Deleted only after the restore succeeded, as until then it may be the only copy of the
  // original. With it gone, has_original turns false and the next in-place save keeps a new
  // original.
  fs::remove(kept, ec);
  co_return restored;
}

// A copy that could not be stored whole leaves nothing behind.
void discard_copy(const Core& core, const fs::path& path, const std::optional<std::string>& thumbnail) {
  std::error_code ec;
  fs::remove(path, ec);
  filesystem::release_output_path(path);
  discard_library_thumbnail(core, thumbnail);
}

runtime::Task<AppResult<database::Screenshot>> save_copy(CoreRef core, const database::Screenshot& source,
                                                         const DecodedPng& png) {
  const std::string folder = settings::settings_snapshot(*core).storage.screenshots_dir;
  if (auto made = filesystem::create_output_dir(folder); !made) co_return std::unexpected(std::move(made.error()));
  // The row stores this title even when unique_output_path settles on a different file name. A
  // source called "Login" becomes "Login (Edited)".
  const std::string title = filesystem::sanitize_file_name(source.title + " (Edited)");
  const fs::path path = filesystem::unique_output_path(folder, title, "png");
  // Refuse covers a file that appears under the chosen name between picking it and writing it: the
  // save fails instead of overwriting it.
  if (auto written = filesystem::write_file_atomic(path, png.bytes, filesystem::Overwrite::Refuse); !written) {
    filesystem::release_output_path(path);
    co_return std::unexpected(std::move(written.error()));
  }
  // Made ahead of the insert because the thumbnail is produced under the same identifier.
  const std::string id = new_uuid_v4();
  auto thumbnail = co_await video::image_thumbnail(core, path.string(), id);
  auto inserted = database::insert_screenshot(
      *core->db, {id, path.string(), title, png.width, png.height, png.bytes.size(), "png", thumbnail});
  if (!inserted) {
    discard_copy(*core, path, thumbnail);
    co_return std::unexpected(std::move(inserted.error()));
  }
  core->host->allow_media_path(folder);
  co_return std::move(*inserted);
}

// The documents a save stores, worked out and checked before anything changes: for the screenshot
// saved, and in a copy for the source, which keeps its editable shapes.
struct SavedDocuments {
  std::optional<std::string> saved;
  std::optional<std::string> source;
};

// In a replacement the shapes are already part of the saved picture, so only the backdrop is
// carried on. A copy starts with an empty document, and the full one goes to the source. Without a
// document both stay empty, and the caller leaves stored documents alone.
AppResult<SavedDocuments> documents_to_store(AnnotatedSaveMode mode, const std::optional<std::string>& document) {
  if (!document) return SavedDocuments{};
  // No check is needed on this path: the function rebuilds the document from its backdrop, and
  // input it can't use becomes the empty document.
  if (mode == AnnotatedSaveMode::Replace) return SavedDocuments{annotation_document_keeping_backdrop(*document), {}};
  if (auto checked = database::check_annotation_document(*document); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return SavedDocuments{std::string(kEmptyAnnotationDocument), *document};
}

}  // namespace

AppResult<DecodedPng> decode_png_base64(std::string_view text) {
  auto bytes = base64_decode_strict(text);
  if (!bytes) return std::unexpected(AppError::invalid_request("The edited image could not be read."));
  return png_from_bytes(std::move(*bytes));
}

AppResult<DecodedPng> png_from_bytes(std::string bytes) {
  if (bytes.size() > kMaxEditBytes) {
    return std::unexpected(AppError::invalid_request("The edited image is too large to save."));
  }
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  const auto not_png = [] { return std::unexpected(AppError::invalid_request("Edited images must be PNG.")); };
  // The header needs 24 bytes: 8 of signature, 4 of chunk length, "IHDR" at 12, the width at 16
  // and the height at 20. The length is tested first, so the reads that follow stay in range. Only
  // this header is examined; the pixels are not decoded.
  if (bytes.size() < 24 || std::string_view(bytes).substr(0, 8) != kSignature ||
      std::string_view(bytes).substr(12, 4) != "IHDR") {
    return not_png();
  }
  // The bytes move into the result first, so the dimensions must be read from png.bytes and not
  // from the emptied parameter.
  DecodedPng png{std::move(bytes), 0, 0};
  png.width = big_endian_32(png.bytes, 16);
  png.height = big_endian_32(png.bytes, 20);
  if (png.width == 0 || png.height == 0) return not_png();
  // Every later reader of the file would refuse it.
  if (image_limits::exceeds(png.width, png.height)) {
    return std::unexpected(AppError::invalid_request("The edited image is too large to save."));
  }
  return png;
}

std::string annotation_document_keeping_backdrop(std::string_view document) {
  // Text that doesn't parse becomes null, which is not an object, and so ends in the empty
  // document like a document without a backdrop object.
  nlohmann::json parsed = shell::parse_bounded_json(document).value_or(nullptr);
  if (parsed.is_object()) {
    auto backdrop = parsed.find("backdrop");
    if (backdrop != parsed.end() && backdrop->is_object()) {
      // Only the backdrop survives. A document with a backdrop, a crop and three shapes comes back
      // with the same backdrop, a null crop and an empty shape list.
      return nlohmann::json{
          {"backdrop", *backdrop}, {"crop", nullptr}, {"shapes", nlohmann::json::array()}, {"version", 1}}
          .dump();
    }
  }
  return std::string(kEmptyAnnotationDocument);
}

// Keeping, reverting and has_original all find the copy through this one path, so a change here
// would orphan the originals already kept.
fs::path original_copy_path(const Core& core, std::string_view id) {
  return core.paths.data_dir / "screenshot-originals" / (std::string(id) + ".png");
}

runtime::Task<AppResult<nlohmann::ordered_json>> screenshot_edit_data(CoreRef core, std::string id) {
  auto shot = database::screenshot_by_id(*core->db, id);
  if (!shot) co_return std::unexpected(std::move(shot.error()));
  std::error_code ec;
  if (!fs::is_regular_file(shot->file_path, ec)) co_return std::unexpected(AppError::not_found("The screenshot file"));
  // When the size can't be read, file_size gives the largest possible value, so such a file is
  // refused here as well.
  if (fs::file_size(shot->file_path, ec) > kMaxEditBytes) {
    co_return std::unexpected(AppError::invalid_request("This screenshot is too large to edit."));
  }
  auto mime = mime_type(shot->format);
  if (!mime) co_return std::unexpected(AppError::invalid_request(shot->format + " images can't be edited."));
  // The editor decodes the whole picture, so one whose header claims more than the program reads
  // is refused before it is handed over. A header that cannot be read is the editor's to report.
  if (auto size = co_await native::probe_image(core->native, shot->file_path);
      size && image_limits::exceeds(size->width, size->height)) {
    co_return std::unexpected(AppError::invalid_request("This screenshot is too large to edit."));
  }
  AppResult<std::string> bytes;
  if (shot->format == "heic") {
    // The web view does not decode HEIC, so the editor gets the picture as a PNG.
    bytes = co_await media::picture_as_png(core, shot->file_path, std::nullopt);
    mime = "image/png";
  } else {
    bytes = read_whole_file(shot->file_path);
  }
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  // Checked again on the bytes actually read: a HEIC turned into a PNG can be far larger than its
  // file, and a file may have grown since the first check.
  if (bytes->size() > kMaxEditBytes) {
    co_return std::unexpected(AppError::invalid_request("This screenshot is too large to edit."));
  }
  std::string data_url = "data:" + std::string(*mime) + ";base64," + base64_encode(*bytes);
  bytes->clear();
  auto document = database::latest_annotation_document(*core->db, id);
  if (!document) co_return std::unexpected(std::move(document.error()));
  using Ordered = nlohmann::ordered_json;
  // document_json is null when the screenshot has no stored document; otherwise it is the
  // document's text as a string, not nested JSON.
  co_return Ordered{{"data_url", std::move(data_url)},
                    {"width", shot->width},
                    {"height", shot->height},
                    {"document_json", *document ? Ordered(**document) : Ordered(nullptr)},
                    {"has_original", fs::is_regular_file(original_copy_path(*core, id), ec)}};
}

runtime::Task<AppResult<database::Screenshot>> save_annotated_screenshot(CoreRef core, std::string id,
                                                                         std::string png_base64, AnnotatedSaveMode mode,
                                                                         std::optional<std::string> document_json) {
  auto source = database::screenshot_by_id(*core->db, id);
  if (!source) co_return std::unexpected(std::move(source.error()));
  // A revert uses neither the image nor the document it was passed, and returns before either is
  // looked at.
  if (mode == AnnotatedSaveMode::Revert) {
    auto restored = co_await revert_to_original(core, *source);
    if (!restored) co_return std::unexpected(std::move(restored.error()));
    // The shapes were part of the replaced picture; the backdrop is the document's alone and stays.
    auto stored = database::latest_annotation_document(*core->db, id);
    // A document that can't be read counts as none here, since the picture has already been
    // restored by this point.
    const std::string kept =
        stored && *stored ? annotation_document_keeping_backdrop(**stored) : std::string(kEmptyAnnotationDocument);
    if (auto saved = database::replace_annotation_document(*core->db, id, kept); !saved) {
      co_return std::unexpected(std::move(saved.error()));
    }
    emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "screenshots"}});
    co_return std::move(*restored);
  }
  // Everything that can refuse the save is asked first, so a refusal leaves files and rows as they were.
  auto png = decode_png_base64(png_base64);
  if (!png) co_return std::unexpected(std::move(png.error()));
  png_base64.clear();
  auto documents = documents_to_store(mode, document_json);
  if (!documents) co_return std::unexpected(std::move(documents.error()));
  if (mode == AnnotatedSaveMode::Replace) {
    if (auto checked = check_replaceable(*source); !checked) co_return std::unexpected(std::move(checked.error()));
  }

  // One co_await a statement: GCC 12 miscompiles a conditional expression holding two.
  AppResult<database::Screenshot> saved = std::unexpected(AppError::internal("not saved"));
  if (mode == AnnotatedSaveMode::Replace) {
    saved = co_await replace_in_place(core, *source, *png);
  } else {
    saved = co_await save_copy(core, *source, *png);
  }
  if (!saved) co_return std::unexpected(std::move(saved.error()));

  // Starts out as success, so a save without documents passes the checks below.
  AppStatus stored;
  if (documents->saved) stored = database::replace_annotation_document(*core->db, saved->id, *documents->saved);
  // Only a copy has a document for the source, and it is written only after the copy's own went
  // in.
  if (stored && documents->source)
    stored = database::replace_annotation_document(*core->db, source->id, *documents->source);
  // The row is deleted first and the files only once it is gone, so no row is left pointing at a
  // deleted picture. This path returns before the change event.
  if (!stored && mode == AnnotatedSaveMode::Copy) {
    // The copy goes again rather than stand without the documents it was saved with.
    if (database::delete_screenshot_row(*core->db, saved->id))
      discard_copy(*core, saved->file_path, saved->thumbnail_path);
    co_return std::unexpected(std::move(stored.error()));
  }
  // A picture replaced in place is in the library even when its document could not be stored.
  emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "screenshots"}});
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  co_return std::move(*saved);
}

}  // namespace kovane::screenshots
