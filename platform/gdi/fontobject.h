// The object behind a font handle and the realisation of the font selected
// into a device context.
#pragma once

#include <memory>

#include "platform/gdi/fontengine.h"
#include "platform/gdi/objects.h"

namespace gdi {

class DeviceContext;

class FontObject : public GdiObject {
public:
    FontObject() : GdiObject(ObjKind::Font) {}
    int Describe(int size, void* out) const override;
    LOGFONT logFont;
};

FontObject* LookupFont(uint16_t handle);

// The logical font selected into the context (the stock system font when the
// selection is not a font), as the context's recorder tracks it for a
// metafile context.
LOGFONT SelectedLogFont(DeviceContext& dc);

// The selected font realised at the context's scale: heights and widths
// mapped from logical to device units.
std::shared_ptr<gdi::RealizedFont> RealizeSelectedFont(DeviceContext& dc);

}  // namespace gdi
