/*
 * Media files are made with ffmpeg and imported through the real native layer, from the file
 * dialog to the copy in the library. An import copies the chosen file into the media folder under
 * a name taken from its content, probes it and answers with its path, name and measures; a refused
 * file leaves no new copy. Later tests hand such copies to what uses them: the background check,
 * the preview and the music probe. Those accept files lying directly in the media folder.
 */
#include "media/import.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "export/background_probe.h"
#include "export/music_probe.h"
#include "host/commands/analysis_commands.h"
#include "host/settings/dialog_app_handle.h"
#include "media/copy_into_library.h"
#include "native/claimed_pictures.h"
#include "native/picture_formats.h"
#include "platform/native/invoker.h"

namespace kovane::media {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Needs ffmpeg on the PATH. The arguments go through the shell, which splits them at spaces, so
// the paths put into them must have none. True means that ffmpeg ended with status 0.
bool make(const std::string& arguments) {
  return std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments).c_str()) == 0;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The picture of a "data:image/png;base64," answer, decoded; none for any other answer.
std::optional<native::image::RgbImage> png_of_data_url(const json& answer) {
  static constexpr std::string_view kPrefix = "data:image/png;base64,";
  if (!answer.is_string() || !answer.get_ref<const std::string&>().starts_with(kPrefix)) return std::nullopt;
  auto bytes = base64_decode_strict(answer.get_ref<const std::string&>().substr(kPrefix.size()));
  // Checks the start of the PNG signature before decoding, so that a picture of another format
  // sent under the PNG label is not accepted.
  if (!bytes || !bytes->starts_with("\x89PNG")) return std::nullopt;
  auto picture =
      native::image::decodeImageBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!picture) return std::nullopt;
  return std::move(*picture);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

// Real files probed by the real native layer.
class MediaImport : public commands::testing::AnalysisCommands {
 protected:
  // The files are made once for the whole suite, because each one costs a run of ffmpeg. Their
  // lengths and sizes sit at the limits tested below: 0.4 s of sound is under the half second an
  // import needs, and line.png is one pixel wide.
  static void SetUpTestSuite() {
    ASSERT_TRUE(make("-f lavfi -i sine=d=1 -c:a libmp3lame " + fixture("song.mp3").string()));
    ASSERT_TRUE(make("-f lavfi -i sine=d=0.4 -c:a pcm_s16le " + fixture("short.wav").string()));
    ASSERT_TRUE(make("-f lavfi -i sine=d=10 -c:a pcm_s16le " + fixture("ten.wav").string()));
    // A film without sound under a sound file's name. -f mp4 sets the container, which ffmpeg
    // would otherwise pick from the ending.
    ASSERT_TRUE(make("-f lavfi -i testsrc2=s=64x48:d=1 -c:v libx264 -f mp4 " + fixture("movie.m4a").string()));
    ASSERT_TRUE(make("-f lavfi -i color=red:s=16x16 -frames:v 1 -vf scale=4:3,format=rgb24 " +
                     fixture("picture.png").string()));
    ASSERT_TRUE(
        make("-f lavfi -i color=red:s=16x16 -frames:v 1 -vf scale=1:5,format=rgb24 " + fixture("line.png").string()));
  }
  // The tree is made on first use and lives until the program ends. All tests share it, so they
  // take copies through chosen() instead of changing these files.
  static fs::path fixture(const std::string& name) {
    static const kovane::testing::TempTree tree;
    return tree / name;
  }

  // Puts the real native layer into the core for each test, so files are really decoded. One test
  // swaps it for a scripted one and back.
  MediaImport() { t.core->native = std::make_shared<native::NativeLayer>(); }

  // The file copied to `name` in this test's own folder first, so names and cases can vary.
  fs::path chosen(const std::string& fixture_name, const std::string& name) {
    const fs::path path = t.tree / "chosen" / name;
    fs::create_directories(path.parent_path());
    fs::copy_file(fixture(fixture_name), path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Gives the answer's JSON or the error's display text, so one string comparison can check either
  // outcome. json::parse throws on an error text, which fails a test that expected success.
  std::string import(MediaKind kind, const fs::path& path) {
    auto imported = runtime::block_on(import_chosen(t.core, kind, path));
    return imported ? serialize_chosen_media(*imported) : imported.error().display();
  }
  fs::path media() const { return t.core->paths.media_dir; }
};

TEST_F(MediaImport, TheDialogAsksForTheKindAndACancelLeavesNothing) {
  kovane::testing::DialogAppHandle dialog;
  // No path stands for a cancelled dialog, and the command then answers null. The kind is read in
  // two spellings, "audio" and {"image": null}, and both reach the dialog.
  dialog.answer(std::nullopt);
  EXPECT_EQ(invoke("choose_media", {{"kind", "audio"}}), "null");
  EXPECT_EQ(invoke("choose_media", {{"kind", {{"image", nullptr}}}}), "null");
  const auto asked = dialog.asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Choose background music");
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].name, "Audio");
  EXPECT_EQ(asked[0].filters[0].extensions,
            (std::vector<std::string>{"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf", "flac"}));
  EXPECT_EQ(asked[0].directory, fs::path(std::getenv("HOME")));
  EXPECT_EQ(asked[1].title, "Choose an image");
  EXPECT_EQ(asked[1].filters[0].name, "Images");
  EXPECT_TRUE(fs::is_empty(media()));

