/*
 * Runs one blocking curl transfer per call and delivers the body either into a string or to a file
 * descriptor. Both ways go through transfer, which checks the address, sets the limits and hands
 * each piece of the body to on_body. That callback counts the bytes and passes them to the Sink's
 * writer. When it stops a transfer, it leaves the reason in the Sink, where transfer picks the
 * error text.
 */
#include "shell/updater/http_fetch.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "shell/fd_io.h"

namespace kovane::shell::updater {
namespace {

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

bool curl_ready() {
  // The static makes concurrent first calls wait for a single initialisation. A failure is
  // remembered too and not tried again.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Where the body goes, with the count against the cap.
struct Sink {
  // Returns false to stop the transfer.
  std::function<bool(const char*, std::size_t)> write;
  std::uint64_t received = 0;
  std::uint64_t max_bytes = 0;
  // Curl reports the same write error for both kinds of stop, so these two flags keep them apart.
  bool over_cap = false;
  bool write_failed = false;
};

// Returning fewer bytes than were offered makes curl abort. The count is checked before writing,
// so the piece that crosses the cap is dropped whole: with a cap of 65536, 65000 bytes followed by
// 1000 stop at 66000, while exactly 65536 pass.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  sink->received += bytes;
  if (sink->received > sink->max_bytes) {
    sink->over_cap = true;
    return 0;
  }
  if (!sink->write(data, bytes)) {
    sink->write_failed = true;
    return 0;
  }
  return bytes;
}

std::expected<void, std::string> transfer(const std::string& url, const FetchLimits& limits, Sink& sink) {
  if (auto allowed = check_fetchable(url); !allowed) return allowed;
  if (!curl_ready()) return std::unexpected(std::string("the network library could not start"));
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("the network library could not start"));
  // Starts empty, so the end of the function can tell whether curl wrote a reason or its general
  // text for the code is needed.
  char error[CURL_ERROR_SIZE] = {};
  sink.max_bytes = limits.max_bytes;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Keeps curl from using signals for its timeouts, since transfers may run on threads other than
  // the main one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Plain http can stay in this list because check_fetchable has already limited it to this
  // computer. The redirect list has no such host check, so even a local http target is refused
  // there.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Turns answers of 400 and above into errors, so an error page is not delivered as the body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
  // Stops early when the server announces too large a size; on_body covers answers that announce
  // none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kovane-capture-updater");

  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) return {};
  // The Sink's flags are looked at before curl's own text, which would only speak of a failed
  // write.
  if (sink.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(fmt::format("the download is larger than {} bytes", limits.max_bytes));
  }
  if (sink.write_failed) return std::unexpected(std::string("the download could not be stored"));
  return std::unexpected(std::string(error[0] != '\0' ? error : curl_easy_strerror(code)));
}

}  // namespace

std::expected<void, std::string> check_fetchable(std::string_view url) {
  if (!curl_ready()) return std::unexpected(std::string("the network library could not start"));
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  // Curl needs a terminated string, which a string_view does not promise.
  const std::string text(url);
  // Without flags curl does not guess a scheme, so "example.com/file" is refused here.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::unexpected(fmt::format("{} is not an address", url));
  }
  char* raw_scheme = nullptr;
  char* raw_host = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &raw_host, 0);
  // Curl allocates both texts and they must go back through curl_free. A part that is absent stays
  // null and is compared as empty text.
  std::unique_ptr<char, TextDeleter> scheme(raw_scheme);
  std::unique_ptr<char, TextDeleter> host(raw_host);
  const std::string_view scheme_text = scheme ? scheme.get() : "";
  const std::string_view host_text = host ? host.get() : "";
  if (scheme_text == "https") return {};
  // Plain http only to this computer, where nothing travels over a network.
  if (scheme_text == "http" && (host_text == "127.0.0.1" || host_text == "[::1]")) return {};
  return std::unexpected(fmt::format("{} is not an https address", url));
}

std::expected<std::string, std::string> fetch_text(const std::string& url, const FetchLimits& limits) {
  std::string body;
  Sink sink{[&](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  }};
  // A failed transfer discards the part of the body that had already arrived.
  if (auto done = transfer(url, limits, sink); !done) return std::unexpected(done.error());
  return body;
}

std::expected<void, std::string> download_to(const std::string& url, int fd, const FetchLimits& limits) {
  // Pieces written before a failure stay in the file, so its content counts only when this call
  // succeeds. The descriptor remains the caller's to close.
  Sink sink{[fd](const char* data, std::size_t size) { return write_fully(fd, data, size); }};
  return transfer(url, limits, sink);
}

}  // namespace kovane::shell::updater
