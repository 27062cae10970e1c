// The Linux user's edges, as a table of host situations: permissions and
// owners, links, a directory as route file, two host names for one DOS
// name, a missing drive path, a run cut between the delete and the rename,
// files with LF line ends, closed pipes and stops by a signal. Each case
// runs the built vorla and checks its exit status, its lines on standard
// error and the files it leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/fat_tools.h"
#include "support/machine_rig.h"
#include "support/process.h"
#include "support/route_paths.h"

namespace {

namespace fs = std::filesystem;
using vorla_test::kNewFile;
using vorla_test::kRouteFile;
using vorla_test::ProcessResult;
using vorla_test::RunProcess;
using vorla_test::TempDir;

// Three lines with one duplicate. A good run keeps the first "a" and drops the second, so 9 bytes
// become the 6 of kResult; a run that is stopped has to leave these 9 bytes as they are.
constexpr char kRoute[] = "a\r\na\r\nb\r\n";
constexpr char kResult[] = "a\r\nb\r\n";

// 'text' quoted for sh.
std::string Quoted(const std::string& text) {
  // Between single quotes sh takes each character literally except the quote itself, so that one
  // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
  // text gives '', which still counts as an argument.
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command line, with stderr captured; as the user nobody when
// asked and this process is root (the permission cases mean nothing to
// root).
ProcessResult Shell(const std::string& line, bool asNobody = false) {
  // The setpriv prefix covers only the first simple command of the line. A redirection is opened
  // by the shell before setpriv runs, and anything after a pipe or a semicolon keeps the shell's
  // user. When the process is not root, asNobody changes nothing, because permissions already bind
  // that user.
  std::string command = line;
  if (asNobody && ::geteuid() == 0) {
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  return RunProcess("/bin/sh", {"-c", command});
}

// The table fills these fields by position, so a new field belongs at the end or has to be added
// to every row.
struct Situation {
  const char* name;
  // Sets up the drive below root; the route file kRoute is written first
  // unless noRoute.
  std::function<void(const fs::path& root)> setUp;
  bool noRoute = false;
  // When the tests run as root, setUp is called twice for such a case, so it must bear being
  // repeated: a chmod or lchown does, a rename would throw the second time.
  bool asNobody = false;
  // Goes into the shell line unquoted, so that sh splits "--free 3" into two arguments; a value
  // with a space or a shell character would need its own quotes.
  std::string options;  // more of vorla's options
  int exitCode = 0;
  // Texts the one line on standard error holds, in order ({} stands for the
  // drive's directory); none: nothing on standard error.
  std::vector<std::string> says;
  // Files below the drive afterwards and what they hold ("" : missing).
  std::vector<std::pair<std::string, std::string>> files;
};

class HostSituations : public ::testing::TestWithParam<Situation> {};

// The search starts from the beginning after each replacement, so it ends only because the drive's
// path itself holds no "{}".
std::string Expand(std::string text, const fs::path& root) {
  for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}")) {
    text.replace(at, 2, root.string());
  }
  return text;
}

// The order matters: the route file is written, setUp changes the drive, the owner changes if
// asked, and only then does vorla run. Standard error is judged before the files, and most checks
// are EXPECTs, so one failure still shows what the others found.
TEST_P(HostSituations, ExitStatusEndLineAndFiles) {
  const Situation& c = GetParam();
  // Without setpriv the shell would report a command not found, and the case would fail for a
  // reason that has nothing to do with vorla.
  if (c.asNobody && ::geteuid() == 0 && !vorla_test::FindProgram("setpriv")) {
    GTEST_SKIP() << "setpriv is needed to run as another user";
  }
  TempDir dir;
  const fs::path& root = dir.Path();
  if (!c.noRoute) dir.Write(kRouteFile, kRoute);
  // A row with {} has an empty std::function here, and calling that would throw.
  if (c.setUp) c.setUp(root);
  // Everything made so far belongs to root. The tree is handed to uid 65534, the one Shell
  // switches to, so that the owner's permission bits are the ones that decide.
  if (c.asNobody && ::geteuid() == 0) {
    ::chmod(root.c_str(), 0755);
    // The iterator does not descend through links to directories, and lchown changes a link rather
    // than its target, so the owner change stays within the drive.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    ASSERT_EQ(::lchown(root.c_str(), 65534, 65534), 0) << root;
    // UnreadableRouteFile gives the route file to uid 0, and the loop above has just taken it
    // back; the second call restores that.
    if (c.setUp) c.setUp(root);  // again, for what the owner change undid
  }
  // Standard output is thrown away by the shell, so a case is judged by its status, standard error
  // and files alone. The drive's path is quoted, the options are not.
  const ProcessResult result =
      Shell(std::string(VORLA_BINARY) + " --drive C=" + Quoted(root.string()) + " " + c.options +
                " >/dev/null",
            c.asNobody);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  if (c.says.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    // With a start position of 0, rfind can match only at the very beginning, so this is a test
    // for the prefix.
    EXPECT_EQ(result.err.rfind("vorla: ", 0), 0u) << result.err;
    // The first newline must also be the last character, which means one line, properly ended. On
    // an empty text both sides would be npos and agree; the prefix check above is what catches
    // that.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    // Each search starts where the text before it was found, not behind its end, so texts may
    // overlap but not come in the wrong order. A text that is not found leaves the position alone,
    // and the later ones are still looked for.
    size_t from = 0;
    for (const std::string& text : c.says) {
      const size_t at = result.err.find(Expand(text, root), from);
      EXPECT_NE(at, std::string::npos) << Expand(text, root) << "\nin: " << result.err;
      if (at != std::string::npos) from = at;
    }
  }
  for (const auto& [file, bytes] : c.files) {
    SCOPED_TRACE(file);
    // An empty string demands that the name is absent, so the table cannot ask for a file that
    // exists with 0 bytes. symlink_status does not follow links, so a dangling link counts as
    // present.
    if (bytes.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(root / file)));
    } else {
      EXPECT_EQ(dir.Read(file), bytes);
    }
  }
}

