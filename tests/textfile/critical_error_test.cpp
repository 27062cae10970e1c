// Hardware failures: the mapping of each critical error to its number, the
// way the handler leaves DOS, and the channel each leaves behind.
#include "textfile/dos_errors.h"

#include "textfile_rig.h"

namespace vorla_test::textfile {
namespace {

using platform::CriticalError;
using platform::DosError;
using vorla::textfile::CriticalErrorNumber;

// Bit 15 of a DOS device attribute word is set for a character device and clear for a block
// device. The table needs it because AH = 80h alone does not tell a device from a disk.
constexpr uint16_t kCharacterDeviceAttribute = 0x8000;

// What function 59h answers after a critical error answered with fail.
constexpr DosError Failed(CriticalError e) {
  return platform::FailedCriticalError(e);
}

struct MappingCase {
  const char* what;
  // When false, the extended error must count for nothing: the DOS 2 row passes a sharing
  // violation and still expects the number of its critical code.
  bool dos3;
  DosError extendedError;
  uint8_t ah;
  CriticalError code;
  uint16_t attributes;
  ErrorNumber raised;
};

TEST(CriticalErrorNumberTest, Table) {
  using enum CriticalError;
  // Three rows share kDriveNotReady: AH 00h raises disk not ready, AH 80h with attribute 8000h a
  // device timeout, and AH 80h with attribute 0 disk not ready again. In the first two rows the
  // extended error wins over the critical code, so a lock violation that arrives with
  // kDriveNotReady raises permission denied.
  const MappingCase cases[] = {
      {"sharing violation on DOS 3", true, DosError::kSharingViolation, 0x00, kGeneralFailure, 0,
       ErrorNumber::kPermissionDenied},
      {"lock violation on DOS 3", true, DosError::kLockViolation, 0x00, kDriveNotReady, 0,
       ErrorNumber::kPermissionDenied},
      {"DOS 2 has no extended error", false, DosError::kSharingViolation, 0x00, kGeneralFailure, 0,
       ErrorNumber::kDeviceIoError},
      {"write-protected", true, Failed(kWriteProtect), 0x01, kWriteProtect, 0,
       ErrorNumber::kPermissionDenied},
      {"no such unit", true, Failed(kUnknownUnit), 0x00, kUnknownUnit, 0,
       ErrorNumber::kDeviceUnavailable},
      {"out of paper", true, Failed(kOutOfPaper), 0x80, kOutOfPaper, kCharacterDeviceAttribute,
       ErrorNumber::kOutOfPaper},
      {"write fault", true, Failed(kWriteFault), 0x01, kWriteFault, 0, ErrorNumber::kDeviceFault},
      {"disk not ready", true, Failed(kDriveNotReady), 0x00, kDriveNotReady, 0,
       ErrorNumber::kDiskNotReady},
      {"device not ready", true, Failed(kDriveNotReady), 0x80, kDriveNotReady,
       kCharacterDeviceAttribute, ErrorNumber::kDeviceTimeout},
      {"FAT copy not ready is a disk", true, Failed(kDriveNotReady), 0x80, kDriveNotReady, 0,
       ErrorNumber::kDiskNotReady},
      {"unknown media on a disk", true, Failed(kUnknownMedia), 0x00, kUnknownMedia, 0,
       ErrorNumber::kDiskMediaError},
      {"unknown media on a device", true, Failed(kUnknownMedia), 0x80, kUnknownMedia,
       kCharacterDeviceAttribute, ErrorNumber::kDeviceIoError},
      {"read fault", true, Failed(kReadFault), 0x00, kReadFault, 0, ErrorNumber::kDeviceIoError},
      {"general failure", true, Failed(kGeneralFailure), 0x00, kGeneralFailure, 0,
       ErrorNumber::kDeviceIoError},
      {"CRC error", true, Failed(kCrcError), 0x00, kCrcError, 0, ErrorNumber::kDeviceIoError},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        CriticalErrorNumber(c.dos3, c.extendedError, c.ah, platform::Code(c.code), c.attributes),
        c.raised);
  }
}

class CriticalErrorTest : public TextfileTest {
 protected:
  // Clears the rules first, so a second call replaces the fault of the first instead of adding to
  // it. A test that needs two faults at once has to use Faults().Add itself. nth picks which call
  // of the function fails.
  void CriticalOn(uint16_t function, uint8_t code, bool device = false, uint32_t nth = 1) {
    Faults().Clear();
    Faults().Add(On(function, nth), Critical(code, device));
  }
  // The functions called from the critical error on, starting with it.
  std::vector<std::string> CallsFromCriticalError() {
    std::vector<std::string> calls = Calls();
    for (size_t i = 0; i < calls.size(); ++i) {
      // The critical error shows in the call log as "2400h", so index 0 of the result is the error
      // itself and index 1 the first call logged after it.
      if (calls[i] == "2400h") return {calls.begin() + static_cast<long>(i), calls.end()};
    }
    // Empty means that no critical error was logged, so callers check the size before they index.
    return {};
  }
};

TEST_F(CriticalErrorTest, DuringAReadTheChannelStaysOpen) {
  // Code 02h stands here twice because the device flag alone decides its number: disk not ready
  // without it, a device timeout with it.
  const struct {
    uint8_t code;
    bool device;
    ErrorNumber raised;
  } cases[] = {
      {0x02, false, ErrorNumber::kDiskNotReady},     {0x02, true, ErrorNumber::kDeviceTimeout},
      {0x09, true, ErrorNumber::kOutOfPaper},        {0x0A, false, ErrorNumber::kDeviceFault},
      {0x07, false, ErrorNumber::kDiskMediaError},   {0x01, false, ErrorNumber::kDeviceUnavailable},
      {0x0B, false, ErrorNumber::kDeviceIoError},    {0x0C, false, ErrorNumber::kDeviceIoError},
      {0x0D, false, ErrorNumber::kPermissionDenied},  // extended error 20h, a sharing violation
  };
  dir_.Write("in.txt", "A\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.code) << (c.device ? " device" : ""));
    ASSERT_EQ(Open("i", 1, "\\in.txt"), std::nullopt);
    // Armed after the open, so that opening the file cannot use up the fault. The log is cleared
    // next, which leaves ReadLine's calls alone in it.
    CriticalOn(0x3F, c.code, c.device);
    ClearCalls();
    EXPECT_EQ(Trap([] { vorla::ReadLine(1); }), c.raised);
    // One 30h takes DOS out of its critical state; nothing is retried.
    const std::vector<std::string> after = CallsFromCriticalError();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[1], "30h");
    // The slice starts at the critical error, so a 512-byte read found in it would be a second
    // attempt.
    EXPECT_EQ(std::count(after.begin(), after.end(), "3Fh:512"), 0);
    EXPECT_FALSE(Machine().process.inCriticalError);
    EXPECT_TRUE(IsOpen(1));
    // Channel 1 has to be free again for the next case's open.
    ASSERT_EQ(Close(1), std::nullopt);
  }
}

