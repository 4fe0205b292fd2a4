/*
 * Turns the bytes of a compound file into a tree of Node objects and such a tree back into bytes.
 * Reading goes through Reader, whose steps build on each other: header, FAT, directory, mini FAT
 * and mini stream, then the tree, with claim tables shared by the steps to catch reuse. Writing
 * goes through Writer, which lays out the whole file before it fills in a byte, because the FAT
 * has to cover its own sectors. Node keeps children under upper-cased names in the format's
 * sibling order, so the writer can take directory order straight from the map.
 */
#include "platform/ole/compoundfile.h"

#include "platform/base/byteorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ole {
namespace {

// Chain links and DIFAT links above this value are markers, not sector numbers. It also caps
// m_sectorCount, so a marker cannot pass Claim as a sector.
constexpr uint32_t MaxRegSect = 0xFFFFFFFA;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
// Same bits as FreeSect, but used for the left, right and child links of directory entries, where
// it means no link.
constexpr uint32_t NoStream = 0xFFFFFFFF;
// The header's list starts at byte 76, and 76 + 4 * 109 = 512, so it ends exactly where a 512-byte
// header does.
constexpr uint32_t HeaderDifat = 109;
constexpr uint32_t EntrySize = 128;
constexpr uint32_t MiniSectorSize = 64;
// Padding behind large streams. It has static storage, so the spans in FileImage::pieces that
// point at it stay valid after the Writer is gone.
constexpr uint8_t ZeroSector[512] = {};

// Code points of CP1252 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Maps one unit to one unit, so a name keeps its length. Covers ASCII, Latin-1 and the few other
// cased letters that CP1252 has in pairs; units outside these, such as Greek letters, come back
// unchanged, and names differing just in their case count as different.
char16_t UpperUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    // 0xF7 is the division sign, which sits inside the range of small letters but has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    // The capital of this letter lies outside Latin-1, so subtracting 0x20 would give the wrong
    // character.
    if (c == 0xFF)
        return 0x178;
    // These three have their capital directly below them, for example 0x161 becomes 0x160.
    if (c == 0x161 || c == 0x153 || c == 0x17E)
        return char16_t(c - 1);
    return c;
}