  EXPECT_EQ(
      invoke("choose_media", {{"kind", "video"}}),
      R"("invalid args `kind` for command `choose_media`: unknown variant `video`, expected `audio` or `image`")");

  // The answer keeps the chosen name with its capitals. A picture has a width and a height but a
  // null duration.
  dialog.answer(chosen("picture.png", "Photo.PNG"));
  const json picked = answer("choose_media", {{"kind", "image"}});
  EXPECT_EQ(picked["name"], "Photo.PNG");
  EXPECT_EQ(picked["width"], 4);
  EXPECT_EQ(picked["height"], 3);
  EXPECT_EQ(picked["duration_seconds"], nullptr);
}

TEST_F(MediaImport, EveryImageTheDialogOffersIsImportedAndDrawnAsABackground) {
  std::vector<native::testing::PictureFormat> formats = native::testing::pictureFormats();
  // HEIF is HEIC's other name, and a name in capitals is the same format.
  formats.push_back({"heic", "HEIF", nullptr, nullptr});
  const auto tiff =
      std::find_if(formats.begin(), formats.end(), [](const auto& f) { return f.extension == std::string("tiff"); });
  // Takes over the input and output of the tiff entry, so that only the ending differs.
  formats.push_back({"tiff", "TIF", tiff->input, tiff->output});
  for (const auto& format : formats) {
    SCOPED_TRACE(std::string(format.name) + " as ." + format.extension);
    const fs::path picture = t.tree / "chosen" / (std::string("Picture.") + format.extension);
    fs::create_directories(picture.parent_path());
    ASSERT_TRUE(native::testing::writeQuarters(format, picture));
    // This local name hides the member function answer(), which is why the preview below is asked
    // for through the class name.
    const std::string answer = import(MediaKind::Image, picture);
    ASSERT_EQ(answer.find("InvalidRequest"), std::string::npos) << answer;
    const json imported = json::parse(answer);
    EXPECT_EQ(imported["width"], 64);
    EXPECT_EQ(imported["height"], 48);
    EXPECT_EQ(imported["name"], picture.filename().string());
    // The copy is what a frame takes as its background: the export's check reads it whole.
    video::FrameStyle frame;
    frame.background = video::ImageBackground{imported["path"].get<std::string>()};
    auto drawn = runtime::block_on(probe_background(t.core, frame));
    EXPECT_TRUE(drawn) << drawn.error().display();
    // The preview is handed the same picture as a PNG, which every web view decodes.
    const json preview = AnalysisCommands::answer("preview_background_image", {{"path", imported["path"]}});
    const auto shown = png_of_data_url(preview);
    ASSERT_TRUE(shown) << preview.dump().substr(0, 200);
    ASSERT_EQ(shown->width, 64);
    ASSERT_EQ(shown->height, 48);
    // Each quarter is 32 by 24 pixels and is sampled at its centre, away from edges that scaling
    // or compression may blur. For the last one that is (48, 36), at byte (36 * 64 + 48) * 3 =
    // 7056. A picture turned, mirrored or with swapped channels would fail.
    for (std::size_t q = 0; q < 4; ++q) {
      const int x = q % 2 == 0 ? 16 : 48;
      const int y = q < 2 ? 12 : 36;
      const std::uint8_t* p = &shown->pixels[(static_cast<std::size_t>(y) * shown->width + x) * 3];
      // Compared with some tolerance, because lossy formats such as JPEG don't keep colours
      // exactly.
      EXPECT_TRUE(native::testing::near({p[0], p[1], p[2]}, native::testing::kQuarters[q]))
          << "quarter " << q << ": " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]};
    }
  }
}

