#include "support/fat_tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vorla_test {
namespace {

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

bool ToolsPresent() {
  for (const char* tool :
       {"mkfs.fat", "fsck.fat", "mcopy", "mtype", "mdir", "mattrib", "mmd", "mlabel"}) {
    if (!vorla_test::FindProgram(tool)) return false;
  }
  return true;
}

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  ToolResult result;
  const std::optional<std::string> path = vorla_test::FindProgram(tool);
  if (!path) {
    result.output = tool + ": not found";
    return result;
  }
  vorla_test::ProcessOptions options;
  options.errToOut = true;
  // mtools checks no geometry and reads no configuration of the host.
  options.environment = {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null", "LC_ALL=C",
                         "PATH=/usr/bin:/bin"};
  vorla_test::Process process(tool, arguments, options);
  if (process.Pid() < 0) return result;
  const vorla_test::ProcessResult run = process.Wait();
  result.exitCode = run.exitCode;
  result.output = run.out;
  return result;
}

std::string ReadFile(const std::string& path) {
  // Read straight into a string of the file's size: a disk image is read
  // after every run of a sweep, and a stream's copies of tens of megabytes
  // cost more than the run.
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.resize(static_cast<size_t>(info.st_size));
  }
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(filled + 65536);
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<TestImage> TestImage::Make(const ImageShape& shape, const std::string& directory) {
  TestImage image;
  image.shape_ = shape;
  image.path_ = directory + "/" + shape.name + ".img";
  const std::string volumePath =
      shape.partitionSector == 0 ? image.path_ : directory + "/" + shape.name + ".volume";
  std::vector<std::string> arguments{
      "-C",         "-F", std::to_string(shape.fatBits), "-S", std::to_string(shape.sectorBytes),
      "--invariant"};
  if (shape.fatCount != 2)
    arguments.insert(arguments.end(), {"-f", std::to_string(shape.fatCount)});
  if (shape.clusterSectors != 0) {
    arguments.insert(arguments.end(), {"-s", std::to_string(shape.clusterSectors)});
  }
  // A 1.44 MB floppy gets the floppy's own parameters.
  if (shape.fatBits == 12 && shape.kilobytes == 1440 && shape.sectorBytes == 512) {
    arguments.insert(arguments.end(), {"-f", "2", "-r", "224", "-s", "1", "-M", "0xF0"});
  }
  arguments.insert(arguments.end(), {volumePath, std::to_string(shape.kilobytes)});
  std::filesystem::remove(volumePath);
  if (RunTool("mkfs.fat", arguments).exitCode != 0) return std::nullopt;
  if (shape.partitionSector != 0) {
    // A master boot record with one partition of the FAT's type, and the
    // volume's bytes behind it.
    const std::string volume = ReadFile(volumePath);
    std::string disk(uint64_t{shape.partitionSector} * 512, '\0');
    const uint32_t sectors = static_cast<uint32_t>(volume.size() / 512);
    const size_t entry = 446;
    disk[entry] = static_cast<char>(0x80);
    disk[entry + 4] = static_cast<char>(shape.fatBits == 32   ? 0x0C
                                        : shape.fatBits == 16 ? 0x06
                                                              : 0x01);
    PutLe32(disk, entry + 8, shape.partitionSector);
    PutLe32(disk, entry + 12, sectors);
    disk[510] = 0x55;
    disk[511] = static_cast<char>(0xAA);
    WriteFile(image.path_, disk + volume);
    std::filesystem::remove(volumePath);
    image.offset_ = uint64_t{shape.partitionSector} * 512;
  }
  return image;
}

std::string TestImage::MtoolsImage() const {
  return offset_ == 0 ? path_ : path_ + "@@" + std::to_string(offset_);
}

bool TestImage::MakeDirectory(const std::string& dosPath) const {
  return RunTool("mmd", {"-i", MtoolsImage(), "::" + dosPath}).exitCode == 0;
}

bool TestImage::Put(const std::string& dosPath, const std::string& bytes) const {
  const vorla_test::TempDir scratch;
  const std::string source = scratch.File("source");
  WriteFile(source, bytes);
  return RunTool("mcopy", {"-o", "-i", MtoolsImage(), source, "::" + dosPath}).exitCode == 0;
}

std::optional<std::string> TestImage::Get(const std::string& dosPath) const {
  const vorla_test::TempDir scratch;
  const std::string target = scratch.File("target");
  if (RunTool("mcopy", {"-n", "-i", MtoolsImage(), "::" + dosPath, target}).exitCode != 0) {
    return std::nullopt;
  }
  return ReadFile(target);
}

bool TestImage::Exists(const std::string& dosPath) const {
  return RunTool("mdir", {"-a", "-b", "-i", MtoolsImage(), "::" + dosPath}).exitCode == 0;
}

bool TestImage::SetAttributes(const std::string& flags, const std::string& dosPath) const {
  return RunTool("mattrib", {"-i", MtoolsImage(), flags, "::" + dosPath}).exitCode == 0;
}

std::string TestImage::Attributes(const std::string& dosPath) const {
  const std::string shown = RunTool("mattrib", {"-i", MtoolsImage(), "::" + dosPath}).output;
  std::string letters;
  for (const char c : shown.substr(0, shown.find("::"))) {
    if (c != ' ') letters += c;
  }
  return letters;
}

std::string TestImage::Listing(const std::string& dosPath) const {
  return RunTool("mdir", {"-a", "-i", MtoolsImage(), "::" + dosPath}).output;
}

bool TestImage::Label(const std::string& label) const {
  return RunTool("mlabel", {"-i", MtoolsImage(), "::" + label}).exitCode == 0;
}

std::string TestImage::Bytes() const {
  return ReadFile(path_);
}

std::vector<std::string> CheckVolumeFile(const std::string& path, int* exitCode) {
  const ToolResult run = RunTool("fsck.fat", {"-n", path});
  if (exitCode != nullptr) *exitCode = run.exitCode;
  std::vector<std::string> findings;
  std::stringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("fsck.fat ", 0) == 0) continue;  // the version
    if (line.rfind(path + ": ", 0) == 0 && line.find(" clusters") != std::string::npos) continue;
    if (line.empty()) continue;
    findings.push_back(line);
  }
  if (run.exitCode != 0 && findings.empty()) {
    findings.push_back("exit code " + std::to_string(run.exitCode));
  }
  return findings;
}

std::vector<std::string> TestImage::CheckerFindings() const {
  if (offset_ == 0) return CheckVolumeFile(path_);
  const vorla_test::TempDir scratch;
  const std::string volume = scratch.File("volume");
  WriteFile(volume, ReadFile(path_).substr(offset_));
  return CheckVolumeFile(volume);
}

}  // namespace vorla_test
