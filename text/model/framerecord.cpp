/*
 * Keeps a text frame's laid-out lines and words in two child arrays and answers where a text
 * position or a clicked point falls in them. InsertLines and its siblings change the line array
 * and a summary index together; LocatePosition and the counting calls ask the index, while HitTest
 * walks the entries. Index() rebuilds the index when the array's number or count differs, so an
 * edit that keeps the count must go through ReplaceLine or ShiftLines. The frame also stores,
 * copies and formats itself, and two CTextRecord methods walk the frame chain to correct frame
 * starts and find a position's frame.
 */
#include "text/model/framerecord.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>
#include <cstring>

#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "storage/storagedevice.h"
#include "text/model/recordlock.h"
#include "text/model/stylerecord.h"
#include "text/model/textarrays.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/model/textserver.h"
#include "text/model/textstyle.h"

namespace {

using CLineArray = CTextArrayHead<LineEntry::kSize, 100, 8>;
using CWordArray = CTextArrayHead<WordEntry::kSize, 128, 8>;

void PutRect(BYTE* p, const RECT& r)
{
    PutLong(p, r.left);
    PutLong(p + 4, r.top);
    PutLong(p + 8, r.right);
    PutLong(p + 12, r.bottom);
}

RECT GetRect(const BYTE* p) { return RECT{GetLong(p), GetLong(p + 4), GetLong(p + 8), GetLong(p + 12)}; }

CFrameRecord* LockFrame(CDocumentDatabase* database, LONG number)
{
    return LockRecordAs<CFrameRecord>(database, number, CFrameRecordBase::kType);
}

}  // namespace

// ShiftLines works on these stored bytes directly (offsets 8, 12, 16, 20, 24 and 30), so a field
// that moves has to move there as well as in Load and Store.
void LineEntry::Load(const BYTE* p)
{
    m_characters = GetLong(p);
    m_words = GetLong(p + 4);
    m_baseline = GetLong(p + 8);
    m_ascent = GetLong(p + 12);
    m_descent = GetLong(p + 16);
    m_inkLeft = GetLong(p + 20);
    m_inkRight = GetLong(p + 24);
    // The cast brings back the sign that Store dropped: a stored 0xFFFF reads as -1, not 65535.
    m_column = static_cast<int16_t>(GetWord(p + 28));
    m_lineInColumn = static_cast<int16_t>(GetWord(p + 30));
}

void LineEntry::Store(BYTE* p) const
{
    PutLong(p, m_characters);
    PutLong(p + 4, m_words);
    PutLong(p + 8, m_baseline);
    PutLong(p + 12, m_ascent);
    PutLong(p + 16, m_descent);
    PutLong(p + 20, m_inkLeft);
    PutLong(p + 24, m_inkRight);
    PutWord(p + 28, static_cast<WORD>(m_column));
    PutWord(p + 30, static_cast<WORD>(m_lineInColumn));
}

// An entry does not say which line it belongs to. A line's words are found by adding up m_words of
// the lines before it, so the word array must stay in line order and agree with those counts.
void WordEntry::Load(const BYTE* p)
{
    m_characters = GetLong(p);
    m_kind = static_cast<int16_t>(GetWord(p + 4));
    m_flags = static_cast<int16_t>(GetWord(p + 6));
    m_x = GetLong(p + 8);
    m_width = GetLong(p + 12);
    m_ascent = GetLong(p + 16);
    m_descent = GetLong(p + 20);
    m_inkLeft = GetLong(p + 24);
    m_inkRight = GetLong(p + 28);
}

void WordEntry::Store(BYTE* p) const
{
    PutLong(p, m_characters);
    PutWord(p + 4, static_cast<WORD>(m_kind));
    PutWord(p + 6, static_cast<WORD>(m_flags));
    PutLong(p + 8, m_x);
    PutLong(p + 12, m_width);
    PutLong(p + 16, m_ascent);
    PutLong(p + 20, m_descent);
    PutLong(p + 24, m_inkLeft);
    PutLong(p + 28, m_inkRight);
}

CFrameRecord::CFrameRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CFrameRecordBase(number, database, type, slot)
{}

// What the frame's lines add up to, kept beside the line array so that a line is found by its
// characters, and the characters and words before a line are counted, without reading every line:
// the lines in chunks of up to a few hundred, each with its sums and its part of the text extent,
// and where each chunk starts, worked out again after a change when next asked. It follows every
// insertion and removal of lines and is made again from the array when that holds other lines
// than it knows (another array, another count). It is parked with the database while the frame
// record is out of the cache.
class CLineIndex : public CRecordMemo {
public:
    // The part of a LineEntry that the index needs. The bottom is kept in 64 bits so that sums and
    // repeated shifts cannot overflow; it is narrowed only when a RECT is made.
    struct Facts {
        LONG m_chars = 0;
        LONG m_words = 0;
        LONG m_left = 0;
        LONG m_top = 0;
        LONG m_right = 0;
        int64_t m_bottom = 0;
        // Turns baseline, ascent and descent into edges: baseline 1000, ascent 300 and descent 80
        // give top 700 and bottom 1080. The additions are done in 64 bits because stored values
        // may be extreme.
        static Facts Of(const LineEntry& line)
        {
            return Facts{line.m_characters, line.m_words, line.m_inkLeft,
                         Clamp32(int64_t(line.m_baseline) - line.m_ascent), line.m_inkRight,
                         int64_t(line.m_baseline) + line.m_descent};
        }
    };

    LONG m_array = -1;  // the line array it knows, and its count
    LONG m_count = 0;

    // Reads the whole array once, filling chunks of kChunk lines, then sums each chunk. A null
    // array leaves an empty index for that number.
    void Build(CArrayRecord* array, LONG number)
    {
        m_chunks.clear();
        m_array = number;
        // The count stays 0 until all lines are read. If reading throws halfway, the next Index()
        // call sees a count that does not match the array and builds again instead of using half
        // an index.
        m_count = 0;
        m_placed = FALSE;
        const LONG count = array ? array->GetCount() : 0;
        for (LONG index = 0; index < count;) {
            LONG span = 0;
            const BYTE* p = array->GetElementSpan(index, &span);
            // At least one element is taken, so the loop always advances, and no more than remain,
            // so a span longer than the counted elements is not read past the end.
            span = std::clamp(span, 1, count - index);
            for (LONG k = 0; k < span; ++k, p += LineEntry::kSize) {
                if (m_chunks.empty() || m_chunks.back().m_lines.size() >= kChunk)
                    m_chunks.emplace_back();
                LineEntry line;
                line.Load(p);
                m_chunks.back().m_lines.push_back(Facts::Of(line));
            }
            index += span;
        }
        for (Chunk& chunk : m_chunks)
            chunk.Sum();
        m_count = count;
    }

