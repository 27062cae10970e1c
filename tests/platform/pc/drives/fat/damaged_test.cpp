// Damaged structures met during a run: the service fails with the disk
// fault DOS reports through its critical-error interrupt, nothing is
// written, and nothing loops.
#include <functional>

#include "platform/pc/drives/fat/little_endian.h"
#include "platform/pc/drives/fat/volume_fixture.h"

namespace vorla_test::fat {
namespace {

using pc::fat::DiskArea;
using pc::fat::DiskFault;
using pc::fat::FatType;
using pc::fat::Layout;
using platform::CriticalError;

// What the image holds before it is damaged.
struct Known {
  Layout layout;
  uint64_t volumeOffset = 0;
  uint32_t routeCluster = 0;   // first of three
  uint64_t routeEntry = 0;     // byte offset in the image
  uint32_t systemCluster = 0;  // \ZUL\SYSTEM's first
  uint64_t systemEntry = 0;
};

// Sets one cluster's entry in each copy of the FAT, so the damage is the same whichever copy is
// read and does not show up as copies that differ.
void SetFat(std::string& image, const Known& k, uint32_t cluster, uint32_t value) {
  for (uint32_t copy = 0; copy < k.layout.fatCount; ++copy) {
    const uint64_t fat = k.volumeOffset + k.layout.FatSector(copy) * k.layout.bytesPerSector;
    auto* bytes = reinterpret_cast<uint8_t*>(image.data() + fat);
    if (k.layout.type == FatType::kFat32) {
      // Replaces all 32 bits, the reserved top four included.
      pc::fat::Put32(bytes + size_t{cluster} * 4, value);
    } else if (k.layout.type == FatType::kFat16) {
      pc::fat::Put16(bytes + size_t{cluster} * 2, static_cast<uint16_t>(value));
    } else {
      // Entries of 12 bits take a byte and a half, so the pair starts at cluster * 3 / 2 and the
      // neighbour's four bits in it must survive. Odd cluster 341 starts at byte 511: value 0x123
      // becomes 0x1230 and the low four bits kept belong to 340. An even cluster keeps the top
      // four instead.
      uint8_t* at = bytes + cluster + cluster / 2;
      uint16_t pair = pc::fat::Get16(at);
      pair = (cluster & 1) != 0 ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                                : static_cast<uint16_t>((pair & 0xF000) | (value & 0x0FFF));
      pc::fat::Put16(at, pair);
    }
  }
}

void SetFirstCluster(std::string& image, uint64_t entry, uint32_t cluster) {
  auto* e = reinterpret_cast<uint8_t*>(image.data() + entry);
  // The entry holds the number in two halves: 70002, which is 0x11172, goes in as 0x1172 here and
  // 1 at 0x14.
  pc::fat::Put16(e + 0x1A, static_cast<uint16_t>(cluster));
  pc::fat::Put16(e + 0x14, static_cast<uint16_t>(cluster >> 16));
}

struct Damage {
  const char* name;
  std::function<void(std::string&, const Known&)> apply;
  DiskFault fault;   // of opening the route file (and of the whole job)
  bool renameFails;  // the damage lies on the way to the file's entry
};

// The parameter picks damage and image together: 0 to 7 are the damages on the FAT12 floppy, 8 to
// 15 the same on FAT32. A damage added to the list means changing each 8 below and the 16 of the
// range.
class Damaged : public VolumeTest, public ::testing::WithParamInterface<int> {};

const std::vector<Damage>& Damages() {
  // Built on first call, so the list is there whenever the test names are made from it. A cluster
  // number outside the volume is expected as kSectorNotFound, and a chain that loops, stops short
  // or is missing as kGeneralFailure. The area is the directory's when its own chain is at fault,
  // even where the bad value lies in the FAT.
  static const std::vector<Damage> damages = {
      {"chain_loops",
       [](std::string& i, const Known& k) { SetFat(i, k, k.routeCluster + 1, k.routeCluster); },
       {CriticalError::kGeneralFailure, DiskArea::kFat},
       false},
      {"chain_leaves_the_volume",
       [](std::string& i, const Known& k) {
         // The first number past the last cluster. The rows that use routeCluster + 1 count on the
         // file's clusters being neighbours.
         SetFat(i, k, k.routeCluster + 1, k.layout.MaxCluster() + 1);
       },
       {CriticalError::kSectorNotFound, DiskArea::kFat},
       false},
      {"chain_ends_early",
       [](std::string& i, const Known& k) { SetFat(i, k, k.routeCluster, 0x0FFFFFFF); },
       {CriticalError::kGeneralFailure, DiskArea::kFat},
       false},
      {"chain_runs_into_a_free_cluster",
       [](std::string& i, const Known& k) { SetFat(i, k, k.routeCluster + 1, 0); },
       {CriticalError::kGeneralFailure, DiskArea::kFat},
       false},
      {"file_starts_outside_the_volume",
       [](std::string& i, const Known& k) {
         SetFirstCluster(i, k.routeEntry, k.layout.MaxCluster() + 3);
       },
       {CriticalError::kSectorNotFound, DiskArea::kFat},
       false},
      {"file_of_bytes_without_clusters",
       [](std::string& i, const Known& k) { SetFirstCluster(i, k.routeEntry, 0); },
       {CriticalError::kGeneralFailure, DiskArea::kFat},
       false},
      {"directory_outside_the_volume",
       [](std::string& i, const Known& k) {
         SetFirstCluster(i, k.systemEntry, k.layout.MaxCluster() + 5);
       },
       {CriticalError::kSectorNotFound, DiskArea::kDirectory},
       true},
      {"directory_chain_loops",
       [](std::string& i, const Known& k) { SetFat(i, k, k.systemCluster, k.systemCluster); },
       {CriticalError::kGeneralFailure, DiskArea::kDirectory},
       true},
  };
  return damages;
}

// Mounts the sound image once to learn where the structures lie, damages the bytes, then mounts
// again and tries each service on that one volume. The second mount has to succeed, as the damage
// is to be met by the services. It is not write-protected, so an unchanged image shows that the
// services themselves held back.
TEST_P(Damaged, FailsAsADiskFaultAndWritesNothing) {
  const Damage& damage = Damages()[static_cast<size_t>(GetParam() % 8)];
  const ImageShape shape = GetParam() < 8 ? ImageShape{"floppy", 12, 1440}
                                          : ImageShape{"fat32", 32, 40000, 512, 1, 2048};
  TestImage& image = Make(shape);
  ASSERT_TRUE(image.MakeDirectory("/ZUL"));
  ASSERT_TRUE(image.MakeDirectory("/ZUL/SYSTEM"));
  // 1300 bytes are 512 + 512 + 276, three clusters of one sector each.
  ASSERT_TRUE(image.Put("/ZUL/SYSTEM/HROUTE.SYS", std::string(1300, 'r')));
  Known known;
  {
    Mounted mounted = MountImage(image.Path());
    ASSERT_TRUE(mounted.volume);
    known.layout = mounted.volume->VolumeLayout();
    known.volumeOffset = image.VolumeOffset();
    const uint32_t bps = known.layout.bytesPerSector;
    const auto routeAt = Resolve(*mounted.volume, kRoutePath);
    const auto systemAt = Resolve(*mounted.volume, "\\ZUL\\SYSTEM");
    ASSERT_TRUE(routeAt.Ok() && systemAt.Ok());
    auto route = mounted.volume->FindIn(routeAt.value.directory, routeAt.value.name);
    auto system = mounted.volume->FindIn(systemAt.value.directory, systemAt.value.name);
    ASSERT_TRUE(route.Ok() && system.Ok());
    known.routeCluster = route.value.firstCluster;
    // From a sector of the volume to a byte of the image: sector 40, offset 64 is 40 * 512 + 64 =
    // 20544 past the volume's start.
    known.routeEntry =
        known.volumeOffset + route.value.place.sector * bps + route.value.place.offset;
    known.systemCluster = system.value.firstCluster;
    known.systemEntry =
        known.volumeOffset + system.value.place.sector * bps + system.value.place.offset;
    ASSERT_EQ(mounted.volume->GetFreeSpace().bytesPerSector, 512u);
  }
  std::string bytes = image.Bytes();
  damage.apply(bytes, known);
  WriteFile(image.Path(), bytes);
  Unchecked(image);

  Mounted mounted = MountImage(image.Path());
  ASSERT_TRUE(mounted.volume) << mounted.refusal.Text() << Describe(mounted.status);
  pc::fat::Volume& volume = *mounted.volume;
  auto expectFault = [&](const pc::fat::Status& status, const char* what) {
    // Inside a lambda this assertion leaves only the lambda, so the remaining services are still
    // tried. It also guards the Fault() calls below.
    ASSERT_TRUE(status.IsFault()) << what << ": " << Describe(status);
    EXPECT_EQ(status.Fault().code, damage.fault.code) << what;
    EXPECT_EQ(status.Fault().area, damage.fault.area) << what;
    EXPECT_FALSE(status.Fault().writing) << what;
  };
  // Each service as the image drive reaches it: the directory first, then
  // the entry in it; the first failure is the service's.
  const auto onRoute = [&](const std::function<pc::fat::Status(const Named&)>& service) {
    const pc::fat::Result<Named> at = Resolve(volume, kRoutePath);
    return at.Ok() ? service(at.value) : at.status;
  };
  expectFault(onRoute([&](const Named& at) {
                const auto found = volume.FindIn(at.directory, at.name);
                return found.Ok() ? volume.OpenEntry(found.value).status : found.status;
              }),
              "open");
  expectFault(onRoute([&](const Named& at) { return volume.DeleteIn(at.directory, at.name); }),
              "delete");
  // The name already exists, so the file's damaged chain is expected to stop a create as it stops
  // a delete.
  expectFault(
      onRoute([&](const Named& at) { return volume.CreateIn(at.directory, at.name, 0).status; }),
      "create");
  // For damage to the file's own chain or entry, rename and listing are not tried here.
  if (damage.renameFails) {
    expectFault(onRoute([&](const Named& at) {
                  const auto to = Resolve(volume, kNewPath);
                  return to.Ok() ? volume.RenameIn(at.directory, at.name, to.value.directory,
                                                   to.value.name)
                                 : to.status;
                }),
                "rename");
    // A search lists the directory.
    expectFault(onRoute([&](const Named& at) { return volume.List(at.directory).status; }), "find");
  }
  // Pending changes would have to reach the image before the comparison, hence the sync and the
  // release of the volume first.
  EXPECT_TRUE(volume.Sync().Ok());
  mounted.volume.reset();
  // Compared as a plain truth value, so a failure does not print two whole images.
  EXPECT_TRUE(image.Bytes() == bytes) << "the image changed";
}

INSTANTIATE_TEST_SUITE_P(Structures, Damaged, ::testing::Range(0, 16), [](const auto& info) {
  return std::string(info.param < 8 ? "fat12_" : "fat32_partition_") +
         Damages()[static_cast<size_t>(info.param % 8)].name;
});

}  // namespace
}  // namespace vorla_test::fat
