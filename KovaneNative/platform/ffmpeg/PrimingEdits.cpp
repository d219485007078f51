/*
 * Builds and reads MP4 edit lists of a single entry, and adds them to the index at the start of a
 * movie file. skipPrimingInFirstIndex needs ftyp, moov and free boxes back to back from offset 0;
 * it rebuilds moov in memory, with an edit from oneEdit in each track that has a start above 0,
 * and writes it back over part of the free box. soleEditStart reads such a list back.
 */
#include "platform/ffmpeg/PrimingEdits.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ffmpeg/IndexInPlace.h"

namespace kovane::native::ffmpeg {
namespace {

NativeError editFailed(const std::string& why) {
  return NativeError(ErrorCode::encoderInitializationFailed, "The writer could not start: " + why);
}

// The top-level box that starts at `at`, from its header.
std::optional<mp4::Box> boxAt(int fd, std::uint64_t at) {
  const auto head = mp4::readAt(fd, at, 8);
  if (!head) return std::nullopt;
  const std::uint32_t size = mp4::read32(head->data());
  // This also turns away the special sizes 0 (to the end of the file) and 1 (a 64-bit size
  // follows), so the header is 8 bytes.
  if (size < 8) return std::nullopt;
  return mp4::Box{std::string(reinterpret_cast<const char*>(head->data() + 4), 4), at, size, 8};
}

}  // namespace

mp4::Bytes oneEdit(std::uint64_t shown, std::uint64_t mediaStart) {
  // Version 0 stores the start as a signed number, so its limit is half that of the length: a
  // start of 2147483648 already needs version 1.
  const bool wide = shown > UINT32_MAX || mediaStart > INT32_MAX;
  mp4::Bytes elst;
  mp4::put32(elst, wide ? 0x01000000 : 0);  // version, no flags
  mp4::put32(elst, 1);
  if (wide) {
    mp4::put64(elst, shown);
    mp4::put64(elst, mediaStart);
  } else {
    mp4::put32(elst, static_cast<std::uint32_t>(shown));
    mp4::put32(elst, static_cast<std::uint32_t>(mediaStart));
  }
  mp4::put32(elst, 0x00010000);  // played at rate 1
  return mp4::boxOf("edts", mp4::boxOf("elst", elst));
}

std::optional<std::uint64_t> soleEditStart(const mp4::Bytes& data, const mp4::Box& edts) {
  const auto lists = mp4::boxesIn(data, edts.body(), edts.end());
  if (!lists || lists->size() != 1 || (*lists)[0].type != "elst") return std::nullopt;
  const mp4::Box& elst = (*lists)[0];
  const std::uint8_t* e = data.data() + elst.body();
  if (elst.size < elst.header + 8 || mp4::read32(e + 4) != 1) return std::nullopt;
  const bool wide = e[0] == 1;
  // An entry takes 12 bytes in version 0 (4 + 4 + 4) and 20 in version 1 (8 + 8 + 4), after 8
  // bytes of version, flags and count.
  if (elst.size < elst.header + 8 + (wide ? 20 : 12)) return std::nullopt;
  const std::uint8_t* entry = e + 8;
  // The 32-bit start is sign-extended, so the -1 of an empty edit stays negative and is refused
  // below.
  const std::int64_t start =
      wide ? static_cast<std::int64_t>(mp4::read64(entry + 8)) : static_cast<std::int32_t>(mp4::read32(entry + 4));
  const std::uint32_t rate = mp4::read32(entry + (wide ? 16 : 8));
  if (start < 0 || rate != 0x00010000) return std::nullopt;
  return static_cast<std::uint64_t>(start);
}

NativeStatus skipPrimingInFirstIndex(int fd, const std::vector<std::int64_t>& mediaStarts) {
  const auto ftyp = boxAt(fd, 0);
  const auto moovBox = ftyp ? boxAt(fd, ftyp->end()) : std::nullopt;
  const auto room = moovBox ? boxAt(fd, moovBox->end()) : std::nullopt;
  if (!room || ftyp->type != "ftyp" || moovBox->type != "moov" || room->type != "free") {
    return std::unexpected(editFailed("its first index is not where it was written"));
  }
  // Read from offset 0, not from moov, so that the boxes' file offsets also index these bytes.
  auto moov = mp4::readAt(fd, 0, moovBox->end());
  if (!moov) return std::unexpected(editFailed(std::strerror(errno)));
  const auto children = mp4::boxesIn(*moov, moovBox->body(), moovBox->end());
  if (!children) return std::unexpected(editFailed("its first index cannot be read"));
  mp4::Bytes body;
  std::size_t track = 0;
  for (const auto& child : *children) {
    if (child.type != "trak") {
      mp4::keepBox(body, *moov, child);
      continue;
    }
    const std::int64_t start = track < mediaStarts.size() ? mediaStarts[track] : 0;
    ++track;
    const auto parts = mp4::boxesIn(*moov, child.body(), child.end());
    if (!parts || mp4::find(*parts, "edts") != nullptr) return std::unexpected(editFailed("a track already has edits"));
    mp4::Bytes trak;
    for (const auto& part : *parts) {
      mp4::keepBox(trak, *moov, part);
      if (part.type == "tkhd" && start > 0) {
        const mp4::Bytes edit = oneEdit(0, static_cast<std::uint64_t>(start));
        trak.insert(trak.end(), edit.begin(), edit.end());
      }
    }
    const mp4::Bytes box = mp4::boxOf("trak", trak);
    body.insert(body.end(), box.begin(), box.end());
  }
  const mp4::Bytes index = mp4::boxOf("moov", body);
  // A version 0 edit adds 36 bytes: two box headers of 8, then 8 and 12 for the list.
  const std::uint64_t grown = index.size() - moovBox->size;
  if (grown == 0) return {};
  // The room keeps its mark at its new start, and most of its size.
  if (room->size < grown + kIndexRoomBytes / 2) return std::unexpected(editFailed("no room for the edits"));
  // Read before the writes below, because the longer index overwrites the place where these bytes
  // lie now.
  auto mark = mp4::readAt(fd, room->body(), room->size - room->header < 64 ? room->size - room->header : 64);
  if (!mark) return std::unexpected(editFailed(std::strerror(errno)));
  mp4::Bytes shrunk;
  // The start rises by what the size loses, so the end stays put: 65536 bytes at 1000, grown by
  // 36, become 65500 at 1036.
  mp4::put32(shrunk, static_cast<std::uint32_t>(room->size - grown));
  shrunk.insert(shrunk.end(), {'f', 'r', 'e', 'e'});
  shrunk.insert(shrunk.end(), mark->begin(), mark->end());
  // The new free header lands inside the old free box, so until the second write the old boxes
  // still follow one another. That write then covers the old free header.
  if (!mp4::writeAt(fd, room->start + grown, shrunk.data(), shrunk.size()) ||
      !mp4::writeAt(fd, moovBox->start, index.data(), index.size())) {
    return std::unexpected(editFailed(std::strerror(errno)));
  }
  return {};
}

}  // namespace kovane::native::ffmpeg
