// A test with images made by mkfs.fat: skipped without the FAT tools, and
// every image it made checked clean by fsck.fat at its end.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>

#include "platform/pc/drives/fat/engine_rig.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace vorla_test::fat {

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  void TearDown() override {
    for (const TestImage& image : images_) {
      if (unchecked_.count(image.Path()) != 0) continue;
      EXPECT_EQ(image.CheckerFindings(), std::vector<std::string>{}) << image.Shape().name;
    }
  }

  // A new image, checked at the end of the test.
  TestImage& Make(const ImageShape& shape) {
    std::optional<TestImage> image = TestImage::Make(shape, dir_.Path());
    EXPECT_TRUE(image) << shape.name;
    images_.push_back(image.value_or(TestImage{}));
    return images_.back();
  }

  // Leaves an image out of the check at the end (one damaged on purpose).
  void Unchecked(const TestImage& image) { unchecked_.insert(image.Path()); }

  vorla_test::TempDir dir_;
  std::list<TestImage> images_;
  std::set<std::string> unchecked_;
};

}  // namespace vorla_test::fat
