// The DirectDraw palette: its entries, and the screen's colours when it is the primary's.
#include <algorithm>

#include "ddraw/objects.h"
#include "ddraw/objects_internal.h"

namespace adapter {

using namespace ddraw;

// entries must hold size values; colours_ keeps each with its top byte cleared, e.g. 0x04FF8000
// becomes 0x00FF8000, and the palette enters the adapter's list until its destructor removes it.
Palette::Palette(std::shared_ptr<Adapter> adapter, int size, const uint32_t* entries)
    : adapter_(std::move(adapter)),
      entries_(entries, entries + size),
      colours_(static_cast<size_t>(size)) {
  for (int i = 0; i < size; ++i) colours_[i] = entries_[i] & 0x00FFFFFFu;
  adapter_->palettes.push_back(this);
}

Palette::~Palette() {
  Adapter::Remove(adapter_->palettes, this);
}

DWORD Palette::AddRef() {
  return AddRefOf(refs_);
}
DWORD Palette::Release() {
  // The last Release deletes the palette, and its destructor takes it off the adapter's list.
  return ReleaseOf(refs_, [this] { delete this; });
}

HRESULT Palette::GetEntries(DWORD flags, DWORD base, DWORD count, uint32_t* entries) {
  return Guarded([&]() -> HRESULT {
    // base may equal the size only with a count of 0; comparing count with size - base keeps base
    // + count from overflowing.
    if (entries == nullptr || base > entries_.size() || count > entries_.size() - base) {
      return DDERR_INVALIDPARAMS;
    }
    std::copy_n(entries_.begin() + base, count, entries);
    return DD_OK;
  });
}

HRESULT Palette::SetEntries(DWORD flags, DWORD base, DWORD count, const uint32_t* entries) {
  return Guarded([&]() -> HRESULT {
    if (entries == nullptr || base > entries_.size() || count > entries_.size() - base) {
      return DDERR_INVALIDPARAMS;
    }
    for (DWORD i = 0; i < count; ++i) {
      entries_[base + i] = entries[i];
      colours_[base + i] = entries[i] & 0x00FFFFFFu;
    }
    // When this is the screen's palette, the adapter takes it again so the screen shows the new
    // colours.
    if (adapter_->screenPalette() == this) {
      adapter_->AttachScreenPalette(this);
      NoteScreenChange();
    }
    return DD_OK;
  });
}

}  // namespace adapter
