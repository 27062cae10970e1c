// Power cuts during the route job. The job runs once on an image with every
// sector write and sync recorded; then each state a cut could leave is
// rebuilt on a copy of the starting volume: every write before the last sync
// done, any subset of the writes since then done too (the host may reorder
// writes between syncs). Each state is checked: fsck.fat -n may find lost
// clusters and nothing else, and the route file is the original bytes, the
// finished result, or absent with the finished result in HROUTE.NEW.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <set>

#include "platform/pc/drives/fat/volume_fixture.h"
#include "support/route_model.h"
#include "support/temp_dir.h"

namespace fat_test {
namespace {

struct Write {
  uint64_t sector = 0;
  std::string bytes;
};

// The writes of one stretch between two syncs.
using Epoch = std::vector<Write>;

struct CrashCase {
  ImageShape shape;
  size_t routeBytes = 0;
  bool staleNewFile = false;  // a HROUTE.NEW left by an earlier run
  // Large: prefixes of long stretches are sampled evenly rather than all
  // taken, and their subsets fewer.
  bool large = false;
};

std::string RouteFile(size_t size) {
  std::string bytes;
  for (uint32_t i = 0; bytes.size() < size; ++i) {
    const std::string line = "LINE " + std::to_string(i / 2) + " OF THE ROUTE";
    bytes += line + "\r\n";
  }
  return bytes;
}

// A line of fsck.fat's that a cut may cause: lost clusters, FAT copies
// caught between their writes, a free count marked unknown.
bool AllowedAfterACut(const std::string& line) {
  static const std::regex allowed(
      "Reclaimed [0-9]+ unused clusters? \\([0-9]+ bytes\\)\\.|"
      "FATs differ but appear to be intact\\.|  Using first FAT\\.|"
      "Free cluster summary uninitialized \\(should be [0-9]+\\)|"
      "Leaving filesystem unchanged\\.");
  return std::regex_match(line, allowed);
}

class CrashReplay : public VolumeTest, public ::testing::WithParamInterface<CrashCase> {
 protected:
  // Applies the writes to the working volume; Restore puts the base back.
  void Apply(const std::vector<const Write*>& writes) {
    for (const Write* w : writes) Put(w->sector, w->bytes);
  }
  void Restore(const std::vector<const Write*>& writes) {
    for (const Write* w : writes)
      Put(w->sector, base_.substr(w->sector * sectorBytes_, sectorBytes_));
  }
  void Put(uint64_t sector, const std::string& bytes) {
    ASSERT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(sector * sectorBytes_)),
              static_cast<ssize_t>(bytes.size()));
  }

  // Checks the working volume as a cut left it; final: the whole job done.
  void Check(const std::string& state, bool final) {
    ++statesChecked_;
    int exitCode = 0;
    const std::vector<std::string> findings = CheckVolumeFile(work_, &exitCode);
    for (const std::string& line : findings) {
      EXPECT_TRUE(!final && AllowedAfterACut(line)) << state << ": fsck.fat: " << line;
    }
    EXPECT_LE(exitCode, 1) << state;
    const std::filesystem::path out = dir_.File("out");
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    RunTool("mcopy", {"-n", "-i", work_, "::/ZUL/SYSTEM/HROUTE.*", out.string() + "/"});
    const bool hasRoute = std::filesystem::exists(out / "HROUTE.SYS");
    const bool hasNew = std::filesystem::exists(out / "HROUTE.NEW");
    const std::string route = hasRoute ? ReadFile(out / "HROUTE.SYS") : "";
    const std::string fresh = hasNew ? ReadFile(out / "HROUTE.NEW") : "";
    if (final) {
      EXPECT_TRUE(hasRoute && route == result_ && !hasNew) << state;
    } else if (hasRoute) {
      EXPECT_TRUE(route == original_ || route == result_)
          << state << ": the route file holds " << route.size() << " other bytes";
    } else {
      EXPECT_TRUE(hasNew && fresh == result_) << state << ": the route file is gone and HROUTE.NEW "
                                              << (hasNew ? "is incomplete" : "is missing too");
    }
  }

  vorla_test::TempDir dir_;
  std::string base_;
  std::string work_;
  int fd_ = -1;
  uint32_t sectorBytes_ = 512;
  std::string original_;
  std::string result_;
  size_t statesChecked_ = 0;
};

