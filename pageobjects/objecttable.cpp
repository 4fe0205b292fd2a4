/*
 * Reads a paged table of numbered objects from a storage device, on demand. Open reads the page
 * directory, loads page 0 and fetches the document root; after that GetObject loads the page
 * holding a number, reads the object on first use and keeps it in its entry. Pages and objects are
 * each tried once, and a failure is remembered and answered again. The record readers work from
 * the device's current position, so fields must be read in stored order and unused bytes must
 * still be consumed.
 */
#include "pageobjects/objecttable.h"

#include <cstring>
#include <new>

#include "platform/base/byteorder.h"
#include "storage/storagedevice.h"

namespace {

// Text codes of the older character set's first 531 codes; 0 becomes "*".
constexpr uint16_t kOlderCharacters[531] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x0095, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x0000, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0092, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0091, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x0000, 0x00A5, 0x20A7, 0x0083, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x0000, 0x0393, 0x03C0, 0x2211, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x2126, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2022, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x0000, 0x0000, 0x00FE, 0x00D5, 0x00DA, 0x009F, 0x0097, 0x00DE, 0x2219, 0x00CC, 0x00F5, 0x0084,
    0x0060, 0x0088, 0x00C1, 0x00E3, 0x00D0, 0x00F0, 0x00CD, 0x00D3, 0x009A, 0x00BE, 0x2212, 0x0098, 0x00AF, 0x00DD,
    0x00FD, 0x00A8, 0x00DB, 0x00B3, 0x00CB, 0x00CA, 0x00D9, 0x00B4, 0x00A4, 0x00A3, 0x0087, 0x008A, 0x0093, 0x0000,
    0x0000, 0x0131, 0x0027, 0x008C, 0x0094, 0x0000, 0x00C2, 0x00C8, 0x0000, 0x00AE, 0x0089, 0x009C, 0x0000, 0x2017,
    0x0000, 0x008B, 0x0000, 0x0086, 0x00D8, 0x00D7, 0x0000, 0x00C0, 0x00F8, 0x00B9, 0x00A6, 0x0099, 0x0096, 0x0085,
    0x00B8, 0x00A9, 0x00DF, 0x00D4, 0x25A0, 0x0000, 0x0000, 0x009B, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x2206, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x2202, 0x0000, 0x2260,
    0x0000, 0x0000, 0x00C3, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x00CF, 0x00CE, 0x0000, 0x0000, 0x0000, 0x221F, 0x0000, 0x222B, 0x0000, 0x0000, 0x00D2, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0082, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x02D8, 0x02C7, 0x02D9, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x25CA, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x2215, 0x0000, 0x0000, 0x0000, 0x0000, 0x220F,
};

constexpr uint16_t kAsterisk = 42;

// Stored layout of the table.
constexpr int kDirectoryEntryBytes = 8;
constexpr int kPageEntryBytes = 16;
constexpr int kPageBytes = CObjectTableReader::kEntriesPerPage * kPageEntryBytes;
constexpr int kDirectoryBytes = CObjectTableReader::kPages * kDirectoryEntryBytes;
constexpr uint8_t kEntryFree = 0x01;
// This flag and the next describe the state in memory only; LoadPage strips them from the stored
// byte.
constexpr uint8_t kEntryLoaded = 0x10;
constexpr uint8_t kEntryReferenced = 0x20;
constexpr int kOffEntryKind = 2;
constexpr int kOffEntryPosition = 8;

constexpr uint16_t kItemListEnd = 0xFFFE;
constexpr uint16_t kItemHasVersion = 0x8000;
constexpr int kItemHeaderBytes = 24;

// Splits the request because the device takes a 16-bit count: 70000 bytes are read as 65535 and
// then 4465. A count of 0 reads nothing and succeeds.
ERRORCODE ReadBytes(CStorageDevice* device, void* buffer, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        uint16_t n = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
        ERRORCODE error = device->Read(p, n);
        if (error != ERRORCODE_None)
            return error;
        p += n;
        count -= n;
    }
    return ERRORCODE_None;
}

