/*
 * Tracks the unused stretches of data files, recording each in two indexes that have to change
 * together: one finds a block by length, the other finds its neighbours by position. A caller
 * first turns a data file's name into a number, and that number then selects the length index.
 * Allocation takes a block out of both indexes and hands any surplus to the freeing path, which
 * joins blocks that touch. Searches leave a current record in the keyed file and deletions act on
 * it, so the order of engine calls matters.
 */
#include "content/freespacelist.h"

#include <algorithm>
#include <cstring>
#include <string_view>


namespace {

constexpr int16_t kOrderIndex = 15;

// The part of a name after its last separator, cut to 12 characters.
std::string_view ShortName(const char* name)
{
    // A null name becomes an empty one. The returned view points into the caller's string and
    // lives no longer than it.
    std::string_view s = name ? name : "";
    const size_t slash = s.find_last_of("\\/");
    if (slash != std::string_view::npos)
        s.remove_prefix(slash + 1);
    // "C:\Data\Collection.dat" becomes "Collection.d". Stored and searched names are cut alike, so
    // two files that agree in their first 12 characters count as one.
    return s.substr(0, CFreeSpaceList::NameSize - 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    // Only a to z are folded, whatever the locale; other bytes have to match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

void Must(int16_t result)
{
    if (result != 0)
        ThrowCIndexFileException(result, "");
}

}  // namespace

void CFreeSpaceList::LoadHeader()
{
    if (m_loaded)
        return;
    std::memset(m_header, 0, sizeof m_header);
    if (!m_file)
        ThrowCIndexFileException(CCIndexFile::NotOpen, "");
    // The loaded flag is set after this succeeds, so a read that throws is tried again on the next
    // call.
    Must(m_file->ReadUserHeader(m_header, HeaderSize));
    m_loaded = 1;
}

int16_t CFreeSpaceList::ListedCount() const
{
    // The count is signed: bytes FF FF give -1, which the clamp turns into 0, an empty list.
    const int16_t count = static_cast<int16_t>(m_header[0] | m_header[1] << 8);
    return std::clamp<int16_t>(count, 0, MaxFiles);  // a damaged count reads no further than the six names
}

int16_t CFreeSpaceList::FindFile(const char* dataFileName)
{
    LoadHeader();
    const std::string_view name = ShortName(dataFileName);
    for (int16_t i = 0; i < ListedCount(); ++i) {
        const char* listed = reinterpret_cast<const char*>(m_header + 2 + NameSize * i);
        // The length is bounded by the slot, so a name without a closing NUL does not run into the
        // next one.
        if (SameName(name, std::string_view(listed, strnlen(listed, NameSize))))
            return static_cast<int16_t>(i + 1);
    }
    return -1;
}

int16_t CFreeSpaceList::FindOrAddFile(const char* dataFileName)
{
    const int16_t found = FindFile(dataFileName);
    if (found > 0)
        return found;
    const int16_t count = ListedCount();
    if (count >= MaxFiles - 1)
        return 0;
    const std::string_view name = ShortName(dataFileName);
    // Slot n starts at 2 + 13 * n, so the third name is at offset 28 and six slots end exactly at
    // byte 80.
    uint8_t* slot = m_header + 2 + NameSize * count;
    // Clearing the slot first supplies the closing NUL, as the name fills at most 12 of its 13
    // bytes.
    std::memset(slot, 0, NameSize);
    std::memcpy(slot, name.data(), name.size());
    m_header[0] = static_cast<uint8_t>(count + 1);
    m_header[1] = 0;
    const int16_t result = m_file->WriteUserHeader(m_header, HeaderSize);
    if (result != 0) {
        m_loaded = 0;  // read again rather than trust a header the file did not take
        ThrowCIndexFileException(result, "");
    }
    return static_cast<int16_t>(count + 1);
}

// With the high byte first, comparing keys byte by byte gives numeric order: position 0x00012C00
// is stored as 00 01 2C 00. The file number stands before it, which keeps the blocks of one file
// together.
void CFreeSpaceList::OrderKey(uint8_t key[6], int16_t file, uint32_t position)
{
    key[0] = 5;
    key[1] = static_cast<uint8_t>(file);
    key[2] = static_cast<uint8_t>(position >> 24);
    key[3] = static_cast<uint8_t>(position >> 16);
    key[4] = static_cast<uint8_t>(position >> 8);
    key[5] = static_cast<uint8_t>(position);
}

int16_t CFreeSpaceList::RemoveBlock(int16_t file, uint32_t length, uint32_t position, BOOL findInFile,
                                    BOOL findInOrder)
{
    // Several blocks can share a length, so the position, as record id, has to match too.
    if (findInFile && m_file->FindLong(length, nullptr, 0, position, file) != 0)
        return NotFound;
    // Without the search above, the caller must have left this index's current record on the
    // block.
    Must(m_file->DeleteCurrent(file));
    if (findInOrder) {
        uint8_t key[6];
        OrderKey(key, file, position);
        if (m_file->Find(key, nullptr, 0, length, kOrderIndex) != 0)
            return NotFound;
    }
    Must(m_file->DeleteCurrent(kOrderIndex));
    return 0;
}

int16_t CFreeSpaceList::Allocate(int16_t file, uint32_t size, uint32_t& position)
{
    LoadHeader();
    // The file number doubles as an index number, so the range check also keeps calls away from
    // unrelated indexes such as 15.
    if (file < 1 || file > MaxFiles)
        return NotFound;
    // A result of 2 means the next greater length was found, so an exact fit is preferred to a
    // split.
    const int16_t found = m_file->FindLong(size, nullptr, 0, 0, file);
    if (found != 0 && found != 1 && found != 2)
        return NotFound;
    uint32_t length = 0;
    m_file->GetCurrentLongKey(length);
    const uint32_t at = m_file->GetCurrentId();
    if (RemoveBlock(file, length, at, FALSE, TRUE) != 0)
        return NotFound;
    // Asking for 100 bytes when the block found is 160 long at 4000 returns 4000 and frees 60
    // bytes at 4100.
    if (found == 2 && length > size)
        Free(file, length - size, at + size);
    position = at;
    return 0;
}

// Freeing 50 bytes at 1000 between free blocks of 100 at 900 and 30 at 1050 first grows the length
// to 80, then moves the start to 900 with length 180. Both old neighbours are deleted and one
// block is added.
int16_t CFreeSpaceList::Free(int16_t file, uint32_t length, uint32_t position)
{
    LoadHeader();
    if (file < 1 || file > MaxFiles || length == 0)
        return NotFound;
    uint8_t key[6];
    OrderKey(key, file, position);
    // The free block at or after this one: merged when it follows without a gap.
    int16_t found = m_file->Find(key, nullptr, 0, 0, kOrderIndex);
    if (found == 0 || found == 1)
        return NotFound;  // a block at this position is free already: freeing it twice would hand it out twice
    auto current = [&](int16_t& itsFile, uint32_t& itsPosition, uint32_t& itsLength) {
        uint8_t k[6] = {};
        m_file->CopyCurrentKey(k, 6);
        itsFile = k[1];
        itsPosition = uint32_t(k[2]) << 24 | uint32_t(k[3]) << 16 | uint32_t(k[4]) << 8 | uint32_t(k[5]);
        itsLength = m_file->GetCurrentId();
    };
    int16_t itsFile = 0;
    uint32_t itsPosition = 0, itsLength = 0;
    if (found == 2) {
        current(itsFile, itsPosition, itsLength);
        if (itsFile == file && position + length == itsPosition) {
            length += itsLength;
            // Index 15 already stands on the neighbour, so only its length record is searched for.
            // If that record is missing, Must throws.
            Must(RemoveBlock(file, itsLength, itsPosition, TRUE, FALSE));
        }
        found = m_file->Previous(kOrderIndex, nullptr, 0);
    } else {
        // No entry lies at or after the key, so the last one in the index is the only possible
        // predecessor.
        found = m_file->Last(kOrderIndex, nullptr, 0);
    }
    // The free block before this one: merged when it ends where this one begins.
    if (found == 0) {
        current(itsFile, itsPosition, itsLength);
        if (itsFile == file && itsPosition + itsLength == position) {
            position = itsPosition;
            length += itsLength;
            Must(RemoveBlock(file, itsLength, itsPosition, TRUE, FALSE));
        }
    }
    // Added only after both merges, when length and position are final.
    Must(m_file->AddLong(length, nullptr, 0, position, file, TRUE));
    OrderKey(key, file, position);
    Must(m_file->Add(key, nullptr, 0, length, kOrderIndex, FALSE));
    return 0;
}
