/*
 * Checks that interface_font_installed tells whether a family named for `system-ui` is really
 * there, whatever fonts the machine itself has set up. Each case builds a FontWorld with one font
 * and its own rules, confirms that it loaded, and then asks about that configuration. The folder
 * behind it is removed when the case ends.
 */
#include "shell/interface_font.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace kovane::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct ConfigRelease {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

// A font configuration of the test's own: one folder holding DejaVu Sans, and `rules`.
class FontWorld {
 public:
  explicit FontWorld(const std::string& rules) {
    char name[] = "/tmp/kovane-fonts-XXXXXX";
    // mkdtemp writes the final name over the X's, so `name` has to be a writable array.
    root_ = ::mkdtemp(name);
    fs::create_directories(root_ / "fonts");
    fs::copy_file(kFont, root_ / "fonts" / "DejaVuSans.ttf");
    // `rules` goes in as raw XML. The cache lies in the same temporary folder, so it goes away
    // with the fonts.
    const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>" +
                            (root_ / "fonts").string() + "</dir><cachedir>" + (root_ / "cache").string() +
                            "</cachedir>" + rules + "</fontconfig>";
    config_.reset(FcConfigCreate());
    // Parsing records the font folder and building scans it, so the order matters. A constructor
    // cannot return failure, so the result is kept for loaded().
    loaded_ = FcConfigParseAndLoadFromMemory(config_.get(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) &&
              FcConfigBuildFonts(config_.get());
  }
  ~FontWorld() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  FcConfig* config() const { return config_.get(); }
  bool loaded() const { return loaded_; }

 private:
  fs::path root_;
  std::unique_ptr<FcConfig, ConfigRelease> config_;
  bool loaded_ = false;
};

std::string interfaceFontFor(const std::string& families) {
  return "<alias><family>system-ui</family><prefer>" + families + "</prefer></alias>";
}

TEST(InterfaceFont, IsThereOnlyWhenAFamilyStandingForItIsInstalled) {
  ASSERT_TRUE(fs::exists(kFont)) << "fonts-dejavu-core is not installed";
  struct Case {
    const char* what;
    std::string rules;
    bool installed;
  };
  // In the third row DejaVu Sans is installed but stands for sans-serif, so a fallback that
  // fontconfig could offer must not count as the interface font.
  const Case cases[] = {
      {"its first family installed", interfaceFontFor("<family>DejaVu Sans</family>"), true},
      {"a later family installed", interfaceFontFor("<family>Cantarell</family><family>DejaVu Sans</family>"), true},
      {"none of its families installed",
       interfaceFontFor("<family>Cantarell</family><family>Noto Sans UI</family>") +
           "<alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>",
       false},
      {"no families named for it", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FontWorld world(c.rules);
    ASSERT_TRUE(world.loaded());
    EXPECT_EQ(interface_font_installed(world.config()), c.installed);
  }
}

}  // namespace
}  // namespace kovane::shell
