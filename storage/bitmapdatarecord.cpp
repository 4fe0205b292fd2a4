/*
 * Keeps a small bitmap and its two texts as one database record and reads the bits from the device
 * when they are first asked for. Raw bits are in memory (m_bits, owned here) or on the device at
 * m_bitsPosition, right behind the texts, so a change to the texts must move or load them. Init
 * describes the bitmap and SetBits then hands over its bits. GetStoredBitsSize chooses between
 * plain and deflated form, and Write stores what it chose. GetBits turns stored bits back into raw
 * ones and leaves that choice open again.
 */
#include "storage/bitmapdatarecord.h"

#include <cstring>

#include "storage/blockdecoders.h"
#include "storage/byteorder.h"
#include "storage/elementarray.h"
#include "storage/memorymanager.h"
#include "storage/recorddatabase.h"
#include "storage/storagedevice.h"
#include "storage/textutil.h"

namespace {

// Device transfers and block allocations here take 16-bit byte counts, so raw and stored bits must
// both fit in 65,535 bytes.
constexpr LONG kMaxTransfer = 0xFFFF;

}  // namespace

CBitmapDataRecord::CBitmapDataRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{}

CBitmapDataRecord::~CBitmapDataRecord()
{
    ProgramFree(m_description);
    ProgramFree(m_secondText);
    ProgramFree(m_bits);
}

LONG CBitmapDataRecord::GetRawRowBytes() const
{
    // Rounds up to whole bytes and then to an even count: width 17 gives 3 bytes, then 4; width 16
    // gives 2 and stays 2.
    if (m_pixelKind == 0)
        return ((static_cast<LONG>(m_width) + 7) / 8 + 1) & ~1L;
    // Rounds up to a multiple of 4: width 5 gives 8.
    if (m_pixelKind == 1)
        return (static_cast<LONG>(m_width) + 3) & ~3L;
    return 0;
}

LONG CBitmapDataRecord::GetRawSize() const
{
    if (!m_hasData || m_width < 0 || m_height < 0)
        return 0;
    // Cannot overflow: a row has at most 32,768 bytes and the height is at most 32,767, which
    // stays below 2^31.
    return GetRawRowBytes() * m_height;
}

void CBitmapDataRecord::PackHeader(BYTE* header) const
{
    // The order of this list is the stored layout, word i at offset 2 * i, and must match the list
    // in UnpackHeader.
    const int16_t fields[kFieldWords] = {m_hasData,    m_width,     m_height,  m_reserved1,
                                         m_reserved2, m_pixelKind, m_method};
    for (int i = 0; i < kFieldWords; ++i)
        PutWord(header + 2 * i, static_cast<uint16_t>(fields[i]));
    PutLong(header + kStoredSizeOffset, m_storedSize);
    PutWord(header + kFlagsOffset, m_flags);
}

void CBitmapDataRecord::UnpackHeader(const BYTE* header)
{
    int16_t* fields[kFieldWords] = {&m_hasData,    &m_width,     &m_height, &m_reserved1,
                                    &m_reserved2, &m_pixelKind, &m_method};
    for (int i = 0; i < kFieldWords; ++i)
        *fields[i] = static_cast<int16_t>(GetWord(header + 2 * i));
    m_storedSize = GetLong(header + kStoredSizeOffset);
    m_flags = GetWord(header + kFlagsOffset);
}

LONG CBitmapDataRecord::GetStoredBitsSize()
{
    // Once the method is decided the answer comes from m_storedSize, or from the raw size when
    // that is 0. An undecided method is settled below, so this call can change the record.
    if (m_method != methodUndecided)
        return m_storedSize ? m_storedSize : GetRawSize();
    m_method = methodPlain;
    LONG size = GetRawSize();
    // A failed deflate is no error here and leaves the method plain. Bits past the limit keep
    // their full raw size, which makes Write answer ERRORCODE_Full.
    if (m_bits && size > 0 && size <= kMaxTransfer) {
        BYTE* packed = nullptr;
        DWORD packedSize = 0;
        if (DeflateBlock(m_bits, static_cast<DWORD>(size), &packed, &packedSize) == 0) {
            // Deflated bits must be strictly smaller: 400 raw bytes that pack to 400 stay plain.
            // The packed block is dropped and made again by Write.
            if (packedSize != 0 && static_cast<LONG>(packedSize) < size) {
                m_method = methodDeflated;
                size = static_cast<LONG>(packedSize);
            }
            ProgramFree(packed);
        }
    }
    m_storedSize = size;
    return size;
}

