// vorla on generated damaged disk images. Each case is made from a seed: an
// image of one of four kinds with the route file, another file and now and
// then a stale HROUTE.NEW, then one to three damages drawn from the seed (a
// boot sector field, FAT entries, directory entries, FSInfo, the partition
// table, a truncated image file, random bytes in the first sectors). vorla
// runs on it, now and then with --write-protect, and must keep to what the
// README promises whatever the damage:
// - it ends (no hang) of its own accord, with no crash and no sanitizer
//   report, with an exit status the manual lists;
// - the image file keeps its size, and no byte outside the volume the drive
//   took changes; a refused or write-protected run changes no byte at all;
// - exit 0 only with the route file reading back as the result and every
//   other file as it was; an error exit with the route file intact, or
//   absent with the complete result in HROUTE.NEW.
// A failing case prints its seed and its damage; VORLA_DAMAGE_SEED=N runs
// that case alone, VORLA_DAMAGE_CASES=N runs N cases, and VORLA_DAMAGE_KEEP=DIR keeps its image
// before and after the run in DIR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/pc/drives/fat/raw_volume.h"
#include "platform/pc/drives/image/image_open.h"
#include "support/fat_tools.h"
#include "support/process.h"
#include "support/route_model.h"
#include "support/temp_dir.h"

namespace {

using vorla_test::ImageShape;
using vorla_test::TestImage;
using vorla_test::fat::RawVolume;

// The exit statuses the manual lists for a run.
const std::set<int> kListedStatuses{0,  5,  7,  14, 24, 25, 27, 52, 53, 54, 55, 57, 58,
                                    61, 62, 63, 64, 67, 68, 70, 71, 72, 74, 75, 76, 125};

constexpr char kRoute[] = "/ZUL/SYSTEM/HROUTE.SYS";
constexpr char kNew[] = "/ZUL/SYSTEM/HROUTE.NEW";
constexpr char kOther[] = "/ZUL/OTHER.TXT";

struct Template {
  ImageShape shape;
  bool stale = false;  // with a HROUTE.NEW of an earlier run
  std::string bytes;
};

// vorla with args, standard input /dev/null, its output in files; killed
// after limit.
vorla_test::ProcessResult RunVorla(const std::vector<std::string>& args, const std::string& scratch,
                                   std::chrono::seconds limit) {
  vorla_test::ProcessOptions options;
  options.out = vorla_test::Stream::File(scratch + "/out");
  options.err = vorla_test::Stream::File(scratch + "/err");
  options.timeout = limit;
  vorla_test::ProcessResult run = vorla_test::RunProcess(VORLA_BINARY, args, options);
  run.err = vorla_test::ReadFile(scratch + "/err");
  return run;
}

// The whole file, read in one go (the images are tens of megabytes).
std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got =
          ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

std::string Route() {
  std::string text;
  for (int i = 0; i < 260; ++i) {
    const std::string line = "HALT " + std::to_string(i / 3) + " PLATFORM " + std::to_string(i % 4);
    text += line + "\r\n" + (i % 5 == 0 ? line + "\r\n" : "");
  }
  return text;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
  return text;
}

// One damaged image and what was done to it.
struct Damaged {
  std::string bytes;
  std::string damage;
};

class Damager {
 public:
  Damager(const Template& t, std::mt19937& random) : t_(t), random_(random) {}

  Damaged Make() {
    Damaged made;
    made.bytes = t_.bytes;
    const uint64_t offset = uint64_t{t_.shape.partitionSector} * 512;
    const int count = 1 + static_cast<int>(Next() % 3);
    for (int i = 0; i < count; ++i) {
      std::optional<RawVolume> raw = RawVolume::Of(made.bytes, offset);
      const uint32_t kind = Next() % 8;
      std::string what;
      if (kind == 0 || !raw) {
        what = RandomBytes(made.bytes, offset);
      } else if (kind == 1) {
        what = BootField(made.bytes, offset);
      } else if (kind == 2 || kind == 3) {
        what = FatEntries(*raw);
        made.bytes = raw->Image();
      } else if (kind == 4) {
        what = DirectoryEntry(*raw);
        made.bytes = raw->Image();
      } else if (kind == 5 && raw->VolumeLayout().fsInfoSector != 0) {
        what = FsInfo(made.bytes, *raw);
      } else if (kind == 6 && offset != 0) {
        what = PartitionTable(made.bytes);
      } else if (kind == 7) {
        const uint64_t size = made.bytes.size();
        const uint64_t cut = Next() % 2 == 0 ? Next() % 4096 : Next() % size;
        made.bytes.resize(cut);
        what = "image cut to " + std::to_string(cut) + " bytes";
      } else {
        what = BootField(made.bytes, offset);
      }
      made.damage += (made.damage.empty() ? "" : "; ") + what;
    }
    return made;
  }

