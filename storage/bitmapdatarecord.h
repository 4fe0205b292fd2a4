// Record type 1: a small bitmap (1-bit or 8-bit rows) with a description, the document's
// preview picture. The bits are loaded only when asked for.
//
// Stored form:
//   sized block of 20 bytes:
//     0  i16 has data        2  i16 width          4  i16 height
//     6  i16 reserved1       8  i16 reserved2     10  i16 pixel kind (0 = 1 bit, 1 = 8 bits)
//    12  i16 method (0 plain, 1 run-length, 2 imploded, 3 deflated; -1 undecided, memory only)
//    14  i32 stored size of the bits (0 = not computed)
//    18  u16 flags: 0x0001 the second text follows the description
//   string: the description (u16 length with its zero, 0 = none)
//   string: the second text, when flags has 0x0001 (always written)
//   the stored bits (stored size bytes, at most 65,535), when has data is set
// Rows are whole 16-bit words for 1-bit bitmaps and whole 32-bit words for 8-bit ones.
// This program writes the bits plain or deflated, whichever is smaller; run-length and
// imploded bits are read only.
#pragma once

#include "platform/base/windef.h"
#include "storage/databaserecord.h"

class CStorageDevice;

class CBitmapDataRecord : public CDatabaseRecord {
public:
    static constexpr WORD kType = 1;
    enum : int16_t {
        methodUndecided = -1,
        methodPlain = 0,
        methodPackBits = 1,
        methodImploded = 2,
        methodDeflated = 3
    };
    // The stored header: seven 16-bit fields from has data to method, then these.
    static constexpr int kFieldWords = 7;
    static constexpr int kStoredSizeOffset = 14;
    static constexpr int kFlagsOffset = 18;
    static constexpr uint16_t kHeaderSize = 20;
    static constexpr WORD kSecondTextFlag = 0x0001;

    CBitmapDataRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CBitmapDataRecord() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;
    // Stored bits that are not loaded move with the block, to stay right behind the texts.
    ERRORCODE RelocateData(CStorageDevice* device, LONG oldPosition, LONG newPosition) override;

    // Drops loaded bits, stores the values and makes the method undecided; has data 1.
    void Init(int16_t width, int16_t height, int16_t reserved1, int16_t reserved2, int16_t pixelKind);
    // Forgets the bits (loaded and stored) and clears has data.
    void DropBits();
    // Gives the record a memory-manager block of raw bits, which it now owns; -1 (the block
    // is not taken) when the record has no data.
    ERRORCODE SetBits(BYTE* block);
    // Replaces the description (and the second text); stored bits that are not loaded are
    // loaded first, so that they are written again behind the new texts. When they cannot
    // be loaded the record stays unchanged and the error is answered.
    ERRORCODE SetDescription(const char* text);
    ERRORCODE SetSecondText(const char* text);
    // 0 with the raw bits (owned by the record); -1 without data or stored bits; a device
    // error; the memory manager's error; -3 for stored bits that do not decode; -19 past the
    // 16-bit limits. *bits is left unchanged on failure.
    ERRORCODE GetBits(BYTE** bits);

    LONG GetStoredBitsSize();
    LONG GetRawSize() const;
    LONG GetRawRowBytes() const;

    BOOL HasData() const { return m_hasData; }
    int16_t GetWidth() const { return m_width; }
    int16_t GetHeight() const { return m_height; }
    int16_t GetPixelKind() const { return m_pixelKind; }
    int16_t GetMethod() const { return m_method; }
    const char* GetDescription() const { return m_description; }
    const char* GetSecondText() const { return m_secondText; }
    BOOL BitsLoaded() const { return m_bits != nullptr; }

private:
    void PackHeader(BYTE* header) const;
    void UnpackHeader(const BYTE* header);
    // Bytes of the header and texts as they are written now.
    LONG TextsSize(CStorageDevice* device) const;
    // Moves stored bits that are not loaded to start at position.
    ERRORCODE MoveStoredBits(CStorageDevice* device, LONG position);
    // Loads stored bits that are not in memory yet; 0 when there are none to load.
    ERRORCODE LoadBitsForChange();
    ERRORCODE ReplaceText(char** field, const char* text);

    int16_t m_hasData = 0;
    int16_t m_width = 0;
    int16_t m_height = 0;
    int16_t m_reserved1 = 0;
    int16_t m_reserved2 = 0;
    int16_t m_pixelKind = 0;
    int16_t m_method = methodPlain;
    LONG m_storedSize = 0;
    WORD m_flags = 0;
    char* m_description = nullptr;
    char* m_secondText = nullptr;
    BYTE* m_bits = nullptr;
    LONG m_bitsPosition = -1;
};
