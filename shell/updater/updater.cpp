/*
 * Carries an update from settings to a program ready to be swapped in. Settings come from a file
 * or the built-in values, and create() turns them into an Updater only if they hold up. check()
 * fetches the feed and compares versions; stage() downloads, verifies, unpacks and test-runs the
 * package, and returns a StagedProgram whose replace_target() does the swap. Files on disk belong
 * to objects that delete them on destruction, so a failed step needs no cleanup of its own.
 * remove_leftovers() deals with what a run that was cut short could not delete.
 */
#include "shell/updater/updater.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/context.h"
#include "kovane_working_files.h"
#include "shell/app_dirs.h"
#include "shell/bounded_json.h"
#include "shell/unique_fd.h"
#include "shell/updater/install_location.h"
#include "shell/updater/update_archive.h"
#include "shell/updater/version_probe.h"

namespace kovane::shell::updater {
namespace {

constexpr std::string_view kSettingsFile = "updater.json";
// Names new packages and also picks the ones remove_leftovers() deletes; after a change, files
// with the old prefix stay behind.
constexpr std::string_view kPackagePrefix = "package-";
// The one file a package holds.
constexpr std::string_view kProgramMember = "kovane-capture";

// A package file of its own in the private folder, removed when done.
class PackageFile {
 public:
  // mkostemp overwrites the six X in place, so they must end the name and `path_` must be
  // writable.
  explicit PackageFile(const std::filesystem::path& dir)
      : path_((dir / fmt::format("{}XXXXXX", kPackagePrefix)).string()) {
    fd_.reset(::mkostemp(path_.data(), O_CLOEXEC));  // O_EXCL
    created_ = static_cast<bool>(fd_);
  }
  // Runs after a successful stage() too, since the package is of no use once unpacked.
  ~PackageFile() {
    if (created_) ::unlink(path_.c_str());
  }
  bool created() const { return created_; }
  int fd() const { return fd_.get(); }
  std::filesystem::path path() const { return path_; }
  int close() { return fd_.close(); }

 private:
  std::string path_;
  UniqueFd fd_;
  bool created_ = false;
};

}  // namespace

std::expected<UpdaterSettings, std::string> read_updater_settings(const std::filesystem::path& config_dir,
                                                                  const UpdaterSettings& builtin) {
  if (config_dir.empty()) return builtin;
  const auto file = config_dir / kSettingsFile;
  std::error_code ec;
  // Only a file that is surely absent selects `builtin`. If the lookup itself fails, `ec` is set
  // and the code goes on to the open, which reports a file it cannot read.
  if (!std::filesystem::exists(file, ec) && !ec) return builtin;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("{} cannot be read", file.string()));
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const auto json = parse_bounded_json(text).value_or(nullptr);
  auto bad = [&](std::string_view why) { return std::unexpected(fmt::format("{}: {}", file.string(), why)); };
  if (!json.is_object()) return bad("not a JSON object");
  // Starts empty, not from `builtin`, so an endpoint from the file is never paired with the
  // built-in key. The number of endpoints is left to create().
  UpdaterSettings settings;
  auto endpoints = json.find("endpoints");
  if (endpoints == json.end() || !endpoints->is_array()) return bad("\"endpoints\" is not a list");
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return bad("an endpoint is not text");
    settings.endpoints.push_back(endpoint.get<std::string>());
  }
  auto pubkey = json.find("pubkey");
  if (pubkey == json.end() || !pubkey->is_string()) return bad("\"pubkey\" is not text");
  settings.pubkey = pubkey->get<std::string>();
  return settings;
}

StagedProgram::StagedProgram(std::filesystem::path file, std::filesystem::path target)
    : file_(std::move(file)), target_(std::move(target)) {}

// A moved-from path has no guaranteed value. The exchange makes it empty, so that the other
// object's destructor does not unlink the file this one now owns.
StagedProgram::StagedProgram(StagedProgram&& other) noexcept
    : file_(std::exchange(other.file_, {})), target_(std::move(other.target_)) {}

StagedProgram& StagedProgram::operator=(StagedProgram&& other) noexcept {
  // Without this test a self-move would delete the staged file.
  if (this != &other) {
    if (!file_.empty()) ::unlink(file_.c_str());
    file_ = std::exchange(other.file_, {});
    target_ = std::move(other.target_);
  }
  return *this;
}

StagedProgram::~StagedProgram() {
  // An empty `file_` means there is nothing to delete: default-built, moved from, or already
  // renamed over the target.
  if (!file_.empty()) ::unlink(file_.c_str());
}

std::expected<void, std::string> StagedProgram::replace_target() {
  if (::rename(file_.c_str(), target_.c_str()) != 0) {
    return std::unexpected(fmt::format("the program could not be replaced: {}", std::strerror(errno)));
  }
  // The temporary name is gone after the rename. On failure `file_` stays set, so the destructor
  // still removes the new program.
  file_.clear();
  return {};
}

