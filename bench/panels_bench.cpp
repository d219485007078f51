// The panels' hot paths, measured off screen with the code the panels run:
//  - a drag over a frozen 3840x2160 display with the loupe on, painting only the boxes that change
//    each frame (p50 and p95 of a frame's paint);
//  - one loupe redraw (its box painted again) at 1920x1080 and 3840x2160;
//  - 20 grabs of 1920x1080 scrolled 200 rows each, joined on one core, whole and per grab.
// Prints a table; it asserts nothing.
#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "panels/ScrollStitcher.h"
#include "platform/image/BgraImage.h"
#include "platform/panels/LargePages.h"
#include "platform/panels/Pictures.h"
#include "platform/panels/SelectionPainting.h"

namespace {

using namespace kovane::native;
using Clock = std::chrono::steady_clock;

// Reads a steady clock, so a change of the system time can't bend a measurement. It counts elapsed
// time, including any the thread spent waiting for the core.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// This thread's processor time: on a shared machine it leaves out the time others held the core.
double threadMilliseconds() {
  // Only the difference between two readings on the same thread is useful; work done on other
  // threads is not counted.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Takes the list by value, so sorting leaves the caller's order alone. The rank is rounded to the
// nearest sample: with 60 frames, p95 gives 0.95 * 59 + 0.5 = 56.55, so index 56, the 57th
// smallest. The list must hold at least one value, because size() - 1 wraps around on an empty
// one.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// A desktop-like picture: bands of colour with some detail, so painting it is not trivial.
std::shared_ptr<const image::BgraImage> picture(int width, int height) {
  auto image = std::make_shared<image::BgraImage>();
  image->width = width;
  image->height = height;
  image->pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // The fixed seed gives the same picture for the same size on every run, so timings can be
  // compared between runs.
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t band = static_cast<std::uint8_t>(random());
    for (int x = 0; x < width; ++x) {
      // Rows are packed with no padding, four bytes a pixel. stitch() relies on this when it
      // computes where a grab starts.
      auto* p = &image->pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(band + x / 7);
      p[1] = static_cast<std::uint8_t>(band ^ (x >> 3));
      p[2] = static_cast<std::uint8_t>(y + x / 13);
      p[3] = 0;
    }
  }
  return image;
}

// The boxes become one clip, their union, and the whole view is then painted through it. Without
// the save and restore, each frame's clip would be cut down further by the next, since cairo only
// ever narrows a clip.
void paintClipped(cairo_t* cr, const std::vector<Rect>& boxes, const panels::gtk::SelectionLook& look) {
  cairo_save(cr);
  for (const auto& b : boxes) cairo_rectangle(cr, b.x, b.y, b.width, b.height);
  cairo_clip(cr);
  panels::gtk::paintSelectionView(cr, look);
  cairo_restore(cr);
}

// Owns everything a paint needs. The look holds a bare pointer to the still surface, so it must
// not be used after its Display is gone.
struct Display {
  std::shared_ptr<const image::BgraImage> frozen;
  panels::gtk::SurfacePtr still;
  panels::gtk::SurfacePtr screen;
  panels::gtk::CairoPtr cr;
  panels::gtk::SelectionLook look;