// A counted string: its length counts the terminating zero; 0 is no string.
ERRORCODE ReadCounted(CStorageDevice* device, std::string& out)
{
    uint16_t length = 0;
    ERRORCODE error = device->ReadWord(length);
    if (error != ERRORCODE_None)
        return error;
    std::string s(length, '\0');
    if (length > 0 && (error = ReadBytes(device, s.data(), length)) != ERRORCODE_None)
        return error;
    // Cuts at the first zero, wherever it lies: the four bytes "ab", zero, "c" give "ab". Without
    // a zero all the bytes are kept. The output is untouched when a read fails.
    size_t end = s.find('\0');
    out = end == std::string::npos ? s : s.substr(0, end);
    return ERRORCODE_None;
}

// The size comes from the array's type, so the count always matches the buffer; a plain pointer
// does not compile here.
template <size_t N>
ERRORCODE ReadFixed(CStorageDevice* device, uint8_t (&block)[N])
{
    return ReadBytes(device, block, N);
}

// Goes through the signed type so that a stored 0xFFFF reads as -1.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(GetLE16(p)); }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(GetLE32(p)); }

// Reads one item whose leading word the caller has already taken from the device, since that word
// may be the list's end mark instead. Groups recurse through ReadObjectTableItems.
ERRORCODE ReadItem(CStorageDevice* device, uint16_t word, CObjectTableItem& item, int depth)
{
    item.version = -1;
    // The top bit announces an extra version word and is then removed: 0x8002 means kind 2 with a
    // version. Without it the version stays -1.
    if (word & kItemHasVersion) {
        uint16_t version = 0;
        ERRORCODE error = device->ReadWord(version);
        if (error != ERRORCODE_None)
            return error;
        item.version = static_cast<int16_t>(version);
        word &= static_cast<uint16_t>(~kItemHasVersion);
    }
    // Checked before the header is read, because an unknown kind has no known length and the items
    // after it could not be found.
    if (word > OTI_GROUP)
        return ERRORCODE_TypeOutOfRange;
    item.kind = static_cast<int16_t>(word);
    // Common to all kinds: flags in 2 bytes, the rectangle in 16, then three 2-byte values, 24 in
    // all.
    uint8_t header[kItemHeaderBytes];
    ERRORCODE error = ReadFixed(device, header);
    if (error != ERRORCODE_None)
        return error;
    item.handleFlags = GetLE16(header + 0);
    item.rect = RECT{I32(header + 2), I32(header + 6), I32(header + 10), I32(header + 14)};
    item.objectFlags = GetLE16(header + 18);
    item.member = I16(header + 20);
    item.insetLayout = I16(header + 22);
    switch (item.kind) {
    case OTI_PICTURE:
    case OTI_OLD_PICTURE: {
        uint8_t own[20];
        if ((error = ReadFixed(device, own)) != ERRORCODE_None)
            return error;
        item.object = I16(own + 10);
        item.value1 = I32(own + 12);
        item.value2 = I32(own + 16);
        // The old form carries 70 more bytes. They are not kept, but must be consumed or the next
        // item's word would be read from the middle of them.
        if (item.kind == OTI_OLD_PICTURE) {
            uint8_t unused[70];
            error = ReadFixed(device, unused);
        }
        return error;
    }
    case OTI_TEXT: {
        uint8_t own[18];
        if ((error = ReadFixed(device, own)) != ERRORCODE_None)
            return error;
        item.object = I16(own + 0);
        std::memcpy(item.textBytes.data(), own + 2, item.textBytes.size());
        // The 16 stored bytes have been read to keep the position, but an item without a version
        // gets them replaced by a rectangle at the origin of the item's size: (100, 50, 350, 90)
        // gives 0, 0, 250, 40.
        if (item.version == -1) {
            std::memset(item.textBytes.data(), 0, 8);
            // In 32 bits, wrapping as the format's writer did for edges far apart.
            PutLE32(item.textBytes.data() + 8,
                    static_cast<uint32_t>(item.rect.right) - static_cast<uint32_t>(item.rect.left));
            PutLE32(item.textBytes.data() + 12,
                    static_cast<uint32_t>(item.rect.bottom) - static_cast<uint32_t>(item.rect.top));
        }
        return ERRORCODE_None;
    }
    case OTI_FILL: {
        uint8_t own[12];
        if ((error = ReadFixed(device, own)) != ERRORCODE_None)
            return error;
        item.fillValue = GetLE16(own + 2);
        item.value1 = I32(own + 4);
        item.value2 = I32(own + 8);
        return ERRORCODE_None;
    }
    // The remaining kinds hold a nested list, which ends with its own end mark. The depth grows by
    // one here and is checked on entry to the list.
    default: {
        uint8_t unused[4];
        if ((error = ReadFixed(device, unused)) != ERRORCODE_None)
            return error;
        return ReadObjectTableItems(device, item.children, depth + 1);
    }
    }
}

