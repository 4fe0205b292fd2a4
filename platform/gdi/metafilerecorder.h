// The recorder behind a metafile context: every call made on the context
// becomes a record; objects get creation records the first time they are
// selected (and again when the handle names a changed object).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/metafileformat.h"

namespace gdi {

class MetaRecorder : public MetafileRecorder {
public:
    MetaRecorder();
    ~MetaRecorder() override;
    MetaRecorder(const MetaRecorder&) = delete;
    MetaRecorder& operator=(const MetaRecorder&) = delete;

    // The object is being deleted: a DELETEOBJECT record frees its slot.
    void ObjectDeleted(HGDIOBJ obj);

    bool Record(WORD function, std::span<const int16_t> params) override;
    LRESULT RecordObjects(WORD function, std::span<const HGDIOBJ> objects, std::span<const int16_t> params) override;
    bool RecordDib(WORD function, std::span<const int16_t> params, std::span<const uint8_t> packedDib) override;

    // A record whose parameters are given as bytes (padded to a word).
    bool RecordBytes(WORD function, std::span<const uint8_t> params);

    // What the context has selected, as the recording sees it.
    HFONT SelectedFont() const { return HFONT(m_selected[kFont].value); }

    // The finished metafile: header, records, end record.
    std::vector<uint8_t> Finish(WORD type);

    // The file the metafile goes to when closed (host path), or empty.
    std::string fileName;

private:
    enum Slot { kPen, kBrush, kFont, kPalette, kSlotKinds };
    struct Known {
        int slot;
        std::vector<uint8_t> creation;  // the creation record's function and parameters
    };

    // The slot of an object, writing its creation record when needed; -1 when
    // the object cannot be recorded.
    int SlotFor(HGDIOBJ obj);
    bool CreationRecord(GdiObject* obj, std::vector<uint8_t>& out);
    int FreeSlot();

    std::vector<uint8_t> m_records;
    DWORD m_maxRecord = 0;
    std::vector<bool> m_slotUsed;
    std::map<uint16_t, Known> m_known;  // by object handle
    HGDIOBJ m_selected[kSlotKinds];
};

MetaRecorder* RecorderOf(DeviceContext& dc);

}  // namespace gdi
