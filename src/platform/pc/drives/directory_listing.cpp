#include "platform/pc/drives/directory_listing.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>

#include "platform/pc/drives/dos/dos_stamp.h"
#include "platform/pc/host/host_calls.h"

namespace pc::drives {

DirectoryEntry HostEntry::AsDos() const {
  DirectoryEntry entry;
  entry.name = dosName;
  entry.attribute = IsDirectory() ? dos::attribute::kDirectory : dos::attribute::kArchive;
  if (IsReadOnly()) entry.attribute |= dos::attribute::kReadOnly;
  const dos::DosStamp written = dos::LocalStamp(info.st_mtime);
  entry.time = written.time;
  entry.date = written.date;
  entry.sizeBytes = static_cast<uint64_t>(info.st_size);
  entry.id = FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return entry;
}

namespace {

// The entries DOS sees, as ListDirectory; with only, just those under that
// DOS name (the others are not looked at on the host). With kindOnly, an
// entry the listing says is a directory or a regular file (never a link) is
// not looked at further: its info holds that kind alone. unread: the
// descriptor was just opened (see host::ListNames).
std::vector<HostEntry> ListEntries(int directoryFd, std::vector<std::string>* allHostNames,
                                   const dos::DosName* only, bool kindOnly, bool unread = false) {
  std::vector<HostEntry> entries;
  std::vector<unsigned char> types;
  std::vector<std::string> names =
      host::ListNames(directoryFd, kindOnly ? &types : nullptr, unread);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string& hostName = names[i];
    if (allHostNames != nullptr) allHostNames->push_back(hostName);
    const std::optional<dos::DosName> dosName = DosNameOfHostEntry(hostName);
    if (!dosName) continue;
    if (only != nullptr && *dosName != *only) continue;
    HostEntry entry;
    if (kindOnly && (types[i] == DT_DIR || types[i] == DT_REG)) {
      entry.info.st_mode = types[i] == DT_DIR ? S_IFDIR : S_IFREG;
    } else if (host::StatEntry(directoryFd, hostName, entry.info) != 0) {
      continue;
    }
    // A link is seen as the file or directory it leads to, if that lies
    // inside the drive.
    struct stat target {};
    if (S_ISLNK(entry.info.st_mode) && host::StatThroughLink(directoryFd, hostName, target) == 0 &&
        (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)) &&
        host::LeadsInside(directoryFd, host::ResolvedPath(directoryFd, hostName))) {
      entry.info = target;
      entry.throughLink = true;
    }
    // Other links, pipes, sockets and device nodes are no DOS files.
    if (!S_ISREG(entry.info.st_mode) && !S_ISDIR(entry.info.st_mode)) continue;
    entry.hostName = std::move(hostName);
    entry.dosName = *dosName;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
    if (a.dosName.bytes != b.dosName.bytes) return a.dosName.bytes < b.dosName.bytes;
    return a.hostName < b.hostName;
  });
  // A DOS name that two host names give is nobody's.
  std::vector<HostEntry> seen;
  for (size_t i = 0; i < entries.size();) {
    size_t next = i + 1;
    while (next < entries.size() && entries[next].dosName == entries[i].dosName) ++next;
    if (next == i + 1) seen.push_back(std::move(entries[i]));
    i = next;
  }
  return seen;
}

// The entry DOS sees under name, if any (see FindEntry); with kindOnly, as
// ListEntries has it.
std::optional<HostEntry> FindUnder(int directoryFd, const dos::DosName& name, bool kindOnly,
                                   bool unread = false) {
  // A name that two host entries give is nobody's whatever the other
  // entries are, so only the entries under it need looking at.
  std::vector<HostEntry> entries = ListEntries(directoryFd, nullptr, &name, kindOnly, unread);
  if (entries.empty()) return std::nullopt;
  return std::move(entries.front());
}

}  // namespace

std::vector<HostEntry> ListDirectory(int directoryFd, std::vector<std::string>* allHostNames,
                                     bool unread) {
  return ListEntries(directoryFd, allHostNames, nullptr, false, unread);
}

std::optional<HostEntry> FindEntry(int directoryFd, const dos::DosName& name, bool unread) {
  return FindUnder(directoryFd, name, false, unread);
}

HostDirectory OpenHostDirectory(int rootFd, const std::string& rootPath,
                                const std::vector<dos::DosName>& directories) {
  HostDirectory result;
  // The root opened anew, as every directory below it: a directory the host
  // no longer lets this process read is refused at every call.
  result.fd = host::OpenDirectoryBelow(rootFd, ".");
  result.hostPath = rootPath;
  if (!result.fd.Valid()) return result;
  for (const dos::DosName& name : directories) {
    // Only whether it is a directory matters on the way (a plain one is
    // opened without following links, so it is still one when opened), and
    // each directory on the way was just opened by the walk.
    const std::optional<HostEntry> entry = FindUnder(result.fd.Get(), name, true, true);
    if (!entry || !entry->IsDirectory()) return result;
    Fd next = entry->throughLink ? host::OpenDirectoryThroughLink(result.fd.Get(), entry->hostName)
                                 : host::OpenDirectoryBelow(result.fd.Get(), entry->hostName);
    if (!next.Valid()) return result;
    if (entry->throughLink && !host::LeadsInside(rootFd, host::RealPath(next.Get()))) {
      return result;
    }
    result.fd = std::move(next);
    result.hostPath += "/" + entry->hostName;
    result.hostName = entry->hostName;
  }
  result.found = true;
  return result;
}

}  // namespace pc::drives
