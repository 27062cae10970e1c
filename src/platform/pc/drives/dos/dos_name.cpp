#include "platform/pc/drives/dos/dos_name.h"

namespace pc::dos {
namespace {

constexpr std::string_view kForbiddenBytes = "\"*+,./:;<=>?[\\]|";

bool IsNameByte(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) return false;
  return kForbiddenBytes.find(static_cast<char>(byte)) == std::string_view::npos;
}

char Upper(char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// Fills a field (name or extension) from text; '*' pads the rest with '?'.
// Answers false for a byte no name may hold, and for what the fit does not
// let go.
bool FillField(std::string_view text, char* field, size_t width, NameFit fit, bool& wildcard) {
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    if (byte == '*') {
      wildcard = true;
      while (at < width) field[at++] = '?';
      return fit == NameFit::kCut || i + 1 == text.size();
    }
    if (byte == '?') {
      wildcard = true;
    } else if (!IsNameByte(static_cast<unsigned char>(byte))) {
      return false;
    }
    if (at < width) {
      field[at++] = Upper(byte);
    } else if (fit == NameFit::kWhole) {
      return false;
    }
    // Bytes past the field's width are cut off, as DOS does.
  }
  return true;
}

}  // namespace

std::string DosName::Text() const {
  // Only the blanks at the end of a field are padding.
  size_t nameEnd = 8;
  while (nameEnd > 0 && bytes[nameEnd - 1] == ' ') --nameEnd;
  size_t extensionEnd = 11;
  while (extensionEnd > 8 && bytes[extensionEnd - 1] == ' ') --extensionEnd;
  std::string text(bytes.data(), nameEnd);
  if (extensionEnd > 8) {
    text += '.';
    text.append(bytes.data() + 8, extensionEnd - 8);
  }
  return text;
}

bool DosName::HasWildcard() const {
  for (const char byte : bytes) {
    if (byte == '?') return true;
  }
  return false;
}

bool DosName::Matches(const DosName& name) const {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '?' && bytes[i] != name.bytes[i]) return false;
  }
  return true;
}

uint8_t DosName::Checksum() const {
  uint8_t sum = 0;
  for (const char byte : bytes) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(byte));
  }
  return sum;
}

ParsedName ParseComponent(std::string_view component, NameFit fit) {
  ParsedName parsed;
  const size_t dot = component.find('.');
  const std::string_view name = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  if (name.empty() || name.front() == ' ' || extension.find('.') != std::string_view::npos) {
    return parsed;
  }
  bool wildcard = false;
  if (!FillField(name, parsed.name.bytes.data(), 8, fit, wildcard) ||
      !FillField(extension, parsed.name.bytes.data() + 8, 3, fit, wildcard)) {
    return parsed;
  }
  parsed.status = wildcard ? NameStatus::kWildcard : NameStatus::kOk;
  return parsed;
}

}  // namespace pc::dos
