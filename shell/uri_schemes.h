#pragma once

// The two URI schemes of the web view: "kovane" serves the embedded web user interface and
// "asset" serves library files inside the asset scope. Both are secure and CORS-enabled.
//
// Threads: requests arrive on the main thread.

#include <webkit2/webkit2.h>

namespace kovane::config {
struct BuiltinConfig;
}

namespace kovane::shell {

class AssetScope;

struct SchemeSources {
  const config::BuiltinConfig* config = nullptr;
  const AssetScope* scope = nullptr;
};

// `sources` must outlive the context.
void register_uri_schemes(WebKitWebContext* context, const SchemeSources* sources);

}  // namespace kovane::shell
