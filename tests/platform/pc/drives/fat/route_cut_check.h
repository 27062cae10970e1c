// What a power cut may leave of the route job on a volume: fsck.fat -n finds
// at most lost clusters, FAT copies caught between their writes and a FAT32
// free count marked unknown or stale (nothing at all once every write
// landed); every file but the route file and the new file reads back as it
// was; and the route file is the old bytes or the result, or, while the
// rule allows it, absent with the whole result in HROUTE.NEW.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vorla_test::fat {

enum class RouteRule : uint8_t {
  kMayBeMissing,  // absent with the complete result in HROUTE.NEW
  kNeverMissing,  // the old file or the result, always
};

struct RouteCutCheck {
  std::string original;  // the route file's bytes before the run
  std::string result;    // what the run makes of them
  RouteRule rule = RouteRule::kMayBeMissing;
  // The route file's long name, when it has one: its name as mtools lists it.
  std::string routeLongName;
  // Every file of the volume as mcopy -s gives it before the run ("ZUL/A.TXT"
  // and its bytes), the route file and the new file left out.
  std::map<std::string, std::string> others;
  // The run ended with the result in place: the last state must hold it and
  // no HROUTE.NEW. Otherwise the last state keeps the rule like the others.
  bool finishes = true;

  std::vector<std::string> operator()(const std::string& volume, bool final) const;
};

// Every file of the volume at path, by its path as mcopy -s names it.
std::map<std::string, std::string> FilesOf(const std::string& volume, const std::string& scratch);

// A line of fsck.fat's that a cut may cause.
bool AllowedAfterACut(const std::string& line);

}  // namespace vorla_test::fat
