#pragma once

// Titles and burned-in captions: white text on a dark rounded box, laid out and drawn once per
// text, style and frame size and kept in a bounded cache that is looked up before any layout. Each image comes with its
// place in the frame (top-left pixels) and holds only what lies inside the frame. One renderer per recording render;
// frames are drawn from several threads and the lock guards only the cache.

#include <mutex>
#include <string>
#include <unordered_map>

#include "bridge/EditModels.h"
#include "render/Images.h"

namespace kovane::native {

// A cached image and where its box goes in the frame; the sprite's own (x, y) are inside the box.
struct PlacedSprite {
  render::SpriteRef sprite;
  int x = 0;
  int y = 0;
};

// A text's box as the renderers cache it: its size, and its drawing when it lies whole in the frame.
struct TextBox {
  render::SpriteRef sprite;
  double width = 0;
  double height = 0;
};

class TitleRenderer {
 public:
  // No sprite when it cannot be drawn or nothing of it lies in the frame.
  PlacedSprite image(const ExportTitle& title, double width, double height);
  std::size_t cached() const;
  // How many times a text was laid out (each is a cache miss).
  std::size_t layouts() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, TextBox> cache_;
  std::size_t layouts_ = 0;
};

class CaptionRenderer {
 public:
  PlacedSprite image(const std::string& text, const ExportCaptionStyle& style, double width, double height);
  std::size_t cached() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, TextBox> cache_;
};

}  // namespace kovane::native