LONG CBitmapDataRecord::TextsSize(CStorageDevice* device) const
{
    // Must equal what Write puts before the bits, because the bits are moved to a position worked
    // out from it: 22 bytes for the sized header plus both strings.
    return device->SizeOfString(m_description) + device->SizeOfString(m_secondText) + 2 + kHeaderSize;
}

ERRORCODE CBitmapDataRecord::MoveStoredBits(CStorageDevice* device, LONG position)
{
    if (!m_hasData || m_bits || m_bitsPosition == -1 || m_bitsPosition == position)
        return ERRORCODE_None;
    // Plain bits may carry a stored size of 0, so their length comes from the raw size.
    LONG stored = m_method == methodPlain ? GetRawSize() : m_storedSize;
    ERRORCODE err = device->MoveData(m_bitsPosition, position, stored);
    if (err == 0)
        m_bitsPosition = position;
    return err;
}

ERRORCODE CBitmapDataRecord::RelocateData(CStorageDevice* device, LONG, LONG newPosition)
{
    return MoveStoredBits(device, newPosition + TextsSize(device));
}

LONG CBitmapDataRecord::GetStoredSize(CStorageDevice* device)
{
    LONG size = TextsSize(device);
    // This may deflate the bits and fix the method; Write then finds both settled and stores the
    // size answered here.
    if (m_hasData && (m_bits || m_bitsPosition != -1))
        size += GetStoredBitsSize();
    return size;
}

ERRORCODE CBitmapDataRecord::Read(CStorageDevice* device)
{
    // Loaded bits and the old position go first, so that a failed read cannot leave them standing
    // for the new content.
    ProgramFree(m_bits);
    m_bits = nullptr;
    m_bitsPosition = -1;
    BYTE header[kHeaderSize] = {};
    ERRORCODE err = device->ReadSized(header, kHeaderSize);
    if (err)
        return err;
    UnpackHeader(header);
    // The stored bits lie in the record's own block: no longer than a block can be.
    if (m_storedSize < 0 || m_storedSize > CDatabaseFile::kMaxBlockSize)
        return ERRORCODE_OutOfRange;
    err = device->ReadStringAlloc(&m_description);
    if (err == 0 && (m_flags & kSecondTextFlag))
        err = device->ReadStringAlloc(&m_secondText);
    // The device now stands behind the texts, where the bits begin. Their place is kept and
    // GetBits reads them later.
    if (err == 0 && m_hasData)
        err = device->Tell(&m_bitsPosition);
    return err;
}

ERRORCODE CBitmapDataRecord::Write(CStorageDevice* device)
{
    m_flags |= kSecondTextFlag;
    // A record that claims data but has bits neither in memory nor on disk stores none.
    if (m_hasData && !m_bits && m_bitsPosition == -1)
        m_hasData = 0;
    LONG storedSize = 0;
    // Size and method must be settled before PackHeader, because the header goes out ahead of the
    // bits and records both.
    if (m_hasData && m_bits) {
        storedSize = GetStoredBitsSize();
        if (m_method == methodUndecided)
            return ERRORCODE_Unexpected;
        if (storedSize > kMaxTransfer || GetRawSize() > kMaxTransfer)
            return ERRORCODE_Full;
    }
    // Bits that stay on disk move first when the texts before them changed length.
    if (m_hasData && !m_bits) {
        // Longer texts would overwrite the start of the stored bits. If the texts grow by 20
        // bytes, the bits move 20 bytes on first, and the seek then returns to the record's start.
        LONG start = 0;
        ERRORCODE err = device->Tell(&start);
        if (err == 0)
            err = MoveStoredBits(device, start + TextsSize(device));
        if (err == 0)
            err = device->Seek(start, 0);
        if (err)
            return err;
    }
    BYTE header[kHeaderSize];
    PackHeader(header);
    ERRORCODE err = device->WriteSized(header, kHeaderSize);
    if (err == 0)
        err = device->WriteString(m_description);
    if (err == 0)
        err = device->WriteString(m_secondText);
    if (err || !m_hasData)
        return err;
    LONG position = 0;
    err = device->Tell(&position);
    if (err || !m_bits)
        return err;
    m_bitsPosition = position;
    // Bits in memory are plain or deflated by now: loading or setting them makes the method
    // undecided, and GetStoredBitsSize picks one of these two.
    if (m_method == methodPlain)
        return storedSize ? device->Write(m_bits, static_cast<uint16_t>(storedSize)) : ERRORCODE_None;
    BYTE* packed = nullptr;
    DWORD packedSize = 0;
    err = DeflateBlock(m_bits, static_cast<DWORD>(GetRawSize()), &packed, &packedSize);
    // The header already on the device holds the size of the first packing, so this second one
    // must come out equally long.
    if (err == 0 && static_cast<LONG>(packedSize) != storedSize)
        err = ERRORCODE_Unexpected;
    if (err == 0)
        err = device->Write(packed, static_cast<uint16_t>(packedSize));
    ProgramFree(packed);
    return err;
}

