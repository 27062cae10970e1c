// The FAT tools of the host (dosfstools' mkfs.fat and fsck.fat, mtools'
// mcopy, mtype, mdir, mattrib, mmd) as oracles for the volume engine: images
// are made and filled by them and read back and checked by them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorla_test {

// True when every tool is on the machine; tests skip otherwise.
bool ToolsPresent();

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a tool by name (looked up in PATH, /usr/sbin and /sbin).
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments);

struct ImageShape {
  std::string name;
  int fatBits = 12;           // 12, 16 or 32
  uint32_t kilobytes = 1440;  // of the volume
  uint32_t sectorBytes = 512;
  uint32_t clusterSectors = 0;  // 0: mkfs.fat's choice
  // The volume sits in an MBR partition at this sector (of 512 bytes);
  // 0 for a superfloppy.
  uint32_t partitionSector = 0;
  uint32_t fatCount = 2;
};

// A FAT volume made by mkfs.fat, in a superfloppy or a partitioned image.
class TestImage {
 public:
  // Makes the image in directory; none when mkfs.fat fails.
  static std::optional<TestImage> Make(const ImageShape& shape, const std::string& directory);

  const std::string& Path() const { return path_; }
  uint64_t VolumeOffset() const { return offset_; }
  const ImageShape& Shape() const { return shape_; }

  // mtools on the volume. Paths are DOS paths on it ("/ZUL/SYSTEM/HROUTE.SYS").
  bool MakeDirectory(const std::string& dosPath) const;
  bool Put(const std::string& dosPath, const std::string& bytes) const;
  std::optional<std::string> Get(const std::string& dosPath) const;  // mtype
  bool Exists(const std::string& dosPath) const;
  bool SetAttributes(const std::string& flags, const std::string& dosPath) const;  // "+r"
  // The letters mattrib shows ("A", "AR", "HS"...).
  std::string Attributes(const std::string& dosPath) const;
  std::string Listing(const std::string& dosPath) const;  // mdir -a
  bool Label(const std::string& label) const;             // mlabel

  // What fsck.fat -n reports about the volume beyond its version and its
  // summary line; empty when the volume is clean. A partition is checked on
  // a copy of its bytes.
  std::vector<std::string> CheckerFindings() const;

  // The image's bytes.
  std::string Bytes() const;

 private:
  std::string MtoolsImage() const;

  ImageShape shape_;
  std::string path_;
  uint64_t offset_ = 0;
};

// fsck.fat -n on a volume file: the lines beyond version and summary, and
// its exit code in exitCode.
std::vector<std::string> CheckVolumeFile(const std::string& path, int* exitCode = nullptr);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace vorla_test
