// The style preset commands: list, save, delete, choose the default, and move presets through
// files the user picks.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "filesystem/file_names.h"
#include "filesystem/file_writes.h"
#include "presets/preset_file.h"
#include "presets/store.h"
#include "presets/style_checks.h"
#include "presets/style_json.h"
#include "settings/dialogs.h"
#include "settings/text.h"
#include "shell/app.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;

// Hands out a borrowed pointer that the app state goes on owning. A store that is absent becomes
// an error here, so callers may dereference the pointer once they have checked the result.
AppResult<presets::PresetStore*> store_of(Call& call) {
  if (!call.state().presets) return std::unexpected(AppError::internal("The style presets are not available."));
  return call.state().presets.get();
}

// The required "id", shaped like an identifier.
std::expected<std::string, Rejection> required_id(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) return std::unexpected(id.error());
  // The id is checked for shape only. Whether a preset has it is for the caller to find out.
  if (auto valid = validate_identifier(*id); !valid) return std::unexpected(Rejection(valid.error()));
  return std::move(*id);
}

// One answer for delete, set default and export. For the last two it also covers a preset that
// exists but is marked invalid.
AppError preset_not_found() {
  return AppError::not_found("That style preset");
}

// Writes the stored form back and answers with the fresh list.
CommandResult save_and_list(database::Db& db, const presets::Stored& stored) {
  // Both callers hold the store's lock across this call, so the list read back belongs to the
  // change just written. It is loaded anew instead of being built from the stored form, and a
  // failed save returns before any list is read.
  if (auto saved = presets::save_preset_store(db, stored); !saved) return std::unexpected(Rejection(saved.error()));
  auto list = presets::load_style_presets(db);
  if (!list) return std::unexpected(Rejection(list.error()));
  return prewritten(presets::preset_list_to_value(*list));
}

// The first listed preset with the id that is not marked invalid.
const presets::StylePreset* listed_valid(const presets::PresetList& list, const std::string& id) {
  // An invalid entry does not end the search: with an invalid "a" followed by a valid "a", the
  // second one is returned.
  auto found = std::find_if(list.presets.begin(), list.presets.end(),
                            [&](const presets::StylePreset& p) { return p.id == id && !p.invalid; });
  // The pointer leads into the caller's list and is good only while that list is alive and
  // unchanged.
  return found == list.presets.end() ? nullptr : &*found;
}

// Shared by export and import, which differ in the title and in the file name that export adds.
shell::FileDialogOptions preset_panel(std::string title) {
  shell::FileDialogOptions options;
  options.title = std::move(title);
  options.directory = settings::dialog_home_folder();
  options.filters = {{"Style preset", {"json"}}};
  return options;
}

runtime::Task<CommandResult> list_style_presets(Call& call) {
  auto store = store_of(call);
  if (!store) co_return std::unexpected(Rejection(store.error()));
  // Reads without taking the store's lock, as nothing is written back.
  auto list = presets::load_style_presets((*store)->db());
  if (!list) co_return std::unexpected(Rejection(list.error()));
  co_return prewritten(presets::preset_list_to_value(*list));
}

runtime::Task<CommandResult> save_style_preset(Call& call) {
  auto id = call.optional<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  auto content_value = call.required<nlohmann::json>("content");
  if (!content_value) co_return std::unexpected(content_value.error());
  auto content = presets::read_style_content(*content_value);
  // The reader's message is turned into a refusal of the "content" argument, so it reaches the
  // page like any other bad argument.
  if (!content) co_return std::unexpected(call.invalid_args("content", content.error()));
  if (*id) {
    if (auto valid = validate_identifier(**id); !valid) co_return std::unexpected(Rejection(valid.error()));
  }
  auto store = store_of(call);
  if (!store) co_return std::unexpected(Rejection(store.error()));
  // The id may be empty here, which is also how an import saves. The store itself is passed, not
  // its database, and no lock is taken in this function.
  auto saved = presets::put_style_preset(**store, *id, std::move(*content));
  if (!saved) co_return std::unexpected(Rejection(saved.error()));
  co_return prewritten(presets::save_result_to_value(saved->first, saved->second));
}

runtime::Task<CommandResult> delete_style_preset(Call& call) {
  auto id = required_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto store = store_of(call);
  if (!store) co_return std::unexpected(Rejection(store.error()));
  auto& db = (*store)->db();
  // Held from the read to the write. Without it, a change made under the same lock between the two
  // would be overwritten by the older copy. Nothing is awaited while it is held, so the coroutine
  // can't be suspended with the lock taken.
  std::lock_guard guard((*store)->lock());
  auto stored = presets::read_preset_store(db);
  if (!stored) co_return std::unexpected(Rejection(stored.error()));
  const auto before = stored->presets.size();
  // Works on the raw stored entries, not on the checked list, so being marked invalid does not
  // keep a preset from being deleted. Every entry with the id goes, should there be more than one.
  std::erase_if(stored->presets, [&](const nlohmann::json& entry) { return presets::entry_has_id(entry, *id); });
  // The count tells whether anything matched: 3 entries before and 3 after means an unknown id,
  // and nothing is written. With 3 before and 2 after the change is saved.
  if (stored->presets.size() == before) co_return std::unexpected(Rejection(preset_not_found()));
  // Keeps the default from naming a preset that is gone. An unset default compares unequal to the
  // id and stays unset.
  if (stored->default_id == *id) stored->default_id.reset();
  co_return save_and_list(db, *stored);
}

