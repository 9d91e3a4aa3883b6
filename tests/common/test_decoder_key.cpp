// The decoder driver's key: "Surface" read back as the MPEG dialog takes it, the three values
// written, and a key that cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/decoder_key.h"
#include "common/settings.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

namespace reg = platform::registry;

class DecoderKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(reg::CreateDatabase(), reg::kErrorSuccess); }
  // The key as the driver sees it, opened for reading only.
  common::KeyPtr DriversView() { return common::OpenMachineKey(common::kDecoderKeyPath, false); }

  testsupport::TempMachineRoot root_;
};

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST_F(DecoderKeyTest, SurfaceIsATypeNameOfAtMost19Characters) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> stored;
    std::string read;
  };
  const Case cases[] = {
      {"a type name", reg::kRegSz, Bytes("OVL_YUY2"), "OVL_YUY2"},
      {"19 characters", reg::kRegSz, Bytes("OFF_RRRRRGGGGGGBBBB"), "OFF_RRRRRGGGGGGBBBB"},
      // A cut name would name another type: a name that does not fit is none.
      {"20 characters", reg::kRegSz, Bytes("OFF_RRRRRGGGGGGBBBBB"), ""},
      {"a number", reg::kRegDword, {1, 0, 0, 0}, ""},
      {"bytes", reg::kRegBinary, Bytes("OVL_YUY2"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::DecoderKey key;
    ASSERT_TRUE(key.IsOpen());
    reg::KeyPtr raw;
    ASSERT_EQ(reg::OpenKey(common::kDecoderKeyPath, reg::Access::Write, &raw), reg::kErrorSuccess);
    ASSERT_EQ(reg::SetValue(raw.get(), "Surface", c.type, c.stored), reg::kErrorSuccess);
    EXPECT_EQ(key.Surface(), c.read);
  }
}

TEST_F(DecoderKeyTest, AMissingKeyIsCreatedAndAMissingSurfaceIsEmpty) {
  EXPECT_EQ(DriversView(), nullptr);
  EXPECT_EQ(common::DecoderKey().Surface(), "");
  EXPECT_NE(DriversView(), nullptr);
}

TEST_F(DecoderKeyTest, ValuesAreWrittenForTheDriver) {
  common::DecoderKey().SetSurface("OVL_UYVY");
  common::DecoderKey().SetConfigFile("/opt/vidprobe/VIDPROBE.INI");
  common::KeyPtr view = DriversView();
  std::string surface, config;
  common::ReadKeyString(view.get(), "Surface", &surface, 150, nullptr);
  common::ReadKeyString(view.get(), "VidprobeINIFile", &config, 255, nullptr);
  EXPECT_EQ(surface, "OVL_UYVY");
  EXPECT_EQ(config, "/opt/vidprobe/VIDPROBE.INI");
  for (bool testing : {true, false}) {
    common::DecoderKey().SetTestmode(testing);
    EXPECT_EQ(common::ReadKeyDword(view.get(), "Testmode", -1), testing ? 1 : 0);
  }
  common::DecoderKey().SetSurface("");  // the dialog's empty default goes back as it is
  EXPECT_EQ(common::DecoderKey().Surface(), "");
}

TEST(DecoderKeyFailureTest, AKeyThatCannotBeOpenedIsPassedOverSilently) {
  testsupport::TempMachineRoot root;
  std::filesystem::create_directory(root.windows() + "/SYSTEM.DAT");  // no registry can be there
  common::DecoderKey key;
  EXPECT_FALSE(key.IsOpen());
  key.SetSurface("OVL_YUY2");
  key.SetTestmode(true);
  EXPECT_EQ(key.Surface(), "");
  reg::CloseDatabase();
}

}  // namespace
