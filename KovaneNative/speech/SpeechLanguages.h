#pragma once

// The languages captions can be made in on this computer: a fixed table from language ids to the
// speech model each needs (the language text never becomes a path), English names for the ids the
// program knows, and the ids in the form the table uses.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/PocketSphinx.h"

namespace kovane::native {

// A language's speech model and the package that installs it.
struct LanguageModel {
  speech::SpeechModel model;
  std::string_view package;
};

// "en_US" and "en-us" become "en-US": language lower case, a four-letter script in title case, a
// region in upper case, parts joined by hyphens. Text that is no such id comes back as it is.
std::string bcpIdentifier(std::string_view language);

// The English name of an id ("German (Germany)"), or the id itself.
std::string englishName(std::string_view id);

// Where the packages of the speech models put them.
std::filesystem::path defaultModelFolder();

// The ids that have a model here, installed or not.
std::vector<std::string_view> languagesWithModels();

// The model for an id below `modelFolder`, whether installed or not; none for a language with no
// model here.
std::optional<LanguageModel> languageModel(std::string_view id,
                                           const std::filesystem::path& modelFolder = defaultModelFolder());

}  // namespace kovane::native
