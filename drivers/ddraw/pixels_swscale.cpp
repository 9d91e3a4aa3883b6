// The libswscale path of the pixel work: conversions and scaling with packed YUV on either side,
// the packed RGB pairs swscale converts fastest, and images pixman cannot take. Scaling filters:
// no filter, SWS_POINT; both filters, SWS_BILINEAR. One filter: swscale leaves a direction that
// is not scaled alone whatever the flag, so one pass with SWS_BILINEAR serves when the other
// direction keeps its size; otherwise two passes, the first scaling only the width with the
// horizontal filter's flag, the second only the height with the vertical filter's flag, through
// an 8-bit intermediate (the destination's packed YUV format, or 32-bit RGB). A palette source
// is read as PAL8 (4-bit indexes widened to 8 first); layouts only pixman knows, and palette
// destinations, go through 32-bit RGB.
#include "ddraw/pixels_internal.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cstring>

namespace adapter::pixel_work {
namespace {

// swscale contexts kept per thread, the least recently used one replaced.
class ContextCache {
 public:
  ~ContextCache() {
    for (Slot& s : slots_) sws_freeContext(s.context);
  }
  SwsContext* Get(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df, int flags) {
    Slot* victim = &slots_[0];
    for (Slot& s : slots_) {
      if (s.context != nullptr && s.sw == sw && s.sh == sh && s.sf == sf && s.dw == dw &&
          s.dh == dh && s.df == df && s.flags == flags) {
        s.used = ++clock_;
        return s.context;
      }
      if (s.used < victim->used) victim = &s;
    }
    sws_freeContext(victim->context);
    *victim = Slot{sw, sh, sf, dw, dh, df, flags, Create(sw, sh, sf, dw, dh, df, flags), ++clock_};
    if (victim->context == nullptr) victim->used = 0;
    return victim->context;
  }

