// The file services on mkfs.fat images, read back with mtools: searches by
// DOS's attribute rules, long names, renames, growing directories, sizes,
// stamps, and files open twice.
#include <algorithm>
#include <cstring>

#include "platform/pc/drives/dos/dos_attributes.h"
#include "platform/pc/drives/dos/dos_name.h"
#include "platform/pc/drives/fat/volume_fixture.h"

namespace vorla_test::fat {
namespace {

using pc::fat::EntryInfo;
using pc::fat::Result;
using pc::fat::Status;
using pc::fat::Volume;
using platform::DosError;

// The tests share one course: the tools fill an image, Mount opens it, the helpers below work on
// it by DOS path, and Done closes it before the tools read the result. The tools must not touch
// the image while a volume is mounted, since neither side would see the other's changes reliably.
class Operations : public VolumeTest {
 protected:
  // The volume is moved out of Mounted, whose refusal and status serve just the failure message.
  std::unique_ptr<Volume> Mount(const TestImage& image) {
    Mounted mounted = MountImage(image.Path());
    EXPECT_TRUE(mounted.volume) << mounted.refusal.Text() << Describe(mounted.status);
    return std::move(mounted.volume);
  }

  // Syncs and unmounts, so that the tools see everything.
  static void Done(std::unique_ptr<Volume>& volume) {
    // Sync is called and checked by itself, so that a failed write-out fails the test instead of
    // being lost in the unmount. The reset empties the caller's own pointer, which may then take a
    // new mount.
    EXPECT_TRUE(volume->Sync().Ok());
    volume.reset();
  }

  // The names a search finds in the directory's list, in the order listed,
  // by DOS's find rule. end gets how the search ends: nothing found is 2
  // for a name and 12h for a pattern; no more is 12h; a directory that
  // cannot be listed is the volume's answer.
  static std::vector<std::string> Found(Volume& volume, const std::string& pattern,
                                        uint8_t attributes, DosError* end = nullptr) {
    std::vector<std::string> names;
    // Resolve takes the pattern as the last part of the path, so a wildcard there is fine. If the
    // path fails, its status is carried into listed, and the choice of end below needs to look in
    // one place for both kinds of failure.
    const Result<Named> at = Resolve(volume, pattern);
    Result<std::vector<EntryInfo>> listed =
        at.Ok() ? volume.List(at.value.directory) : Result<std::vector<EntryInfo>>(at.status);
    for (const EntryInfo& entry : listed.value) {
      // The attributes sift first and the name second; an entry must pass both to be listed.
      if (!pc::dos::FindShows(entry.attributes, attributes)) continue;
      if (at.value.name.Matches(entry.name)) names.push_back(entry.name.Text());
    }
    // The order of the cases matters. A failed listing also leaves no names, so it must be asked
    // about first, or a bad path would read as file not found. Then "\NONE.TXT" without a match
    // gives kFileNotFound, while "\*.XYZ" without a match, and a search that found something, give
    // kNoMoreFiles.
    if (end != nullptr) {
      *end = !listed.Ok()                                    ? listed.status.Error()
             : names.empty() && !at.value.name.HasWildcard() ? DosError::kFileNotFound
                                                             : DosError::kNoMoreFiles;
    }
    return names;
  }