// A function of its own lets a one-line setUp use ASSERT_EQ. A failed assertion leaves only this
// function; the caller goes on.
void Chmod(const fs::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Relative to the drive's directory, and in lower case, while the program's messages speak of
// HROUTE.SYS: the host's spelling and the DOS name differ on purpose in these cases.
const fs::path kSystem = "zul/system";

// The exit status equals the number in the "error" line, such as 75 or 53. Status 125 stands
// apart: it comes when vorla refuses its options or its drive, before the route file is touched.
// The row names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Launcher, HostSituations,
    ::testing::Values(
        Situation{"ReadOnlyRouteFile",
                  [](const fs::path& root) { Chmod(root / kRouteFile, 0444); },
                  false,
                  true,
                  "",
                  75,
                  {"error 75 (access denied): {}/zul/system/hroute.sys is read-only (no write "
                   "permission); the route file is intact; the complete result is in "
                   "{}/zul/system/hroute.new; make it writable (chmod u+w)"},
                  {{kRouteFile, kRoute}, {kNewFile, kResult}}},
        Situation{"UnwritableDirectory",
                  [](const fs::path& root) { Chmod(root / kSystem, 0555); },
                  false,
                  true,
                  "",
                  75,
                  {"cannot create {}/zul/system/hroute.new: the directory {}/zul/system is not "
                   "writable (no write permission for user ",
                   "the route file is intact"},
                  {{kRouteFile, kRoute}, {kNewFile, ""}}},
        Situation{"UnreadableRouteFile",
                  [](const fs::path& root) {
                    // Mode 0200 lets the owner write and nobody read, so the failure must come
                    // from reading and not from the read-only check of the first case.
                    Chmod(root / kRouteFile, 0200);
                    // With uid 0 as owner, the user nobody falls under the bits for others, which
                    // are empty.
                    ASSERT_EQ(::lchown((root / kRouteFile).c_str(), 0, 0), 0);
                  },
                  false,
                  true,
                  "",
                  75,
                  {"{}/zul/system/hroute.sys cannot be read (no read permission for user "},
                  {{kNewFile, ""}}},
        Situation{"RouteFileIsADirectory",
                  [](const fs::path& root) {
                    // The file has to go first, since create_directory fails on a name that a
                    // regular file holds.
                    fs::remove(root / kRouteFile);
                    fs::create_directory(root / kRouteFile);
                  },
                  false,
                  false,
                  "",
                  75,
                  {"{}/zul/system/hroute.sys is a directory, not a file; the route file must be "
                   "a regular file"},
                  {{kNewFile, ""}}},
        Situation{"TwoHostNamesForOneDosName",
                  [](const fs::path& root) {
                    // This needs a host file system that tells upper from lower case; on another
                    // one, opening with "w" would empty hroute.sys instead of making a second
                    // file. The contents differ so that the checks can tell that neither was
                    // changed.
                    std::FILE* other = std::fopen((root / kSystem / "HROUTE.SYS").c_str(), "w");
                    std::fputs("x\r\nx\r\n", other);
                    std::fclose(other);
                  },
                  false,
                  false,
                  "",
                  53,
                  {"{}/zul/system holds both HROUTE.SYS and hroute.sys, two host names for the "
                   "one DOS name HROUTE.SYS, and DOS sees neither; rename or remove one of them"},
                  {{kRouteFile, kRoute}, {"zul/system/HROUTE.SYS", "x\r\nx\r\n"}, {kNewFile, ""}}},
        Situation{"TwoHostNamesForTheNewFile",
                  [](const fs::path& root) {
                    // Here the route file itself is unambiguous and opens; the clash comes up only
                    // when the new file is to be made, hence error 75 and not 53.
                    for (const char* name : {"hroute.new", "HROUTE.NEW"}) {
                      std::fclose(std::fopen((root / kSystem / name).c_str(), "w"));
                    }
                  },
                  false,
                  false,
                  "",
                  75,
                  {"{}/zul/system holds both HROUTE.NEW and hroute.new, two host names for the "
                   "one DOS name HROUTE.NEW, and DOS sees neither; the route file is intact"},
                  {{kRouteFile, kRoute}}},
        Situation{"LinkToADirectoryInsideTheDrive",
                  [](const fs::path& root) {
                    // The link's target is relative and so resolves from zul, the directory the
                    // link is in. The result must appear in zul/real, with no new file left there.
                    fs::rename(root / kSystem, root / "zul/real");
                    fs::create_directory_symlink("real", root / kSystem);
                  },
                  false,
                  false,
                  "",
                  0,
                  {},
                  {{"zul/real/hroute.sys", kResult}, {"zul/real/hroute.new", ""}}},
        Situation{"LinkToADirectoryOutsideTheDrive",
                  [](const fs::path& root) {
                    // The target is a sibling whose name begins with the drive's own path: for
                    // /tmp/d it is /tmp/d-outside. A check that compares bare text prefixes would
                    // wrongly take it for a place inside the drive.
                    fs::rename(root / kSystem, root.string() + "-outside");
                    fs::create_directory_symlink(root.string() + "-outside", root / kSystem);
                  },
                  false,
                  false,
                  "",
                  76,
                  {"{}/zul/system is a symbolic link to {}-outside, outside the drive's "
                   "directory {}; vorla follows a link only within the drive"},
                  {}},
        Situation{"RouteFileLinkOutOfTheDrive",
                  [](const fs::path& root) {
                    // The same kind of sibling, but for the file and not its directory, so the
                    // number is 53 (file not found) where the directory link gives 76.
                    fs::rename(root / kRouteFile, root.string() + "-outside.sys");
                    fs::create_symlink(root.string() + "-outside.sys", root / kRouteFile);
                  },
                  false,
                  false,
                  "",
                  53,
                  {"{}/zul/system/hroute.sys is a symbolic link to {}-outside.sys, outside the "
                   "drive's directory {}"},
                  {{kNewFile, ""}}},
        Situation{"RouteFileLinkInsideTheDrive",
                  [](const fs::path& root) {
                    // The run deletes the name hroute.sys and renames the new file to it, so the
                    // link is replaced and its target stays as it was. The status is 0, but a
                    // notice must say so.
                    fs::rename(root / kRouteFile, root / kSystem / "real.sys");
                    fs::create_symlink("real.sys", root / kRouteFile);
                  },
                  false,
                  false,
                  "",
                  0,
                  {"vorla: notice: {}/zul/system/hroute.sys was a symbolic link to "
                   "{}/zul/system/real.sys; it is now a file holding the result, and the file "
                   "the link led to keeps the old contents"},
                  {{kRouteFile, kResult}, {"zul/system/real.sys", kRoute}, {kNewFile, ""}}},
        Situation{"DanglingLink",
                  [](const fs::path& root) {
                    // Nothing named gone.sys is ever made. The message is expected to show the
                    // target as the link spells it, without the drive's directory in front.
                    fs::remove(root / kRouteFile);
                    fs::create_symlink("gone.sys", root / kRouteFile);
                  },
                  false,
                  false,
                  "",
                  53,
                  {"{}/zul/system/hroute.sys is a symbolic link to gone.sys, which does not "
                   "exist"},
                  {}},
        Situation{"CutBetweenDeleteAndRename",
                  [](const fs::path& root) { fs::rename(root / kRouteFile, root / kNewFile); },
                  false,
                  false,
                  "",
                  53,
                  {"no HROUTE.SYS in {}/zul/system, but HROUTE.NEW is there: the last run was "
                   "cut between deleting the route file and renaming the new one, and "
                   "{}/zul/system/hroute.new holds its complete result; put it back with: mv "
                   "{}/zul/system/hroute.new {}/zul/system/hroute.sys"},
                  {{kNewFile, kRoute}, {kRouteFile, ""}}},
        Situation{"WriteProtectOption",
                  {},
                  false,
                  false,
                  "--write-protect",
                  70,
                  {"drive C: is write-protected (--write-protect); the route file is intact; "
                   "leave the option out"},
                  {{kRouteFile, kRoute}, {kNewFile, ""}}},
        Situation{"DiskFull",
                  {},
                  false,
                  false,
                  "--free 3",
                  61,
                  {"error 61 (disk full): drive C: is full (--free 3); the route file is intact; "
                   "{}/zul/system/hroute.new is partial (3 bytes) and can be deleted"},
                  {{kRouteFile, kRoute}, {kNewFile, "a\r\n"}}},
        Situation{"LfLineEndsOnly",
                  [](const fs::path& root) {
                    // Without a CR the three short lines count as one line of 6 bytes. There is
                    // then no duplicate to drop, and the result is the same bytes with one CR LF
                    // added at the end: "a\na\nb\n\r\n".
                    std::FILE* file = std::fopen((root / kRouteFile).c_str(), "w");
                    std::fputs("a\na\nb\n", file);
                    std::fclose(file);
                  },
                  false,
                  false,
                  "",
                  0,
                  {"vorla: notice: {}/zul/system/hroute.sys had LF line ends but no CR: by the "
                   "DOS line rules a lone LF is data, so the file was read as one line"},
                  {{kRouteFile, "a\na\nb\n\r\n"}}},
        Situation{"LongLfOnlyFileIsOneTooLongLine",
                  [](const fs::path& root) {
                    std::FILE* file = std::fopen((root / kRouteFile).c_str(), "w");
                    // 8000 times 5 bytes make a single line of 40000 bytes. It fails before
                    // anything is written, which is why the new file is expected with 0 bytes.
                    for (int i = 0; i < 8000; ++i) std::fputs("line\n", file);
                    std::fclose(file);
                  },
                  false,
                  false,
                  "",
                  14,
                  {"error 14 (no memory left for a line): a line of {}/zul/system/hroute.sys is "
                   "too long",
                   "the file has LF line ends only", "is partial (0 bytes) and can be deleted",
                   "give it CR LF line ends (unix2dos)"},
                  {}},
        Situation{"ScreenDumpIntoAMissingDirectory",
                  {},
                  false,
                  false,
                  "--screen-dump /nonexistent/dump.txt",
                  125,
                  {"--screen-dump /nonexistent/dump.txt: the directory /nonexistent does not "
                   "exist"},
                  {{kRouteFile, kRoute}, {kNewFile, ""}}}),
    [](const ::testing::TestParamInfo<Situation>& info) { return std::string(info.param.name); });

