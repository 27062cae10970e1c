#include "platform/pc/launcher/end_report.h"

#include <array>
#include <cctype>
#include <system_error>
#include <utility>

namespace pc {
namespace {

constexpr std::pair<int, const char*> kMeanings[] = {
    {5, "invalid call: a line of 32767 bytes or more, or a refused rename"},
    {7, "no memory left for a file's channel"},
    {14, "no memory left for a line"},
    {24, "device not ready"},
    {25, "write fault"},
    {27, "printer out of paper"},
    {52, "bad file name or channel"},
    {53, "file not found"},
    {54, "bad file mode"},
    {55, "file already open"},
    {57, "device input or output failure"},
    {58, "rename refused: access denied"},
    {61, "disk full"},
    {62, "reading past the end of the file"},
    {63, "cannot move to the end of the file"},
    {64, "bad path or name"},
    {67, "too many open files"},
    {68, "device unavailable"},
    {70, "write-protected, or a sharing or lock violation"},
    {71, "drive not ready"},
    {72, "disk media not recognised"},
    {74, "rename across drives"},
    {75, "access denied"},
    {76, "path not found"},
};

// The route file's place on every drive, as DOS names.
constexpr std::array<const char*, 3> kRoutePath = {"ZUL", "SYSTEM", "HROUTE.SYS"};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The entry of directory whose name is dosName in any letter case, as the
// emulated DOS matches host names.
std::filesystem::path FindEntry(const std::filesystem::path& directory, const std::string& dosName,
                                bool wantDirectory) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (Upper(it->path().filename().string()) != dosName) continue;
    const bool isDirectory = it->is_directory(ec);
    if (isDirectory == wantDirectory) return it->path();
  }
  return {};
}

std::string PathPart(const MachineConfig& config) {
  if (config.drives.empty()) return std::string();
  const DriveMapping& drive = config.drives.front();
  const std::string where = std::string(" (drive ") + drive.letter + ":)";
  // Inside an image, the path DOS looked for.
  if (drive.image) return drive.hostDirectory.string() + ":\\ZUL\\SYSTEM\\HROUTE.SYS" + where;
  std::filesystem::path reached = drive.hostDirectory;
  for (size_t i = 0; i < kRoutePath.size(); ++i) {
    const bool last = i + 1 == kRoutePath.size();
    std::filesystem::path next = FindEntry(reached, kRoutePath[i], !last);
    if (next.empty()) {
      std::string missing;
      for (size_t j = i; j < kRoutePath.size() - 1; ++j) {
        if (j != i) missing += '\\';
        missing += kRoutePath[j];
      }
      if (last) return "no " + std::string(kRoutePath[i]) + " in " + reached.string() + where;
      return "no " + missing + " under " + reached.string() + where;
    }
    reached = std::move(next);
  }
  return reached.string() + where;
}

}  // namespace

std::string ErrorMeaning(int errorNumber) {
  for (const auto& [number, meaning] : kMeanings) {
    if (number == errorNumber) return meaning;
  }
  return std::string();
}

std::string EndReport(int exitCode, const MachineConfig& config) {
  if (exitCode == 255) {
    if (config.dosMajor == 2 && config.dosMinor < 10) {
      return "vorla: stopped with an internal error: DOS 2.0" + std::to_string(config.dosMinor) +
             " is not supported (DOS 2.10 or later is)\n";
    }
    return "vorla: stopped with an internal error\n";
  }
  const std::string meaning = ErrorMeaning(exitCode);
  if (meaning.empty()) return std::string();
  return "vorla: stopped with error " + std::to_string(exitCode) + " (" + meaning +
         "): " + PathPart(config) + "\n";
}

}  // namespace pc