 private:
  uint32_t Next() { return static_cast<uint32_t>(random_()); }
  uint32_t Pick(const std::vector<uint32_t>& values) { return values[Next() % values.size()]; }

  std::string RandomBytes(std::string& bytes, uint64_t offset) {
    const uint64_t span = std::min<uint64_t>(
        bytes.size() - std::min<uint64_t>(bytes.size(), offset), uint64_t{64} * 512);
    if (span == 0) return "nothing to damage";
    const int n = 1 + static_cast<int>(Next() % 16);
    std::string what = std::to_string(n) + " random bytes in the first sectors at";
    for (int i = 0; i < n; ++i) {
      const uint64_t at = offset + Next() % span;
      bytes[at] = static_cast<char>(Next());
      what += " " + Hex(at);
    }
    return what;
  }

  std::string BootField(std::string& bytes, uint64_t offset) {
    struct Field {
      uint32_t at;
      uint32_t size;
      const char* name;
    };
    static const Field fields[] = {
        {0x00, 1, "jump"},
        {0x0B, 2, "bytes per sector"},
        {0x0D, 1, "sectors per cluster"},
        {0x0E, 2, "reserved sectors"},
        {0x10, 1, "FAT count"},
        {0x11, 2, "root entries"},
        {0x13, 2, "total sectors (16)"},
        {0x16, 2, "FAT sectors (16)"},
        {0x20, 4, "total sectors (32)"},
        {0x24, 4, "FAT sectors (32)"},
        {0x28, 2, "FAT32 flags"},
        {0x2A, 2, "FAT32 version"},
        {0x2C, 4, "root cluster"},
        {0x30, 2, "FSInfo sector"},
        {0x1FE, 2, "signature"},
    };
    const Field& field = fields[Next() % std::size(fields)];
    if (offset + field.at + field.size > bytes.size()) return "nothing to damage";
    uint64_t old = 0;
    for (uint32_t b = 0; b < field.size; ++b) {
      old |= uint64_t{static_cast<uint8_t>(bytes[offset + field.at + b])} << (8 * b);
    }
    const uint64_t mask = field.size == 4 ? 0xFFFFFFFFull : (uint64_t{1} << (8 * field.size)) - 1;
    uint64_t value = 0;
    switch (Next() % 5) {
      case 0:
        value = 0;
        break;
      case 1:
        value = mask;
        break;
      case 2:
        value = old + 1;
        break;
      case 3:
        value = old == 0 ? 3 : old - 1;
        break;
      default:
        value = Next();
        break;
    }
    value &= mask;
    for (uint32_t b = 0; b < field.size; ++b) {
      bytes[offset + field.at + b] = static_cast<char>(value >> (8 * b));
    }
    return std::string("boot sector ") + field.name + " " + Hex(old) + " -> " + Hex(value);
  }

  // The route file's, the directories' or any cluster's entry, in one FAT
  // copy or all.
  std::string FatEntries(RawVolume& raw) {
    const pc::fat::Layout& layout = raw.VolumeLayout();
    std::vector<uint32_t> targets;
    for (const char* name : {"HROUTE  SYS", "SYSTEM     ", "ZUL        ", "HROUTE  NEW"}) {
      if (const auto entry = raw.FindEntry(name)) targets.push_back(raw.FirstCluster(*entry));
    }
    uint32_t cluster =
        Next() % 3 != 0 && !targets.empty() ? Pick(targets) : 2 + Next() % layout.clusterCount;
    // Somewhere along the chain.
    for (uint32_t steps = Next() % 6; steps > 0 && layout.IsDataCluster(raw.GetFat(cluster));
         --steps) {
      cluster = raw.GetFat(cluster);
    }
    if (!layout.IsDataCluster(cluster)) return "nothing to damage";
    const uint32_t end = raw.EndOfChain();
    const uint32_t value =
        Pick({0, 1, end - 8 /* bad */, cluster /* a loop */, 2,
              layout.MaxCluster() + 1 + Next() % 100, 2 + Next() % layout.clusterCount, end});
    const uint32_t old = raw.GetFat(cluster);
    raw.SetFat(cluster, value);
    return "FAT entry " + std::to_string(cluster) + " " + Hex(old) + " -> " + Hex(value);
  }

