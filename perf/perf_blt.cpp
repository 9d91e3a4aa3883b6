// The emulated display adapter's Blit: a 352 x 288 picture in each source format the default
// board offers, drawn onto a 16-bit 5-6-5 primary at 352 x 288 and stretched to 1024 x 768,
// nearest, against two references measured in the same run:
//   copy    - a plain copy of the destination rectangle (memcpy of its rows);
//   library - the same work done by one direct library call: sws_scale (SWS_POINT) for the
//             converting sources, pixman (pixman_blt, or a nearest composite) for 5-6-5.
// Each iteration times the Blit and both references one after the other (each on a second run,
// with warm caches), so that all three see the same load on the machine; the summary after the
// run gives their medians and the ratios:
// "vs copy" for the same-format source, "vs library" for the converting ones.
#include <benchmark/benchmark.h>
#include <pixman.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ddraw/pixels.h"
#include "support/ddraw_helpers.h"

namespace {

using testsupport::FourCC;
using testsupport::Rgb;
ddraw::DDPIXELFORMAT Pal8() {
  return testsupport::Palette(8);
}

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 352, kHeight = 288;

struct Source {
  const char* name;
  ddraw::DDPIXELFORMAT format;
  AVPixelFormat av;  // what swscale calls it
};

const Source kSources[] = {
    {"YUY2", FourCC("YUY2"), AV_PIX_FMT_YUYV422},
    {"UYVY", FourCC("UYVY"), AV_PIX_FMT_UYVY422},
    {"5R6G5B", Rgb(16, 0xF800, 0x07E0, 0x001F), AV_PIX_FMT_RGB565LE},
    {"1X5R5G5B", Rgb(16, 0x7C00, 0x03E0, 0x001F), AV_PIX_FMT_RGB555LE},
    {"8R8G8B", Rgb(24, 0xFF0000, 0xFF00, 0xFF), AV_PIX_FMT_BGR24},
    {"8X8R8G8B", Rgb(32, 0xFF0000, 0xFF00, 0xFF), AV_PIX_FMT_BGR0},
    {"PAL8", Pal8(), AV_PIX_FMT_PAL8},
};

struct Size {
  const char* name;
  int width, height;
};
const Size kSizes[] = {{"352x288", kWidth, kHeight}, {"1024x768", 1024, 768}};

// An image with its own 64-byte aligned memory.
struct Picture {
  std::vector<uint8_t> memory;
  adapter::Image image;
  Picture(const ddraw::DDPIXELFORMAT& format, int width, int height) {
    image.format = adapter::PixelFormat::From(format);
    image.width = width;
    image.height = height;
    image.pitch = adapter::MinimumPitch(image.format, width, 64);
    memory.assign(static_cast<size_t>(image.pitch) * height + 64, 0);
    auto base = reinterpret_cast<uintptr_t>(memory.data());
    image.data = memory.data() + ((64 - base % 64) % 64);
  }
};

const std::vector<uint32_t>& Palette() {
  static const std::vector<uint32_t> palette = [] {
    std::vector<uint32_t> p(256);
    for (int i = 0; i < 256; ++i) p[i] = i | (255 - i) << 8 | (i * 7 & 255) << 16;
    return p;
  }();
  return palette;
}

// A test picture: smooth colour gradients in the source's format.
Picture MakeSource(const Source& s) {
  Picture p(s.format, kWidth, kHeight);
  p.image.palette = Palette().data();
  bool palette = s.av == AV_PIX_FMT_PAL8;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint32_t colour = (x * 255 / kWidth) | (y * 255 / kHeight) << 8 | ((x + y) & 255) << 16;
      adapter::WritePixel(p.image, x, y,
                          palette ? static_cast<uint32_t>((x + y) & 255)
                                  : adapter::PixelFromColour(p.image, colour));
    }
  }
  return p;
}

Picture& Primary() {
  static Picture primary(Rgb(16, 0xF800, 0x07E0, 0x001F), 1024, 768);
  return primary;
}

struct Figures {
  double blit = 0, copy = 0, library = 0;  // medians, microseconds
  const char* library_name = "";
};

