/*
 * Answers readText with notSupported, without opening the path or checking the languages.
 */
#include "TextRecognition.h"

#include "NotBuilt.h"

namespace kovane::native {

NativeResult<ReadTextResult> readText(const std::string&, const std::vector<std::string>&) {
  return notBuilt(kTextRecognition);
}

}  // namespace kovane::native