// The record is 90 fixed bytes, two counted strings and, when the flag is exactly 1, the preview
// bits.
ERRORCODE ReadPictureReference(CStorageDevice* device, CObjectTablePictureReference& o)
{
    uint8_t fixed[90];
    ERRORCODE error = ReadFixed(device, fixed);
    if (error != ERRORCODE_None)
        return error;
    o.graphicKind = GetLE16(fixed + 14);
    o.graphicValue1 = GetLE16(fixed + 16);
    o.graphicValue2 = GetLE16(fixed + 18);
    o.previewWidth = GetLE16(fixed + 20);
    o.previewHeight = GetLE16(fixed + 22);
    o.previewFlag = GetLE16(fixed + 24);
    if ((error = ReadCounted(device, o.name)) != ERRORCODE_None ||
        (error = ReadCounted(device, o.path)) != ERRORCODE_None)
        return error;
    if (o.previewFlag == 1) {
        // One bit per pixel with rows padded to whole bytes: width 10 and height 5 take 2 bytes a
        // row, 10 in all. A zero width or height leaves the vector empty and nothing is read.
        o.previewBits.resize(size_t{o.previewHeight} * ((o.previewWidth + 7u) / 8u));
        if (!o.previewBits.empty())
            error = ReadBytes(device, o.previewBits.data(), o.previewBits.size());
    }
    return error;
}

ERRORCODE ReadPreview(CStorageDevice* device, CObjectTablePreview& o)
{
    uint8_t fixed[18];
    ERRORCODE error = ReadFixed(device, fixed);
    if (error != ERRORCODE_None)
        return error;
    o.hasBits = GetLE16(fixed + 0);
    o.width = GetLE16(fixed + 2);
    o.height = GetLE16(fixed + 4);
    o.value1 = GetLE16(fixed + 6);
    o.value2 = GetLE16(fixed + 8);
    // Also the normal way out when there are no bits: the error is then ERRORCODE_None and the
    // name has been read.
    if ((error = ReadCounted(device, o.name)) != ERRORCODE_None || o.hasBits == 0)
        return error;
    // Rows are stored at the byte-rounded width but kept at RowBytes() apart, which must not be
    // smaller than the stored width or a row would run past its place. Bytes beyond the stored
    // ones keep the 0xFF they are filled with.
    const size_t stored = (o.width + 7u) / 8u, kept = o.RowBytes();
    o.rows.assign(kept * o.height, 0xFF);
    for (size_t y = 0; y < o.height && error == ERRORCODE_None; ++y)
        if (stored > 0)
            error = ReadBytes(device, o.rows.data() + y * kept, stored);
    return error;
}

ERRORCODE ReadText(CStorageDevice* device, CObjectTableText& o)
{
    uint8_t fixed[84];
    ERRORCODE error = ReadFixed(device, fixed);
    if (error != ERRORCODE_None)
        return error;
    std::memcpy(o.attributes.data(), fixed + 8, o.attributes.size());
    // The three counts lie in the fixed part, while their arrays follow it in this order:
    // characters, paragraphs, changes. Being 16-bit, each count is at most 65535.
    o.characters.resize(GetLE16(fixed + 60));
    o.paragraphs.resize(GetLE16(fixed + 68));
    o.changes.resize(GetLE16(fixed + 76));
    // The codes are kept as stored; they do not pass through MapOlderCharacter here.
    for (uint16_t& c : o.characters)
        if ((error = device->ReadWord(c)) != ERRORCODE_None)
            return error;
    for (auto& p : o.paragraphs)
        if ((error = ReadBytes(device, p.data(), p.size())) != ERRORCODE_None)
            return error;
    for (CObjectTableStyleChange& c : o.changes) {
        uint8_t entry[8];
        if ((error = ReadFixed(device, entry)) != ERRORCODE_None)
            return error;
        c.position = GetLE16(entry);
        c.kind = GetLE16(entry + 2);
        c.value = GetLE32(entry + 4);
    }
    return ERRORCODE_None;
}

}  // namespace