TEST_P(CrashReplay, EveryCutLeavesTheRouteFileWholeAndOnlyLostClusters) {
  const CrashCase& c = GetParam();
  TestImage& image = Make(c.shape);
  original_ = RouteFile(c.routeBytes);
  result_ = vorla_test::ModelPass(original_).newFile;
  ASSERT_TRUE(image.MakeDirectory("/ZUL"));
  ASSERT_TRUE(image.MakeDirectory("/ZUL/SYSTEM"));
  ASSERT_TRUE(image.Put("/ZUL/SYSTEM/HROUTE.SYS", original_));
  if (c.staleNewFile) {
    ASSERT_TRUE(image.Put("/ZUL/SYSTEM/HROUTE.NEW", std::string(9000, 's')));
  }
  base_ = image.Bytes().substr(image.VolumeOffset());

  // The job, recorded.
  std::vector<Epoch> epochs(1);
  {
    Mounted mounted = MountImage(image.Path(), true);
    ASSERT_TRUE(mounted.volume);
    sectorBytes_ = mounted.volume->VolumeLayout().bytesPerSector;
    const Replacement job = ReplaceRoute(*mounted.volume, result_);
    ASSERT_EQ(job.failedStep, "") << Describe(job.status);
    for (const pc::fat::RecordedEvent& event : mounted.recording->events) {
      if (event.kind == pc::fat::RecordedEvent::Kind::kSync) {
        epochs.emplace_back();
        continue;
      }
      const auto* data = reinterpret_cast<const char*>(mounted.recording->Data(event));
      for (uint32_t i = 0; i < event.count; ++i) {
        epochs.back().push_back(
            {event.sector + i, std::string(data + size_t{i} * sectorBytes_, sectorBytes_)});
      }
    }
  }
  size_t writes = 0;
  for (const Epoch& epoch : epochs) writes += epoch.size();

  work_ = dir_.File("work.img");
  WriteFile(work_, base_);
  fd_ = ::open(work_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd_, 0);
  std::mt19937 random(20240517);
  std::vector<const Write*> done;  // every write of the epochs before this one
  size_t prefixes = 0;
  size_t subsets = 0;
  for (size_t e = 0; e < epochs.size(); ++e) {
    const Epoch& epoch = epochs[e];
    const size_t m = epoch.size();
    Apply(done);
    // Prefixes of the epoch: all of them, or an even sample of a long one.
    const size_t step = c.large && m > 64 ? m / 48 : 1;
    for (size_t p = 0; p <= m; p += step) {
      std::vector<const Write*> taken;
      for (size_t i = 0; i < p; ++i) taken.push_back(&epoch[i]);
      Apply(taken);
      Check("epoch " + std::to_string(e) + " prefix " + std::to_string(p), false);
      Restore(taken);
      Apply(done);
      ++prefixes;
    }
    // Other subsets: all of a short epoch's, a sample of a long one's.
    std::vector<std::vector<bool>> picks;
    if (m <= 8) {
      for (uint32_t mask = 0; mask < (1u << m); ++mask) {
        std::vector<bool> pick(m);
        for (size_t i = 0; i < m; ++i) pick[i] = (mask >> i & 1) != 0;
        picks.push_back(pick);
      }
    } else {
      for (int s = 0; s < (c.large ? 24 : 48); ++s) {
        std::vector<bool> pick(m);
        for (size_t i = 0; i < m; ++i) pick[i] = random() % 2 == 0;
        picks.push_back(pick);
      }
    }
    for (const std::vector<bool>& pick : picks) {
      std::vector<const Write*> taken;
      for (size_t i = 0; i < m; ++i) {
        if (pick[i]) taken.push_back(&epoch[i]);
      }
      Apply(taken);
      Check("epoch " + std::to_string(e) + " subset", false);
      Restore(taken);
      Apply(done);
      ++subsets;
    }
    Restore(done);
    for (const Write& w : epoch) done.push_back(&w);
    if (HasFailure()) break;
  }
  done.clear();
  for (const Epoch& epoch : epochs) {
    for (const Write& w : epoch) done.push_back(&w);
  }
  Apply(done);
  Check("all writes", true);
  ::close(fd_);
  std::printf("%s: %zu writes, %zu syncs; %zu prefixes and %zu other subsets replayed\n",
              c.shape.name.c_str(), writes, epochs.size() - 1, prefixes, subsets);
}

INSTANTIATE_TEST_SUITE_P(
    Images, CrashReplay,
    ::testing::Values(CrashCase{{"fat12_floppy", 12, 1440}, 12000},
                      CrashCase{{"fat12_stale_new_file", 12, 1440}, 12000, true},
                      CrashCase{{"fat16_partition", 16, 16384, 512, 1, 2048}, 12000},
                      CrashCase{{"fat32_partition", 32, 40000, 512, 1, 2048}, 12000, true},
                      CrashCase{{"fat32_large_route", 32, 40000, 512, 1}, 2000000, false, true}),
    [](const auto& info) { return info.param.shape.name; });

}  // namespace
}  // namespace fat_test
