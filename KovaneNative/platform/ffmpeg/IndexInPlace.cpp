#include "platform/ffmpeg/IndexInPlace.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mathematics.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/Log.h"
#include "platform/ffmpeg/Mp4Boxes.h"
#include "platform/ffmpeg/PrimingEdits.h"
#include "platform/ffmpeg/SilentTrack.h"

namespace kovane::native::ffmpeg {
namespace {

// What the room says at its start, so that only a room this writer kept is ever written over.
constexpr std::string_view kRoomMark = "kovane capture: room for the index";

NativeError refused(const std::string& why) {
  return NativeError(ErrorCode::recordingFailed, "the index cannot be written in place: " + why);
}

// The movie file, read and written at offsets.
class MovieFile {
 public:
  explicit MovieFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
  ~MovieFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  bool open() const { return fd_ >= 0; }
  std::optional<mp4::Bytes> read(std::uint64_t at, std::uint64_t size) const { return mp4::readAt(fd_, at, size); }
  bool write(std::uint64_t at, const std::uint8_t* data, std::size_t size) const {
    return mp4::writeAt(fd_, at, data, size);
  }
  bool retype(const mp4::Box& box, std::string_view type) const {
    return write(box.start + 4, reinterpret_cast<const std::uint8_t*>(type.data()), 4);
  }
  bool sync() const { return ::fsync(fd_) == 0; }
  std::optional<std::uint64_t> size() const {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
  }

  // The top-level boxes from the start to the end of the file.
  std::optional<std::vector<mp4::Box>> topLevel() const {
    const auto fileSize = size();
    if (!fileSize) return std::nullopt;
    std::vector<mp4::Box> out;
    for (std::uint64_t at = 0; at < *fileSize;) {
      const auto head = read(at, std::min<std::uint64_t>(16, *fileSize - at));
      if (!head || head->size() < 8) return std::nullopt;
      mp4::Box box{std::string(reinterpret_cast<const char*>(head->data() + 4), 4), at, mp4::read32(head->data()), 8};
      if (box.size == 1) {
        if (head->size() < 16) return std::nullopt;
        box.size = mp4::read64(head->data() + 8);
        box.header = 16;
      } else if (box.size == 0) {
        box.size = *fileSize - at;
      }
      if (box.size < box.header || box.size > *fileSize - at) return std::nullopt;
      out.push_back(box);
      at += box.size;
    }
    return out;
  }

 private:
  int fd_ = -1;
};

// One track's samples as the fragments give them, in order.
struct Track {
  std::uint32_t id = 0;
  // The defaults the movie's first index gives for its fragments.
  std::uint32_t defaultDescription = 1;
  std::uint32_t defaultDuration = 0;
  std::uint32_t defaultSize = 0;
  std::uint32_t defaultFlags = 0;

  std::vector<std::uint32_t> sizes;
  std::vector<std::uint32_t> durations;
  std::vector<std::int32_t> offsets;  // composition minus decoding time
  std::vector<std::uint32_t> syncs;   // numbers (from 1) of the samples that start a picture anew
  std::vector<std::pair<std::uint64_t, std::uint32_t>> chunks;  // where in the file, how many samples
  std::uint64_t decodeEnd = 0;
  bool shifted = false;  // some composition offset is not 0
  bool negative = false;

  // From the first index.
  std::uint32_t scale = 0;                 // the media's time scale
  std::optional<std::uint64_t> editStart;  // where its one edit starts the media (an encoder's priming)
  std::string handler;                     // "vide", "soun"
  std::string entry;                       // the sample description's format: "avc1", "mp4a"
  int channels = 2;                        // of a sound track

