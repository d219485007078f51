/*
 * Makes an animated GIF from 4:2:0 pictures in two passes over the same BGRA frames. GifColours
 * scales a picture to the GIF's size as BGRA; those frames first go to GifPalette, which gathers
 * their colours and yields one palette when finished. GifMapping is opened with that palette, so
 * it can't start earlier, and turns BGRA frames into palette indices. GifFile encodes the mapped
 * frames and writes them to disk in the order they arrive. Failures come back as exportFailed
 * errors.
 */
#include "platform/ffmpeg/GifEncoding.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <string>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/PooledFrames.h"

namespace kovane::native::ffmpeg {
namespace {

// The graph owns its filters, so freeing it also ends the raw source and sink pointers kept beside
// it in the State structs.
struct GraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

NativeError gifFailed(const std::string& what, int code) {
  return NativeError(ErrorCode::exportFailed, what + ": " + errorText(code));
}

// Null on failure, so a caller can add its whole chain first and test the pointers together. The
// graph owns the filter returned; callers must not free it.
AVFilterContext* addFilter(AVFilterGraph* graph, const char* name, const char* label, const std::string& args) {
  AVFilterContext* filter = nullptr;
  if (avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), label, args.empty() ? nullptr : args.c_str(),
                                   nullptr, graph) < 0) {
    return nullptr;
  }
  return filter;
}

// For 480 by 270 this starts "video_size=480x270:pix_fmt=". The frames carry plain indices as
// timestamps, so the 1/100 time base only keeps them in order here; GifFile::write works out the
// real timing.
std::string bufferArgs(int width, int height, AVPixelFormat format) {
  return "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
         ":pix_fmt=" + std::to_string(static_cast<int>(format)) + ":time_base=1/100:pixel_aspect=1/1";
}

// A reference to the frame at `pts`, pushed through the graph before this returns; the frame
// itself is left as it was.
int addFrame(AVFilterContext* source, const AVFrame* frame, std::int64_t pts) {
  // The timestamp is set on a second reference that shares the pixels, so one frame can go to both
  // the palette and a mapping without its own pts changing.
  FramePtr ref(av_frame_alloc());
  if (!ref) return AVERROR(ENOMEM);
  if (const int r = av_frame_ref(ref.get(), frame); r < 0) return r;
  ref->pts = pts;
  // Without the keep-reference flag the source takes over what ref holds, and only the empty frame
  // is left for FramePtr to free.
  return av_buffersrc_add_frame_flags(source, ref.get(), AV_BUFFERSRC_FLAG_PUSH);
}

}  // namespace

// The scaler is kept between calls and changed without a lock, so one GifColours must not convert
// on two threads at once.
struct GifColours::State {
  State(int w, int h) : width(w), height(h), frames(w, h) {}
  int width = 0;
  int height = 0;
  BgraFramePool frames;
  SwsPtr scaler;
};

GifColours::GifColours(int width, int height) : state_(std::make_unique<State>(width, height)) {}

GifColours::~GifColours() = default;

