/*
 * Builds small compositions from made-up media facts and checks where each stretch of a recording
 * lands on the output timeline, so no media file is read. compose and the sequence test's place
 * lambda fill a ClipRequest and hand it to insertTracks, which adds files, tracks and segments to
 * a shared Composition through an opener backed by a map. The assertions then read the segments
 * back in ticks, 600 to a second. The last tests turn a laid track, or a frame rate and a span,
 * into picture times.
 */
#include <gtest/gtest.h>

#include <map>

#include "render/GifFrameTimes.h"
#include "render/Timeline.h"

namespace kovane::native::render {
namespace {

// Sound streams take the indices after the video streams, as in a container: with two of each,
// video is 0 and 1 and sound is 2 and 3. All streams start at 0 and run the full length, so a test
// that needs a short camera gives that file its own duration.
MediaInfo recording(double seconds, int videoStreams = 1, int soundStreams = 1, double fps = 30) {
  MediaInfo info;
  info.duration = seconds;
  for (int i = 0; i < videoStreams; ++i) info.video.push_back({i, 0, seconds, 1920, 1080, fps, 1 / fps});
  for (int i = 0; i < soundStreams; ++i) info.audio.push_back({videoStreams + i, 0, seconds});
  return info;
}

// Files known by path; opening one twice answers the same index, as a sequence's cache does.
struct Library {
  // The opener captures this, so a Library has to outlive the function it hands out. compose takes
  // its copy by value, which keeps it alive for the whole insertTracks call.
  std::map<std::string, MediaInfo> files;
  OpenFile opener() {
    return [this](Composition& c, const std::string& path) -> NativeResult<int> {
      // The files already in the composition are the cache, so a repeated path adds no entry.
      // Indices handed out earlier stay valid because files are only appended here.
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        if (c.files[i].path == path) return static_cast<int>(i);
      }
      auto it = files.find(path);
      if (it == files.end()) return std::unexpected(NativeError::platform("No such file or directory"));
      c.files.push_back({path, it->second});
      return static_cast<int>(c.files.size() - 1);
    };
  }
};

// The outcome of one compose call. The composition is returned even when the placement fails, so a
// test has to check placed before it trusts the tracks.
struct Built {
  Composition composition;
  Slots slots;
  NativeResult<PlacedClip> placed = std::unexpected(NativeError());
};

// Places one recording as the only clip of a new composition. The recording is pushed first, so it
// is file 0, which is why segments taken from it carry SourceStream{0, 0}; files opened for a
// camera pair come after it.
Built compose(const MediaInfo& info, const VideoEditsParams& edits, double start, double end,
              std::optional<ExportCameraTrack> camera = {}, Library library = {}) {
  Built b;
  b.composition.files.push_back({"/rec.mp4", info});
  ClipRequest request;
  // The request borrows the edits by pointer. A {} passed as edits lives until the caller's full
  // expression ends, which is long enough for insertTracks.
  request.edits = &edits;
  request.rangeStart = start;
  request.rangeEnd = end;
  request.cameraTrack = camera;
  b.placed = insertTracks(b.composition, b.slots, request, library.opener());
  return b;
}

TEST(Timeline, CutsAndSpeedShapeTheDuration) {
  struct Case {
    const char* name;
    std::vector<ExportTimeRange> cuts;
    std::vector<ExportSpeedRegion> regions;
    double speed;
    double start, end;
    std::int64_t ticks;
    bool changesSpeed;
  };
  // Ticks are the kept seconds, each divided by its speed, times 600. Range 5-15 without 8-10
  // keeps 8 s; playing 10-12 at double speed takes 1 s off that, so 7 * 600. The last row keeps
  // its full 20 s although its region ends before it starts, yet still reports a speed change.
  const Case cases[] = {
      {"cut 4-6 at speed 2", {{4, 6}}, {}, 2, 0, 20, 9 * 600, true},
      {"cut 4-6, region 10-12 at 2", {{4, 6}}, {{10, 12, 2}}, 1, 0, 20, 17 * 600, true},
      {"range 5-15 with a cut 8-10", {{8, 10}}, {}, 1, 5, 15, 8 * 600, false},
      {"and a region 10-12 at 2", {{8, 10}}, {{10, 12, 2}}, 1, 5, 15, 7 * 600, true},
      {"speed 1.0000005 changes nothing", {}, {}, 1.0000005, 0, 20, 20 * 600, false},
      {"invalid regions still count as a change", {}, {{5, 4, 2}}, 1, 0, 20, 20 * 600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoEditsParams edits;
    edits.cuts = c.cuts;
    edits.speedRegions = c.regions;
    edits.speed = c.speed;
    auto b = compose(recording(20), edits, c.start, c.end);
    ASSERT_TRUE(b.placed) << b.placed.error().message;
    // The clip starts at 0, so its own duration and the composition's have to agree.
    EXPECT_EQ(b.composition.duration(), c.ticks);
    EXPECT_EQ(b.placed->duration, c.ticks);
    EXPECT_EQ(b.placed->changesSpeed, c.changesSpeed);
    // Picture and sound tracks keep one layout.
    ASSERT_EQ(b.composition.tracks.size(), 2u);
    EXPECT_EQ(b.composition.tracks[0].end(), b.composition.tracks[1].end());
  }
}

// Segment fields read as source stream, source start, source length, output start and output
// length. The three kept parts are 5-8 s, 10-12 s at double speed and 12-15 s, so the middle one
// takes 1200 source ticks and fills 600 on the output.
TEST(Timeline, SegmentsPointIntoTheSource) {
  VideoEditsParams edits;
  edits.cuts = {{8, 10}};
  edits.speedRegions = {{10, 12, 2}};
  auto b = compose(recording(20), edits, 5, 15);
  ASSERT_TRUE(b.placed);
  const Track& screen = b.composition.tracks[static_cast<std::size_t>(*b.placed->screen)];
  ASSERT_EQ(screen.segments().size(), 3u);
  EXPECT_EQ(screen.segments()[0], (Segment{SourceStream{0, 0}, 3000, 1800, 0, 1800}));
  EXPECT_EQ(screen.segments()[1], (Segment{SourceStream{0, 0}, 6000, 1200, 1800, 600}));
  EXPECT_EQ(screen.segments()[2], (Segment{SourceStream{0, 0}, 7200, 1800, 2400, 1800}));
  // Segments are half open: tick 1800 ends the first and belongs to the second, and 4200, the end
  // of the track, belongs to none.
  EXPECT_EQ(screen.segmentAt(1800), &screen.segments()[1]);
  EXPECT_EQ(screen.segmentAt(4200), nullptr);
  // Source second 11 lies 1 s into the fast region, which begins 3 s into the output, so it plays
  // at 3 + 1 / 2.
  EXPECT_EQ(b.placed->map.outputTime(11), 3.5);
}

TEST(Timeline, NothingLeftAfterTheCuts) {
  const std::string message = "Nothing is left to export after the cuts";
  VideoEditsParams all;
  all.cuts = {{0, 20}};
  EXPECT_EQ(compose(recording(20), all, 0, 20).placed.error(), NativeError(ErrorCode::exportFailed, message));
  EXPECT_EQ(compose(recording(20), {}, 5, 5).placed.error().message, message);
  // Both ends round to the same tick: 10.0001 * 600 is 6000.06 and 10.0007 * 600 is 6000.42. A
  // range that is positive in seconds but empty in ticks gets the same error as a full cut.
  EXPECT_EQ(compose(recording(20), {}, 10.0001, 10.0007).placed.error().message, message);
  auto sliver = compose(recording(20), {}, 1.2345, 3);
  // 1.2345 * 600 is 740.7, which shows that starts round to the nearest tick and are not cut down.
  EXPECT_EQ(sliver.composition.tracks[0].segments()[0].sourceStart, 741);
}

TEST(Timeline, StreamsAndCameraPairs) {
  // Two video and two sound streams without camera edits: every stream laid.
  auto both = compose(recording(10, 2, 2), {}, 0, 10);
  ASSERT_TRUE(both.placed);
  EXPECT_EQ(both.composition.tracks.size(), 4u);
  EXPECT_EQ(both.placed->audio.size(), 2u);
  EXPECT_EQ(both.placed->naturalWidth, 1920);

  // A camera pair is opened only with camera edits; its camera file, shorter, holds its last frame.
  Library library;
  library.files["/screen.mp4"] = recording(10, 1, 0);
  library.files["/camera.mp4"] = recording(9.6, 1, 0);
  VideoEditsParams withCamera;
  // The edits hold only defaults; their presence alone makes insertTracks open the camera pair.
  withCamera.camera = ExportCameraEdits{};
  auto paired =
      compose(recording(10, 2, 1), withCamera, 0, 10, ExportCameraTrack{"/screen.mp4", "/camera.mp4"}, library);
  ASSERT_TRUE(paired.placed) << paired.placed.error().message;
  ASSERT_TRUE(paired.placed->camera);
  const Track& camera = paired.composition.tracks[static_cast<std::size_t>(*paired.placed->camera)];
  EXPECT_EQ(camera.end(), 6000);
  // The camera's 9.6 s end at tick 5760 while the clip ends at 6000, so one more segment fills the
  // missing 240 ticks. Its source is the last frame, 600 / 30 = 20 ticks long.
  const Segment& held = camera.segments().back();
  EXPECT_EQ(held.outStart, 5760);
  EXPECT_EQ(held.sourceStart, 5760 - 20);  // the last 1/30 s stretched over 0.4 s
  EXPECT_EQ(held.outLength, 240);
  // The recording itself, the screen file and the camera file.
  EXPECT_EQ(paired.composition.files.size(), 3u);
  auto ignored = compose(recording(10), {}, 0, 10, ExportCameraTrack{"/screen.mp4", "/camera.mp4"}, library);
  EXPECT_EQ(ignored.composition.files.size(), 1u);

  // A file that opens but has no video stream gets a message of its own, while a file that can't
  // be opened passes on the opener's error unchanged.
  library.files["/nocamera.mp4"] = recording(10, 0, 0);
  auto unreadable =
      compose(recording(10), withCamera, 0, 10, ExportCameraTrack{"/screen.mp4", "/nocamera.mp4"}, library);
  EXPECT_EQ(unreadable.placed.error().message, "The camera track of this recording couldn't be read");
  auto missing = compose(recording(10), withCamera, 0, 10, ExportCameraTrack{"/gone.mp4", "/camera.mp4"}, library);
  EXPECT_EQ(missing.placed.error().message, "No such file or directory");
}

TEST(Timeline, HeldTailAfterASecondRangePastTheSourceEnd) {
  Composition c;
  c.files.push_back({"/camera.mp4", recording(5, 1, 0)});
  c.tracks.emplace_back(Track::Kind::video);
  // The ranges ask for 3 s and 2 s, 5 s of output in all. The source ends at 5 s, so 6-8 s has no
  // picture and the track would otherwise stop at tick 1800.
  insertSideTrack(c, 0, {0, 0}, true, Slots{}, 0, {{0, 3}, {6, 8}});
  const auto& s = c.tracks[0].segments();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].outLength, 1800);
  EXPECT_EQ(s[1].outStart, 1800);  // held from the track's end to the second range's end
  EXPECT_EQ(s[1].outEnd(), 3000);
  // Here 3000 is the end of the source, 5 s * 600; it only happens to equal the end of the output.
  EXPECT_EQ(s[1].sourceStart, 3000 - 20);
}

