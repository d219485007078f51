#include "shell/interface_font.h"

#include <strings.h>

#include <memory>
#include <vector>

namespace kovane::shell {
namespace {

constexpr const char* kInterfaceFamily = "system-ui";

struct PatternRelease {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternRelease>;

std::vector<std::string> families(FcPattern* pattern) {
  std::vector<std::string> names;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(name));
  }
  return names;
}

bool same_family(const std::string& a, const std::string& b) {
  return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

bool interface_font_installed(FcConfig* config) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kInterfaceFamily))) {
    return true;  // nothing known: the page keeps its list
  }
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return true;
  FcDefaultSubstitute(pattern.get());
  // The families that stand for it come before its own name; the desktop's defaults after it.
  std::vector<std::string> standing_for;
  for (const auto& name : families(pattern.get())) {
    standing_for.push_back(name);
    if (same_family(name, kInterfaceFamily)) break;
  }
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(config, pattern.get(), &result));
  if (!match) return false;
  for (const auto& name : families(match.get())) {
    for (const auto& wanted : standing_for) {
      if (same_family(name, wanted)) return true;
    }
  }
  return false;
}

std::string without_interface_font_css() {
  // Over the page's own value, which names the interface font first.
  return ":root { --font-sans: sans-serif !important; }";
}

}  // namespace kovane::shell