// The first three fields are stored little-endian and Data4 as plain bytes, so the fields are read
// one by one instead of copying all 16 bytes. PutGuid is the inverse.
GUID GetGuid(const uint8_t* p)
{
    GUID g;
    g.Data1 = GetLE32(p);
    g.Data2 = GetLE16(p + 4);
    g.Data3 = GetLE16(p + 6);
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

void PutGuid(uint8_t* p, const GUID& g)
{
    PutLE32(p, g.Data1);
    PutLE16(p + 4, g.Data2);
    PutLE16(p + 6, g.Data3);
    std::memcpy(p + 8, g.Data4, 8);
}

// Reads one image: sectors, chains and the directory, each sector claimed once.
class Reader {
public:
    Reader(std::span<const uint8_t> image, std::shared_ptr<const void> keeper)
        : m_image(image), m_keeper(std::move(keeper))
    {}
    HRESULT Run(std::shared_ptr<Node>& root);

private:
    // One directory entry decoded from its 128 bytes. The links are entry numbers or NoStream;
    // start counts mini sectors for a stream below MiniStreamCutoff and ordinary sectors
    // otherwise.
    struct Entry {
        std::u16string name;
        uint8_t type;
        uint32_t left, right, child, start;
        uint64_t size;
        CLSID clsid;
        uint32_t stateBits;
        uint64_t ctime, mtime;
    };

    const uint8_t* SectorData(uint32_t sector) const { return m_image.data() + (uint64_t(sector) + 1) * m_sectorSize; }
    // The bytes of a sector, zero-filled past a truncated end.
    void CopySector(uint32_t sector, uint8_t* out, size_t count) const;
    HRESULT Claim(uint32_t sector);
    // Sectors of a chain; maxSectors bounds it (0 = up to its end).
    HRESULT Chain(uint32_t start, uint64_t maxSectors, std::vector<uint32_t>& out);
    HRESULT ReadChain(uint32_t start, uint64_t size, bool whole, std::vector<uint8_t>& out);
    HRESULT ReadMini(uint32_t start, uint64_t size, std::vector<uint8_t>& out);
    HRESULT ReadEntry(uint32_t index, Entry& e) const;
    HRESULT BuildTree(uint32_t storageIndex, Node& storage, int depth);
    // Carries over the properties that storages and streams share. The caller still has to set the
    // type, which defaults to a stream, and fill in data or children.
    static std::shared_ptr<Node> MakeNode(const Entry& e)
    {
        auto node = std::make_shared<Node>();
        node->name = e.name;
        node->clsid = e.clsid;
        node->stateBits = e.stateBits;
        node->ctime = e.ctime;
        node->mtime = e.mtime;
        return node;
    }

    // A large stream in one run of sectors inside the image, as a view when there is a keeper.
    HRESULT ReadLarge(uint32_t start, uint64_t size, Node& node);

    // Borrowed for the duration of the parse; a node may keep a span of it afterwards only
    // together with m_keeper.
    std::span<const uint8_t> m_image;
    // May be null, in which case ReadLarge copies the bytes of each stream it reads.
    std::shared_ptr<const void> m_keeper;
    uint32_t m_sectorSize = 512;
    uint32_t m_sectorCount = 0;
    int m_major = 3;
    std::vector<uint32_t> m_fat;
    // Indexed by sector number and shared by the DIFAT, the FAT, the directory, the mini FAT, the
    // mini stream and the large streams, so an overlap between two of them is noticed too.
    std::vector<bool> m_claimed;
    // Raw bytes of the directory chain; ReadEntry decodes entries from it on demand.
    std::vector<uint8_t> m_directory;
    uint32_t m_entryCount = 0;
    std::vector<bool> m_entrySeen;
    std::vector<uint32_t> m_miniFat;
    std::vector<uint8_t> m_miniStream;
    // Mini sectors have their own numbering inside the mini stream, hence a table apart from
    // m_claimed.
    std::vector<bool> m_miniClaimed;
};

void Reader::CopySector(uint32_t sector, uint8_t* out, size_t count) const
{
    uint64_t offset = (uint64_t(sector) + 1) * m_sectorSize;
    size_t have = offset < m_image.size() ? size_t(std::min<uint64_t>(count, m_image.size() - offset)) : 0;
    if (have)
        std::memcpy(out, m_image.data() + offset, have);
    if (have < count)
        std::memset(out + have, 0, count - have);
}

// Claims are not rolled back on failure, since an error ends the whole parse. ReadLarge is the one
// place that releases claims, to walk the same chain twice.
HRESULT Reader::Claim(uint32_t sector)
{
    if (sector >= m_sectorCount || m_claimed[sector])
        return STG_E_DOCFILECORRUPT;
    m_claimed[sector] = true;
    return S_OK;
}

// Follows the FAT links from start and claims each sector on the way. Reaching maxSectors ends the
// walk without looking at the next link, so a chain longer than the stream is accepted; a chain
// that ends early returns S_OK with fewer sectors, and the caller must compare the count.
HRESULT Reader::Chain(uint32_t start, uint64_t maxSectors, std::vector<uint32_t>& out)
{
    out.clear();
    uint32_t sector = start;
    while (sector != EndOfChain && (maxSectors == 0 || out.size() < maxSectors)) {
        // Must come before the lookup below: the FAT may describe fewer sectors than the image
        // holds, and Claim checks against the image alone.
        if (sector > MaxRegSect || sector >= m_fat.size())
            return STG_E_DOCFILECORRUPT;
        if (HRESULT hr = Claim(sector); FAILED(hr))
            return hr;
        out.push_back(sector);
        sector = m_fat[sector];
    }
    return S_OK;
}

// With whole set, the size passed in is replaced by the full length of the chain, which is how the
// directory is read, as its length is not taken from the header. Otherwise exactly size bytes come
// back, and a size of zero succeeds without looking at start.
HRESULT Reader::ReadChain(uint32_t start, uint64_t size, bool whole, std::vector<uint8_t>& out)
{
    uint64_t need = (size + m_sectorSize - 1) / m_sectorSize;
    if (need > m_sectorCount)
        return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t> sectors;
    if (size == 0 && !whole) {
        out.clear();
        return S_OK;
    }
    if (HRESULT hr = Chain(start, whole ? 0 : need, sectors); FAILED(hr))
        return hr;
    if (whole)
        size = uint64_t(sectors.size()) * m_sectorSize;
    if (sectors.size() < need)
        return STG_E_DOCFILECORRUPT;
    // Runs of consecutive sectors are copied at once, and nothing is zero-filled first.
    out.clear();
    out.reserve(size_t(size));
    // Sectors 5, 6, 7, 20 give two copies, one for 5 to 7 and one for 20. The last run is cut to
    // the bytes still wanted, so 1000 bytes in 512-byte sectors take 512 and then 488.
    for (size_t i = 0; i < sectors.size() && out.size() < size;) {
        size_t j = i + 1;
        while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1)
            ++j;
        uint64_t offset = (uint64_t(sectors[i]) + 1) * m_sectorSize;
        uint64_t want = std::min<uint64_t>(uint64_t(j - i) * m_sectorSize, size - out.size());
        uint64_t have = offset < m_image.size() ? std::min<uint64_t>(want, m_image.size() - offset) : 0;
        out.insert(out.end(), m_image.data() + offset, m_image.data() + offset + have);
        out.resize(out.size() + size_t(want - have));  // a truncated last sector reads as zeros
        i = j;
    }
    return S_OK;
}

