/*
 * Answers the web view's requests for two schemes. `register_uri_schemes` hands one
 * `SchemeSources` to both handlers: `serve_app` looks a path up in the embedded assets and adds a
 * policy to HTML pages, while `serve_asset` asks the scope for a file on disk and can answer with
 * a part of it. Each exit from a handler answers the request once, through `finish` or
 * `finish_empty`. Headers start in `new_headers` and are given away in `finish`, so a path that
 * drops them instead must release them itself.
 */
#include "shell/uri_schemes.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/builtin_config.h"
#include "shell/asset_scope.h"
#include "shell/bounded_stream.h"
#include "shell/byte_range.h"
#include "shell/content_type.h"
#include "shell/gobject_ptr.h"
#include "shell/shell_log.h"
#include "shell/startup_trace.h"
#include "shell/uri_text.h"

namespace kovane::shell {
namespace {

constexpr std::string_view kTarget = "kovane_shell::protocol";

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Internal Server Error";
  }
}

// The caller owns the result until `finish` takes it. The app's origin is named because a page
// from there that fetches a file of the asset scheme makes a cross-origin request, whose answer it
// may read only with this header.
SoupMessageHeaders* new_headers() {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string origin(config::kAppOrigin);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  return headers;
}

// Sends `stream` (of `length` bytes) with the status, type and headers; takes over `headers`.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            std::string_view content_type, SoupMessageHeaders* headers) {
  GObjectPtr<WebKitURISchemeResponse> response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason_phrase(status));
  if (!content_type.empty()) {
    // Both: the loader reads the response's type, the page's fetch() reads the header.
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_empty(WebKitURISchemeRequest* request, int status, SoupMessageHeaders* headers) {
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
  finish(request, stream.get(), 0, status, "text/plain", headers);
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  const auto* sources = static_cast<const SchemeSources*>(data);
  const std::string path = app_request_path(webkit_uri_scheme_request_get_uri(request), config::kAppOrigin);
  startup_mark("page requests ", path);
  auto asset = sources->config->assets.resolve(path);
  if (!asset) {
    shell_log(spdlog::level::err, kTarget, "Asset `{}` not found and the page is missing", path);
    finish_empty(request, 404, new_headers());
    return;
  }
  if (!asset->missed.empty()) {
    const std::string_view shown = std::string_view(path).substr(1);
    if (asset->path == "/index.html") {
      shell_log(spdlog::level::info, kTarget, "Asset `{}` not found; fallback to index.html", shown);
    } else {
      shell_log(spdlog::level::debug, kTarget, "Asset `{}` not found; fallback to {}", shown, asset->path.substr(1));
    }
  }

  SoupMessageHeaders* headers = new_headers();
  // The policy and the content type follow the path that was found, not the one asked for: a
  // request for `/settings` that falls back to `/index.html` gets that page's policy.
  if (asset->path.ends_with(".html")) {
    const std::string policy = sources->config->page_policy(asset->path);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  // The response streams straight from the decompressed buffer.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  // The vector lives on the heap because WebKit may read the stream after this function has
  // returned. The bytes object owns it and deletes it when the last reference goes, so `bytes`
  // must not be freed here.
  GBytesPtr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
      bytes));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  finish(request, stream.get(), static_cast<gint64>(g_bytes_get_size(body.get())), 200, content_type_for(asset->path),
         headers);
  startup_mark("page served ", path);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* sources = static_cast<const SchemeSources*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Nothing on disk is opened here until the scope has accepted the URI; a refusal carries the
  // status to send.
  auto file = sources->scope->resolve(uri, config::kAssetOrigin);
  if (!file) {
    shell_log(spdlog::level::debug, kTarget, "asset request refused ({}): {}", file.error().status,
              file.error().reason);
    finish_empty(request, file.error().status, new_headers());
    return;
  }

  auto gfile = GObjectPtr<GFile>::adopt(g_file_new_for_path(file->c_str()));
  GError* raw_error = nullptr;
  auto input = GObjectPtr<GFileInputStream>::adopt(g_file_read(gfile.get(), nullptr, &raw_error));
  GErrorPtr error(raw_error);
  struct stat st {};
  // `error` is set only when the open failed. If the file opened but `stat` did not succeed, it is
  // null, hence the second text.
  if (!input || ::stat(file->c_str(), &st) != 0) {
    shell_log(spdlog::level::warn, kTarget, "asset {} could not be opened: {}", file->string(),
              error ? error->message : "stat failed");
    finish_empty(request, 404, new_headers());
    return;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);

  SoupMessageHeaders* headers = new_headers();
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  const std::string_view type = content_type_for(file->native());

  std::optional<std::string_view> range_header;
  if (SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* range = soup_message_headers_get_one(request_headers, "Range")) range_header = range;
  }
  const RangeAnswer answer = answer_range(range_header, size);

  if (std::holds_alternative<Unsatisfiable>(answer)) {
    soup_message_headers_append(headers, "Content-Range", fmt::format("bytes */{}", size).c_str());
    finish_empty(request, 416, headers);
    return;
  }
  if (const auto* span = std::get_if<ByteSpan>(&answer)) {
    if (!g_seekable_seek(G_SEEKABLE(input.get()), static_cast<goffset>(span->first), G_SEEK_SET, nullptr, nullptr)) {
      // These headers never reach `finish`, so they are released here; the 500 answer starts with
      // a fresh set that does not promise ranges.
      soup_message_headers_unref(headers);
      finish_empty(request, 500, new_headers());
      return;
    }
    // `Content-Range` counts both ends: first 100 and last 199 of a 1000-byte file give `bytes
    // 100-199/1000`.
    soup_message_headers_append(headers, "Content-Range",
                                fmt::format("bytes {}-{}/{}", span->first, span->last, size).c_str());
    // After the seek the file stream would run on to the end of the file, so it is wrapped to stop
    // at the span's length, the same number the response announces.
    auto body = GObjectPtr<GInputStream>::adopt(bounded_input_stream_new(G_INPUT_STREAM(input.get()), span->length()));
    finish(request, body.get(), static_cast<gint64>(span->length()), 206, type, headers);
    return;
  }
  finish(request, G_INPUT_STREAM(input.get()), static_cast<gint64>(size), 200, type, headers);
}

}  // namespace

void register_uri_schemes(WebKitWebContext* context, const SchemeSources* sources) {
  // The callback data is an untyped mutable pointer, so const is cast away here and put back in
  // both handlers. No destroy function is passed below: the context does not free `sources`.
  auto* data = const_cast<SchemeSources*>(sources);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {config::kAppScheme, config::kAssetScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(context, std::string(config::kAppScheme).c_str(), serve_app, data, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(config::kAssetScheme).c_str(), serve_asset, data,
                                         nullptr);
}

}  // namespace kovane::shell