// Maps a stored character code to a text code by range. Code 1 gives 0x263A from the table; code
// 28 has a zero entry there and gives the asterisk.
uint16_t MapOlderCharacter(uint16_t code)
{
    // Tested first, so codes above 0x8000 come back unchanged and the later ranges need no upper
    // limit.
    if (code > 0x8000)
        return code;
    if (code <= 530)
        return kOlderCharacters[code] ? kOlderCharacters[code] : kAsterisk;
    if (code <= 544)
        return kAsterisk;
    // The subtraction goes below zero and wraps in 16 bits, into Unicode's private use area: 545
    // gives 0xF021 and 638 gives 0xF07E. The other offset below takes 639 to 0xF0A1.
    if (code <= 638)
        return static_cast<uint16_t>(code - 4608);
    return static_cast<uint16_t>(code - 4574);
}

// Appends items until the end mark. On an error the items read so far stay in the vector, and it
// is for the caller to discard them.
ERRORCODE ReadObjectTableItems(CStorageDevice* device, std::vector<CObjectTableItem>& items, int depth)
{
    // Bounds the recursion through nested groups, so a damaged file cannot exhaust the stack.
    if (depth > CObjectTableReader::kMaxNesting)
        return ERRORCODE_BadChain;
    for (;;) {
        uint16_t word = 0;
        ERRORCODE error = device->ReadWord(word);
        if (error != ERRORCODE_None)
            return error;
        // Must come before ReadItem, because the end mark 0xFFFE has the version bit set too and
        // would be taken for an item with a version.
        if (word == kItemListEnd)
            return ERRORCODE_None;
        CObjectTableItem item;
        if ((error = ReadItem(device, word, item, depth)) != ERRORCODE_None)
            return error;
        items.push_back(std::move(item));
    }
}

// Keeps the pointer for all later page and object reads, so the device must stay valid while the
// reader is in use. Nothing is read until Open.
CObjectTableReader::CObjectTableReader(CStorageDevice* device) : m_device(device) {}

CObjectTableReader::~CObjectTableReader() = default;

// Reads the directory from wherever the device stands, so the caller must have positioned it
// there. Call it before asking for objects, as it fills in the page positions.
ERRORCODE CObjectTableReader::Open()
{
    uint8_t directory[kDirectoryBytes];
    ERRORCODE error = ReadFixed(m_device, directory);
    if (error != ERRORCODE_None)
        return error;
    // Only the first 4 bytes of each 8-byte entry are used. Positions are not checked here;
    // LoadPage judges each one when its page is first needed.
    for (int p = 0; p < kPages; ++p)
        m_pagePositions[p] = I32(directory + p * kDirectoryEntryBytes);
    if ((error = LoadPage(0)) != ERRORCODE_None)
        return error;
    // Only page 0 is searched, and the first root entry that is not free is taken, even if reading
    // it then fails.
    for (int i = 0; i < kEntriesPerPage; ++i) {
        const Entry& e = m_pages[0]->entries[i];
        if ((e.flags & kEntryFree) == 0 && e.kind == OTK_DOCUMENT_ROOT)
            return Get(static_cast<int16_t>(i), OTK_DOCUMENT_ROOT, &m_root);
    }
    return ERRORCODE_NotFound;
}

