#pragma once

// The library command group's handlers, kept in three files: recordings and screenshot rows
// (library.cpp), files handed out (library_files.cpp), screenshot editing and text
// (library_screenshots.cpp), taking screenshots (screenshot_capture.cpp), and key labels, zooms
// and the original capture (library_edits.cpp), and the video editor's unsaved edits
// (library_drafts.cpp).

#include "commands/command.h"

namespace kovane::commands::library {

// Reads the "id" argument, then checks it before anything else.
std::expected<std::string, Rejection> checked_id(const Call& call);

runtime::Task<CommandResult> reveal_recording(Call& call);
runtime::Task<CommandResult> copy_recording(Call& call);
runtime::Task<CommandResult> save_recording_as(Call& call);
runtime::Task<CommandResult> save_original_as(Call& call);
runtime::Task<CommandResult> share_recording(Call& call);
runtime::Task<CommandResult> reveal_screenshot(Call& call);
runtime::Task<CommandResult> copy_screenshot(Call& call);
runtime::Task<CommandResult> open_screenshot(Call& call);
runtime::Task<CommandResult> share_screenshot(Call& call);
runtime::Task<CommandResult> save_screenshot_as(Call& call);

runtime::Task<CommandResult> get_screenshot_data(Call& call);
runtime::Task<CommandResult> save_annotated_screenshot(Call& call);
runtime::Task<CommandResult> copy_screenshot_text(Call& call);
runtime::Task<CommandResult> pin_screenshot(Call& call);
runtime::Task<CommandResult> unpin_all(Call& call);
runtime::Task<CommandResult> copy_image_data(Call& call);

runtime::Task<CommandResult> get_keystroke_labels(Call& call);
runtime::Task<CommandResult> set_keystrokes(Call& call);
runtime::Task<CommandResult> add_zooms(Call& call);
runtime::Task<CommandResult> use_original_recording(Call& call);

runtime::Task<CommandResult> get_edit_draft(Call& call);
runtime::Task<CommandResult> save_edit_draft(Call& call);
runtime::Task<CommandResult> get_preview_frames(Call& call);

runtime::Task<CommandResult> take_screenshot(Call& call);
runtime::Task<CommandResult> start_scroll_capture(Call& call);
runtime::Task<CommandResult> finish_scroll_capture(Call& call);
runtime::Task<CommandResult> cancel_scroll_capture(Call& call);

}  // namespace kovane::commands::library