void CBitmapDataRecord::Init(int16_t width, int16_t height, int16_t reserved1, int16_t reserved2, int16_t pixelKind)
{
    // Must run before m_hasData is set again, since it frees nothing when that is 0.
    DropBits();
    m_width = width;
    m_height = height;
    m_reserved1 = reserved1;
    m_reserved2 = reserved2;
    m_pixelKind = pixelKind;
    m_method = methodUndecided;
    m_storedSize = 0;
    m_hasData = 1;
}

void CBitmapDataRecord::DropBits()
{
    if (!m_hasData)
        return;
    m_hasData = 0;
    ProgramFree(m_bits);
    m_bits = nullptr;
    m_bitsPosition = -1;
}

ERRORCODE CBitmapDataRecord::SetBits(BYTE* block)
{
    if (!m_hasData)
        return -1;
    // The block already held may be handed in again; freeing it would leave m_bits dangling.
    if (block != m_bits)
        ProgramFree(m_bits);
    m_bits = block;
    m_method = methodUndecided;
    m_storedSize = 0;
    return ERRORCODE_None;
}

ERRORCODE CBitmapDataRecord::LoadBitsForChange()
{
    if (!m_hasData || m_bits || m_bitsPosition == -1)
        return ERRORCODE_None;
    BYTE* bits = nullptr;
    return GetBits(&bits);
}

ERRORCODE CBitmapDataRecord::ReplaceText(char** field, const char* text)
{
    if (ERRORCODE err = LoadBitsForChange())
        return err;
    // The copy is made before the old text is freed, so text may point into the old one and a
    // failed allocation keeps it.
    char* copy = ProgramStrDup(text);
    if (text && !copy)
        return ElementAllocError();
    ProgramFree(*field);
    *field = copy;
    if (m_database)
        ::MarkRecordChanged(this);
    return ERRORCODE_None;
}

ERRORCODE CBitmapDataRecord::SetDescription(const char* text) { return ReplaceText(&m_description, text); }

ERRORCODE CBitmapDataRecord::SetSecondText(const char* text) { return ReplaceText(&m_secondText, text); }