  // A path that must lead somewhere, resolved.
  static Named At(Volume& volume, const std::string& path) {
    // The directory must exist, but the last name need not: Create sends names through here that
    // are not on the volume yet.
    const Result<Named> at = Resolve(volume, path);
    EXPECT_TRUE(at.Ok()) << path << ": " << Describe(at.status);
    return at.value;
  }
  static Result<EntryInfo> Find(Volume& volume, const std::string& path) {
    const Named at = At(volume, path);
    return volume.FindIn(at.directory, at.name);
  }
  // The file path names, opened as the image drive opens one it found.
  static Result<pc::fat::FileId> Open(Volume& volume, const std::string& path) {
    const Result<EntryInfo> found = Find(volume, path);
    // The search's own status is handed on, so a test can tell why a file did not open.
    if (!found.Ok()) return found.status;
    return volume.OpenEntry(found.value);
  }
  static Result<pc::fat::FileId> Create(Volume& volume, const std::string& path,
                                        uint8_t attributes) {
    const Named at = At(volume, path);
    return volume.CreateIn(at.directory, at.name, attributes);
  }
  static Status Delete(Volume& volume, const std::string& path) {
    const Named at = At(volume, path);
    return volume.DeleteIn(at.directory, at.name);
  }
  static Status Rename(Volume& volume, const std::string& from, const std::string& to) {
    // At is not used here, because it would fail the test on a path that leads nowhere, and some
    // tests want just that answer. The source is resolved first, so its error wins if both paths
    // are wrong.
    const Result<Named> source = Resolve(volume, from);
    if (!source.Ok()) return source.status;
    const Result<Named> target = Resolve(volume, to);
    if (!target.Ok()) return target.status;
    return volume.RenameIn(source.value.directory, source.value.name, target.value.directory,
                           target.value.name);
  }

  static std::string Text(const uint8_t* data, uint32_t count) {
    // The count is passed so that zero bytes inside the data are kept; a string built from the
    // pointer alone would stop at the first.
    return std::string(reinterpret_cast<const char*>(data), count);
  }

