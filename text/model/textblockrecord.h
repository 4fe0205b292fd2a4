// The text block record (type 6) of older documents: a frame whose text lives in a word array
// record (type 7). The frame object converts it into a frame record and a text record.
//
// Stored form (little-endian): a sized block of 48 bytes:
//    0 u16 flags (the frame flags)   2 i32 word array record   6 4 x i32 frame rectangle
//   22 i32 fit box width   26 i32 fit box height   30 16 bytes kept   46 u16 version
// then the entries' base parts (u16 count, count x 24 bytes) and, with version 1, their
// extension parts (u16 size 4, u16 count, count x 4 bytes). Without them each 28-byte entry's
// last value is the sum of its second and third.
#pragma once

#include "platform/base/windef.h"
#include "storage/databaserecord.h"
#include "storage/elementarray.h"
#include "text/model/characterformat.h"
#include "text/model/textstyle.h"

class CTextBlockRecord : public CDatabaseRecord {
public:
    static constexpr int16_t kType = 6;
    static constexpr uint16_t kBlockSize = 48;

    CTextBlockRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;

    WORD GetFlags() const;
    LONG GetWordArray() const;
    RECT GetRect() const;
    LONG GetFitWidth() const;
    LONG GetFitHeight() const;
    WORD GetVersion() const;

    BYTE m_block[kBlockSize] = {};
    CVersionedElementArray m_entries;
};

// The attribute block of an older text as a character format gives it.
CTextStyle::TextAttributes AttributesOf(const CCharacterFormat& format);

void RegisterTextBlockRecordType();
