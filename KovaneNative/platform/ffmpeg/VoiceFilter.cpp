/*
 * Runs blocks of stereo float audio through an FFmpeg filter graph and hands the result to a
 * callback. The factory builds and configures the whole graph before an object exists, so
 * processing can rely on both ends being connected. Each block is copied into a reused input
 * frame, pushed into the source, and then the sink is drained. Times travel through the graph as
 * sample positions and become nanoseconds again on the way out.
 */
#include "platform/ffmpeg/VoiceFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

// The graph owns both filter contexts, so freeing it is enough; source and sink are only borrowed
// pointers. The two frames are reused by each process call.
struct VoiceFilter::Graph {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  FramePtr in{av_frame_alloc()};
  FramePtr out{av_frame_alloc()};
  ~Graph() { avfilter_graph_free(&graph); }
};

NativeResult<std::unique_ptr<VoiceFilter>> VoiceFilter::create() {
  auto graph = std::make_unique<Graph>();
  auto failed = [](const std::string& why) {
    return std::unexpected(
        NativeError(ErrorCode::audioInitializationFailed, "Voice isolation could not be enabled: " + why));
  };
  graph->graph = avfilter_graph_alloc();
  if (graph->graph == nullptr || !graph->in || !graph->out) return failed("out of memory");
  // Must agree with the format, rate and layout that process sets on its frames. The time base of
  // 1/48000 makes one pts tick one sample.
  const char* args = "sample_fmt=flt:sample_rate=48000:channel_layout=stereo:time_base=1/48000";
  if (avfilter_graph_create_filter(&graph->source, avfilter_get_by_name("abuffer"), "in", args, nullptr, graph->graph) <
          0 ||
      avfilter_graph_create_filter(&graph->sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                   graph->graph) < 0) {
    return failed("the audio filter graph could not be made");
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  // The names are seen from the parsed chain: its open input connects to the source's output,
  // called "in", and its open output to the sink, called "out".
  outputs->name = av_strdup("in");
  outputs->filter_ctx = graph->source;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = graph->sink;
  // The closing aformat brings the samples back to interleaved float, which lets process pass on
  // data[0] as the whole stereo block.
  const int parsed = avfilter_graph_parse_ptr(graph->graph, "highpass=f=80,afftdn=nr=12:nf=-45,aformat=sample_fmts=flt",
                                              &inputs, &outputs, nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (parsed < 0) return failed(errorText(parsed));
  if (const int configured = avfilter_graph_config(graph->graph, nullptr); configured < 0) {
    return failed(errorText(configured));
  }
  return std::unique_ptr<VoiceFilter>(new VoiceFilter(std::move(graph)));
}

VoiceFilter::VoiceFilter(std::unique_ptr<Graph> graph) : graph_(std::move(graph)) {}
VoiceFilter::~VoiceFilter() = default;

void VoiceFilter::process(const capture::AudioBlock& block,
                          const std::function<void(const capture::AudioBlock&)>& out) {
  auto* in = graph_->in.get();
  // Drops the previous block's buffer, so the new one is never written over samples the graph may
  // still reference.
  av_frame_unref(in);
  in->format = AV_SAMPLE_FMT_FLT;
  in->sample_rate = 48000;
  av_channel_layout_default(&in->ch_layout, 2);
  in->nb_samples = block.frames;
  // Sample positions on the recording clock, so the output keeps the input's times.
  in->pts = av_rescale(block.time, 48000, 1'000'000'000);
  if (av_frame_get_buffer(in, 0) < 0) return;
  std::memcpy(in->data[0], block.samples, static_cast<std::size_t>(block.frames) * 2 * sizeof(float));
  // With KEEP_REF the source takes its own reference and the frame stays ours to reuse.
  if (av_buffersrc_add_frame_flags(graph_->source, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return;
  auto* filtered = graph_->out.get();
  // One block may yield no frame or several; a negative result, such as nothing ready yet, ends
  // the loop.
  while (av_buffersink_get_frame(graph_->sink, filtered) >= 0) {
    capture::AudioBlock done;
    // Borrowed from the frame: the samples are valid only until the callback returns, because the
    // unref below releases them.
    done.samples = reinterpret_cast<const float*>(filtered->data[0]);
    done.frames = filtered->nb_samples;
    // For example, pts 480 becomes 10,000,000 ns.
    done.time = av_rescale(filtered->pts, 1'000'000'000, 48000);
    out(done);
    av_frame_unref(filtered);
  }
}

}  // namespace kovane::native::ffmpeg
