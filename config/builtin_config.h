#pragma once

// The configuration the program carries inside itself: identity, the main window, the security
// settings, build and bundle values, plugin settings, product information, the default window
// icon, the command access-control list and the embedded web assets. Nothing is read from a
// file; `build_context` (config/context.h) assembles it once.
//
// Threads: built on the start-up thread, then owned by the shell and read-only; every const
// method may be called from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/acl.h"
#include "config/assets.h"
#include "config/content_security.h"
#include "config/semver.h"
#include "config/window_config.h"

namespace kovane::config {

// Origins the shell serves. Library files are "asset://localhost/<encodeURIComponent(path)>".
inline constexpr std::string_view kAppScheme = "kovane";
inline constexpr std::string_view kAppOrigin = "kovane://localhost";
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";

// Files the asset protocol may serve from disk; starts empty and is widened at run time.
struct AssetScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct SecuritySettings {
  std::string content_security_policy;
  // Only while the page comes from the development server; the shipped program never uses it.
  std::string development_content_security_policy;
  AssetScope asset_scope;
  std::vector<std::string> capabilities;  // identifiers of the capabilities in force
};

struct AppSettings {
  std::vector<WindowConfig> windows;
  SecuritySettings security;
};

struct DevServerUrl {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

struct BuildSettings {
  std::string frontend_dist;  // relative to the configuration folder
  DevServerUrl dev_url;
};

struct DiskImagePosition {
  int x = 0;
  int y = 0;
};

// Values for packaging; the running program does not use them.
struct BundleSettings {
  std::vector<std::string> icon_files;
  std::string macos_minimum_system_version;
  int dmg_window_width = 0;
  int dmg_window_height = 0;
  DiskImagePosition dmg_app_position;
  DiskImagePosition dmg_applications_link_position;
  std::string ios_minimum_system_version;
  int android_min_sdk_version = 0;
  std::string rpm_release;
  int rpm_epoch = 0;
};

struct DeepLinkSettings {
  std::vector<std::string> desktop_schemes;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file (comment line and key line)
};

struct PluginSettings {
  DeepLinkSettings deep_link;
  UpdaterSettings updater;
};

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  PluginSettings plugins;
};

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string author;
  std::string description;
  std::string package_name;
};

struct WindowIcon {
  static constexpr std::uint32_t kWidth = 32;
  static constexpr std::uint32_t kHeight = 32;
  std::span<const std::uint8_t> rgba;  // kWidth * kHeight * 4 bytes, rows top to bottom
};

struct BuiltinConfig {
  Configuration configuration;
  ProductInfo product;
  WindowIcon default_icon;
  Acl acl;
  EmbeddedAssets assets;

  // The main window's settings ("main"); nullptr if the configuration has no such window.
  const WindowConfig* window(std::string_view label) const;

  // Whether the main window's own page may invoke `command` (a command key as invoked).
  bool command_allowed(std::string_view window_label, std::string_view command) const;

  // The policy header of a served page: the production policy with the page's hashes appended.
  std::string page_policy(std::string_view page_path) const;

  // The plugin settings as the JSON object {"deep-link": {...}, "updater": {...}}.
  std::string plugins_json() const;
};

}  // namespace kovane::config
