/*
 * Reads printed lines from an RGB picture with a Tesseract engine made for the call. The languages
 * asked for are narrowed to the installed ones and joined into one engine argument; the engine
 * then gets the picture, recognises it and is walked line by line into pieces of text with boxes.
 * A picture in which no text is found gives an empty list, not an error.
 */
#include "platform/ocr/TesseractReader.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

namespace kovane::native::ocr {
namespace {

std::unexpected<NativeError> recognitionFailed(const std::string& reason) {
  return fail(ErrorCode::internal, "Text could not be read from the image: " + reason);
}

// Tesseract allocates the text it returns with new[], so the default array deleter's job is done
// here explicitly.
struct TextFree {
  void operator()(char* text) const { delete[] text; }
};

// Keeps the order asked for: "deu", "fra", "eng" with only "deu" and "eng" installed gives
// "deu+eng", the form in which Tesseract takes several languages. The result is empty only when
// nothing is installed.
std::string chosenLanguages(const std::vector<std::string>& asked) {
  const auto installed = installedLanguages();
  std::string joined;
  for (const auto& language : asked) {
    if (std::find(installed.begin(), installed.end(), language) == installed.end()) continue;
    if (!joined.empty()) joined += "+";
    joined += language;
  }
  if (!joined.empty()) return joined;
  if (std::find(installed.begin(), installed.end(), "eng") != installed.end()) return "eng";
  return installed.empty() ? std::string() : installed.front();
}

}  // namespace

std::vector<std::string> installedLanguages() {
  tesseract::TessBaseAPI api;
  // Initialising without a language only reads the data folder.
  if (api.Init(nullptr, nullptr, tesseract::OEM_DEFAULT) != 0) return {};
  std::vector<std::string> languages;
  api.GetAvailableLanguagesAsVector(&languages);
  // "osd" is Tesseract's data for orientation and script detection, not a language; left in, it
  // could become the fallback in chosenLanguages().
  languages.erase(std::remove(languages.begin(), languages.end(), "osd"), languages.end());
  api.End();
  return languages;
}

NativeResult<std::vector<TextPiece>> recognizeLines(const image::RgbImage& picture,
                                                    const std::vector<std::string>& languages) {
  const std::string language = chosenLanguages(languages);
  if (language.empty()) return recognitionFailed("no trained language data is installed");
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, language.c_str(), tesseract::OEM_DEFAULT) != 0) {
    return recognitionFailed("the recognition engine could not start");
  }
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(picture.pixels.data(), picture.width, picture.height, 3, picture.width * 3);
  // Screens are about 96 dots an inch; without a figure the engine guesses and complains.
  api.SetSourceResolution(96);
  if (api.Recognize(nullptr) != 0) {
    api.End();
    return recognitionFailed("recognition failed");
  }
  std::vector<TextPiece> pieces;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it) {
    do {
      std::unique_ptr<char[], TextFree> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      // In a do-while loop, continue goes to the condition, so the iterator still moves on.
      if (!text) continue;
      std::string line(text.get());
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (line.empty()) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
      // The engine gives edges, the piece keeps sizes: left 10 and right 110 make a width of 100.
      pieces.push_back({std::move(line), left, top, right - left, bottom - top});
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api.End();
  return pieces;
}

}  // namespace kovane::native::ocr