    // Puts the lines before the given index into the chunk found there. The new lines all go into
    // that one chunk first and it is cut down afterwards, so a large insertion costs one move of
    // its later lines instead of one per line.
    void Insert(LONG index, const LineEntry* entries, LONG count)
    {
        if (count <= 0)
            return;
        std::vector<Facts> facts;
        facts.reserve(static_cast<size_t>(count));
        for (LONG i = 0; i < count; ++i)
            facts.push_back(Facts::Of(entries[i]));
        // Locate needs a chunk to point at, so the first insertion into an empty index creates
        // one.
        if (m_chunks.empty())
            m_chunks.emplace_back();
        size_t chunk = 0;
        LONG at = 0;
        Locate(index, &chunk, &at);
        Chunk& c = m_chunks[chunk];
        c.m_lines.insert(c.m_lines.begin() + at, facts.begin(), facts.end());
        m_count += count;
        // Cuts kChunk lines at a time off the end and places them directly behind the chunk. Each
        // later cut comes from further forward and lands before the earlier ones, so the order
        // holds. With 500 lines, three cuts leave 372, 244 and stop after the second, since 244 is
        // not above 256.
        while (m_chunks[chunk].m_lines.size() > 2 * kChunk) {
            Chunk upper;
            std::vector<Facts>& lines = m_chunks[chunk].m_lines;
            upper.m_lines.assign(lines.end() - static_cast<std::ptrdiff_t>(kChunk), lines.end());
            lines.resize(lines.size() - kChunk);
            // Summed before the insertion, since only the original chunk is summed again after the
            // loop.
            upper.Sum();
            m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(upper));
        }
        m_chunks[chunk].Sum();
        m_placed = FALSE;
    }

    // Takes lines out across as many chunks as the range covers. The caller passes the number the
    // array really lost, and m_count falls by what was found here.
    void Remove(LONG index, LONG count)
    {
        size_t chunk = 0;
        LONG at = 0;
        Locate(index, &chunk, &at);
        while (count > 0 && chunk < m_chunks.size()) {
            std::vector<Facts>& lines = m_chunks[chunk].m_lines;
            const LONG n = std::min<LONG>(count, static_cast<LONG>(lines.size()) - at);
            lines.erase(lines.begin() + at, lines.begin() + at + n);
            count -= n;
            m_count -= n;
            if (lines.empty()) {
                // After an erase the next chunk has moved to the same number, so the number
                // advances only when the chunk stays. Empty chunks are dropped.
                m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk));
            } else {
                m_chunks[chunk].Sum();
                ++chunk;
            }
            // Only the first chunk touched can start in its middle; the range continues from the
            // front of each later one.
            at = 0;
        }
        m_placed = FALSE;
    }

    void Replace(LONG index, const LineEntry& entry)
    {
        size_t chunk = 0;
        LONG at = 0;
        Locate(index, &chunk, &at);
        // An index past the known lines changes nothing; Locate answers the end of the last chunk
        // for it.
        if (chunk >= m_chunks.size() || at >= static_cast<LONG>(m_chunks[chunk].m_lines.size()))
            return;
        m_chunks[chunk].m_lines[static_cast<size_t>(at)] = Facts::Of(entry);
        m_chunks[chunk].Sum();
        m_placed = FALSE;
    }

    // The lines from the line on moved down by dy.
    void Shift(LONG index, LONG dy)
    {
        size_t chunk = 0;
        LONG at = 0;
        Locate(index, &chunk, &at);
        // The first chunk may be moved from its middle on, the later ones as a whole. The edges of
        // each touched chunk are worked out again because its top and bottom come from its lines.
        for (; chunk < m_chunks.size(); ++chunk, at = 0) {
            std::vector<Facts>& lines = m_chunks[chunk].m_lines;
            for (size_t i = static_cast<size_t>(at); i < lines.size(); ++i) {
                lines[i].m_top = Clamp32(int64_t(lines[i].m_top) + dy);
                lines[i].m_bottom += dy;
            }
            m_chunks[chunk].Sum();
        }
        m_placed = FALSE;
    }

    // The characters and words of the lines before the line.
    void Before(LONG index, int64_t* chars, int64_t* words)
    {
        *chars = *words = 0;
        // Whole chunks are counted from their stored starts, then just the lines ahead of this one
        // inside its chunk, so at most a few hundred lines are added up instead of all of them.
        size_t chunk = 0;
        LONG at = 0;
        Locate(index, &chunk, &at);
        if (chunk >= m_chunks.size())
            return;
        *chars = m_chunks[chunk].m_charsBefore;
        *words = m_chunks[chunk].m_wordsBefore;
        const std::vector<Facts>& lines = m_chunks[chunk].m_lines;
        for (LONG i = 0; i < at && i < static_cast<LONG>(lines.size()); ++i) {
            *chars += std::max(lines[static_cast<size_t>(i)].m_chars, LONG{0});
            *words += std::max(lines[static_cast<size_t>(i)].m_words, LONG{0});
        }
    }

    // The first line that ends after the offset, or the last line.
    LONG LineOf(int64_t offset)
    {
        if (m_chunks.empty())
            return 0;
        Place();
        // The first chunk ending after the offset holds the line.
        const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), offset, [](int64_t value, const Chunk& c) {
            return value < c.m_charsBefore + c.m_chars;
        });
        if (it != m_chunks.end()) {
            int64_t end = it->m_charsBefore;
            for (size_t i = 0; i < it->m_lines.size(); ++i) {
                // Negative counts are taken as 0, exactly as in Sum. The running end therefore
                // matches the chunk totals and does not fall, which the binary search above relies
                // on.
                end += std::max(it->m_lines[i].m_chars, LONG{0});
                if (offset < end)
                    return it->m_linesBefore + static_cast<LONG>(i);
            }
        }
        return std::max(m_count - 1, LONG{0});
    }

    // The last chunk's start plus its own sum is the total of the frame. The negative flag tells
    // that some count was below 0 and was left out of the sums, so the caller has to add the
    // stored values itself if it wants them as they are.
    void Totals(int64_t* chars, int64_t* words, BOOL* negative)
    {
        *chars = *words = 0;
        *negative = FALSE;
        Place();
        if (!m_chunks.empty()) {
            *chars = m_chunks.back().m_charsBefore + m_chunks.back().m_chars;
            *words = m_chunks.back().m_wordsBefore + m_chunks.back().m_words;
        }
        *negative = m_negative;
    }

    // The lowest bottom of a line (INT64_MIN without lines).
    int64_t Bottom() const
    {
        // Chunk edges are set by Sum and do not depend on Place, so this works without placing the
        // chunks first.
        int64_t bottom = INT64_MIN;
        for (const Chunk& chunk : m_chunks)
            bottom = std::max(bottom, chunk.m_bottom);
        return bottom;
    }

    // Unites the chunk edges. The bottom is limited to the height given, so lines running out
    // below the frame do not enlarge the extent: a bottom of 5200 in a height of 5000 gives 5000.
    // Left, top and right are not limited.
    RECT Extent(int64_t height) const
    {
        // Starts inside out so that the first line sets each side. Without lines it is returned
        // this way, with left greater than right.
        RECT extent{0x7FFFFFFF, 0x7FFFFFFF, static_cast<LONG>(0x80000001), static_cast<LONG>(0x80000001)};
        int64_t bottom = INT64_MIN;
        for (const Chunk& chunk : m_chunks) {
            if (chunk.m_lines.empty())
                continue;
            extent.left = std::min(extent.left, chunk.m_left);
            extent.top = std::min(extent.top, chunk.m_top);
            extent.right = std::max(extent.right, chunk.m_right);
            bottom = std::max(bottom, chunk.m_bottom);
        }
        if (bottom != INT64_MIN)
            extent.bottom = std::max(extent.bottom, Clamp32(std::min(bottom, height)));
        return extent;
    }

