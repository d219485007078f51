/*
 * Pins down the settings built into the program: the main window, the product's identity, the icon
 * and the plugin settings, together with the version parser they rely on. Most tests build the
 * full context and compare its fields with fixed values, so a deliberate change of a setting has
 * to be made here too. The updater key is unpacked through two layers of base64 to check its form.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "config/builtin_config.h"
#include "config/context.h"

namespace kovane::config {
namespace {

// Decodes whole groups of four characters to three bytes each. EVP_DecodeBlock counts the bytes
// that stand for padding as well, so they are taken off afterwards: "QQ==" decodes to three bytes,
// of which one is kept. Malformed text gives an empty string.
std::string decode_base64(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return {};
  out.resize(static_cast<std::size_t>(length) - (text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0));
  return out;
}

TEST(BuiltinConfig, MainWindow) {
  auto config = build_context();
  ASSERT_EQ(config->configuration.app.windows.size(), 1u);
  const WindowConfig* main = config->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(config->window("settings"), nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->size.width, 1280);
  EXPECT_EQ(main->size.height, 820);
  ASSERT_TRUE(main->min_size);
  EXPECT_EQ(main->min_size->width, 980);
  EXPECT_EQ(main->min_size->height, 640);
  // The upper size limit and the position are optional and left unset; the window is centred
  // instead.
  EXPECT_FALSE(main->max_size);
  EXPECT_FALSE(main->position);
  EXPECT_TRUE(main->center);
  EXPECT_TRUE(main->hidden_title);
  EXPECT_EQ(main->title_bar_style, TitleBarStyle::Overlay);
  ASSERT_TRUE(main->traffic_light_position);
  EXPECT_EQ(main->traffic_light_position->x, 18);
  EXPECT_EQ(main->traffic_light_position->y, 22);
  EXPECT_TRUE(main->visible && main->resizable && main->closable && main->decorations);
  EXPECT_FALSE(main->fullscreen || main->maximized || main->always_on_top || main->zoom_hotkeys_enabled);
}

TEST(BuiltinConfig, TitleBarStyleIsReadWithoutRegardToCase) {
  struct Case {
    std::string_view text;
    TitleBarStyle style;
  };
  // Only case is ignored. Blanks are not trimmed, so "overlay " is an unknown style, and unknown
  // or empty text falls back to Visible.
  const Case cases[] = {{"Overlay", TitleBarStyle::Overlay},         {"OVERLAY", TitleBarStyle::Overlay},
                        {"transparent", TitleBarStyle::Transparent}, {"Visible", TitleBarStyle::Visible},
                        {"overlay ", TitleBarStyle::Visible},        {"", TitleBarStyle::Visible}};
  for (const auto& c : cases) EXPECT_EQ(parse_title_bar_style(c.text), c.style) << c.text;
}

TEST(BuiltinConfig, IdentityAndProductInformation) {
  auto config = build_context();
  EXPECT_EQ(config->configuration.product_name, "kovane capture");
  EXPECT_EQ(config->configuration.identifier, "com.kovane.capture");
  // The version is held both as text and in parsed form, and the two have to agree.
  EXPECT_EQ(config->product.version.to_string(), config->configuration.version);
  EXPECT_EQ(config->product.version, (SemVer{0, 7, 0, "", ""}));
  EXPECT_EQ(config->product.description, "kovane capture \u2014 Record. Capture. Create.");
  EXPECT_EQ(config->product.package_name, "kovane-capture");
  EXPECT_TRUE(config->configuration.app.security.asset_scope.allow.empty());
  EXPECT_TRUE(config->configuration.app.security.asset_scope.deny.empty());
  EXPECT_EQ(config->configuration.app.security.capabilities, std::vector<std::string>{"main-window"});
}

TEST(BuiltinConfig, DefaultIconIsRawRgbaWithTransparentCorners) {
  auto config = build_context();
  auto rgba = config->default_icon.rgba;
  // 32 by 32 pixels of four bytes each.
  ASSERT_EQ(rgba.size(), 4096u);
  // Rows follow one another and alpha is the fourth byte of a pixel: for (16, 16) that is (16 * 32
  // + 16) * 4 + 3 = 2115.
  auto alpha = [&](int x, int y) { return rgba[static_cast<std::size_t>((y * 32 + x) * 4 + 3)]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_GT(rgba[(16 * 32 + 16) * 4], 0xC0);  // the red dot in the middle
}

TEST(BuiltinConfig, PluginSettings) {
  auto config = build_context();
  auto plugins = nlohmann::json::parse(config->plugins_json());
  EXPECT_EQ(plugins["deep-link"]["desktop"]["schemes"], nlohmann::json::array({"kovane-capture"}));
  const auto& endpoints = plugins["updater"]["endpoints"];
  ASSERT_EQ(endpoints.size(), 1u);
  std::string endpoint = endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/updates/latest.json"));
  // No placeholder in braces may be left in the address.
  EXPECT_EQ(endpoint.find('{'), std::string::npos);

  // A minisign public-key file: a comment line and an Ed25519 key line ("Ed", key id, 32-byte key).
  std::string pubkey = plugins["updater"]["pubkey"];
  EXPECT_EQ(pubkey.size(), 152u);
  // The setting is the whole key file in base64, and the key line inside it is base64 again, hence
  // the second decoding below.
  std::string file = decode_base64(pubkey);
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key "));
  std::string key_line = file.substr(newline + 1);
  ASSERT_TRUE(key_line.ends_with('\n'));
  // The newline has to go before decoding, which looks for padding at the very end of the text.
  key_line.pop_back();
  std::string key = decode_base64(key_line);
  // 2 bytes for "Ed" and 32 for the key leave 8 for the key id.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(SemVer, ParsesStrictlyAndOrdersByPrecedence) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // Leading zeros are refused in the three numbers and in numeric pre-release parts, as in 01.0.0
  // and 1.0.0-01. A - or + with nothing after it is refused too.
  const Case cases[] = {{"0.7.0", true},        {"1.2.3-beta.1+exp.sha", true},
                        {"10.20.30", true},     {"1.0", false},
                        {"01.0.0", false},      {"1.0.0-01", false},
                        {"1.0.0-", false},      {"1.0.0+", false},
                        {"v1.0.0", false},      {"1.0.0.0", false},
                        {"1.0.0-be ta", false}, {"", false}};
  for (const auto& c : cases) {
    auto v = SemVer::parse(c.text);
    EXPECT_EQ(v.has_value(), c.valid) << c.text;
    if (v) {
      // Printing gives back the text that was parsed, pre-release and build parts included.
      EXPECT_EQ(v->to_string(), c.text);
    }
  }
  // Each is lower than the next.
  const char* ordered[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                           "1.0.0",      "1.0.1"};
  // Numeric parts compare as numbers, so beta.2 comes before beta.11, and they rank below words,
  // so alpha.1 comes before alpha.beta. A pre-release is lower than its release: rc.1 comes before
  // 1.0.0.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SCOPED_TRACE(ordered[i]);
    EXPECT_LT(*SemVer::parse(ordered[i]), *SemVer::parse(ordered[i + 1]));
  }
  // The build part after the + has no say in equality.
  EXPECT_EQ(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b"));
}

}  // namespace
}  // namespace kovane::config
