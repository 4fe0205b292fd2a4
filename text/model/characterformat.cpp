/*
 * Keeps a run's character attributes in one fixed block of bytes and lets callers change, capture,
 * compare or blur them by kind number. A kind number is looked up in a table of stateless handler
 * objects, which read and write the block through the format's offset accessors. The format itself
 * also keeps the database's count of font face uses in step whenever its face word changes.
 * Capturing a change from a new and an old format yields a value that can later be applied to
 * other formats.
 */
#include "text/model/characterformat.h"

#include <cstring>

#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/storagedevice.h"

namespace {

constexpr WORD kBold = 0x1, kItalic = 0x2, kBoldMixed = 0x100, kItalicMixed = 0x200;

// What one attribute kind does on a format.
class CFormatKind {
public:
    virtual ~CFormatKind() = default;
    virtual void Apply(CCharacterFormat& f, LONG value) const = 0;
    virtual LONG Value(const CCharacterFormat& f) const = 0;
    virtual BOOL IsSet(const CCharacterFormat& f) const { return Value(f) != -1; }
    virtual void SetMixed(CCharacterFormat& f) const = 0;
    // Two mixed values compare equal, since both read as -1.
    virtual BOOL IsEqual(const CCharacterFormat& a, const CCharacterFormat& b) const { return Value(a) == Value(b); }
};

// A 16- or 32-bit field whose mixed marker is -1.
template <int Offset, bool Wide>
class CFieldKind : public CFormatKind {
public:
    void Apply(CCharacterFormat& f, LONG value) const override
    {
        if (Wide)
            f.SetLong(Offset, value);
        else
            f.SetShort(Offset, static_cast<int16_t>(value));
    }
    // The 16-bit read is sign extended, so a stored 0xFFFF gives -1 just as the wide marker does.
    LONG Value(const CCharacterFormat& f) const override { return Wide ? f.Long(Offset) : f.Short(Offset); }
    void SetMixed(CCharacterFormat& f) const override { Apply(f, -1); }
};

// A face goes through SetFace so that its use count follows, and its mixed marker is 0 instead of
// -1; marking it mixed therefore gives up the use of the previous face.
class CFaceKind : public CFieldKind<0, true> {
public:
    void Apply(CCharacterFormat& f, LONG value) const override { f.SetFace(value); }
    BOOL IsSet(const CCharacterFormat& f) const override { return f.GetFace() != 0; }
    void SetMixed(CCharacterFormat& f) const override { f.SetFace(0); }
};

WORD Bits(const CCharacterFormat& f) { return static_cast<WORD>(f.Short(4)); }
void SetBits(CCharacterFormat& f, WORD bits) { f.SetShort(4, static_cast<int16_t>(bits)); }

class CBoldItalicKind : public CFormatKind {
public:
    void Apply(CCharacterFormat& f, LONG value) const override
    {
        // Setting a value also clears both mixed marks: with bits 0x104 and value 3 the result is
        // 0x007, the unrelated bit 0x4 being kept.
        SetBits(f, static_cast<WORD>((Bits(f) & ~(kBold | kItalic | kBoldMixed | kItalicMixed)) | (value & 3)));
    }
    LONG Value(const CCharacterFormat& f) const override
    {
        // One mixed half makes the pair mixed: bits 0x201 give -1 here, while the bold kind alone
        // still reads 1 from them.
        return (Bits(f) & (kBoldMixed | kItalicMixed)) ? -1 : Bits(f) & 3;
    }
    void SetMixed(CCharacterFormat& f) const override { SetBits(f, Bits(f) | kBoldMixed | kItalicMixed); }
};

template <WORD Bit, WORD Mixed>
class CBitKind : public CFormatKind {
public:
    void Apply(CCharacterFormat& f, LONG value) const override
    {
        SetBits(f, static_cast<WORD>((Bits(f) & ~(Bit | Mixed)) | (value ? Bit : 0)));
    }
    LONG Value(const CCharacterFormat& f) const override { return (Bits(f) & Mixed) ? -1 : (Bits(f) & Bit) ? 1 : 0; }
    // The value bit stays underneath the mark; Value tests the mark first, so it is not seen until
    // Apply clears both.
    void SetMixed(CCharacterFormat& f) const override { SetBits(f, Bits(f) | Mixed); }
};

// The size: a change holds the new whole points in its low word and the old in its high word.
class CSizeKind : public CFormatKind {
public:
    void Apply(CCharacterFormat& f, LONG value) const override
    {
        // The change is a ratio, so text of differing sizes keeps its proportions. Going from 12
        // to 24 points is stored as 0x000C0018; a format at 12.0 (0x000C0000) becomes 0x00180000,
        // and one at 10.0 becomes 20.0. An old size of 0 gives no ratio and leaves the format as
        // it is.
        const LONG numerator = value & 0xFFFF;
        const LONG denominator = (static_cast<DWORD>(value) >> 16) & 0xFFFF;
        if (denominator == 0)
            return;
        f.SetLong(6, MulDiv64(f.Long(6), numerator, denominator));
        f.SetLong(10, MulDiv64(f.Long(10), numerator, denominator));
    }
    // Sizes are 16.16, and just the whole points are reported: 12.5 reads as 12 and so compares
    // equal to 12.0.
    LONG Value(const CCharacterFormat& f) const override { return static_cast<int16_t>(f.Long(10) >> 16); }
    void SetMixed(CCharacterFormat& f) const override
    {
        // A high word of 0xFFFF reads back as -1; the fraction in the low word is kept.
        f.SetLong(10, static_cast<LONG>(0xFFFF0000u | (f.Long(10) & 0xFFFF)));
    }
};

const CFaceKind g_face;
const CBoldItalicKind g_boldItalic;
const CSizeKind g_size;
const CFieldKind<18, false> g_fill;
const CFieldKind<20, false> g_outline;
const CFieldKind<22, false> g_kind5;
const CFieldKind<24, false> g_shadow;
const CFieldKind<30, true> g_colour;
const CBitKind<kBold, kBoldMixed> g_bold;
const CBitKind<kItalic, kItalicMixed> g_italic;
const CFieldKind<74, false> g_underline;
const CFieldKind<76, true> g_kind11;

// The position is the kind number, so the order must not change; CaptureFormatChange also relies
// on the size being kind 2. Kinds 1, 8 and 9 share the flag word at offset 4.
const CFormatKind* const g_kinds[CCharacterFormat::kKinds] = {
    &g_face,   &g_boldItalic, &g_size, &g_fill,   &g_outline,   &g_kind5,
    &g_shadow, &g_colour,     &g_bold, &g_italic, &g_underline, &g_kind11,
};

// Kinds 12 and above have no attribute: dispatching them is refused, not followed.
const CFormatKind* KindOf(WORD kind)
{
    // The top two bits are flags and not part of the number: 0x4002 still finds the size.
    const WORD k = kind & 0x3FFF;
    return k < CCharacterFormat::kKinds ? g_kinds[k] : nullptr;
}

}  // namespace

