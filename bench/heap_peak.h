#pragma once

// Peak heap use for the benchmarks that report memory beside time: the
// allocator's own count of bytes handed out and not taken back, sampled
// wherever a benchmark chooses.

#include <malloc.h>

#include <algorithm>
#include <cstddef>

namespace bench {

inline std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The highest heap use seen at the samples, above the use when it was made.
class HeapPeak {
 public:
  void Sample() { peak_ = std::max(peak_, HeapInUse()); }
  double MiB() const { return static_cast<double>(peak_ - start_) / (1024.0 * 1024.0); }

 private:
  std::size_t start_ = HeapInUse();
  std::size_t peak_ = start_;
};

}  // namespace bench
