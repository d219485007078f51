/*
 * Assembles the built-in configuration from constants, the parsed version, the resolved
 * access-control tables, the icon and the embedded assets. The version and the permissions are
 * checked first, and a failure in either prints a message and aborts, so a caller gets a complete
 * configuration. Several strings here have to agree with each other and with the capability,
 * notably the window label and the capability identifier.
 */
#include "config/context.h"

#include <cstdio>
#include <cstdlib>

#include "config/builtin_config.h"
#include "config/capability.h"
#include "config/default_icon.h"

namespace kovane::config {
namespace {

// The application origin is 'self'; library files come through the asset protocol. Commands travel
// over the web view's message channel, which no fetch directive governs, so the page may open no
// connection at all.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: asset://localhost data: blob:; media-src 'self' asset: asset://localhost blob:; "
    "font-src 'self' data:; connect-src 'none'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// Unlike the production policy, this one admits inline scripts and connections to localhost on
// ports 1420 and 1421. Port 1420 is also the one in the development URL below, so the two must
// change together.
constexpr std::string_view kDevelopmentContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: asset://localhost data: blob:; media-src 'self' asset: asset://localhost blob:; "
    "font-src 'self' data:; connect-src ws://localhost:1420 ws://localhost:1421 http://localhost:1420; "
    "object-src 'none'";

constexpr std::string_view kUpdateEndpoint = "https://updates.kovane.app/updates/latest.json";

// Base64 of the minisign public-key file that verifies update packages; the signing key is kept by
// whoever publishes releases, never in this repository.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQURGNURCNkFDQUU3NDhERQpSV1RlU09mS2F0djFyVkF3dVhWQnIzZmRa"
    "U0pxNEZRRlhEV1hrdk5yNWIva0NYVU1MN01ZSytZbgo=";

// Because this does not return, callers may dereference the checked value straight after the test.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "kovane capture: invalid built-in configuration: %s\n", message.c_str());
  std::abort();
}

WindowConfig main_window() {
  WindowConfig w;
  // The capability grants commands to the window pattern "main"; under another label this window's
  // commands would all be refused.
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.size = {1280, 820};
  // The minimum must stay within the initial size above: 980 by 640 against 1280 by 820.
  w.min_size = LogicalSize{980, 640};
  w.center = true;
  w.resizable = w.maximizable = w.minimizable = w.closable = true;
  w.fullscreen = w.maximized = false;
  w.focus = w.focusable = w.visible = w.decorations = true;
  w.title_bar_style = parse_title_bar_style("Overlay");
  w.hidden_title = true;
  w.traffic_light_position = LogicalPosition{18, 22};
  w.transparent = true;
  w.window_effects = WindowEffects{{"sidebar"}, "followsWindowActiveState", std::nullopt, false};
  w.shadow = true;
  w.drag_drop_enabled = true;
  w.incognito = false;
  w.zoom_hotkeys_enabled = false;
  return w;
}

Configuration configuration() {
  Configuration c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kAppVersion);
  c.identifier = "com.kovane.capture";
  c.app.windows.push_back(main_window());
  // Values are positional, in the member order of SecuritySettings: production policy, development
  // policy, empty asset scope, capability identifiers. The identifier repeats the one set in
  // main_window_capability.
  c.app.security = {
      std::string(kContentSecurityPolicy), std::string(kDevelopmentContentSecurityPolicy), {}, {"main-window"}};
  c.build = {"../web/dist", {"http", "localhost", 1420, "/"}};
  c.bundle.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.png"};
  c.bundle.macos_minimum_system_version = "10.13";
  c.bundle.dmg_window_width = 660;
  c.bundle.dmg_window_height = 400;
  // The two icons sit 150 to either side of the middle of the 660-wide window (330 - 150 = 180,
  // 330 + 150 = 480) at the same height, so a new width means moving both.
  c.bundle.dmg_app_position = {180, 170};
  c.bundle.dmg_applications_link_position = {480, 170};
  c.bundle.ios_minimum_system_version = "15.0";
  c.bundle.android_min_sdk_version = 24;
  c.bundle.rpm_release = "1";
  c.bundle.rpm_epoch = 0;
  c.plugins.deep_link.desktop_schemes = {"kovane-capture"};
  // Both values reach the updater section of plugins_json unchanged.
  c.plugins.updater = {{std::string(kUpdateEndpoint)}, std::string(kUpdatePublicKey)};
  return c;
}

}  // namespace

std::unique_ptr<BuiltinConfig> build_context() {
  auto version = SemVer::parse(kAppVersion);
  if (!version) fail("version");
  auto manifests = permission_manifests();
  Capability capability = main_window_capability();
  // The resolved tables own copies of the strings they need, so the manifests and the capability
  // can be local to this function.
  auto acl = Acl::resolve(manifests, std::span(&capability, 1));
  if (!acl) fail(acl.error());

  // The initialisers follow the member order of BuiltinConfig, so reordering its members means
  // reordering these. The icon and the assets only refer to their data, which must live as long as
  // the returned object.
  return std::make_unique<BuiltinConfig>(BuiltinConfig{
      configuration(),
      ProductInfo{std::string(kProductName), *version, "Kovane", "kovane capture \u2014 Record. Capture. Create.",
                  "kovane-capture"},
      WindowIcon{default_icon_rgba()},
      std::move(*acl),
      EmbeddedAssets(embedded_asset_table()),
  });
}

}  // namespace kovane::config
