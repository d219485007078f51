// The library commands of the annotation editor and the screenshot's text, pin and image
// clipboard.

#include <nlohmann/json.hpp>

#include "commands/library_handlers.h"
#include "commands/prewritten.h"
#include "core/unicode_text.h"
#include "database/screenshot_json.h"
#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"
#include "platform/native/requests.h"
#include "screenshots/edit.h"
#include "screenshots/store.h"

namespace kovane::commands {

// Specialized out here, ahead of the library namespace, because a specialization must be declared
// in a namespace that encloses its template. It also has to come before save_annotated_screenshot,
// which reads a mode.
template <>
struct ArgReader<screenshots::AnnotatedSaveMode> {
  static std::expected<screenshots::AnnotatedSaveMode, std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "string or map"));
    const auto& text = value.get_ref<const std::string&>();
    // The three words are matched exactly, case included, so "Copy" is turned down as an unknown
    // variant. There is no default mode, and an unknown word never falls back to one of the three.
    if (text == "copy") return screenshots::AnnotatedSaveMode::Copy;
    if (text == "replace") return screenshots::AnnotatedSaveMode::Replace;
    if (text == "revert") return screenshots::AnnotatedSaveMode::Revert;
    return std::unexpected("unknown variant `" + text + "`, expected `copy`, `replace` or `revert`");
  }
};

namespace library {
namespace {

// What the native side answers to "read_text". Both fields are asked for as required, although
// copying uses only the text.
struct ReadTextResult {
  std::string text;
  std::vector<std::string> lines;
};

std::expected<ReadTextResult, std::string> read_text_result(const nlohmann::json& value) {
  ReadTextResult result;
  native::RecordFields fields(value, "ReadTextResult");
  fields.required("text", result.text).required("lines", result.lines);
  // The reader is asked for a fault once, after both fields. Until then `result` may be only
  // partly filled, so it must not be returned before this test.
  if (auto fault = fields.fault()) return std::unexpected(*fault);
  return result;
}

// Pins are always requested at scale 1.0; no caller can choose another. The path is taken by value
// so that it can be moved into the JSON.
nlohmann::json pin_params(std::string path) {
  return nlohmann::json{{"path", std::move(path)}, {"scale", 1.0}};
}

}  // namespace

runtime::Task<CommandResult> get_screenshot_data(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto data = co_await screenshots::screenshot_edit_data(call.core(), *id);
  if (!data) co_return std::unexpected(data.error());
  co_return prewritten(*data);
}

// Reads all four arguments before it checks the id, so a missing picture or an unknown mode is
// reported ahead of a malformed id. The document is the only one that may be left out.
runtime::Task<CommandResult> save_annotated_screenshot(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  auto png = call.required<std::string>("png_base64");
  if (!png) co_return std::unexpected(png.error());
  auto mode = call.required<screenshots::AnnotatedSaveMode>("mode");
  if (!mode) co_return std::unexpected(mode.error());
  auto document = call.optional<std::string>("document_json");
  if (!document) co_return std::unexpected(document.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  // The picture and the document can be long strings, so they are moved rather than copied. None
  // of the moved values may be used after this call.
  auto saved = co_await screenshots::save_annotated_screenshot(call.core(), std::move(*id), std::move(*png), *mode,
                                                               std::move(*document));
  if (!saved) co_return std::unexpected(saved.error());
  // Written as ordered_json so that the row's keys go out in the order they were added, not sorted
  // by name.
  co_return prewritten(database::screenshot_to_json<nlohmann::ordered_json>(*saved));
}

// Has the native side read the text in the stored image, trims it, puts it on the clipboard and
// answers with the same text. An error at any step ends the command before the later steps run.
runtime::Task<CommandResult> copy_screenshot_text(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto file = screenshots::screenshot_file(call.state(), *id);
  if (!file) co_return std::unexpected(file.error());
  auto read = co_await native::native_call_as<ReadTextResult>(call.state().native, "read_text",
                                                              native::path_params(*file), &read_text_result);
  if (!read) co_return std::unexpected(read.error());
  // Lossy decoding lets text with broken UTF-8 through instead of failing, and the trim then works
  // on whole characters: "  Hello \n" becomes "Hello". The new local does not hide the text
  // namespace, since a name before :: is never looked up as a variable.
  const std::string text = text::encode_utf8(text::trim_white_space(text::decode_utf8_lossy(read->text)));
  // Tested after the trim, so a reply of only blanks and line breaks counts as no text. Returning
  // here leaves the clipboard as it was.
  if (text.empty()) co_return std::unexpected(AppError::not_found("Any text in this screenshot"));
  auto copied = co_await native::native_call(call.state().native, "copy_text_to_clipboard", native::text_params(text));
  if (!copied) co_return std::unexpected(copied.error());
  co_return nlohmann::json(text);
}

runtime::Task<CommandResult> pin_screenshot(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto file = screenshots::screenshot_file(call.state(), *id);
  if (!file) co_return std::unexpected(file.error());
  // The file path is moved into the parameters, so `file` must not be read after this line.
  auto pinned = co_await native::native_call(call.state().native, "pin_image", pin_params(std::move(*file)));
  if (!pinned) co_return std::unexpected(pinned.error());
  co_return nlohmann::json(nullptr);
}

// Takes no arguments and checks none. The native method still gets an empty object as its
// parameters, not null.
runtime::Task<CommandResult> unpin_all(Call& call) {
  auto done = co_await native::native_call(call.state().native, "unpin_all", nlohmann::json::object());
  if (!done) co_return std::unexpected(done.error());
  co_return nlohmann::json(nullptr);
}

// Puts a picture sent by the page on the clipboard. No id is involved, so nothing in the library
// is looked up.
runtime::Task<CommandResult> copy_image_data(Call& call) {
  auto png = call.required<std::string>("png_base64");
  if (!png) co_return std::unexpected(png.error());
  // Decoding serves only as a check here: the decoded result is dropped and the base64 text itself
  // is sent on. A picture that does not decode is refused before the native side is called.
  if (auto checked = screenshots::decode_png_base64(*png); !checked) co_return std::unexpected(checked.error());
  auto copied = co_await native::native_call(call.state().native, "copy_image_data_to_clipboard",
                                             native::png_params(std::move(*png)));
  if (!copied) co_return std::unexpected(copied.error());
  co_return nlohmann::json(nullptr);
}

}  // namespace library
}  // namespace kovane::commands
