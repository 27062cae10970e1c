// The fault sweep on image drives: every single fault of a whole run, from
// the same fault table and on the same route files as on a host directory,
// with drive C: a FAT volume in a disk image. After each run the route file
// and the new file are read back with mtools, and fsck.fat -n must find
// nothing: no fault the program meets may leave lost clusters, a
// cross-link or a damaged directory behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "support/fat_tools.h"
#include "support/temp_dir.h"
#include "system/fault_sweep.h"
#include "system/fixtures.h"
#include "system/sweep_failures.h"

namespace {

using vorla_test::ImageShape;
using vorla_test::Outcome;
using vorla_test::RunSetup;
using vorla_test::TestImage;
using vorla_test::system::SweepFixture;
using vorla_test::system::SweepReport;

constexpr char kFolder[] = "/ZUL/SYSTEM";
constexpr char kRoute[] = "/ZUL/SYSTEM/HROUTE.SYS";
constexpr char kNew[] = "/ZUL/SYSTEM/HROUTE.NEW";

// Drive C: on a fresh copy of one image per run: the image with the
// setup's files is made once with mkfs.fat and mtools, and each run starts
// from its bytes. Once a run's image is read back and checked (which the
// tools do without writing to it), the sectors the run changed are put back
// as they were, which leaves the image file the template's bytes again
// without writing all of it.
class ImageRunDrive final : public vorla_test::RunDrive {
 public:
  ImageRunDrive(ImageShape shape, uint32_t partition)
      : shape_(std::move(shape)), partition_(partition) {}

  void Prepare(const RunSetup& setup, pc::MachineConfig& config) override {
    if (!image_ || route_ != setup.route || stale_ != setup.staleNewFile) MakeTemplate(setup);
    if (image_ && !pristineOnDisk_) vorla_test::WriteFile(image_->Path(), pristine_);
    pristineOnDisk_ = false;
    pc::DriveMapping& drive = config.drives.front();
    drive.hostPath = image_ ? image_->Path() : std::string();
    drive.kind = pc::DriveKind::kImage;
    drive.partition = partition_;
  }

  void ReadBack(Outcome& outcome) override {
    if (!image_) return;
    const std::optional<std::vector<size_t>> changed = ChangedSectors();
    if (changed && changed->empty()) {
      // Nothing reached the image: it is the one checked when it was made.
      Fill(outcome, pristineOutcome_);
      ++untouched_;
      pristineOnDisk_ = true;
      return;
    }
    ReadFiles(outcome);
    outcome.driveFindings = image_->CheckerFindings();
    ++checked_;
    pristineOnDisk_ = changed && PutBack(*changed);
  }

  // Runs whose image was read back and checked, and runs that left it as
  // it was.
  uint64_t Checked() const { return checked_; }
  uint64_t Untouched() const { return untouched_; }

 private:
  void MakeTemplate(const RunSetup& setup) {
    image_.reset();
    route_ = setup.route;
    stale_ = setup.staleNewFile;
    std::optional<TestImage> made = TestImage::Make(shape_, dir_.Path());
    if (!made || !made->MakeDirectory("/ZUL") || !made->MakeDirectory(kFolder) ||
        !made->Put(kRoute, setup.route) ||
        (setup.staleNewFile && !made->Put(kNew, *setup.staleNewFile))) {
      ADD_FAILURE() << "cannot make the image " << shape_.name;
      return;
    }
    image_ = std::move(made);
    pristine_ = image_->Bytes();
    pristineOnDisk_ = true;
    pristineOutcome_ = Outcome{};
    ReadFiles(pristineOutcome_);
    EXPECT_TRUE(pristineOutcome_.routeExists && pristineOutcome_.route == setup.route);
    EXPECT_EQ(image_->CheckerFindings(), std::vector<std::string>{});
  }

  void ReadFiles(Outcome& outcome) const {
    const std::optional<std::string> route = image_->Get(kRoute);
    const std::optional<std::string> newFile = image_->Get(kNew);
    outcome.routeExists = route.has_value();
    outcome.route = route.value_or("");
    outcome.newExists = newFile.has_value();
    outcome.newFile = newFile.value_or("");
    // mdir -b: one "::/ZUL/SYSTEM/NAME.EXT" a line.
    const vorla_test::ToolResult listed =
        vorla_test::RunTool("mdir", {"-a", "-b", "-i", MtoolsPath(), std::string("::") + kFolder});
    outcome.entries.clear();
    std::stringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
      std::string name = line.substr(line.find_last_of('/') + 1);
      if (name.empty() || name == "." || name == "..") continue;
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      outcome.entries.push_back(name);
    }
    std::sort(outcome.entries.begin(), outcome.entries.end());
  }

  std::string MtoolsPath() const {
    return image_->VolumeOffset() == 0
               ? image_->Path()
               : image_->Path() + "@@" + std::to_string(image_->VolumeOffset());
  }

  // The sectors in which the image file differs from the template, read a
  // piece at a time rather than as one string of the whole image; none
  // when the file cannot be read or its size changed.
  std::optional<std::vector<size_t>> ChangedSectors() const {
    const int fd = ::open(image_->Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<size_t> changed;
    std::string piece(kPiece, '\0');
    size_t at = 0;
    bool whole = true;
    for (;;) {
      const ssize_t got = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || at + static_cast<size_t>(got) > pristine_.size()) whole = false;
      if (got <= 0 || !whole) break;
      for (size_t sector = 0; sector < static_cast<size_t>(got); sector += kSector) {
        const size_t length = std::min(kSector, static_cast<size_t>(got) - sector);
        if (pristine_.compare(at + sector, length, piece, sector, length) != 0) {
          changed.push_back(at + sector);
        }
      }
      at += static_cast<size_t>(got);
    }
    ::close(fd);
    if (!whole || at != pristine_.size()) return std::nullopt;
    return changed;
  }

