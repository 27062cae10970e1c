#include "platform/pc/drives/directory_names.h"

namespace pc::drives {
namespace {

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

}  // namespace

std::optional<dos::DosName> DosNameOfHostEntry(std::string_view hostName) {
  const dos::ParsedName parsed = dos::ParseComponent(hostName, dos::NameFit::kWhole);
  if (parsed.status != dos::NameStatus::kOk) return std::nullopt;
  // A name whose blanks or final dot DOS would drop is not the name it
  // shows.
  if (parsed.name.Text().size() != hostName.size()) return std::nullopt;
  return parsed.name;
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

std::string HostSpelling(const dos::DosName& name, LetterCase letterCase) {
  std::string text = name.Text();
  if (letterCase == LetterCase::kLower) {
    for (char& byte : text) byte = Lower(byte);
  }
  return text;
}

}  // namespace pc::drives
