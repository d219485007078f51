// Minisign keys and signatures: what passes and every way a signature fails.

#include <gtest/gtest.h>

#include <fstream>

#include "shell/support/scratch_dir.h"
#include "shell/support/update_packages.h"
#include "shell/updater/minisign.h"

namespace kovane::shell::updater {
namespace {

using testing::SigningKey;
using testing::to_base64;

// Makes signing keys on the spot and hands their public keys and signature files, intact or
// altered, to the minisign reader and verifier. Reading comes first and refuses text of the wrong
// shape; verify_file then takes the parsed key, the parsed signature and a file on disk, and says
// in words why they don't belong together.
TEST(Minisign, ReadsKeysAndRefusesWhatIsNotOne) {
  SigningKey maker;
  EXPECT_TRUE(read_minisign_key(maker.public_key_setting()));
  struct Case {
    const char* name;
    std::string setting;
  };
  // A setting is the Base64 of a whole key file, a comment line and a key line. The "other
  // algorithm" key has 2 + 40 = 42 bytes, the length of a real minisign key, so only its first two
  // letters are wrong.
  const Case cases[] = {
      {"not base64", "%%%"},
      {"one line", to_base64("untrusted comment: x\n")},
      {"no comment", to_base64("comment\nRWQ=\n")},
      {"short key", to_base64("untrusted comment: x\n" + to_base64("Ed12345678") + "\n")},
      {"other algorithm", to_base64("untrusted comment: x\n" + to_base64("Xx" + std::string(40, 'k')) + "\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read_minisign_key(c.setting));
  }
}

TEST(Minisign, ChecksTheAlgorithmTheKeyTheFileAndTheTrustedComment) {
  SigningKey maker;
  SigningKey stranger;
  const auto key = *read_minisign_key(maker.public_key_setting());
  testing::ScratchDir dir;
  const std::string contents = "the package's bytes\n";
  const auto file = dir / "package.tar.gz";
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before
  // verify_file reads them.
  std::ofstream(file, std::ios::binary) << contents;
  std::string flipped = contents;
  // Turns the space after "the" into "!" (0x20 to 0x21) and keeps the length.
  flipped[3] ^= 0x01;

  // A signature file with one line changed.
  auto with_line = [&](int index, const std::string& replacement) {
    std::string text = maker.signature_file(contents, {});
    std::size_t start = 0;
    // Lines count from 0: for index 2 the start moves past two newlines, to the trusted comment.
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    return to_base64(text.replace(start, end - start, replacement));
  };
  struct Case {
    const char* name;
    std::string signature;
    const char* failure;  // nullptr: verified
  };
  // The file on disk stays the same and the signature varies. In "prehashed named plain" the
  // signature was made over the hash but carries the mark of one made over the bytes themselves,
  // so it can't match.
  const Case cases[] = {
      {"prehashed", maker.signature_setting(contents), nullptr},
      {"plain", maker.signature_setting(contents, {.prehashed = false}), nullptr},
      {"one byte of the file flipped", maker.signature_setting(flipped), "its signature does not match"},
      {"plain, one byte flipped", maker.signature_setting(flipped, {.prehashed = false}),
       "its signature does not match"},
      {"another key", stranger.signature_setting(contents), "it is signed by another key"},
      {"the trusted comment changed", with_line(2, "trusted comment: timestamp:1\tfile:other"),
       "the signature's trusted comment does not match"},
      {"prehashed named plain", maker.signature_setting(contents, {.prehashed = true, .algorithm = "Ed"}),
       "its signature does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto signature = read_minisign_signature(c.signature);
    // Every signature here has to be readable, so that a refusal comes from verify_file.
    ASSERT_TRUE(signature) << signature.error();
    auto verified = verify_file(key, *signature, file);
    if (!c.failure) {
      EXPECT_TRUE(verified) << verified.error();
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(), c.failure);
    }
  }
}

TEST(Minisign, RefusesDamagedSignatureFiles) {
  SigningKey maker;
  const std::string good = maker.signature_file("x", {});
  const auto lines = [&] {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Needs each line of the text, the last one too, to end in a newline, because the next start
    // is worked out from where it was found.
    while (start < good.size()) {
      const auto end = good.find('\n', start);
      out.push_back(good.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }();
  struct Case {
    const char* name;
    std::string setting;
  };
  // No key or file is involved: the shape alone must be refused. Forty characters of Base64 give
  // 30 bytes, where a minisign signature line holds 74.
  const Case cases[] = {
      {"not base64", "@@@"},
      {"three lines", to_base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n")},
      {"no trusted comment", to_base64(lines[0] + "\n" + lines[1] + "\ncomment\n" + lines[3] + "\n")},
      {"signature cut short", to_base64(lines[0] + "\n" + lines[1].substr(0, 40) + "\n" + lines[2] + "\n" + lines[3])},
      {"unknown algorithm", maker.signature_setting("x", {.algorithm = "Zz"})},
      {"global signature cut short", to_base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\nAAAA\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read_minisign_signature(c.setting));
  }
}

}  // namespace
}  // namespace kovane::shell::updater
