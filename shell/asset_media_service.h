#pragma once

// Library files for the web view's media elements. The web view plays media with GStreamer in its
// own process, and GStreamer has no source for the "asset" scheme: our source element
// (shell/gstreamer/asset_source.cpp) asks this service for a file instead. The service answers
// one request per connection on a Unix socket in the private runtime folder: the request is an
// asset URL and a newline; the answer is an open, read-only descriptor of the file the asset
// protocol would serve for that URL, or nothing (the connection closes) when the scope refuses it.
// The scope stays the one authority over what the page may load.
//
// Threads: start() on the main thread, before the web process is launched; each connection is
// answered on a worker thread of the service (the scope may be read from any thread).

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace kovane::shell {

class AssetScope;

class AssetMediaService {
 public:
  AssetMediaService(const AssetScope& scope, std::filesystem::path socket_path);
  ~AssetMediaService();
  AssetMediaService(const AssetMediaService&) = delete;
  AssetMediaService& operator=(const AssetMediaService&) = delete;

  std::expected<void, std::string> start();
  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  struct Impl;
  const AssetScope& scope_;
  std::filesystem::path socket_path_;
  std::unique_ptr<Impl> impl_;
};

// Points the web process's media player at our plugin: allows the "asset" scheme for media, puts
// `plugin_dir` first on GStreamer's plugin path, turns on the plugin's sound clock tracer
// (shell/gstreamer/sound_clock.cpp) and names the service's socket. Must run before the web process
// starts and before other threads read the environment.
void expose_asset_media(const std::filesystem::path& plugin_dir, const std::filesystem::path& socket_path);

// Where the source element is: beside the program in "gstreamer-1.0" (the build folder), else in
// "lib/kovane-capture/gstreamer-1.0" of the prefix the program is installed in.
std::filesystem::path asset_media_plugin_dir();

}  // namespace kovane::shell
