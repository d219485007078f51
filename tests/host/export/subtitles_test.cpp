/*
 * Checks subtitle time stamps and whole subtitle texts in SRT and WebVTT. The same inputs go
 * through both formats, so their differences show: the mark before the milliseconds, numbered cues
 * against a header, and raw against escaped text.
 */
#include "export/subtitles.h"

#include <gtest/gtest.h>

namespace kovane::exports {
namespace {

TEST(SubtitleFiles, StampsAndTexts) {
  struct Case {
    double seconds;
    const char* srt;
    const char* vtt;
  };
  // 3725.0004 is 1 h 2 min 5 s and 0.4 ms, which rounds down to 000. Negative times count as zero,
  // and hours grow past two digits instead of wrapping.
  const Case cases[] = {
      {3.5, "00:00:03,500", "00:00:03.500"},      {3725.0004, "01:02:05,000", "01:02:05.000"},
      {-2, "00:00:00,000", "00:00:00.000"},       {0.0005, "00:00:00,001", "00:00:00.001"},  // halves away from zero
      {360000, "100:00:00,000", "100:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(subtitle_stamp(c.seconds, SubtitleFormat::Srt), c.srt);
    EXPECT_EQ(subtitle_stamp(c.seconds, SubtitleFormat::Vtt), c.vtt);
  }
  const std::vector<video::CaptionSegment> cues{{3.5, 5.25, "A & B <ok>"}, {6, 7, "Two"}};
  EXPECT_EQ(subtitle_text(cues, SubtitleFormat::Srt),
            "1\n00:00:03,500 --> 00:00:05,250\nA & B <ok>\n\n2\n00:00:06,000 --> 00:00:07,000\nTwo\n\n");
  EXPECT_EQ(subtitle_text(cues, SubtitleFormat::Vtt),
            "WEBVTT\n\n00:00:03.500 --> 00:00:05.250\nA &amp; B &lt;ok&gt;\n\n00:00:06.000 --> 00:00:07.000\nTwo\n\n");
  EXPECT_EQ(subtitle_text({}, SubtitleFormat::Srt), "");
  EXPECT_EQ(subtitle_text({}, SubtitleFormat::Vtt), "WEBVTT\n\n");
}

}  // namespace
}  // namespace kovane::exports