private:
    // The size chunks are built with and cut by. A chunk grows to twice this before it is split,
    // so single insertions at one place do not split it each time.
    static constexpr size_t kChunk = 128;
    // A run of consecutive lines with its sums. The edges start at the opposite extremes so that
    // the first line replaces them.
    struct Chunk {
        std::vector<Facts> m_lines;
        int64_t m_chars = 0;
        int64_t m_words = 0;
        BOOL m_negative = FALSE;
        LONG m_left = 0x7FFFFFFF;
        LONG m_top = 0x7FFFFFFF;
        LONG m_right = static_cast<LONG>(0x80000001);
        int64_t m_bottom = INT64_MIN;
        // What the chunks before it hold (set by Place).
        int64_t m_charsBefore = 0;
        int64_t m_wordsBefore = 0;
        LONG m_linesBefore = 0;
        // Works everything out again from m_lines. Moving the lines into a fresh Chunk resets each
        // other field to its starting value, the starts set by Place included, so whoever calls
        // this must also clear m_placed.
        void Sum()
        {
            *this = Chunk{std::move(m_lines)};
            for (const Facts& f : m_lines) {
                m_chars += std::max(f.m_chars, LONG{0});
                m_words += std::max(f.m_words, LONG{0});
                m_negative = m_negative || f.m_chars < 0 || f.m_words < 0;
                m_left = std::min(m_left, f.m_left);
                m_top = std::min(m_top, f.m_top);
                m_right = std::max(m_right, f.m_right);
                m_bottom = std::max(m_bottom, f.m_bottom);
            }
        }
    };

    // Where each chunk starts, after a change.
    void Place()
    {
        if (m_placed)
            return;
        int64_t chars = 0, words = 0;
        LONG lines = 0;
        m_negative = FALSE;
        for (Chunk& chunk : m_chunks) {
            chunk.m_charsBefore = chars;
            chunk.m_wordsBefore = words;
            chunk.m_linesBefore = lines;
            chars += chunk.m_chars;
            words += chunk.m_words;
            lines += static_cast<LONG>(chunk.m_lines.size());
            m_negative = m_negative || chunk.m_negative;
        }
        m_placed = TRUE;
    }

    // The chunk that holds the line, and its place there; a line at the end goes to the end of
    // the last chunk.
    void Locate(LONG index, size_t* chunk, LONG* at)
    {
        *chunk = 0;
        *at = 0;
        if (m_chunks.empty())
            return;
        Place();
        auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), index,
                                   [](LONG value, const Chunk& c) { return value < c.m_linesBefore; });
        const size_t c = it == m_chunks.begin() ? 0 : static_cast<size_t>(it - m_chunks.begin()) - 1;
        *chunk = c;
        *at = std::min(index - m_chunks[c].m_linesBefore, static_cast<LONG>(m_chunks[c].m_lines.size()));
    }

    std::vector<Chunk> m_chunks;
    // False while a line change has not yet been carried into the chunk starts. m_negative is
    // worked out together with them and is valid only when this is true.
    BOOL m_placed = FALSE;
    BOOL m_negative = FALSE;
};

// Parks the index under the record number instead of dropping it, so that Index() can take it back
// when the record is loaded again and need not read the line array.
CFrameRecord::~CFrameRecord()
{
    ReleaseChildRecords();
    if (m_index && m_database)
        m_database->ParkMemo(GetNumber(), std::move(m_index));
}

// The layout is packed: the 16-bit m_mirror at 52 is followed by a 32-bit value at 54. LoadBlock
// must read the same offsets, and CopyFrom passes a frame through both, so a field added to just
// one of them is lost in copies as well as in storage. The wrap path is not part of the block.
void CFrameRecord::StoreBlock(BYTE* p) const
{
    // Bytes that no field covers are stored as zero and not as whatever was on the stack.
    std::memset(p, 0, kBlockSize);
    PutLong(p, m_textRecord);
    PutLong(p + 4, m_previousFrame);
    PutLong(p + 8, m_nextFrame);
    PutLong(p + 12, m_pageRecord);
    PutLong(p + 16, m_lines);
    PutLong(p + 20, m_words);
    PutLong(p + 24, m_firstChar.m_position);
    PutLong(p + 28, m_firstChar.m_paragraph);
    PutLong(p + 32, m_firstChar.m_offset);
    PutRect(p + 36, m_rect);
    PutWord(p + 52, m_mirror);
    PutLong(p + 54, static_cast<LONG>(m_flags));
    PutRect(p + 58, m_extent);
    PutWord(p + 74, static_cast<WORD>(m_verticalAlign));
    PutLong(p + 76, m_fitWidth);
    PutLong(p + 80, m_fitHeight);
    for (int i = 0; i < 4; ++i)
        PutLong(p + 84 + 4 * i, m_insets[i]);
    PutWord(p + 100, static_cast<WORD>(m_columns));
    PutLong(p + 102, m_gutter);
    PutLong(p + 106, m_warp);
    PutWord(p + 110, m_effects);
    PackStyles(p + 112, m_fill, m_outline, m_shadow);
}

void CFrameRecord::LoadBlock(const BYTE* p)
{
    m_textRecord = GetLong(p);
    m_previousFrame = GetLong(p + 4);
    m_nextFrame = GetLong(p + 8);
    m_pageRecord = GetLong(p + 12);
    m_lines = GetLong(p + 16);
    m_words = GetLong(p + 20);
    m_firstChar = TextPosition{GetLong(p + 24), GetLong(p + 28), GetLong(p + 32)};
    m_rect = GetRect(p + 36);
    // The leading :: is needed because the member GetWord, which reads a word entry, hides the
    // free function that reads 16 bits.
    m_mirror = ::GetWord(p + 52);
    m_flags = static_cast<DWORD>(GetLong(p + 54));
    m_extent = GetRect(p + 58);
    m_verticalAlign = static_cast<int16_t>(::GetWord(p + 74));
    m_fitWidth = GetLong(p + 76);
    m_fitHeight = GetLong(p + 80);
    for (int i = 0; i < 4; ++i)
        m_insets[i] = GetLong(p + 84 + 4 * i);
    m_columns = static_cast<int16_t>(::GetWord(p + 100));
    m_gutter = GetLong(p + 102);
    m_warp = GetLong(p + 106);
    m_effects = ::GetWord(p + 110);
    UnpackStyles(p + 112, m_fill, m_outline, m_shadow);
}

ERRORCODE CFrameRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize] = {};
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    LoadBlock(block);
    // A block with no effects value gets 1 together with fill, outline and shadow of kind 0 and
    // colour -2. GetOutlineWidth and GetShadowOffset answer zero for such styles.
    if (m_effects == 0) {
        m_effects = 1;
        m_fill = FillStyle{0, -2};
        m_outline = OutlineStyle{0, 0, 0, 0, -2};
        m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
    }
    // The wrap path follows the block in the stream, so it can be read only after the block, in
    // the order Write uses.
    return m_wrap.Read(device);
}

ERRORCODE CFrameRecord::Write(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    StoreBlock(block);
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    return m_wrap.Write(device);
}

LONG CFrameRecord::GetStoredSize(CStorageDevice* device)
{
    return device->SizeOfSized(kBlockSize) + m_wrap.GetStorageSize(device);
}

void CFrameRecord::ReleaseChildRecords()
{
    ReleaseChildRecord(&m_cachedLines);
    ReleaseChildRecord(&m_cachedWords);
}

// Deletes what the frame owns, which is its two arrays, and gives up its reference to the warp
// record, which other frames may share. The text record and the neighbouring frames are left
// alone.
void CFrameRecord::OnDelete()
{
    // Dropped here so that the destructor has no index to park under the number of a deleted
    // record.
    m_index.reset();
    ReleaseChildRecords();
    DeleteChildRecord(&m_lines, kLineArray);
    DeleteChildRecord(&m_words, kWordArray);
    if (m_warp > 0)
        if (auto* document = dynamic_cast<CDocumentDatabase*>(m_database))
            document->ReleaseWarpRecord(m_warp);
    m_warp = 0;
}