TEST_F(MediaImport, ABackgroundThePreviewCannotShowIsRefusedWithTheExportsSentence) {
  const auto files = native::testing::writePictureFiles(media());
  fs::create_directories(media() / "sub");
  fs::copy_file(files.whole, media() / "sub" / "whole.png");
  fs::copy_file(files.whole, t.tree / "outside.png");
  // The file's header claims 20000 by 20000 pixels, so it must be refused like a damaged one.
  native::testing::writeFile(media() / "claims.tiff", native::testing::tiffClaiming(20000, 20000));
  const std::string unreadable = error("InvalidRequest", "The background image couldn't be read. Choose it again.");
  struct Case {
    fs::path path;
    std::string answer;
  };
  // A copy must lie directly in the media folder: the same good picture is refused both outside it
  // and in a folder below it. A missing file has its own answer, apart from one that is there but
  // can't be read.
  std::vector<Case> cases{
      {media() / "gone.png", error("NotFound", "The background image file is missing. Choose it again.")},
      {t.tree / "outside.png", error("InvalidPath", "The background image must be chosen in kovane capture.")},
      {media() / "sub" / "whole.png", error("InvalidPath", "The background image must be chosen in kovane capture.")},
      {media() / "claims.tiff", unreadable},
  };
  for (const auto& file : files.unreadable) cases.push_back({file, unreadable});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    EXPECT_EQ(invoke("preview_background_image", {{"path", c.path.string()}}), c.answer);
  }
  // A picture larger than any preview shows it comes in a preview's size, its shape kept, and
  // nothing of its conversion stays behind.
  ASSERT_TRUE(make("-f lavfi -i color=0x2060c0:s=3000x2000 -frames:v 1 " + (media() / "large.png").string()));
  const auto large = png_of_data_url(answer("preview_background_image", {{"path", (media() / "large.png").string()}}));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 2048);
  // The longer side goes from 3000 to 2048, so the height is 2000 * 2048 / 3000 = 1365.3, taken as
  // 1365.
  EXPECT_EQ(large->height, 1365);
  // A card asks for a smaller one; a size beyond the preview's, or below a few pixels, is held to them.
  struct Side {
    json asked;
    int width;
  };
  // 512 is used as asked, 4096 is lowered to 2048 and 1 is raised to 16.
  for (const auto& side : {Side{512, 512}, Side{4096, 2048}, Side{1, 16}}) {
    SCOPED_TRACE(side.asked.dump());
    const auto smaller = png_of_data_url(
        answer("preview_background_image", {{"path", (media() / "large.png").string()}, {"max_side", side.asked}}));
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->width, side.width);
  }
  EXPECT_EQ(
      answer("preview_background_image", {{"path", (media() / "large.png").string()}, {"max_side", "big"}}),
      "invalid args `max_side` for command `preview_background_image`: invalid type: string \"big\", expected u32");
  const fs::path converted = t.core->paths.cache_dir / "editor";
  // The folder may not exist at all, if nothing needed it, or it must be empty.
  EXPECT_TRUE(!fs::exists(converted) || fs::is_empty(converted));
}

TEST_F(MediaImport, TheSameContentIsKeptOnceAndItsTimeRefreshed) {
  const fs::path song = chosen("song.mp3", "Song.MP3");
  const json first = json::parse(import(MediaKind::Audio, song));
  EXPECT_EQ(first["name"], "Song.MP3");
  EXPECT_NEAR(first["duration_seconds"].get<double>(), 1.0, 0.1);
  EXPECT_EQ(first["width"], nullptr);
  const fs::path copy = first["path"].get<std::string>();
  EXPECT_EQ(copy.parent_path(), media());
  EXPECT_EQ(copy.extension(), ".mp3");
  // The name is 32 characters taken from the content, so the same bytes lead to the same file
  // whatever the chosen file was called.
  EXPECT_EQ(copy.stem().string().size(), 32u);
  EXPECT_EQ(read_file(copy), read_file(song));

  // Two days back is far more than any rounding of file times, so a later time can come only from
  // the second import.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(copy, old);
  const json second = json::parse(import(MediaKind::Audio, chosen("song.mp3", "again.mp3")));
  // The second import answers with the first copy's path but with the name chosen this time, and
  // the folder still holds one file.
  EXPECT_EQ(second["path"], first["path"]);
  EXPECT_EQ(second["name"], "again.mp3");
  EXPECT_GT(fs::last_write_time(copy), old);
  EXPECT_EQ(names_in(media()).size(), 1u);

  // The same picture as .jpg and .JPEG: two copies under one content name.
  const json jpg = json::parse(import(MediaKind::Image, chosen("picture.png", "a.jpg")));
  const json jpeg = json::parse(import(MediaKind::Image, chosen("picture.png", "b.JPEG")));
  const fs::path a = jpg["path"].get<std::string>(), b = jpeg["path"].get<std::string>();
  EXPECT_EQ(a.stem(), b.stem());
  EXPECT_EQ(a.extension(), ".jpg");
  // The ending is lowered but otherwise kept: .JPEG becomes .jpeg and not .jpg, which is why there
  // are two copies. The PNG content is accepted under either ending.
  EXPECT_EQ(b.extension(), ".jpeg");
}

