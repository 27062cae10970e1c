#include "platform/pc/launcher/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>

namespace pc {
namespace {

constexpr const char* kUnknownHolder = "another process";

struct OpenDrive {
  const DriveMapping* drive = nullptr;
  int descriptor = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

std::string DriveName(const DriveMapping& drive) {
  return std::string("drive ") + drive.letter + ": (" + drive.hostPath.string() + ")";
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

// The whole of a small file of /proc, or "" when it cannot be read.
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(descriptor);
  return text;
}

template <typename T>
bool ParseField(std::string_view text, T& value, int base) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, base);
  return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// The next word of line, taken off its front.
std::string_view NextWord(std::string_view& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const size_t end = std::min(line.find(' '), line.size());
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end);
  return word;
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
  while (!procLocks.empty()) {
    const size_t end = procLocks.find('\n');
    std::string_view line = procLocks.substr(0, end);
    procLocks.remove_prefix(end == std::string_view::npos ? procLocks.size() : end + 1);
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"; a process waiting
    // for the lock has "->" after the number and holds nothing.
    std::string_view words[6];
    for (std::string_view& word : words) word = NextWord(line);
    pid_t holder = 0;
    if (words[1] == "FLOCK" && FileMatches(words[5], device, inode) &&
        ParseField(words[4], holder, 10) && holder > 0) {
      return holder;
    }
  }
  return 0;
}

std::string DescribeLockHolder(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return kUnknownHolder;
  const pid_t holder = FindFlockHolder(ReadProcFile("/proc/locks"), status.st_dev, status.st_ino);
  if (holder == 0) return kUnknownHolder;
  std::string description = "process " + std::to_string(holder);
  std::string command = ReadProcFile("/proc/" + std::to_string(holder) + "/comm");
  command = command.substr(0, command.find('\n'));
  if (!command.empty()) description += " (" + command + ")";
  return description;
}

namespace {

// Waits for the lock on descriptor until deadline, trying it again every
// few milliseconds (flock has no timeout); answers 0 or errno.
int FlockUntil(int descriptor, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (FlockRetrying(descriptor, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool DriveLocks::Acquire(const std::vector<DriveMapping>& drives, bool wait, std::string& refusal,
                         std::vector<std::string>& warnings, std::optional<uint32_t> waitSeconds,
                         const std::function<void(const std::string&)>& waiting) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds.value_or(0));
  bool toldWaiting = false;
  std::vector<OpenDrive> open;
  for (const DriveMapping& drive : drives) {
    // Read-only is all flock needs, and all a directory can be opened for;
    // an image file is locked the same way.
    const int descriptor = ::open(drive.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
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
    const int descriptor = entry.descriptor;
    int error = FlockRetrying(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (error == EWOULDBLOCK && wait) {
      if (waiting && !toldWaiting) {
        toldWaiting = true;
        waiting("waiting for " + DriveName(*entry.drive) + ", in use by " +
                DescribeLockHolder(descriptor) +
                (waitSeconds ? ", for at most " + std::to_string(*waitSeconds) + " seconds"
                             : std::string()));
      }
      if (waitSeconds) {
        error = FlockUntil(descriptor, deadline);
      } else {
        error = FlockRetrying(descriptor, LOCK_EX) == 0 ? 0 : errno;
      }
    }
    if (error == EWOULDBLOCK) {
      // A holder that /proc/locks no longer lists has just given the drive
      // up: the lock is tried again, and a drive free by then is taken.
      std::string holder = DescribeLockHolder(descriptor);
      for (int attempt = 0; holder == kUnknownHolder && attempt < 2; ++attempt) {
        error = FlockRetrying(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (error != EWOULDBLOCK) break;
        holder = DescribeLockHolder(descriptor);
      }
      if (error == EWOULDBLOCK) {
        refusal =
            wait ? DriveName(*entry.drive) + " is still in use by " + holder +
                       " at the end of --wait=" + std::to_string(waitSeconds.value_or(0))
                 : DriveName(*entry.drive) + " is in use by " + holder + "; --wait waits for it";
        ::close(descriptor);
        refused = true;
        continue;
      }
    }
    if (error != 0) {
      warnings.push_back(Unlockable(*entry.drive, error));
      ::close(descriptor);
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