// Takes over the look and the layout of another frame, possibly from another database, but keeps
// this frame's own place: its text, neighbours, page and first character. The arrays are
// duplicated as new records, since each frame deletes its own.
ERRORCODE CFrameRecord::CopyFrom(CDatabaseRecord* record)
{
    auto* source = dynamic_cast<CFrameRecord*>(record);
    if (!source)
        return ERRORCODE_WrongType;
    auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
    // The copy's lines may come under the number of the lines it replaces.
    m_index.reset();
    // The cached locks are given up before the arrays are deleted.
    ReleaseChildRecords();
    DeleteChildRecord(&m_lines, kLineArray);
    DeleteChildRecord(&m_words, kWordArray);
    if (m_warp > 0 && document)
        document->ReleaseWarpRecord(m_warp);
    m_warp = 0;
    if (ERRORCODE error = CFrameRecordBase::CopyFrom(record))
        return error;
    // LoadBlock below overwrites these with the source's record numbers, which mean nothing in
    // this frame's chain, so they are set aside and put back.
    const LONG text = m_textRecord, previous = m_previousFrame, next = m_nextFrame, page = m_pageRecord;
    const TextPosition first = m_firstChar;
    BYTE block[kBlockSize];
    source->StoreBlock(block);
    LoadBlock(block);
    m_textRecord = text, m_previousFrame = previous, m_nextFrame = next, m_pageRecord = page;
    m_firstChar = first;
    // The block does not hold the wrap path, so it is copied on its own.
    CPathObject::Copy(&source->m_wrap, &m_wrap);
    ERRORCODE error = 0;
    source->ReleaseChildRecords();
    m_lines = source->m_lines ? source->GetDatabase()->DuplicateRecord(source->m_lines, m_database, &error) : 0;
    if (error == 0)
        m_words = source->m_words ? source->GetDatabase()->DuplicateRecord(source->m_words, m_database, &error) : 0;
    // LoadBlock left the source's warp number here, for which this frame holds no reference. It is
    // cleared, and the shape is registered in this database to get a number of its own; if the
    // shape cannot be read the copy has no warp.
    m_warp = 0;
    if (error == 0 && source->m_warp > 0 && document) {
        auto* from = dynamic_cast<CDocumentDatabase*>(source->GetDatabase());
        CWarpShape shape;
        if (from && ReadWarpRecord(from, source->m_warp, shape) == 0) {
            WarpDescription warp;
            warp.m_name = shape.m_name.c_str();
            warp.m_envelope = &shape.m_envelope;
            m_warp = document->AddWarpRecordRef(warp);
        }
    }
    MarkRecordChanged(this);
    return error;
}

void CFrameRecord::SetTextRecord(LONG number)
{
    if (number == m_textRecord)
        return;
    m_textRecord = number;
    // The start was counted in the former text and says nothing about the new one.
    m_firstChar = TextPosition();
}

namespace {

// Locks a record and checks its class. A record of another class is released before null is
// returned, so the caller has something to release only when the result is not null. Number 0
// gives null with no error, and callers that need a record must treat that case themselves.
template <class T>
T* LockAs(CRecordDatabase* database, LONG number, int16_t type, ERRORCODE* error)
{
    ERRORCODE code = 0;
    CDatabaseRecord* record = number ? database->LockRecord(number, &code, type, FALSE) : nullptr;
    auto* typed = dynamic_cast<T*>(record);
    if (record && !typed) {
        ReleaseRecord(record);
        code = ERRORCODE_WrongType;
    }
    if (error)
        *error = code;
    return typed;
}

}  // namespace

CTextRecord* CFrameRecord::GetTextRecord(ERRORCODE* error)
{
    return LockAs<CTextRecord>(m_database, m_textRecord, CTextRecordBase::kType, error);
}

CFrameRecord* CFrameRecord::GetPreviousFrame()
{
    return LockAs<CFrameRecord>(m_database, m_previousFrame, CFrameRecordBase::kType, nullptr);
}

CFrameRecord* CFrameRecord::GetNextFrame()
{
    return LockAs<CFrameRecord>(m_database, m_nextFrame, CFrameRecordBase::kType, nullptr);
}

// Gives a frame without text a new text record holding one paragraph in the default style. A frame
// that already has a text is left as it is and 0 is returned. The frame becomes the first of the
// text's chain.
ERRORCODE CFrameRecord::EnsureTextRecord()
{
    auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
    if (!document)
        return ERRORCODE_WrongType;
    if (m_textRecord != 0)
        return 0;
    CDatabaseRecord* record = document->NewTextRecord();
    auto* text = dynamic_cast<CTextRecord*>(record);
    if (!text) {
        if (record)
            DeleteLockedRecord(record);
        return record ? ERRORCODE_WrongType : document->m_lastError;
    }
    // A throw inside is turned into a code so that the locked text record is still released at the
    // end.
    const ERRORCODE error = CatchErrorcode([&] {
        text->m_firstFrame = GetNumber();
        CTextStyle style(document);
        style.SetDefault();
        ParagraphEntry entry = ParagraphEntry::Init();
        entry.SetStyle(style.m_styleRecord);
        text->InsertParagraphs(0, &entry, 1);
    });
    m_textRecord = text->GetNumber();
    m_firstChar = TextPosition();
    MarkRecordChanged(this);
    ReleaseRecord(text, TRUE);
    return error;
}

void CFrameRecord::SetWarp(LONG warp)
{
    // Returning early for the same number matters: releasing first could drop the last reference
    // to the very warp that is to be kept.
    if (warp == m_warp)
        return;
    if (auto* document = dynamic_cast<CDocumentDatabase*>(m_database)) {
        if (m_warp > 0)
            document->ReleaseWarpRecord(m_warp);
        // The frame takes a reference of its own here, so a caller that already holds one must
        // still release it.
        if (warp > 0)
            document->AddRefWarpRecord(warp);
    }
    m_warp = warp;
    MarkRecordChanged(this);
}

// The array is locked once and stays cached until ReleaseChildRecords, so callers do not release
// what they get.
CArrayRecord* CFrameRecord::Lines(BOOL create)
{
    return LockTextArray(this, &m_cachedLines, &m_lines, kLineArray, LineEntry::kSize, create);
}

CArrayRecord* CFrameRecord::Words(BOOL create)
{
    return LockTextArray(this, &m_cachedWords, &m_words, kWordArray, WordEntry::kSize, create);
}

// Each use of the index passes through here: it takes the one held, else the parked one, else a
// new one, and then checks it against the array. The reference is good until m_index is reset.
CLineIndex& CFrameRecord::Index()
{
    CArrayRecord* array = Lines(FALSE);
    const LONG count = array ? array->GetCount() : 0;
    if (!m_index) {
        std::unique_ptr<CRecordMemo> parked = m_database ? m_database->TakeMemo(GetNumber()) : nullptr;
        m_index.reset(dynamic_cast<CLineIndex*>(parked.get()));
        // Ownership passes over only when the cast worked. A memo of another type stays with
        // parked and is destroyed with it.
        if (m_index)
            parked.release();
        else
            m_index = std::make_unique<CLineIndex>();
    }
    // A matching number and count are taken as proof that the lines are the same. Changing a
    // stored line in place without telling the index would therefore go unnoticed.
    if (m_index->m_array != m_lines || m_index->m_count != count)
        m_index->Build(array, m_lines);
    return *m_index;
}

LONG CFrameRecord::GetLineCount()
{
    CArrayRecord* array = Lines(FALSE);
    return array ? array->GetCount() : 0;
}

