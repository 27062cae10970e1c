/*
 * Looks up, extends and shortens a chain whose runs stay sorted by start without gaps, which lets
 * a binary search find an index.
 */
#include "platform/pc/drives/fat/cluster_chain.h"

#include <algorithm>

namespace pc::fat {

uint32_t ClusterChain::operator[](size_t index) const {
  // The last run that starts at or before index.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                      [](size_t i, const Run& run) { return i < run.start; });
  // The first run starts at 0, so a valid index always has a run before after.
  const Run& run = *(after - 1);
  return run.first + static_cast<uint32_t>(index - run.start);
}

void ClusterChain::push_back(uint32_t cluster) {
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (cluster == last.first + last.count) {
      ++last.count;
      ++size_;
      return;
    }
  }
  runs_.push_back(Run{cluster, 1, static_cast<uint32_t>(size_)});
  ++size_;
}

void ClusterChain::resize(size_t count) {
  if (count >= size_) return;
  while (!runs_.empty() && runs_.back().start >= count) runs_.pop_back();
  // This run starts below count, so it keeps at least one cluster.
  if (!runs_.empty()) runs_.back().count = static_cast<uint32_t>(count - runs_.back().start);
  size_ = count;
}

}  // namespace pc::fat