 private:
  // Ordered dithering is what swscale does for 16-bit RGB anyway; asking for it keeps swscale
  // from switching RGB sources to full chroma interpolation, which most of the adapter's RGB
  // layouts lack (swscale would warn and fall back).
  static SwsContext* Create(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df,
                            int flags) {
    SwsContext* context = sws_alloc_context();
    if (context == nullptr) return nullptr;
    if (av_opt_set_int(context, "srcw", sw, 0) < 0 || av_opt_set_int(context, "srch", sh, 0) < 0 ||
        av_opt_set_int(context, "src_format", sf, 0) < 0 ||
        av_opt_set_int(context, "dstw", dw, 0) < 0 || av_opt_set_int(context, "dsth", dh, 0) < 0 ||
        av_opt_set_int(context, "dst_format", df, 0) < 0 ||
        av_opt_set_int(context, "sws_flags", flags, 0) < 0 ||
        av_opt_set(context, "sws_dither", "bayer", 0) < 0 ||
        sws_init_context(context, nullptr, nullptr) < 0) {
      sws_freeContext(context);
      return nullptr;
    }
    return context;
  }
  struct Slot {
    int sw = 0, sh = 0;
    AVPixelFormat sf = AV_PIX_FMT_NONE;
    int dw = 0, dh = 0;
    AVPixelFormat df = AV_PIX_FMT_NONE;
    int flags = 0;
    SwsContext* context = nullptr;
    uint64_t used = 0;
  };
  std::array<Slot, 8> slots_{};
  uint64_t clock_ = 0;
};

thread_local ContextCache tContexts;

// A picture as swscale takes it.
struct SwsPicture {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  uint8_t* data = nullptr;  // the first plane, writable (destinations)
  bool staged = false;      // a 32-bit RGB picture that FinishDestination brings into the image
};

bool Scale(const SwsPicture& in, int sw, int sh, const SwsPicture& out, int dw, int dh, int flags) {
  SwsContext* context = tContexts.Get(sw, sh, in.format, dw, dh, out.format, flags);
  if (context == nullptr) return false;
  uint8_t* dst[4] = {out.data, nullptr, nullptr, nullptr};
  int dstStride[4] = {out.strides[0], 0, 0, 0};
  return sws_scale(context, in.planes, in.strides, 0, sh, dst, dstStride) == dh;
}

// The source region [x0, x0 + w) x [y0, y0 + h) as swscale reads it.
bool PrepareSource(const Image& src, const Traits& traits, int x0, int y0, int w, int h,
                   SwsPicture& in) {
  Layout layout = src.format.layout;
  if (IsPalette(layout)) {
    int pitch = AlignedPitch(w);
    uint8_t* buffer = tSourceScratch.Get(static_cast<size_t>(pitch) * h + 1024);
    if (buffer == nullptr) return false;
    auto* table = reinterpret_cast<uint32_t*>(buffer);
    ArgbPalette(src, table);
    if (layout == Layout::Palette8) {
      in.planes[0] = src.data + static_cast<ptrdiff_t>(y0) * src.pitch + x0;
      in.strides[0] = src.pitch;
    } else {
      ExpandIndexes(src, x0, y0, w, h, buffer + 1024, pitch);
      in.planes[0] = buffer + 1024;
      in.strides[0] = pitch;
    }
    in.planes[1] = buffer;
    in.strides[1] = 4;
    in.format = AV_PIX_FMT_PAL8;
    return true;
  }
  if (traits.av != AV_PIX_FMT_NONE) {
    in.format = traits.av;
    in.planes[0] = src.data + static_cast<ptrdiff_t>(y0) * src.pitch + x0 * traits.bytes;
    in.strides[0] = src.pitch;
    return true;
  }
  // A layout only pixman knows: to 32-bit RGB first.
  if (!PixmanCompatible(src)) return false;
  int pitch = AlignedPitch(w * 4);
  uint8_t* buffer = tSourceScratch.Get(static_cast<size_t>(pitch) * h);
  if (buffer == nullptr) return false;
  if (!PixmanConvert(PixmanOf(src, traits.pixman), x0, y0, {PIXMAN_x8r8g8b8, w, h, pitch, buffer},
                     0, 0, w, h)) {
    return false;
  }
  in.format = AV_PIX_FMT_BGR0;
  in.planes[0] = buffer;
  in.strides[0] = pitch;
  return true;
}

// Where swscale writes the destination region: the image itself, or a 32-bit RGB picture that
// FinishDestination then brings into the image.
bool PrepareDestination(Image& dst, const Traits& traits, int x0, int y0, int w, int h,
                        SwsPicture& out) {
  if (!IsPalette(dst.format.layout) && traits.av != AV_PIX_FMT_NONE) {
    out.format = traits.av;
    out.data = dst.data + static_cast<ptrdiff_t>(y0) * dst.pitch + x0 * traits.bytes;
    out.strides[0] = dst.pitch;
    return true;
  }
  if (!IsPalette(dst.format.layout) && !PixmanCompatible(dst)) return false;
  int pitch = AlignedPitch(w * 4);
  out.data = tDestScratch.Get(static_cast<size_t>(pitch) * h);
  if (out.data == nullptr) return false;
  out.staged = true;
  out.format = AV_PIX_FMT_BGR0;
  out.strides[0] = pitch;
  return true;
}

bool FinishDestination(Image& dst, const Traits& traits, int x0, int y0, int w, int h,
                       const SwsPicture& out) {
  if (!out.staged) return true;  // written in place
  if (!IsPalette(dst.format.layout)) {
    return PixmanConvert({PIXMAN_x8r8g8b8, w, h, out.strides[0], out.data}, 0, 0,
                         PixmanOf(dst, traits.pixman), x0, y0, w, h);
  }
  WriteIndexes(dst, x0, y0, w, h, out.data, out.strides[0]);
  return true;
}

// Scales with swscale, the filters as described at the top of this file.
bool SwsStretch(const SwsPicture& in, int sw, int sh, const SwsPicture& out, int dw, int dh,
                ScaleFilter filter) {
  bool h = filter.horizontal && sw != dw;
  bool v = filter.vertical && sh != dh;
  if (h == v || (h && sh == dh) || (v && sw == dw)) {
    return Scale(in, sw, sh, out, dw, dh, h || v ? SWS_BILINEAR : SWS_POINT);
  }
  SwsPicture pass;
  bool yuv = out.format == AV_PIX_FMT_YUYV422 || out.format == AV_PIX_FMT_UYVY422 ||
             out.format == AV_PIX_FMT_YVYU422;
  pass.format = yuv ? out.format : AV_PIX_FMT_BGR0;
  pass.strides[0] = AlignedPitch(dw * (yuv ? 2 : 4));
  pass.data = tPassScratch.Get(static_cast<size_t>(pass.strides[0]) * sh);
  if (pass.data == nullptr) return false;
  pass.planes[0] = pass.data;
  return Scale(in, sw, sh, pass, dw, sh, h ? SWS_BILINEAR : SWS_POINT) &&
         Scale(pass, dw, sh, out, dw, dh, v ? SWS_BILINEAR : SWS_POINT);
}

}  // namespace

bool SwsBlit(Image& dst, const Traits& dt, const Image& src, const Traits& st, const Axis& ax,
             const Axis& ay, bool unscaled, ScaleFilter filter) {
  bool sYuv = IsYuv(src.format.layout), dYuv = IsYuv(dst.format.layout);
  int dw = ax.d1 - ax.d0, dh = ay.d1 - ay.d0;
  int sx0, sx1, sy0, sy1;
  SourceSpan(ax, src.width, sYuv, sx0, sx1);
  SourceSpan(ay, src.height, false, sy0, sy1);
  if (unscaled) {  // keep one to one: the spans were whole pixels already
    sx1 = std::min(sx0 + dw, src.width);
    sy1 = std::min(sy0 + dh, src.height);
  }
  SwsPicture in, out;
  if (!PrepareSource(src, st, sx0, sy0, sx1 - sx0, sy1 - sy0, in) ||
      !PrepareDestination(dst, dt, ax.d0, ay.d0, dw, dh, out)) {
    return false;
  }
  int sw = sx1 - sx0, sh = sy1 - sy0;
  if (sYuv && !dYuv && unscaled && (sw & 1) != 0) {
    // An odd RGB width makes swscale interpolate chroma between pairs; convert the whole last
    // pair (its padding pixel included) and keep the pixels asked for.
    int bytes = out.staged ? 4 : dt.bytes;
    SwsPicture wide;
    wide.format = out.format;
    wide.strides[0] = AlignedPitch((dw + 1) * bytes);
    wide.data = tPassScratch.Get(static_cast<size_t>(wide.strides[0]) * dh);
    if (wide.data == nullptr || !Scale(in, sw + 1, sh, wide, dw + 1, dh, SWS_POINT)) return false;
    for (int y = 0; y < dh; ++y) {
      std::memcpy(out.data + static_cast<ptrdiff_t>(y) * out.strides[0],
                  wide.data + static_cast<ptrdiff_t>(y) * wide.strides[0],
                  static_cast<size_t>(dw) * bytes);
    }
    return FinishDestination(dst, dt, ax.d0, ay.d0, dw, dh, out);
  }
  return SwsStretch(in, sw, sh, out, dw, dh, filter) &&
         FinishDestination(dst, dt, ax.d0, ay.d0, dw, dh, out);
}

}  // namespace adapter::pixel_work
