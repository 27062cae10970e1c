/*
 * Replays a recorded run of disk writes and tries the states a power cut could leave along the
 * way. ReplayCuts splits the recording into epochs at its syncs, builds sets of sectors that may
 * have landed and hands each set to one Disk, which hashes the outcome, lands it in a scratch
 * image for the caller's check and takes it out again. Disk's copy in memory stays at the end of
 * the previous epoch meanwhile, so each trial starts from the same bytes; Commit moves it on once
 * the epoch has been tried.
 */
#include "platform/pc/drives/fat/power_cuts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <unordered_set>

#include "support/fat_tools.h"

namespace vorla_test::fat {
namespace {

using pc::fat::RecordedEvent;

// One sector a write puts on the disk.
struct Put {
  // Counted from the first sector of the base volume; must lie inside it, since Disk uses it
  // directly as an index.
  uint64_t sector = 0;
  // Borrowed, not owned: one full sector of recorded data, which must stay alive as long as the
  // put is used.
  const uint8_t* bytes = nullptr;
};

// A recorded write split into its sectors, so that a torn one can land in part.
struct Write {
  const RecordedEvent* event = nullptr;
  std::vector<Put> puts;
};

// Scrambles a value one to one: no two inputs give the same output. The results are summed over
// the volume, so regular patterns in the input should not cancel out.
uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// The sector number goes in because the volume's hash is a plain sum: without it, two sectors that
// swap their contents would leave the sum as it was.
uint64_t SectorHash(uint64_t sector, const uint8_t* bytes, uint32_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return Mix(hash ^ Mix(sector));
}

// The volume as the writes so far left it, in memory and in the scratch
// file, with a hash of its bytes that a state's sectors change in place.
class Disk {
 public:
  Disk(const std::string& base, uint32_t sectorBytes, std::string path)
      : bytes_(base), sectorBytes_(sectorBytes), path_(std::move(path)) {
    WriteFile(path_, bytes_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    // base should be whole sectors; the bytes of a partial last one would not be hashed.
    const uint64_t sectors = bytes_.size() / sectorBytes_;
    hashes_.resize(sectors);
    for (uint64_t s = 0; s < sectors; ++s) {
      hashes_[s] = SectorHash(s, Sector(s), sectorBytes_);
      hash_ += hashes_[s];
    }
  }
  ~Disk() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Owns the descriptor, which a copy would close a second time.
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  const std::string& Path() const { return path_; }

  // The hash of the volume with puts landed (later ones over earlier).
  uint64_t HashWith(const std::vector<Put>& puts) const {
    // A sector put twice must count once: its old hash is in the sum a single time, so it may be
    // subtracted only once.
    std::vector<Put> last = Last(puts);
    uint64_t hash = hash_;
    for (const Put& put : last) {
      hash -= hashes_[put.sector];
      hash += SectorHash(put.sector, put.bytes, sectorBytes_);
    }
    return hash;
  }

  // Puts the sectors in the file for a check; Undo takes them back out.
  void Land(const std::vector<Put>& puts) {
    for (const Put& put : puts) PutInFile(put.sector, put.bytes);
  }
  // Restores from the copy in memory, which Land leaves alone; a sector put twice is just restored
  // twice.
  void Undo(const std::vector<Put>& puts) {
    for (const Put& put : puts) PutInFile(put.sector, Sector(put.sector));
  }
  // Makes the puts part of the volume for good.
  void Commit(const std::vector<Put>& puts) {
    for (const Put& put : puts) {
      std::copy(put.bytes, put.bytes + sectorBytes_,
                reinterpret_cast<uint8_t*>(bytes_.data()) + put.sector * sectorBytes_);
      // hashes_ follows each put, so a sector put twice takes out the first put's hash the second
      // time, and Last is not needed here.
      hash_ -= hashes_[put.sector];
      hashes_[put.sector] = SectorHash(put.sector, put.bytes, sectorBytes_);
      hash_ += hashes_[put.sector];
      PutInFile(put.sector, put.bytes);
    }
  }

 private:
  // Walks from the back and keeps the first put met for a sector, the one that lands last. Sectors
  // 5, 7, 5 give the second 5, then 7; the reversed order does not matter to a sum.
  static std::vector<Put> Last(const std::vector<Put>& puts) {
    std::vector<Put> last;
    for (auto it = puts.rbegin(); it != puts.rend(); ++it) {
      const bool seen = std::any_of(last.begin(), last.end(),
                                    [&](const Put& put) { return put.sector == it->sector; });
      if (!seen) last.push_back(*it);
    }
    return last;
  }
  const uint8_t* Sector(uint64_t sector) const {
    return reinterpret_cast<const uint8_t*>(bytes_.data()) + sector * sectorBytes_;
  }
  void PutInFile(uint64_t sector, const uint8_t* bytes) {
    const ssize_t put =
        ::pwrite(fd_, bytes, sectorBytes_, static_cast<off_t>(sector * sectorBytes_));
    (void)put;
  }

  std::string bytes_;
  uint32_t sectorBytes_;
  std::string path_;
  int fd_ = -1;
  std::vector<uint64_t> hashes_;
  uint64_t hash_ = 0;
};

std::string StepsOf(const std::vector<Write>& epoch) {
  std::string steps;
  for (const Write& write : epoch) {
    const std::string step = pc::fat::StepName(write.event->step);
    if (steps.find(step) != std::string::npos) continue;
    if (!steps.empty()) steps += ", ";
    steps += step;
  }
  return steps.empty() ? "no writes" : steps;
}

std::string Indexes(const std::vector<size_t>& picked) {
  std::string text = "{";
  for (const size_t i : picked) {
    if (text.size() > 1) text += ',';
    text += std::to_string(i);
  }
  return text + "}";
}

}  // namespace

std::string DescribeRecording(const pc::fat::Recording& recording) {
  std::string text;
  for (const RecordedEvent& event : recording.events) {
    if (event.kind == RecordedEvent::Kind::kSync) {
      text += "sync\n";
      continue;
    }
    text += "write at sector " + std::to_string(event.sector) + ", " + std::to_string(event.count) +
            (event.count == 1 ? " sector: " : " sectors: ") + pc::fat::StepName(event.step) + "\n";
  }
  return text;
}

CutCounts ReplayCuts(const std::string& base, const pc::fat::Recording& recording,
                     const std::string& directory, uint32_t seed, const CutCheck& check,
                     std::vector<std::string>& failures) {
  CutCounts counts;
  const uint32_t bytes = recording.sectorBytes;
  std::vector<std::vector<Write>> epochs(1);
  for (const RecordedEvent& event : recording.events) {
    if (event.kind == RecordedEvent::Kind::kSync) {
      // Syncs in a row add no empty epochs.
      if (!epochs.back().empty()) epochs.emplace_back();
      continue;
    }
    Write write{&event, {}};
    for (uint32_t i = 0; i < event.count; ++i) {
      write.puts.push_back({event.sector + i, recording.Data(event) + size_t{i} * bytes});
    }
    epochs.back().push_back(std::move(write));
    ++counts.writes;
  }
  // Left empty by a closing sync, or by a recording without writes, for which only the final check
  // runs.
  if (epochs.back().empty()) epochs.pop_back();
  counts.epochs = epochs.size();

  Disk disk(base, bytes, directory + "/cut.img");
  // Kept across epochs: the full state of one epoch is the empty prefix of the next and needs no
  // second check.
  std::unordered_set<uint64_t> seen;
  std::mt19937 random(seed);
  for (size_t e = 0; e < epochs.size(); ++e) {
    const std::vector<Write>& epoch = epochs[e];
    const std::string name = "epoch " + std::to_string(e + 1) + " of " +
                             std::to_string(epochs.size()) + " (" + StepsOf(epoch) + ")";
    bool failed = false;
    auto state = [&](const std::vector<Put>& puts, const std::string& what) {
      ++counts.states;
      if (!seen.insert(disk.HashWith(puts)).second) return;
      ++counts.checked;
      disk.Land(puts);
      for (const std::string& problem : check(disk.Path(), false)) {
        failures.push_back(name + ": " + what + ": " + problem);
        failed = true;
      }
      disk.Undo(puts);
    };
    // The indexes must ascend, so that a later write still covers an earlier one to the same
    // sector.
    auto putsOf = [&](const std::vector<size_t>& picked) {
      std::vector<Put> puts;
      for (const size_t i : picked)
        puts.insert(puts.end(), epoch[i].puts.begin(), epoch[i].puts.end());
      return puts;
    };
    const size_t m = epoch.size();
    // p = 0 is the volume before the epoch and p = m the whole epoch, so 3 writes give 4 states.
    for (size_t p = 0; p <= m; ++p) {
      std::vector<size_t> picked(p);
      for (size_t i = 0; i < p; ++i) picked[i] = i;
      state(putsOf(picked), "prefix " + std::to_string(p) + " of " + std::to_string(m));
    }
    // Up to 8 writes, s is a bit mask that runs over every subset: s = 5 (binary 101) picks writes
    // 0 and 2. Longer epochs take 48 random picks, the same ones for the same seed.
    const size_t samples = m <= 8 ? (size_t{1} << m) : 48;
    for (size_t s = 0; s < samples; ++s) {
      std::vector<size_t> picked;
      for (size_t i = 0; i < m; ++i) {
        if (m <= 8 ? (s >> i & 1) != 0 : random() % 2 == 0) picked.push_back(i);
      }
      state(putsOf(picked), "writes " + Indexes(picked) + " of " + std::to_string(m));
    }
    // Each write of several sectors torn, over the writes before it.
    for (size_t w = 0; w < m; ++w) {
      const std::vector<Put>& puts = epoch[w].puts;
      const size_t k = puts.size();
      if (k < 2) continue;
      // For k = 5 the patterns are {0}, {4}, {0,1}, {2,3,4}, {0,2,4} and two random picks. A small
      // k repeats patterns, and a random pick may hold no sector or all of them; seen drops those
      // repeats, though they still count as torn.
      std::vector<std::vector<size_t>> landed{{0}, {k - 1}};
      std::vector<size_t> firstHalf, secondHalf, even;
      for (size_t i = 0; i < k; ++i) {
        (i < k / 2 ? firstHalf : secondHalf).push_back(i);
        if (i % 2 == 0) even.push_back(i);
      }
      landed.insert(landed.end(), {firstHalf, secondHalf, even});
      for (int r = 0; r < 2; ++r) {
        std::vector<size_t> some;
        for (size_t i = 0; i < k; ++i) {
          if (random() % 2 == 0) some.push_back(i);
        }
        landed.push_back(some);
      }
      std::vector<size_t> before(w);
      for (size_t i = 0; i < w; ++i) before[i] = i;
      for (const std::vector<size_t>& sectors : landed) {
        std::vector<Put> state_puts = putsOf(before);
        for (const size_t i : sectors) state_puts.push_back(puts[i]);
        ++counts.torn;
        state(state_puts, "write " + std::to_string(w) + " of " + std::to_string(m) + " (" +
                              pc::fat::StepName(epoch[w].event->step) + ") torn, sectors " +
                              Indexes(sectors) + " of " + std::to_string(k) + " landed");
      }
    }
    // Only now, as the states above all build on the volume before this epoch.
    for (const Write& write : epoch) disk.Commit(write.puts);
    if (failed) return counts;
  }
  // Runs even where these bytes were checked above, since final can ask more of them.
  for (const std::string& problem : check(disk.Path(), true)) {
    failures.push_back("every write landed: " + problem);
  }
  return counts;
}

}  // namespace vorla_test::fat
