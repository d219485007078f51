#include "system/TextRecognition.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using ocr::TextPiece;

TEST(TextRecognition, ReadsRenderedLinesInReadingOrder) {
  testing::ScratchDir dir;
  const std::string image = (dir / "text.png").string();
  // The second line is drawn first, so the file's drawing order is not the reading order.
  ASSERT_TRUE(testing::runFfmpeg(
      "-f lavfi -i color=white:s=720x220 -vf \"drawtext=text='second line here':fontsize=44:fontcolor=black:x=30:"
      "y=120,drawtext=text='Quarterly report ready':fontsize=44:fontcolor=black:x=30:y=30\" -frames:v 1 " +
      image));
  json reply = json::parse(testing::invoke("read_text", {{"path", image}}));
  ASSERT_TRUE(reply.at("ok").get<bool>()) << reply.dump();
  EXPECT_EQ(reply.at("result").at("lines"), json({"Quarterly report ready", "second line here"}));
  EXPECT_EQ(reply.at("result").at("text"), "Quarterly report ready\nsecond line here");

  ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i color=white:s=200x100 -frames:v 1 " + (dir / "blank.png").string()));
  reply = json::parse(testing::invoke("read_text", {{"path", (dir / "blank.png").string()}}));
  EXPECT_EQ(reply.at("result"), (json{{"text", ""}, {"lines", json::array()}}));
}

TEST(TextRecognition, RefusesWhatIsNotAnImage) {
  testing::ScratchDir dir;
  std::ofstream(dir / "notes.txt") << "plain words";
  std::filesystem::create_directories(dir / "folder");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {(dir / "notes.txt").string(), "That image could not be read"},
      {(dir / "folder").string(), "That image could not be read"},  // passes the existence check
      {(dir / "missing.png").string(), "File does not exist"},
      {"text.png", "path must be an absolute POSIX path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(testing::errorMessage(testing::invoke("read_text", {{"path", c.path}})), c.message);
  }
}

TEST(TextRecognition, ReadingOrderFollowsRowsThenLeftEdges) {
  struct Case {
    const char* name;
    std::vector<TextPiece> pieces;  // as the engine gave them
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"one row, right word first", {{"b", 200, 10, 50, 20}, {"a", 10, 14, 50, 20}}, {"a", "b"}},
      // Centres exactly half a height apart count as two rows: the higher one first.
      {"half a height apart", {{"low", 0, 10, 50, 20}, {"high", 100, 0, 50, 20}}, {"high", "low"}},
      // The taller box sets the row: a small word beside a heading shares its row.
      {"small word by a heading", {{"small", 300, 40, 30, 10}, {"Heading", 0, 0, 200, 80}}, {"Heading", "small"}},
      {"same row and left edge keep their order", {{"x", 5, 0, 10, 10}, {"y", 5, 2, 10, 10}}, {"x", "y"}},
      {"three rows", {{"3", 0, 200, 10, 10}, {"1", 0, 0, 10, 10}, {"2", 0, 100, 10, 10}}, {"1", "2", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = c.pieces;
    orderTextPieces(pieces);
    std::vector<std::string> order;
    for (const auto& piece : pieces) order.push_back(piece.text);
    EXPECT_EQ(order, c.order);
  }
}

TEST(TextRecognition, AContradictoryChainStillSortsWithinTheArray) {
  // Each box shares a row with its neighbour, the outer two do not: no order satisfies all.
  std::vector<TextPiece> pieces;
  for (int i = 0; i < 200; ++i) pieces.push_back({std::to_string(i), (i * 7919) % 200, i * 6, 10, 10});
  orderTextPieces(pieces);
  EXPECT_EQ(pieces.size(), 200u);
}

}  // namespace
}  // namespace kovane::native
