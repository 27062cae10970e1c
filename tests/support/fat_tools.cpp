#include "support/fat_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace fat_test {
namespace {

std::optional<std::string> FindTool(const std::string& tool) {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin";
  std::stringstream directories(path);
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (directory.empty()) continue;
    const std::string candidate = directory + "/" + tool;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

bool ToolsPresent() {
  for (const char* tool :
       {"mkfs.fat", "fsck.fat", "mcopy", "mtype", "mdir", "mattrib", "mmd", "mlabel"}) {
    if (!FindTool(tool)) return false;
  }
  return true;
}

RunResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  RunResult result;
  const std::optional<std::string> path = FindTool(tool);
  if (!path) {
    result.output = tool + ": not found";
    return result;
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // mtools checks no geometry and reads no configuration of the host.
  std::vector<std::string> env{"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null", "LC_ALL=C",
                               "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path->c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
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
  const RunResult run = RunTool("fsck.fat", {"-n", path});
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

}  // namespace fat_test