ERRORCODE CBitmapDataRecord::GetBits(BYTE** bits)
{
    if (!m_hasData) {
        *bits = nullptr;
        return -1;
    }
    if (m_bits) {
        *bits = m_bits;
        return ERRORCODE_None;
    }
    if (m_bitsPosition == -1)
        return -1;
    const LONG raw = GetRawSize();
    const LONG stored = m_method == methodPlain ? raw : m_storedSize;
    if (raw > kMaxTransfer || stored > kMaxTransfer)
        return ERRORCODE_Full;
    // The stored bits lie inside the record's block; counts that pass it are damage.
    const LONG blockEnd = m_position + m_size;
    // For plain bits a stored size of 0 passes as not computed, but 300 stored for 400 raw is
    // refused.
    if (stored < 0 || (m_method == methodPlain && m_storedSize != 0 && m_storedSize < raw) ||
        m_bitsPosition + stored > blockEnd)
        return ERRORCODE_Unexpected;
    if (m_method != methodPlain && m_method != methodPackBits && m_method != methodImploded &&
        m_method != methodDeflated)
        return ERRORCODE_Unexpected;

    CStorageDevice* device = m_database->GetDevice();
    ERRORCODE err = device->Seek(m_bitsPosition, 0);
    void* storedBlock = nullptr;
    if (err == 0) {
        // Zero stored bytes still get a one-byte block, so that empty plain bits end with a
        // non-null m_bits and count as loaded.
        if (stored > 0) {
            err = device->ReadAlloc(static_cast<uint16_t>(stored), &storedBlock);
        } else if ((storedBlock = ProgramAlloc(1)) == nullptr) {
            err = ElementAllocError();
        }
    }
    if (err)
        return err;
    BYTE* result = nullptr;
    if (m_method == methodPlain) {
        result = static_cast<BYTE*>(storedBlock);
        // The block read becomes the result itself; clearing the pointer keeps the ProgramFree
        // below from releasing it.
        storedBlock = nullptr;
    } else if (m_method == methodDeflated) {
        err =
            InflateBlock(static_cast<BYTE*>(storedBlock), static_cast<DWORD>(stored), static_cast<DWORD>(raw), &result);
    } else {
        result = static_cast<BYTE*>(ProgramAlloc(static_cast<uint16_t>(raw > 0 ? raw : 1)));
        if (!result) {
            err = ElementAllocError();
        } else if (m_method == methodPackBits) {
            CMemoryByteSource source;
            source.m_next = static_cast<BYTE*>(storedBlock);
            source.m_left = static_cast<DWORD>(stored);
            if (!PackBitsDecode(&CMemoryByteSource::Next, reinterpret_cast<LPARAM>(&source), result,
                                static_cast<DWORD>(raw)))
                err = ERRORCODE_Unexpected;
        } else {
            DWORD written = 0;
            if (ExplodeBlock(static_cast<BYTE*>(storedBlock), static_cast<DWORD>(stored), result,
                             static_cast<DWORD>(raw), &written) != 0 ||
                written != static_cast<DWORD>(raw))
                err = ERRORCODE_Unexpected;
        }
        if (err) {
            ProgramFree(result);
            result = nullptr;
        }
    }
    ProgramFree(storedBlock);
    if (err)
        return err;
    m_bits = result;
    *bits = result;
    // Loaded bits are written plain or deflated, whatever form they were read in; the next
    // write decides again.
    m_method = methodUndecided;
    m_storedSize = 0;
    return ERRORCODE_None;
}

ERRORCODE CBitmapDataRecord::CopyFrom(CDatabaseRecord* source)
{
    DropBits();
    ProgramFree(m_description);
    m_description = nullptr;
    ERRORCODE err = CDatabaseRecord::CopyFrom(source);
    if (err)
        return err;
    auto* other = static_cast<CBitmapDataRecord*>(source);
    BYTE header[kHeaderSize];
    other->PackHeader(header);
    UnpackHeader(header);
    char* description = ProgramStrDup(other->m_description);
    char* second = ProgramStrDup(other->m_secondText);
    // Both copies must exist before either is stored. On failure m_hasData, just taken over from
    // the source, is cleared because no bits came with it.
    if ((other->m_description && !description) || (other->m_secondText && !second)) {
        ProgramFree(description);
        ProgramFree(second);
        m_hasData = 0;
        return ElementAllocError();
    }
    m_description = description;
    ProgramFree(m_secondText);
    m_secondText = second;
    m_bitsPosition = -1;
    if (!m_hasData)
        return ERRORCODE_None;
    // The copy gets bits of its own, so that its next write stores them.
    BYTE* bits = nullptr;
    // Bits not yet loaded are loaded into the source record as well. If that fails, the copy keeps
    // its texts, has no data and still succeeds.
    if (other->GetBits(&bits) != 0) {
        m_hasData = 0;
        return ERRORCODE_None;
    }
    LONG raw = GetRawSize();
    BYTE* copy = static_cast<BYTE*>(ProgramAlloc(static_cast<uint16_t>(raw > 0 ? raw : 1)));
    if (!copy) {
        m_hasData = 0;
        return ElementAllocError();
    }
    if (raw > 0)
        std::memcpy(copy, bits, static_cast<size_t>(raw));
    m_bits = copy;
    m_method = methodUndecided;
    m_storedSize = 0;
    return ERRORCODE_None;
}