CCharacterFormat::CCharacterFormat(CDocumentDatabase* database, int16_t faceUseKind)
    : m_database(database), m_faceUseKind(faceUseKind)
{}

CCharacterFormat::~CCharacterFormat()
{
    // Other use kinds leave their count with the database when the object goes away.
    if (m_faceUseKind == 1)
        ReleaseFace();
}

// The block has the same layout in memory as on the device, so these offsets are part of the
// stored format.
LONG CCharacterFormat::Long(int offset) const { return GetLong(m_block + offset); }
int16_t CCharacterFormat::Short(int offset) const { return static_cast<int16_t>(GetWord(m_block + offset)); }
void CCharacterFormat::SetLong(int offset, LONG value) { PutLong(m_block + offset, value); }
void CCharacterFormat::SetShort(int offset, int16_t value) { PutWord(m_block + offset, static_cast<WORD>(value)); }

void CCharacterFormat::SetFace(LONG face)
{
    if (m_database) {
        if (GetFace() > 0)
            m_database->ReleaseFontFace(GetFace(), m_faceUseKind);
        if (face > 0)
            m_database->AddRefFontFace(face, m_faceUseKind);
    }
    SetLong(0, face);
}

void CCharacterFormat::Assign(const CCharacterFormat& source)
{
    // Copying onto itself must stop here, as the release below would give up the face about to be
    // kept.
    if (&source == this)
        return;
    // The old face has to be released before the block and the database pointer are overwritten,
    // because both are needed to name it.
    if (m_database && GetFace() > 0)
        m_database->ReleaseFontFace(GetFace(), m_faceUseKind);
    std::memcpy(m_block, source.m_block, kBlockSize);
    m_words[0] = source.m_words[0];
    m_words[1] = source.m_words[1];
    // A format of use kind 1 follows its source into the other database; the rest stay with their
    // own once they have one.
    if (m_faceUseKind == 1 || !m_database)
        m_database = source.m_database;
    const LONG face = GetFace();
    if (face <= 0 || !m_database) {
        SetLong(0, face > 0 && m_database ? face : 0);
        return;
    }
    if (m_database == source.m_database) {
        m_database->AddRefFontFace(face, m_faceUseKind);
        return;
    }
    // A face word counts only within its database, so crossing to another goes by font name, and
    // the new word comes with its use already added. If the name cannot be had, the face becomes
    // 0.
    char name[256];
    ERRORCODE error =
        source.m_database ? source.m_database->GetFontFaceName(face, name, sizeof name) : ERRORCODE_NotFound;
    SetLong(0, error ? 0 : m_database->AddFontFaceRef(name, m_faceUseKind, &error));
}