TEST_F(MediaImport, FilesThatCannotServeAreRefusedAndTheirCopiesRemoved) {
  const std::string audio_type = "InvalidRequest: Choose an audio file (MP3, M4A, AAC, WAV, AIFF, CAF or FLAC).";
  fs::create_directories(t.tree / "chosen");
  std::ofstream(t.tree / "chosen" / "notes.png") << "not a picture";
  // The three claiming files below have headers that don't fit their content. The BMP states 48
  // rows but has pixels for 20, 64 * 3 * 20 = 3840 bytes.
  native::testing::writeFile(t.tree / "chosen" / "claims.png", native::testing::pngClaiming(100000, 100000));
  native::testing::writeFile(t.tree / "chosen" / "claims.gif", native::testing::gifClaiming(20000, 20000));
  native::testing::writeFile(t.tree / "chosen" / "cut.bmp", native::testing::bmpClaiming(64, 48, 64 * 3 * 20));
  std::ofstream(t.tree / "chosen" / "empty.wav");
  std::ofstream(t.tree / "chosen" / "notes.txt") << "text";
  // A link to a folder under a sound file's name: the ending passes, so the refusal has to come
  // from what the link leads to.
  fs::create_directory_symlink(t.tree.root(), t.tree / "chosen" / "folder.mp3");
  // 104'857'601 is one byte over 100 * 1024 * 1024. resize_file fills up with zeros, so no large
  // file has to be made first.
  fs::resize_file(chosen("picture.png", "huge.gif"), 104'857'601);
  struct Case {
    MediaKind kind;
    fs::path path;
    std::string answer;
  };
  // The ending is checked against the kind, and it is the last one that counts, so picture.png.mp3
  // is no image. A file named just ".mp3" has no ending, because a leading dot belongs to the
  // name. Text that doesn't decode and a header that claims too much get different sentences.
  const Case cases[] = {
      {MediaKind::Audio, chosen("song.mp3", ".mp3"), audio_type},
      {MediaKind::Audio, t.tree / "chosen" / "notes.txt", audio_type},
      {MediaKind::Audio, chosen("song.mp3", "song"), audio_type},
      {MediaKind::Image, chosen("picture.png", "picture.png.mp3"),
       "InvalidRequest: Choose an image (PNG, JPEG, HEIC, TIFF, GIF, WebP or BMP)."},
      {MediaKind::Audio, t.tree / "chosen" / "gone.mp3", "InvalidRequest: That file couldn't be read."},
      {MediaKind::Audio, t.tree / "chosen" / "empty.wav",
       "InvalidRequest: That audio file is empty or larger than 500 MB."},
      {MediaKind::Image, t.tree / "chosen" / "huge.gif", "InvalidRequest: That image is empty or larger than 100 MB."},
      {MediaKind::Audio, t.tree / "chosen" / "folder.mp3", "InvalidRequest: That file couldn't be read."},
      {MediaKind::Image, t.tree / "chosen" / "notes.png", "InvalidRequest: That image couldn't be read."},
      {MediaKind::Image, chosen("line.png", "line.png"), "InvalidRequest: That image is too small to use."},
      {MediaKind::Image, t.tree / "chosen" / "claims.png", "InvalidRequest: That image is too large to use."},
      {MediaKind::Image, t.tree / "chosen" / "claims.gif", "InvalidRequest: That image is too large to use."},
      {MediaKind::Image, t.tree / "chosen" / "cut.bmp", "InvalidRequest: That image couldn't be read."},
      {MediaKind::Audio, chosen("short.wav", "short.wav"),
       "InvalidRequest: That file has no sound, or less than half a second of it."},
      {MediaKind::Audio, chosen("movie.m4a", "movie.m4a"),
       "InvalidRequest: That file has no sound, or less than half a second of it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    EXPECT_EQ(import(c.kind, c.path), c.answer);
    // Checked after every row, so a copy left by one refusal is seen at the row that caused it.
    EXPECT_TRUE(fs::is_empty(media())) << "nothing is left in the media folder";
  }

  // A copy imported before is kept when the same content is refused later.
  const fs::path picture = chosen("picture.png", "notes.png");
  std::ofstream(picture) << "not a picture";
  // The scripted probe reports 10 by 10 pixels, so the text is imported as if it were a picture
  // and its copy stays in the media folder.
  auto invoker = std::make_shared<kovane::testing::RecordingInvoker>();  // a probe that takes it for an image
  invoker->answer("probe_image", json{{"width", 10}, {"height", 10}});
  t.core->native = invoker;
  ASSERT_TRUE(json::parse(import(MediaKind::Image, picture))["path"].is_string());
  t.core->native = std::make_shared<native::NativeLayer>();
  // The real layer now refuses the same bytes. Their copy has the same name as the earlier one,
  // which something in the library may use, so the refusal must not remove it.
  EXPECT_EQ(import(MediaKind::Image, picture), "InvalidRequest: That image couldn't be read.");
  EXPECT_EQ(names_in(media()).size(), 1u);
}

TEST_F(MediaImport, ALinkIsFollowedToWhatItNames) {
  const fs::path song = chosen("song.mp3", "real.mp3");
  fs::create_symlink(song, t.tree / "chosen" / "link.mp3");
  // The name in the answer is the link's, while the bytes are those of the file it leads to. The
  // copy is a file of its own, so it doesn't depend on the link or its target.
  const json imported = json::parse(import(MediaKind::Audio, t.tree / "chosen" / "link.mp3"));
  EXPECT_EQ(imported["name"], "link.mp3");
  const fs::path copy = imported["path"].get<std::string>();
  EXPECT_FALSE(fs::is_symlink(copy));
  EXPECT_EQ(read_file(copy), read_file(song));
}

TEST(CopyIntoLibrary, NamesTheCopyAfterItsDigestAndLeavesNoPartialFile) {
  kovane::testing::TempTree tree;
  const fs::path media = tree.mkdir("media");
  // The ending comes from the caller, not from the source: abc.txt is kept as .wav. `created`
  // tells a new copy from one that was there before, as the second call shows.
  auto copied = copy_into_library(tree.write("abc.txt", "abc"), media, "wav");
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->created);
  // The first half of SHA-256("abc").
  EXPECT_EQ(copied->path, media / "ba7816bf8f01cfea414140de5dae2223.wav");
  EXPECT_EQ(names_in(media), std::vector<std::string>{"ba7816bf8f01cfea414140de5dae2223.wav"});

  auto again = copy_into_library(tree.write("other.txt", "abc"), media, "wav");
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->created);
  EXPECT_EQ(names_in(media).size(), 1u);

  // A missing file and a folder give the same error, and neither leaves anything in the media
  // folder.
  for (const fs::path& unreadable : {tree / "missing", tree.root()}) {
    auto refused = copy_into_library(unreadable, media, "wav");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "InvalidRequest: That file couldn't be read.");
  }
  EXPECT_EQ(names_in(media).size(), 1u);
}

