// INT 21h over a host directory that is drive C:, the current drive, with
// its root as the current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include "services.h"

namespace doscount {
namespace {

// The error codes below are DOS's own: FailWith puts them in AX with the carry flag set and keeps
// the last one for function 59h.
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kNotEnoughMemory = 8;
constexpr uint16_t kNoMoreFiles = 18;
// DOS gives a program handles 0 to 4 already open, so the first file it opens gets 5.
constexpr uint16_t kFirstFileHandle = 5;
constexpr uint16_t kStandardOutput = 1;

// A reference into the emulator, so an assignment to a field changes the program's register at
// once. Succeed and FailWith overwrite AX, so a service has to read AL or AH before it calls them.
x86emu_regs_t& Regs(Machine& machine) {
  return machine.emu->x86;
}

std::string Hex(unsigned value, int digits) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Upper(std::string text) {
  // toupper takes unsigned char values; a plain char above 7Fh could be negative, which is
  // undefined there.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A host path for a DOS path on drive C:, its directories found whatever
// their case; the last component keeps the host's name where it exists and
// is lower case where it does not.
struct HostPath {
  bool found = false;     // the directories exist
  std::string directory;  // host directory of the last component
  std::string name;       // the last component as DOS gave it
  std::string path;       // host path of the last component
  // False with found true still leaves a usable path, which Create needs for a new file.
  bool exists = false;
};

// The host's spelling of a name compared without case, or an empty string when nothing matches or
// the directory can't be opened. Where two host names differ only in case, the first one readdir
// gives wins.
std::string FindEntry(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (Upper(entry->d_name) == Upper(name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Splits the path into components and looks up all but the last on the host. For
// \zul\system\new.txt, zul and system must exist, while new.txt may be missing. The result has
// found false for a drive other than C:, for a path that names only the root, and for a missing
// directory. A relative path resolves like an absolute one, because the current directory is the
// root.
HostPath Resolve(Machine& machine, std::string dosPath) {
  HostPath result;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(dosPath[0])) != 'C') return result;
    dosPath.erase(0, 2);
  }
  std::vector<std::string> parts;
  std::string part;
  // The added backslash closes the last component, which would otherwise stay in part and be lost.
  for (const char c : dosPath + "\\") {
    if (c == '\\' || c == '/') {
      if (part == "..") {
        // At the root ".." does nothing, so these components can't climb above the drive's host
        // directory.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (parts.empty()) return result;
  std::string directory = machine.drive;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string entry = FindEntry(directory, parts[i]);
    if (entry.empty()) return result;
    directory += "/" + entry;
  }
  result.found = true;
  result.directory = directory;
  result.name = parts.back();
  const std::string entry = FindEntry(directory, parts.back());
  result.exists = !entry.empty();
  result.path = directory + "/" + (result.exists ? entry : Lower(parts.back()));
  return result;
}

std::string PathAt(Machine& machine, uint16_t segment, uint16_t offset) {
  return machine.String(Machine::Linear(segment, offset));
}

std::string DsDxPath(Machine& machine) {
  return PathAt(machine, Regs(machine).R_DS, Regs(machine).R_DX);
}

// The lowest free number, so a closed handle is given out again by the next open, as DOS does.
uint16_t FreeHandle(const Machine& machine) {
  uint16_t handle = kFirstFileHandle;
  while (machine.files.count(handle) != 0) ++handle;
  return handle;
}

// Opens the host file and sets the program's AX and carry flag itself, so callers return right
// after it. The mode 0644 counts only when flags hold O_CREAT. The result 0 means failure and
// can't be mistaken for a file handle, as those begin at 5.
uint16_t OpenHost(Machine& machine, const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    FailWith(machine, errno == ENOENT ? kFileNotFound : kAccessDenied);
    return 0;
  }
  struct stat info = {};
  // The host lets a directory be opened for reading; DOS refuses that, so anything but a regular
  // file is closed again and denied.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    FailWith(machine, kAccessDenied);
    return 0;
  }
  const uint16_t handle = FreeHandle(machine);
  machine.files[handle] = fd;
  Succeed(machine, handle);
  return handle;
}

// The attributes in CX are logged but not applied. An existing file is emptied by O_TRUNC, so
// exists needs no test here.
void Create(Machine& machine) {
  const std::string dosPath = DsDxPath(machine);
  machine.Log("21 3C " + Hex(Regs(machine).R_CX, 4) + " " + dosPath);
  const HostPath host = Resolve(machine, dosPath);
  if (!host.found) return FailWith(machine, kPathNotFound);
  OpenHost(machine, host.path, O_RDWR | O_CREAT | O_TRUNC);
}

void Open(Machine& machine) {
  const std::string dosPath = DsDxPath(machine);
  const uint8_t access = Regs(machine).R_AL;
  machine.Log("21 3D " + Hex(access, 2) + " " + dosPath);
  const HostPath host = Resolve(machine, dosPath);
  if (!host.found) return FailWith(machine, kPathNotFound);
  if (!host.exists) return FailWith(machine, kFileNotFound);
  const int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // Only the low three bits select the access, so AL 42h opens for reading and writing. Values 3
  // to 7 must be turned away before they index modes; 12 is DOS's code for an invalid access.
  if ((access & 7) > 2) return FailWith(machine, 12);
  OpenHost(machine, host.path, modes[access & 7]);
}

// The host descriptor behind a DOS handle, or -1, which callers turn into an invalid handle error.
int HostFile(Machine& machine, uint16_t handle) {
  const auto found = machine.files.find(handle);
  return found == machine.files.end() ? -1 : found->second;
}

void Close(Machine& machine) {
  const uint16_t handle = Regs(machine).R_BX;
  machine.Log("21 3E " + std::to_string(handle));
  const int fd = HostFile(machine, handle);
  if (fd < 0) return FailWith(machine, kInvalidHandle);
  close(fd);
  // Removing the entry frees the number for FreeHandle and makes later calls with this handle
  // fail.
  machine.files.erase(handle);
  Succeed(machine, 0);
}

void Read(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint16_t handle = r.R_BX;
  const uint16_t count = r.R_CX;
  const int fd = HostFile(machine, handle);
  // Standard input is at its end from the start. It is answered before the descriptor test, which
  // would otherwise report an invalid handle.
  if (handle == 0) {
    machine.Log("21 3F 0 " + std::to_string(count) + " -> 0");
    return Succeed(machine, 0);
  }
  if (fd < 0) return FailWith(machine, kInvalidHandle);
  std::vector<uint8_t> data(count);
  const ssize_t got = read(fd, data.data(), count);
  if (got < 0) return FailWith(machine, kAccessDenied);
  const uint32_t target = Machine::Linear(r.R_DS, r.R_DX);
  for (ssize_t i = 0; i < got; ++i) machine.SetByte(target + i, data[i]);
  machine.Log("21 3F " + std::to_string(handle) + " " + std::to_string(count) + " -> " +
              std::to_string(got));
  // At the end of the file this is 0 with carry clear: DOS reports the end by the count, not by an
  // error.
  Succeed(machine, static_cast<uint16_t>(got));
}

void Write(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint16_t handle = r.R_BX;
  const uint16_t count = r.R_CX;
  std::string data;
  const uint32_t source = Machine::Linear(r.R_DS, r.R_DX);
  for (uint16_t i = 0; i < count; ++i) data.push_back(static_cast<char>(machine.Byte(source + i)));
  // The bytes of standard output go into the log, the files' only by count.
  machine.Log("21 40 " + std::to_string(handle) + " " + std::to_string(count) +
              (handle == kStandardOutput && count == 1 ? " " + Hex(machine.Byte(source), 2) : ""));
  // Standard output goes to output only when redirected; otherwise it joins standard error in
  // console. Both are answered before the lookup in files and before the rule for empty writes.
  if (handle == kStandardOutput || handle == 2) {
    (handle == kStandardOutput && machine.outputRedirected ? machine.output : machine.console) +=
        data;
    return Succeed(machine, count);
  }
  const int fd = HostFile(machine, handle);
  if (fd < 0) return FailWith(machine, kInvalidHandle);
  if (count == 0) {
    // A write of no bytes cuts the file at its position.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd, at) != 0) return FailWith(machine, kAccessDenied);
    return Succeed(machine, 0);
  }
  const ssize_t put = write(fd, data.data(), data.size());
  if (put < 0) return FailWith(machine, kAccessDenied);
  // A short write still succeeds with the smaller count in AX; the program has to compare it with
  // what it asked for.
  Succeed(machine, static_cast<uint16_t>(put));
}

void Delete(Machine& machine) {
  const std::string dosPath = DsDxPath(machine);
  machine.Log("21 41 " + dosPath);
  const HostPath host = Resolve(machine, dosPath);
  if (!host.found) return FailWith(machine, kPathNotFound);
  if (!host.exists) return FailWith(machine, kFileNotFound);
  if (unlink(host.path.c_str()) != 0) return FailWith(machine, kAccessDenied);
  Succeed(machine, 0);
}

void Seek(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint8_t method = r.R_AL;
  // CX:DX is one signed 32-bit distance: CX FFFFh and DX FFFEh give -2, which with method 2 means
  // two bytes before the end.
  const auto distance = static_cast<int32_t>(uint32_t{r.R_CX} << 16 | r.R_DX);
  machine.Log("21 42 " + Hex(method, 2) + " " + std::to_string(r.R_BX) + " " +
              std::to_string(distance));
  const int fd = HostFile(machine, r.R_BX);
  if (fd < 0) return FailWith(machine, kInvalidHandle);
  if (method > 2) return FailWith(machine, 1);
  const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t at = lseek(fd, distance, whence[method]);
  // lseek refuses a position before the start of the file; 25 is DOS's seek error.
  if (at < 0) return FailWith(machine, 25);
  // The new position goes back in DX:AX. Position 70000 is 11170h, so DX gets 1 and AX gets 1170h.
  r.R_DX = static_cast<uint16_t>(at >> 16);
  Succeed(machine, static_cast<uint16_t>(at));
}

// The 8.3 name of a host entry, or nothing when it has none.
std::string ShortName(const std::string& host) {
  const size_t dot = host.find('.');
  const std::string base = host.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : host.substr(dot + 1);
  // The split is at the first dot, so a.b.c has the extension b.c and is refused. An empty base
  // refuses hidden names such as .profile, and also "." and "..".
  if (base.empty() || base.size() > 8 || extension.size() > 3 ||
      extension.find('.') != std::string::npos) {
    return "";
  }
  return Upper(extension.empty() ? base : base + "." + extension);
}

// A name in the 11 characters of a directory entry, "*" spread into "?".
std::string Padded(const std::string& name) {
  const size_t dot = name.find('.');
  std::string padded;
  auto add = [&padded](const std::string& part, size_t width) {
    std::string field;
    for (const char c : part) {
      if (c == '*') {
        while (field.size() < width) field.push_back('?');
        // Whatever follows the star within the same field is ignored.
        break;
      }
      if (field.size() < width) field.push_back(c);
    }
    field.resize(width, ' ');
    padded += field;
  };
  add(Upper(name.substr(0, dot)), 8);
  add(dot == std::string::npos ? "" : Upper(name.substr(dot + 1)), 3);
  return padded;
}

bool Matches(const std::string& pattern, const std::string& name) {
  const std::string p = Padded(pattern);
  const std::string n = Padded(name);
  for (size_t i = 0; i < p.size(); ++i) {
    // A question mark also matches the padding blank, which is how *.* finds names shorter than 8
    // characters or without an extension. Both strings have 11 characters, so the index fits both.
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

// Fills the find record at the DTA with the search's next name.
void FindOne(Machine& machine, uint16_t id) {
  // Indexing would create an empty search for an unknown id, so callers pass only ids already in
  // the map.
  Search& search = machine.searches[id];
  if (search.next >= search.names.size()) return FailWith(machine, kNoMoreFiles);
  const std::string& host = search.names[search.next++];
  struct stat info = {};
  stat((search.directory + "/" + host).c_str(), &info);
  const uint32_t dta = machine.transferArea;
  // Clearing all 43 bytes leaves the time and date zero and supplies the NUL after the name: at
  // most 12 characters from 1Eh on leave the last byte, 2Ah, untouched.
  for (uint32_t i = 0; i < 0x2B; ++i) machine.SetByte(dta + i, 0);
  // The id in the record's first word is the only link from FindNext back to this search, so the
  // program must keep the record intact between calls.
  machine.SetWord(dta, id);
  machine.SetByte(dta + 0x15, 0x20);
  machine.SetWord(dta + 0x1A, static_cast<uint16_t>(info.st_size));
  machine.SetWord(dta + 0x1C, static_cast<uint16_t>(info.st_size >> 16));
  const std::string name = ShortName(host);
  for (size_t i = 0; i < name.size(); ++i) machine.SetByte(dta + 0x1E + i, name[i]);
  Succeed(machine, 0);
}

// Gathers all matching names before giving the first, so files created or deleted during the
// search don't change the list. Only regular files are taken, whatever attributes CX asks for. The
// last path component is a pattern, so found is tested and exists is not.
void FindFirst(Machine& machine) {
  const std::string dosPath = DsDxPath(machine);
  machine.Log("21 4E " + Hex(Regs(machine).R_CX, 4) + " " + dosPath);
  const HostPath host = Resolve(machine, dosPath);
  if (!host.found) return FailWith(machine, kPathNotFound);
  Search search;
  search.directory = host.directory;
  DIR* dir = opendir(host.directory.c_str());
  if (dir == nullptr) return FailWith(machine, kPathNotFound);
  while (const dirent* entry = readdir(dir)) {
    struct stat info = {};
    const std::string name = entry->d_name;
    if (stat((host.directory + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    if (!ShortName(name).empty() && Matches(host.name, ShortName(name))) {
      search.names.push_back(name);
    }
  }
  closedir(dir);
  // readdir's order depends on the host's file system; sorting gives the program the same order on
  // each run.
  std::sort(search.names.begin(), search.names.end());
  if (search.names.empty()) return FailWith(machine, kFileNotFound);
  const uint16_t id = machine.nextSearch++;
  machine.searches[id] = search;
  FindOne(machine, id);
}

void FindNext(Machine& machine) {
  machine.Log("21 4F");
  // The id comes from the current transfer area, so a program can interleave searches by switching
  // areas with function 1Ah.
  const uint16_t id = machine.Word(machine.transferArea);
  if (machine.searches.count(id) == 0) return FailWith(machine, kNoMoreFiles);
  FindOne(machine, id);
}

void Rename(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const std::string from = DsDxPath(machine);
  const std::string to = PathAt(machine, r.R_ES, r.R_DI);
  machine.Log("21 56 " + from + " " + to);
  const HostPath source = Resolve(machine, from);
  const HostPath target = Resolve(machine, to);
  if (!source.found || !target.found) return FailWith(machine, kPathNotFound);
  if (!source.exists) return FailWith(machine, kFileNotFound);
  // The host's rename would silently replace an existing target, while DOS refuses, so this test
  // has to come first. It also refuses a rename that changes only the case of a name.
  if (target.exists) return FailWith(machine, kAccessDenied);
  if (rename(source.path.c_str(), target.path.c_str()) != 0) {
    return FailWith(machine, kAccessDenied);
  }
  Succeed(machine, 0);
}

void DeviceInformation(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint16_t handle = r.R_BX;
  if (r.R_AL == 0x01) {
    machine.Log("21 4401 " + std::to_string(handle) + " " + Hex(r.R_DX, 4));
    // Setting is accepted for handles 0 to 2 only, and the value is not kept: a later AL 00h call
    // answers as before.
    if (handle > 2) return FailWith(machine, 1);
    return Succeed(machine, r.R_DX);
  }
  // A subfunction not provided goes to machine.Fail, as an unknown function does in CallDos, and
  // not to the program as a DOS error.
  if (r.R_AL != 0x00) return machine.Fail("function 44h with AL " + Hex(r.R_AL, 2));
  machine.Log("21 4400 " + std::to_string(handle));
  // The console: a character device, console input and output; a file on
  // drive C: otherwise.
  uint16_t information = 0x0002;
  // Bit 7 marks a device. In 80D3h it is set; in 0002h it is clear and the low bits give the
  // drive, 2 for C:. A program can tell redirected output from the screen by this.
  if (handle <= 2 && !(handle == kStandardOutput && machine.outputRedirected)) {
    information = 0x80D3;
  } else if (HostFile(machine, handle) < 0 && handle > 2) {
    return FailWith(machine, kInvalidHandle);
  }
  r.R_DX = information;
  Succeed(machine, information);
}

void ResizeBlock(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  // The size as counted from DS: the program asks for its data segment's
  // size plus what lies below it, which moves with the size of the code.
  machine.Log("21 4A DS+" + Hex(static_cast<uint16_t>(r.R_BX - (r.R_DS - r.R_ES)), 4));
  // The largest size in paragraphs the block can have, counted from the program's prefix segment
  // to the end of memory it may use.
  const uint16_t most = machine.blockEnd - Machine::kPspSegment;
  if (r.R_ES != Machine::kPspSegment) return FailWith(machine, 9);
  if (r.R_BX > most) {
    // DOS returns the largest possible size in BX with the error, so a program can ask for too
    // much on purpose and then take what there is.
    r.R_BX = most;
    return FailWith(machine, kNotEnoughMemory);
  }
  machine.blockParagraphs = r.R_BX;
  Succeed(machine, r.R_AX);
}

void GetVector(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint8_t vector = r.R_AL;
  machine.Log("21 35 " + Hex(vector, 2));
  // The vector table starts at address 0 with four bytes a vector, offset before segment: vector
  // 21h lies at 84h.
  r.R_BX = machine.Word(vector * 4u);
  // The emulator keeps a base address beside each selector; this call sets both, where storing the
  // selector alone would leave ES pointing at the old segment.
  x86emu_set_seg_register(machine.emu, r.R_ES_SEL, machine.Word(vector * 4u + 2));
}

void SetVector(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint8_t vector = r.R_AL;
  machine.Log("21 25 " + Hex(vector, 2));
  machine.SetWord(vector * 4u, r.R_DX);
  machine.SetWord(vector * 4u + 2, r.R_DS);
}

void BreakChecking(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  machine.Log("21 33" + Hex(r.R_AL, 2) + " " + Hex(r.R_DL, 2));
  // AL 00h reads the flag and 01h sets it from bit 0 of DL; other values are only logged.
  if (r.R_AL == 0x00) r.R_DL = machine.breakChecking;
  if (r.R_AL == 0x01) machine.breakChecking = r.R_DL & 1;
}

void CurrentDirectory(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  machine.Log("21 47 " + Hex(r.R_DL, 2));
  // Drive 0 means the current one and 3 means C:, which are the same here; 15 is DOS's invalid
  // drive.
  if (r.R_DL != 0 && r.R_DL != 3) return FailWith(machine, 15);
  // DOS gives this path without drive or leading backslash, so the root is an empty string.
  machine.SetByte(Machine::Linear(r.R_DS, r.R_SI), 0);  // the root
  Succeed(machine, 0x0100);
}

void ExtendedError(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  machine.Log("21 59");
  // Succeed doesn't clear lastError, so this is the latest failure even when other calls have
  // succeeded since.
  r.R_AX = machine.lastError;
  r.R_BX = 0x0101;
  r.R_CX = 0x0200;
}

void Version(Machine& machine) {
  machine.Log("21 30");
  x86emu_regs_t& r = Regs(machine);
  // The major version is in AL and the minor in AH, hence 5 in the low byte.
  r.R_AX = 0x0005;  // 5.00
  r.R_BX = 0;
  r.R_CX = 0;
}

using Service = std::function<void(Machine&)>;

// The table from the function number in AH to its service, built at the first call and shared by
// later ones. Services that don't call Succeed or FailWith leave the carry flag as it was.
const std::map<uint8_t, Service>& Services() {
  static const std::map<uint8_t, Service> services = {
      {0x06,
       [](Machine& m) {
         m.Log("21 06 " + Hex(Regs(m).R_DL, 2));
         m.console.push_back(static_cast<char>(Regs(m).R_DL));
       }},
      {0x09,
       [](Machine& m) {
         m.Log("21 09");
         const uint32_t text = Machine::Linear(Regs(m).R_DS, Regs(m).R_DX);
         // The text ends at a dollar sign; the limit of 4096 bytes stops the loop when there is
         // none.
         for (uint32_t i = 0; i < 0x1000 && m.Byte(text + i) != '$'; ++i) {
           m.console.push_back(static_cast<char>(m.Byte(text + i)));
         }
       }},
      {0x0C,
       [](Machine& m) {
         m.Log("21 0C " + Hex(Regs(m).R_AL, 2));
         // The key is answered at once, so a program that waits for one goes on without a user.
         Regs(m).R_AL = 0x0D;  // Enter
       }},
      {0x0D, [](Machine& m) { m.Log("21 0D"); }},
      {0x0E,
       [](Machine& m) {
         m.Log("21 0E " + Hex(Regs(m).R_DL, 2));
         // The number of drives, A: to C:. The drive asked for in DL is logged but not selected.
         Regs(m).R_AL = 3;
       }},
      {0x19,
       [](Machine& m) {
         m.Log("21 19");
         Regs(m).R_AL = 2;  // C:
       }},
      {0x1A,
       [](Machine& m) {
         m.Log("21 1A");
         // Kept as a linear address, so later changes of DS don't move the area the find functions
         // use.
         m.transferArea = Machine::Linear(Regs(m).R_DS, Regs(m).R_DX);
       }},
      {0x25, SetVector},
      {0x30, Version},
      {0x33, BreakChecking},
      {0x35, GetVector},
      {0x3C, Create},
      {0x3D, Open},
      {0x3E, Close},
      {0x3F, Read},
      {0x40, Write},
      {0x41, Delete},
      {0x42, Seek},
      {0x44, DeviceInformation},
      {0x47, CurrentDirectory},
      {0x4A, ResizeBlock},
      {0x4C,
       [](Machine& m) {
         m.Log("21 4C " + Hex(Regs(m).R_AL, 2));
         m.Stop(Regs(m).R_AL);
       }},
      {0x4E, FindFirst},
      {0x4F, FindNext},
      {0x56, Rename},
      {0x59, ExtendedError},
  };
  return services;
}

}  // namespace

void Succeed(Machine& machine, uint16_t ax) {
  // Only AX and the carry flag change; a service with results in other registers sets those
  // itself.
  machine.emu->x86.R_AX = ax;
  machine.emu->x86.R_FLG &= ~F_CF;
}

void FailWith(Machine& machine, uint16_t error) {
  machine.lastError = error;
  machine.emu->x86.R_AX = error;
  machine.emu->x86.R_FLG |= F_CF;
}

void CallDos(Machine& machine) {
  const uint8_t function = Regs(machine).R_AH;
  const auto found = Services().find(function);
  // An unknown function ends in machine.Fail with its number, so a gap in the table shows up by
  // name.
  if (found == Services().end()) {
    return machine.Fail("INT 21h function " + Hex(function, 2) + "h is not provided");
  }
  found->second(machine);
}

}  // namespace doscount
