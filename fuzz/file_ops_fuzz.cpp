// OpenFile, DeleteFiles, RenameFile and CloseChannel in any order on
// arbitrary modes, channels, record lengths and paths. Each raises only the
// numbers its failure tables name; a channel exists exactly when its open
// succeeded, and it holds exactly one DOS handle; nothing outside the drive
// is ever touched; closing everything leaves no handle open.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "fuzz_check.h"
#include "support/machine_rig.h"
#include "textfile/channel_record.h"
#include "textfile/closing.h"
#include "textfile/rename_delete.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Bytes() {
    std::string text;
    for (uint8_t n = Byte() % 48; n > 0 && !Empty(); --n) text += static_cast<char>(Byte());
    return text;
  }
  int16_t Int16() {
    const uint8_t low = Byte();
    return static_cast<int16_t>(low | Byte() << 8);
  }
  // A word from the list, or arbitrary bytes.
  std::string Pick(std::initializer_list<const char*> words) {
    const uint8_t selector = Byte();
    if (selector >= 0xC0) return Bytes();
    return *(words.begin() + selector % words.size());
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string Path(Input& in) {
  return in.Pick({"\\zul\\system\\hroute.sys",
                  "\\zul\\system\\hroute.new",
                  "hroute.sys",
                  "\\zul\\system\\*.*",
                  "\\zul\\system\\hroute.*",
                  "\\ro.txt",
                  "\\dir",
                  "\\zul\\..\\zul\\system\\HROUTE.SYS",
                  "d:\\x.txt",
                  "D:x.txt",
                  "\\nodir\\x",
                  "CONS:",
                  "PIPE:",
                  "LPT1:",
                  "\\zul\\system\\h?oute.sys",
                  "\\new.txt",
                  "nul",
                  "..\\..\\escape.txt",
                  "\\zul\\system\\averylongname.txt",
                  "e:\\x",
                  ""});
}

int16_t Channel(Input& in) {
  const uint8_t selector = in.Byte();
  constexpr int16_t kChannels[] = {1, 2, 3, 255, 0, 256, -1, 257, 511};
  if (selector < 0xC0) return kChannels[selector % 9];
  return in.Int16();
}

int16_t RecordLength(Input& in) {
  const uint8_t selector = in.Byte();
  constexpr int16_t kLengths[] = {-1, -1, -1, 1, 0, 128, -2};
  if (selector < 0xC0) return kLengths[selector % 7];
  return in.Int16();
}

int OpenChannels() {
  int count = 0;
  for (int n = 1; n <= 255; ++n) count += vorla::FindChannel(static_cast<int16_t>(n)) ? 1 : 0;
  return count;
}

bool OneOf(uint16_t n, std::initializer_list<uint16_t> allowed) {
  for (const uint16_t a : allowed) {
    if (a == n) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorla_test::TempDir outer;
  outer.Write("keep.txt", "outside");
  outer.Write("drive/zul/system/hroute.sys", "a\r\nb\r\n");
  outer.Write("drive/ro.txt", "read only");
  ::chmod((outer.Path() / "drive/ro.txt").c_str(), 0444);
  std::filesystem::create_directories(outer.Path() / "drive/dir");
  std::filesystem::create_directories(outer.Path() / "d");
  pc::MachineConfig config;
  config.drives.push_back(pc::DriveMapping{'C', outer.Path() / "drive"});
  config.drives.push_back(pc::DriveMapping{'D', outer.Path() / "d"});
  config.inputFd = -1;
  config.outputFd = -1;

  {
    vorla_test::OperationBench bench(config);
    pc::Machine& machine = bench.Machine();
    Input in(data, size);
    for (int step = 0; step < 12 && !in.Empty(); ++step) {
      const uint8_t op = in.Byte() % 4;
      const int before = OpenChannels();
      std::optional<vorla::ErrorNumber> raised;
      int16_t channel = 0;
      if (op == 0) {
        const std::string mode = in.Pick({"i", "o", "I", "O", "input", "a", "r", "b", "x", ""});
        channel = Channel(in);
        const vorla::Text path = bench.MakeText(Path(in));
        const int16_t recordLength = RecordLength(in);
        raised = bench.Trap([&] { vorla::OpenFile(mode.c_str(), channel, path, recordLength); });
        if (raised) {
          FUZZ_CHECK(
              OneOf(vorla::ToInt(*raised), {5, 7, 52, 53, 54, 55, 57, 63, 64, 67, 68, 70, 75, 76}),
              "OpenFile raised %u", vorla::ToInt(*raised));
          FUZZ_CHECK(OpenChannels() == before, "a failed open changed the channels");
        } else {
          FUZZ_CHECK(OpenChannels() == before + 1, "an open made no channel");
          FUZZ_CHECK(vorla::FindChannel(channel) != nullptr, "channel %d not found", channel);
        }
      } else if (op == 1) {
        const vorla::Text path = bench.MakeText(Path(in));
        raised = bench.Trap([&] { vorla::DeleteFiles(path); });
        if (raised) {
          FUZZ_CHECK(OneOf(vorla::ToInt(*raised), {53, 55, 64, 68, 75}), "DeleteFiles raised %u",
                     vorla::ToInt(*raised));
        }
        FUZZ_CHECK(OpenChannels() == before, "DeleteFiles changed the channels");
      } else if (op == 2) {
        const vorla::Text from = bench.MakeText(Path(in));
        const vorla::Text to = bench.MakeText(Path(in));
        raised = bench.Trap([&] { vorla::RenameFile(from, to); });
        if (raised) {
          FUZZ_CHECK(OneOf(vorla::ToInt(*raised), {5, 53, 55, 58, 64, 68, 74, 76}),
                     "RenameFile raised %u", vorla::ToInt(*raised));
        }
        FUZZ_CHECK(OpenChannels() == before, "RenameFile changed the channels");
      } else {
        channel = Channel(in);
        raised = bench.Trap([&] { vorla::CloseChannel(channel); });
        FUZZ_CHECK(!raised, "CloseChannel raised %u", vorla::ToInt(*raised));
        FUZZ_CHECK(vorla::FindChannel(channel) == nullptr, "channel %d still open", channel);
      }
      FUZZ_CHECK(machine.files.OpenProgramHandles() == OpenChannels(),
                 "%d DOS handles for %d channels after op %u", machine.files.OpenProgramHandles(),
                 OpenChannels(), op);
    }
    const auto closed = bench.Trap([] { vorla::CloseAllChannels(); });
    FUZZ_CHECK(!closed, "CloseAllChannels raised %u", vorla::ToInt(*closed));
    FUZZ_CHECK(machine.files.OpenProgramHandles() == 0, "handles left open");
  }

  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(outer.Path())) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "keep.txt" || name == "drive" || name == "d", "touched outside: %s",
               name.c_str());
    ++entries;
  }
  FUZZ_CHECK(entries == 3 && outer.Read("keep.txt") == "outside", "outside changed");
  return 0;
}