runtime::Task<CommandResult> set_default_style_preset(Call& call) {
  auto id = call.optional<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  if (*id) {
    if (auto valid = validate_identifier(**id); !valid) co_return std::unexpected(Rejection(valid.error()));
  }
  auto store = store_of(call);
  if (!store) co_return std::unexpected(Rejection(store.error()));
  auto& db = (*store)->db();
  std::lock_guard guard((*store)->lock());
  auto stored = presets::read_preset_store(db);
  if (!stored) co_return std::unexpected(Rejection(stored.error()));
  // Only an id that was given has to be a listed, valid preset. The list is loaded under the lock
  // already held, so the check and the write below see the same state.
  if (*id) {
    auto list = presets::load_style_presets(db);
    if (!list) co_return std::unexpected(Rejection(list.error()));
    if (listed_valid(*list, **id) == nullptr) co_return std::unexpected(Rejection(preset_not_found()));
  }
  // Without an id this assigns an empty optional, which clears the default.
  stored->default_id = *id;
  co_return save_and_list(db, *stored);
}

runtime::Task<CommandResult> export_style_preset(Call& call) {
  auto id = required_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto store = store_of(call);
  if (!store) co_return std::unexpected(Rejection(store.error()));
  auto list = presets::load_style_presets((*store)->db());
  if (!list) co_return std::unexpected(Rejection(list.error()));
  // Points into the list above. Both live in the coroutine's frame, so the pointer is still good
  // after the dialog has been awaited.
  const auto* found = listed_valid(*list, *id);
  if (found == nullptr) co_return std::unexpected(Rejection(preset_not_found()));
  // Written out before the dialog opens, so a preset that can't be turned into text fails before
  // the user is asked for a place.
  auto text = presets::write_preset_file(*found);
  if (!text) co_return std::unexpected(Rejection(text.error()));

  auto options = preset_panel("Export style preset");
  options.file_name = filesystem::sanitize_file_name(found->content.name) + ".json";
  auto chosen = co_await settings::ask_for_path(settings::DialogKind::SaveFile, options);
  if (!chosen) co_return std::unexpected(Rejection(chosen.error()));
  // No path and no error means that nothing was chosen, which answers null and is no failure.
  if (!*chosen) co_return nullptr;
  const auto& path = **chosen;
  if (!path.is_absolute() || !path.has_filename()) {
    co_return std::unexpected(Rejection(AppError::invalid_request("That location can't be used.")));
  }
  // Under a temporary name first, so a failed write never leaves half a file at the user's path.
  if (auto written = filesystem::write_file_atomic(path, *text); !written) {
    co_return std::unexpected(
        Rejection(AppError::internal("The preset could not be saved: " + written.error().message)));
  }
  // A native path may hold bytes that are not UTF-8, while the result travels as JSON text, which
  // must be.
  co_return settings::to_valid_utf8(path.native());
}

// The whole file, or the import's refusal.
AppResult<std::string> read_preset_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  if (ec || !fs::is_regular_file(path, ec) || size > presets::kMaxPresetFileBytes) {
    return std::unexpected(AppError::invalid_request("That file is too large to be a style preset."));
  }
  std::ifstream file(path, std::ios::binary);
  std::string text;
  if (file) {
    // Room for one byte more than the limit, so that the read is bounded even if the file has
    // grown since its size was taken. With a limit of 10, a file of 10 bytes runs into its end and
    // sets eof, while one of 11 fills the buffer without reaching it.
    text.resize(presets::kMaxPresetFileBytes + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
  }
  // Reaching the end is what proves the whole file was read. A file that could not be opened never
  // sets eof and is refused here as well.
  if (!file.eof() || file.bad()) return std::unexpected(AppError::invalid_request("That file couldn't be read."));
  if (text.size() > presets::kMaxPresetFileBytes) {
    return std::unexpected(AppError::invalid_request("That file is too large to be a style preset."));
  }
  if (!settings::is_valid_utf8(text)) return std::unexpected(AppError::invalid_request("That file couldn't be read."));
  return text;
}

runtime::Task<CommandResult> import_style_preset(Call& call) {
  // Asked for before the dialog, so the user isn't made to pick a file that could not be stored
  // anyway.
  auto store = store_of(call);
  if (!store) co_return std::unexpected(Rejection(store.error()));
  const auto options = preset_panel("Import style preset");
  auto chosen = co_await settings::ask_for_path(settings::DialogKind::OpenFile, options);
  if (!chosen) co_return std::unexpected(Rejection(chosen.error()));
  if (!*chosen) co_return nullptr;
  const auto& path = **chosen;
  if (!path.is_absolute()) co_return std::unexpected(Rejection(AppError::invalid_request("That file can't be used.")));
  auto text = read_preset_file(path);
  if (!text) co_return std::unexpected(Rejection(text.error()));
  auto content = presets::parse_preset_file(*text);
  if (!content) co_return std::unexpected(Rejection(content.error()));
  // Must come before the save, which moves the content away. A refusal here leaves the store as it
  // was.
  if (auto image = presets::check_background_image_file(*content); !image) {
    co_return std::unexpected(Rejection(image.error()));
  }
  // No id is passed, so an import takes the same path as save_style_preset called without one.
  auto saved = presets::put_style_preset(**store, std::nullopt, std::move(*content));
  if (!saved) co_return std::unexpected(Rejection(saved.error()));
  co_return prewritten(presets::save_result_to_value(saved->first, saved->second));
}

// Other command sources use the name kCommands too. The unnamed namespace keeps the tables apart.
constexpr CommandEntry kCommands[] = {
    {"list_style_presets", &list_style_presets},   {"save_style_preset", &save_style_preset},
    {"delete_style_preset", &delete_style_preset}, {"set_default_style_preset", &set_default_style_preset},
    {"export_style_preset", &export_style_preset}, {"import_style_preset", &import_style_preset},
};

}  // namespace

std::span<const CommandEntry> presets_commands() {
  return kCommands;
}

}  // namespace kovane::commands