std::map<std::string, Figures>& Results() {
  static std::map<std::string, Figures> results;
  return results;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Runs the work once to bring its pictures into the caches, then times a second run; so each
// of the three sees the same cache state, whatever ran before it.
template <typename Work>
double Time(Work work) {
  work();
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BenchBlit(benchmark::State& state, const Source& source, const Size& size) {
  Picture src = MakeSource(source);
  Picture other(Rgb(16, 0xF800, 0x07E0, 0x001F), 1024, 768);
  adapter::Image& dst = Primary().image;
  const ddraw::RECT to{0, 0, size.width, size.height}, from{0, 0, kWidth, kHeight};
  const bool sameFormat = source.av == AV_PIX_FMT_RGB565LE;

  // The reference: one sws_scale, or for 5-6-5 one pixman call.
  SwsContext* context = nullptr;
  pixman_image_t* from565 = nullptr;
  pixman_image_t* to565 = nullptr;
  std::vector<uint32_t> swsPalette(256);
  if (sameFormat) {
    from565 =
        pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                 reinterpret_cast<uint32_t*>(src.image.data), src.image.pitch);
    to565 = pixman_image_create_bits(PIXMAN_r5g6b5, 1024, 768,
                                     reinterpret_cast<uint32_t*>(dst.data), dst.pitch);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kWidth) / size.width),
                                pixman_double_to_fixed(double(kHeight) / size.height));
    pixman_image_set_transform(from565, &t);
    pixman_image_set_filter(from565, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(from565, PIXMAN_REPEAT_PAD);
  } else {
    context = sws_getCachedContext(nullptr, kWidth, kHeight, source.av, size.width, size.height,
                                   AV_PIX_FMT_RGB565LE, SWS_POINT, nullptr, nullptr, nullptr);
    for (int i = 0; i < 256; ++i) {
      uint32_t c = Palette()[i];
      swsPalette[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
  }
  const uint8_t* in[4] = {src.image.data, reinterpret_cast<const uint8_t*>(swsPalette.data())};
  int inStride[4] = {src.image.pitch, 4};
  uint8_t* out[4] = {dst.data};
  int outStride[4] = {dst.pitch};
  auto library = [&] {
    if (context != nullptr) {
      sws_scale(context, in, inStride, 0, kHeight, out, outStride);
    } else if (size.width == kWidth) {
      pixman_blt(reinterpret_cast<uint32_t*>(src.image.data), reinterpret_cast<uint32_t*>(dst.data),
                 src.image.pitch / 4, dst.pitch / 4, 16, 16, 0, 0, 0, 0, kWidth, kHeight);
    } else {
      pixman_image_composite32(PIXMAN_OP_SRC, from565, nullptr, to565, 0, 0, 0, 0, 0, 0, size.width,
                               size.height);
    }
  };
  auto copy = [&] {
    for (int y = 0; y < size.height; ++y) {
      std::memcpy(dst.data + y * dst.pitch, other.image.data + y * other.image.pitch,
                  static_cast<size_t>(size.width) * 2);
    }
  };

  std::vector<double> blits, copies, libraries;
  bool ok = context != nullptr || sameFormat;
  for (auto _ : state) {
    double blit = Time([&] { ok = adapter::Blit(dst, to, src.image, from, {}) && ok; });
    state.SetIterationTime(blit / 1e6);
    blits.push_back(blit);
    libraries.push_back(Time(library));
    copies.push_back(Time(copy));
    benchmark::ClobberMemory();
  }
  sws_freeContext(context);
  if (from565 != nullptr) pixman_image_unref(from565);
  if (to565 != nullptr) pixman_image_unref(to565);
  if (!ok) {
    state.SkipWithError("the Blit or the reference failed");
    return;
  }
  Figures f{Median(blits), Median(copies), Median(libraries), sameFormat ? "pixman" : "swscale"};
  state.counters["vs_copy"] = f.blit / f.copy;
  state.counters["vs_library"] = f.blit / f.library;
  Results()[std::string(source.name) + " " + size.name] = f;
}

void Register() {
  for (const Size& size : kSizes) {
    for (const Source& source : kSources) {
      benchmark::RegisterBenchmark((std::string("Blit/") + source.name + "/" + size.name).c_str(),
                                   BenchBlit, source, size)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-10s %-9s %9s %9s %9s %-8s %8s %10s\n", "source", "size", "blit us", "copy us",
              "lib us", "library", "vs copy", "vs library");
  for (const Size& size : kSizes) {
    for (const Source& source : kSources) {
      auto found = Results().find(std::string(source.name) + " " + size.name);
      if (found == Results().end()) continue;
      const Figures& f = found->second;
      std::printf("%-10s %-9s %9.1f %9.1f %9.1f %-8s %7.2fx %9.2fx\n", source.name, size.name,
                  f.blit, f.copy, f.library, f.library_name, f.blit / f.copy, f.blit / f.library);
    }
  }
  return 0;
}
