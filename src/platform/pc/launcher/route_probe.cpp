#include "platform/pc/launcher/route_probe.h"

#include <fcntl.h>

#include <cctype>
#include <string>
#include <system_error>

#include "platform/pc/host/fd.h"
#include "platform/pc/host/host_calls.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether path lies in the tree of root (both made canonical).
bool Inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

const ProbedEntry* RouteProbe::FirstFault() const {
  for (size_t i = 0; i < steps.size(); ++i) {
    const bool last = i + 1 == 3;
    const ProbedEntry::Kind want = last ? ProbedEntry::Kind::kFile : ProbedEntry::Kind::kDirectory;
    if (steps[i].kind != want) return &steps[i];
  }
  return steps.size() == 3 ? nullptr : &steps.back();
}

ProbedEntry ProbeEntry(const fs::path& root, const fs::path& directory, const char* dosName) {
  ProbedEntry found;
  std::error_code ec;
  const Fd listed(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::vector<std::string> names =
      listed.Valid() ? host::ListNames(listed.Get(), nullptr, true) : std::vector<std::string>();
  for (const std::string& name : names) {
    if (Upper(name) != dosName) continue;
    if (!found.path.empty()) {
      // The listing's order is the host's: name them sorted, as ls does.
      found.kind = ProbedEntry::Kind::kTwoNames;
      found.other = directory / name;
      if (found.other < found.path) std::swap(found.other, found.path);
      return found;
    }
    found.path = directory / name;
  }
  if (found.path.empty()) return found;
  if (::lstat(found.path.c_str(), &found.info) != 0) return found;
  if (S_ISLNK(found.info.st_mode)) {
    found.other = fs::read_symlink(found.path, ec);
    const fs::path target = fs::canonical(found.path, ec);
    if (ec || ::stat(target.c_str(), &found.info) != 0) {
      found.kind = ProbedEntry::Kind::kLinkDangling;
      return found;
    }
    const fs::path drive = fs::canonical(root, ec);
    if (ec || !Inside(target, drive)) {
      found.kind = ProbedEntry::Kind::kLinkOut;
      return found;
    }
    found.throughLink = true;
    found.other = target;
  }
  found.kind = S_ISREG(found.info.st_mode)   ? ProbedEntry::Kind::kFile
               : S_ISDIR(found.info.st_mode) ? ProbedEntry::Kind::kDirectory
                                             : ProbedEntry::Kind::kOther;
  return found;
}

RouteProbe ProbeRoutePath(const fs::path& root, bool withNewFile) {
  RouteProbe probe;
  fs::path reached = root;
  for (const char* name : {"ZUL", "SYSTEM", "HROUTE.SYS"}) {
    probe.steps.push_back(ProbeEntry(root, reached, name));
    const ProbedEntry& step = probe.steps.back();
    if (probe.steps.size() == 3) break;
    if (step.kind != ProbedEntry::Kind::kDirectory) return probe;
    reached = step.path;
  }
  if (withNewFile) probe.newFile = ProbeEntry(root, reached, "HROUTE.NEW");
  return probe;
}

}  // namespace pc
