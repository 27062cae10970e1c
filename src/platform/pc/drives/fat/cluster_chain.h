// A file's or a directory's cluster chain, in order, kept as runs of
// clusters that follow each other on the disk: a file written in one piece
// takes a few bytes however long it is, where a list of its clusters would
// take four bytes a cluster. Read by index like the list it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace pc::fat {

class ClusterChain {
 public:
  // Clusters first, first + 1, ... (count of them), the chain's clusters
  // from index start on.
  struct Run {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t start = 0;
  };

  // The chain's clusters one by one, in order.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint32_t*;
    using reference = uint32_t;

    Iterator() = default;
    Iterator(const Run* run, uint32_t within) : run_(run), within_(within) {}
    uint32_t operator*() const { return run_->first + within_; }
    Iterator& operator++() {
      if (++within_ == run_->count) {
        ++run_;
        within_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    const Run* run_ = nullptr;
    uint32_t within_ = 0;
  };

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t front() const { return runs_.front().first; }
  uint32_t back() const { return runs_.back().first + runs_.back().count - 1; }
  // The cluster at index (less than size()).
  uint32_t operator[](size_t index) const;
  const std::vector<Run>& Runs() const { return runs_; }
  Iterator begin() const { return Iterator(runs_.data(), 0); }
  Iterator end() const { return Iterator(runs_.data() + runs_.size(), 0); }

  void push_back(uint32_t cluster);
  void clear() {
    runs_.clear();
    size_ = 0;
  }
  // Keeps the first count clusters (count at most size()).
  void resize(size_t count);

 private:
  std::vector<Run> runs_;
  size_t size_ = 0;
};

}  // namespace pc::fat