  static uint32_t WriteText(Volume& volume, pc::fat::FileId file, uint32_t offset,
                            const std::string& text) {
    // The count returned can be smaller than the text. On a full volume a short write still has an
    // Ok status, so callers must compare the count.
    auto put = volume.Write(file, offset, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()));
    EXPECT_TRUE(put.Ok()) << Describe(put.status);
    return put.value;
  }
};

TEST_F(Operations, SearchesFollowDosAttributeRules) {
  TestImage& image = Make({"find", 12, 1440});
  ASSERT_TRUE(image.Label("ROUTES"));
  // Files are listed in the order they are made here, with SUB last, and the expected lists below
  // depend on it.
  for (const char* name : {"PLAIN.TXT", "RDONLY.TXT", "HIDDEN.TXT", "SYSTEM.TXT", "NOEXT"}) {
    ASSERT_TRUE(image.Put(std::string("/") + name, "data of " + std::string(name)));
  }
  ASSERT_TRUE(image.SetAttributes("+r", "/RDONLY.TXT"));
  ASSERT_TRUE(image.SetAttributes("+h", "/HIDDEN.TXT"));
  ASSERT_TRUE(image.SetAttributes("+s", "/SYSTEM.TXT"));
  ASSERT_TRUE(image.MakeDirectory("/SUB"));
  auto volume = Mount(image);
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    uint8_t attributes;
    Names names;
  };
  // Attributes widen a search: hidden (02h), system (04h) and directory (10h) entries show when
  // their bit is asked for, so 16h shows all three kinds. Read-only and archive (21h) change
  // nothing. The label shows for 08h alone, and not for 3Fh, which holds that bit among others.
  // "\*" has no extension and so matches just NOEXT. The dot entries of SUB are directories, which
  // is why 00h finds nothing there.
  const Case cases[] = {
      {"\\*.*", 0x00, {"PLAIN.TXT", "RDONLY.TXT", "NOEXT"}},
      {"\\*.*", 0x21, {"PLAIN.TXT", "RDONLY.TXT", "NOEXT"}},
      {"\\*.*", 0x02, {"PLAIN.TXT", "RDONLY.TXT", "HIDDEN.TXT", "NOEXT"}},
      {"\\*.*", 0x04, {"PLAIN.TXT", "RDONLY.TXT", "SYSTEM.TXT", "NOEXT"}},
      {"\\*.*", 0x10, {"PLAIN.TXT", "RDONLY.TXT", "NOEXT", "SUB"}},
      {"\\*.*", 0x16, {"PLAIN.TXT", "RDONLY.TXT", "HIDDEN.TXT", "SYSTEM.TXT", "NOEXT", "SUB"}},
      {"\\*.*", 0x3F, {"PLAIN.TXT", "RDONLY.TXT", "HIDDEN.TXT", "SYSTEM.TXT", "NOEXT", "SUB"}},
      {"\\*.*", 0x08, {"ROUTES"}},
      {"\\*", 0x00, {"NOEXT"}},
      {"\\?LAIN.*", 0x00, {"PLAIN.TXT"}},
      {"\\SUB\\*.*", 0x10, {".", ".."}},
      {"\\SUB\\*.*", 0x00, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.attributes));
    // Reset for each case, so that an end left by the case before cannot pass for this one. The
    // last case finds nothing, yet ends the same way as the others because its name is a pattern.
    DosError end = DosError::kNone;
    EXPECT_EQ(Found(*volume, c.pattern, c.attributes, &end), c.names);
    EXPECT_EQ(end, DosError::kNoMoreFiles);
  }
  DosError end = DosError::kNone;
  EXPECT_EQ(Found(*volume, "\\RDONLY.TXT", 0, &end), std::vector<std::string>{"RDONLY.TXT"});
  EXPECT_EQ(end, DosError::kNoMoreFiles);
  auto found = Find(*volume, "\\RDONLY.TXT");
  ASSERT_TRUE(found.Ok());
  // 21h is the read-only bit set above plus the archive bit (20h) that the file already had from
  // being copied in.
  EXPECT_EQ(found.value.attributes, 0x21);
  EXPECT_EQ(found.value.size, std::string("data of RDONLY.TXT").size());
  struct Miss {
    const char* pattern;
    DosError error;
  };
  // HIDDEN.TXT is there but not shown to attributes 0, so the search must answer as if it were
  // missing. PLAIN.TXT exists too, but as a file it cannot be a directory on the way, and that is
  // a path error.
  for (const Miss m :
       {Miss{"\\NONE.TXT", DosError::kFileNotFound}, Miss{"\\HIDDEN.TXT", DosError::kFileNotFound},
        Miss{"\\*.XYZ", DosError::kNoMoreFiles}, Miss{"\\NODIR\\*.*", DosError::kPathNotFound},
        Miss{"\\PLAIN.TXT\\*.*", DosError::kPathNotFound}}) {
    SCOPED_TRACE(m.pattern);
    EXPECT_EQ(Found(*volume, m.pattern, 0, &end), std::vector<std::string>{});
    EXPECT_EQ(end, m.error);
  }
  // A directory named by a pattern leads nowhere.
  EXPECT_EQ(volume->FindDirectory({pc::dos::ParseComponent("S*").name}).status.Error(),
            DosError::kPathNotFound);
  // A name is found whatever its attributes when opened by name; a label
  // is no file, and a directory is found as one (the kernel refuses to
  // open it).
  EXPECT_TRUE(Find(*volume, "\\HIDDEN.TXT").Ok());
  // Open looks the name up before opening, so this answer comes from FindIn passing over the
  // label.
  EXPECT_EQ(Open(*volume, "\\ROUTES").status.Error(), DosError::kFileNotFound);
  EXPECT_NE(Find(*volume, "\\SUB").value.attributes & 0x10, 0);
  EXPECT_EQ(Delete(*volume, "\\SUB"), pc::fat::Status::Refused(DosError::kAccessDenied));
  EXPECT_TRUE(Delete(*volume, "\\HIDDEN.TXT").Ok());
  Done(volume);
  EXPECT_FALSE(image.Exists("/HIDDEN.TXT"));
}

