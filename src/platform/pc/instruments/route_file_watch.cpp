#include "platform/pc/instruments/route_file_watch.h"

#include <cstring>
#include <string_view>

namespace pc {
namespace {

using platform::DosAnswer;

// Whether path ends in tail (a path from the root), in any letter case and
// with either separator: the program's full paths hold drive, root and
// upper case.
bool Names(const char* path, std::string_view tail) {
  if (path == nullptr) return false;
  const std::string_view full(path);
  if (full.size() < tail.size()) return false;
  const std::string_view end = full.substr(full.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = end[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
    if (c != tail[i]) return false;
  }
  return true;
}

constexpr std::string_view kRouteFile = "\\ZUL\\SYSTEM\\HROUTE.SYS";
constexpr std::string_view kNewFile = "\\ZUL\\SYSTEM\\HROUTE.NEW";

}  // namespace

DosAnswer RouteFileWatch::Create(const char* path, uint16_t attributes) {
  const DosAnswer answer = inner_.Create(path, attributes);
  if (!answer.carry && Names(path, kNewFile)) record_.newOpened = true;
  return answer;
}

DosAnswer RouteFileWatch::Open(const char* path, uint8_t access) {
  const DosAnswer answer = inner_.Open(path, access);
  if (answer.carry) return answer;
  if (Names(path, kRouteFile) && (access & 3) == 0) {
    routeHandle_ = answer.ax;
    record_.routeOpened = true;
    record_.routeSize = kernel_.FileSize(answer.ax).value_or(0);
  } else if (Names(path, kNewFile) && (access & 3) != 0) {
    // The new file as the program writes it: created first, or there
    // already.
    newHandle_ = answer.ax;
    record_.newOpened = true;
  }
  return answer;
}

DosAnswer RouteFileWatch::Close(uint16_t handle) {
  const DosAnswer answer = inner_.Close(handle);
  if (handle == routeHandle_) routeHandle_.reset();
  if (handle == newHandle_) {
    newHandle_.reset();
    if (!answer.carry && record_.readToEnd && !record_.newWriteFailed) record_.newComplete = true;
  }
  return answer;
}

void RouteFileWatch::SeeRouteRead(const uint8_t* buffer, size_t got) {
  if (got == 0) record_.readToEnd = true;
  if (!record_.ctrlZAt) {
    // The data ends at the first Ctrl-Z; the bytes after it in the same
    // read are no data.
    const void* stop = std::memchr(buffer, 0x1A, got);
    const size_t data =
        stop != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(stop) - buffer) : got;
    if (!record_.sawCarriageReturn) {
      record_.sawCarriageReturn = std::memchr(buffer, '\r', data) != nullptr;
    }
    if (!record_.sawLineFeed) record_.sawLineFeed = std::memchr(buffer, '\n', data) != nullptr;
    if (stop != nullptr) {
      record_.ctrlZAt = record_.bytesRead + data;
      record_.readToEnd = true;
    }
  }
  record_.bytesRead += got;
}

DosAnswer RouteFileWatch::Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  const DosAnswer answer =
      direct_ != nullptr ? direct_->Write(handle, data, count) : inner_.Write(handle, data, count);
  if (handle == newHandle_ && (answer.carry || answer.ax < count)) record_.newWriteFailed = true;
  return answer;
}

DosAnswer RouteFileWatch::Delete(const char* path) {
  const DosAnswer answer = inner_.Delete(path);
  if (!answer.carry && Names(path, kRouteFile)) record_.routeDeleted = true;
  return answer;
}

DosAnswer RouteFileWatch::Rename(const char* oldPath, const char* newPath) {
  const DosAnswer answer = inner_.Rename(oldPath, newPath);
  if (!answer.carry && Names(oldPath, kNewFile) && Names(newPath, kRouteFile)) {
    record_.replaced = true;
  }
  return answer;
}

}  // namespace pc
