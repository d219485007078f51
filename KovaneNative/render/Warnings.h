#pragma once

// Sentences for the user about what an export left out while it still succeeded (a track that
// could not be read, music that could not be ducked). Stages and renderers add them from any
// thread; each sentence is kept once.

#include <mutex>
#include <string>
#include <vector>

namespace kovane::native::render {

class Warnings {
 public:
  void add(const std::string& sentence) {
    std::lock_guard guard(lock_);
    for (const auto& s : sentences_) {
      if (s == sentence) return;
    }
    sentences_.push_back(sentence);
  }
  std::vector<std::string> list() const {
    std::lock_guard guard(lock_);
    return sentences_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> sentences_;
};

}  // namespace kovane::native::render