  std::string DirectoryEntry(RawVolume& raw) {
    const char* name = Next() % 3 == 0 ? "SYSTEM     " : "HROUTE  SYS";
    const auto entry = raw.FindEntry(name);
    if (!entry) return "nothing to damage";
    struct Field {
      uint32_t at;
      uint32_t size;
      const char* name;
    };
    static const Field fields[] = {{0, 1, "name"},
                                   {11, 1, "attributes"},
                                   {20, 2, "cluster (high)"},
                                   {26, 2, "first cluster"},
                                   {28, 4, "size"}};
    const Field& field = fields[Next() % std::size(fields)];
    const uint32_t value = Next() % 2 == 0 ? Next() : Pick({0, 0xE5, 0x10, 0x08, 1, 0xFFFF});
    for (uint32_t b = 0; b < field.size; ++b) {
      raw.At(*entry + field.at + b) = static_cast<uint8_t>(value >> (8 * b));
    }
    return std::string("entry ") + name + " " + field.name + " -> " + Hex(value);
  }

  std::string FsInfo(std::string& bytes, RawVolume& raw) {
    const uint64_t sector = raw.SectorByte(raw.VolumeLayout().fsInfoSector);
    static const uint32_t fields[] = {0, 0x1E4, 0x1E8, 0x1EC, 0x1FC};
    const uint32_t at = fields[Next() % std::size(fields)];
    const uint32_t value = Next() % 2 == 0 ? Next() : Pick({0, 0xFFFFFFFF, 1, 2});
    for (uint32_t b = 0; b < 4; ++b) bytes[sector + at + b] = static_cast<char>(value >> (8 * b));
    return "FSInfo byte " + Hex(at) + " -> " + Hex(value);
  }

  std::string PartitionTable(std::string& bytes) {
    const uint32_t entry = 446 + 16 * (Next() % 4);
    static const uint32_t fields[] = {0, 4, 8, 12};
    const uint32_t at = fields[Next() % std::size(fields)];
    const uint32_t size = at < 8 ? 1 : 4;
    const uint32_t value = at == 4 ? Pick({0, 0x01, 0x06, 0x0B, 0x0C, 0x0E, 0x05, 0x83, 0xEE})
                                   : (Next() % 2 == 0 ? Next() : Pick({0, 1, 0x7F, 2048}));
    for (uint32_t b = 0; b < size; ++b) {
      bytes[entry + at + b] = static_cast<char>(value >> (8 * b));
    }
    return "partition entry at " + std::to_string(entry) + " byte " + std::to_string(at) + " -> " +
           Hex(value);
  }

  const Template& t_;
  std::mt19937& random_;
};

#ifndef VORLA_DAMAGED_IMAGES
#define VORLA_DAMAGED_IMAGES 400
#endif

class DamagedImages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorla_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  std::optional<Template> MakeTemplate(const ImageShape& shape, bool stale) {
    std::optional<TestImage> image = TestImage::Make(shape, dir_.Path());
    if (!image || !image->MakeDirectory("/ZUL") || !image->MakeDirectory("/ZUL/SYSTEM") ||
        !image->Put(kRoute, route_) || !image->Put(kOther, "another file\r\n") ||
        (stale && !image->Put(kNew, std::string(700, 's')))) {
      return std::nullopt;
    }
    return Template{shape, stale, image->Bytes()};
  }

  // mtype of a file on the image at path's volume (at offset); none when
  // mtools cannot read it.
  static std::optional<std::string> Read(const std::string& path, uint64_t offset,
                                         const std::string& dosPath) {
    const vorla_test::TempDir scratch;
    const std::string image = offset == 0 ? path : path + "@@" + std::to_string(offset);
    if (vorla_test::RunTool("mcopy", {"-n", "-i", image, "::" + dosPath, scratch.File("f")})
            .exitCode != 0) {
      return std::nullopt;
    }
    return vorla_test::ReadFile(scratch.File("f"));
  }

  std::string route_ = Route();
  vorla_test::TempDir dir_;
};

