// Opens a document database from bytes and works every text frame object of every page in it:
// placing, describing, the areas, copying and drawing the page. The fuzzing entry point of the
// text frame objects and the tests of damaged frames share it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pageobjects/objecttypes.h"
#include "pageobjects/pagerecord.h"
#include "pageobjects/rendercontext.h"
#include "storage/documentdatabase.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/fixed_text_server.h"
#include "text/flow/textframeobject.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"

namespace framefuzz {

constexpr LONG kRecords = 48;
constexpr int kObjects = 16;

// What the walk met: text frame objects, and pages whose drawing came to its end.
struct Result {
    int frames = 0;
    int pagesDrawn = 0;
};

inline Result Run(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPageObjectTypes(), RegisterTextRecordTypes(),
                                    RegisterTextFrameObjectTypes(), true);
    (void)registered;
    Result result;
    CByteVectorDevice device(std::vector<uint8_t>(data, data + size));
    CFixedTextServer server;
    CDocumentDatabase db(&device, &server);
    server.SetDatabase(&db);
    if (db.Open(TRUE, FALSE) != 0)
        return result;
    for (LONG number = 1; number <= kRecords; ++number) {
        ERRORCODE error = 0;
        auto* page = dynamic_cast<CPageRecord*>(db.LockRecord(number, &error, CPageRecord::kType, FALSE));
        if (!page)
            continue;
        int seen = 0;
        for (CPageObject* object = page->m_objects.First(); object && seen < kObjects;
             object = object->Next(), ++seen) {
            auto* frame = dynamic_cast<CTextFrameObject*>(object);
            if (!frame)
                continue;
            ++result.frames;
            frame->PlaceInRect(nullptr, 0);
            char description[64];
            frame->GetDescription(description, sizeof description);
            frame->GetRefreshRect();
            RECT box = frame->GetBounds();
            frame->MapToPage(&box);
            frame->IsStandalone();
            frame->GetMargins();
            std::unique_ptr<CTextFrameObject> copy(new CTextFrameObject(OBJECT_TEXT_FRAME, &db));
            copy->CopyFrom(frame);
            copy->ReleaseReferences();
        }
        DibTarget target(64, 48, 24);
        CRenderContext rc;
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = 24;
        rc.UpdateScaleFactors();
        rc.m_rasterType = RASTER_24BIT;
        rc.m_docClipRect = RECT{0, 0, 3600, 2700};
        const RECT area{0, 0, 3600, 2700};
        if (DrawObjectList(&page->m_objects, &rc, &area, nullptr, nullptr, 0) == nullptr)
            ++result.pagesDrawn;
        ReleaseRecord(page);
    }
    db.Close();
    return result;
}

}  // namespace framefuzz