Updater::Updater(UpdaterContext context, MinisignKey key) : context_(std::move(context)), key_(key) {}

std::expected<Updater, std::string> Updater::create(UpdaterContext context) {
  if (context.settings.endpoints.size() != 1) {
    return std::unexpected(
        fmt::format("the updater needs exactly one endpoint, not {}", context.settings.endpoints.size()));
  }
  if (auto allowed = check_fetchable(context.settings.endpoints.front()); !allowed) {
    return std::unexpected(allowed.error());
  }
  if (context.settings.pubkey.size() != 152) {
    return std::unexpected(std::string("the updater's public key is not a minisign public key"));
  }
  auto key = read_minisign_key(context.settings.pubkey);
  if (!key) return std::unexpected(key.error());
  // The constructor is private, so the other methods can rely on there being exactly one endpoint
  // and a decoded key.
  return Updater(std::move(context), *key);
}

std::expected<std::optional<UpdateFeed>, std::string> Updater::check() const {
  auto running = config::SemVer::parse(context_.current_version);
  if (!running)
    return std::unexpected(fmt::format("the running version {} is not a version", context_.current_version));
  auto text = fetch_text(context_.settings.endpoints.front(), context_.limits.feed);
  if (!text) return std::unexpected(text.error());
  auto feed = read_update_feed(*text, context_.platform);
  if (!feed) return std::unexpected(feed.error());
  // Only a strictly newer version counts: when 0.7.0 runs, a feed with 0.7.0 or 0.6.9 gives an
  // empty optional, which is not an error.
  if (!(feed->semver > *running)) return std::optional<UpdateFeed>{};
  return std::optional<UpdateFeed>(std::move(*feed));
}

std::expected<void, std::string> Updater::check_replaceable() const {
  // The qualified name is needed: inside the class, the plain name finds this member, which takes
  // no argument.
  return updater::check_replaceable(context_.program);
}

std::expected<StagedProgram, std::string> Updater::stage(const UpdateFeed& update) const {
  // Decoded first, so a malformed signature costs no download.
  auto signature = read_minisign_signature(update.signature);
  if (!signature) return std::unexpected(signature.error());
  if (auto made = ensure_private_dir(context_.download_dir); !made) return std::unexpected(made.error());

  PackageFile package(context_.download_dir);
  if (!package.created()) {
    return std::unexpected(fmt::format("the package cannot be stored: {}", std::strerror(errno)));
  }
  if (auto downloaded = download_to(update.url, package.fd(), context_.limits.download); !downloaded) {
    return std::unexpected(fmt::format("the download failed: {}", downloaded.error()));
  }
  // The close is checked because a delayed write error may show up only here. The steps below open
  // the package again by its path.
  if (package.close() != 0)
    return std::unexpected(fmt::format("the package cannot be stored: {}", std::strerror(errno)));
  // Nothing downloaded is unpacked, let alone run, before its signature is checked.
  if (auto verified = verify_file(key_, *signature, package.path()); !verified) {
    return std::unexpected(fmt::format("the package is not signed by the maker: {}", verified.error()));
  }
  auto unpacked =
      unpack_single_file(package.path(), kProgramMember, context_.program, context_.limits.max_program_bytes);
  if (!unpacked) return std::unexpected(unpacked.error());
  // Takes ownership before the probe, so a program that fails it is deleted on return.
  StagedProgram staged(*unpacked, context_.program);

  auto answer = probe_version(staged.file(), context_.limits.version_probe);
  if (!answer) return std::unexpected(fmt::format("the new program does not start: {}", answer.error()));
  // An older package also has a valid signature. If the feed announces 0.8.0 but the package holds
  // 0.7.0, only this comparison notices.
  if (*answer != config::version_line(update.version)) {
    return std::unexpected(fmt::format("the new program says \"{}\" instead of version {}", *answer, update.version));
  }
  return staged;
}

// Package names do not tell who made them, so a download in progress would be deleted as well;
// call this before stage() starts one. Errors are ignored, and a folder that cannot be opened is
// treated as empty.
void Updater::remove_leftovers(const std::filesystem::path& download_dir, const std::filesystem::path& program) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(download_dir, ec)) {
    if (entry.path().filename().string().starts_with(kPackagePrefix)) std::filesystem::remove(entry.path(), ec);
  }
  // Programs unpacked beside this one by a run that ended before it used them: working files of
  // this program's name whose maker is gone.
  const std::string own = "." + program.filename().string() + std::string(working_files::kMarker);
  for (const auto& entry : std::filesystem::directory_iterator(program.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    const auto maker = working_files::maker_of(name);
    if (!maker || !name.starts_with(own) || *maker == ::getpid()) continue;
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves that the
    // maker is gone; EPERM means it runs under another user, so its file stays.
    if (::kill(*maker, 0) != 0 && errno == ESRCH) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace kovane::shell::updater