void CFrameRecord::InsertLines(LONG index, const LineEntry* entries, LONG count)
{
    // The index is fetched before the array changes. Fetched afterwards, it would see the new
    // count, build itself with the new lines and then have them inserted a second time.
    CLineIndex& index_ = Index();
    InsertEntries(Lines(), index, entries, count);
    // A new array got its number only now.
    if (index_.m_array != m_lines) {
        m_index.reset();
        return;
    }
    index_.Insert(index, entries, count);
}

void CFrameRecord::RemoveLines(LONG index, LONG count)
{
    // Fetched before the removal for the same reason as in InsertLines.
    CLineIndex& lineIndex = Index();
    CArrayRecord* array = Lines();
    const LONG before = array->GetCount();
    array->RemoveElements(index, count);
    // The difference in counts is used instead of the count asked for, so the index loses exactly
    // as many lines as the array did.
    lineIndex.Remove(index, before - array->GetCount());
}

void CFrameRecord::ReplaceLine(LONG index, const LineEntry& entry)
{
    CLineIndex& lineIndex = Index();
    entry.Store(Lines()->GetElementForWrite(index));
    lineIndex.Replace(index, entry);
}

LineEntry CFrameRecord::GetLine(LONG index) { return LoadEntry<LineEntry>(Lines(), index); }

int64_t CFrameRecord::GetLinesBottom() { return Index().Bottom(); }

// Moves the lines from one on by dy and numbers them anew in their column from firstInColumn. The
// box returned covers them where they stood before the move; with no lines it stays inside out.
// Ink edges are read but not changed, since the move is vertical.
RECT CFrameRecord::ShiftLines(LONG from, LONG dy, LONG firstInColumn)
{
    CLineIndex& lineIndex = Index();
    CArrayRecord* array = Lines();
    const LONG count = array->GetCount();
    // Inside out, so that the first line sets all four sides.
    RECT box{0x7FFFFFFF, 0x7FFFFFFF, static_cast<LONG>(0x80000001), static_cast<LONG>(0x80000001)};
    int64_t place = firstInColumn;
    // In place, a block's span at a time: only the baseline and the place in the column change.
    for (LONG index = std::max(from, LONG{0}); index < count;) {
        LONG span = 0;
        BYTE* p = array->GetElementSpanForWrite(index, &span);
        span = std::clamp(span, LONG{1}, count - index);
        for (LONG k = 0; k < span; ++k, p += LineEntry::kSize, ++place) {
            // The old baseline is held for the box, and the moved one is written only after it has
            // been used.
            const int64_t baseline = GetLong(p + 8);
            box.left = std::min(box.left, static_cast<LONG>(GetLong(p + 20)));
            box.right = std::max(box.right, static_cast<LONG>(GetLong(p + 24)));
            box.top = std::min(box.top, Clamp32(baseline - static_cast<LONG>(GetLong(p + 12))));
            box.bottom = std::max(box.bottom, Clamp32(baseline + static_cast<LONG>(GetLong(p + 16))));
            PutLong(p + 8, Clamp32(baseline + dy));
            // The place is a signed 16-bit value in the entry, so counting stops at 0x7FFF instead
            // of turning negative.
            PutWord(p + 30, static_cast<WORD>(std::clamp<int64_t>(place, 0, 0x7FFF)));
        }
        index += span;
    }
    // The count has not changed, so Index() would not notice the move; the index is told here.
    lineIndex.Shift(from, dy);
    return box;
}

void CFrameRecord::CountBeforeLine(LONG index, int64_t* chars, int64_t* words) { Index().Before(index, chars, words); }

LONG CFrameRecord::LineOfOffset(int64_t offset) { return Index().LineOf(offset); }

void CFrameRecord::GetLayoutTotals(int64_t* chars, int64_t* words, BOOL* negative)
{
    Index().Totals(chars, words, negative);
}

namespace {

// Replaces the contents of entries with the whole array. A null array gives an empty list.
template <class Entry>
void ReadEntries(CArrayRecord* array, std::vector<Entry>& entries)
{
    entries.clear();
    const LONG count = array ? array->GetCount() : 0;
    // A damaged head may claim far more elements than its blocks hold: those throw when read.
    entries.reserve(static_cast<size_t>(std::clamp(count, 0, 4096)));
    for (LONG index = 0; index < count;) {
        LONG span = 0;
        const BYTE* p = array->GetElementSpan(index, &span);
        // Keeps the loop advancing by at least one element and inside the count.
        span = std::clamp(span, 1, count - index);
        for (LONG k = 0; k < span; ++k, p += Entry::kSize)
            entries.push_back(Entry()), entries.back().Load(p);
        index += span;
    }
}

}  // namespace

void CFrameRecord::ReadLayout(std::vector<LineEntry>& lines, std::vector<WordEntry>& words)
{
    ReadEntries(Lines(FALSE), lines);
    ReadEntries(Words(FALSE), words);
}

LONG CFrameRecord::GetWordCount()
{
    CArrayRecord* array = Words(FALSE);
    return array ? array->GetCount() : 0;
}

void CFrameRecord::InsertWords(LONG index, const WordEntry* entries, LONG count)
{
    InsertEntries(Words(), index, entries, count);
}

void CFrameRecord::RemoveWords(LONG index, LONG count) { Words()->RemoveElements(index, count); }

WordEntry CFrameRecord::GetWord(LONG index) { return LoadEntry<WordEntry>(Words(), index); }

void CFrameRecord::AppendWords(LONG index, LONG count, std::vector<WordEntry>& words)
{
    // Appends to what words already holds, so a caller can gather several ranges into one list. A
    // count of 0 or less adds nothing.
    CArrayRecord* array = Words();
    words.reserve(words.size() + static_cast<size_t>(std::max(count, LONG{0})));
    // A block's span at a time: looking each entry up would find its block anew.
    while (count > 0) {
        LONG span = 0;
        const BYTE* p = array->GetElementSpan(index, &span);
        span = std::clamp(span, LONG{1}, count);
        for (LONG k = 0; k < span; ++k, p += WordEntry::kSize) {
            WordEntry entry;
            entry.Load(p);
            words.push_back(entry);
        }
        index += span;
        count -= span;
    }
}

void CFrameRecord::ReplaceWord(LONG index, const WordEntry& entry) { entry.Store(Words()->GetElementForWrite(index)); }

// Normally answered from the index. The sums there leave negative counts out, so when there are
// some the entries themselves are added up, and the result is narrowed to 32 bits.
LONG CFrameRecord::GetCharCount()
{
    int64_t chars = 0, words = 0;
    BOOL negative = FALSE;
    GetLayoutTotals(&chars, &words, &negative);
    if (!negative)
        return Clamp32(chars);
    // Damaged counts add up as they are.
    int64_t count = 0;
    const LONG lines = GetLineCount();
    for (LONG i = 0; i < lines; ++i)
        count += GetLine(i).m_characters;
    return Clamp32(count);
}

