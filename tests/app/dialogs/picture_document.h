// A document database of a test's own with the picture types registered, and pictures
// imported into it from files the test writes.
#pragma once

#include "graphics/pictures/pictureobject.h"
#include "graphics/pictures/readertable.h"
#include "graphics/records/graphicreader.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/bmpfile.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/objecttypes.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

// A small grey 24-bit BMP written at the path.
inline void WriteGreyBmp(const std::string& path)
{
    const int w = 4, h = 4, stride = 12;
    std::vector<uint8_t> dib(40 + stride * h, 0x80);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    InitBitmapInfoHeader(header, w, h, 24);
    uint8_t fileHeader[14];
    MakeBmpFileHeader(header, fileHeader);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(fileHeader), 14);
    out.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
}

class CPictureDocument {
public:
    // Made empty, with its first record and its directory; false when that failed.
    bool Open()
    {
        RegisterGraphicRecordType();
        RegisterGraphicReaders();
        RegisterPageObjectTypes();
        RegisterPictureObjectTypes();
        m_db = std::make_unique<CDocumentDatabase>(&m_device, nullptr);
        m_db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        if (m_db->CreateNew(0) != 0)
            return false;
        ReleaseRecord(m_db->NewRecord(1, 0));
        CDatabaseRecord* directory = m_db->NewRecord(2, 0);
        if (!directory)
            return false;
        ReleaseRecord(directory, TRUE);
        return true;
    }
    CDocumentDatabase* Database() { return m_db.get(); }

    std::unique_ptr<CPictureObject> Import(const std::string& path)
    {
        CGraphicImportInfo info;
        info.m_fileName = path.c_str();
        info.m_flags = 0;
        CDocumentObject* object = nullptr;
        EXPECT_EQ(m_db->CallObjectCreator(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&info), &object), 0);
        return std::unique_ptr<CPictureObject>(dynamic_cast<CPictureObject*>(object));
    }
    // A small grey 24-bit BMP written at path, imported.
    std::unique_ptr<CPictureObject> ImportGreyBmp(const std::string& path)
    {
        WriteGreyBmp(path);
        return Import(path);
    }

private:
    CByteVectorDevice m_device;
    std::unique_ptr<CDocumentDatabase> m_db;
};
