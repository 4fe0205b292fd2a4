// A document database with its directory and this layer's page-object kinds, a rendering
// context over a DIB, and stored-form helpers for the page-object tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobject.h"
#include "pageobjects/rendercontext.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

struct ObjectDocument {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CDatabaseRecord* directory = nullptr;

    ObjectDocument()
    {
        RegisterPageObjectTypes();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        RegisterDocumentRecordCreators(db.get());
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        EXPECT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        directory = db->NewRecord(2, 0);
        EXPECT_NE(directory, nullptr);
    }
    ~ObjectDocument()
    {
        if (directory)
            ReleaseRecord(directory, TRUE);
    }

    template <class T>
    T* Make(int16_t type, LPARAM data = 0)
    {
        CDocumentObject* object = nullptr;
        EXPECT_EQ(db->CallObjectCreator(type, data, &object), 0);
        return dynamic_cast<T*>(object);
    }
};

// The stored form of an object (what Write writes).
inline std::vector<uint8_t> StoredForm(CPageObject* object)
{
    CByteVectorDevice out;
    EXPECT_EQ(object->Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), object->GetStorageSize(&out));
    return out.Bytes();
}

// A new object of the type read from the bytes.
template <class T>
std::unique_ptr<T> ReadBack(ObjectDocument& doc, int16_t type, const std::vector<uint8_t>& bytes)
{
    CByteVectorDevice in(bytes);
    std::unique_ptr<T> object(doc.Make<T>(type));
    EXPECT_EQ(object->Read(&in), 0);
    int32_t position = 0;
    in.Tell(&position);
    EXPECT_EQ(position, static_cast<int32_t>(bytes.size()));
    return object;
}

// A context drawing into a 24-bit DIB at 96 pixels per inch.
struct DibContext {
    DibTarget target;
    CRenderContext rc;

    DibContext(int width, int height, WORD zoomNumerator = 1, WORD zoomDenominator = 1) : target(width, height, 24)
    {
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = 96;
        rc.SetZoom(zoomNumerator, zoomDenominator);
        rc.UpdateScaleFactors();
        rc.m_rasterType = RASTER_24BIT;
        target.Fill(WHITENESS);
    }
};
