// The decoder driver's registry key (kDecoderKeyPath under HKEY_LOCAL_MACHINE) and its three
// values: the program publishes its configuration file and whether it is testing the decoder,
// and tells the driver which surface type to show its pictures on. The driver reads them; the
// program reads back only "Surface".
//
// A DecoderKey opens the key (creating it when missing) for as long as it lives, so a caller
// that touches one value writes `common::DecoderKey().SetSurface(name)`: the key is opened and
// closed again at once. A key that cannot be opened is not reported: its reads give the empty
// text and its writes do nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/settings.h"

#include "platform/abi/mpeg_driver.h"

namespace common {

inline constexpr char kDecoderKeyPath[] = VIDPROBE_DECODER_KEY;

namespace decoder {
inline constexpr char kConfigFile[] = VIDPROBE_DECODER_CONFIG_FILE;  // REG_SZ
inline constexpr char kTestmode[] = VIDPROBE_DECODER_TESTMODE;       // REG_DWORD, 1 while testing
inline constexpr char kSurface[] = VIDPROBE_DECODER_SURFACE;         // REG_SZ, a surface type name
}  // namespace decoder

// "Surface" is read into 20 characters with its terminating zero.
inline constexpr size_t kDecoderSurfaceBuffer = 20;

class DecoderKey {
 public:
  DecoderKey();
  bool IsOpen() const { return key_ != nullptr; }

  // The surface type name, at most kDecoderSurfaceBuffer - 1 characters. Empty when the value is
  // missing, not a string or too long for the buffer (a cut name would name another type).
  std::string Surface() const;
  void SetSurface(std::string_view surface);
  void SetTestmode(bool testing);
  void SetConfigFile(std::string_view path);

 private:
  KeyPtr key_;
};

}  // namespace common
