/*
 * Turns the facts gathered about a finished run into the lines a user reads on standard error.
 * EndReport and Notices check that there is a configuration with a drive, then hand the RunEnd to
 * a short-lived Report, which speaks of the first drive. EndLine joins the error's meaning, the
 * cause, the state of the files and a hint; the cause is found by weighing the record of what the
 * run did against the host's file tree, probed once on first need. That probe sees the host after
 * the run, so RouteLinkTarget has to be called before it, while a symbolic link is still there to
 * read.
 */
#include "platform/pc/launcher/end_report.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/pc/drives/drive_mapping.h"
#include "platform/pc/launcher/route_probe.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using Kind = ProbedEntry::Kind;

// A number without an entry has an empty meaning, and EndLine then prints nothing at all for it,
// so an exit code must be listed here before its cause can be shown.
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

// Indexed by the step of the probed path, so the order must stay that of RouteProbe's steps: 0 is
// ZUL, 1 is SYSTEM, 2 is the route file.
constexpr const char* kRouteNames[] = {"ZUL", "SYSTEM", "HROUTE.SYS"};

// Stands in a cause's text between the cause and what to do about it: the
// line puts what was left of the files between the two.
constexpr char kHint = '\x1f';

// The user the run's permissions were checked for.
std::string User() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr) {
    return std::string("user ") + entry->pw_name;
  }
  // A user id without a passwd entry, as is common in containers, is shown as its number, for
  // example "user 1000".
  return "user " + std::to_string(::geteuid());
}

