// Durability on the host: before the route file is deleted, the new file's
// entry and data are on the disk; before the program ends, the rename over
// the route file is. A host crash at any moment then leaves the old route
// file or the complete new one.
#include <gtest/gtest.h>

#include <string>

#include "support/route_paths.h"
#include "support/whole_run.h"
#include "system/fixtures.h"

namespace {

using pc::HostSync;
using vorla_test::Outcome;

constexpr size_t kNone = static_cast<size_t>(-1);

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

size_t FirstCall(const Outcome& run, uint16_t function) {
  for (size_t i = 0; i < run.calls.size(); ++i) {
    if (run.calls[i].function == function && !run.calls[i].carry) return i;
  }
  return kNone;
}

// The first sync of this kind whose host path ends in tail, made at or
// after call from.
size_t SyncAt(const Outcome& run, HostSync::Kind kind, const std::string& tail, size_t from = 0) {
  for (const HostSync& sync : run.syncs) {
    if (sync.kind == kind && EndsWith(sync.hostPath, tail) && sync.callIndex >= from) {
      return sync.callIndex;
    }
  }
  return kNone;
}

std::string Syncs(const Outcome& run) {
  std::string text;
  for (const HostSync& sync : run.syncs) {
    text += (sync.kind == HostSync::Kind::kFileData ? " data " : " dir ") + sync.hostPath +
            " at call " + std::to_string(sync.callIndex) + "\n";
  }
  return text;
}

TEST(Durability, NewFileIsDurableBeforeTheDeleteAndTheRenameBeforeTheEnd) {
  for (const vorla_test::system::SweepFixture& fixture :
       {vorla_test::system::Tiny(), vorla_test::system::LongOutput(),
        vorla_test::system::ManyDuplicates()}) {
    vorla_test::RunSetup setup;
    setup.route = fixture.route;
    const Outcome run = vorla_test::RunWhole(setup);
    SCOPED_TRACE(fixture.name + ", syncs:\n" + Syncs(run));
    ASSERT_EQ(run.exitCode, 0);
    const size_t create = FirstCall(run, 0x3C);
    const size_t remove = FirstCall(run, 0x41);
    const size_t rename = FirstCall(run, 0x56);
    const size_t end = FirstCall(run, 0x4C);
    ASSERT_NE(create, kNone);
    ASSERT_NE(remove, kNone);
    ASSERT_NE(rename, kNone);
    ASSERT_NE(end, kNone);
    ASSERT_LT(remove, rename);

    // The new file's directory entry, made by 3Ch.
    const size_t entry = SyncAt(run, HostSync::Kind::kDirectory, vorla_test::kSystemFolder, create);
    EXPECT_LT(entry, remove);
    // Its data, after the last write and before the delete.
    size_t lastWrite = 0;
    for (size_t i = 0; i < remove; ++i) {
      if (run.calls[i].function == 0x40 && run.calls[i].handle >= 5) lastWrite = i;
    }
    const size_t data = SyncAt(run, HostSync::Kind::kFileData, "hroute.new", lastWrite);
    EXPECT_LT(data, remove);
    // The delete changes nothing on the host; the rename replaces the
    // route file, durable before the program goes on or ends.
    EXPECT_EQ(SyncAt(run, HostSync::Kind::kDirectory, vorla_test::kSystemFolder, remove), rename);
    EXPECT_LT(rename, end);
  }
}

}  // namespace
