// Building DirectDraw pixel formats, holding interface references and comparing rectangles, for the
// tests and benchmarks of the display adapter and the display services.
#pragma once

#include <ostream>

#include "platform/abi/ddraw.h"

// Rectangles in expectations: compared field by field, printed as {left,top,right,bottom}. Beside
// RECT, where the comparisons of vectors of them look.
namespace ddraw {

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

}  // namespace ddraw

namespace testsupport {

inline ddraw::DDPIXELFORMAT Rgb(ddraw::DWORD bits, ddraw::DWORD r, ddraw::DWORD g, ddraw::DWORD b,
                                ddraw::DWORD x = 0) {
  ddraw::DDPIXELFORMAT f;
  f.dwSize = sizeof(f);
  f.dwFlags = ddraw::DDPF_RGB;
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  f.dwRGBAlphaBitMask = x;
  return f;
}

// code: four characters.
inline ddraw::DDPIXELFORMAT FourCC(const char* code) {
  ddraw::DDPIXELFORMAT f;
  f.dwSize = sizeof(f);
  f.dwFlags = ddraw::DDPF_FOURCC;
  f.dwFourCC = ddraw::MakeFourCC(code[0], code[1], code[2], code[3]);
  return f;
}

// bits: 8 or 4.
inline ddraw::DDPIXELFORMAT Palette(ddraw::DWORD bits) {
  ddraw::DDPIXELFORMAT f;
  f.dwSize = sizeof(f);
  f.dwFlags =
      ddraw::DDPF_RGB | (bits == 8 ? ddraw::DDPF_PALETTEINDEXED8 : ddraw::DDPF_PALETTEINDEXED4);
  f.dwRGBBitCount = bits;
  return f;
}

// Holds one reference to a DirectDraw object and releases it.
template <typename T>
class Ref {
 public:
  Ref() = default;
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T** out() {
    reset();
    return &object_;
  }
  void reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace testsupport
