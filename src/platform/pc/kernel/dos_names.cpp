#include "platform/pc/kernel/dos_names.h"

namespace pc::names {
namespace {

constexpr std::string_view kForbiddenBytes = "\"*+,./:;<=>?[\\]|";

bool IsNameByte(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) return false;
  return kForbiddenBytes.find(static_cast<char>(byte)) == std::string_view::npos;
}

char Upper(char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

char Lower(char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The case a host name is written in, when all its letters share one.
std::optional<LetterCase> CaseOf(std::string_view hostName) {
  bool upper = false;
  bool lower = false;
  for (char byte : hostName) {
    upper = upper || (byte >= 'A' && byte <= 'Z');
    lower = lower || (byte >= 'a' && byte <= 'z');
  }
  if (upper == lower) return std::nullopt;
  return upper ? LetterCase::kUpper : LetterCase::kLower;
}

// Fills a field (name or extension) from text; '*' pads the rest with '?'.
// Answers false for a byte no name may hold.
bool FillField(std::string_view text, char* field, size_t width, bool& wildcard) {
  size_t at = 0;
  for (char byte : text) {
    if (byte == '*') {
      wildcard = true;
      while (at < width) field[at++] = '?';
      return true;
    }
    if (byte == '?') {
      wildcard = true;
    } else if (!IsNameByte(static_cast<unsigned char>(byte))) {
      return false;
    }
    // Bytes past the field's width are cut off, as DOS does.
    if (at < width) field[at++] = Upper(byte);
  }
  return true;
}

struct Split {
  std::string_view name;
  std::string_view extension;
  bool hasDot = false;
  bool secondDot = false;
};

Split SplitAtDot(std::string_view component) {
  Split split;
  const size_t dot = component.find('.');
  split.name = component.substr(0, dot);
  if (dot != std::string_view::npos) {
    split.hasDot = true;
    split.extension = component.substr(dot + 1);
    split.secondDot = split.extension.find('.') != std::string_view::npos;
  }
  return split;
}

}  // namespace

std::string DosName::Text() const {
  // Only the blanks at the end of a field are padding.
  size_t nameEnd = 8;
  while (nameEnd > 0 && fcb[nameEnd - 1] == ' ') --nameEnd;
  size_t extensionEnd = 11;
  while (extensionEnd > 8 && fcb[extensionEnd - 1] == ' ') --extensionEnd;
  std::string text(fcb.data(), nameEnd);
  if (extensionEnd > 8) {
    text += '.';
    text.append(fcb.data() + 8, extensionEnd - 8);
  }
  return text;
}

ParsedName ParseComponent(std::string_view component) {
  ParsedName parsed;
  const Split split = SplitAtDot(component);
  // Blanks at the end of a field are its padding.
  std::string_view name = split.name;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string_view extension = split.extension;
  while (!extension.empty() && extension.back() == ' ') extension.remove_suffix(1);
  if (name.empty() || name.front() == ' ' || split.secondDot) return parsed;
  bool wildcard = false;
  if (!FillField(name, parsed.name.fcb.data(), 8, wildcard) ||
      !FillField(extension, parsed.name.fcb.data() + 8, 3, wildcard)) {
    return parsed;
  }
  parsed.status = wildcard ? NameStatus::kWildcard : NameStatus::kOk;
  return parsed;
}

std::optional<DosName> DosNameOfHostEntry(std::string_view hostName) {
  const Split split = SplitAtDot(hostName);
  if (split.name.empty() || split.name.size() > 8 || split.extension.size() > 3)
    return std::nullopt;
  if (split.secondDot || (split.hasDot && split.extension.empty())) return std::nullopt;
  const ParsedName parsed = ParseComponent(hostName);
  if (parsed.status != NameStatus::kOk) return std::nullopt;
  // A name whose blanks DOS would drop is not the name it shows.
  if (parsed.name.Text().size() != hostName.size()) return std::nullopt;
  return parsed.name;
}

bool Matches(const DosName& pattern, const DosName& name) {
  for (size_t i = 0; i < 11; ++i) {
    if (pattern.fcb[i] != '?' && pattern.fcb[i] != name.fcb[i]) return false;
  }
  return true;
}

Device DeviceOf(const DosName& name) {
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
  const std::string_view base(name.fcb.data(), 8);
  for (const Entry& entry : kDevices) {
    if (base == entry.name) return entry.device;
  }
  return Device::kNone;
}

ParsedPath ParseDosPath(const char* path, const std::vector<DosName>& currentDirectory) {
  ParsedPath parsed;
  std::string_view rest(path);
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter = Upper(rest[0]);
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
      const ParsedName name = ParseComponent(component);
      if (name.status != NameStatus::kOk) {
        parsed.error = platform::DosError::kPathNotFound;
        return parsed;
      }
      parsed.directories.push_back(name.name);
    }
    rest.remove_prefix(end + 1);
  }
}

LetterCase CreatedNameCase(const std::vector<std::string>& entryHostNames,
                           std::string_view directoryHostName) {
  int upper = 0;
  int lower = 0;
  for (const std::string& entry : entryHostNames) {
    const std::optional<LetterCase> letterCase = CaseOf(entry);
    if (letterCase == LetterCase::kUpper) ++upper;
    if (letterCase == LetterCase::kLower) ++lower;
  }
  if (upper != lower) return upper > lower ? LetterCase::kUpper : LetterCase::kLower;
  return CaseOf(directoryHostName).value_or(LetterCase::kUpper);
}

LetterCase RenamedNameCase(std::string_view oldHostName,
                           const std::vector<std::string>& targetEntryHostNames,
                           std::string_view targetDirectoryHostName) {
  if (const std::optional<LetterCase> letterCase = CaseOf(oldHostName)) return *letterCase;
  return CreatedNameCase(targetEntryHostNames, targetDirectoryHostName);
}

std::string HostSpelling(const DosName& name, LetterCase letterCase) {
  std::string text = name.Text();
  if (letterCase == LetterCase::kLower) {
    for (char& byte : text) byte = Lower(byte);
  }
  return text;
}

}  // namespace pc::names