// A path as a shell takes it: quoted when it holds anything but the bytes
// of ordinary names.
std::string Shell(const std::string& text) {
  // An empty text starts out as not plain, so it comes back as '' and still counts as one
  // argument.
  bool plain = !text.empty();
  for (const char c : text) {
    const bool ordinary = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || std::strchr("/._-+,:@=", c) != nullptr;
    plain = plain && ordinary;
  }
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped quote
      // added and the quoting opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT (Ctrl-C)";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // byte above 127 has where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Asks access(2), which also says no on a read-only file system, but says yes to root whatever the
// mode bits are. Where the mode itself matters, the callers test S_IWUSR as well.
bool Writable(const fs::path& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

// Everything the lines say about one run on its current drive.
class Report {
 public:
  // Keeps references into end and its configuration, so both must outlive the Report. The
  // configuration must not be null and must have a drive; EndReport and Notices check this first.
  explicit Report(const RunEnd& end) : end_(end), drive_(end.config->drives.front()) {}

  std::string EndLine() const;
  std::vector<std::string> Notices() const;

 private:
  const RouteFileRecord& Record() const { return end_.record; }
  bool Image() const { return drive_.Image(); }
  std::string Where() const { return std::string(" (drive ") + drive_.letter + ":)"; }

  // The host paths of the route file, the new file and their directory.
  std::string RoutePath() const;
  std::string NewPath() const;
  std::string Directory() const;
  // What to type to give the new file the route file's name.
  std::string MoveBack() const;

  std::string Cause() const;
  std::string PathFault(const ProbedEntry& fault, size_t step) const;
  std::string AccessDenied() const;
  std::string WriteProtected() const;
  std::string LineTooLong() const;
  std::string State() const;

  const RunEnd& end_;
  const DriveMapping& drive_;
  // The route file's path as the host has it after the run, looked at when
  // a line first names something on it: most runs that end well need none.
  const RouteProbe& Probe() const {
    // An image has no host path to walk and gets an empty probe, so the methods below ask Image()
    // before they rely on the steps. The result is kept, so one report describes one look at the
    // host.
    if (!probe_) probe_ = Image() ? RouteProbe() : ProbeRoutePath(drive_.hostPath);
    return *probe_;
  }
  mutable std::optional<RouteProbe> probe_;
};

std::string Report::RoutePath() const {
  if (Image()) return drive_.hostPath.string() + ":\\ZUL\\SYSTEM\\HROUTE.SYS";
  // With all three steps walked, the route file is named in the spelling the host uses, which may
  // be lower case; otherwise the DOS spelling is put after the directory.
  if (Probe().steps.size() == 3 && !Probe().Route().path.empty()) {
    return Probe().Route().path.string();
  }
  return Directory() + "/HROUTE.SYS";
}

std::string Report::NewPath() const {
  if (Image()) return drive_.hostPath.string() + ":\\ZUL\\SYSTEM\\HROUTE.NEW";
  if (!Probe().newFile.path.empty()) return Probe().newFile.path.string();
  // Not there: named as the drive makes it beside a lower-case route file.
  const bool lower = Probe().steps.size() == 3 && Probe().Route().path.filename() == "hroute.sys";
  return Directory() + (lower ? "/hroute.new" : "/HROUTE.NEW");
}

std::string Report::Directory() const {
  if (Probe().steps.size() >= 2 && !Probe().steps[1].path.empty()) {
    return Probe().steps[1].path.string();
  }
  return (drive_.hostPath / "ZUL" / "SYSTEM").string();
}

std::string Report::MoveBack() const {
  if (Image()) {
    // mtools takes a volume further in as FILE@@OFFSET: where the run
    // found it.
    std::string image = drive_.hostPath.string();
    // With a volume at byte 32256 the argument becomes disk.img@@32256; at offset 0 the image's
    // name stands alone.
    if (const uint64_t offset = drives::VolumeOffset(drive_); offset != 0) {
      image += "@@" + std::to_string(offset);
    }
    return "mren -i " + Shell(image) + " ::/ZUL/SYSTEM/HROUTE.NEW HROUTE.SYS";
  }
  // The route file's name in the new file's letter case, so that the next
  // run finds the one name.
  const fs::path from = NewPath();
  std::string name = from.filename().string();
  // hroute.new gives hroute.sys and HROUTE.NEW gives HROUTE.SYS; an ending in mixed case counts as
  // upper case.
  const bool lower = name.size() >= 3 && name.substr(name.size() - 3) == "new";
  // The size is tested before 3 is taken from it, since the unsigned difference would wrap round
  // for a shorter name.
  name = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + (lower ? "sys" : "SYS");
  return "mv " + Shell(from.string()) + " " + Shell((from.parent_path() / name).string());
}

// Words one fault on the path. The step chooses the name that was expected and, for a missing
// entry, the last directory that was reached; AccessDenied also passes the new file here, as step
// 2.
std::string Report::PathFault(const ProbedEntry& fault, size_t step) const {
  const std::string name = kRouteNames[step];
  std::string at = fault.path.string();
  switch (fault.kind) {
    case Kind::kMissing: {
      const fs::path reached = step == 0 ? drive_.hostPath : Probe().steps[step - 1].path;
      if (step == 2) {
        // A new file without a route file is what a run leaves when it ends between the delete and
        // the rename, so the user is told how to finish the replacement instead of just that a
        // file is missing.
        if (Probe().newFile.kind == Kind::kFile) {
          return "no HROUTE.SYS in " + reached.string() +
                 ", but HROUTE.NEW is there: the last run was cut between deleting the route "
                 "file and renaming the new one, and " +
                 NewPath() + " holds its complete result; put it back with: " + MoveBack();
        }
        return "no HROUTE.SYS in " + reached.string() + Where();
      }
      // With ZUL missing, SYSTEM cannot be there either, so step 0 names both and step 1 only the
      // second.
      const std::string missing = step == 0 ? "ZUL\\SYSTEM" : "SYSTEM";
      return "no " + missing + " under " + reached.string() + Where();
    }
    case Kind::kTwoNames:
      return fault.path.parent_path().string() + " holds both " + fault.path.filename().string() +
             " and " + fault.other.filename().string() + ", two host names for the one DOS name " +
             Upper(fault.path.filename().string()) +
             ", and DOS sees neither\x1frename or remove one of them";
    // In these literals the hint follows \x1f directly. A hex escape takes in every hex digit
    // after it, so a hint that begins with a digit or a letter from a to f would need the literal
    // split there.
    case Kind::kLinkOut:
      return at + " is a symbolic link to " + fault.other.string() +
             ", outside the drive's directory " + drive_.hostPath.string() +
             "; vorla follows a link only within the drive\x1fmove or copy what it points to "
             "into the drive";
    case Kind::kLinkDangling:
      return at + " is a symbolic link to " + fault.other.string() + ", which does not exist";
    case Kind::kOther:
      return at +
             " is not a regular file or directory (a pipe, socket or device), which DOS "
             "cannot see";
    case Kind::kFile:
      return at + " is a file, where the directory " + name + " is needed";
    case Kind::kDirectory:
      return at + " is a directory, not a file\x1fthe route file must be a regular file";
  }
  return at;
}

// Finds the reason for error 75 on a directory drive. The record tells how far the run came (route
// file not opened, new file not opened, or old file not deleted), and the permissions that step
// needs are then looked up on the host. When none of them explains the refusal, only the file is
// named.
std::string Report::AccessDenied() const {
  const RouteFileRecord& record = Record();
  const ProbedEntry& route = Probe().Route();
  const std::string dir = Directory();
  if (!record.routeOpened) {
    if (::access(route.path.c_str(), R_OK) != 0) {
      return RoutePath() + " cannot be read (no read permission for " + User() +
             ")\x1fgive it read permission (chmod u+r), or run vorla as the file's owner";
    }
  } else if (!record.newOpened) {
    const ProbedEntry& made = Probe().newFile;
    if (made.kind == Kind::kDirectory) {
      return NewPath() + " is a directory, where vorla writes its new file\x1fremove or rename it";
    }
    // The owner's write bit is tested apart from access(2): a file of mode 0444 is reported as
    // read-only even to root, whom access(2) lets write.
    if (made.kind == Kind::kFile && (!Writable(made.path) || (made.info.st_mode & S_IWUSR) == 0)) {
      return NewPath() + " is there and read-only (no write permission for " + User() +
             ")\x1fremove it, or make it writable";
    }
    // Creating a file asks for write permission on the directory, so with no new file there it is
    // the directory that is looked at.
    if (made.kind == Kind::kMissing && !Writable(dir)) {
      return "cannot create " + NewPath() + ": the directory " + dir +
             " is not writable (no write permission for " + User() +
             ")\x1fgive it write permission (chmod u+w), or run vorla as the directory's owner";
    }
    // What is left here are links, double names and special files. PathFault uses the step just
    // for a missing entry or a file, both ruled out by now, so the 2 does not show in the text.
    if (made.kind != Kind::kMissing && made.kind != Kind::kFile) return PathFault(made, 2);
  } else if (record.newComplete && !record.routeDeleted) {
    // The file's own mode comes before the directory's: DOS refuses to delete a read-only file,
    // while on the host a delete depends on the directory's permissions.
    if ((route.info.st_mode & S_IWUSR) == 0) {
      return RoutePath() +
             " is read-only (no write permission)\x1fmake it writable (chmod u+w) and run vorla "
             "again";
    }
    if (!Writable(dir)) {
      return RoutePath() + " cannot be deleted: the directory " + dir +
             " is not writable (no write permission for " + User() + ")";
    }
    return RoutePath() + " could not be deleted";
  }
  return RoutePath() + Where();
}

// Explains error 70, which covers both write protection and sharing violations. The option and a
// read-only image are ruled out first; what remains is put down to another process's lock.
std::string Report::WriteProtected() const {
  const std::string letter = std::string("drive ") + drive_.letter + ":";
  if (end_.config->writeProtect) {
    return letter +
           " is write-protected (--write-protect)\x1fleave the option out to let vorla "
           "change it";
  }
  if (Image()) {
    struct stat info {};
    // If stat fails, the image is not called read-only and the sharing text below is used.
    const bool readOnly = ::stat(drive_.hostPath.c_str(), &info) == 0 &&
                          ((info.st_mode & S_IWUSR) == 0 || !Writable(drive_.hostPath));
    if (readOnly) {
      return "the image " + drive_.hostPath.string() + " is read-only (no write permission), so " +
             letter + " is write-protected\x1fmake it writable (chmod u+w) to let vorla change it";
    }
  }
  // The file the program could not open, or could not delete.
  const RouteFileRecord& record = Record();
  // The route file is the one refused if it was never opened, or if the new file was complete and
  // the delete did not happen; in the other cases it is the new file.
  const bool route = !record.routeOpened || (record.newComplete && !record.routeDeleted);
  return "another process holds " + (route ? RoutePath() : NewPath()) +
         " open with a lock (a sharing violation)\x1frun vorla again when it is done";
}

std::string Report::LineTooLong() const {
  std::string cause = "a line of " + RoutePath() +
                      " is too long: a line may hold about 30,000 bytes alone, and about 15,000 in "
                      "a run of long lines";
  // Without a single CR no line ever ends, so a file of 40,000 bytes in short LF lines is one line
  // of 40,000. Only this case carries a hint.
  if (Record().sawLineFeed && !Record().sawCarriageReturn) {
    cause +=
        "; the file has LF line ends only, and by the DOS line rules a lone LF is data, so it is "
        "all one line\x1fgive it CR LF line ends (unix2dos) and run vorla again";
  }
  return cause;
}

// Looks for the cause from the most telling evidence down: a fault on the host path, then an
// interrupted replacement in an image, then what the exit code suggests. The text may hold one
// kHint, which EndLine splits off.
std::string Report::Cause() const {
  // A route file this run deleted is no fault of its path.
  if (!Image() && !Record().routeDeleted) {
    if (const ProbedEntry* fault = Probe().FirstFault(); fault != nullptr) {
      // The fault points into the steps themselves, so the distance from their start is its index:
      // a fault at SYSTEM gives 1.
      return PathFault(*fault, static_cast<size_t>(fault - Probe().steps.data()));
    }
  }
  // An image's tree is not probed, so the interrupted replacement is inferred: file not found, the
  // route file never opened, and yet a new file found after the run.
  if (Image() && !Record().routeOpened && end_.exitCode == 53 && end_.newFileBytes) {
    return "no HROUTE.SYS in " + drive_.hostPath.string() +
           ":\\ZUL\\SYSTEM, but HROUTE.NEW is there: the last run was cut between deleting the "
           "route file and renaming the new one, and HROUTE.NEW holds its complete result; put "
           "it back with: " +
           MoveBack();
  }
  switch (end_.exitCode) {
    case 75:
      if (!Image()) return AccessDenied();
      break;
    case 70:
      return WriteProtected();
    case 5:
    case 14:
      // Both codes have other sources too, such as a refused rename for 5, so a long line is
      // blamed only if the run failed while still reading the route file.
      if (Record().routeOpened && !Record().readToEnd) return LineTooLong();
      break;
    case 61:
      // A limit set with --free is named first, as the host itself may have plenty of room.
      if (end_.config->freeBytes) {
        return std::string("drive ") + drive_.letter + ": is full (--free " +
               std::to_string(*end_.config->freeBytes) + ")";
      }
      return std::string("drive ") + drive_.letter + ": is full (" + drive_.hostPath.string() +
             (Image() ? ", the volume in the image)" : ", the host's file system)");
    default:
      break;
  }
  return RoutePath() + Where();
}

// Says what is left of the two files, testing the furthest step of the replacement first, since
// the earlier ones hold as well by then. Empty if the route file was never opened, and the callers
// then leave out the separator too.
std::string Report::State() const {
  const RouteFileRecord& record = Record();
  if (record.replaced) return "the route file was replaced";
  // At this point the new file holds the result and nothing bears the route file's name, so the
  // line gives the command that completes the rename.
  if (record.routeDeleted) {
    return "the route file was deleted and the complete result is in " + NewPath() +
           "; put it in place with: " + MoveBack();
  }
  if (!record.routeOpened) return std::string();
  std::string state = "the route file is intact";
  if (!record.newOpened) return state;
  if (record.newComplete) return state + "; the complete result is in " + NewPath();
  state += "; " + NewPath() + " is partial";
  // The size is left out if the new file was not found after the run; otherwise the text reads,
  // for example, "is partial (512 bytes) and can be deleted".
  if (end_.newFileBytes) state += " (" + std::to_string(*end_.newFileBytes) + " bytes)";
  return state + " and can be deleted";
}

std::string Report::EndLine() const {
  // Comes before the exit code, because main reports a stopped run as 128 plus the signal, 130 for
  // SIGINT, which has no entry in kMeanings.
  if (end_.stopSignal != 0) {
    const std::string state = State();
    return "vorla: stopped by " + SignalName(end_.stopSignal) +
           (state.empty() ? std::string() : ": " + state) + "\n";
  }
  const int code = end_.exitCode;
  if (code == 255) {
    // The minor number is below 10 here, so one digit after "2.0" is enough: minor 0 reads "DOS
    // 2.00".
    if (end_.config->dosMajor == 2 && end_.config->dosMinor < 10) {
      return "vorla: stopped with an internal error: DOS 2.0" +
             std::to_string(end_.config->dosMinor) + " is not supported (DOS 2.10 or later is)\n";
    }
    return "vorla: stopped with an internal error\n";
  }
  const std::string meaning = ErrorMeaning(code);
  if (meaning.empty()) return std::string();
  std::string cause = Cause();
  std::string hint;
  // The hint is copied out before the cause is cut at the separator, which keeps the control byte
  // off the terminal. The line then runs cause, state, hint: "... is read-only; the route file is
  // intact; make it writable ...".
  if (const size_t at = cause.find(kHint); at != std::string::npos) {
    hint = cause.substr(at + 1);
    cause.resize(at);
  }
  std::string line =
      "vorla: stopped with error " + std::to_string(code) + " (" + meaning + "): " + cause;
  if (const std::string state = State(); !state.empty()) line += "; " + state;
  if (!hint.empty()) line += "; " + hint;
  return line + "\n";
}

// Each notice is decided on its own, so one run may give several, and a run that failed can have
// them too.
std::vector<std::string> Report::Notices() const {
  std::vector<std::string> notices;
  // main ignores SIGPIPE, so a reader that leaves early, such as head, shows up as this errno
  // instead of ending the process.
  if (end_.outputError == EPIPE) {
    notices.push_back(
        "vorla: standard output was cut short: its reader closed the pipe, and the run went on "
        "without it\n");
  } else if (end_.outputError != 0) {
    notices.push_back(std::string("vorla: standard output was cut short (") +
                      std::strerror(end_.outputError) + "), and the run went on without it\n");
  }
  const RouteFileRecord& record = Record();
  // The target was noted before the run; after the replacement a regular file stands at that path
  // and the link can no longer be read.
  if (!end_.routeLinkTarget.empty() && record.replaced) {
    notices.push_back("vorla: notice: " + RoutePath() + " was a symbolic link to " +
                      end_.routeLinkTarget +
                      "; it is now a file holding the result, and the file the link led to "
                      "keeps the old contents\n");
  }
  // The notices below judge the contents as a whole, so they are held back unless the route file
  // was read to its end.
  if (!record.readToEnd) return notices;
  if (record.sawLineFeed && !record.sawCarriageReturn) {
    notices.push_back("vorla: notice: " + RoutePath() +
                      " had LF line ends but no CR: by the DOS line rules a lone LF is data, so "
                      "the file was read as one line (unix2dos gives it CR LF line ends)\n");
  }
  // The offset counts from 0, and a Ctrl-Z as the very last byte is an ordinary end of file. In
  // 100 bytes one at 99 gives no notice, while one at 80 reports 80 of 100 bytes as data.
  if (record.ctrlZAt && *record.ctrlZAt + 1 < record.routeSize) {
    notices.push_back("vorla: notice: the data of " + RoutePath() +
                      " ended at a Ctrl-Z byte before the file's end: " +
                      std::to_string(*record.ctrlZAt) + " of " + std::to_string(record.routeSize) +
                      " bytes were data, and the bytes from the Ctrl-Z on were left out\n");
  }
  return notices;
}

}  // namespace

std::string ErrorMeaning(int errorNumber) {
  for (const auto& [number, meaning] : kMeanings) {
    if (number == errorNumber) return meaning;
  }
  return std::string();
}

std::string RouteLinkTarget(const MachineConfig& config) {
  // Runs before anything else has checked the configuration, so a missing drive is handled here;
  // an image has no host link to follow.
  if (config.drives.empty() || config.drives.front().Image()) return std::string();
  const RouteProbe probe = ProbeRoutePath(config.drives.front().hostPath, false);
  if (probe.RouteIsFile() && probe.Route().throughLink) return probe.Route().other.string();
  return std::string();
}

std::string EndReport(const RunEnd& end) {
  if (end.exitCode == 0 && end.stopSignal == 0) return std::string();
  // Report's constructor takes the first drive without looking, so this test must come before it.
  if (end.config == nullptr || end.config->drives.empty()) return std::string();
  return Report(end).EndLine();
}

// Unlike EndReport, this does not look at the exit code or the signal.
std::vector<std::string> Notices(const RunEnd& end) {
  if (end.config == nullptr || end.config->drives.empty()) return {};
  return Report(end).Notices();
}

}  // namespace pc
