#include "platform/pc/kernel/dos_names.h"

#include <string_view>

namespace pc::names {

Device DeviceOf(const dos::DosName& name) {
  struct Entry {
    const char* name;
    Device device;
  };
  static constexpr Entry kDevices[] = {
      {"NUL     ", Device::kNul},  {"CON     ", Device::kCon},  {"AUX     ", Device::kAux},
      {"PRN     ", Device::kPrn},  {"COM1    ", Device::kCom1}, {"COM2    ", Device::kCom2},
      {"COM3    ", Device::kCom3}, {"COM4    ", Device::kCom4}, {"LPT1    ", Device::kLpt1},
      {"LPT2    ", Device::kLpt2}, {"LPT3    ", Device::kLpt3}, {"CLOCK$  ", Device::kClock},
  };
  const std::string_view base(name.bytes.data(), 8);
  for (const Entry& entry : kDevices) {
    if (base == entry.name) return entry.device;
  }
  return Device::kNone;
}

ParsedPath ParseDosPath(const char* path, const std::vector<dos::DosName>& currentDirectory) {
  ParsedPath parsed;
  std::string_view rest(path);
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter =
        (rest[0] >= 'a' && rest[0] <= 'z') ? static_cast<char>(rest[0] - 'a' + 'A') : rest[0];
    if (letter < 'A' || letter > 'Z') {
      parsed.error = platform::DosError::kPathNotFound;
      return parsed;
    }
    parsed.drive = static_cast<uint8_t>(letter - 'A');
    rest.remove_prefix(2);
  }
  const auto isSeparator = [](char byte) { return byte == '\\' || byte == '/'; };
  if (!rest.empty() && isSeparator(rest.front())) {
    rest.remove_prefix(1);
  } else {
    parsed.directories = currentDirectory;
  }
  while (true) {
    size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    const bool isLast = end == rest.size();
    if (component == "." || component == "..") {
      if (component == "..") {
        if (parsed.directories.empty()) {
          parsed.error = platform::DosError::kPathNotFound;
          return parsed;
        }
        parsed.directories.pop_back();
      }
      if (isLast) return parsed;
    } else if (isLast) {
      parsed.last = std::string(component);
      return parsed;
    } else {
      const dos::ParsedName name = dos::ParseComponent(component);
      if (name.status != dos::NameStatus::kOk) {
        parsed.error = platform::DosError::kPathNotFound;
        return parsed;
      }
      parsed.directories.push_back(name.name);
    }
    rest.remove_prefix(end + 1);
  }
}

}  // namespace pc::names
