// The character format of older texts: an 80-byte value with twelve attribute kinds, read from
// the word array records of older documents and converted into text styles.
//
// Format block (also its stored form: a sized block of 80 bytes; little-endian):
//    0 i32 face record (kind 0)   4 u16 style bits: 0x1 bold, 0x2 italic, 0x100 bold mixed,
//      0x200 italic mixed (kinds 1, 8, 9)   6 i32 size   10 i32 nominal size (kind 2 compares and
//      tests its whole points, the upper 16 bits; mixed 0xFFFF there)   14 4 bytes kept
//   18 i16 fill kind (3)   20 i16 outline index (4)   22 i16 kind 5's value   24 i16 shadow index (6)
//   26 u16 older word 1   28 u16 older word 2   30 i32 colour (7)   34 4 bytes kept
//   38 i16 paragraph alignment   40 i16 vertical alignment   42 4 bytes kept
//   46 i32, 50 i32 a pair   54 8 bytes kept   62 i32, 66 i32, 70 i32 values derived from the pair
//   74 i16 underline (10)   76 i32 kind 11's value
// A block of 62 bytes or fewer was written before the derived values: both of the first two
// become the pair's sum and the third -1.
#pragma once

#include "platform/base/windef.h"
#include "storage/errorcode.h"

class CDocumentDatabase;
class CStorageDevice;

// An older formatting change: its position, its kind word (bits 0-13 the attribute kind, bit 14
// inactive, bit 15 kept as a change even at position 0) and its value.
struct OldFormatChange {
    int16_t m_position = 0;
    WORD m_kind = 0;
    LONG m_value = 0;
};

class CCharacterFormat {
public:
    static constexpr uint16_t kBlockSize = 80;
    static constexpr WORD kKinds = 12;

    explicit CCharacterFormat(CDocumentDatabase* database = nullptr, int16_t faceUseKind = 1);
    ~CCharacterFormat();
    CCharacterFormat(const CCharacterFormat&) = delete;
    CCharacterFormat& operator=(const CCharacterFormat&) = delete;

    void SetFace(LONG face);
    void ReleaseFace() { SetFace(0); }
    void Assign(const CCharacterFormat& source);

    ERRORCODE Read(CStorageDevice* device);
    ERRORCODE Write(CStorageDevice* device) const;
    LONG GetStoredSize() const { return kBlockSize + 2; }

    LONG Long(int offset) const;
    int16_t Short(int offset) const;
    void SetLong(int offset, LONG value);
    void SetShort(int offset, int16_t value);
    LONG GetFace() const { return Long(0); }
    CDocumentDatabase* GetDatabase() const { return m_database; }

    BYTE m_block[kBlockSize] = {};
    WORD m_words[2] = {0, 1};

private:
    CDocumentDatabase* m_database;
    int16_t m_faceUseKind;
};

// Each answers ERRORCODE_TypeOutOfRange for a kind above 11 (those kinds have no attribute).
ERRORCODE ApplyFormatChange(const OldFormatChange& change, CCharacterFormat& format);
ERRORCODE CaptureFormatChange(OldFormatChange& change, const CCharacterFormat& newFormat,
                              const CCharacterFormat& oldFormat);
// 1 or 0, or the error code.
int IsFormatAttributeSet(WORD kind, const CCharacterFormat& format);
int IsFormatAttributeEqual(WORD kind, const CCharacterFormat& a, const CCharacterFormat& b);
ERRORCODE SetFormatAttributeMixed(WORD kind, CCharacterFormat& format);
