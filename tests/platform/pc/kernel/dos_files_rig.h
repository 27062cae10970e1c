// A fresh emulated PC on a temporary drive C:, with shorthands for the DOS
// file functions the tests call.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/pc/machine/machine.h"
#include "support/machine_rig.h"

namespace vorla_test::kernel {

// Gives each DOS test an emulated machine over a temporary host directory, so a test can act
// through DOS calls and check the outcome on the host. The machine is there as soon as the fixture
// is; Boot puts a new one in its place while the directory and its files stay. The open, create,
// read, write and close helpers record a test failure when DOS sets carry, but let the test go on.
class DosFilesTest : public ::testing::Test {
 protected:
  // Makes a new machine on the same drive, after adjust changed its
  // configuration.
  void Boot(const vorla_test::ScratchMachine::Adjust& adjust = {}) { scratch_.Boot(adjust); }

  pc::Machine& M() { return scratch_.Machine(); }
  const std::vector<pc::DosCall>& Log() { return M().calls.Calls(); }

  // Answers "ax" or "carry ax" for tables.
  static std::string Show(platform::DosAnswer answer) {
    return (answer.carry ? "carry " : "") + std::to_string(answer.ax);
  }

  // After a failure the value returned is the DOS error code, not a handle, so later failures in
  // the same test may only follow from this one.
  uint16_t MustOpen(const char* path, uint8_t access) {
    const platform::DosAnswer answer = platform::dos::Open(path, access);
    EXPECT_FALSE(answer.carry) << path << " answers " << answer.ax;
    return answer.ax;
  }
  uint16_t MustCreate(const char* path) {
    const platform::DosAnswer answer = platform::dos::Create(path, 0);
    EXPECT_FALSE(answer.carry) << path << " answers " << answer.ax;
    return answer.ax;
  }
  // An empty text becomes a write of 0 bytes, which sets the file's size to the current position.
  // The count has 16 bits, so a text must not exceed 65535 bytes.
  uint16_t WriteText(uint16_t handle, const std::string& text) {
    const platform::DosAnswer answer = platform::dos::Write(
        handle, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
    EXPECT_FALSE(answer.carry) << "write answers " << answer.ax;
    return answer.ax;
  }
  std::string ReadText(uint16_t handle, uint16_t count = 512) {
    std::string bytes(count, '\0');
    const platform::DosAnswer answer =
        platform::dos::Read(handle, reinterpret_cast<uint8_t*>(bytes.data()), count);
    EXPECT_FALSE(answer.carry) << "read answers " << answer.ax;
    // Cuts the buffer to the bytes delivered. An empty result means the end of the file, a count
    // of 0, or an error, which has then been recorded.
    bytes.resize(answer.carry ? 0 : answer.ax);
    return bytes;
  }
  void MustClose(uint16_t handle) { EXPECT_FALSE(platform::dos::Close(handle).carry); }

  // The names in a host directory, sorted.
  std::vector<std::string> HostNames(const std::string& relative = "") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path() / relative)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void MakeReadOnly(const std::string& relative) {
    ::chmod((dir_.Path() / relative).c_str(), 0444);
  }

  vorla_test::ScratchMachine scratch_;
  // Bound to scratch_, so it must be declared after it.
  const vorla_test::TempDir& dir_ = scratch_.Dir();
};

}  // namespace vorla_test::kernel