  // The media's length as its edit shows it, in its time scale; below 0 while the priming is not over.
  std::int64_t shown() const {
    return static_cast<std::int64_t>(decodeEnd) - static_cast<std::int64_t>(editStart.value_or(0));
  }
};

constexpr std::uint32_t kNonSync = 0x10000;

// Reads one track fragment of the fragment at `moofStart`; `dataEnd` is where the previous track
// fragment's data ended (the base of one that names none).
std::optional<std::string> readTrackFragment(const mp4::Bytes& moof, const mp4::Box& traf, std::uint64_t moofStart,
                                             std::vector<Track>& tracks, std::uint64_t& dataEnd) {
  const auto children = mp4::boxesIn(moof, traf.body(), traf.end());
  if (!children) return "a track fragment that cannot be read";
  const mp4::Box* tfhd = mp4::find(*children, "tfhd");
  if (tfhd == nullptr || tfhd->size < tfhd->header + 8) return "a track fragment without its header";
  const std::uint8_t* h = moof.data() + tfhd->body();
  const std::uint32_t flags = mp4::read32(h) & 0xffffff;
  Track* track = nullptr;
  for (auto& candidate : tracks) {
    if (candidate.id == mp4::read32(h + 4)) track = &candidate;
  }
  if (track == nullptr) return "a fragment of an unknown track";
  std::uint64_t at = 8;
  const auto field32 = [&]() -> std::optional<std::uint32_t> {
    if (tfhd->body() + at + 4 > tfhd->end()) return std::nullopt;
    const std::uint32_t v = mp4::read32(h + at);
    at += 4;
    return v;
  };
  // Without a base of its own, a track fragment's data follows the previous one's (the first's
  // follows the fragment's start).
  std::uint64_t base = (flags & 0x20000) != 0 ? moofStart : dataEnd;
  if ((flags & 0x1) != 0) {
    if (tfhd->body() + at + 8 > tfhd->end()) return "a short track fragment header";
    base = mp4::read64(h + at);
    at += 8;
  }
  std::uint32_t description = track->defaultDescription;
  std::uint32_t duration = track->defaultDuration;
  std::uint32_t size = track->defaultSize;
  std::uint32_t sampleFlags = track->defaultFlags;
  for (const auto& [bit, field] : {std::pair{0x2u, &description}, std::pair{0x8u, &duration}, std::pair{0x10u, &size},
                                   std::pair{0x20u, &sampleFlags}}) {
    if ((flags & bit) == 0) continue;
    const auto v = field32();
    if (!v) return "a short track fragment header";
    *field = *v;
  }
  if (description != 1) return "a second sample description";
  std::uint64_t next = base;

  for (const auto& child : *children) {
    if (child.type == "tfhd") continue;
    if (child.type == "tfdt") {
      if (child.size < child.header + 8) return "a short decode time";
      const std::uint8_t* t = moof.data() + child.body();
      const std::uint64_t decode =
          t[0] == 1 ? (child.size < child.header + 12 ? 0 : mp4::read64(t + 4)) : mp4::read32(t + 4);
      if (decode < track->decodeEnd || (track->sizes.empty() && decode != 0)) return "fragments out of time";
      if (decode - track->decodeEnd > UINT32_MAX - (track->durations.empty() ? 0 : track->durations.back())) {
        return "a gap too long";
      }
      // A gap before this fragment: the sample before it lasts until it starts.
      if (decode > track->decodeEnd) track->durations.back() += static_cast<std::uint32_t>(decode - track->decodeEnd);
      track->decodeEnd = decode;
      continue;
    }
    if (child.type != "trun") return "a track fragment holding " + child.type;
    const std::uint8_t* r = moof.data() + child.body();
    const std::uint64_t length = child.size - child.header;
    if (length < 8) return "a short run";
    const std::uint8_t version = r[0];
    const std::uint32_t runFlags = mp4::read32(r) & 0xffffff;
    const std::uint32_t count = mp4::read32(r + 4);
    std::uint64_t p = 8;
    // A run without an offset follows the previous run's data.
    std::uint64_t position = next;
    if ((runFlags & 0x1) != 0) {
      if (p + 4 > length) return "a short run";
      position =
          base + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(mp4::read32(r + p))));
      p += 4;
    }
    std::optional<std::uint32_t> firstFlags;
    if ((runFlags & 0x4) != 0) {
      if (p + 4 > length) return "a short run";
      firstFlags = mp4::read32(r + p);
      p += 4;
    }
    const int perSample =
        ((runFlags & 0x100) != 0) + ((runFlags & 0x200) != 0) + ((runFlags & 0x400) != 0) + ((runFlags & 0x800) != 0);
    if (p + std::uint64_t{count} * perSample * 4 > length) return "a short run";
    std::uint64_t bytes = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t d = duration;
      std::uint32_t s = size;
      std::uint32_t f = i == 0 && firstFlags ? *firstFlags : sampleFlags;
      std::int32_t c = 0;
      if ((runFlags & 0x100) != 0) d = mp4::read32(r + p), p += 4;
      if ((runFlags & 0x200) != 0) s = mp4::read32(r + p), p += 4;
      if ((runFlags & 0x400) != 0) f = mp4::read32(r + p), p += 4;
      if ((runFlags & 0x800) != 0) {
        const std::uint32_t raw = mp4::read32(r + p);
        p += 4;
        c = version == 0 ? static_cast<std::int32_t>(std::min<std::uint32_t>(raw, INT32_MAX))
                         : static_cast<std::int32_t>(raw);
      }
      track->sizes.push_back(s);
      track->durations.push_back(d);
      track->offsets.push_back(c);
      track->shifted = track->shifted || c != 0;
      track->negative = track->negative || c < 0;
      if ((f & kNonSync) == 0) track->syncs.push_back(static_cast<std::uint32_t>(track->sizes.size()));
      track->decodeEnd += d;
      bytes += s;
    }
    if (count > 0) track->chunks.emplace_back(position, count);
    next = position + bytes;
  }
  dataEnd = next;
  return std::nullopt;
}

