#pragma once

// The internal exports of this run that wait for their native ending, by job identifier. Kept
// apart from the user's jobs, so they are never listed, emitted or revealed.

#include <memory>
#include <string>
#include <unordered_map>

namespace kovane::exports {

class InternalExports {
 public:
  struct Entry;

  InternalExports();
  ~InternalExports();
  InternalExports(const InternalExports&) = delete;
  InternalExports& operator=(const InternalExports&) = delete;

  void add(std::string job_id, std::unique_ptr<Entry> entry);
  // The entry, removed; null for a job that is not an internal one.
  std::unique_ptr<Entry> take(const std::string& job_id);

 private:
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace kovane::exports
