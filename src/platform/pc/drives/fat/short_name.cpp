#include "platform/pc/drives/fat/short_name.h"

#include <cstring>

namespace pc::fat {
namespace {

bool AllowedInName(unsigned char c) {
  return c >= 0x20 && (c >= 0x80 || std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr);
}

// Fills bytes[from, from + size) from text; false when text does not fit
// or holds a byte no name may hold.
bool FillField(std::string_view text, ShortName& name, size_t from, size_t size, bool wildcards) {
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (wildcards && c == '*') {
      // '*' ends the field: nothing may follow it within the field.
      if (i + 1 != text.size()) return false;
      while (at < size) name.bytes[from + at++] = '?';
      return true;
    }
    if (at == size) return false;
    if (!(wildcards && c == '?') && !AllowedInName(c)) return false;
    name.bytes[from + at++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return true;
}

}  // namespace

std::optional<ShortName> ShortName::Parse(std::string_view component, bool wildcards) {
  const size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
  ShortName name;
  if (!FillField(base, name, 0, 8, wildcards) || !FillField(extension, name, 8, 3, wildcards)) {
    return std::nullopt;
  }
  // A name may hold blanks, but not start with one.
  if (name.bytes[0] == ' ') return std::nullopt;
  return name;
}

std::string ShortName::Text() const {
  std::string text(bytes.data(), 8);
  text.erase(text.find_last_not_of(' ') + 1);
  std::string extension(bytes.data() + 8, 3);
  extension.erase(extension.find_last_not_of(' ') + 1);
  if (!extension.empty()) text += "." + extension;
  return text;
}

bool ShortName::HasWildcard() const {
  for (const char c : bytes) {
    if (c == '?') return true;
  }
  return false;
}

bool ShortName::Matches(const ShortName& name) const {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '?' && bytes[i] != name.bytes[i]) return false;
  }
  return true;
}

uint8_t ShortName::Checksum() const {
  uint8_t sum = 0;
  for (const char c : bytes) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
  }
  return sum;
}

}  // namespace pc::fat