// A full box's version, and a field of 32 or 64 bits by it.
void setDuration(mp4::Bytes& box, std::uint64_t body, std::uint64_t at32, std::uint64_t at64, std::uint64_t value,
                 bool& fits) {
  const bool wide = box[body] == 1;
  if (wide) {
    mp4::set64(box.data() + body + at64, value);
  } else if (value > UINT32_MAX) {
    fits = false;
  } else {
    mp4::set32(box.data() + body + at32, static_cast<std::uint32_t>(value));
  }
}

// The sample tables of a track, after the description the first index gave.
mp4::Bytes sampleTables(const Track& track, const mp4::Bytes& stsd, const std::vector<mp4::Bytes>& kept) {
  mp4::Bytes stbl = stsd;
  for (const auto& box : kept) stbl.insert(stbl.end(), box.begin(), box.end());
  const auto runs = [](const auto& values, auto put) {
    std::vector<std::pair<std::uint32_t, decltype(values[0] + 0)>> out;
    for (const auto v : values) {
      if (!out.empty() && out.back().second == v) {
        ++out.back().first;
      } else {
        out.emplace_back(1, v);
      }
    }
    mp4::Bytes body;
    mp4::put32(body, 0);
    mp4::put32(body, static_cast<std::uint32_t>(out.size()));
    for (const auto& [count, value] : out) {
      mp4::put32(body, count);
      put(body, value);
    }
    return body;
  };
  const auto append = [&](std::string_view type, const mp4::Bytes& body) {
    const mp4::Bytes box = mp4::boxOf(type, body);
    stbl.insert(stbl.end(), box.begin(), box.end());
  };
  append("stts", runs(track.durations, [](mp4::Bytes& b, std::uint32_t v) { mp4::put32(b, v); }));
  if (track.shifted) {
    mp4::Bytes ctts =
        runs(track.offsets, [](mp4::Bytes& b, std::int32_t v) { mp4::put32(b, static_cast<std::uint32_t>(v)); });
    if (track.negative) ctts[0] = 1;
    append("ctts", ctts);
  }
  if (track.syncs.size() != track.sizes.size()) {
    mp4::Bytes stss;
    mp4::put32(stss, 0);
    mp4::put32(stss, static_cast<std::uint32_t>(track.syncs.size()));
    for (const auto number : track.syncs) mp4::put32(stss, number);
    append("stss", stss);
  }
  mp4::Bytes stsc;
  mp4::put32(stsc, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> firsts;  // first chunk, samples in it
  for (std::size_t i = 0; i < track.chunks.size(); ++i) {
    if (firsts.empty() || firsts.back().second != track.chunks[i].second) {
      firsts.emplace_back(static_cast<std::uint32_t>(i + 1), track.chunks[i].second);
    }
  }
  mp4::put32(stsc, static_cast<std::uint32_t>(firsts.size()));
  for (const auto& [first, samples] : firsts) {
    mp4::put32(stsc, first);
    mp4::put32(stsc, samples);
    mp4::put32(stsc, 1);
  }
  append("stsc", stsc);
  mp4::Bytes stsz;
  mp4::put32(stsz, 0);
  mp4::put32(stsz, 0);
  mp4::put32(stsz, static_cast<std::uint32_t>(track.sizes.size()));
  for (const auto size : track.sizes) mp4::put32(stsz, size);
  append("stsz", stsz);
  const bool wide =
      std::any_of(track.chunks.begin(), track.chunks.end(), [](const auto& chunk) { return chunk.first > UINT32_MAX; });
  mp4::Bytes offsets;
  mp4::put32(offsets, 0);
  mp4::put32(offsets, static_cast<std::uint32_t>(track.chunks.size()));
  for (const auto& chunk : track.chunks) {
    if (wide) {
      mp4::put64(offsets, chunk.first);
    } else {
      mp4::put32(offsets, static_cast<std::uint32_t>(chunk.first));
    }
  }
  append(wide ? "co64" : "stco", offsets);
  return mp4::boxOf("stbl", stbl);
}

// The track whose samples the fragments gave for the track header `tkhd` of the first index.
Track* trackOf(const mp4::Bytes& moov, const mp4::Box& tkhd, std::vector<Track>& tracks) {
  const std::uint8_t* t = moov.data() + tkhd.body();
  const std::uint32_t id = mp4::read32(t + (t[0] == 1 ? 20 : 12));
  Track* track = nullptr;
  for (auto& candidate : tracks) {
    if (candidate.id == id) track = &candidate;
  }
  return track;
}

// What the first index says of each track: its time scale, edit, handler and sample format.
std::optional<std::string> readTrackFacts(const mp4::Bytes& moov, const std::vector<mp4::Box>& moovChildren,
                                          std::vector<Track>& tracks) {
  for (const auto& child : moovChildren) {
    if (child.type != "trak") continue;
    const auto trakChildren = mp4::boxesIn(moov, child.body(), child.end());
    if (!trakChildren) return "a track that cannot be read";
    const mp4::Box* tkhd = mp4::find(*trakChildren, "tkhd");
    const mp4::Box* mdia = mp4::find(*trakChildren, "mdia");
    if (tkhd == nullptr || mdia == nullptr || tkhd->size < tkhd->header + 24) return "a track without its header";
    Track* track = trackOf(moov, *tkhd, tracks);
    if (track == nullptr) return "a track without samples";
    // One edit that starts the media later (an encoder's priming) is kept, shown to the end.
    if (const mp4::Box* edts = mp4::find(*trakChildren, "edts")) {
      track->editStart = soleEditStart(moov, *edts);
      if (!track->editStart) return "an edit list";
    }
    const auto mdiaChildren = mp4::boxesIn(moov, mdia->body(), mdia->end());
    if (!mdiaChildren) return "a track's media that cannot be read";
    const mp4::Box* mdhd = mp4::find(*mdiaChildren, "mdhd");
    if (mdhd == nullptr || mdhd->size < mdhd->header + 24) return "a track without its time scale";
    const std::uint8_t* m = moov.data() + mdhd->body();
    track->scale = mp4::read32(m + (m[0] == 1 ? 20 : 12));
    if (track->scale == 0) return "a track without its time scale";
    if (const mp4::Box* hdlr = mp4::find(*mdiaChildren, "hdlr"); hdlr != nullptr && hdlr->size >= hdlr->header + 12) {
      track->handler.assign(reinterpret_cast<const char*>(moov.data() + hdlr->body() + 8), 4);
    }
    const mp4::Box* minf = mp4::find(*mdiaChildren, "minf");
    const auto minfChildren = minf ? mp4::boxesIn(moov, minf->body(), minf->end()) : std::nullopt;
    const mp4::Box* stbl = minfChildren ? mp4::find(*minfChildren, "stbl") : nullptr;
    const auto stblChildren = stbl ? mp4::boxesIn(moov, stbl->body(), stbl->end()) : std::nullopt;
    const mp4::Box* stsd = stblChildren ? mp4::find(*stblChildren, "stsd") : nullptr;
    // The first description: its size and format after the box's version and count, and for
    // sound its version and channel count 8 and 16 bytes into the description's body (a version 2
    // QuickTime description keeps the count elsewhere; the writers here make stereo).
    if (stsd != nullptr && stsd->size >= stsd->header + 16) {
      const std::uint8_t* d = moov.data() + stsd->body() + 8;
      track->entry.assign(reinterpret_cast<const char*>(d + 4), 4);
      if (track->handler == "soun" && stsd->size >= stsd->header + 8 + 26 && (d[16] << 8 | d[17]) < 2) {
        const int channels = d[24] << 8 | d[25];
        if (channels >= 1 && channels <= 8) track->channels = channels;
      }
    }
  }
  return std::nullopt;
}

// Sound that a track of AAC lacks at the end, added to the movie in the room: the pictures of a
// recording cut short (a full disk) end where its last whole fragment does, while its sound, which
// is handed on a little after the pictures, ends earlier in it.
struct AddedSound {
  std::size_t track = 0;  // in `tracks`
  std::vector<mp4::Bytes> packets;
};

// Ends the pictures and every AAC track together (within a frame), where the later of them ends,
// as a copy of a capture cut short does: the last picture lasts until the sound in the fragments
// ends, and a sound that ends earlier gets silence to the end. The added silence's chunks are
// placed once the index's size is known.
NativeResult<std::vector<AddedSound>> endTracksTogether(std::vector<Track>& tracks) {
  const auto video = std::find_if(tracks.begin(), tracks.end(), [](const Track& t) { return t.handler == "vide"; });
  std::vector<AddedSound> added;
  if (video == tracks.end() || video->sizes.empty() || video->shown() <= 0) return added;
  const auto isAac = [](const Track& t) { return t.handler == "soun" && t.entry == "mp4a"; };
  std::int64_t end = video->shown();
  for (const auto& track : tracks) {
    if (isAac(track)) end = std::max(end, av_rescale(track.shown(), video->scale, track.scale));
  }
  const auto held = static_cast<std::uint64_t>(end - video->shown());
  if (held > UINT32_MAX - video->durations.back())
    return std::unexpected(NativeError(ErrorCode::recordingFailed, "a gap too long"));
  video->durations.back() += static_cast<std::uint32_t>(held);
  video->decodeEnd += held;

  for (std::size_t i = 0; i < tracks.size(); ++i) {
    Track& track = tracks[i];
    if (!isAac(track)) continue;
    const std::uint32_t frame = 1024;  // samples in an AAC-LC frame
    const std::int64_t lacking = av_rescale(end, track.scale, video->scale) - track.shown();
    if (lacking <= static_cast<std::int64_t>(frame)) continue;
    auto packets = silentAacPackets(static_cast<int>(track.scale), track.channels, (lacking + frame - 1) / frame);
    if (!packets) return std::unexpected(packets.error());
    AddedSound sound{i, {}};
    for (auto& packet : *packets) {
      track.sizes.push_back(static_cast<std::uint32_t>(packet.size()));
      track.durations.push_back(frame);
      track.offsets.push_back(0);
      track.syncs.push_back(static_cast<std::uint32_t>(track.sizes.size()));
      track.decodeEnd += frame;
      sound.packets.push_back(std::move(packet));
    }
    track.chunks.emplace_back(0, static_cast<std::uint32_t>(sound.packets.size()));
    added.push_back(std::move(sound));
  }
  return added;
}

// The box that holds the added sound at `at`, each track's chunk moved there.
mp4::Bytes addedSoundBox(const std::vector<AddedSound>& added, std::vector<Track>& tracks, std::uint64_t at) {
  mp4::Bytes body;
  for (const auto& sound : added) {
    tracks[sound.track].chunks.back().first = at + 8 + body.size();
    for (const auto& packet : sound.packets) body.insert(body.end(), packet.begin(), packet.end());
  }
  return mp4::boxOf("mdat", body);
}

// The file type a regular MP4 of these tracks has, as FFmpeg's muxer writes it for the exports;
// none when the movie keeps its own (a QuickTime movie, or one not made by a fragmented writer).
std::optional<mp4::Bytes> regularFileType(const mp4::Bytes& ftyp, const std::vector<Track>& tracks) {
  if (ftyp.size() < 16 || std::string_view(reinterpret_cast<const char*>(ftyp.data() + 8), 4) != "iso5") {
    return std::nullopt;
  }
  const bool h264 = std::any_of(tracks.begin(), tracks.end(), [](const Track& t) {
    return t.handler == "vide" && (t.entry == "avc1" || t.entry == "avc3");
  });
  mp4::Bytes body{'i', 's', 'o', 'm'};
  mp4::put32(body, 0x200);
  for (const char* brand : {"isom", "iso2", h264 ? "avc1" : nullptr, "mp41"}) {
    if (brand != nullptr) body.insert(body.end(), brand, brand + 4);
  }
  return mp4::boxOf("ftyp", body);
}

// The regular movie's index from the first one (`moov`, its descriptions and names) and the
// tracks' samples; none with the reason when it holds what this does not know.
std::variant<mp4::Bytes, std::string> regularIndex(const mp4::Bytes& moov, std::vector<Track>& tracks,
                                                   const std::vector<mp4::Box>& moovChildren,
                                                   std::uint32_t movieScale) {
  mp4::Bytes body;
  std::uint64_t movieDuration = 0;
  bool fits = true;
  std::optional<mp4::Bytes> mvhd;
  for (const auto& child : moovChildren) {
    if (child.type == "mvex") continue;
    if (child.type == "mvhd") {
      mvhd = mp4::slice(moov, child);
      continue;
    }
    if (child.type != "trak") {
      mp4::keepBox(body, moov, child);
      continue;
    }
    const auto trakChildren = mp4::boxesIn(moov, child.body(), child.end());
    if (!trakChildren) return std::string("a track that cannot be read");
    // Found, with its header and media, by readTrackFacts.
    const mp4::Box* tkhd = mp4::find(*trakChildren, "tkhd");
    const mp4::Box* mdia = mp4::find(*trakChildren, "mdia");
    Track* track = trackOf(moov, *tkhd, tracks);
    if (track == nullptr || track->sizes.empty()) return std::string("a track without samples");
    const std::optional<std::uint64_t>& editStart = track->editStart;
    const auto mdiaChildren = mp4::boxesIn(moov, mdia->body(), mdia->end());
    if (!mdiaChildren) return std::string("a track's media that cannot be read");
    const std::uint32_t scale = track->scale;
    std::uint64_t mediaDuration = 0;
    for (const auto d : track->durations) mediaDuration += d;
    const std::uint64_t shown = mediaDuration - std::min(mediaDuration, editStart.value_or(0));
    const std::uint64_t inMovie = (shown * movieScale + scale - 1) / scale;
    movieDuration = std::max(movieDuration, inMovie);

    mp4::Bytes mdiaBody;
    for (const auto& part : *mdiaChildren) {
      mp4::Bytes kept = mp4::slice(moov, part);
      if (part.type == "mdhd") setDuration(kept, part.header, 16, 24, mediaDuration, fits);
      if (part.type == "minf") {
        const auto minfChildren = mp4::boxesIn(moov, part.body(), part.end());
        if (!minfChildren) return std::string("a track's media that cannot be read");
        mp4::Bytes minfBody;
        for (const auto& item : *minfChildren) {
          if (item.type != "stbl") {
            mp4::keepBox(minfBody, moov, item);
            continue;
          }
          const auto stblChildren = mp4::boxesIn(moov, item.body(), item.end());
          if (!stblChildren) return std::string("sample tables that cannot be read");
          const mp4::Box* stsd = mp4::find(*stblChildren, "stsd");
          if (stsd == nullptr) return std::string("a track without its sample description");
          std::vector<mp4::Bytes> kept;
          for (const auto& table : *stblChildren) {
            static const std::vector<std::string_view> replaced = {"stsd", "stts", "stsc", "stsz",
                                                                   "stco", "co64", "stss", "ctts"};
            if (std::find(replaced.begin(), replaced.end(), table.type) != replaced.end()) continue;
            if (table.type != "sgpd") return "sample tables holding " + table.type;
            kept.push_back(mp4::slice(moov, table));
          }
          const mp4::Bytes tables = sampleTables(*track, mp4::slice(moov, *stsd), kept);
          minfBody.insert(minfBody.end(), tables.begin(), tables.end());
        }
        kept = mp4::boxOf("minf", minfBody);
      }
      mdiaBody.insert(mdiaBody.end(), kept.begin(), kept.end());
    }
    mp4::Bytes trakBody;
    for (const auto& part : *trakChildren) {
      mp4::Bytes kept = part.type == "mdia" ? mp4::boxOf("mdia", mdiaBody) : mp4::slice(moov, part);
      if (part.type == "tkhd") setDuration(kept, part.header, 20, 28, inMovie, fits);
      if (part.type == "edts") kept = oneEdit(inMovie, *editStart);
      trakBody.insert(trakBody.end(), kept.begin(), kept.end());
    }
    const mp4::Bytes trak = mp4::boxOf("trak", trakBody);
    body.insert(body.end(), trak.begin(), trak.end());
  }
  if (!mvhd || mvhd->size() < 8 + 20) return std::string("a movie without its header");
  setDuration(*mvhd, 8, 16, 24, movieDuration, fits);
  if (!fits) return std::string("a length its first index cannot hold");
  body.insert(body.begin(), mvhd->begin(), mvhd->end());
  return mp4::boxOf("moov", body);
}

}  // namespace

