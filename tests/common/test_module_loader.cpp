/*
 * Tests GetModuleVersion and LoadModuleChecked on two fixture modules, one with version
 * information and one without. A version is packed with major in the high 16 bits and minor in the
 * low 16 bits, and build and revision are packed the same way. The fixture swaps in a message box
 * handler for each test that records text, caption and style and answers OK, so error boxes can be
 * checked without a screen; TearDown puts the previous handler back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/module_loader.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"

namespace {

// The fixture modules: VERSIONED.DRV carries version 3.10 build 7 revision 2, PLAIN.DRV none.
const std::string kVersioned = std::string(FIXTURE_MODULE_DIR) + "/VERSIONED.DRV";
const std::string kPlain = std::string(FIXTURE_MODULE_DIR) + "/PLAIN.DRV";

class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::SetMessageBoxHandler(
        [this](std::string_view text, std::string_view caption, unsigned style) {
          boxes_.push_back(std::string(text));
          styles_.push_back(style);
          captions_.push_back(std::string(caption));
          return platform::kIdOk;
        });
  }
  void TearDown() override { platform::SetMessageBoxHandler(previous_); }

  platform::MessageBoxHandler previous_;
  std::vector<std::string> boxes_;
  std::vector<std::string> captions_;
  std::vector<unsigned> styles_;
};

TEST_F(ModuleLoaderTest, GetModuleVersionReadsTheProductVersion) {
  // Presetting 99 shows that a failed read sets both outputs to 0.
  uint32_t majorMinor = 99, build = 99;
  EXPECT_EQ(common::GetModuleVersion(kVersioned, &majorMinor, &build), 1);
  // Version 3.10 packs as (3 << 16) | 10.
  EXPECT_EQ(majorMinor, (3u << 16) | 10u);
  EXPECT_EQ(build, (7u << 16) | 2u);
  EXPECT_EQ(common::GetModuleVersion(kPlain, &majorMinor, &build), 0);
  EXPECT_EQ(majorMinor, 0u);
  EXPECT_EQ(build, 0u);
  EXPECT_EQ(common::GetModuleVersion("/no/such/file.drv", &majorMinor, &build), 0);
}

TEST_F(ModuleLoaderTest, LoadsWhenTheVersionIsHighEnough) {
  struct Case {
    uint32_t minimum;
    bool loads;
  };
  // A minimum equal to or below 3.10 loads, and 3.11 or 4.0 is refused; a minimum of 0 asks for no
  // version.
  const Case cases[] = {
      {0, true},
      {(3u << 16) | 10u, true},
      {(3u << 16) | 9u, true},
      {(3u << 16) | 11u, false},
      {4u << 16, false},
  };
  for (const Case& c : cases) {
    platform::module::ModuleHandle module = common::LoadModuleChecked(kVersioned, false, c.minimum);
    EXPECT_EQ(module != nullptr, c.loads) << std::hex << c.minimum;
    // Each module that loads is freed before the next case.
    if (module) platform::module::Free(module);
  }
  EXPECT_TRUE(boxes_.empty());  // without show errors nothing is shown
}

TEST_F(ModuleLoaderTest, ErrorsAreShownOnlyWhenAsked) {
  EXPECT_EQ(common::LoadModuleChecked("/no/such/MODULE.DRV", true, 0), nullptr);
  EXPECT_EQ(common::LoadModuleChecked(kVersioned, true, (3u << 16) | 11u), nullptr);
  // A module without version information has version 0.00 and is too old for any minimum.
  EXPECT_EQ(common::LoadModuleChecked(kPlain, true, 1), nullptr);
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[0], "Error loading module /no/such/MODULE.DRV.\n\nError code: 7E");
  // The version is printed with its minor part in two digits, so the minimum (3 << 16) | 11 reads
  // 3.11.
  EXPECT_EQ(boxes_[1], "Error loading module " + kVersioned +
                           ".\n\nModule is too old:  version installed is 3.10, version "
                           "required is 3.11 or later.");
  EXPECT_EQ(boxes_[2], "Error loading module " + kPlain +
                           ".\n\nModule is too old:  version installed is 0.00, version "
                           "required is 0.01 or later.");
  // Each box is task-modal with the hand icon.
  for (unsigned style : styles_) EXPECT_EQ(style, platform::kMbTaskModal | platform::kMbIconHand);
  for (const std::string& caption : captions_) EXPECT_LE(caption.size(), 128u);
}

TEST_F(ModuleLoaderTest, WithoutAMinimumNoVersionIsNeeded) {
  platform::module::ModuleHandle module = common::LoadModuleChecked(kPlain, true, 0);
  ASSERT_NE(module, nullptr);
  platform::module::Free(module);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