HRESULT Reader::ReadLarge(uint32_t start, uint64_t size, Node& node)
{
    uint64_t need = (size + m_sectorSize - 1) / m_sectorSize;
    if (need > m_sectorCount)
        return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t> sectors;
    if (HRESULT hr = Chain(start, need, sectors); FAILED(hr))
        return hr;
    if (sectors.size() < need)
        return STG_E_DOCFILECORRUPT;
    // A view is a single span, so the sectors must follow each other in the file: 9, 10, 11 can be
    // viewed, while 9, 11, 10 has to be put together in a copy.
    bool run = true;
    for (size_t i = 1; i < sectors.size() && run; ++i)
        run = sectors[i] == sectors[i - 1] + 1;
    uint64_t offset = (uint64_t(start) + 1) * m_sectorSize;
    if (m_keeper && run && offset + size <= m_image.size()) {
        node.view = m_image.subspan(size_t(offset), size_t(size));
        // Node::Size and Node::Bytes choose the view by whether source is set, so view and source
        // have to be set together. Holding the keeper here lets the node outlive the Reader.
        node.source = m_keeper;
        return S_OK;
    }
    // Copied: the chain is read again, its sectors now claimed, so undo the claims first.
    for (uint32_t sector : sectors)
        m_claimed[sector] = false;
    return ReadChain(start, size, false, node.data);
}

// Follows the mini FAT through the mini stream, which Run must have loaded before. A size of 100
// needs two mini sectors and copies 64 and then 36 bytes. An empty stream needs none, so its start
// is not examined.
HRESULT Reader::ReadMini(uint32_t start, uint64_t size, std::vector<uint8_t>& out)
{
    uint64_t need = (size + MiniSectorSize - 1) / MiniSectorSize;
    // Rounded down, so a partial mini sector at the end of the mini stream cannot be used and the
    // copy below stays inside the buffer.
    uint64_t miniCount = m_miniStream.size() / MiniSectorSize;
    if (need > miniCount)
        return STG_E_DOCFILECORRUPT;
    out.resize(size_t(size));
    uint32_t sector = start;
    for (uint64_t i = 0; i < need; ++i) {
        // The mini FAT may be shorter than the mini stream, or empty if the file has none, so both
        // limits are needed before either table is indexed.
        if (sector >= miniCount || sector >= m_miniFat.size() || m_miniClaimed[sector])
            return STG_E_DOCFILECORRUPT;
        m_miniClaimed[sector] = true;
        size_t piece = std::min<size_t>(MiniSectorSize, size_t(size - i * MiniSectorSize));
        std::memcpy(out.data() + i * MiniSectorSize, m_miniStream.data() + uint64_t(sector) * MiniSectorSize, piece);
        sector = m_miniFat[sector];
    }
    return S_OK;
}

// The caller must make sure that index is below m_entryCount; it is not checked here.
HRESULT Reader::ReadEntry(uint32_t index, Entry& e) const
{
    const uint8_t* p = m_directory.data() + uint64_t(index) * EntrySize;
    uint16_t nameBytes = GetLE16(p + 64);
    // The length is in bytes and includes the terminating zero: 6 means three units, of which the
    // loop takes two. The field holds 64 bytes, so a larger value would run into the type and the
    // links behind it.
    if (nameBytes > 64 || nameBytes % 2)
        return STG_E_DOCFILECORRUPT;
    e.name.clear();
    for (int i = 0; i + 1 < nameBytes / 2; ++i) {
        char16_t c = GetLE16(p + 2 * i);
        if (c == 0)
            break;
        e.name.push_back(c);
    }
    e.type = p[66];
    e.left = GetLE32(p + 68);
    e.right = GetLE32(p + 72);
    e.child = GetLE32(p + 76);
    e.clsid = GetGuid(p + 80);
    e.stateBits = GetLE32(p + 96);
    e.ctime = GetLE64(p + 100);
    e.mtime = GetLE64(p + 108);
    e.start = GetLE32(p + 116);
    // Version 3 sizes are 32-bit; writers have left garbage in the high half.
    e.size = m_major == 3 ? GetLE32(p + 120) : GetLE64(p + 120);
    return S_OK;
}

