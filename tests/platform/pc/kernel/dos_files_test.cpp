// The DOS file functions on real host directories: handles, paths, names,
// devices, find first/next, delete, rename and the drive functions.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "dos_files_rig.h"
#include "platform/find_record.h"

namespace vorla_test::kernel {
namespace {

using platform::Code;
using platform::DosError;
using platform::dos::Close;
using platform::dos::Create;
using platform::dos::Delete;
using platform::dos::MoveFilePointer;
using platform::dos::Open;
using platform::dos::Rename;

// Checks the DOS file calls from both sides: a test prepares host files in the directory behind
// drive C:, makes DOS calls, then looks at carry and AX, at the host files, or at both. Open
// handles, file positions and the last error carry over from call to call, so the order of calls
// matters, and some tables must run from top to bottom. In the tables a plain number is AX after a
// success, and "carry 5" or "error 5" is DOS error 5. A deletion reaches the host only when the
// program's files are closed at exit.
TEST_F(DosFilesTest, CreateWriteReadBack) {
  const uint16_t handle = MustCreate("C:\\NOTE.TXT");
  EXPECT_EQ(handle, 5);  // the lowest handle after the five standard ones
  EXPECT_EQ(WriteText(handle, "hello"), 5);
  MustClose(handle);
  EXPECT_EQ(dir_.Read("NOTE.TXT"), "hello");

  // No drive and small letters, yet the same file: the current drive is C: and case does not
  // count. Access 0 is reading, 1 writing, 2 both.
  const uint16_t again = MustOpen("\\note.txt", 0);
  EXPECT_EQ(ReadText(again), "hello");
  EXPECT_EQ(ReadText(again), "");  // 0 bytes: the end
  MustClose(again);
  // Creating an existing file empties it.
  MustClose(MustCreate("NOTE.TXT"));
  EXPECT_EQ(dir_.Read("NOTE.TXT"), "");
  // The five standard handles are not counted, so closing what the test opened brings this back to
  // 0.
  EXPECT_EQ(M().files.OpenProgramHandles(), 0);
}

// Reads of every size, from every handle a file has, deliver the file as
// it is across its buffer's edges, what another handle wrote included; a
// handle open for writing only reads nothing.
TEST_F(DosFilesTest, ReadsDeliverTheFileAcrossItsBufferEdges) {
  // 393339 bytes: three stretches of 128 KB and a short tail. The pattern repeats every 251 bytes,
  // which does not divide 128 KB, so data taken from the wrong stretch would not match.
  std::string content(3 * 128 * 1024 + 123, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  dir_.Write("BIG.DAT", content);
  const uint16_t reader = MustOpen("C:\\BIG.DAT", 0);
  std::string got;
  // One round asks for 70658 bytes, so the file ends within the sixth round. The sizes are uneven
  // so that reads start and stop at changing distances from the edges; the last one works out to
  // 3.
  const uint16_t sizes[] = {512, 511, 1, 0, 65535, 4096, 131072 % 65536 + 3};
  // The limit is one byte more than the content, so the loop goes on at the end of the file until
  // a read finds nothing. A read of size 0 is empty anywhere and must not end it.
  for (size_t i = 0; got.size() < content.size() + 1; ++i) {
    const uint16_t size = sizes[i % std::size(sizes)];
    const std::string piece = ReadText(reader, size);
    if (size != 0 && piece.empty()) break;
    got += piece;
  }
  EXPECT_EQ(got, content);

  const uint16_t writer = MustOpen("C:\\BIG.DAT", 2);
  // The 200 bytes cover 131000 to 131199 and so cross 131072, which is 128 * 1024. The reader then
  // starts 100 bytes earlier and must see 100 old, 200 new and 212 old bytes, 512 in all, although
  // its handle was opened before the write.
  ASSERT_FALSE(MoveFilePointer(writer, 0, 131000).carry);
  EXPECT_EQ(WriteText(writer, std::string(200, 'x')), 200);
  ASSERT_FALSE(MoveFilePointer(reader, 0, 130900).carry);
  EXPECT_EQ(ReadText(reader, 512),
            content.substr(130900, 100) + std::string(200, 'x') + content.substr(131200, 212));

  const uint16_t writeOnly = MustOpen("C:\\BIG.DAT", 1);
  uint8_t byte = 0;
  EXPECT_EQ(Show(platform::dos::Read(writeOnly, &byte, 1)), "carry 5");
  for (const uint16_t handle : {reader, writer, writeOnly}) MustClose(handle);
}

// Writes that go on from one another fill the file's buffer to its edge
// exactly, cross it and leave it: the file holds them all in order.
TEST_F(DosFilesTest, SequentialWritesReachTheFileAcrossItsBufferEdges) {
  const uint16_t handle = MustCreate("C:\\OUT.DAT");
  std::string expected;
  // 65535 + 65535 + 2 is 131072, so the third write ends exactly on the edge and the fourth starts
  // just behind it. The seventh runs from 197120 to 262655 and crosses the next edge at 262144.
  const uint16_t sizes[] = {65535, 65535, 2, 1, 512, 65535, 65535, 300, 7};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    // Each write has its own letter, so a piece lost, doubled or out of place changes the file.
    const std::string piece(sizes[i], static_cast<char>('a' + i));
    EXPECT_EQ(WriteText(handle, piece), sizes[i]);
    expected += piece;
  }
  MustClose(handle);
  EXPECT_EQ(dir_.Read("OUT.DAT"), expected);
}

// In DOS a write of 0 bytes makes the file end at the pointer. Here it first cuts 10 bytes to 4,
// then, with the pointer moved to 6, extends the file by two zero bytes.
TEST_F(DosFilesTest, ZeroCountWriteCutsOrExtendsAtThePosition) {
  dir_.Write("F.DAT", "0123456789");
  const uint16_t handle = MustOpen("F.DAT", 2);
  EXPECT_EQ(MoveFilePointer(handle, 0, 4).ax, 4);
  EXPECT_EQ(WriteText(handle, ""), 0);
  // Method 2 counts from the end, so offset 0 answers the file's new size.
  EXPECT_EQ(MoveFilePointer(handle, 2, 0).ax, 4);
  EXPECT_EQ(MoveFilePointer(handle, 0, 6).ax, 6);
  EXPECT_EQ(WriteText(handle, ""), 0);
  MustClose(handle);
  // The length is given because the text holds zero bytes, which would otherwise end it after
  // "0123".
  EXPECT_EQ(dir_.Read("F.DAT"), std::string("0123\0\0", 6));
}

// The rows share one handle and must run in order, since method 1 counts from where the row before
// left the pointer: 100, then 100 + 50 = 150, then 150 - 150 = 0. Offset -1 from the start is
// accepted and becomes 0xFFFFFFFF. Method 3 is refused with error 1 and leaves the pointer there,
// far past the end, for the read after the loop.
TEST_F(DosFilesTest, MoveFilePointerMethods) {
  dir_.Write("F.DAT", std::string(70000, 'x'));
  const uint16_t handle = MustOpen("F.DAT", 0);
  const struct {
    uint8_t method;
    int32_t offset;
    bool carry;
    uint32_t position;  // DX:AX, or AX with carry
  } cases[] = {
      {0, 100, false, 100},  {1, 50, false, 150},        {1, -150, false, 0}, {2, 0, false, 70000},
      {2, -69999, false, 1}, {0, -1, false, 0xFFFFFFFF}, {3, 0, true, 1},
  };
  for (const auto& c : cases) {
    // Packs both values into one number: method 1 with offset 50 shows as 1000050.
    SCOPED_TRACE(int{c.method} * 1000000 + c.offset);
    const platform::dos::SeekAnswer answer = MoveFilePointer(handle, c.method, c.offset);
    EXPECT_EQ(answer.carry, c.carry);
    // DX is the high word: 70000 comes as DX 1 and AX 4464, as 65536 + 4464 = 70000. With carry,
    // AX holds the error and DX is left out.
    EXPECT_EQ(answer.ax | (answer.carry ? 0 : uint32_t{answer.dx} << 16), c.position);
  }
  // Reading past the end gives 0 bytes.
  EXPECT_EQ(ReadText(handle), "");
  MustClose(handle);
}

// The last row succeeds and leaves handle 5 open for reading, which the write after the loop
// needs. Its answer "5" is a handle, not error 5, and being the lowest free one it shows that the
// refused calls took no handle. Access code 3 is answered with 12, invalid access, rather than
// with 5.
TEST_F(DosFilesTest, ReadOnlyIsTheOwnerWriteBitAndDosEnforcesIt) {
  dir_.Write("RO.TXT", "keep");
  MakeReadOnly("RO.TXT");
  const struct {
    const char* what;
    std::function<platform::DosAnswer()> call;
    const char* answer;
  } cases[] = {
      {"open to write", [] { return Open("RO.TXT", 1); }, "carry 5"},
      {"open to read and write", [] { return Open("RO.TXT", 2); }, "carry 5"},
      {"create over it", [] { return Create("RO.TXT", 0); }, "carry 5"},
      {"delete", [] { return Delete("RO.TXT"); }, "carry 5"},
      {"bad access code", [] { return Open("RO.TXT", 3); }, "carry 12"},
      {"open to read", [] { return Open("RO.TXT", 0); }, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Show(c.call()), c.answer);
  }
  // The refused Create must not have emptied the file on its way to the error.
  EXPECT_EQ(dir_.Read("RO.TXT"), "keep");
  // Writing on a handle opened for reading is refused too.
  EXPECT_EQ(Show(platform::dos::Write(5, reinterpret_cast<const uint8_t*>("x"), 1)), "carry 5");
}

// Five standard handles and 15 opened ones, 5 to 19, fill the table. Error 4 means too many open
// files.
TEST_F(DosFilesTest, HandleTableHoldsTwentyHandles) {
  dir_.Write("A.TXT", "a");
  std::vector<uint16_t> handles;
  handles.reserve(15);
  for (int i = 0; i < 15; ++i) handles.push_back(MustOpen("A.TXT", 0));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(Show(Open("A.TXT", 0)), "carry 4");
  EXPECT_EQ(Show(Create("B.TXT", 0)), "carry 4");
  // The missing handle must be noticed before the host file is made, or a failed Create would
  // leave an empty file behind.
  EXPECT_FALSE(dir_.Exists("B.TXT"));
  EXPECT_EQ(M().files.OpenProgramHandles(), 15);
  // Handle 8 is freed in the middle of the table, and the next open must take it again.
  MustClose(handles[3]);
  EXPECT_EQ(MustOpen("A.TXT", 0), handles[3]);
  // Stands for the end of the program: it closes the 15 handles still open.
  M().files.CloseAllAtExit();
  EXPECT_EQ(M().files.OpenProgramHandles(), 0);
}

// Handles 20 and 300 lie outside the table of twenty; 5, 7, 8 and 9 lie inside it but are not
// open. Both kinds get error 6.
TEST_F(DosFilesTest, UnknownHandlesAnswerSix) {
  uint8_t byte = 0;
  EXPECT_EQ(Show(Close(20)), "carry 6");
  EXPECT_EQ(Show(Close(7)), "carry 6");
  EXPECT_EQ(Show(platform::dos::Read(9, &byte, 1)), "carry 6");
  EXPECT_EQ(Show(platform::dos::Write(300, &byte, 1)), "carry 6");
  EXPECT_TRUE(MoveFilePointer(8, 0, 0).carry);
  EXPECT_EQ(platform::dos::GetDeviceInformation(5).ax, Code(DosError::kInvalidHandle));
  EXPECT_EQ(platform::dos::GetExtendedError().code, Code(DosError::kInvalidHandle));
}

TEST_F(DosFilesTest, PathsFindHostEntriesWithoutRegardToCase) {
  dir_.Write("zul/system/hroute.sys", "route");
  dir_.Write("longfile.txt", "short");
  dir_.Write("longfilename.txt", "long");
  dir_.Write("Mixed.Txt", "mixed");
  // Lies beside the drive's directory, not in it, and takes its name from it so that tests with
  // different directories do not share one.
  const std::filesystem::path outside =
      dir_.Path().parent_path() / ("outside-" + dir_.Path().filename().string());
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  std::filesystem::create_directory_symlink(outside, dir_.Path() / "link");
  std::filesystem::create_symlink(outside / "secret.txt", dir_.Path() / "secret.txt");
  // Error 2 means that the last name was not found, error 3 that a directory on the way was not,
  // and error 5 that the name is a directory. A file used as a directory, a step above the root
  // and a drive that is not there count as error 3 as well.
  const struct {
    const char* path;
    const char* answer;  // what reading it gives, or the DOS error
  } cases[] = {
      {"C:\\ZUL\\SYSTEM\\HROUTE.SYS", "route"},
      {"c:/zul/System/hroute.sys", "route"},
      {"\\ZUL\\..\\ZUL\\.\\SYSTEM\\HROUTE.SYS", "route"},
      {"MIXED.TXT", "mixed"},
      {"\\LONGFILENAME.TXT", "short"},  // DOS cuts the name to LONGFILE.TXT
      {"\\ZUL\\SYSTEM\\HROUTE.NEW", "error 2"},
      {"\\ZUL\\NOWHERE\\HROUTE.SYS", "error 3"},
      {"\\ZUL\\SYSTEM\\HROUTE.SYS\\X", "error 3"},
      {"\\..\\X", "error 3"},
      {"\\LINK\\SECRET.TXT", "error 3"},  // links are invisible: none leads away
      {"\\SECRET.TXT", "error 2"},
      {"\\ZUL", "error 5"},
      {"\\ZUL\\", "error 3"},
      {"\\*.TXT", "error 2"},
      {"D:\\X", "error 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::DosAnswer answer = Open(c.path, 0);
    if (answer.carry) {
      EXPECT_EQ("error " + std::to_string(answer.ax), c.answer);
      continue;
    }
    EXPECT_EQ(ReadText(answer.ax), c.answer);
    MustClose(answer.ax);
  }
  // The linked directory is as good as missing, hence 3, while the linked file is a missing last
  // name, hence 2.
  EXPECT_EQ(Show(Create("\\LINK\\NEW.TXT", 0)), "carry 3");
  EXPECT_EQ(Show(Delete("\\SECRET.TXT")), "carry 2");
  EXPECT_TRUE(std::filesystem::exists(outside / "secret.txt"));
  // The drive's temporary directory does not contain this one, so the test removes it itself.
  std::filesystem::remove_all(outside);
}

TEST_F(DosFilesTest, CreatingNeverReplacesAHostEntryDosCannotSee) {
  // A link named as the new file would be, which DOS cannot see.
  const std::filesystem::path target = dir_.Path() / "elsewhere";
  // The link's target does not exist. A plain host create would follow the link and make it, so a
  // target that is still missing shows that the link was not followed.
  std::filesystem::create_symlink(target, dir_.Path() / "NEW.TXT");
  EXPECT_EQ(Show(Create("\\NEW.TXT", 0)), "carry 5");
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A name such as NUL stands for the device in any directory that exists, with or without an
// extension. Bit 7 of the information word, set in every row, marks a device.
TEST_F(DosFilesTest, DeviceNamesAreDevicesInEveryDirectory) {
  dir_.Write("zul/readme", "");
  const struct {
    const char* path;
    uint16_t information;
  } cases[] = {
      {"NUL", 0x8084},        {"\\ZUL\\nul.txt", 0x8084}, {"C:\\ZUL\\CON", 0x80D3},
      {"prn", 0x80C0},        {"LPT3.DOC", 0x80C0},       {"COM4", 0x80C0},
      {"\\ZUL\\AUX", 0x80C0}, {"CLOCK$", 0x8088},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (const bool create : {false, true}) {
      const platform::DosAnswer answer = create ? Create(c.path, 0) : Open(c.path, 2);
      ASSERT_FALSE(answer.carry);
      // For CON this is 0x80D3. Setting 0xD3 | 0x20 = 0xF3 then makes it 0x80F3: the low byte is
      // taken over and the high byte stays.
      EXPECT_EQ(platform::dos::GetDeviceInformation(answer.ax).dx, c.information);
      EXPECT_EQ(WriteText(answer.ax, "dropped"), 7);
      // Raw mode: bit 5, with DH zero.
      EXPECT_FALSE(
          platform::dos::SetDeviceInformation(answer.ax, (c.information & 0xFF) | 0x20).carry);
      EXPECT_EQ(platform::dos::GetDeviceInformation(answer.ax).dx, c.information | 0x20);
      // Here DH is 1, which DOS refuses with error 1, invalid function.
      EXPECT_EQ(Show(platform::dos::SetDeviceInformation(answer.ax, 0x0120)), "carry 1");
      MustClose(answer.ax);
    }
  }
  // The directory in front of a device name must still exist.
  EXPECT_EQ(Show(Open("\\NOWHERE\\NUL", 0)), "carry 3");
  EXPECT_EQ(Show(Delete("NUL")), "carry 5");
  // No host file of a device's name is ever made.
  EXPECT_EQ(HostNames(), std::vector<std::string>{"zul"});
  EXPECT_EQ(HostNames("zul"), std::vector<std::string>{"readme"});
}

TEST_F(DosFilesTest, DiskFilesRefuseRawMode) {
  dir_.Write("A.TXT", "a");
  const uint16_t handle = MustOpen("A.TXT", 2);
  // The low bits number the drive from A: as 0, so 2 is C:. Bit 6 means not yet written, and the
  // write below clears it: 0x0042 becomes 0x0002. Bit 7 is clear because this is a file, and so
  // raw mode is refused.
  EXPECT_EQ(platform::dos::GetDeviceInformation(handle).dx, 0x0042);  // drive C, not written
  EXPECT_EQ(Show(platform::dos::SetDeviceInformation(handle, 0x0020)), "carry 1");
  WriteText(handle, "b");
  EXPECT_EQ(platform::dos::GetDeviceInformation(handle).dx, 0x0002);
  MustClose(handle);
}

TEST_F(DosFilesTest, StandardHandles) {
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console);
    Boot([console](pc::MachineConfig& config) {
      config.inputIsConsole = console;
      config.outputIsConsole = console;
    });
    const platform::dos::IoctlAnswer input = platform::dos::GetDeviceInformation(0);
    const platform::dos::IoctlAnswer output = platform::dos::GetDeviceInformation(1);
    // Bit 7 tells a device from a file, so redirected input or output must show it clear.
    EXPECT_EQ(input.dx & 0x0080, console ? 0x0080 : 0);
    EXPECT_EQ(output.dx & 0x0080, console ? 0x0080 : 0);
    if (console) {
      // Bit 0 marks the console's input and bit 1 its output; both handles answer with both bits.
      EXPECT_EQ(input.dx & 0x0003, 0x0003);
      EXPECT_EQ(output.dx & 0x0003, 0x0003);
    }
    // Handle 2 answers as the console whether or not the other two are redirected.
    EXPECT_EQ(platform::dos::GetDeviceInformation(2).dx, 0x80D3);
  }
  // Handle 1 goes to standard output (captured here); handle 0 reads the
  // host's input.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The text fits in the pipe, and the write end is closed before anything is read. Without that
  // close the second ReadText would wait for more input instead of finding the end.
  ASSERT_EQ(::write(pipeFds[1], "typed", 5), 5);
  ::close(pipeFds[1]);
  Boot([&](pc::MachineConfig& config) { config.inputFd = pipeFds[0]; });
  EXPECT_EQ(WriteText(1, "shown"), 5);
  // Output may still be buffered, so it is flushed before the captured text is compared.
  M().stdio.Flush();
  EXPECT_EQ(M().stdio.Captured(), "shown");
  EXPECT_EQ(ReadText(0), "typed");
  EXPECT_EQ(ReadText(0), "");
  ::close(pipeFds[0]);
}

TEST_F(DosFilesTest, FindFirstAndNext) {
  dir_.Write("zul/b.txt", "bb");
  dir_.Write("zul/A.TXT", "a");
  dir_.Write("zul/readme", "r");
  dir_.Write("zul/longname.text", "");
  dir_.Write("zul/sub.dir/x", "");
  MakeReadOnly("zul/b.txt");
  platform::FindRecord record{};
  // Find first and find next leave their result in this area, so record must outlive the searches,
  // and each call overwrites the entry before it.
  platform::dos::SetDiskTransferArea(reinterpret_cast<uint8_t*>(&record));
  const auto name = [&record] { return std::string(record.name); };
  // Runs one search to its end and gives each entry as name/attribute/size, such as "B.TXT/33/2"
  // for a read-only file of 2 bytes. If the first call fails, the only item is its error.
  const auto all = [&](const char* path, uint16_t attributes) {
    std::vector<std::string> found;
    platform::DosAnswer answer = platform::dos::FindFirst(path, attributes);
    if (answer.carry) return std::vector<std::string>{"error " + std::to_string(answer.ax)};
    do {
      std::string item = name() + "/" + std::to_string(record.attribute);
      // A directory's size is the host file system's business.
      if ((record.attribute & 0x10) == 0) {
        // Joins just the two low parts of the size, which is enough for these files of at most 2
        // bytes.
        item += "/" + std::to_string(record.size[0] | record.size[1] << 8);
      }
      found.push_back(item);
      answer = platform::dos::FindNext();
    } while (!answer.carry);
    // A search that has found something must end with error 18, no more files, and with no other.
    EXPECT_EQ(answer.ax, platform::Code(platform::DosError::kNoMoreFiles));
    return found;
  };
  using Found = std::vector<std::string>;
  // Attribute 0: files only, read-only ones included (attribute 21h).
  EXPECT_EQ(all("\\ZUL\\*.*", 0), (Found{"A.TXT/32/1", "B.TXT/33/2", "README/32/1"}));
  // Attribute 10h adds directories to the files instead of replacing them. LONGNAME.TEXT is
  // missing from both lists, as its extension has four letters and DOS allows three.
  EXPECT_EQ(all("\\zul\\*.*", 0x10),
            (Found{"A.TXT/32/1", "B.TXT/33/2", "README/32/1", "SUB.DIR/16"}));
  EXPECT_EQ(all("\\ZUL\\?.TXT", 0), (Found{"A.TXT/32/1", "B.TXT/33/2"}));
  // Without a dot the pattern asks for an empty extension, so only README matches.
  EXPECT_EQ(all("\\ZUL\\*", 0), (Found{"README/32/1"}));
  EXPECT_EQ(all("C:\\ZUL\\B.TXT", 0), (Found{"B.TXT/33/2"}));
  // The name exists but is a directory, and attribute 0 leaves directories out. A plain name
  // without a match gives error 2, a pattern without one gives 18.
  EXPECT_EQ(all("\\ZUL\\SUB.DIR", 0), (Found{"error 2"}));
  EXPECT_EQ(all("\\ZUL\\*.NEW", 0), (Found{"error 18"}));
  EXPECT_EQ(all("\\NOWHERE\\*.*", 0), (Found{"error 3"}));
  // The name field is zero-terminated inside its 13 bytes.
  ASSERT_FALSE(platform::dos::FindFirst("\\ZUL\\A.TXT", 0).carry);
  EXPECT_EQ(std::string(record.name, 6), std::string("A.TXT\0", 6));
}

TEST_F(DosFilesTest, DeleteFiles) {
  dir_.Write("zul/hroute.sys", "old");
  dir_.Write("zul/sub/x", "");
  EXPECT_EQ(Show(Delete("\\ZUL\\HROUTE.SYS")), "0");
  // Gone for the process at once; on the host when the process ends.
  EXPECT_EQ(Show(Open("\\ZUL\\HROUTE.SYS", 0)), "carry 2");
  // The host file outlives the DOS deletion until CloseAllAtExit below. Meanwhile DOS must treat
  // it as gone, so the first row, a second deletion, gets error 2.
  EXPECT_TRUE(dir_.Exists("zul/hroute.sys"));
  const struct {
    const char* path;
    const char* answer;
  } cases[] = {
      {"\\ZUL\\HROUTE.SYS", "carry 2"},
      {"\\ZUL\\SUB", "carry 5"},
      {"\\NOWHERE\\X", "carry 3"},
      {"\\ZUL\\*.*", "carry 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Show(Delete(c.path)), c.answer);
  }
  M().files.CloseAllAtExit();
  EXPECT_FALSE(dir_.Exists("zul/hroute.sys"));
  EXPECT_TRUE(dir_.Exists("zul/sub/x"));
}

// The rows run in order and the last one moves HROUTE.NEW away, so a row that needs that file must
// come before it. Error 17 means that the two names are on different drives. A directory is
// refused with 5, and a pattern as the new name with 3.
TEST_F(DosFilesTest, RenameNeverReplaces) {
  dir_.Write("zul/hroute.new", "new");
  dir_.Write("zul/hroute.sys", "old");
  dir_.Write("zul/other/keep", "");
  vorla_test::TempDir second;
  Boot([&second](pc::MachineConfig& config) {
    config.drives.push_back(pc::DriveMapping{'D', second.Path()});
  });
  const struct {
    const char* from;
    const char* to;
    const char* answer;
  } cases[] = {
      {"\\ZUL\\HROUTE.NEW", "\\ZUL\\HROUTE.SYS", "carry 5"},  // the new name exists
      {"\\ZUL\\HROUTE.NEW", "\\zul\\hroute.new", "carry 5"},  // so does the old one
      {"\\ZUL\\HROUTE.NEW", "D:\\HROUTE.SYS", "carry 17"},
      {"\\ZUL\\MISSING", "\\ZUL\\X", "carry 2"},
      {"\\NOWHERE\\X", "\\ZUL\\X", "carry 3"},
      {"\\ZUL\\HROUTE.NEW", "\\NOWHERE\\X", "carry 3"},
      {"\\ZUL\\HROUTE.NEW", "\\ZUL\\*.X", "carry 3"},
      {"\\ZUL\\OTHER", "\\ZUL\\THIRD", "carry 5"},
      {"\\ZUL\\HROUTE.NEW", "\\ZUL\\OTHER\\MOVED.TXT", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(Show(Rename(c.from, c.to)), c.answer);
  }
  EXPECT_EQ(dir_.Read("zul/hroute.sys"), "old");
  // The new name was given in capitals, yet the host file is expected in small letters, like the
  // tree around it.
  EXPECT_EQ(dir_.Read("zul/other/moved.txt"), "new");
  EXPECT_EQ(HostNames("zul"), (std::vector<std::string>{"hroute.sys", "other"}));
}

// The route file's replacement keeps the tree's spelling, and the route
// file's own.
TEST_F(DosFilesTest, ReplacingTheRouteFileKeepsItsSpelling) {
  const struct {
    const char* directories;
    const char* routeFile;
  } trees[] = {
      {"zul/system", "hroute.sys"}, {"ZUL/SYSTEM", "HROUTE.SYS"}, {"Zul/System", "HRoute.Sys"}};
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.routeFile);
    // Where the host tells case apart, zul and ZUL are two directories, and both would answer to
    // C:\ZUL. The tree of the round before must go first.
    std::filesystem::remove_all(dir_.Path() / "zul");
    std::filesystem::remove_all(dir_.Path() / "ZUL");
    dir_.Write(std::string(tree.directories) + "/" + tree.routeFile, "a\r\na\r\n");
    // A new machine for each tree, so nothing the last one held about its files carries over.
    Boot();
    MustClose(MustCreate("C:\\ZUL\\SYSTEM\\HROUTE.NEW"));
    const uint16_t handle = MustOpen("C:\\ZUL\\SYSTEM\\HROUTE.NEW", 1);
    // A write of 0 bytes at position 0 leaves the new file empty, and the next write starts at its
    // beginning.
    WriteText(handle, "");
    WriteText(handle, "a\r\n");
    MustClose(handle);
    // The old file must go first, since Rename refuses a name that exists. The rename then has to
    // succeed although the host removal of a deleted file is otherwise left to the program's end.
    EXPECT_FALSE(Delete("C:\\ZUL\\SYSTEM\\HROUTE.SYS").carry);
    EXPECT_FALSE(Rename("C:\\ZUL\\SYSTEM\\HROUTE.NEW", "C:\\ZUL\\SYSTEM\\HROUTE.SYS").carry);
    // One file must remain, spelled as at the start: HRoute.Sys in the third tree, although DOS
    // was given HROUTE.SYS.
    EXPECT_EQ(HostNames(tree.directories), std::vector<std::string>{tree.routeFile});
    EXPECT_EQ(dir_.Read(std::string(tree.directories) + "/" + tree.routeFile), "a\r\n");
  }
}

TEST_F(DosFilesTest, DrivesAndCurrentDirectory) {
  vorla_test::TempDir second;
  Boot([&second](pc::MachineConfig& config) {
    config.drives.push_back(pc::DriveMapping{'H', second.Path()});
  });
  // GetCurrentDrive and SelectDisk count drives from A: as 0, so C: is 2 and H: is 7.
  EXPECT_EQ(platform::dos::GetCurrentDrive(), 2);
  // The answer is the number of letters up to the last drive, not of drives present: with C: and
  // H: it is 8.
  EXPECT_EQ(platform::dos::SelectDisk(2), 8);  // drives A: to H:
  EXPECT_EQ(platform::dos::SelectDisk(0), 8);  // no A: here: the drive stays
  EXPECT_EQ(platform::dos::GetCurrentDrive(), 2);
  char buffer[64] = "junk";
  // This call counts from A: as 1 and takes 0 for the current drive, so 3 is C: and 8 is H:.
  // Drives 1 and 4, A: and D:, are not there and give error 15.
  for (const uint8_t drive : {0, 3, 8}) {
    SCOPED_TRACE(int{drive});
    EXPECT_FALSE(platform::dos::GetCurrentDirectory(drive, buffer).carry);
    EXPECT_STREQ(buffer, "");  // the root
  }
  EXPECT_EQ(Show(platform::dos::GetCurrentDirectory(1, buffer)), "carry 15");
  EXPECT_EQ(Show(platform::dos::GetCurrentDirectory(4, buffer)), "carry 15");
  // A relative path on H: reaches its own directory.
  EXPECT_EQ(platform::dos::SelectDisk(7), 8);
  MustClose(MustCreate("ON-H.TXT"));
  EXPECT_TRUE(second.Exists("ON-H.TXT"));
}

TEST_F(DosFilesTest, ExtendedErrorTellsTheLastFailure) {
  EXPECT_TRUE(Open("\\MISSING", 0).carry);
  MustClose(MustCreate("A.TXT"));  // a success leaves it
  platform::dos::ExtendedError error = platform::dos::GetExtendedError();
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.errorClass, 8);  // not found
  EXPECT_EQ(error.locus, 2);       // block device
  // Function 3Dh is open. The fault makes the next open fail with 5 in AX while the extended error
  // tells the finer reason, 20h. A.TXT exists and can be written, so the failure can only come
  // from the fault.
  M().faults.Add({.function = 0x3D}, {.kind = pc::FaultKind::kDosError,
                                      .dosError = Code(DosError::kAccessDenied),
                                      .extendedError = Code(DosError::kSharingViolation)});
  EXPECT_EQ(Show(Open("A.TXT", 0)), "carry 5");
  error = platform::dos::GetExtendedError();
  EXPECT_EQ(error.code, 0x20);  // sharing violation
  EXPECT_EQ(error.errorClass, 10);
}

}  // namespace
}  // namespace vorla_test::kernel
