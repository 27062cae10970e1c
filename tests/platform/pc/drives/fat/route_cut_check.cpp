/*
 * Judges a volume image after a simulated power cut. The check runs fsck.fat over the image,
 * copies its files out with mcopy, then takes the known files off that list one by one: the route
 * file, HROUTE.NEW and the bystanders. Whatever remains was not expected. The route file's own
 * verdict comes last and depends on whether the replay is final and on the rule in force.
 */
#include "platform/pc/drives/fat/route_cut_check.h"

#include <filesystem>
#include <regex>

#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace vorla_test::fat {
namespace {

constexpr char kFolder[] = "ZUL/SYSTEM/";

}  // namespace

// The whole line must match, leading spaces included, so a known message with anything added still
// counts as a problem.
bool AllowedAfterACut(const std::string& line) {
  static const std::regex allowed(
      "Reclaimed [0-9]+ unused clusters? \\([0-9]+ bytes\\)( in [0-9]+ chains?)?\\.|"
      "Reclaiming unconnected clusters\\.|"
      "FATs differ but appear to be intact\\.|  Using first FAT\\.|"
      "Free cluster summary uninitialized \\(should be [0-9]+\\)|"
      "Free cluster summary wrong \\([0-9]+ vs\\. really [0-9]+\\)|  Auto-correcting\\.|"
      "Leaving filesystem unchanged\\.");
  return std::regex_match(line, allowed);
}

std::map<std::string, std::string> FilesOf(const std::string& volume, const std::string& scratch) {
  namespace fs = std::filesystem;
  // Files left from an earlier call would otherwise show up as part of this volume.
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  RunTool("mcopy", {"-s", "-n", "-i", volume, "::/", scratch + "/"});
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch)) {
    if (!entry.is_regular_file()) continue;
    // Keys are paths below the root, such as "ZUL/OTHER.TXT"; empty directories leave no trace.
    files[fs::relative(entry.path(), scratch).string()] = ReadFile(entry.path().string());
  }
  return files;
}

std::vector<std::string> RouteCutCheck::operator()(const std::string& volume, bool final) const {
  std::vector<std::string> problems;
  int exitCode = 0;
  for (const std::string& line : CheckVolumeFile(volume, &exitCode)) {
    // Once every write landed, even the leftovers a cut may cause are problems.
    if (final || !AllowedAfterACut(line)) problems.push_back("fsck.fat: " + line);
  }
  // fsck.fat also exits 1 for the findings allowed above, so only higher codes count.
  if (exitCode > 1) problems.push_back("fsck.fat exits " + std::to_string(exitCode));
  const vorla_test::TempDir scratch;
  std::map<std::string, std::string> files = FilesOf(volume, scratch.File("files"));
  // Removes what it returns, so that the file is not reported as unexpected further down.
  auto take = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = files.find(kFolder + name);
    if (found == files.end()) return std::nullopt;
    std::string bytes = std::move(found->second);
    files.erase(found);
    return bytes;
  };
  std::optional<std::string> route = take("HROUTE.SYS");
  if (!routeLongName.empty()) {
    // mcopy names a file by its long name where it has one. Either name is accepted, but not both
    // at once.
    if (std::optional<std::string> named = take(routeLongName)) {
      if (route) problems.push_back("two route files");
      route = std::move(named);
    }
  }
  const std::optional<std::string> fresh = take("HROUTE.NEW");
  for (const auto& [name, bytes] : others) {
    const auto found = files.find(name);
    if (found == files.end()) {
      problems.push_back(name + " is gone");
    } else if (found->second != bytes) {
      problems.push_back(name + " changed");
    }
    if (found != files.end()) files.erase(found);
  }
  // Only right after the takes and erases above, which leave just the unknown files.
  for (const auto& [name, bytes] : files) problems.push_back("a file " + name + " appeared");
  const auto describe = [](const std::optional<std::string>& file) {
    return file ? std::to_string(file->size()) + " bytes" : std::string("absent");
  };
  if (final && finishes) {
    if (route != result) problems.push_back("the route file is not the result: " + describe(route));
    if (fresh) problems.push_back("HROUTE.NEW is left");
  } else if (route) {
    // While the route file is there, HROUTE.NEW may be missing or half written.
    if (*route != original && *route != result) {
      problems.push_back("the route file holds " + describe(route) + ", neither old nor new");
    }
  } else if (rule == RouteRule::kNeverMissing) {
    problems.push_back("the route file is gone");
  } else if (fresh != result) {
    // Under the other rule the route file may be missing for a while, but only if HROUTE.NEW
    // already holds the whole result.
    problems.push_back("the route file is gone and HROUTE.NEW is " +
                       (fresh ? "incomplete (" + describe(fresh) + ")" : std::string("absent")));
  }
  return problems;
}

}  // namespace vorla_test::fat
