/*
 * Turns language text into a uniform id, then looks that id up for an English name or a speech
 * model. Both lookups compare exactly, case included, so text from outside has to go through
 * bcpIdentifier first. Only the name table is broad: a name here does not mean that the language
 * can be recognised.
 */
#include "speech/SpeechLanguages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace kovane::native {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kNames{{
    {"ar-SA", "Arabic (Saudi Arabia)"},    {"de-AT", "German (Austria)"},     {"de-CH", "German (Switzerland)"},
    {"de-DE", "German (Germany)"},         {"en-AU", "English (Australia)"},  {"en-CA", "English (Canada)"},
    {"en-GB", "English (United Kingdom)"}, {"en-IN", "English (India)"},      {"en-US", "English (United States)"},
    {"es-ES", "Spanish (Spain)"},          {"es-MX", "Spanish (Mexico)"},     {"fr-CA", "French (Canada)"},
    {"fr-FR", "French (France)"},          {"hi-IN", "Hindi (India)"},        {"it-IT", "Italian (Italy)"},
    {"ja-JP", "Japanese (Japan)"},         {"ko-KR", "Korean (South Korea)"}, {"ml-IN", "Malayalam (India)"},
    {"nl-NL", "Dutch (Netherlands)"},      {"pt-BR", "Portuguese (Brazil)"},  {"pt-PT", "Portuguese (Portugal)"},
    {"ru-RU", "Russian (Russia)"},         {"ta-IN", "Tamil (India)"},        {"zh-CN", "Chinese (China mainland)"},
}};

// Debian's PocketSphinx models; only American English is packaged.
constexpr std::string_view kModelFolder = "/usr/share/pocketsphinx/model";

bool allLetters(std::string_view part) {
  // The unsigned char parameter matters: std::isalpha is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalpha(c); });
}

}  // namespace

// Splits at hyphens and underscores, then sets the case of a part by its place and length:
// "zh_hans_cn" gives "zh-Hans-CN", and "es-419" keeps its digits.
std::string bcpIdentifier(std::string_view language) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : language) {
    if (c == '-' || c == '_') {
      parts.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next part is
      // gathered.
      current.clear();
    } else {
      current += c;
    }
  }
  // The last part has no separator after it. This also leaves at least one part for empty text, so
  // front() below is valid.
  parts.push_back(std::move(current));
  if (!allLetters(parts.front())) return std::string(language);
  std::string id;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
    // A doubled or trailing separator, as in "en--us", hands back the whole input, not the
    // half-built id.
    if (part.empty()) return std::string(language);
    for (auto& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (i > 0 && part.size() == 4 && allLetters(part)) {
      part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    } else if (i > 0 && part.size() == 2 && allLetters(part)) {
      for (auto& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (i > 0) id += '-';
    id += part;
  }
  return id;
}

std::string englishName(std::string_view id) {
  for (const auto& [known, name] : kNames) {
    if (known == id) return std::string(name);
  }
  return std::string(id);
}

std::filesystem::path defaultModelFolder() {
  return kModelFolder;
}

std::vector<std::string_view> languagesWithModels() {
  return {"en-US"};
}

std::optional<LanguageModel> languageModel(std::string_view id, const std::filesystem::path& modelFolder) {
  // An exact match: "en-us" gets no model until bcpIdentifier has made it "en-US".
  if (id != "en-US") return std::nullopt;
  const std::filesystem::path root = modelFolder / "en-us";
  return LanguageModel{{root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"}, "pocketsphinx-en-us"};
}

}  // namespace kovane::native