// Adds the elements below one directory entry to storage. Siblings are handled with an explicit
// stack, because a long one-sided sibling tree would otherwise use one call frame per element;
// recursion is left for nested storages, which MaxDepth bounds. The visiting order does not
// matter, since the map sorts the children again.
HRESULT Reader::BuildTree(uint32_t storageIndex, Node& storage, int depth)
{
    if (depth > MaxDepth)
        return STG_E_DOCFILECORRUPT;
    Entry se;
    ReadEntry(storageIndex, se);
    // Walk the sibling tree without recursion; each entry may be reached once.
    std::vector<uint32_t> pending;
    if (se.child != NoStream)
        pending.push_back(se.child);
    while (!pending.empty()) {
        uint32_t index = pending.back();
        pending.pop_back();
        if (index >= m_entryCount || m_entrySeen[index])
            return STG_E_DOCFILECORRUPT;
        // Marked before its links are followed, and the table is shared by all levels, so a
        // storage cannot turn up again inside itself.
        m_entrySeen[index] = true;
        Entry e;
        if (HRESULT hr = ReadEntry(index, e); FAILED(hr))
            return hr;
        if (e.left != NoStream)
            pending.push_back(e.left);
        if (e.right != NoStream)
            pending.push_back(e.right);
        auto node = MakeNode(e);
        if (e.type == TypeStream) {
            node->type = TypeStream;
            // The size alone decides where the bytes live: 4095 bytes are looked up in the mini
            // stream, 4096 in ordinary sectors. Writer::Run draws the line at the same value.
            HRESULT hr =
                e.size < MiniStreamCutoff ? ReadMini(e.start, e.size, node->data) : ReadLarge(e.start, e.size, *node);
            if (FAILED(hr))
                return hr;
        } else if (e.type == TypeStorage) {
            node->type = TypeStorage;
            if (HRESULT hr = BuildTree(index, *node, depth + 1); FAILED(hr))
                return hr;
        } else {
            return STG_E_DOCFILECORRUPT;
        }
        // Names that differ just in case, such as "Data" and "DATA", share a key and make the file
        // corrupt, because Find could not tell them apart.
        std::u16string key = UpperName(node->name);
        if (storage.children.count(key))
            return STG_E_DOCFILECORRUPT;
        storage.children.emplace(std::move(key), std::move(node));
    }
    return S_OK;
}