// Two clips with different streams share one set of tracks. The first has a camera and two sounds,
// the second has neither a camera nor a second sound, so the tracks it leaves unused still have to
// reach its end.
TEST(SequencePlacement, SharedTracksAcrossClips) {
  Library library;
  library.files["/a.mp4"] = recording(10, 1, 2);
  library.files["/b.mp4"] = recording(8, 1, 1);
  library.files["/screen.mp4"] = recording(10, 1, 0);
  library.files["/camera.mp4"] = recording(10, 1, 0);
  Composition c;
  Slots slots{true};
  auto open = library.opener();
  VideoEditsParams withCamera;
  withCamera.camera = ExportCameraEdits{};
  VideoEditsParams fast;
  fast.speed = 2;

  // The recording is opened before insertTracks runs, so it takes its file index ahead of its
  // camera pair. The result of open is dereferenced unchecked: path has to be in the library.
  auto place = [&](const std::string& path, const VideoEditsParams& edits, std::int64_t offset, double end,
                   std::optional<ExportCameraTrack> camera = {}) {
    ClipRequest r;
    r.recording = *open(c, path);
    r.edits = &edits;
    r.rangeEnd = end;
    r.offset = offset;
    r.cameraTrack = camera;
    return insertTracks(c, slots, r, open);
  };
  auto first = place("/a.mp4", withCamera, 0, 10, ExportCameraTrack{"/screen.mp4", "/camera.mp4"});
  ASSERT_TRUE(first);
  // The offset is in ticks and has to be the end of the clip before, here 0 + 6000.
  auto second = place("/b.mp4", fast, first->start + first->duration, 8);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->start, 6000);
  EXPECT_EQ(second->duration, 2400);  // 8 s at speed 2
  EXPECT_FALSE(second->camera);
  EXPECT_EQ(second->audio.size(), 1u);
  EXPECT_EQ(second->screen, first->screen);
  // 6000 + 2400 = 8400 on each shared track, the first clip's camera track included. A track that
  // fell short would pull a third clip's media out of step.
  for (int track : slots.allTracks()) {
    SCOPED_TRACE(track);
    EXPECT_EQ(c.tracks[static_cast<std::size_t>(track)].end(), 8400);
  }
  // The first clip's media is neither moved nor rescaled.
  EXPECT_EQ(c.tracks[static_cast<std::size_t>(*slots.screen)].segments().front(),
            (Segment{SourceStream{1, 0}, 0, 6000, 0, 6000}));
  // The same camera pair opened again is the same file.
  auto third = place("/a.mp4", withCamera, 8400, 10, ExportCameraTrack{"/screen.mp4", "/camera.mp4"});
  ASSERT_TRUE(third);
  // /a.mp4, /screen.mp4, /camera.mp4 and /b.mp4; the third clip adds none.
  EXPECT_EQ(c.files.size(), 4u);
  EXPECT_EQ(third->camera, first->camera);
}