// Loads a page on first use; later calls answer from memory. The page number is not checked, so
// callers must keep it within 0 to kPages - 1.
ERRORCODE CObjectTableReader::LoadPage(int page)
{
    if (m_pages[page]) {
        Page& p = *m_pages[page];
        return p.loaded ? ERRORCODE_None : p.error;
    }
    // Created before anything can fail, so that the error has a place to be stored and a bad page
    // is not read again.
    m_pages[page] = std::make_unique<Page>();
    Page& p = *m_pages[page];
    int32_t position = m_pagePositions[page];
    if (position < 0)  // a negative high word
        return p.error = ERRORCODE_AlreadyFree;
    if (position == 0)
        return p.error = ERRORCODE_NotFound;
    uint8_t bytes[kPageBytes];
    ERRORCODE error = m_device->Seek(position, 0);
    if (error == ERRORCODE_None)
        error = ReadFixed(m_device, bytes);
    if (error != ERRORCODE_None)
        return p.error = error;
    for (int i = 0; i < kEntriesPerPage; ++i) {
        const uint8_t* e = bytes + i * kPageEntryBytes;
        // A stored 0x31 becomes 0x01. Were the loaded flag kept from the file, GetObject would
        // take the object as already tried and never read it.
        p.entries[i].flags = static_cast<uint8_t>(e[0] & ~(kEntryLoaded | kEntryReferenced));
        p.entries[i].kind = GetLE16(e + kOffEntryKind);
        p.entries[i].position = I32(e + kOffEntryPosition);
    }
    // Set last, once every entry is filled; until then a repeated call answers the stored error.
    p.loaded = true;
    return ERRORCODE_None;
}

// Answers the stored kind without reading the object or looking at the free flag, so a freed entry
// reports its kind as well. -1 stands for a number out of range or a page that cannot be loaded,
// and cannot clash with a 16-bit kind.
int CObjectTableReader::KindOfEntry(int16_t n)
{
    if (n < 0 || n >= kPages * kEntriesPerPage || LoadPage(n / kEntriesPerPage) != ERRORCODE_None)
        return -1;
    return m_pages[n / kEntriesPerPage]->entries[n % kEntriesPerPage].kind;
}

ERRORCODE CObjectTableReader::GetObject(int16_t n, CObjectTableObject** object)
{
    *object = nullptr;
    // Numbers beyond the directory's 128 pages come only from damaged files.
    if (n < 0 || n >= kPages * kEntriesPerPage)
        return ERRORCODE_BadChain;
    // The quotient is the page and the remainder the slot within it.
    ERRORCODE error = LoadPage(n / kEntriesPerPage);
    if (error != ERRORCODE_None)
        return error;
    Entry& e = m_pages[n / kEntriesPerPage]->entries[n % kEntriesPerPage];
    // Tested before the free flag, so a free entry with an unusable kind answers
    // ERRORCODE_TypeOutOfRange and not ERRORCODE_AlreadyFree.
    if (e.kind >= OTK_KIND_COUNT || e.kind == 0 || e.kind == 4 || e.kind == 6)
        return ERRORCODE_TypeOutOfRange;
    if (e.flags & kEntryFree)
        return ERRORCODE_AlreadyFree;
    e.flags |= kEntryReferenced;
    if ((e.flags & kEntryLoaded) == 0) {
        // Marked before the read, not after, so that a failing object is tried only once; its
        // error stays in the entry for later calls.
        e.flags |= kEntryLoaded;
        std::unique_ptr<CObjectTableObject> loaded;
        if ((e.error = ReadObject(e, loaded)) != ERRORCODE_None)
            return e.error;
        // The entry owns the object. Callers get a plain pointer to it and must not delete it.
        e.object = std::move(loaded);
    }
    if (!e.object)
        return e.error;  // tried before and failed: not read again
    *object = e.object.get();
    return ERRORCODE_None;
}