// Works out the columns of a rectangle, or of the frame itself when none is given. The width
// answered is the step from one column to the next with the gutter inside it, which is why callers
// find a column's left edge as column times width. No columns give a width of 0, which callers
// must check before dividing.
void CFrameRecord::GetColumns(const RECT* rectangle, LONG* count, LONG* gutter, LONG* columnWidth)
{
    const RECT r = rectangle ? *rectangle : m_rect;
    const LONG w = Clamp32(int64_t(r.right) - r.left);
    // Either of the two low flags forces one column whatever m_columns says.
    LONG n = (m_flags & 0x03) ? 1 : m_columns;
    if (n < 1)
        n = 0;
    LONG g = 0;
    LONG c = w;
    if (n >= 2) {
        c = w / n;
        g = FixedMul(m_gutter, 1800);
        const int64_t left = FixedMul(Clamp32(int64_t(m_gutter / 2) + m_insets[0]), 1800);
        const int64_t right = FixedMul(Clamp32(int64_t(m_gutter / 2) + m_insets[2]), 1800);
        // Columns that would become too narrow are given up for a single one. A width of 5000 in 5
        // columns gives 1000 each; with a gutter of 200 only 800 would remain, below 900, so the
        // answer is one column of 5000 without a gutter.
        if (c - left < 900 || int64_t(c) - g < 900 || c - right < 900)
            n = 1;
    }
    if (n == 1) {
        g = 0;
        c = w;
    } else if (n == 0) {
        g = 0;
        c = 0;
    }
    *count = n;
    *gutter = g;
    *columnWidth = c;
}

LONG CFrameRecord::LocatePosition(FrameLocator& locator, LONG position)
{
    const LONG lines = GetLineCount();
    // A start of -1 means the frame holds no text yet, so there is nothing to count from.
    if (lines == 0 || m_firstChar.m_position == -1 || position < m_firstChar.m_position)
        ThrowErrorcode(ERRORCODE_NotFound);
    // The line the walk from the first line stops at: the first one the position lies before
    // the end of, or the last.
    int64_t chars = 0, wordsBefore = 0;
    BOOL negative = FALSE;
    GetLayoutTotals(&chars, &wordsBefore, &negative);
    LONG line = 0;
    int64_t lineStart = m_firstChar.m_position;
    // The call above used wordsBefore only as a place for a total that is not needed here.
    wordsBefore = 0;
    if (!negative) {
        line = LineOfOffset(int64_t(position) - m_firstChar.m_position);
        CountBeforeLine(line, &chars, &wordsBefore);
        lineStart += chars;
    }
    LineEntry entry = GetLine(line);
    while (line + 1 < lines && position >= lineStart + entry.m_characters) {
        lineStart += entry.m_characters;
        wordsBefore += entry.m_words;
        entry = GetLine(++line);
    }
    LONG word = 0;
    int64_t wordStart = lineStart;
    WordEntry wordEntry;
    const LONG words = GetWordCount();
    // The line entries may promise more words than the word array holds, so each word number is
    // checked before it is read; without a word the entry keeps its starting values.
    if (wordsBefore >= 0 && wordsBefore < words)
        wordEntry = GetWord(static_cast<LONG>(wordsBefore));
    while (word + 1 < entry.m_words && wordsBefore + word + 1 < words && wordsBefore >= 0 &&
           position >= wordStart + wordEntry.m_characters) {
        wordStart += wordEntry.m_characters;
        wordEntry = GetWord(static_cast<LONG>(wordsBefore) + ++word);
    }
    LONG count = 0, gutter = 0, width = 0;
    GetColumns(nullptr, &count, &gutter, &width);
    locator.m_frame = GetNumber();
    locator.m_position = position;
    locator.m_line = line;
    locator.m_lineStart = Clamp32(lineStart);
    locator.m_wordsBefore = Clamp32(wordsBefore);
    locator.m_lineEntry = entry;
    locator.m_word = word;
    locator.m_wordStart = Clamp32(wordStart);
    locator.m_wordEntry = wordEntry;
    locator.m_columnLeft = Clamp32(int64_t(entry.m_column) * width);
    locator.m_columnRight = Clamp32(int64_t(locator.m_columnLeft) + width);
    return locator.m_columnRight;
}

// Turns a point into the text position nearest to it, in steps: into the frame's upright
// coordinates, then column, line, word and character. With noTransform the point is taken as
// upright already.
LONG CFrameRecord::HitTest(BOOL noTransform, double rotation, CWarpShape* warp, FrameLocator& locator, POINT point)
{
    if (m_firstChar.m_position == -1)
        ThrowErrorcode(ERRORCODE_NotFound);
    int64_t w = int64_t(m_rect.right) - m_rect.left;
    int64_t h = int64_t(m_rect.bottom) - m_rect.top;
    POINT p{Clamp32(int64_t(point.x) - m_rect.left), Clamp32(int64_t(point.y) - m_rect.top)};
    if (!noTransform) {
        // Rotation, mirroring and warp are undone in this order, each working on the result of the
        // one before. Swapping them would give another point for a frame that is both rotated and
        // mirrored.
        if (rotation != 0.0)
            RotatePoints(&p, 1, POINT{Clamp32((w + 1) / 2), Clamp32((h + 1) / 2)}, -rotation);
        if (m_mirror & 0x0004)
            p.x = Clamp32(w - p.x);
        if (m_mirror & 0x0008)
            p.y = Clamp32(h - p.y);
        if (warp) {
            int halvings = 0;
            int64_t x = p.x, y = p.y;
            // A 16.16 number holds whole parts up to 0x7FFF, so frame and point are halved
            // together until all fit. A width of 100000 takes two halvings to 25000, and the
            // result is multiplied by 4 again, which makes it exact to about 4 units.
            while (std::max({std::abs(w), std::abs(h), std::abs(x), std::abs(y)}) > 0x7FFF) {
                w /= 2, h /= 2, x /= 2, y /= 2;
                ++halvings;
            }
            warp->SetSourceRect(RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)});
            Fixed fx = static_cast<Fixed>(x << 16), fy = static_cast<Fixed>(y << 16);
            warp->UnmapPoint(fx, fy);
            // Adding half before the shift rounds to the nearest whole unit.
            x = (int64_t(fx) + 0x8000) >> 16;
            y = (int64_t(fy) + 0x8000) >> 16;
            p = POINT{Clamp32(x << halvings), Clamp32(y << halvings)};
        }
    }
    LONG count = 0, gutter = 0, width = 0;
    GetColumns(nullptr, &count, &gutter, &width);
    LONG column = width > 0 ? p.x / width : 0;
    // A point to the right of the columns counts for the last one.
    if (column > count - 1)
        column = count > 0 ? count - 1 : 0;

    const LONG lines = GetLineCount();
    if (lines == 0)
        ThrowErrorcode(ERRORCODE_NotFound);
    LONG line = 0;
    int64_t lineStart = m_firstChar.m_position;
    int64_t wordsBefore = 0;
    LineEntry entry = GetLine(0);
    // Stops at the first line of the column whose bottom reaches the point, at the column's last
    // line when the point is below it, or at the last line of all. Positions and words are added
    // up on the way, since they are needed for the start of the line.
    for (;;) {
        if (entry.m_column == column && int64_t(entry.m_baseline) + entry.m_descent >= p.y)
            break;
        if (line + 1 >= lines)
            break;
        const LineEntry next = GetLine(line + 1);
        if (entry.m_column >= column && next.m_column > column)
            break;
        lineStart += entry.m_characters;
        wordsBefore += entry.m_words;
        entry = next;
        ++line;
    }
    const LONG words = GetWordCount();
    LONG word = 0;
    int64_t wordStart = lineStart;
    WordEntry wordEntry;
    if (wordsBefore >= 0 && wordsBefore < words)
        wordEntry = GetWord(static_cast<LONG>(wordsBefore));
    // Goes on while the point is at or beyond the word's right edge, so a point in the gap before
    // a word selects that word, and one behind the last word selects the last.
    while (word + 1 < entry.m_words && wordsBefore + word + 1 < words && wordsBefore >= 0 &&
           p.x >= int64_t(wordEntry.m_x) + wordEntry.m_width) {
        wordStart += wordEntry.m_characters;
        wordEntry = GetWord(static_cast<LONG>(wordsBefore) + ++word);
    }

    ERRORCODE error = 0;
    CTextRecord* text = GetTextRecord(&error);
    if (!text)
        ThrowErrorcode(error ? error : ERRORCODE_NotFound);
    LONG position = Clamp32(wordStart);
    const ERRORCODE walked = CatchErrorcode([&] {
        LONG examine = wordEntry.m_characters;
        // The position after a line's last character is also the start of the next line, so that
        // character is normally left out. A last word of 4 characters answers at most its start
        // plus 3, even for a point far to the right. It stays in for words of kinds 1, 2 and 4 at
        // the end of the text or of the last frame's lines.
        if (word + 1 >= entry.m_words) {
            const BOOL spaceLike = wordEntry.m_kind == 1 || wordEntry.m_kind == 2 || wordEntry.m_kind == 4;
            const BOOL atTextEnd = wordStart + wordEntry.m_characters == text->GetLength();
            const BOOL keep = spaceLike && ((atTextEnd && m_nextFrame != 0) || (line + 1 == lines && m_nextFrame == 0));
            if (!keep)
                --examine;
        }
        CTextServer* server = GetTextServer(text->GetDocument());
        CStyleIterator it(text);
        int64_t x = wordEntry.m_x;
        for (LONG k = 0; k < examine; ++k) {
            const LONG at = Clamp32(wordStart + k);
            if (at >= text->GetLength())
                break;
            it.MoveTo(at);
            WORD code = text->GetCharAt(at);
            // A tab that stands outside a word of kind 2 is measured like a space.
            if (code == 9 && wordEntry.m_kind != 2)
                code = ' ';
            const LONG advance = server ? server->GetCharacterAdvance(&it.m_style, code) : 0;
            // The middle of a character decides. One starting at 500 with advance 100 is passed at
            // 550 but not at 549, so the nearer side wins.
            if (x + advance / 2 > p.x)
                break;
            x += advance;
            position = at + 1;
        }
    });
    // The text is released before an error caught above is thrown on, so it does not stay locked.
    ReleaseRecord(text);
    if (walked)
        ThrowErrorcode(walked);
    locator.m_frame = GetNumber();
    locator.m_position = position;
    locator.m_line = line;
    locator.m_lineStart = Clamp32(lineStart);
    locator.m_wordsBefore = Clamp32(wordsBefore);
    locator.m_lineEntry = entry;
    locator.m_word = word;
    locator.m_wordStart = Clamp32(wordStart);
    locator.m_wordEntry = wordEntry;
    locator.m_columnLeft = Clamp32(int64_t(entry.m_column) * width);
    locator.m_columnRight = Clamp32(int64_t(locator.m_columnLeft) + width);
    return position;
}

