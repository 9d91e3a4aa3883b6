/*
 * Holds one handle to the decoder key, opened or created at construction, and every read and write
 * below goes through it.
 */
#include "common/decoder_key.h"

namespace common {

DecoderKey::DecoderKey() : key_(OpenMachineKey(kDecoderKeyPath, true)) {}

std::string DecoderKey::Surface() const {
  std::string surface;
  // When the value cannot be read, the empty default is returned.
  ReadKeyString(key_.get(), decoder::kSurface, &surface, kDecoderSurfaceBuffer, "");
  return surface;
}

void DecoderKey::SetSurface(std::string_view surface) {
  WriteKeyString(key_.get(), decoder::kSurface, surface);
}

void DecoderKey::SetTestmode(bool testing) {
  WriteKeyDword(key_.get(), decoder::kTestmode, testing ? 1 : 0);
}

void DecoderKey::SetConfigFile(std::string_view path) {
  WriteKeyString(key_.get(), decoder::kConfigFile, path);
}

}  // namespace common
