/*
 * Muxes 16-bit samples into CAF through FFmpeg, whose output reaches a caller's descriptor by way
 * of two callbacks, and reads such a file back in blocks. The writer has a fixed order: open
 * writes the header, each write becomes one packet timed by a running sample count, and finish
 * writes the trailer and flushes. The reader shares no state with it and runs no decoder, taking
 * packet bytes straight as samples.
 */
#include "platform/ffmpeg/SpeechAudioFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/InputOpening.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

// Loops because write may take fewer bytes than asked: if 40000 of 65536 go first, the next call
// starts at byte 40000 and asks for 25536.
int writeToDescriptor(void* opaque, std::uint8_t* data, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
    // An interrupted call wrote nothing, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    done += static_cast<int>(n);
  }
  return done;
}

std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  // FFmpeg asks for the file's size this way, and the position must stay where it is.
  if (whence == AVSEEK_SIZE) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 ? static_cast<std::int64_t>(facts.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a flag of FFmpeg's own, which lseek would not understand.
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

NativeError failure(int code) {
  return NativeError::platform(errorText(code));
}

}  // namespace

struct SpeechAudioWriter::State {
  // The callbacks keep this field's address, so a State must stay where it was allocated; moving
  // the unique_ptr leaves it there.
  int fd = -1;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  PacketPtr packet{av_packet_alloc()};
  std::int64_t written = 0;
  bool headerWritten = false;

  ~State() {
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      // Freeing the format leaves custom I/O alone, so it is freed here. The buffer is taken from
      // the context because FFmpeg may have replaced the one it was given.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

SpeechAudioWriter::SpeechAudioWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SpeechAudioWriter::~SpeechAudioWriter() = default;

NativeResult<std::unique_ptr<SpeechAudioWriter>> SpeechAudioWriter::open(int fd) {
  auto state = std::make_unique<State>();
  state->fd = fd;
  int code = avformat_alloc_output_context2(&state->format, nullptr, "caf", nullptr);
  if (code < 0 || state->format == nullptr) return std::unexpected(NativeError::platform("no CAF writer"));
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  state->io = avio_alloc_context(buffer, kIoBufferBytes, 1, &state->fd, nullptr, writeToDescriptor, seekDescriptor);
  if (state->io == nullptr) {
    av_free(buffer);
    return std::unexpected(NativeError::platform("out of memory"));
  }
  state->format->pb = state->io;
  state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVStream* stream = avformat_new_stream(state->format, nullptr);
  if (stream == nullptr) return std::unexpected(NativeError::platform("out of memory"));
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  stream->codecpar->sample_rate = kSpeechSampleRate;
  stream->codecpar->format = AV_SAMPLE_FMT_S16;
  stream->codecpar->bits_per_coded_sample = 16;
  stream->codecpar->block_align = 2;
  av_channel_layout_default(&stream->codecpar->ch_layout, 1);
  stream->time_base = AVRational{1, kSpeechSampleRate};
  code = avformat_write_header(state->format, nullptr);
  if (code < 0) return std::unexpected(failure(code));
  state->headerWritten = true;
  return std::unique_ptr<SpeechAudioWriter>(new SpeechAudioWriter(std::move(state)));
}

NativeStatus SpeechAudioWriter::write(const std::int16_t* samples, std::size_t count) {
  State& s = *state_;
  if (count == 0) return {};
  int code = av_new_packet(s.packet.get(), static_cast<int>(count * sizeof(std::int16_t)));
  if (code < 0) return std::unexpected(failure(code));
  std::memcpy(s.packet->data, samples, count * sizeof(std::int16_t));
  s.packet->pts = s.packet->dts = s.written;
  s.packet->duration = static_cast<std::int64_t>(count);
  s.packet->stream_index = 0;
  // Writing the header may change the stream's time base, so times counted in samples are
  // converted to the one it settled on.
  av_packet_rescale_ts(s.packet.get(), AVRational{1, kSpeechSampleRate}, s.format->streams[0]->time_base);
  s.written += static_cast<std::int64_t>(count);
  code = av_write_frame(s.format, s.packet.get());
  av_packet_unref(s.packet.get());
  if (code < 0) return std::unexpected(failure(code));
  return {};
}

NativeStatus SpeechAudioWriter::finish() {
  State& s = *state_;
  int code = av_write_trailer(s.format);
  if (code < 0) return std::unexpected(failure(code));
  avio_flush(s.io);
  // The flush returns nothing, so a write that failed during it is found in the context.
  if (s.io->error < 0) return std::unexpected(failure(s.io->error));
  return {};
}

NativeResult<bool> readSpeechAudio(const std::filesystem::path& path, std::size_t blockSamples,
                                   const std::function<bool(const std::int16_t*, std::size_t)>& block) {
  auto input = MediaInput::open(path);
  if (!input) return std::unexpected(input.error());
  const int stream = (*input)->soundStream(0);
  if (stream < 0) return std::unexpected(NativeError::platform("the speech file holds no sound"));
  PacketPtr packet(av_packet_alloc());
  std::vector<std::int16_t> pending;
  pending.reserve(blockSamples * 2);
  while (true) {
    const int code = av_read_frame((*input)->format(), packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return std::unexpected(failure(code));
    if (packet->stream_index == stream) {
      const auto* samples = reinterpret_cast<const std::int16_t*>(packet->data);
      pending.insert(pending.end(), samples, samples + packet->size / 2);
    }
    av_packet_unref(packet.get());
    std::size_t used = 0;
    // blockSamples must be above zero for this loop to end. The pointer block gets is good only
    // during the call, as pending changes afterwards.
    while (pending.size() - used >= blockSamples) {
      if (!block(pending.data() + used, blockSamples)) return false;
      used += blockSamples;
    }
    // With blocks of 1000 and 2300 samples pending, two go out, 2000 samples are erased and 300
    // wait for the next packet.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
  }
  // The tail may be shorter than a block; a file without samples makes no call and answers true.
  if (!pending.empty() && !block(pending.data(), pending.size())) return false;
  return true;
}

}  // namespace kovane::native::ffmpeg
