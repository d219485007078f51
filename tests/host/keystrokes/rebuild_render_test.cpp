// Library-file rebuilds rendered for real: a 2 s recording with a keystroke track and a cursor
// track goes through the states of its file (as captured, rebuilt, restored) with the native
// renderer and the native events that end its exports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "host/core/test_core.h"
#include "host/support/native_exports.h"
#include "keystrokes/bake.h"
#include "keystrokes/rebuild.h"
#include "motion/auto_zoom.h"

namespace kovane::keystrokes::bake {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using kovane::testing::read_file;

// "{width}x{height} {seconds}" of a movie's picture, as ffprobe reads it.
std::string picture_of(const fs::path& movie) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height:format=duration "
      "-of csv=p=0 '" +
      movie.string() + "' 2>/dev/null";
  // Stays empty if the pipe can't be opened or ffprobe can't read the movie, since its errors go
  // to /dev/null. A caller must rule that out, or two unreadable movies would compare equal.
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// Fixture with one recording, "take": a real two-second movie made by ffmpeg and a row that points
// to its two tracks. Exports go through the invoker in `native`, so its recorded calls tell how
// many renders ran.
class RenderedRebuild : public ::testing::Test {
 protected:
  RenderedRebuild() {
    t.core->native = native;
    for (const auto* dir : {&t.core->paths.keystroke_tracks_dir, &t.core->paths.clean_captures_dir}) {
      fs::create_directories(*dir);
    }
    fs::create_directories(file.parent_path());
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=30:d=2 "
        "-f lavfi -i sine=d=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" +
        file.string() + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    // Two labels in three lines: id 1 grows from Ctrl to Ctrl+S, and id 2 is Enter. Hiding ids 1
    // and 2 therefore leaves nothing to draw.
    std::ofstream(track) << "{\"t\":0.4,\"id\":1,\"k\":\"Ctrl\"}\n{\"t\":0.5,\"id\":1,\"k\":\"Ctrl+S\"}\n"
                            "{\"t\":1.2,\"id\":2,\"k\":\"Enter\"}\n";
    // One click, at 1.0 s, from which the zoom pass is expected to plan a single zoom.
    std::ofstream(cursor) << "{\"t\":0.2,\"x\":0.9,\"y\":0.9}\n{\"t\":1.0,\"x\":0.3,\"y\":0.4,\"down\":\"left\"}\n"
                             "{\"t\":1.05,\"x\":0.3,\"y\":0.4,\"up\":\"left\"}\n";
    // The track's JSON has neither `hidden` nor `baked`: every label is shown and none counts as
    // drawn, so the first rebuild has work to do.
    t.sql(
        "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, duration, width, height, "
        "cursor_track_path, keystroke_track) VALUES ('take', '" +
        file.string() +
        "', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'completed', 2, 320, "
        "240, '" +
        cursor.string() + "', '{\"path\":\"" + track.string() + "\",\"shown\":true}')");
  }
  std::string rebuild(RebuildZooms zooms = RebuildZooms::Keep) {
    // True in the result means there was nothing to do and false that the rebuild went through,
    // hence the order of the words below.
    auto rebuilt = runtime::block_on(rebuild_library_file(t.core, "take", zooms));
    if (!rebuilt) return rebuilt.error().display();
    return *rebuilt ? "unchanged" : "changed";
  }
  std::size_t renders() { return native->calls_of("export_video").size(); }
  database::Recording row() { return *database::recording_by_id(*t.core->db, "take"); }
  void hide(const std::string& ids) {
    t.sql("UPDATE recordings SET keystroke_track = json_set(keystroke_track, '$.hidden', json('" + ids + "'))");
  }

  // Declared first because the paths and the events below are built from it, and members are
  // initialized in the order of their declaration.
  testing::TestCore t;
  std::shared_ptr<testing::ExportingInvoker> native = std::make_shared<testing::ExportingInvoker>();
  fs::path file = t.tree / "Movies" / "Take.mp4";
  fs::path track = t.tree / "take.keystrokes.jsonl";
  fs::path cursor = t.tree / "take.cursor.jsonl";
  testing::NativeExportEvents events{t.core};
};

TEST_F(RenderedRebuild, TheFileMovesThroughItsStatesAndAlwaysPlays) {
  const std::string captured = read_file(file);
  const std::string shape = picture_of(file);
  ASSERT_FALSE(shape.empty());

  // As captured -> rebuilt: labels drawn, the capture kept aside untouched.
  ASSERT_EQ(rebuild(), "changed");
  const fs::path clean = t.core->paths.clean_captures_dir / "take.mp4";
  auto rebuilt = row();
  EXPECT_EQ(rebuilt.raw_file_path, clean.string());
  // `baked` holds the ids that were hidden when the file was drawn. An empty list means drawn with
  // every label; no value means no labels are drawn.
  EXPECT_EQ(rebuilt.keystroke_track->baked, std::vector<std::uint32_t>{});
  EXPECT_FALSE(rebuilt.zoomed);
  EXPECT_EQ(read_file(clean), captured);
  EXPECT_NE(read_file(file), captured);
  EXPECT_EQ(picture_of(file), shape) << "the same size and length";
  EXPECT_EQ(rebuilt.file_size, fs::file_size(file));
  EXPECT_EQ(rebuild(), "unchanged");
  EXPECT_EQ(renders(), 1u);

  // Zooms added: rendered again from the clean capture, labels kept.
  auto zoomed = runtime::block_on(motion::apply_auto_zoom(t.core, "take"));
  ASSERT_TRUE(zoomed);
  EXPECT_EQ(motion::wire_name(*zoomed), "zoomed");
  EXPECT_TRUE(row().zoomed);
  ASSERT_TRUE(row().baked_zooms);
  EXPECT_EQ(row().baked_zooms->size(), 1u);
  EXPECT_EQ(read_file(clean), captured);
  EXPECT_EQ(picture_of(file), shape);

  // Zooms taken out, labels still shown: a render of the labels alone.
  ASSERT_EQ(rebuild(RebuildZooms::Remove), "changed");
  EXPECT_FALSE(row().zoomed);
  EXPECT_EQ(row().raw_file_path, clean.string());

  // Every label hidden: restored, the capture itself back in place.
  hide("[1,2]");
  ASSERT_EQ(rebuild(), "changed");
  auto restored = row();
  EXPECT_EQ(restored.raw_file_path, std::nullopt);
  EXPECT_EQ(restored.keystroke_track->baked, std::nullopt);
  EXPECT_EQ(read_file(file), captured);
  EXPECT_FALSE(fs::exists(clean));
  // Three renders for four changes: labels, labels with zooms, labels alone. Putting the capture
  // back needs none.
  EXPECT_EQ(renders(), 3u);
}

TEST_F(RenderedRebuild, TwoHandOutsAtOnceRenderOnce) {
  // Both threads ask for the same recording before its labels are drawn. Whichever comes second
  // has to wait for the other's render and then find the file up to date, so the count stays at
  // one.
  auto first = std::async(std::launch::async, [&] { return runtime::block_on(ensure_baked(t.core, "take")); });
  auto second = std::async(std::launch::async, [&] { return runtime::block_on(ensure_baked(t.core, "take")); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(renders(), 1u);
  EXPECT_EQ(row().keystroke_track->baked, std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace kovane::keystrokes::bake
