#pragma once

// Captions made on this computer from a recording's sound: the host's side of a transcription job
// (one per recording at a time, found by its job identifier for progress and cancellation), the
// languages captions can be made in, and the stored transcript it leaves.

#include <optional>
#include <string>
#include <vector>

#include "captions/captions.h"
#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::ondevice {

struct CaptionLanguage {
  std::string id;
  std::string name;
  std::string status;  // "installed", "not_installed" or "unsupported"
};

struct CaptionLanguages {
  std::vector<CaptionLanguage> languages;
  std::optional<std::string> default_id;
};

// InvalidState with the way to turn them on when captions are off in the settings.
AppStatus check_captions_on(const Core& core);

// {"languages":[{"id","name","status"}…],"default_id":text or null}.
std::string serialize_caption_languages(const CaptionLanguages& languages);

// The transcript stored from the recording's sound in `language` (none: the setting's, else the
// native default). Lasts as long as the recognition does.
runtime::Task<AppResult<captions::Transcript>> transcribe(CoreRef core, std::string recording_id,
                                                          std::optional<std::string> language);

// The languages the native speech service offers, in its order.
runtime::Task<AppResult<CaptionLanguages>> caption_languages(CoreRef core);

// Asks the native service to stop the recording's running job; the job ends its own entry.
runtime::Task<AppStatus> cancel_transcription(CoreRef core, std::string recording_id);

}  // namespace kovane::ondevice