int writeIndexRoom(AVIOContext& io) {
  avio_wb32(&io, kIndexRoomBytes);
  avio_write(&io, reinterpret_cast<const unsigned char*>("free"), 4);
  avio_write(&io, reinterpret_cast<const unsigned char*>(kRoomMark.data()), static_cast<int>(kRoomMark.size()));
  const mp4::Bytes zeros(kIndexRoomBytes - 8 - kRoomMark.size(), 0);
  avio_write(&io, zeros.data(), static_cast<int>(zeros.size()));
  avio_flush(&io);
  return io.error;
}

NativeStatus indexInPlace(const std::filesystem::path& path, bool endTogether) {
  MovieFile file(path);
  if (!file.open()) return std::unexpected(refused(std::strerror(errno)));
  const auto top = file.topLevel();
  if (!top) return std::unexpected(refused("its boxes cannot be read"));
  // ftyp, the first index, the room, then fragments and their data, and at most an index of
  // the fragments at the end.
  if (top->size() < 4 || (*top)[0].type != "ftyp" || (*top)[1].type != "moov" || (*top)[2].type != "free") {
    return std::unexpected(refused("it does not start as a fragmented recording"));
  }
  const mp4::Box& firstIndex = (*top)[1];
  const mp4::Box& room = (*top)[2];
  const auto mark = file.read(room.body(), kRoomMark.size());
  if (!mark || std::string_view(reinterpret_cast<const char*>(mark->data()), mark->size()) != kRoomMark) {
    return std::unexpected(refused("it has no room for the index"));
  }
  std::vector<mp4::Box> fragments;
  std::vector<mp4::Box> spare;  // the fragments' own index at the end
  for (std::size_t i = 3; i < top->size(); ++i) {
    const mp4::Box& box = (*top)[i];
    if (box.type == "moof") {
      fragments.push_back(box);
    } else if (box.type == "mfra") {
      spare.push_back(box);
    } else if (box.type != "mdat" && box.type != "free") {
      return std::unexpected(refused("it holds a " + box.type + " box"));
    }
  }

  const auto moov = file.read(0, firstIndex.end());
  if (!moov) return std::unexpected(refused("its first index cannot be read"));
  const auto moovChildren = mp4::boxesIn(*moov, firstIndex.body(), firstIndex.end());
  if (!moovChildren) return std::unexpected(refused("its first index cannot be read"));
  const mp4::Box* mvhd = mp4::find(*moovChildren, "mvhd");
  const mp4::Box* mvex = mp4::find(*moovChildren, "mvex");
  if (mvhd == nullptr || mvex == nullptr || mvhd->size < mvhd->header + 20) {
    return std::unexpected(refused("its first index is not a fragmented movie's"));
  }
  const std::uint8_t* mh = moov->data() + mvhd->body();
  const std::uint32_t movieScale = mp4::read32(mh + (mh[0] == 1 ? 20 : 12));
  std::vector<Track> tracks;
  const auto extends = mp4::boxesIn(*moov, mvex->body(), mvex->end());
  if (!extends) return std::unexpected(refused("its first index cannot be read"));
  for (const auto& trex : *extends) {
    if (trex.type != "trex") continue;
    if (trex.size < trex.header + 24) return std::unexpected(refused("a short track default"));
    const std::uint8_t* d = moov->data() + trex.body();
    tracks.push_back(Track{.id = mp4::read32(d + 4),
                           .defaultDescription = mp4::read32(d + 8),
                           .defaultDuration = mp4::read32(d + 12),
                           .defaultSize = mp4::read32(d + 16),
                           .defaultFlags = mp4::read32(d + 20)});
  }

  for (const auto& fragment : fragments) {
    const auto bytes = file.read(fragment.start, fragment.size);
    if (!bytes) return std::unexpected(refused("a fragment cannot be read"));
    const auto parts = mp4::boxesIn(*bytes, fragment.header, fragment.size);
    if (!parts) return std::unexpected(refused("a fragment cannot be read"));
    std::uint64_t dataEnd = fragment.start;
    for (const auto& part : *parts) {
      if (part.type == "mfhd") continue;
      if (part.type != "traf") return std::unexpected(refused("a fragment holding " + part.type));
      if (auto why = readTrackFragment(*bytes, part, fragment.start, tracks, dataEnd)) {
        return std::unexpected(refused(*why));
      }
    }
  }

  if (auto why = readTrackFacts(*moov, *moovChildren, tracks)) return std::unexpected(refused(*why));
  auto added = endTogether ? endTracksTogether(tracks) : NativeResult<std::vector<AddedSound>>{};
  if (!added) return std::unexpected(refused(added.error().message));
  // The added sound lies right after the index, so the index is made twice: once to know its size
  // (a chunk's place does not change it), then with the sound's chunks where they land.
  auto index = regularIndex(*moov, tracks, *moovChildren, movieScale);
  if (const auto* why = std::get_if<std::string>(&index)) return std::unexpected(refused(*why));
  mp4::Bytes sound;
  if (!added->empty()) {
    sound = addedSoundBox(*added, tracks, room.start + std::get<mp4::Bytes>(index).size());
    index = regularIndex(*moov, tracks, *moovChildren, movieScale);
    if (const auto* why = std::get_if<std::string>(&index)) return std::unexpected(refused(*why));
  }
  mp4::Bytes& moovBytes = std::get<mp4::Bytes>(index);
  const std::uint64_t used = moovBytes.size() + sound.size();
  const std::uint64_t left = room.size - std::min<std::uint64_t>(used, room.size);
  if (used > room.size || (left > 0 && left < 8)) {
    return std::unexpected(refused("its index does not fit the room kept for it"));
  }

  // Written first as free space, so the file stays a whole fragmented movie until the switch: the
  // added sound and the rest of the room as boxes of their own, the index's body, then its header.
  const auto ioFailed = [&] { return std::unexpected(refused(std::strerror(errno))); };
  if (!sound.empty() && !file.write(room.start + moovBytes.size(), sound.data(), sound.size())) return ioFailed();
  if (left > 0) {
    mp4::Bytes rest;
    mp4::put32(rest, static_cast<std::uint32_t>(left));
    rest.insert(rest.end(), {'f', 'r', 'e', 'e'});
    if (!file.write(room.start + used, rest.data(), rest.size())) return ioFailed();
  }
  if (!file.write(room.start + 8, moovBytes.data() + 8, moovBytes.size() - 8)) return ioFailed();
  mp4::Bytes hidden(moovBytes.begin(), moovBytes.begin() + 8);
  std::memcpy(hidden.data() + 4, "free", 4);
  if (!file.write(room.start, hidden.data(), hidden.size()) || !file.sync()) return ioFailed();

  // The switch, in an order a reader finds a movie in at every step (it takes the first index and
  // the fragments that are left): the new index shows behind the first one, the fragments' headers
  // step aside from the last to the first, and at last the first index itself. A write that fails
  // half-way puts back what was changed, for the copy to read the fragments.
  std::vector<std::pair<const mp4::Box*, std::string>> steps{{&room, "moov"}};
  for (const auto& box : spare) steps.emplace_back(&box, "free");
  for (auto fragment = fragments.rbegin(); fragment != fragments.rend(); ++fragment)
    steps.emplace_back(&*fragment, "free");
  steps.emplace_back(&firstIndex, "free");
  for (std::size_t done = 0; done < steps.size(); ++done) {
    if (file.retype(*steps[done].first, steps[done].second)) continue;
    const auto failure = ioFailed();
    while (done-- > 0) (void)file.retype(*steps[done].first, steps[done].first->type);
    return failure;
  }
  if (!file.sync()) return ioFailed();

  // No longer fragmented, the movie says so to readers that go by its brands (tag editors refuse a
  // movie branded for fragments). The file type takes the start of the first index, free space now,
  // and the rest of it stays free: one write, so a reader finds either file type.
  const auto fileType = file.read(0, (*top)[0].size);
  const auto regular = fileType ? regularFileType(*fileType, tracks) : std::nullopt;
  if (regular && regular->size() + 8 <= firstIndex.end()) {
    mp4::Bytes head = *regular;
    mp4::put32(head, static_cast<std::uint32_t>(firstIndex.end() - regular->size()));
    head.insert(head.end(), {'f', 'r', 'e', 'e'});
    if (!file.write(0, head.data(), head.size()) || !file.sync()) {
      Log::encoder().warning("the finished movie keeps the brands of a fragmented one: {}", std::strerror(errno));
    }
  }
  return {};
}

}  // namespace kovane::native::ffmpeg