// Stretches the whole picture to the GIF's size without keeping its aspect ratio, so the caller
// picks a size of the right shape. Null when no frame or scaler could be made.
FramePtr GifColours::convert(const render::YuvImage& picture) {
  State& s = *state_;
  FramePtr out = s.frames.get();
  if (!out) return nullptr;
  const AVPixelFormat from = picture.hasAlpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
  // The old scaler is released first because sws_getCachedContext either returns it again, when
  // sizes and formats are unchanged, or frees it itself. Keeping ownership here would free it
  // twice.
  s.scaler.reset(sws_getCachedContext(s.scaler.release(), picture.width, picture.height, from, s.width, s.height,
                                      AV_PIX_FMT_BGRA, SWS_LANCZOS, nullptr, nullptr, nullptr));
  if (!s.scaler) return nullptr;
  const int matrix = picture.matrix == render::YuvMatrix::bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  // The picture's own matrix and range go in and full-range RGB comes out. Brightness 0 with
  // contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the colours
  // unadjusted.
  sws_setColorspaceDetails(s.scaler.get(), sws_getCoefficients(matrix), picture.fullRange ? 1 : 0,
                           sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
  const std::uint8_t* planes[4] = {picture.planes[0], picture.planes[1], picture.planes[2], picture.planes[3]};
  sws_scale(s.scaler.get(), planes, picture.strides, 0, picture.height, out->data, out->linesize);
  return out;
}

struct GifPalette::State {
  GraphPtr graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  // Timestamp of the next frame added, counting up from 0 so that the filter sees rising times.
  std::int64_t next = 0;
};

GifPalette::GifPalette(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifPalette::~GifPalette() = default;

// Builds the chain buffer, palettegen, buffersink. The graph is configured last, once the links
// exist, and takes no frames before that.
NativeResult<std::unique_ptr<GifPalette>> GifPalette::open(int width, int height) {
  auto state = std::make_unique<State>();
  state->graph.reset(avfilter_graph_alloc());
  AVFilterGraph* graph = state->graph.get();
  state->source = addFilter(graph, "buffer", "in", bufferArgs(width, height, AV_PIX_FMT_BGRA));
  AVFilterContext* palette = addFilter(graph, "palettegen", "palette", "");
  state->sink = addFilter(graph, "buffersink", "out", "");
  if (state->source == nullptr || palette == nullptr || state->sink == nullptr ||
      avfilter_link(state->source, 0, palette, 0) < 0 || avfilter_link(palette, 0, state->sink, 0) < 0 ||
      avfilter_graph_config(graph, nullptr) < 0) {
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The GIF file couldn't be created"));
  }
  return std::unique_ptr<GifPalette>(new GifPalette(std::move(state)));
}

NativeStatus GifPalette::add(const AVFrame* colours) {
  // Pushed through at once: the palette keeps only its counts, never a queue of whole frames.
  if (const int r = addFrame(state_->source, colours, state_->next++); r < 0) {
    return std::unexpected(gifFailed("The GIF's colours couldn't be gathered", r));
  }
  return {};
}

// The null frame marks the end of the input, which is what makes palettegen give out its palette.
// So this is called once, after the last add, and fails if no frame was added.
NativeResult<FramePtr> GifPalette::finish() {
  if (const int r = av_buffersrc_add_frame(state_->source, nullptr); r < 0) {
    return std::unexpected(gifFailed("The GIF's colours couldn't be gathered", r));
  }
  FramePtr palette(av_frame_alloc());
  if (const int r = av_buffersink_get_frame(state_->sink, palette.get()); r < 0) {
    return std::unexpected(gifFailed("The GIF's colours couldn't be gathered", r));
  }
  return palette;
}

struct GifMapping::State {
  GraphPtr graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
};

GifMapping::GifMapping(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifMapping::~GifMapping() = default;

// The palette is only referenced, so one palette can open several mappings. Its format is given as
// BGRA because palettegen's 32-bit RGB words are BGRA bytes on a little-endian machine.
NativeResult<std::unique_ptr<GifMapping>> GifMapping::open(int width, int height, const AVFrame* palette) {
  auto state = std::make_unique<State>();
  State& s = *state;
  s.graph.reset(avfilter_graph_alloc());
  AVFilterGraph* graph = s.graph.get();
  // Threads of its own would only compete with the other mappings.
  if (graph != nullptr) graph->nb_threads = 1;
  s.source = addFilter(graph, "buffer", "in", bufferArgs(width, height, AV_PIX_FMT_BGRA));
  AVFilterContext* paletteSource =
      addFilter(graph, "buffer", "palette", bufferArgs(palette->width, palette->height, AV_PIX_FMT_BGRA));
  AVFilterContext* use = addFilter(graph, "paletteuse", "use", "");
  s.sink = addFilter(graph, "buffersink", "out", "");
  // The conditions run left to right: the palette goes in only after the graph is configured. It
  // feeds the second input of paletteuse and that input is then ended, so this one palette serves
  // all the frames that follow.
  if (s.source == nullptr || paletteSource == nullptr || use == nullptr || s.sink == nullptr ||
      avfilter_link(s.source, 0, use, 0) < 0 || avfilter_link(paletteSource, 0, use, 1) < 0 ||
      avfilter_link(use, 0, s.sink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0 ||
      addFrame(paletteSource, palette, 0) < 0 || av_buffersrc_add_frame(paletteSource, nullptr) < 0) {
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The GIF file couldn't be created"));
  }
  return std::unique_ptr<GifMapping>(new GifMapping(std::move(state)));
}

// One frame in, one out: addFrame has already run the graph, so the sink holds the mapped picture
// when it is asked. The result is in PAL8, the format GifFile's encoder is set up for.
NativeResult<FramePtr> GifMapping::map(const AVFrame* colours, std::int64_t index) {
  State& s = *state_;
  if (const int r = addFrame(s.source, colours, index); r < 0) {
    return std::unexpected(gifFailed("A frame couldn't be written to the GIF", r));
  }
  FramePtr mapped(av_frame_alloc());
  if (!mapped) return std::unexpected(gifFailed("A frame couldn't be written to the GIF", AVERROR(ENOMEM)));
  if (const int r = av_buffersink_get_frame(s.sink, mapped.get()); r < 0) {
    return std::unexpected(gifFailed("A frame couldn't be written to the GIF", r));
  }
  return mapped;
}

struct GifFile::State {
  std::filesystem::path path;
  int fps = 15;
  CodecContextPtr encoder;
  OutputFormatPtr output;
  bool trailerOwed = false;  // from the header on, until the trailer is written
  AVStream* stream = nullptr;
  PacketPtr packet{av_packet_alloc()};
  FramePtr frame{av_frame_alloc()};

  // Runs before the members are destroyed, while the muxer and its stream can still take a
  // trailer.
  ~State() { close(); }

  // The muxer holds each frame's packet until the next one comes (a frame's delay is written
  // then) and lets go of the last one only in its trailer, so an output given up midway still
  // gets one, into the file its owner deletes.
  void close() {
    // A trailer is valid only after a header was written, hence the flag. Clearing it and the
    // output makes a second close, such as the destructor's after cancel, do nothing.
    if (output && trailerOwed) av_write_trailer(output.get());
    trailerOwed = false;
    output.reset();
  }

  // Writes out all the packets the encoder has ready. EAGAIN means it wants another frame and EOF
  // that it has been flushed; both are normal ends.
  NativeStatus drainEncoder() {
    while (true) {
      const int r = avcodec_receive_packet(encoder.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return std::unexpected(gifFailed("A frame couldn't be written to the GIF", r));
      // The muxer may change the stream's time base while writing the header, so times are
      // converted rather than assumed to be in the encoder's units.
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int w = av_write_frame(output.get(), packet.get());
      // av_write_frame leaves the packet with its caller, so it is let go here, before the result
      // is checked, on success and failure alike.
      av_packet_unref(packet.get());
      if (w < 0) return std::unexpected(gifFailed("A frame couldn't be written to the GIF", w));
    }
  }
};

GifFile::GifFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifFile::~GifFile() = default;

NativeResult<std::unique_ptr<GifFile>> GifFile::create(const std::filesystem::path& path, int width, int height,
                                                       int fps) {
  auto state = std::make_unique<State>();
  State& s = *state;
  s.path = path;
  s.fps = fps;
  // Used only before the header is written, so no trailer is owed when the output is dropped.
  auto broken = [&](const std::string& why) -> NativeResult<std::unique_ptr<GifFile>> {
    s.output.reset();
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The GIF file couldn't be created" + why));
  };
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
  if (codec == nullptr || !s.packet || !s.frame) return broken("");
  s.encoder.reset(avcodec_alloc_context3(codec));
  s.encoder->width = width;
  s.encoder->height = height;
  s.encoder->pix_fmt = AV_PIX_FMT_PAL8;
  s.encoder->time_base = AVRational{1, 100};
  if (avcodec_open2(s.encoder.get(), codec, nullptr) < 0) return broken("");
  AVFormatContext* raw = nullptr;
  // Naming the muxer makes the output a GIF whatever the path's extension is.
  if (avformat_alloc_output_context2(&raw, nullptr, "gif", path.c_str()) < 0 || raw == nullptr) return broken("");
  s.output.reset(raw);
  s.stream = avformat_new_stream(raw, nullptr);
  if (s.stream == nullptr || avcodec_parameters_from_context(s.stream->codecpar, s.encoder.get()) < 0) {
    return broken("");
  }
  s.stream->time_base = s.encoder->time_base;
  if (avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return broken("");
  AVDictionary* options = nullptr;
  av_dict_set(&options, "loop", "0", 0);  // forever
  const int header = avformat_write_header(raw, &options);
  av_dict_free(&options);
  if (header < 0) return broken(": " + errorText(header));
  s.trailerOwed = true;
  return std::unique_ptr<GifFile>(new GifFile(std::move(state)));
}

// Frames must come in index order, as they are encoded and muxed in the order of the calls;
// mappings that run side by side have to be put back in order first.
NativeStatus GifFile::write(const AVFrame* mapped, std::int64_t index) {
  State& s = *state_;
  av_frame_unref(s.frame.get());
  if (const int r = av_frame_ref(s.frame.get(), mapped); r < 0) {
    return std::unexpected(gifFailed("A frame couldn't be written to the GIF", r));
  }
  // Centiseconds, the unit of a GIF's frame delays.
  s.frame->pts = av_rescale(index, 100, std::max(s.fps, 1));
  const int sent = avcodec_send_frame(s.encoder.get(), s.frame.get());
  av_frame_unref(s.frame.get());
  if (sent < 0) return std::unexpected(gifFailed("A frame couldn't be written to the GIF", sent));
  return s.drainEncoder();
}

// The order matters: the null frame flushes the encoder, its last packets are written, and only
// then comes the trailer.
NativeStatus GifFile::finish() {
  State& s = *state_;
  auto failed = [] { return std::unexpected(NativeError(ErrorCode::exportFailed, "The GIF couldn't be finished")); };
  if (avcodec_send_frame(s.encoder.get(), nullptr) < 0) return failed();
  if (auto ok = s.drainEncoder(); !ok) return failed();
  // Cleared before the attempt, so a trailer that fails is not written again by close.
  s.trailerOwed = false;
  // The I/O context remembers earlier write errors, so a full disk is noticed here even if the
  // trailer call itself succeeds.
  if (av_write_trailer(s.output.get()) < 0 || s.output->pb->error < 0) return failed();
  s.output.reset();  // closes the file
  return {};
}

// Ends the output early; write and finish must not be called afterwards, since the muxer is gone.
// After a successful finish it does nothing.
void GifFile::cancel() {
  state_->close();
}

}  // namespace kovane::native::ffmpeg