  // Writes the template's bytes over the sectors given; false when a write
  // fails and the whole file must be written.
  bool PutBack(const std::vector<size_t>& sectors) const {
    const int fd = ::open(image_->Path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool written = true;
    for (const size_t at : sectors) {
      const size_t length = std::min(kSector, pristine_.size() - at);
      if (::pwrite(fd, pristine_.data() + at, length, static_cast<off_t>(at)) !=
          static_cast<ssize_t>(length)) {
        written = false;
        break;
      }
    }
    return ::close(fd) == 0 && written;
  }

  static void Fill(Outcome& outcome, const Outcome& files) {
    outcome.routeExists = files.routeExists;
    outcome.route = files.route;
    outcome.newExists = files.newExists;
    outcome.newFile = files.newFile;
    outcome.entries = files.entries;
  }

  static constexpr size_t kSector = 512;
  static constexpr size_t kPiece = 256 * kSector;

  ImageShape shape_;
  uint32_t partition_;
  vorla_test::TempDir dir_;
  std::optional<TestImage> image_;
  std::string route_;
  std::optional<std::string> stale_;
  std::string pristine_;
  Outcome pristineOutcome_;
  bool pristineOnDisk_ = false;  // the image file holds the template's bytes
  uint64_t checked_ = 0;
  uint64_t untouched_ = 0;
};

struct ImageSweep {
  ImageShape shape;
  uint32_t partition;  // as --drive C=FILE@N names it; 0 for the first
  SweepFixture fixture;
};

void PrintTo(const ImageSweep& sweep, std::ostream* out) {
  *out << sweep.shape.name << "_" << sweep.fixture.name;
}

// Every route file on a floppy; the roads that write most on a FAT16
// partition of a hard-disk image and on a FAT32 volume, whose FSInfo
// sector the engine keeps too.
ImageShape Floppy() {
  return {"fat12", 12, 1440};
}

std::vector<ImageSweep> Sweeps() {
  const ImageShape floppy = Floppy();
  const ImageShape partition{"fat16", 16, 4096, 512, 1, 2048};
  const ImageShape fat32{"fat32", 32, 34000, 512, 1};
  std::vector<ImageSweep> sweeps;
  for (const SweepFixture& fixture : vorla_test::system::SweepFixtures()) {
    sweeps.push_back({floppy, 0, fixture});
  }
  sweeps.push_back({partition, 1, vorla_test::system::LongOutput()});
  sweeps.push_back({partition, 1, vorla_test::system::StaleNewFile()});
  sweeps.push_back({fat32, 0, vorla_test::system::Tiny()});
  sweeps.push_back({fat32, 0, vorla_test::system::LongOutput()});
  return sweeps;
}

class ImageFaultSweep : public ::testing::TestWithParam<ImageSweep> {
 protected:
  void SetUp() override {
    if (!vorla_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }
};

void Expect(const ImageSweep& sweep, const char* kind, const SweepReport& report,
            const ImageRunDrive& drive) {
  std::cout << "image fault sweep " << sweep.shape.name << " " << sweep.fixture.name << ", " << kind
            << ": " << report.runs << " runs, " << report.faults << " faults checked, "
            << drive.Checked() << " images checked with fsck.fat (" << drive.Untouched()
            << " left untouched), " << report.failures.size() << " invariants broken\n";
  EXPECT_GT(report.faults, 0u);
  EXPECT_GT(drive.Checked(), 0u);
  vorla_test::system::AddSweepFailures(report);
}

TEST_P(ImageFaultSweep, SingleFaults) {
  const ImageSweep& sweep = GetParam();
  ImageRunDrive drive(sweep.shape, sweep.partition);
  Expect(sweep, "single faults", vorla_test::system::SweepSingleFaults(sweep.fixture, &drive),
         drive);
}

// A second fault inside the error handler's closing, where a file is let
// go with its last write-out refused: on the floppy, for the smallest run
// and for the one whose buffer is written out most.
class ImageDoubleFaultSweep : public ImageFaultSweep {};

TEST_P(ImageDoubleFaultSweep, DoubleFaults) {
  const ImageSweep& sweep = GetParam();
  ImageRunDrive drive(sweep.shape, sweep.partition);
  Expect(sweep, "double faults", vorla_test::system::SweepDoubleFaults(sweep.fixture, &drive),
         drive);
}

std::string SweepName(const ::testing::TestParamInfo<ImageSweep>& info) {
  std::string name = info.param.shape.name + "_";
  for (const char c : info.param.fixture.name) name += c == '-' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Images, ImageFaultSweep, ::testing::ValuesIn(Sweeps()), SweepName);
INSTANTIATE_TEST_SUITE_P(Images, ImageDoubleFaultSweep,
                         ::testing::Values(ImageSweep{Floppy(), 0, vorla_test::system::Tiny()},
                                           ImageSweep{Floppy(), 0,
                                                      vorla_test::system::LongOutput()}),
                         SweepName);

}  // namespace