namespace {

// Every plain value of the attributes with its place in the frame and its mixed marker.
template <class Attributes, class Op>
void EachAttribute(Attributes& a, CFrameRecord& f, Op op)
{
    op(a.m_verticalAlign, f.m_verticalAlign, int16_t(-1));
    for (int i = 0; i < 4; ++i)
        op(a.m_insets[i], f.m_insets[i], kMixedLong);
    op(a.m_columns, f.m_columns, int16_t(-1));
    op(a.m_gutter, f.m_gutter, LONG(-1));
    op(a.m_fill.m_kind, f.m_fill.m_kind, int16_t(0x7FFF));
    op(a.m_fill.m_color, f.m_fill.m_color, LONG(-1));
    op(a.m_outline.m_kind, f.m_outline.m_kind, int16_t(0x7FFF));
    op(a.m_outline.m_relative, f.m_outline.m_relative, int16_t(-1));
    op(a.m_outline.m_width, f.m_outline.m_width, kMixedLong);
    op(a.m_outline.m_style, f.m_outline.m_style, int16_t(0x7FFF));
    op(a.m_outline.m_color, f.m_outline.m_color, LONG(-1));
    op(a.m_shadow.m_kind, f.m_shadow.m_kind, int16_t(0x7FFF));
    op(a.m_shadow.m_relative, f.m_shadow.m_relative, int16_t(-1));
    op(a.m_shadow.m_xOffset, f.m_shadow.m_xOffset, kMixedLong);
    op(a.m_shadow.m_yOffset, f.m_shadow.m_yOffset, kMixedLong);
    op(a.m_shadow.m_style, f.m_shadow.m_style, int16_t(0x7FFF));
    op(a.m_shadow.m_color, f.m_shadow.m_color, LONG(-1));
}

}  // namespace

// Called once for each frame of a selection with the same object. The first call copies the
// values; later ones turn a value that differs into its mixed marker, so columns of 2 and then 3
// become -1. The warp is taken from the first frame alone.
void CFrameRecord::CollectFrameAttributes(FrameAttributes& a)
{
    if (!a.m_set) {
        a.m_set = TRUE;
        EachAttribute(a, *this, [](auto& held, const auto& value, auto) { held = value; });
        a.m_warp.reset();
        auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
        if (m_warp > 0 && document) {
            auto shape = std::make_unique<CWarpShape>();
            if (ReadWarpRecord(document, m_warp, *shape) == 0)
                a.m_warp = std::move(shape);
        }
        return;
    }
    EachAttribute(a, *this, [](auto& held, const auto& value, auto mixed) {
        // Once mixed, a value stays mixed: a later frame either differs from the marker or equals
        // it.
        if (held != value)
            held = mixed;
    });
}

// Writes the values that are not mixed and leaves the frame's own where they are. Attributes
// without a warp remove the frame's warp.
void CFrameRecord::ApplyFrameAttributes(const FrameAttributes& a)
{
    EachAttribute(a, *this, [](const auto& value, auto& field, auto mixed) {
        if (value != mixed)
            field = value;
    });
    auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
    if (a.m_warp && document) {
        WarpDescription warp;
        warp.m_name = a.m_warp->m_name.c_str();
        warp.m_envelope = &a.m_warp->m_envelope;
        if (const LONG number = document->AddWarpRecordRef(warp)) {
            SetWarp(number);
            // AddWarpRecordRef gave a reference to this method and SetWarp took one for the frame,
            // so the first is given back. When the frame already had this warp, SetWarp takes none
            // and the release still balances.
            document->ReleaseWarpRecord(number);
        }
    } else {
        SetWarp(0);
    }
    MarkRecordChanged(this);
}

// Keeps the union of the lines for the stored block. Reading damaged lines may throw; the extent
// is then an empty rectangle and the caller goes on.
void CFrameRecord::ComputeTextExtent()
{
    RECT extent{};
    const ERRORCODE error = CatchErrorcode([&] { extent = Index().Extent(int64_t(m_rect.bottom) - m_rect.top); });
    m_extent = error ? RECT{} : extent;
}

void CFrameRecord::GetOutlineWidth(LONG* w, LONG* h)
{
    *w = *h = 0;
    if (m_outline.m_kind == 0 || m_outline.m_style == -1 || m_outline.m_color == -2)
        return;
    // A relative width is a 16.16 fraction of the shorter side: a frame of 3000 by 2000 with
    // 0x1000 gives 125. An absolute one is in 16.16 points at 1800 units to the inch: 2 points
    // give 50.
    if (m_outline.m_relative) {
        const int64_t d = std::min(int64_t(m_rect.right) - m_rect.left, int64_t(m_rect.bottom) - m_rect.top);
        *w = *h = Clamp32((d * m_outline.m_width) >> 16);
    } else {
        *w = *h = MulDiv64(m_outline.m_width, 1800, 72) >> 16;
    }
}