// Reads the record at the entry's position into a new object of the class for its kind. It relies
// on GetObject having rejected unusable kinds. On failure the output is empty, never half filled.
ERRORCODE CObjectTableReader::ReadObject(Entry& entry, std::unique_ptr<CObjectTableObject>& out)
{
    ERRORCODE error = m_device->Seek(entry.position, 0);
    if (error != ERRORCODE_None)
        return error;
    // Counts and sizes from the file decide how much is allocated, so running out of memory is
    // answered as an error code and not as an exception.
    try {
        switch (entry.kind) {
        case OTK_ITEM_LIST: {
            auto o = std::make_unique<CObjectTableItemList>();
            uint8_t unused[4];
            if ((error = ReadFixed(m_device, unused)) == ERRORCODE_None)
                error = ReadObjectTableItems(m_device, o->items);
            out = std::move(o);
            break;
        }
        case OTK_PICTURE_REFERENCE: {
            auto o = std::make_unique<CObjectTablePictureReference>();
            error = ReadPictureReference(m_device, *o);
            out = std::move(o);
            break;
        }
        case OTK_FACE_NAME: {
            auto o = std::make_unique<CObjectTableFaceName>();
            uint8_t unused[4];
            if ((error = ReadFixed(m_device, unused)) == ERRORCODE_None)
                error = ReadCounted(m_device, o->name);
            out = std::move(o);
            break;
        }
        case OTK_DOCUMENT_ROOT: {
            auto o = std::make_unique<CObjectTableRoot>();
            uint8_t fixed[80];
            if ((error = ReadFixed(m_device, fixed)) == ERRORCODE_None) {
                o->calendar = I16(fixed + 18);
                o->orientation = GetLE16(fixed + 22);
                o->pageWidth = I32(fixed + 24);
                o->pageHeight = I32(fixed + 28);
                o->itemList = I16(fixed + 40);
            }
            out = std::move(o);
            break;
        }
        case OTK_INSET_LAYOUT: {
            auto o = std::make_unique<CObjectTableInsetLayout>();
            uint8_t unused[10];
            uint16_t count = 0;
            if ((error = ReadFixed(m_device, unused)) == ERRORCODE_None &&
                (error = ReadCounted(m_device, o->name)) == ERRORCODE_None &&
                (error = m_device->ReadWord(count)) == ERRORCODE_None) {
                o->areas.resize(count);
                for (CObjectTableInsetArea& a : o->areas) {
                    uint8_t entryBytes[18];
                    // Leaves only the loop over the areas; the error is carried to the check after
                    // the switch.
                    if ((error = ReadFixed(m_device, entryBytes)) != ERRORCODE_None)
                        break;
                    a.value = GetLE16(entryBytes + 4);
                    for (int k = 0; k < 3; ++k)
                        a.values[k] = I32(entryBytes + 6 + 4 * k);
                }
            }
            out = std::move(o);
            break;
        }
        case OTK_CALENDAR: {
            auto o = std::make_unique<CObjectTableCalendar>();
            error = ReadBytes(m_device, o->description.data(), o->description.size());
            out = std::move(o);
            break;
        }
        case OTK_PREVIEW: {
            auto o = std::make_unique<CObjectTablePreview>();
            error = ReadPreview(m_device, *o);
            out = std::move(o);
            break;
        }
        case OTK_TEXT_FRAME: {
            auto o = std::make_unique<CObjectTableTextFrame>();
            uint8_t fixed[36];
            if ((error = ReadFixed(m_device, fixed)) == ERRORCODE_None) {
                o->frameFlags = GetLE16(fixed + 0);
                o->text = I16(fixed + 2);
                o->fitWidth = I32(fixed + 28);
                o->fitHeight = I32(fixed + 32);
                uint8_t unusedEntry[24];
                // The 24-byte entries are dropped. Every object read starts with its own seek, so
                // nothing depends on the position after them, but a record cut short here still
                // fails.
                for (uint16_t i = 0, n = GetLE16(fixed + 20); i < n && error == ERRORCODE_None; ++i)
                    error = ReadFixed(m_device, unusedEntry);
            }
            out = std::move(o);
            break;
        }
        // Kinds without a case of their own are read as text, so a new kind needs its case above.
        default: {
            auto o = std::make_unique<CObjectTableText>();
            error = ReadText(m_device, *o);
            out = std::move(o);
            break;
        }
        }
    } catch (const std::bad_alloc&) {
        out.reset();
        return ERRORCODE_OutOfMemory;
    }
    // Cases hand over their object even when a read failed part way, so it is discarded here for
    // all of them.
    if (error != ERRORCODE_None) {
        out.reset();
        return error;
    }
    // Set once for all kinds; each case has filled the output by now.
    out->kind = entry.kind;
    return ERRORCODE_None;
}