// Each step relies on the ones before it: chains need the FAT, and the tree needs the directory,
// the mini FAT and the mini stream. The root is handed out at the very end, so on failure the
// caller's pointer is left as it was.
HRESULT Reader::Run(std::shared_ptr<Node>& root)
{
    // With 512 bytes present, the header reads below are all inside the image, including the list
    // of FAT sectors.
    if (!HasSignature(m_image) || m_image.size() < 512)
        return STG_E_INVALIDHEADER;
    const uint8_t* h = m_image.data();
    m_major = GetLE16(h + 26);
    uint16_t sectorShift = GetLE16(h + 30);
    if (GetLE16(h + 28) != 0xFFFE)
        return STG_E_INVALIDHEADER;
    if (!((m_major == 3 && sectorShift == 9) || (m_major == 4 && sectorShift == 12)))
        return STG_E_INVALIDHEADER;
    if (GetLE16(h + 32) != 6 || GetLE32(h + 56) != MiniStreamCutoff)
        return STG_E_INVALIDHEADER;
    m_sectorSize = 1u << sectorShift;
    // A version 4 header fills a 4096-byte sector, so an image that passed the 512-byte test can
    // still be too short. The subtraction below depends on this check.
    if (m_image.size() < m_sectorSize)
        return STG_E_DOCFILECORRUPT;
    // Rounds up, so a cut-off last sector still counts: 1300 bytes with 512-byte sectors give 2
    // sectors after the header, the second with 276 bytes of its own.
    uint64_t sectors = (m_image.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    m_sectorCount = uint32_t(std::min<uint64_t>(sectors, MaxRegSect));
    m_claimed.assign(m_sectorCount, false);

    uint32_t fatCount = GetLE32(h + 44);
    uint32_t firstDir = GetLE32(h + 48);
    uint32_t firstMiniFat = GetLE32(h + 60);
    uint32_t miniFatCount = GetLE32(h + 64);
    uint32_t firstDifat = GetLE32(h + 68);
    uint32_t difatCount = GetLE32(h + 72);
    // Keeps the FAT allocated below in proportion to the image, whatever the header says.
    if (fatCount > m_sectorCount || difatCount > m_sectorCount)
        return STG_E_DOCFILECORRUPT;

    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    std::vector<uint32_t> fatSectors;
    for (uint32_t i = 0; i < HeaderDifat && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(GetLE32(h + 76 + 4 * i));
    uint32_t difat = firstDifat;
    std::vector<uint8_t> buffer(m_sectorSize);
    // The last slot of a DIFAT sector links to the next one, which leaves 127 FAT sector numbers
    // in a 512-byte sector.
    uint32_t perDifat = m_sectorSize / 4 - 1;
    for (uint32_t n = 0; fatSectors.size() < fatCount; ++n) {
        if (n >= difatCount || difat > MaxRegSect)
            return STG_E_DOCFILECORRUPT;
        if (HRESULT hr = Claim(difat); FAILED(hr))
            return hr;
        CopySector(difat, buffer.data(), m_sectorSize);
        for (uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(GetLE32(buffer.data() + 4 * i));
        difat = GetLE32(buffer.data() + 4 * perDifat);
    }
    m_fat.resize(size_t(fatCount) * (m_sectorSize / 4));
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        // Claimed before other chains are read, so a stream that runs into the FAT is refused. The
        // check also rejects free markers in the list, as they are beyond the sector count.
        if (HRESULT hr = Claim(fatSectors[i]); FAILED(hr))
            return hr;
        CopySector(fatSectors[i], buffer.data(), m_sectorSize);
        for (uint32_t j = 0; j < m_sectorSize / 4; ++j)
            m_fat[i * (m_sectorSize / 4) + j] = GetLE32(buffer.data() + 4 * j);
    }

    if (HRESULT hr = ReadChain(firstDir, 0, true, m_directory); FAILED(hr))
        return hr;
    m_entryCount = uint32_t(m_directory.size() / EntrySize);
    if (m_entryCount == 0)
        return STG_E_DOCFILECORRUPT;
    m_entrySeen.assign(m_entryCount, false);
    // The root is the starting point, so a link from another entry back to entry 0 is treated as a
    // repeat.
    m_entrySeen[0] = true;
    Entry re;
    ReadEntry(0, re);
    if (re.type != TypeRoot)
        return STG_E_DOCFILECORRUPT;

    if (miniFatCount > 0 && firstMiniFat != EndOfChain) {
        std::vector<uint8_t> bytes;
        if (miniFatCount > m_sectorCount)
            return STG_E_DOCFILECORRUPT;
        if (HRESULT hr = ReadChain(firstMiniFat, uint64_t(miniFatCount) * m_sectorSize, false, bytes); FAILED(hr))
            return hr;
        m_miniFat.resize(bytes.size() / 4);
        for (size_t i = 0; i < m_miniFat.size(); ++i)
            m_miniFat[i] = GetLE32(bytes.data() + 4 * i);
    }
    if (re.size > 0) {
        if (HRESULT hr = ReadChain(re.start, re.size, false, m_miniStream); FAILED(hr))
            return hr;
    }
    // Sized like miniCount in ReadMini, whose bounds check therefore covers this table as well. It
    // has to be ready before BuildTree.
    m_miniClaimed.assign(m_miniStream.size() / MiniSectorSize, false);

    auto node = MakeNode(re);
    node->type = TypeRoot;
    if (HRESULT hr = BuildTree(0, *node, 0); FAILED(hr))
        return hr;
    root = std::move(node);
    return S_OK;
}

// Writes one image: directory, mini FAT, mini stream and large streams, each as one run
// of consecutive sectors, then the FAT and the DIFAT.
class Writer {
public:
    FileImage Run(const Node& root);

private:
    // The links are indexes into m_entries, which are also the entry numbers in the file. As on
    // reading, start counts mini sectors for a small stream.
    struct Entry {
        const Node* node;
        uint32_t left = NoStream, right = NoStream, child = NoStream;
        bool red = false;
        uint32_t start = EndOfChain;
        uint64_t size = 0;
    };
    // Entries for the children of storage entry `index`, as a balanced tree.
    void AddChildren(uint32_t index);
    uint32_t Balance(const std::vector<uint32_t>& sorted, size_t lo, size_t hi, int depth, int redDepth);

    // The root must be entry 0. Run appends without clearing, so a Writer serves for one image.
    std::vector<Entry> m_entries;
};

// Takes the middle of [lo, hi) as the root and builds both halves the same way, so an in-order
// walk gives back the order of sorted. Four children put number 2 at the top, 1 and 3 below it,
// and 0 alone and red on the deepest level.
uint32_t Writer::Balance(const std::vector<uint32_t>& sorted, size_t lo, size_t hi, int depth, int redDepth)
{
    if (lo >= hi)
        return NoStream;
    size_t mid = lo + (hi - lo) / 2;
    uint32_t index = sorted[mid];
    // Every leaf sits on the deepest level or the one above it: colouring the deepest
    // level red keeps the black height of all paths equal.
    m_entries[index].red = depth == redDepth && depth > 0;
    m_entries[index].left = Balance(sorted, lo, mid, depth + 1, redDepth);
    m_entries[index].right = Balance(sorted, mid + 1, hi, depth + 1, redDepth);
    return index;
}

void Writer::AddChildren(uint32_t index)
{
    // A pointer to the node, not to its entry: the push_back below can move m_entries, while the
    // nodes stay where they are.
    const Node* storage = m_entries[index].node;
    std::vector<uint32_t> sorted;
    for (const auto& [key, child] : storage->children) {
        sorted.push_back(uint32_t(m_entries.size()));
        m_entries.push_back(Entry{child.get()});
    }
    // Five children halve to 2 and then 1, which makes two levels below the top one.
    int deepest = 0;
    for (size_t n = sorted.size(); n > 1; n /= 2)
        ++deepest;
    // A tree of n nodes built by halving has floor(log2 n) levels below its root.
    m_entries[index].child = Balance(sorted, 0, sorted.size(), 0, deepest);
    // Recursing after the loop gives the children of one storage consecutive entry numbers, ahead
    // of everything further down.
    for (uint32_t i : sorted)
        if (m_entries[i].node->IsStorage())
            AddChildren(i);
}

FileImage Writer::Run(const Node& root)
{
    constexpr uint32_t SectorSize = 512;
    constexpr uint32_t PerFat = SectorSize / 4;
    m_entries.push_back(Entry{&root});
    AddChildren(0);

    // Mini stream places and the sizes of the runs.
    uint32_t miniSectors = 0;
    uint64_t bigSectors = 0;
    // Small streams get their final place here. Large ones are just counted, because their first
    // sector depends on the size of the directory, mini FAT and mini stream that precede them.
    for (Entry& e : m_entries) {
        if (e.node->IsStorage())
            continue;
        e.size = e.node->Size();
        if (e.size == 0)
            continue;
        if (e.size < MiniStreamCutoff) {
            e.start = miniSectors;
            miniSectors += uint32_t((e.size + MiniSectorSize - 1) / MiniSectorSize);
        } else {
            bigSectors += (e.size + SectorSize - 1) / SectorSize;
        }
    }
    uint32_t dirSectors = uint32_t((m_entries.size() * EntrySize + SectorSize - 1) / SectorSize);
    uint32_t miniFatSectors = (miniSectors * 4 + SectorSize - 1) / SectorSize;
    uint64_t miniStreamBytes = uint64_t(miniSectors) * MiniSectorSize;
    uint32_t miniStreamSectors = uint32_t((miniStreamBytes + SectorSize - 1) / SectorSize);
    uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
    uint64_t fatSectors = 1, difatSectors = 0;
    // FAT and DIFAT sectors take up FAT entries themselves, so the counts are raised until they
    // hold. With 127 data sectors one FAT sector is enough, 128 entries in all; with 128 the total
    // is 129, a second FAT sector is added, and 130 still fits into two. The counts never shrink,
    // so the loop settles.
    for (;;) {
        uint64_t total = dataSectors + fatSectors + difatSectors;
        uint64_t needFat = (total + PerFat - 1) / PerFat;
        uint64_t needDifat = needFat > HeaderDifat ? (needFat - HeaderDifat + PerFat - 2) / (PerFat - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
    // The header and the sectors before the large streams in one buffer, the FAT and DIFAT
    // in another; the large streams' bytes are written from the tree as they stand.
    FileImage image;
    uint64_t frontSectors = dirSectors + miniFatSectors + miniStreamSectors;
    image.front.assign(size_t((frontSectors + 1) * SectorSize), 0);
    image.back.assign(size_t((fatSectors + difatSectors) * SectorSize), 0);
    image.size = (totalSectors + 1) * SectorSize;
    std::vector<uint32_t> fat(size_t(fatSectors * PerFat), FreeSect);
    uint64_t backStart = dataSectors;
    // Finds a sector in the front or back buffer; the extra sector in front is the header. It must
    // not be asked for a sector of a large stream, as those bytes are in neither buffer.
    auto sectorAt = [&](uint64_t s) {
        return s < frontSectors ? image.front.data() + (s + 1) * SectorSize
                                : image.back.data() + (s - backStart) * SectorSize;
    };
    // Links count sectors into one chain: first 3 and count 3 set entries 3 and 4 to 4 and 5, and
    // entry 5 to the end marker. A count of zero writes nothing.
    auto run = [&](uint32_t first, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
            fat[first + i] = i + 1 < count ? uint32_t(first + i + 1) : EndOfChain;
    };

    uint32_t next = 0;
    uint32_t dirStart = next;
    run(dirStart, dirSectors);
    next += dirSectors;
    uint32_t miniFatStart = miniFatSectors ? next : EndOfChain;
    run(next, miniFatSectors);
    next += miniFatSectors;
    uint32_t miniStreamStart = miniStreamSectors ? next : EndOfChain;
    run(next, miniStreamSectors);
    next += miniStreamSectors;

    // Filled up to whole sectors with free markers, so the unused tail does not look like links to
    // mini sector 0.
    std::vector<uint32_t> miniFat(size_t(miniFatSectors) * PerFat, FreeSect);
    for (Entry& e : m_entries) {
        if (e.node->IsStorage() || e.size == 0)
            continue;
        const uint8_t* src = e.node->Bytes();
        if (e.size < MiniStreamCutoff) {
            uint32_t count = uint32_t((e.size + MiniSectorSize - 1) / MiniSectorSize);
            for (uint32_t i = 0; i < count; ++i)
                miniFat[e.start + i] = i + 1 < count ? e.start + i + 1 : EndOfChain;
            // The mini stream's sectors are consecutive, so its bytes are too.
            std::memcpy(sectorAt(miniStreamStart) + uint64_t(e.start) * MiniSectorSize, src, size_t(e.size));
        } else {
            uint64_t count = (e.size + SectorSize - 1) / SectorSize;
            e.start = next;
            run(next, count);
            // Pieces are added in the same order in which next hands out sectors, so joining them
            // puts each stream at the sector its entry names.
            image.pieces.push_back({src, size_t(e.size)});
            // 4100 bytes take 9 sectors, or 4608 bytes, so 508 zeros follow. The pad is always
            // shorter than a sector and fits in ZeroSector.
            if (size_t pad = size_t(count * SectorSize - e.size))
                image.pieces.push_back({ZeroSector, pad});
            next += uint32_t(count);
        }
    }
    // The root entry describes the mini stream as a whole. Without small streams it gets the end
    // marker and size 0, which Reader::Run takes as nothing to load.
    m_entries[0].start = miniStreamStart;
    m_entries[0].size = miniStreamBytes;

    for (uint32_t i = 0; i < miniFat.size(); ++i)
        PutLE32(sectorAt(miniFatStart) + 4 * i, miniFat[i]);

    uint8_t* dir = sectorAt(dirStart);
    for (uint32_t i = 0; i < dirSectors * (SectorSize / EntrySize); ++i) {
        uint8_t* p = dir + uint64_t(i) * EntrySize;
        // Four entries fill a sector, so the last one may have spare slots. Their type stays 0
        // from the cleared buffer, but zero links would point at the root and have to be
        // overwritten.
        if (i >= m_entries.size()) {
            PutLE32(p + 68, NoStream);
            PutLE32(p + 72, NoStream);
            PutLE32(p + 76, NoStream);
            continue;
        }
        const Entry& e = m_entries[i];
        const Node& n = *e.node;
        std::u16string name = i == 0 ? u"Root Entry" : n.name;
        for (size_t c = 0; c < name.size() && c < size_t(MaxNameLength); ++c)
            PutLE16(p + 2 * c, name[c]);
        // Counted in bytes with the terminating zero, as ReadEntry expects: two characters give 6,
        // and 31 give the full 64.
        PutLE16(p + 64, uint16_t((std::min<size_t>(name.size(), MaxNameLength) + 1) * 2));
        p[66] = n.type;
        p[67] = e.red ? 0 : 1;
        PutLE32(p + 68, e.left);
        PutLE32(p + 72, e.right);
        PutLE32(p + 76, e.child);
        PutGuid(p + 80, n.clsid);
        PutLE32(p + 96, n.stateBits);
        // Streams carry no times; the root no creation time.
        if (n.type == TypeStorage)
            PutLE64(p + 100, n.ctime);
        if (n.type != TypeStream)
            PutLE64(p + 108, n.mtime);
        PutLE32(p + 116, e.node->IsStorage() && i != 0 ? 0 : e.start);
        PutLE64(p + 120, e.size);
    }

    // All data sectors have been handed out, so next equals dataSectors and the FAT starts at the
    // first byte of the back buffer, followed by the DIFAT.
    uint32_t fatStart = next;
    for (uint64_t i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = FatSect;
    uint32_t difatStart = uint32_t(fatStart + fatSectors);
    for (uint64_t i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = DifSect;
    for (uint64_t s = 0; s < fatSectors; ++s)
        for (uint32_t j = 0; j < PerFat; ++j)
            PutLE32(sectorAt(fatStart + s) + 4 * j, fat[s * PerFat + j]);

    uint8_t* h = image.front.data();
    // The version, byte order, sector shift and cutoff written here are the values Reader::Run
    // insists on. Header fields not set keep the zeros of the buffer.
    std::memcpy(h, Signature, 8);
    PutLE16(h + 24, 0x003E);
    PutLE16(h + 26, 3);
    PutLE16(h + 28, 0xFFFE);
    PutLE16(h + 30, 9);
    PutLE16(h + 32, 6);
    PutLE32(h + 44, uint32_t(fatSectors));
    PutLE32(h + 48, dirStart);
    PutLE32(h + 56, MiniStreamCutoff);
    PutLE32(h + 60, miniFatStart);
    PutLE32(h + 64, miniFatSectors);
    PutLE32(h + 68, difatSectors ? difatStart : EndOfChain);
    PutLE32(h + 72, uint32_t(difatSectors));
    for (uint32_t i = 0; i < HeaderDifat; ++i)
        PutLE32(h + 76 + 4 * i, i < fatSectors ? fatStart + i : FreeSect);
    // Continues where the header's list stops: FAT sector 109, counted from 0, goes into the first
    // slot of the first DIFAT sector. Slots past the last FAT sector are marked free.
    uint64_t fatIndex = HeaderDifat;
    for (uint64_t d = 0; d < difatSectors; ++d) {
        uint8_t* p = sectorAt(difatStart + d);
        for (uint32_t j = 0; j < PerFat - 1; ++j, ++fatIndex)
            PutLE32(p + 4 * j, fatIndex < fatSectors ? uint32_t(fatStart + fatIndex) : FreeSect);
        PutLE32(p + 4 * (PerFat - 1), d + 1 < difatSectors ? uint32_t(difatStart + d + 1) : EndOfChain);
    }
    // The spans point into the heap buffers of front and back, so these must not be resized from
    // here on. Moving the FileImage keeps the spans valid; a copy would still refer to the buffers
    // of the original.
    image.pieces.insert(image.pieces.begin(), {image.front.data(), image.front.size()});
    image.pieces.push_back({image.back.data(), image.back.size()});
    return image;
}

}  // namespace

// Length decides first, so "Z" comes before "AA". Case is not folded here: keys must have gone
// through UpperName already.
bool NameLess::operator()(const std::u16string& a, const std::u16string& b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

std::u16string UpperName(const std::u16string& name)
{
    std::u16string upper(name);
    for (char16_t& c : upper)
        c = UpperUnit(c);
    return upper;
}

// Expects a zero-terminated string. The bytes are read as unsigned because a signed char from 0x80
// up would be negative and miss the table.
std::u16string WidenName(const char* name)
{
    std::u16string wide;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        wide.push_back(*p >= 0x80 && *p < 0xA0 ? Cp1252High[*p - 0x80] : char16_t(*p));
    return wide;
}

// A unit that CP1252 lacks becomes '?', so the result may not lead back to the same element
// through WidenName.
std::string NarrowName(const std::u16string& name)
{
    std::string narrow;
    for (char16_t c : name) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            narrow.push_back(char(c));
            continue;
        }
        const char16_t* hit = std::find(std::begin(Cp1252High), std::end(Cp1252High), c);
        narrow.push_back(hit != std::end(Cp1252High) ? char(0x80 + (hit - Cp1252High)) : '?');
    }
    return narrow;
}

std::shared_ptr<Node> Node::Find(const std::u16string& childName) const
{
    auto it = children.find(UpperName(childName));
    return it == children.end() ? nullptr : it->second;
}

// The key is taken before child is moved from. A replaced node is marked dead with everything
// below it, but it lives on while someone else holds a pointer to it.
void Node::Put(std::shared_ptr<Node> child)
{
    std::u16string key = UpperName(child->name);
    auto it = children.find(key);
    if (it != children.end()) {
        MarkDead(*it->second);
        it->second = std::move(child);
    } else {
        children.emplace(std::move(key), std::move(child));
    }
}

// Returns null if there is no such child. The dead mark stays on the returned node, and Put does
// not clear it.
std::shared_ptr<Node> Node::Take(const std::u16string& childName)
{
    auto it = children.find(UpperName(childName));
    if (it == children.end())
        return nullptr;
    std::shared_ptr<Node> child = std::move(it->second);
    children.erase(it);
    MarkDead(*child);
    return child;
}

// The bytes are copied before source is released, as the view may depend on it for its memory.
// Clearing source is also what switches Size and Bytes over to data.
std::vector<uint8_t>& Node::Mutable()
{
    if (source) {
        data.assign(view.begin(), view.end());
        view = {};
        source.reset();
    }
    return data;
}

void MarkDead(Node& node)
{
    node.dead = true;
    for (auto& [key, child] : node.children)
        MarkDead(*child);
}

// A viewed stream is shared, not duplicated: both nodes hold the same source, and Mutable later
// detaches whichever is changed. The fields dead and opens are left at their defaults.
std::shared_ptr<Node> CopyTree(const Node& node)
{
    auto copy = std::make_shared<Node>();
    copy->name = node.name;
    copy->type = node.type;
    copy->clsid = node.clsid;
    copy->stateBits = node.stateBits;
    copy->ctime = node.ctime;
    copy->mtime = node.mtime;
    copy->data = node.data;
    copy->view = node.view;
    copy->source = node.source;
    for (const auto& [key, child] : node.children)
        copy->children.emplace(key, CopyTree(*child));
    return copy;
}

bool HasSignature(std::span<const uint8_t> image)
{
    return image.size() >= sizeof Signature && std::memcmp(image.data(), Signature, sizeof Signature) == 0;
}

HRESULT ParseCompoundFile(std::span<const uint8_t> image, std::shared_ptr<Node>& root,
                          std::shared_ptr<const void> keeper)
{
    // The tables and streams are built in vectors that throw when memory runs out; callers get a
    // failure code for that instead of the exception.
    try {
        return Reader(image, std::move(keeper)).Run(root);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

FileImage WriteCompoundImage(const Node& root) { return Writer().Run(root); }

// Joins the pieces in order, which brings the bytes of the large streams into the buffer, so the
// result no longer depends on the tree.
std::vector<uint8_t> WriteCompoundFile(const Node& root)
{
    FileImage image = WriteCompoundImage(root);
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(image.size));
    for (auto piece : image.pieces)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

uint64_t FileTimeNow()
{
    // 1601-01-01 to 1970-01-01 in 100 ns units.
    constexpr uint64_t Epoch = 116444736000000000ull;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // One second after the start of 1970 is 1,000,000,000 ns, which adds 10,000,000 units to
    // Epoch.
    return Epoch + uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100);
}

}  // namespace ole