TEST(Timeline, RecordedPicturesShowWhereTheirPartPlaysThemAtTheirSpeedOrSlower) {
  // 1-9 s kept but 3-4, 6-7 s twice as fast, 7-8 s half as fast: a picture every quarter second.
  VideoEditsParams edits;
  edits.cuts = {{3, 4}};
  edits.speedRegions = {{6, 7, 2}, {7, 8, 0.5}};
  auto b = compose(recording(10), edits, 1, 9);
  ASSERT_TRUE(b.placed) << b.placed.error().message;
  const Track& screen = b.composition.tracks.at(static_cast<std::size_t>(*b.placed->screen));
  std::vector<std::pair<double, double>> asked;
  // Records the span it was asked for, then answers with pictures from 0 to 9.75 s whatever that
  // span was. Pictures before 1 s, inside the cut and from 9 s on therefore have to be dropped by
  // shownPictureTimes itself.
  const SourcePictureTimes quarters = [&](const SourceStream&, double from, double to) {
    asked.emplace_back(from, to);
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) times.push_back(i * 0.25);
    return NativeResult<std::vector<double>>(times);
  };
  auto shown = shownPictureTimes(screen, quarters);
  ASSERT_TRUE(shown) << shown.error().message;
  std::vector<double> expected;
  // The parts play at 0-2, 2-4, 4-4.5, 4.5-6.5 and 6.5-7.5 s of output. At half speed the
  // quarter-second pictures fall 0.5 s apart, and the fast part contributes none, which leaves 8 +
  // 8 + 4 + 4 = 24 times.
  for (double t = 0; t < 2; t += 0.25) expected.push_back(t);      // 1-3 s as recorded
  for (double t = 2; t < 4; t += 0.25) expected.push_back(t);      // 4-6 s after the cut
  for (double t = 4.5; t < 6.5; t += 0.5) expected.push_back(t);   // 7-8 s stretched; 6-7 s left to the rate
  for (double t = 6.5; t < 7.5; t += 0.25) expected.push_back(t);  // 8-9 s
  ASSERT_EQ(shown->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR((*shown)[i], expected[i], 1e-9) << i;
  // The recording is read once, over the span its parts take.
  EXPECT_EQ(asked, (std::vector<std::pair<double, double>>{{1, 9}}));

  const SourcePictureTimes unreadable = [](const SourceStream&, double, double) {
    return NativeResult<std::vector<double>>(std::unexpected(NativeError::platform("Invalid data found")));
  };
  auto failed = shownPictureTimes(screen, unreadable);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Invalid data found");
}

TEST(GifFrameTimes, SampleTimesOnTheGrid) {
  EXPECT_EQ(gifFrameTimes(10, 2, 1, 1000),
            (std::vector<std::int64_t>{1200, 1260, 1320, 1380, 1440, 1500, 1560, 1620, 1680, 1740}));
  EXPECT_EQ(gifFrameTimes(15, 3, 0.05, 1000), std::vector<std::int64_t>{1800});
  EXPECT_EQ(gifFrameTimes(10, 0, 1.05, 1000).size(), 10u);
  EXPECT_TRUE(gifFrameTimes(10, 0, 0, 1000).empty());
  EXPECT_TRUE(gifFrameTimes(10, 0, -1, 1000).empty());
  EXPECT_TRUE(gifFrameTimes(0, 0, 1, 1000).empty());
  // A huge duration reserves no more than the writer's cap.
  EXPECT_EQ(gifFrameTimes(50, 0, 1e9, 300).size(), 300u);
}

}  // namespace
}  // namespace kovane::native::render