TEST_F(DamagedImages, NeitherHangNorCrashNorWriteOutsideTheVolumeNorEndWellOverDamage) {
  std::vector<Template> templates;
  for (const auto& [shape, stale] :
       {std::pair{ImageShape{"floppy", 12, 1440}, false},
        std::pair{ImageShape{"fat16", 16, 4096, 512, 1, 2048}, true},
        std::pair{ImageShape{"fat32", 32, 40000, 512, 1, 2048}, false},
        std::pair{ImageShape{"superfloppy", 32, 40000, 512, 1}, true}}) {
    std::optional<Template> made = MakeTemplate(shape, stale);
    ASSERT_TRUE(made) << shape.name;
    templates.push_back(std::move(*made));
  }
  const std::string result = vorla_test::ModelPass(route_).newFile;
  uint32_t first = 1;
  uint32_t cases = VORLA_DAMAGED_IMAGES;
  if (const char* count = std::getenv("VORLA_DAMAGE_CASES")) {
    cases = static_cast<uint32_t>(std::strtoul(count, nullptr, 10));
  }
  if (const char* seed = std::getenv("VORLA_DAMAGE_SEED")) {
    first = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    cases = 1;
  }
  std::map<std::string, int> outcomes;
  uint32_t ran = 0;
  uint32_t unread = 0;  // images whose route file mtools could not read
  const std::string path = dir_.File("case.img");
  for (uint32_t seed = first; seed < first + cases; ++seed) {
    std::mt19937 random(seed);
    // The small images more often than the FAT32 volumes of 40 MB.
    const uint32_t pick = static_cast<uint32_t>(random() % 8);
    const Template& t = templates[pick < 3 ? 0 : pick < 6 ? 1 : pick == 6 ? 2 : 3];
    Damaged damaged = Damager(t, random).Make();
    const bool protect = random() % 8 == 0;
    const std::string trace = "seed " + std::to_string(seed) +
                              " (VORLA_DAMAGE_SEED=" + std::to_string(seed) + "): " + t.shape.name +
                              (protect ? " with --write-protect" : "") + "; " + damaged.damage;
    SCOPED_TRACE(trace);
    vorla_test::WriteFile(path, damaged.bytes);
    // What the drive will take: the extent a run may write in.
    std::optional<std::pair<uint64_t, uint64_t>> extent;
    {
      const pc::fat::ImageOpenResult opened = pc::fat::OpenImage(path, 0, true);
      if (opened.image) {
        extent = {opened.image->offsetBytes,
                  opened.image->offsetBytes +
                      opened.image->layout.totalSectors * opened.image->layout.bytesPerSector};
      }
    }
    const uint64_t offset = extent ? extent->first : 0;
    const std::optional<std::string> routeBefore = Read(path, offset, kRoute);
    const std::optional<std::string> otherBefore = Read(path, offset, kOther);

    std::vector<std::string> args{"--quiet", "--drive", "C=" + path};
    if (protect) args.push_back("--write-protect");
    const vorla_test::ProcessResult run = RunVorla(args, dir_.Path(), std::chrono::seconds(60));
    ASSERT_FALSE(run.timedOut) << "vorla did not end";
    ASSERT_EQ(run.signal, 0) << "vorla died of signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_TRUE(kListedStatuses.count(run.exitCode) != 0) << "exit status " << run.exitCode;

    const std::string after = ReadAll(path);
    if (const char* keep = std::getenv("VORLA_DAMAGE_KEEP")) {
      // The image before and after the run, for a closer look.
      vorla_test::WriteFile(std::string(keep) + "/before.img", damaged.bytes);
      vorla_test::WriteFile(std::string(keep) + "/after.img", after);
    }
    ASSERT_EQ(after.size(), damaged.bytes.size()) << "the image file changed its size";
    if (!extent || protect || run.exitCode == 125) {
      EXPECT_TRUE(after == damaged.bytes) << "a refused or protected run changed the image";
    } else {
      const bool outside = after.compare(0, extent->first, damaged.bytes, 0, extent->first) != 0 ||
                           (extent->second < after.size() &&
                            after.compare(extent->second, std::string::npos, damaged.bytes,
                                          extent->second, std::string::npos) != 0);
      EXPECT_FALSE(outside) << "bytes outside the volume changed";
    }
    const std::optional<std::string> routeAfter = Read(path, offset, kRoute);
    // mtools reads some damaged volumes that DOS and vorla take (a root
    // directory of 223 entries, say) not at all: what it cannot read before
    // the run it cannot judge after it.
    if (!routeBefore) ++unread;
    if (run.exitCode == 0 && routeBefore) {
      // The result of the route file as it read before the run.
      const std::string expected = vorla_test::ModelPass(*routeBefore).newFile;
      EXPECT_TRUE(routeAfter == expected) << "exit 0, but the route file does not read back";
      if (otherBefore) {
        EXPECT_TRUE(Read(path, offset, kOther) == otherBefore) << "exit 0, and OTHER.TXT changed";
      }
    } else if (routeBefore == route_ && routeAfter != route_) {
      EXPECT_TRUE(!routeAfter && Read(path, offset, kNew) == result)
          << "exit " << run.exitCode << ", and the route file is neither intact nor renamed";
    }
    ++outcomes[run.exitCode == 0     ? "ran through"
               : run.exitCode == 125 ? "refused"
                                     : "DOS error " + std::to_string(run.exitCode)];
    ++ran;
    if (HasFailure()) break;
  }
  std::printf("%u damaged images:", ran);
  for (const auto& [outcome, count] : outcomes) std::printf(" %s %d;", outcome.c_str(), count);
  std::printf(" (mtools could not read the route file of %u)\n", unread);
}

}  // namespace
