// Every state a power cut could leave on a volume, rebuilt from a record of
// the writes and syncs made to it (pc::fat::Recording): the writes between
// two syncs (an epoch) may reach the disk in any order and any of them not
// at all, and a write of several sectors may land in part. For each epoch,
// on top of every write before it: every prefix of its writes, every subset
// of an epoch of up to 8 writes (a seeded sample of a longer one), and each
// write of several sectors torn (some of its sectors landed). A state seen
// before (the same bytes) is checked once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/drives/fat/recording_device.h"

namespace vorla_test::fat {

// What is wrong with the volume file at path; empty when nothing is. final:
// every write landed.
using CutCheck = std::function<std::vector<std::string>(const std::string& path, bool final)>;

struct CutCounts {
  size_t writes = 0;
  size_t epochs = 0;
  size_t states = 0;   // rebuilt
  size_t checked = 0;  // of them, new bytes and so checked
  size_t torn = 0;     // states with a write torn
};

// Replays recording onto base (the volume's bytes before it was written,
// from its first sector) in a scratch file in directory, and checks each
// state. failures gets one line per state that failed, naming its epoch by
// the steps that wrote it ("epoch 7 of 21 (delete, FAT): prefix 1 of 2:
// ..."); the replay stops after the first epoch with a failing state.
CutCounts ReplayCuts(const std::string& base, const pc::fat::Recording& recording,
                     const std::string& directory, uint32_t seed, const CutCheck& check,
                     std::vector<std::string>& failures);

// The record one line a write ("write at sector 34, 1 sector: create") or
// sync, for a failure's message.
std::string DescribeRecording(const pc::fat::Recording& recording);

}  // namespace vorla_test::fat