  Display(int width, int height) {
    frozen = picture(width, height);
    still = panels::gtk::surfaceOf(frozen);
    screen.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cr.reset(cairo_create(screen.get()));
    look.bounds = Rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    look.still = still.get();
    look.loupe = panels::gtk::viewOf(frozen);
    look.purpose = SelectionPurpose::screenshot;
    panels::gtk::paintSelectionView(cr.get(), look);  // the first, whole paint
  }
};

// A 60 Hz drag from `from` down and to the right, `step` points a frame.
void drag(const char* name, panels::Point from, panels::Point step, int frameCount) {
  Display display(3840, 2160);
  auto& look = display.look;
  look.hint = false;
  std::vector<double> frames;
  std::optional<Rect> selection;
  std::optional<panels::Point> pointer;
  for (int i = 1; i <= frameCount; ++i) {
    // Each position is computed from the frame number. The first drag's frame 60 is at 300 + 60 *
    // 19 = 1440 across and 300 + 60 * 11 = 960 down. Frames run back to back, without waiting for
    // a 60 Hz tick.
    const panels::Point next{from.x + i * step.x, from.y + i * step.y};
    const Rect nextSelection{from.x, from.y, next.x - from.x, next.y - from.y};
    auto boxes = panels::gtk::selectionChangeBoxes(selection, nextSelection, look.bounds, 1);
    // The loupe's old place has to be painted again too, or its image would stay on screen. The
    // first frame has no old place.
    if (pointer) boxes.push_back(panels::gtk::loupeBox(*pointer, look.bounds));
    boxes.push_back(panels::gtk::loupeBox(next, look.bounds));
    selection = nextSelection;
    pointer = next;
    look.selection = selection;
    look.pointer = pointer;
    // The clock starts once the boxes are known, so working them out is not part of the frame's
    // time.
    const auto start = Clock::now();
    paintClipped(display.cr.get(), boxes, look);
    // Makes cairo finish any pending drawing before the clock is read.
    cairo_surface_flush(display.screen.get());
    frames.push_back(millisecondsSince(start));
  }
  std::printf("drag over 3840x2160, loupe on, %-38s p50 %6.2f ms   p95 %6.2f ms   (goal p95 <= 8 ms)\n", name,
              percentile(frames, 0.5), percentile(frames, 0.95));
}

void loupe(int width, int height) {
  Display display(width, height);
  auto& look = display.look;
  look.hint = false;
  std::vector<double> redraws;
  for (int i = 0; i < 200; ++i) {
    // Each step starts where the last one ended. The halves are integer divisions, so the pointer
    // goes down one point every second step: i = 3 moves it from (403, 301) to (404, 302).
    const panels::Point from{400.0 + i, 300.0 + i / 2};
    const panels::Point to{401.0 + i, 300.0 + (i + 1) / 2};
    look.pointer = to;
    const auto start = Clock::now();
    paintClipped(display.cr.get(), {panels::gtk::loupeBox(from, look.bounds), panels::gtk::loupeBox(to, look.bounds)},
                 look);
    cairo_surface_flush(display.screen.get());
    redraws.push_back(millisecondsSince(start));
  }
  std::printf("loupe redraw at %4dx%-4d              p50 %6.3f ms   p95 %6.3f ms   (goal <= 0.5 ms)\n", width, height,
              percentile(redraws, 0.5), percentile(redraws, 0.95));
}

void stitch() {
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  constexpr int kGrabs = 20;
  constexpr int kStep = 200;
  // 1080 + 19 * 200 = 4880 rows, so the last grab, starting at row 3800, ends exactly at the
  // bottom of the page.
  const auto page = picture(kWidth, kHeight + (kGrabs - 1) * kStep);
  std::vector<panels::BgraView> grabs;
  for (int i = 0; i < kGrabs; ++i) {
    // A grab is a view into the page and copies no pixels, so the page must outlive the grabs.
    // Grab 1 starts 200 * 1920 * 4 = 1,536,000 bytes in.
    grabs.push_back(panels::BgraView{page->pixels.data() + static_cast<std::size_t>(i) * kStep * kWidth * 4, kWidth,
                                     kHeight, static_cast<std::size_t>(kWidth) * 4});
  }
  std::vector<double> firstGrab;
  std::vector<double> laterGrabs;
  double total = 0;
  double processor = 0;
  constexpr int kRounds = 5;
  int height = 0;
  for (int round = 0; round < kRounds; ++round) {
    // A new stitcher each round starts the accepted count afresh, so every round has its own first
    // grab. It is built before the clock starts.
    panels::ScrollStitcher stitcher(&panels::gtk::largePageBlock);
    const auto start = Clock::now();
    const double startProcessor = threadMilliseconds();
    for (const auto& grab : grabs) {
      // The time is filed by the accepted count after the add. If all grabs are accepted, five
      // rounds give 5 first and 95 later samples.
      const auto one = Clock::now();
      stitcher.add(grab);
      (stitcher.acceptedGrabs() == 1 ? firstGrab : laterGrabs).push_back(millisecondsSince(one));
    }
    total += millisecondsSince(start);
    processor += threadMilliseconds() - startProcessor;
    // Keeps the last round's height; a complete join of the page is 4880 rows.
    height = stitcher.height();
  }
  std::printf(
      "stitch 20 grabs 1920x1080 by 200 rows  %6.2f ms in all (goal <= 60 ms, %.2f ms of processor time); the first "
      "grab p50 %5.2f ms, each later "
      "grab p50 %5.2f ms, p95 %5.2f ms (goal <= 5 ms); %dx%d\n",
      total / kRounds, processor / kRounds, percentile(firstGrab, 0.5), percentile(laterGrabs, 0.5),
      percentile(laterGrabs, 0.95), kWidth, height);
}

}  // namespace

int main() {
  drag("1 s from (300, 300)", {300, 300}, {19, 11}, 60);
  // Ends at (200 + 120 * 28, 200 + 120 * 15) = (3560, 2000), still inside the display.
  drag("2 s corner to corner", {200, 200}, {28, 15}, 120);
  loupe(1920, 1080);
  loupe(3840, 2160);
  stitch();
  return 0;
}
