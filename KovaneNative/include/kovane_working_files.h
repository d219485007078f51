#ifndef KOVANE_WORKING_FILES_H
#define KOVANE_WORKING_FILES_H

/* How the program names the working files it writes beside a user's files while it makes them:
   hidden, unique, and marked with the process that made them, so that the start-up sweep can
   tell what a crash left behind from everything else. C++ only; the native layer's writers and
   the host's share it. */

#ifdef __cplusplus

#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace kovane::working_files {

inline constexpr std::string_view kMarker = ".kovane-";
inline constexpr std::string_view kEnding = ".tmp";
inline constexpr std::size_t kRandomLength = 12;
// Long enough to recognise the file, short enough that the whole name stays under 255 bytes.
inline constexpr std::size_t kNameKept = 180;

// The first bytes of a UTF-8 name, cut before a character that would not fit whole.
inline std::string_view whole_characters(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// ".{target name}.kovane-{maker}-{random}.tmp"; `random` is kRandomLength of [0-9a-z].
inline std::string name_for(std::string_view target_name, pid_t maker, std::string_view random) {
  std::string name = ".";
  name += whole_characters(target_name, kNameKept);
  name += kMarker;
  name += std::to_string(maker);
  name += '-';
  name += random;
  name += kEnding;
  return name;
}

// A new name for a working file of this process beside `target_name`.
inline std::string fresh_name(std::string_view target_name) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[kRandomLength] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      std::random_device device;  // the system's source by another way
      for (; got < sizeof bytes; ++got) bytes[got] = static_cast<unsigned char>(device());
    }
  }
  std::string random;
  for (unsigned char b : bytes) random += kDigits[b % kDigits.size()];
  return name_for(target_name, ::getpid(), random);
}

// The process that made a working file of that name; none when the name is not one.
inline std::optional<pid_t> maker_of(std::string_view name) {
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(kEnding)) return std::nullopt;
  name.remove_suffix(kEnding.size());
  if (name.size() < kRandomLength + 1) return std::nullopt;
  const std::string_view random = name.substr(name.size() - kRandomLength);
  for (char c : random) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return std::nullopt;
  }
  name.remove_suffix(kRandomLength);
  if (!name.ends_with('-')) return std::nullopt;
  name.remove_suffix(1);
  const std::size_t marker = name.rfind(kMarker);
  // The target's own name comes first and is never empty.
  if (marker == std::string_view::npos || marker < 2) return std::nullopt;
  const std::string_view digits = name.substr(marker + kMarker.size());
  if (digits.empty() || digits.size() > 10 || digits.front() == '0') return std::nullopt;
  long long maker = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), maker);
  if (error != std::errc() || end != digits.data() + digits.size() || maker > 0x7fffffff) return std::nullopt;
  return static_cast<pid_t>(maker);
}

}  // namespace kovane::working_files

#endif

#endif
