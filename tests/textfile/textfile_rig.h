// A drive C: on a fresh host directory with the program's operations ready
// to call, and short ways to run them and look at what DOS was asked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/machine/machine.h"
#include "runtime/error_number.h"
#include "runtime/string_space.h"
#include "support/faults.h"
#include "support/machine_rig.h"
#include "textfile/channel_record.h"
#include "textfile/channels.h"
#include "textfile/closing.h"
#include "textfile/line_reader.h"
#include "textfile/line_writer.h"
#include "textfile/rename_delete.h"

namespace vorla_test::textfile {

using vorla::ErrorNumber;
using Raised = std::optional<ErrorNumber>;

// The fault plan's triggers and faults, spelled briefly.
using vorla_test::Critical;
using vorla_test::DosError;
using vorla_test::On;
using vorla_test::ShortWrite;

// Equal byte strings; a difference is shown by its place, not by the whole
// of two long strings.
inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << "lengths " << actual.size() << " and " << expected.size() << ", first difference at "
         << at << ": " << ::testing::PrintToString(actual.substr(at, 16)) << " vs "
         << ::testing::PrintToString(expected.substr(at, 16));
}

class TextfileTest : public ::testing::Test {
 protected:
  // adjust changes the test configuration (drive C: on dir_) before the
  // machine is made.
  explicit TextfileTest(const std::function<void(pc::MachineConfig&)>& adjust = {}) {
    pc::MachineConfig config = vorla_test::TestConfig(dir_);
    if (adjust) adjust(config);
    bench_.emplace(std::move(config));
  }

  pc::Machine& Machine() { return bench_->Machine(); }
  pc::FaultPlan& Faults() { return bench_->Machine().faults; }

  vorla::Text T(const std::string& bytes) { return bench_->MakeText(bytes); }

  Raised Trap(const std::function<void()>& body) { return bench_->Trap(body); }

  Raised Open(const std::string& mode, vorla::Channel channel, const std::string& path,
              int16_t recordLength = -1) {
    const vorla::Text p = T(path);
    return Trap([&] { vorla::OpenFile(mode.c_str(), channel, p, recordLength); });
  }

  Raised Write(vorla::Channel channel, const std::string& line) {
    const vorla::Text t = T(line);
    const Raised raised = Trap([&] { vorla::WriteLine(channel, t); });
    vorla::Text copy = t;
    vorla::FreeText(copy);
    return raised;
  }

  Raised Close(vorla::Channel channel) {
    return Trap([&] { vorla::CloseChannel(channel); });
  }

  // Reads lines while AtEndOfFile says there are more; stops at a failure.
  std::vector<std::string> ReadAll(vorla::Channel channel, Raised* raised = nullptr) {
    std::vector<std::string> lines;
    const Raised r = Trap([&] {
      while (vorla::AtEndOfFile(channel) == 0) {
        vorla::Text line = vorla::ReadLine(channel);
        lines.push_back(vorla_test::TextBytes(line));
        vorla::FreeText(line);
      }
    });
    if (raised != nullptr) *raised = r;
    return lines;
  }

  // A file of the drive by its DOS name, whatever letter case the host
  // gave it.
  std::string ReadFile(const std::string& dosName) {
    const auto lower = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (lower(entry.path().filename().string()) == lower(dosName)) {
        return dir_.Read(entry.path().filename().string());
      }
    }
    return "(missing)";
  }

  bool IsOpen(vorla::Channel channel) { return vorla::FindChannel(channel) != nullptr; }

  // The DOS calls made since the last ClearCalls, as function numbers, with
  // the count for reads and writes ("40h:512").
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const pc::DosCall& call : Machine().calls.Calls()) {
      char text[32];
      if (call.function == 0x3F || call.function == 0x40) {
        std::snprintf(text, sizeof text, "%02Xh:%u", call.function, call.count);
      } else if (call.function > 0xFF) {
        std::snprintf(text, sizeof text, "%04Xh", call.function);
      } else {
        std::snprintf(text, sizeof text, "%02Xh", call.function);
      }
      out.push_back(text);
    }
    return out;
  }
  void ClearCalls() { Machine().calls.Clear(); }

  vorla_test::TempDir dir_;

 private:
  std::optional<vorla_test::OperationBench> bench_;
};

}  // namespace vorla_test::textfile
