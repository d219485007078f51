/*
 * Checks the content security policies and the step that adds hashes to them. The built-in
 * production and development policies are parsed into directives and compared source by source.
 * Hashes are then merged, first into small policies written here and then into the real one for
 * the index page, where nothing but script-src may change.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/builtin_config.h"
#include "config/content_security.h"
#include "config/context.h"

namespace kovane::config {
namespace {

using Sources = std::vector<std::string>;

TEST(ContentSecurityPolicy, ProductionPolicyHasTheTenDirectivesInOrder) {
  auto config = build_context();
  const auto& policy = config->configuration.app.security.content_security_policy;
  std::vector<CspDirective> expected = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "asset:", "asset://localhost", "data:", "blob:"}},
      {"media-src", {"'self'", "asset:", "asset://localhost", "blob:"}},
      {"font-src", {"'self'", "data:"}},
      {"connect-src", {"'none'"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
  };
  EXPECT_EQ(parse_csp(policy), expected);
  // One line, directives joined by "; ", nothing else.
  EXPECT_EQ(format_csp(expected), policy);
}

TEST(ContentSecurityPolicy, DevelopmentPolicyAllowsTheDevServerOnly) {
  auto config = build_context();
  auto directives = parse_csp(config->configuration.app.security.development_content_security_policy);
  ASSERT_EQ(directives.size(), 8u);
  EXPECT_EQ(directives[1], (CspDirective{"script-src", {"'self'", "'unsafe-inline'"}}));
  EXPECT_EQ(directives[6],
            (CspDirective{"connect-src", {"ws://localhost:1420", "ws://localhost:1421", "http://localhost:1420"}}));
  EXPECT_EQ(directives[7], (CspDirective{"object-src", {"'none'"}}));
  auto production = parse_csp(config->configuration.app.security.content_security_policy);
  // The other five directives, default, style, img, media and font, equal the production ones at
  // the same index. With 1, 6 and 7 checked above, all eight are covered.
  for (std::size_t i : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(directives[i], production[i]);
}

TEST(ContentSecurityPolicy, HashesGoAfterTheExistingSourcesOfTheirDirective) {
  std::vector<CspHash> hashes = {
      {CspHashKind::Script, "'sha256-a'"}, {CspHashKind::Style, "'sha256-s'"}, {CspHashKind::Script, "'sha256-b'"}};
  struct Case {
    const char* name;
    std::string_view policy;
    std::string_view expected;
  };
  // A hash goes only into a directive the policy already has. In the last case there is no
  // style-src, so the style hash is dropped, while the extra blanks and the empty directive
  // between the semicolons disappear.
  const Case cases[] = {
      {"both directives", "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'",
       "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self' 'unsafe-inline' 'sha256-s'"},
      {"no script-src is not invented", "default-src 'self'", "default-src 'self'"},
      {"blanks and empty directives",
       "  script-src   'self' ;; img-src data: ", "script-src 'self' 'sha256-a' 'sha256-b'; img-src data:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(csp_with_hashes(c.policy, hashes), c.expected);
  }
}

TEST(ContentSecurityPolicy, PagePolicyIsProductionPlusEveryScriptHash) {
  auto config = build_context();
  auto page = parse_csp(config->page_policy("/index.html"));
  auto production = parse_csp(config->configuration.app.security.content_security_policy);
  ASSERT_EQ(page.size(), production.size());
  auto hashes = config->assets.page_hashes("/index.html");
  // With no hashes the two policies would be equal and the loop below would prove nothing.
  ASSERT_FALSE(hashes.empty());
  for (std::size_t i = 0; i < page.size(); ++i) {
    SCOPED_TRACE(page[i].name);
    if (page[i].name != "script-src") {
      EXPECT_EQ(page[i], production[i]);
      continue;
    }
    // For script-src the production source 'self' stays first, and the hashes follow in the order
    // page_hashes gives them, so hash h sits at index h + 1.
    ASSERT_EQ(page[i].sources.size(), 1 + hashes.size());
    EXPECT_EQ(page[i].sources.front(), "'self'");
    for (std::size_t h = 0; h < hashes.size(); ++h) EXPECT_EQ(page[i].sources[h + 1], hashes[h].source);
  }
}

}  // namespace
}  // namespace kovane::config