void CFrameRecord::GetShadowOffset(LONG* x, LONG* y)
{
    *x = *y = 0;
    if (m_shadow.m_kind == 0 || m_shadow.m_style == -1 || m_shadow.m_color == -2)
        return;
    if (m_shadow.m_relative) {
        const int64_t d = std::min(int64_t(m_rect.right) - m_rect.left, int64_t(m_rect.bottom) - m_rect.top);
        LONG sx = Clamp32((d * m_shadow.m_xOffset) >> 16);
        LONG sy = Clamp32((d * m_shadow.m_yOffset) >> 16);
        const int64_t larger = std::max(std::abs(int64_t(sx)), std::abs(int64_t(sy)));
        // Keeps a relative shadow visible: the larger offset is raised to 150 and the other grows
        // in proportion, so 60 and 30 become 150 and 75. Two zero offsets have no direction to
        // keep and become 150 each.
        if (larger < 150) {
            if (larger == 0) {
                sx = sy = 150;
            } else {
                sx = MulDiv32(sx, 150, static_cast<LONG>(larger));
                sy = MulDiv32(sy, 150, static_cast<LONG>(larger));
            }
        }
        *x = sx;
        *y = Clamp32(-int64_t(sy));
    } else {
        *x = MulDiv64(m_shadow.m_xOffset, 1800, 72) >> 16;
        *y = Clamp32(-int64_t(MulDiv64(m_shadow.m_yOffset, 1800, 72) >> 16));
    }
}

// ---- frame starts after an edit -------------------------------------------------------------------------

void CTextRecord::UpdateFrameStarts(const TextPosition& edit, LONG dc, LONG dp, LONG frame)
{
    auto* document = GetDocument();
    if (!document || m_firstFrame == 0)
        return;
    LONG number = frame > 0 ? frame : m_firstFrame;
    BOOL restarted = FALSE;
    BOOL first = TRUE;
    // The nearest start known to be right, from which a paragraph search can go on. It begins at
    // the edit and follows each frame once its start is corrected.
    TextPosition previous = edit;
    const LONG e = edit.m_position;
    // A chain that leads back into itself is damaged.
    std::set<LONG> met;
    while (number != 0) {
        if (!met.insert(number).second)
            ThrowErrorcode(ERRORCODE_Unexpected);
        CFrameRecord* f = LockFrame(document, number);
        TextPosition s = f->m_firstChar;
        if (first && !restarted && s.m_position != -1 && s.m_position > e) {
            // The walk began after the edit: start again from the first frame.
            if (number == m_firstFrame) {
                ReleaseRecord(f);
                ThrowErrorcode(ERRORCODE_Unexpected);
            }
            ReleaseRecord(f);
            number = m_firstFrame;
            restarted = TRUE;
            // The frames are about to be visited again, so those met so far must not count as a
            // loop. The restart happens once at most.
            met.clear();
            continue;
        }
        first = FALSE;
        if (s.m_position != -1 && s.m_position > e) {
            // The start lay in removed text, so the frame now begins at the edit.
            if (int64_t(s.m_position) + dc < e) {
                s = edit;
            } else if (dp == 0) {
                // Offsets count from the paragraph's start, so they move only in the edited
                // paragraph. Inserting 3 characters in paragraph 2 turns a start of 80, offset 40
                // there into 83, offset 43; a start of 90 in paragraph 3 becomes 93 with its
                // offset unchanged.
                if (s.m_paragraph == edit.m_paragraph)
                    s.m_offset = Clamp32(int64_t(s.m_offset) + dc);
                s.m_position = Clamp32(int64_t(s.m_position) + dc);
            } else if (s.m_paragraph != edit.m_paragraph && int64_t(s.m_paragraph) + dp > edit.m_paragraph) {
                s.m_paragraph = Clamp32(int64_t(s.m_paragraph) + dp);
                s.m_position = Clamp32(int64_t(s.m_position) + dc);
            } else {
                TextPosition walk = previous;
                GetParagraphPosition(walk, Clamp32(int64_t(s.m_position) + dc), FALSE);
                s = walk;
            }
            f->m_firstChar = s;
            MarkRecordChanged(f);
        }
        if (s.m_position != -1)
            previous = s;
        const LONG next = f->m_nextFrame;
        ReleaseRecord(f);
        number = next;
    }
}

// Finds the frame that shows a position, walking the chain from the given frame or the first one.
// Where two frames meet, atEnd picks the one that ends there, otherwise the following one is
// taken: with 100 characters from 0, position 100 belongs to the second frame unless atEnd is set.
LONG CTextRecord::FindFrameOfPosition(LONG position, LONG frame, BOOL atEnd)
{
    if (position < 0 || position > GetLength())
        ThrowErrorcode(ERRORCODE_NotFound);
    auto* document = GetDocument();
    if (!document)
        ThrowErrorcode(ERRORCODE_WrongType);
    LONG number = frame > 0 ? frame : m_firstFrame;
    int direction = 0;  // 1 forwards, -1 backwards
    std::set<LONG> met;
    for (;;) {
        // A chain that leads back into itself is damaged.
        if (!met.insert(number).second)
            ThrowErrorcode(ERRORCODE_Unexpected);
        CFrameRecord* f = LockFrame(document, number);
        const LONG s = f->m_firstChar.m_position;
        const LONG previous = f->m_previousFrame;
        const LONG next = f->m_nextFrame;
        LONG n = 0;
        // The count may throw on damaged lines; it is caught so that the frame is released first.
        const ERRORCODE error = CatchErrorcode([&] { n = f->GetCharCount(); });
        ReleaseRecord(f);
        if (error)
            ThrowErrorcode(error);
        if (position < s || s == -1) {
            // A position in the front half is reached sooner from the first frame: from a start of
            // 1000, position 400 restarts there and 600 walks back.
            if (direction == 0 && position < s / 2) {
                direction = 1;
                number = m_firstFrame;
                met.clear();
                continue;
            }
            // Having to turn round means that the frames leave a gap between them, and the walk
            // would go to and fro without end.
            if (direction == 1)
                ThrowErrorcode(ERRORCODE_Unexpected);
            direction = -1;
            if (previous == 0)
                return number;
            number = previous;
            continue;
        }
        const int64_t end = int64_t(s) + n;
        if (position <= end) {
            if (atEnd || position < end || next == 0)
                return number;
            CFrameRecord* following = LockFrame(document, next);
            const LONG nextStart = following->m_firstChar.m_position;
            ReleaseRecord(following);
            // The next frame has no text yet, so the position stays at the end of this one.
            if (nextStart == -1)
                return number;
        }
        if (direction == -1)
            ThrowErrorcode(ERRORCODE_Unexpected);
        direction = 1;
        // Text beyond the last frame's lines is counted to that frame.
        if (next == 0)
            return number;
        number = next;
    }
}

// Has to run before documents with frames are read, so that the database can create these three
// record types from their type numbers.
void RegisterFrameRecordTypes()
{
    CDocumentDatabase::SetDefaultRecordCreator(CFrameRecordBase::kType, &CreateRecordOf<CFrameRecord>);
    CDocumentDatabase::SetDefaultRecordCreator(CFrameRecord::kLineArray, &CreateRecordOf<CLineArray>);
    CDocumentDatabase::SetDefaultRecordCreator(CFrameRecord::kWordArray, &CreateRecordOf<CWordArray>);
}