TEST_F(MediaImport, MusicMustBeACopyLongEnoughForItsStart) {
  const json ten = json::parse(import(MediaKind::Audio, chosen("ten.wav", "ten.wav")));
  const fs::path copy = ten["path"].get<std::string>();
  fs::create_directories(media() / "sub");
  fs::copy_file(copy, media() / "sub" / "ten.wav");
  const auto probe = [&](const fs::path& path, double offset) {
    video::MusicTrack music;
    music.path = path.string();
    music.offset = offset;
    auto probed = runtime::block_on(probe_music(t.core, music));
    return probed ? std::string("ok") : probed.error().display();
  };
  // The file is 10 s long. With 0.02 s left after the start it is accepted, with 0.01 s it is not,
  // so the limit lies between them. The start of 9.99 is rounded in the message, which is why it
  // shows 10 twice.
  EXPECT_EQ(probe(copy, 9.98), "ok");
  EXPECT_EQ(probe(copy, 9.99),
            "InvalidRequest: The music is only 10 seconds long, so it can't start at 10 seconds. "
            "Choose an earlier start.");
  // The place is checked as for backgrounds: the same sound is refused outside the media folder
  // and in a folder below it. In the right place, a missing file and one that isn't sound get
  // their own sentences.
  EXPECT_EQ(probe(fixture("ten.wav"), 0), "InvalidPath: The background music must be chosen in kovane capture.");
  EXPECT_EQ(probe(media() / "sub" / "ten.wav", 0),
            "InvalidPath: The background music must be chosen in kovane capture.");
  EXPECT_EQ(probe(media() / "swept.wav", 0), "NotFound: The background music file is missing. Choose it again.");
  std::ofstream(media() / "noise.wav") << "not sound";
  EXPECT_EQ(probe(media() / "noise.wav", 0), "InvalidRequest: The background music couldn't be read. Choose it again.");
}

}  // namespace
}  // namespace kovane::media