// A drive path that is not there, and a partition 0 of an image.
TEST(HostSituations, DrivesThatAreNotThereAreNamed) {
  TempDir dir;
  dir.Write("disk.img", std::string(4096, '\0'));
  // In the second case the message names the path without "@2", so the partition suffix has to be
  // split off before the path is looked up.
  const struct {
    std::string drive;
    std::string says;
  } cases[] = {
      {"C=" + dir.File("missing"), dir.File("missing") + " is not a directory or a disk image: "
                                                         "it does not exist"},
      {"C=" + dir.File("missing") + "@2", dir.File("missing") + " is not a directory or a disk "
                                                                "image: it does not exist"},
      {"C=" + dir.File("disk.img") + "@0", "partitions are numbered 1 to 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    const ProcessResult result = RunProcess(VORLA_BINARY, {"--drive", c.drive});
    EXPECT_EQ(result.exitCode, 125);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
}

// The command the end line gives after a cut between the delete and the
// rename puts the route file back: the next run replaces it.
TEST(HostSituations, TheCommandThatMendsACutRunWorks) {
  TempDir dir;
  // Only the new file exists, just as after a cut; its contents are those of an unprocessed route
  // file, so that the last run has a duplicate to remove.
  dir.Write(kNewFile, kRoute);
  ProcessResult result = RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()});
  ASSERT_EQ(result.exitCode, 53);
  const std::string marker = "put it back with: ";
  const size_t at = result.err.find(marker);
  ASSERT_NE(at, std::string::npos) << result.err;
  // Everything behind the marker, including the line's newline, which sh ignores at the end of a
  // command. The test runs the printed words themselves and not a copy of them.
  const std::string command = result.err.substr(at + marker.size());
  ASSERT_EQ(Shell(command).exitCode, 0) << command;
  result = RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(dir.Read(kRouteFile), kResult);
}