ERRORCODE CCharacterFormat::Read(CStorageDevice* device)
{
    // Reading into a local block leaves the format and its face use untouched when the device
    // fails.
    BYTE block[kBlockSize] = {};
    uint16_t stored = 0;
    if (ERRORCODE error = device->ReadSized(block, kBlockSize, &stored))
        return error;
    // The stored block holds its own face use; a format in memory takes one of its kind.
    if (m_database && m_faceUseKind == 1 && GetFace() > 0)
        m_database->ReleaseFontFace(GetFace(), m_faceUseKind);
    std::memcpy(m_block, block, kBlockSize);
    if (m_database && m_faceUseKind == 1 && GetFace() > 0)
        m_database->AddRefFontFace(GetFace(), m_faceUseKind);
    // A record this short ends before offset 62, so the three later fields are derived: 0x10000 at
    // 46 and 0x8000 at 50 give 0x18000 at both 62 and 66. The addition is unsigned so that an
    // overflow wraps instead of being undefined.
    if (stored <= 62) {
        const LONG sum = static_cast<LONG>(static_cast<uint32_t>(Long(46)) + static_cast<uint32_t>(Long(50)));
        SetLong(62, sum);
        SetLong(66, sum);
        SetLong(70, -1);
    }
    return 0;
}

ERRORCODE CCharacterFormat::Write(CStorageDevice* device) const { return device->WriteSized(m_block, kBlockSize); }

ERRORCODE ApplyFormatChange(const OldFormatChange& change, CCharacterFormat& format)
{
    const CFormatKind* kind = KindOf(change.m_kind);
    if (!kind)
        return ERRORCODE_TypeOutOfRange;
    // A kind flagged 0x4000 is still checked for range but changes nothing, and reports success.
    if (!(change.m_kind & 0x4000))
        kind->Apply(format, change.m_value);
    return 0;
}

ERRORCODE CaptureFormatChange(OldFormatChange& change, const CCharacterFormat& newFormat,
                              const CCharacterFormat& oldFormat)
{
    const CFormatKind* kind = KindOf(change.m_kind);
    if (!kind)
        return ERRORCODE_TypeOutOfRange;
    // A size needs both ends for the ratio Apply computes: new 24 and old 12 pack into 0x000C0018.
    if ((change.m_kind & 0x3FFF) == 2)
        change.m_value = (kind->Value(newFormat) & 0xFFFF) | (kind->Value(oldFormat) << 16);
    else
        change.m_value = kind->Value(newFormat);
    return 0;
}

int IsFormatAttributeSet(WORD kind, const CCharacterFormat& format)
{
    const CFormatKind* k = KindOf(kind);
    // The error code shares the int with the yes or no answer, so a caller must rule it out before
    // testing for true.
    return k ? k->IsSet(format) : ERRORCODE_TypeOutOfRange;
}

int IsFormatAttributeEqual(WORD kind, const CCharacterFormat& a, const CCharacterFormat& b)
{
    const CFormatKind* k = KindOf(kind);
    return k ? k->IsEqual(a, b) : ERRORCODE_TypeOutOfRange;
}

ERRORCODE SetFormatAttributeMixed(WORD kind, CCharacterFormat& format)
{
    const CFormatKind* k = KindOf(kind);
    if (!k)
        return ERRORCODE_TypeOutOfRange;
    k->SetMixed(format);
    return 0;
}
