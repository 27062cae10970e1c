#include "platform/pc/launcher/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

namespace pc {
namespace {

struct OpenDrive {
  const DriveMapping* drive = nullptr;
  int descriptor = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

std::string DriveName(const DriveMapping& drive) {
  return std::string("drive ") + drive.letter + ": (" + drive.hostDirectory.string() + ")";
}

std::string Unlockable(const DriveMapping& drive, int error) {
  return DriveName(drive) + " cannot be locked against other runs (" + std::strerror(error) +
         "); running without its lock";
}

// flock(2), tried again when a signal interrupts the wait.
int FlockRetrying(int descriptor, int operation) {
  int result = 0;
  do {
    result = ::flock(descriptor, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

template <typename T>
bool ParseField(std::string_view text, T& value, int base) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, base);
  return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// "MAJOR:MINOR:INODE" as /proc/locks gives a file: the device numbers in
// hexadecimal, the inode number in decimal.
bool FileMatches(std::string_view field, dev_t device, ino_t inode) {
  const size_t first = field.find(':');
  const size_t second = field.find(':', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  unsigned deviceMajor = 0;
  unsigned deviceMinor = 0;
  unsigned long long number = 0;
  return ParseField(field.substr(0, first), deviceMajor, 16) &&
         ParseField(field.substr(first + 1, second - first - 1), deviceMinor, 16) &&
         ParseField(field.substr(second + 1), number, 10) && deviceMajor == major(device) &&
         deviceMinor == minor(device) && number == inode;
}

}  // namespace

pid_t FindFlockHolder(std::string_view procLocks, dev_t device, ino_t inode) {
  std::istringstream lines{std::string(procLocks)};
  std::string line;
  while (std::getline(lines, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"; a process waiting
    // for the lock has "->" after the number and holds nothing.
    std::istringstream words(line);
    std::string id, kind, mode, type, pid, file;
    if (!(words >> id >> kind) || kind == "->" || kind != "FLOCK") continue;
    if (!(words >> mode >> type >> pid >> file)) continue;
    pid_t holder = 0;
    if (FileMatches(file, device, inode) && ParseField(std::string_view(pid), holder, 10) &&
        holder > 0) {
      return holder;
    }
  }
  return 0;
}

std::string DescribeLockHolder(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return "another process";
  std::ifstream locks("/proc/locks");
  std::stringstream text;
  text << locks.rdbuf();
  const pid_t holder = FindFlockHolder(text.str(), status.st_dev, status.st_ino);
  if (holder == 0) return "another process";
  std::string description = "process " + std::to_string(holder);
  std::ifstream commandFile("/proc/" + std::to_string(holder) + "/comm");
  if (std::string command; std::getline(commandFile, command) && !command.empty()) {
    description += " (" + command + ")";
  }
  return description;
}

bool DriveLocks::Acquire(const std::vector<DriveMapping>& drives, bool wait, std::string& refusal,
                         std::vector<std::string>& warnings) {
  std::vector<OpenDrive> open;
  for (const DriveMapping& drive : drives) {
    // Read-only is all flock needs, and all a directory can be opened for;
    // an image file is locked the same way.
    const int descriptor = ::open(drive.hostDirectory.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
      warnings.push_back(Unlockable(drive, errno));
      if (descriptor >= 0) ::close(descriptor);
      continue;
    }
    open.push_back(OpenDrive{&drive, descriptor, status.st_dev, status.st_ino});
  }
  std::sort(open.begin(), open.end(), [](const OpenDrive& a, const OpenDrive& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  bool refused = false;
  for (size_t i = 0; i < open.size(); ++i) {
    const OpenDrive& entry = open[i];
    // A second descriptor of a file this run has locked would meet its own
    // lock: the second letter shares the first one's lock.
    const bool sameAsBefore =
        i > 0 && open[i - 1].device == entry.device && open[i - 1].inode == entry.inode;
    if (sameAsBefore || refused) {
      ::close(entry.descriptor);
      continue;
    }
    int result = FlockRetrying(entry.descriptor, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK) {
      if (!wait) {
        refusal = DriveName(*entry.drive) + " is in use by " +
                  DescribeLockHolder(entry.descriptor) + "; --wait waits for it";
        ::close(entry.descriptor);
        refused = true;
        continue;
      }
      result = FlockRetrying(entry.descriptor, LOCK_EX);
    }
    if (result != 0) {
      warnings.push_back(Unlockable(*entry.drive, errno));
      ::close(entry.descriptor);
      continue;
    }
    descriptors_.push_back(entry.descriptor);
  }
  if (refused) Release();
  return !refused;
}

void DriveLocks::Release() {
  for (const int descriptor : descriptors_) ::close(descriptor);
  descriptors_.clear();
}

}  // namespace pc