TEST_F(CriticalErrorTest, WriteProtectedResetsTheBuffersAfterLeavingTheCriticalState) {
  ASSERT_EQ(Open("o", 2, "\\out.txt"), std::nullopt);
  // These 510 bytes are taken without an error; the single byte written later brings on the
  // failing 40h.
  ASSERT_EQ(Write(2, std::string(510, 'w')), std::nullopt);
  CriticalOn(0x40, 0x00, false, 2);  // the data write after the cut
  ClearCalls();
  EXPECT_EQ(Write(2, "x"), ErrorNumber::kPermissionDenied);
  const std::vector<std::string> after = CallsFromCriticalError();
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[1], "30h");
  // Searching from index 2, behind the 30h, makes the disk reset count only if it follows the way
  // out of the critical state. The size check above keeps begin() + 2 valid.
  EXPECT_NE(std::find(after.begin() + 2, after.end(), "0Dh"), after.end());
  // While writing, the channel stays open, its buffer given up.
  ASSERT_TRUE(IsOpen(2));
  EXPECT_EQ(vorla::FindChannel(2)->position, 0);
}

TEST_F(CriticalErrorTest, AFaultDuringTheResetIsIgnored) {
  ASSERT_EQ(Open("o", 2, "\\out.txt"), std::nullopt);
  // Both faults must be armed together, which CriticalOn would prevent by clearing. Close has to
  // report the write's number, not the disk not ready that code 02h in the reset would stand for.
  Faults().Add(On(0x40), Critical(0x00));
  Faults().Add(On(0x0D), Critical(0x02));
  EXPECT_EQ(Close(2), ErrorNumber::kPermissionDenied);
  // Two fired faults prove that the reset was reached and failed too; the number from Close alone
  // would not show it.
  EXPECT_EQ(Faults().FiredCount(), 2u);
  EXPECT_EQ(Machine().process.criticalErrorsRaised, 2u);
}

TEST_F(CriticalErrorTest, DuringACloseTheChannelIsGivenUp) {
  // 40h fails the write of the pending "abc", 3Eh the closing of the handle. Either way channel
  // and handle must be gone, and the second round opens channel 2 again.
  for (uint16_t function : {0x40, 0x3E}) {
    SCOPED_TRACE(function);
    ASSERT_EQ(Open("o", 2, "\\out.txt"), std::nullopt);
    ASSERT_EQ(Write(2, "abc"), std::nullopt);
    CriticalOn(function, 0x02);
    EXPECT_EQ(Close(2), ErrorNumber::kDiskNotReady);
    EXPECT_FALSE(IsOpen(2));
    EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
  }
}

TEST_F(CriticalErrorTest, DuringOpenOrDeleteNothingIsLeftOpen) {
  dir_.Write("a.txt", "x");
  CriticalOn(0x3D, 0x02);
  EXPECT_EQ(Open("i", 1, "\\a.txt"), ErrorNumber::kDiskNotReady);
  EXPECT_FALSE(IsOpen(1));
  CriticalOn(0x41, 0x0C);
  // Built outside Trap, so a number caught there comes from DeleteFiles and not from making the
  // text.
  const vorla::Text path = T("\\a.txt");
  EXPECT_EQ(Trap([&] { vorla::DeleteFiles(path); }), ErrorNumber::kDeviceIoError);
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
}

}  // namespace
}  // namespace vorla_test::textfile
