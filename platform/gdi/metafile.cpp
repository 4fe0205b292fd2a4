// Metafile handles, their bytes, files and the two headers.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/metafileformat.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"

namespace gdi {

namespace {

// Holds metafiles in memory as flat bytes and moves them between handles, global blocks, caller
// buffers and disk files. The calls here that create a metafile go through NewMetafile, which
// accepts only bytes whose header passes ReadMetaHeader and trims them to the size stated there,
// so later calls can rely on that header. MetaRecordWalker steps through the records behind it.
// The format counts sizes in 16-bit words, and fields are read and written at fixed little-endian
// offsets, independent of struct layout. A metafile may also own the global block it came from,
// which GetMetaFileBits can hand back.
constexpr WORD kHeaderWords = 9;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

// Must succeed before Next is called, as it sets the position and the limit. A bad header marks
// the walker damaged, so Next then refuses too.
bool MetaRecordWalker::Begin(METAHEADER* header)
{
    METAHEADER h;
    if (!ReadMetaHeader(m_bytes.data(), static_cast<DWORD>(m_bytes.size()), &h)) {
        m_damaged = true;
        return false;
    }
    if (header)
        *header = h;
    // Words to bytes: the 9-word header puts the first record at byte 18. The limit is the stated
    // size, which ReadMetaHeader has checked against the buffer, so bytes beyond it are not
    // walked.
    m_pos = static_cast<size_t>(h.mtHeaderSize) * 2;
    m_limit = static_cast<size_t>(h.mtSize) * 2;
    return true;
}

bool MetaRecordWalker::Next(std::span<const uint8_t>& record)
{
    if (m_ended || m_damaged)
        return false;
    // A record needs at least 6 bytes: a 32-bit size and a 16-bit function number. The subtraction
    // cannot wrap, because m_pos never moves past m_limit.
    if (m_limit - m_pos < 6) {
        // Ran out of bytes without an end record.
        m_damaged = true;
        return false;
    }
    DWORD words = GetLE32(&m_bytes[m_pos]);
    // The size counts the record's own 3 leading words, so a smaller one is damage, and 0 would
    // keep the walk in place for ever. Comparing in words avoids doubling an unchecked value. With
    // 20 bytes left, 10 words pass and 11 do not.
    if (words < 3 || words > (m_limit - m_pos) / 2) {
        m_damaged = true;
        return false;
    }
    record = m_bytes.subspan(m_pos, static_cast<size_t>(words) * 2);
    m_pos += static_cast<size_t>(words) * 2;
    // Function 0 is the end record. It is still handed to the caller; the call after it returns
    // false without marking damage, which tells a proper end from a broken one.
    if (GetLE16(&record[4]) == 0)
        m_ended = true;
    return true;
}

MetafileObject::~MetafileObject()
{
    // Still set only if GetMetaFileBits has not given the block away.
    if (block)
        GlobalFree(block);
}

MetafileObject* LookupMetafile(HMETAFILE metafile) { return Lookup<MetafileObject>(metafile.value, ObjKind::Metafile); }

HMETAFILE NewMetafile(std::vector<uint8_t> bytes, HGLOBAL block)
{
    METAHEADER h;
    // On failure the block is left alone and stays the caller's; the new object takes it over only
    // once the header has passed.
    if (!ReadMetaHeader(bytes.data(), static_cast<DWORD>(bytes.size()), &h))
        return HMETAFILE();
    // Drops what follows the stated size, such as the slack of a rounded-up global block. It never
    // grows the vector, since mtSize is at most half the byte count.
    bytes.resize(static_cast<size_t>(h.mtSize) * 2);
    auto obj = std::make_unique<MetafileObject>();
    obj->bytes = std::move(bytes);
    obj->block = block;
    uint16_t handle = ObjectTable::Instance().Add(std::move(obj));
    return HMETAFILE(handle);
}

// Stores five 16-bit numbers, eight single bytes and the full name array, so out needs 18 +
// LF_FACESIZE bytes.
void WriteLogFont(const LOGFONT& lf, uint8_t* out)
{
    PutLE16(out + 0, static_cast<WORD>(lf.lfHeight));
    PutLE16(out + 2, static_cast<WORD>(lf.lfWidth));
    PutLE16(out + 4, static_cast<WORD>(lf.lfEscapement));
    PutLE16(out + 6, static_cast<WORD>(lf.lfOrientation));
    PutLE16(out + 8, static_cast<WORD>(lf.lfWeight));
    const BYTE bytes[8] = {lf.lfItalic,       lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                           lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
    std::memcpy(out + 10, bytes, 8);
    std::memcpy(out + 18, lf.lfFaceName, LF_FACESIZE);
}

LOGFONT ReadLogFont(const uint8_t* data, size_t size)
{
    // A record may stop short of the full name. Copying into a zeroed buffer makes absent fields
    // read as 0: with 20 bytes given, the name gets its first two characters and ends there.
    uint8_t stored[LOGFONT_STORED_SIZE] = {};
    std::memcpy(stored, data, std::min<size_t>(size, sizeof stored));
    LOGFONT lf;
    // Through int16_t, so that a negative height keeps its sign: 0xFFF4 reads as -12.
    lf.lfHeight = static_cast<int16_t>(GetLE16(stored + 0));
    lf.lfWidth = static_cast<int16_t>(GetLE16(stored + 2));
    lf.lfEscapement = static_cast<int16_t>(GetLE16(stored + 4));
    lf.lfOrientation = static_cast<int16_t>(GetLE16(stored + 6));
    lf.lfWeight = static_cast<int16_t>(GetLE16(stored + 8));
    lf.lfItalic = stored[10];
    lf.lfUnderline = stored[11];
    lf.lfStrikeOut = stored[12];
    lf.lfCharSet = stored[13];
    lf.lfOutPrecision = stored[14];
    lf.lfClipPrecision = stored[15];
    lf.lfQuality = stored[16];
    lf.lfPitchAndFamily = stored[17];
    std::memcpy(lf.lfFaceName, stored + 18, LF_FACESIZE);
    // A stored name can fill the whole array, so the terminator is forced.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return lf;
}

}  // namespace gdi

using namespace gdi;

BOOL ReadMetaHeader(const BYTE* data, DWORD size, METAHEADER* header)
{
    if (!data || size < METAHEADER_SIZE)
        return FALSE;
    METAHEADER h;
    h.mtType = GetLE16(data + 0);
    h.mtHeaderSize = GetLE16(data + 2);
    h.mtVersion = GetLE16(data + 4);
    h.mtSize = GetLE32(data + 6);
    h.mtNoObjects = GetLE16(data + 10);
    h.mtMaxRecord = GetLE32(data + 12);
    h.mtNoParameters = GetLE16(data + 16);
    if ((h.mtType != 1 && h.mtType != 2) || h.mtHeaderSize != kHeaderWords ||
        (h.mtVersion != 0x0300 && h.mtVersion != 0x0100))
        return FALSE;
    // The size must cover the header and an end record and fit the bytes given.
    if (h.mtSize < kHeaderWords + 3u || h.mtSize > size / 2)
        return FALSE;
    // Written only on success; a null header makes the call a plain test.
    if (header)
        *header = h;
    return TRUE;
}

void WriteMetaHeader(const METAHEADER& h, BYTE* out)
{
    PutLE16(out + 0, h.mtType);
    PutLE16(out + 2, h.mtHeaderSize);
    PutLE16(out + 4, h.mtVersion);
    PutLE32(out + 6, h.mtSize);
    PutLE16(out + 10, h.mtNoObjects);
    PutLE32(out + 12, h.mtMaxRecord);
    PutLE16(out + 16, h.mtNoParameters);
}

WORD PlaceableChecksum(const PlaceableHeader& header)
{
    BYTE bytes[PLACEABLE_HEADER_SIZE];
    WritePlaceableHeader(header, bytes);
    WORD sum = 0;
    // Exclusive-or of the first ten words, bytes 0 to 19. The checksum itself sits at byte 20 and
    // stays out, so its present value in header does not affect the result.
    for (int i = 0; i < 10; ++i)
        sum ^= GetLE16(bytes + 2 * i);
    return sum;
}

BOOL ReadPlaceableHeader(const BYTE* data, DWORD size, PlaceableHeader* header)
{
    // The size and the key alone decide whether this is a placeable header; the checksum is just
    // copied out for the caller.
    if (!data || size < PLACEABLE_HEADER_SIZE || GetLE32(data) != PLACEABLE_METAFILE_KEY)
        return FALSE;
    PlaceableHeader h;
    h.key = GetLE32(data);
    h.handle = GetLE16(data + 4);
    // Coordinates are signed, so a frame may begin left of or above the origin.
    h.left = static_cast<int16_t>(GetLE16(data + 6));
    h.top = static_cast<int16_t>(GetLE16(data + 8));
    h.right = static_cast<int16_t>(GetLE16(data + 10));
    h.bottom = static_cast<int16_t>(GetLE16(data + 12));
    h.unitsPerInch = GetLE16(data + 14);
    h.reserved = GetLE32(data + 16);
    h.checksum = GetLE16(data + 20);
    if (header)
        *header = h;
    return TRUE;
}

void WritePlaceableHeader(const PlaceableHeader& h, BYTE* out)
{
    PutLE32(out, h.key);
    PutLE16(out + 4, h.handle);
    PutLE16(out + 6, static_cast<WORD>(h.left));
    PutLE16(out + 8, static_cast<WORD>(h.top));
    PutLE16(out + 10, static_cast<WORD>(h.right));
    PutLE16(out + 12, static_cast<WORD>(h.bottom));
    PutLE16(out + 14, h.unitsPerInch);
    PutLE32(out + 16, h.reserved);
    PutLE16(out + 20, h.checksum);
}

BOOL DeleteMetaFile(HMETAFILE metafile)
{
    // The lookup checks the kind, so a handle to some other GDI object is refused and not deleted.
    if (!LookupMetafile(metafile))
        return FALSE;
    return ObjectTable::Instance().Delete(metafile.value) ? TRUE : FALSE;
}

HMETAFILE GetMetaFile(LPCSTR fileName)
{
    if (!fileName)
        return HMETAFILE();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(DosPathToHost(fileName), bytes))
        return HMETAFILE();
    // The placeable header is a prefix that exists only in files. It has to go before NewMetafile,
    // which expects the standard header at byte 0.
    if (ReadPlaceableHeader(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr))
        bytes.erase(bytes.begin(), bytes.begin() + PLACEABLE_HEADER_SIZE);
    return NewMetafile(std::move(bytes));
}

HMETAFILE CopyMetaFile(HMETAFILE metafile, LPCSTR fileName)
{
    MetafileObject* mf = LookupMetafile(metafile);
    if (!mf)
        return HMETAFILE();
    std::vector<uint8_t> bytes = mf->bytes;
    if (fileName) {
        // Changes the copy, not the source metafile. The returned metafile is made from the same
        // bytes and so carries type 2 as well.
        PutLE16(bytes.data(), 2);  // a disk metafile
        if (!WriteWholeFile(DosPathToHost(fileName), bytes))
            return HMETAFILE();
    }
    return NewMetafile(std::move(bytes));
}

HGLOBAL GetMetaFileBits(HMETAFILE metafile)
{
    MetafileObject* mf = LookupMetafile(metafile);
    if (!mf)
        return HGLOBAL();
    HGLOBAL block = mf->block;
    if (block && GlobalSize(block) >= mf->bytes.size()) {
        // Cleared before the metafile is deleted below; otherwise its destructor would free the
        // block being returned. A block that is too small stays with the metafile and goes with
        // it.
        mf->block = HGLOBAL();  // handed back to the caller with the metafile's bytes
    } else {
        block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(mf->bytes.size()));
        if (!block)
            return HGLOBAL();
    }
    void* p = GlobalLock(block);
    if (!p) {
        // The metafile itself survives this failure: its bytes and handle remain valid, though its
        // old block may be gone.
        GlobalFree(block);
        return HGLOBAL();
    }
    std::memcpy(p, mf->bytes.data(), mf->bytes.size());
    GlobalUnlock(block);
    // Success uses up the handle: from here on the bytes belong to the caller through the block.
    ObjectTable::Instance().Delete(metafile.value);
    return block;
}