TEST_F(Operations, LongNamesGoWithTheirOwnFileOnly) {
  TestImage& image = Make({"long_names", 12, 1440});
  // Fourteen entries first: the next file's long name (two parts) fills the
  // root's first sector, and its own entry starts the second.
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(image.Put("/F" + std::to_string(i + 10) + ".TXT", "f"));
  ASSERT_TRUE(image.Put("/Long name of the route.txt", "long"));
  ASSERT_TRUE(image.Put("/Other long name.txt", "other"));
  ASSERT_TRUE(image.Put("/Kept long name.txt", "kept"));
  auto volume = Mount(image);
  // The short names are the tools' own choice, so they are looked up by first letter instead of
  // being written out. The other files begin with F and K, so each pattern can match one file.
  const std::vector<std::string> longOne = Found(*volume, "\\L*.TXT", 0);
  const std::vector<std::string> other = Found(*volume, "\\O*.TXT", 0);
  // Exactly one match is required before element 0 is used below.
  ASSERT_EQ(longOne.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  // The name has 26 characters and a part holds 13, hence two parts; 14 + 2 entries of 32 bytes
  // make the 512 of the first sector. The delete must therefore step back from the entry into the
  // sector before it to clear the parts.
  EXPECT_TRUE(Delete(*volume, "\\" + longOne[0]).Ok());
  // The new name is a plain short one, so the old long name must go; if its parts stayed, the
  // listing would still show it.
  EXPECT_TRUE(Rename(*volume, "\\" + other[0], "\\OTHER.TXT").Ok());
  Done(volume);
  const std::string listing = image.Listing("/");
  EXPECT_EQ(listing.find("Long name of the route"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Other long name"), std::string::npos) << listing;
  // This file's parts lie right after the two that changed, so clearing too much would show here.
  EXPECT_NE(listing.find("Kept long name.txt"), std::string::npos) << listing;
  EXPECT_EQ(image.Get("/OTHER.TXT"), "other");
  EXPECT_EQ(image.Get("/Kept long name.txt"), "kept");
}

TEST_F(Operations, RenamesWithinAndBetweenDirectories) {
  TestImage& image = Make({"rename", 12, 1440});
  for (const char* directory : {"/A", "/B", "/A/SUB"}) ASSERT_TRUE(image.MakeDirectory(directory));
  ASSERT_TRUE(image.Put("/A/FILE.TXT", "hello"));
  ASSERT_TRUE(image.Put("/A/TWO.TXT", "two"));
  auto volume = Mount(image);
  struct Refusal {
    const char* from;
    const char* to;
    DosError error;
  };
  // Renaming a file to its own name is refused like any other name already taken. A directory may
  // not move to another directory, though the rename of SUB within A below succeeds. None of these
  // may change anything, since the steps after the loop use the same files.
  for (const Refusal r : {Refusal{"\\A\\NONE.TXT", "\\A\\X.TXT", DosError::kFileNotFound},
                          Refusal{"\\NODIR\\FILE.TXT", "\\A\\X.TXT", DosError::kPathNotFound},
                          Refusal{"\\A\\FILE.TXT", "\\NODIR\\X.TXT", DosError::kPathNotFound},
                          Refusal{"\\A\\FILE.TXT", "\\A\\TWO.TXT", DosError::kAccessDenied},
                          Refusal{"\\A\\FILE.TXT", "\\A\\FILE.TXT", DosError::kAccessDenied},
                          Refusal{"\\A\\SUB", "\\B\\SUB", DosError::kAccessDenied}}) {
    SCOPED_TRACE(std::string(r.from) + " to " + r.to);
    EXPECT_EQ(Rename(*volume, r.from, r.to), pc::fat::Status::Refused(r.error));
  }
  EXPECT_TRUE(Rename(*volume, "\\A\\SUB", "\\A\\SUB2").Ok());
  // An open file keeps working under its new name in its new directory.
  auto file = Open(*volume, "\\A\\FILE.TXT");
  ASSERT_TRUE(file.Ok());
  EXPECT_TRUE(Rename(*volume, "\\A\\FILE.TXT", "\\B\\MOVED.TXT").Ok());
  // "hello" is 5 bytes long, so writing at 5 appends. The handle was opened under the old path,
  // and the text can reach MOVED.TXT only if the rename kept the open file tied to its moved
  // entry.
  EXPECT_EQ(WriteText(*volume, file.value, 5, " world"), 6u);
  EXPECT_TRUE(volume->Close(file.value).Ok());
  Done(volume);
  EXPECT_EQ(image.Get("/B/MOVED.TXT"), "hello world");
  EXPECT_FALSE(image.Exists("/A/FILE.TXT"));
  EXPECT_TRUE(image.Exists("/A/SUB2"));
  EXPECT_EQ(image.Get("/A/TWO.TXT"), "two");
}

TEST_F(Operations, DirectoriesGrowAndAFullRootRefuses) {
  TestImage& image = Make({"grow", 12, 1440});
  ASSERT_TRUE(image.MakeDirectory("/SUB"));
  auto volume = Mount(image);
  // 40 files and the two dot entries take three clusters of 16 entries.
  for (int i = 0; i < 40; ++i) {
    auto created = Create(*volume, "\\SUB\\F" + std::to_string(i) + ".TXT", 0);
    ASSERT_TRUE(created.Ok()) << i << " " << Describe(created.status);
    EXPECT_EQ(WriteText(*volume, created.value, 0, std::to_string(i)), std::to_string(i).size());
    EXPECT_TRUE(volume->Close(created.value).Ok());
  }
  // Attributes 0 leave out the two dot entries, so the files alone are counted.
  EXPECT_EQ(Found(*volume, "\\SUB\\*.*", 0).size(), 40u);
  // The root of a floppy holds 224 entries and cannot grow; SUB takes one.
  int created = 0;
  // The loop has no bound of its own and ends when the root refuses a file; created then holds the
  // number that went in.
  for (;; ++created) {
    auto file = Create(*volume, "\\R" + std::to_string(created), 0);
    if (!file.Ok()) {
      // The refusal must be the one for a directory without room, so that no other error can end
      // the loop unnoticed.
      EXPECT_EQ(file.status, pc::fat::Status::Refused(DosError::kCannotMakeEntry));
      break;
    }
    EXPECT_TRUE(volume->Close(file.value).Ok());
  }
  // 224 entries less the one for SUB leave 223, named R0 to R222.
  EXPECT_EQ(created, 223);
  Done(volume);
  EXPECT_EQ(image.Get("/SUB/F39.TXT"), "39");
  EXPECT_TRUE(image.Exists("/R222"));
}

TEST_F(Operations, SizesShrinkGrowAndFillGapsWithZeros) {
  TestImage& image = Make({"sizes", 12, 1440});
  ASSERT_TRUE(image.Put("/DATA.BIN", std::string(5000, 'd')));
  auto volume = Mount(image);
  const uint32_t freeBefore = volume->GetFreeSpace().freeClusters;
  auto file = Open(*volume, "\\DATA.BIN");
  ASSERT_TRUE(file.Ok());
  EXPECT_TRUE(volume->SetSize(file.value, 1000).Ok());
  // 5000 bytes fill 10 clusters of 512 and 1000 bytes need 2, so 8 come back.
  EXPECT_EQ(volume->GetFreeSpace().freeClusters, freeBefore + 8);
  EXPECT_EQ(volume->Write(file.value, 3000, nullptr, 0).value, 0u);  // grows to 3000
  // This starts 1000 bytes past the end, so the gap from 3000 to 3999 has to be filled as well.
  EXPECT_EQ(WriteText(*volume, file.value, 4000, "XY"), 2u);
  EXPECT_EQ(volume->Size(file.value), 4002u);
  uint8_t back[4100];
  // The buffer is larger than the file, and the read must stop at the file's end, after 4002
  // bytes.
  EXPECT_EQ(volume->Read(file.value, 0, back, sizeof back).value, 4002u);
  EXPECT_TRUE(volume->Close(file.value).Ok());
  Done(volume);
  // Bytes 1000 to 1023 lie in the second cluster, which the file kept when it shrank and which
  // still held 'd' there. They come out as zeros only if growing clears them.
  const std::string expected = std::string(1000, 'd') + std::string(3000, '\0') + "XY";
  EXPECT_EQ(Text(back, 4002), expected);
  EXPECT_EQ(image.Get("/DATA.BIN"), expected);
  // Creating it again cuts it to nothing and gives every cluster back.
  volume = Mount(image);
  auto again = Create(*volume, "\\DATA.BIN", 0);
  ASSERT_TRUE(again.Ok());
  EXPECT_EQ(volume->Size(again.value), 0u);
  // freeBefore was counted while the file held its first 10 clusters, so an empty file leaves 10
  // more than that.
  EXPECT_EQ(volume->GetFreeSpace().freeClusters, freeBefore + 10);
  EXPECT_TRUE(volume->Close(again.value).Ok());
  Done(volume);
  EXPECT_EQ(image.Get("/DATA.BIN"), "");
}

TEST_F(Operations, AFullVolumeWritesToTheEndOfItsLastCluster) {
  TestImage& image = Make({"full", 12, 1440});
  uint32_t freeClusters = 0;
  {
    auto volume = Mount(image);
    freeClusters = volume->GetFreeSpace().freeClusters;
  }
  // The filler's length is a whole number of clusters, so exactly three stay free.
  ASSERT_TRUE(image.Put("/FILLER.BIN", std::string(size_t{freeClusters - 3} * 512, 'f')));
  auto volume = Mount(image);
  ASSERT_EQ(volume->GetFreeSpace().freeClusters, 3u);
  auto file = Create(*volume, "\\LAST.BIN", 0);
  ASSERT_TRUE(file.Ok());
  // From byte 100 on, three clusters hold 1436 of the 5000 bytes.
  EXPECT_EQ(WriteText(*volume, file.value, 100, std::string(5000, 'x')), 1436u);
  // 1536 is the end of the third cluster. Nothing fits there, and the answer is a count of 0 with
  // an Ok status, which WriteText checks.
  EXPECT_EQ(WriteText(*volume, file.value, 1536, "more"), 0u);
  EXPECT_EQ(volume->GetFreeSpace().freeClusters, 0u);
  // An empty file needs an entry in the root but no cluster, so it can still be made on a full
  // volume.
  EXPECT_EQ(Create(*volume, "\\OTHER.BIN", 0).Ok(), true);
  Done(volume);
  EXPECT_EQ(image.Get("/LAST.BIN"), std::string(100, '\0') + std::string(1436, 'x'));
  EXPECT_EQ(image.Get("/OTHER.BIN"), "");
}

TEST_F(Operations, CreatedAndWrittenFilesGetTheClockAndTheArchiveBit) {
  TestImage& image = Make({"stamps", 12, 1440});
  ASSERT_TRUE(image.Put("/OLD.TXT", "old"));
  ASSERT_TRUE(image.Put("/LOCKED.TXT", "locked"));
  // The bit is cleared first, so that finding it set at the end shows that the write set it.
  ASSERT_TRUE(image.SetAttributes("-a", "/OLD.TXT"));
  ASSERT_TRUE(image.SetAttributes("+r", "/LOCKED.TXT"));
  auto volume = Mount(image);
  auto created = Create(*volume, "\\NEW.TXT", 0x01 | 0x02);
  ASSERT_TRUE(created.Ok());
  // The creating handle writes a read-only file all the same.
  EXPECT_EQ(WriteText(*volume, created.value, 0, "new"), 3u);
  EXPECT_TRUE(volume->Close(created.value).Ok());
  auto old = Open(*volume, "\\OLD.TXT");
  ASSERT_TRUE(old.Ok());
  EXPECT_EQ(WriteText(*volume, old.value, 3, "er"), 2u);
  EXPECT_TRUE(volume->Close(old.value).Ok());
  // Create makes plain files only: a label (08h) or directory (10h) attribute is refused, and so
  // is cutting down an existing read-only file.
  EXPECT_EQ(Create(*volume, "\\LABEL", 0x08).status.Error(), DosError::kAccessDenied);
  EXPECT_EQ(Create(*volume, "\\DIR", 0x10).status.Error(), DosError::kAccessDenied);
  EXPECT_EQ(Create(*volume, "\\LOCKED.TXT", 0).status.Error(), DosError::kAccessDenied);
  auto entry = Find(*volume, "\\NEW.TXT");
  ASSERT_TRUE(entry.Ok());
  EXPECT_EQ(entry.value.time, TestStamp().time);
  EXPECT_EQ(entry.value.date, TestStamp().date);
  // Copied while the volume is mounted, because the entry's bytes are read from the image after
  // the unmount.
  const pc::fat::EntryPlace place = entry.value.place;
  Done(volume);
  // The creation stamp too, in the entry's own bytes.
  const std::string raw = image.Bytes().substr(place.sector * 512 + place.offset, 32);
  // The stamps are stored low byte first. Each char is cast to uint8_t before the bytes are
  // joined, since a signed char of 80h or more would spread its sign over the high byte.
  EXPECT_EQ(static_cast<uint8_t>(raw[0x0E]) | static_cast<uint8_t>(raw[0x0F]) << 8,
            TestStamp().time);
  EXPECT_EQ(static_cast<uint8_t>(raw[0x10]) | static_cast<uint8_t>(raw[0x11]) << 8,
            TestStamp().date);
  // Read-only and hidden were asked for; the archive bit was added by the volume.
  EXPECT_EQ(image.Attributes("/NEW.TXT"), "AHR");
  EXPECT_EQ(image.Attributes("/OLD.TXT"), "A");
  EXPECT_EQ(image.Get("/OLD.TXT"), "older");
  EXPECT_NE(image.Listing("/").find("OLD      TXT         5 2024-05-17  10:20"), std::string::npos)
      << image.Listing("/");
}

TEST_F(Operations, AFileOpenTwiceIsOneFile) {
  TestImage& image = Make({"shared", 12, 1440});
  ASSERT_TRUE(image.Put("/SHARED.TXT", "abc"));
  auto volume = Mount(image);
  auto writer = Open(*volume, "\\SHARED.TXT");
  // The lower-case path must lead to the same open file and not to a second view of it.
  auto reader = Open(*volume, "\\shared.txt");
  ASSERT_TRUE(writer.Ok() && reader.Ok());
  EXPECT_EQ(WriteText(*volume, writer.value, 3, "def"), 3u);
  uint8_t back[16];
  // The reader was opened when the file had 3 bytes. It sees 6 before any close or sync, so the
  // size has to be shared between the handles.
  EXPECT_EQ(volume->Read(reader.value, 0, back, sizeof back).value, 6u);
  EXPECT_EQ(Text(back, 6), "abcdef");
  // The delete is refused while handles are open and goes through below once both are closed.
  EXPECT_EQ(Delete(*volume, "\\SHARED.TXT"), pc::fat::Status::Refused(DosError::kAccessDenied));
  EXPECT_TRUE(volume->Close(writer.value).Ok());
  EXPECT_TRUE(volume->Close(reader.value).Ok());
  const uint32_t freeBefore = volume->GetFreeSpace().freeClusters;
  EXPECT_TRUE(Delete(*volume, "\\SHARED.TXT").Ok());
  // Six bytes take one cluster, and the delete gives it back.
  EXPECT_EQ(volume->GetFreeSpace().freeClusters, freeBefore + 1);
  Done(volume);
  EXPECT_FALSE(image.Exists("/SHARED.TXT"));
}

TEST_F(Operations, FreeSpaceIsWhatTheFatSays) {
  for (const ImageShape& shape :
       {ImageShape{"free12", 12, 1440}, ImageShape{"free32", 32, 40000, 512, 1}}) {
    SCOPED_TRACE(shape.name);
    TestImage& image = Make(shape);
    ASSERT_TRUE(image.Put("/SOME.BIN", std::string(70000, 's')));
    auto volume = Mount(image);
    const pc::fat::FreeSpace space = volume->GetFreeSpace();
    EXPECT_EQ(space.bytesPerSector, 512u);
    std::string shown = image.Listing("/");
    // The listing ends with a line of digits in groups, such as "1 386 496 bytes free". The text
    // is cut before the words, the last line is kept and its spaces are dropped, which leaves
    // 1386496.
    shown = shown.substr(0, shown.find(" bytes free"));
    shown = shown.substr(shown.find_last_of('\n') + 1);
    std::erase(shown, ' ');
    // The cluster count is widened first, so the product is worked out in 64 bits.
    EXPECT_EQ(uint64_t{space.freeClusters} * space.sectorsPerCluster * space.bytesPerSector,
              std::stoull(shown));
  }
}

}  // namespace
}  // namespace vorla_test::fat