// The same on disk images, a superfloppy and a partition: the command is
// mtools' with the volume's offset in the image, and it works.
TEST(HostSituations, TheCommandThatMendsACutRunOnAnImageWorks) {
  if (!vorla_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  TempDir dir;
  for (const vorla_test::ImageShape& shape :
       {vorla_test::ImageShape{"floppy", 12, 1440},
        vorla_test::ImageShape{"fat16", 16, 16384, 512, 1, 2048}}) {
    SCOPED_TRACE(shape.name);
    // The value is empty when the image could not be made, so the assertion must come before any
    // use of it.
    const std::optional<vorla_test::TestImage> image =
        vorla_test::TestImage::Make(shape, dir.Path().string());
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->MakeDirectory("/ZUL"));
    ASSERT_TRUE(image->MakeDirectory("/ZUL/SYSTEM"));
    ASSERT_TRUE(image->Put("/ZUL/SYSTEM/HROUTE.NEW", kRoute));
    // No partition number is given for either shape, so vorla has to find the volume in the
    // partitioned image by itself.
    ProcessResult result = RunProcess(VORLA_BINARY, {"--drive", "C=" + image->Path()});
    ASSERT_EQ(result.exitCode, 53);
    std::string place = image->Path();
    // mtools reads the number after "@@" as the byte where the volume starts: an offset of 1048576
    // gives image@@1048576. A volume at 0 needs no suffix, and the expected message has none then.
    if (image->VolumeOffset() != 0) place += "@@" + std::to_string(image->VolumeOffset());
    // In mtools' names "::" is the image given with -i. The new name has no path, so the file
    // stays in its directory.
    const std::string command = "mren -i " + place + " ::/ZUL/SYSTEM/HROUTE.NEW HROUTE.SYS";
    EXPECT_EQ(result.err, "vorla: stopped with error 53 (file not found): no HROUTE.SYS in " +
                              image->Path() +
                              ":\\ZUL\\SYSTEM, but HROUTE.NEW is there: the last run was cut "
                              "between deleting the route file and renaming the new one, and "
                              "HROUTE.NEW holds its complete result; put it back with: " +
                              command + "\n");
    // The line just compared contains this very command, so running it proves the advice that
    // vorla printed. It also leaves HROUTE.SYS in place for the two runs below.
    ASSERT_EQ(Shell(command).exitCode, 0) << command;
    // A read-only image is named as the cause of error 70.
    ASSERT_EQ(::chmod(image->Path().c_str(), 0444), 0);
    result = RunProcess(VORLA_BINARY, {"--drive", "C=" + image->Path()});
    EXPECT_EQ(result.exitCode, 70);
    EXPECT_NE(result.err.find("the image " + image->Path() +
                              " is read-only (no write permission), so drive C: is "
                              "write-protected; the route file is intact; make it writable"),
              std::string::npos)
        << result.err;
    // The last run has to write to the image again.
    ASSERT_EQ(::chmod(image->Path().c_str(), 0644), 0);
    result = RunProcess(VORLA_BINARY, {"--drive", "C=" + image->Path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A missing file gives an empty optional, which differs from the expected value, so absence
    // fails here too.
    EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.SYS"), std::optional<std::string>(kResult));
  }
}

// A route file another process holds with a lock: error 70 says so, not
// that the drive is write-protected.
TEST(HostSituations, ALockedRouteFileIsNamed) {
  TempDir dir;
  dir.Write(kRouteFile, kRoute);
  // A write lock needs a descriptor open for writing. O_CLOEXEC keeps it out of vorla, so that the
  // lock is held by another process alone.
  const int held = ::open(dir.File(kRouteFile).c_str(), O_RDWR | O_CLOEXEC);
  // The braces zero the remaining fields, and that is needed: a start and length of 0 cover the
  // whole file, and F_OFD_SETLK refuses a process id other than 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  const ProcessResult result = RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()});
  ::close(held);
  EXPECT_EQ(result.exitCode, 70);
  // The number's own text lists several causes; the part after the colon must pick the one that
  // applies here.
  EXPECT_EQ(result.err,
            "vorla: stopped with error 70 (write-protected, or a sharing or lock violation): "
            "another process holds " +
                dir.File(kRouteFile) +
                " open with a lock (a sharing violation); run vorla again when it is done\n");
  EXPECT_EQ(dir.Read(kRouteFile), kRoute);
}

// --wait=SECONDS on a terminal: one line says what it waits for, and the
// run ends with 125 when the drive is still held.
TEST(HostSituations, ABoundedWaitSaysWhatItWaitsFor) {
  TempDir dir;
  dir.Write(kRouteFile, kRoute);
  // flock works on a directory opened for reading. The lock lies on the drive's directory and not
  // on the route file, so vorla meets it before it opens anything below.
  const int held = ::open(dir.Path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const vorla_test::TerminalResult result =
      vorla_test::RunOnTerminal(VORLA_BINARY, {"--drive", "C=" + dir.Path().string(), "--wait=1"});
  ::close(held);
  EXPECT_EQ(result.exitCode, 125);
  // The holder is this test process itself. The name is the test program's, so building these
  // tests under another name changes the expected text.
  const std::string holder =
      "in use by process " + std::to_string(::getpid()) + " (launcher_tests)";
  // The terminal turns the newline into CR LF, hence "\r\n" here where the piped cases expect
  // "\n".
  EXPECT_NE(result.screen.find("vorla: waiting for drive C: (" + dir.Path().string() + "), " +
                               holder + ", for at most 1 seconds\r\n"),
            std::string::npos)
      << result.screen;
  EXPECT_NE(result.screen.find("vorla: drive C: (" + dir.Path().string() + ") is still " + holder +
                               " at the end of --wait=1"),
            std::string::npos)
      << result.screen;
  EXPECT_EQ(dir.Read(kRouteFile), kRoute);
}

// --screen-dump -: the screen's rows on standard output, after what the
// program wrote there (the screen itself stays blank, the output being
// redirected).
TEST(HostSituations, AScreenDumpToStandardOutput) {
  TempDir dir;
  dir.Write(kRouteFile, kRoute);
  const ProcessResult result =
      RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string(), "--screen-dump", "-"});
  EXPECT_EQ(result.exitCode, 0);
  std::string screen;
  // 25 rows of 80 blanks and a newline make 2025 bytes. They follow the program's own 17 bytes
  // directly, with no newline between.
  for (int row = 1; row <= 25; ++row) screen += std::string(80, ' ') + "\n";
  EXPECT_EQ(result.out, "DUPES: 0DUPES: 1 " + screen);
  // A lone "-" must mean standard output and not create a file of that name in the working
  // directory.
  EXPECT_FALSE(fs::exists("-"));
}

// A reader that closes the pipe ends nothing: the run completes, replaces
// the route file and says once that its output was cut short.
TEST(HostSituations, AClosedPipeOnStandardOutputStopsNothing) {
  // The first reader takes 10 bytes and leaves, the second reads nothing at all, so the pipe
  // closes at different moments of the run.
  for (const std::string reader : {"head -c 10 >/dev/null", "true"}) {
    SCOPED_TRACE(reader);
    TempDir dir;
    std::string route;
    std::string kept;
    // Dividing by 3 gives each number three times in a row (0, 0, 0, 1, ...), so 60000 lines hold
    // 20000 different ones, the ones built in kept.
    for (int i = 0; i < 60000; ++i) route += "line " + std::to_string(i / 3) + "\r\n";
    for (int i = 0; i < 20000; ++i) kept += "line " + std::to_string(i) + "\r\n";
    dir.Write(kRouteFile, route);
    // A pipeline's status is that of its last command, here the reader. The subshell therefore
    // writes vorla's own status to a file; an end by SIGPIPE would show there as 141.
    const std::string status = dir.File("status");
    const ProcessResult result =
        Shell("(" + std::string(VORLA_BINARY) + " --drive C=" + Quoted(dir.Path().string()) +
              "; echo $? >" + Quoted(status) + ") | " + reader);
    EXPECT_EQ(dir.Read("status"), "0\n") << result.err;
    EXPECT_EQ(result.err,
              "vorla: standard output was cut short: its reader closed the pipe, and the run "
              "went on without it\n");
    EXPECT_EQ(dir.Read(kRouteFile), kept);
    EXPECT_FALSE(dir.Exists(kNewFile));
  }
}

// A stop by SIGTERM in the middle of a large run: the end line says the
// route file is intact and what the partial new file holds.
TEST(HostSituations, AStopBySignalSaysWhatWasLeft) {
  TempDir dir;
  std::string route;
  route.reserve(24 << 20);
  // The numbers do not repeat, so no line is dropped. At 24 MiB the run should last long enough
  // for a signal to reach it midway.
  for (int i = 0; route.size() < (24u << 20); ++i) route += "line " + std::to_string(i) + "\r\n";
  dir.Write(kRouteFile, route);
  vorla_test::ProcessOptions options;
  options.in = vorla_test::Stream::Inherit();
  options.out = vorla_test::Stream::Null();
  // Standard error goes to a file of its own, read once the process has ended.
  options.err = vorla_test::Stream::File(dir.File("err"));
  vorla_test::Process vorla(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()}, options);
  // Under way once the new file is there and has data.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  // The overload with ec does not throw if the file goes away after Exists has seen it: it returns
  // the largest value, which is not 0, and the loop ends. The deadline bounds the wait if the file
  // never gets data.
  while (std::chrono::steady_clock::now() < deadline &&
         (!dir.Exists(kNewFile) || fs::file_size(dir.Path() / kNewFile, ec) == 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  vorla.Signal(SIGTERM);
  const ProcessResult ended = vorla.Wait();
  // A signal of 0 means that vorla caught SIGTERM and exited by itself; killed outright, it could
  // not have written its end line.
  ASSERT_EQ(ended.signal, 0);
  if (ended.exitCode == 0) GTEST_SKIP() << "the run ended before the signal came";
  // The shell's convention for an end by signal, here 128 + 15 = 143.
  EXPECT_EQ(ended.exitCode, 128 + SIGTERM);
  // Measured after Wait, when the file can no longer grow, so the number has to match the one that
  // vorla reported.
  const std::string left = std::to_string(fs::file_size(dir.Path() / kNewFile));
  EXPECT_EQ(dir.Read("err"), "vorla: stopped by SIGTERM: the route file is intact; " +
                                 dir.File(kNewFile) + " is partial (" + left +
                                 " bytes) and can be deleted\n");
  EXPECT_EQ(dir.Read(kRouteFile), route);
}

}  // namespace