HMETAFILE SetMetaFileBits(HGLOBAL bits)
{
    DWORD size = GlobalSize(bits);
    const void* p = GlobalLock(bits);
    if (!p)
        return HMETAFILE();
    const auto* data = static_cast<const uint8_t*>(p);
    std::vector<uint8_t> bytes(data, data + size);
    GlobalUnlock(bits);
    // On success the metafile owns bits, so the caller must no longer free it; on failure the
    // caller still does. Edits made to the block afterwards do not reach the metafile, which plays
    // from its own copy.
    return NewMetafile(std::move(bytes), bits);
}

HMETAFILE SetMetaFileBitsBetter(HGLOBAL bits) { return SetMetaFileBits(bits); }

HMETAFILE SetMetaFileBitsEx(DWORD size, const BYTE* data)
{
    if (!data)
        return HMETAFILE();
    // The bytes are copied and no block is attached, so the caller keeps its buffer.
    return NewMetafile(std::vector<uint8_t>(data, data + size));
}

DWORD GetMetaFileBitsEx(HMETAFILE metafile, DWORD size, void* data)
{
    MetafileObject* mf = LookupMetafile(metafile);
    if (!mf)
        return 0;
    // A null buffer asks for the size needed.
    if (!data)
        return static_cast<DWORD>(mf->bytes.size());
    // A buffer that is too small gets nothing, not a cut-off metafile. Unlike GetMetaFileBits,
    // this call leaves the handle valid.
    if (size < mf->bytes.size())
        return 0;
    std::memcpy(data, mf->bytes.data(), mf->bytes.size());
    return static_cast<DWORD>(mf->bytes.size());
}
