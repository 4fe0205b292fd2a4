/*
 * Keeps a text as three child arrays (characters, style changes, paragraph entries) and loads,
 * edits, walks and copies them. Access goes through Characters, Changes and Paragraphs, which lock
 * an array when it is first needed and keep the pointer; Paragraphs also runs the conversion of
 * older texts. Entries are handed out as copies, so an edit counts only once it is put back. Style
 * changes form lists linked by 1-based index and lie in a pool whose freed slots are used again.
 * CParagraphStarts mirrors the paragraph lengths to find positions quickly; it follows the
 * paragraph methods, and can be dropped at any moment because it is rebuilt from the array.
 */
#include "text/model/textrecord.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "storage/fixed.h"
#include "storage/storagedevice.h"
#include "text/model/textarrays.h"
#include "text/model/textguard.h"
#include "text/model/textstyle.h"

namespace {

// Null until SetTextFlowFunction is called; until then FlowWholeText answers ERRORCODE_NoCreator.
TextFlowFunction g_flow = nullptr;

using CCharacterArray = CTextArrayHead<2, 2048, 64>;
using CParagraphArray = CTextArrayHead<ParagraphEntry::kSize, 300, 8>;

}  // namespace

// ---- entries -----------------------------------------------------------------------------------------

void StyleChange::Load(const BYTE* p)
{
    // Nothing is checked here. GetStyleChange refuses free entries and GetParagraph refuses
    // lengths out of range, so code that loads an entry directly has to make its own checks.
    m_runLength = GetLong(p);
    m_next = GetLong(p + 4);
    m_kind = GetWord(p + 8);
    m_extra = GetWord(p + 10);
    m_value = GetLong(p + 12);
    m_previous = GetLong(p + 16);
}

void StyleChange::Store(BYTE* p) const
{
    PutLong(p, m_runLength);
    PutLong(p + 4, m_next);
    PutWord(p + 8, m_kind);
    PutWord(p + 10, m_extra);
    PutLong(p + 12, m_value);
    PutLong(p + 16, m_previous);
}

ParagraphEntry ParagraphEntry::Init()
{
    ParagraphEntry entry;
    // 12 is OpRestoreNamed: the run list starts from the paragraph's style record. The head's
    // value repeats that record's number, which is why the style is set through SetStyle, which
    // writes both copies.
    entry.m_head.m_kind = 12;
    return entry;
}

void ParagraphEntry::Load(const BYTE* p)
{
    m_length = GetLong(p);
    m_style = GetLong(p + 4);
    // The head takes bytes 8 to 27, so the first own change follows at 28.
    m_head.Load(p + 8);
    m_firstOwn = GetLong(p + 28);
}

void ParagraphEntry::Store(BYTE* p) const
{
    PutLong(p, m_length);
    PutLong(p + 4, m_style);
    m_head.Store(p + 8);
    PutLong(p + 28, m_firstOwn);
}

// ---- style-change array ------------------------------------------------------------------------------

CStyleChangeArray::CStyleChangeArray(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
    : CTextArrayHead(number, database, type, slot, argument)
{}

ERRORCODE CStyleChangeArray::Read(CStorageDevice* device)
{
    if (ERRORCODE error = CTextArrayHead::Read(device))
        return error;
    BYTE block[4] = {};
    if (ERRORCODE error = device->ReadSized(block, sizeof block))
        return error;
    // Taken as stored, whatever its value: NewStyleChange moves a hint outside 0 to the element
    // count back to the count before using it.
    m_hint = GetLong(block);
    return 0;
}

ERRORCODE CStyleChangeArray::Write(CStorageDevice* device)
{
    if (ERRORCODE error = CArrayRecord::Write(device))
        return error;
    BYTE block[4];
    // The hint follows the array's own data as a separate sized block, and Read expects it in that
    // place.
    PutLong(block, m_hint);
    return device->WriteSized(block, sizeof block);
}

ERRORCODE CStyleChangeArray::CopyFrom(CDatabaseRecord* source)
{
    if (ERRORCODE error = CArrayRecord::CopyFrom(source))
        return error;
    // The hint belongs to the elements just copied, free slots included; without it the search for
    // a free slot would not start where the source's would.
    if (auto* changes = dynamic_cast<CStyleChangeArray*>(source))
        m_hint = changes->m_hint;
    return 0;
}

// The paragraph lengths in chunks of up to a hundred or so, each with its sum: the paragraph of a
// position is found by walking the chunks' sums and then one chunk, and inserting, removing or
// changing a length touches one chunk (a chunk that grows too long splits). Out of memory, or
// meeting a length out of range, the starts are dropped and the walk answers instead.
class CParagraphStarts {
public:
    bool Valid() const { return m_valid; }
    void Drop()
    {
        m_valid = false;
        // Assigning a new vector gives the memory back, which clear() would not do; this matters
        // because Drop is also the answer to running out of memory.
        m_chunks = std::vector<Chunk>();
        m_prefixSum.clear();
        m_prefixFirst.clear();
        m_prefixValid = 1;
        m_count = 0;
        m_cached = 0;
        m_cachedFirst = 0;
    }

    bool Build(CArrayRecord* array)
    {
        Drop();
        // A damaged array (a count its blocks do not hold, lengths out of range) is left to the
        // walk, which meets the damage where it lies, as before. The lengths grow with what is
        // read, not with what the count claims.
        bool read = false;
        const ERRORCODE error = CatchErrorcode([&] {
            // The vectors report lack of memory as std::bad_alloc, which is turned into a plain
            // failure here, while CatchErrorcode deals with the exceptions the array raises for
            // damaged blocks. Both end in an empty, invalid index and a false result.
            try {
                read = ReadLengths(array);
            } catch (const std::bad_alloc&) {
                read = false;
            }
        });
        if (error || !read) {
            Drop();
            return false;
        }
        m_valid = true;
        return true;
    }

    void SetLength(LONG index, LONG length)
    {
        if (!m_valid)
            return;
        size_t chunk = 0;
        LONG at = 0;
        // A length the index does not accept, or a paragraph it does not know, makes it invalid
        // instead of leaving it out of step with the array. The next distant lookup tries to build
        // it again.
        if (length < 0 || length > kMaxTextLength || !Locate(index, &chunk, &at)) {
            Drop();
            return;
        }
        Touched(chunk);
        Chunk& c = m_chunks[chunk];
        LONG& old = c.m_lengths[static_cast<size_t>(at)];
        c.m_sum += int64_t(length) - old;
        old = length;
    }

    void Insert(LONG index, const ParagraphEntry* entries, LONG count)
    {
        if (!m_valid)
            return;
        try {
            size_t chunk = 0;
            LONG at = 0;
            if (m_chunks.empty())
                m_chunks.emplace_back();
            // An index at the end goes to the end of the last chunk.
            if (!Locate(index, &chunk, &at)) {
                // Only the index just past the last paragraph may be missing from the chunks. Any
                // other shows that the index and the array disagree.
                if (index != Count()) {
                    Drop();
                    return;
                }
                chunk = m_chunks.size() - 1;
                at = static_cast<LONG>(m_chunks[chunk].m_lengths.size());
                // Locate failed and left its cache alone, so the cache is pointed at the last
                // chunk by hand; a following insertion at the end then starts from there.
                m_cached = chunk;
                m_cachedFirst = index - at;
            }
            Touched(chunk);
            Chunk& c = m_chunks[chunk];
            std::vector<LONG> lengths(static_cast<size_t>(count));
            for (LONG i = 0; i < count; ++i) {
                if (entries[i].m_length < 0 || entries[i].m_length > kMaxTextLength) {
                    // Part of the new lengths may already be in m_sum, so the index cannot be kept
                    // from here on. The same holds when memory runs out further down.
                    Drop();
                    return;
                }
                lengths[static_cast<size_t>(i)] = entries[i].m_length;
                c.m_sum += entries[i].m_length;
            }
            c.m_lengths.insert(c.m_lengths.begin() + at, lengths.begin(), lengths.end());
            m_count += count;
            // Each split leaves 64 lengths behind and moves on to the rest. A chunk of 300 becomes
            // 64 and 236, then 64 and 172, then 64 and 108, where it stops because 108 is not
            // above 128.
            while (m_chunks[chunk].m_lengths.size() > 2 * kChunk)
                Split(chunk++);
        } catch (const std::bad_alloc&) {
            Drop();
        }
    }

    void Remove(LONG index, LONG count)
    {
        if (!m_valid)
            return;
        size_t chunk = 0;
        LONG at = 0;
        if (count < 0 || !Locate(index, &chunk, &at)) {
            Drop();
            return;
        }
        Touched(chunk);
        // The range may run over several chunks: the first is cut from at, the following ones from
        // their start. An emptied chunk is erased, so the same number then means the next chunk;
        // the last remaining chunk stays even when empty.
        while (count > 0 && chunk < m_chunks.size()) {
            Chunk& c = m_chunks[chunk];
            const LONG n = std::min<LONG>(count, static_cast<LONG>(c.m_lengths.size()) - at);
            for (LONG i = 0; i < n; ++i)
                c.m_sum -= c.m_lengths[static_cast<size_t>(at + i)];
            c.m_lengths.erase(c.m_lengths.begin() + at, c.m_lengths.begin() + at + n);
            count -= n;
            m_count -= n;
            if (c.m_lengths.empty() && m_chunks.size() > 1)
                m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk));
            else
                ++chunk;
            at = 0;
        }
        // Chunks may have been erased or moved down, so the place Locate remembered no longer
        // holds.
        m_cached = 0;
        m_cachedFirst = 0;
        // More paragraphs were to go than the index knew of, so it does not match the array.
        if (count > 0)
            Drop();
    }

    // The paragraph and offset a walk from the first paragraph gives the target: a position
    // where paragraphs meet lies at the start of the first one starting there, and a position
    // past the end at the end of the last.
    bool Find(LONG target, TextPosition& state)
    {
        if (m_chunks.empty() || Count() == 0)
            return false;
        // As the walk does: on past a paragraph while the target lies at or beyond its end and
        // not at its start (paragraphs of no length, which only damage makes, stop it). The
        // chunk is the last one whose start lies before the target (the first one at least).
        const size_t n = m_chunks.size();
        // A different number of chunks means that some were split, added or erased, so the table
        // of starts begins anew. Changes that keep the number are covered by Touched.
        if (m_prefixSum.size() != n + 1) {
            m_prefixSum.assign(n + 1, 0);
            m_prefixFirst.assign(n + 1, 0);
            m_prefixValid = 1;
        }
        // Works out further chunk starts only until one reaches the target, so a lookup near the
        // start of a long text leaves the rest of the table for later.
        while (m_prefixValid <= n && m_prefixSum[m_prefixValid - 1] < target) {
            m_prefixSum[m_prefixValid] = m_prefixSum[m_prefixValid - 1] + m_chunks[m_prefixValid - 1].m_sum;
            m_prefixFirst[m_prefixValid] = m_prefixFirst[m_prefixValid - 1] +
                                           static_cast<LONG>(m_chunks[m_prefixValid - 1].m_lengths.size());
            ++m_prefixValid;
        }
        const auto known = m_prefixSum.begin() + static_cast<std::ptrdiff_t>(m_prefixValid);
        // The first chunk end at or beyond the target is searched for, beginning at entry 1
        // because entry 0 is the start of the text. Entry k is the end of chunk k - 1, hence the
        // step back; a target past the whole text is held to the last chunk.
        const size_t reaching = static_cast<size_t>(std::lower_bound(m_prefixSum.begin() + 1, known, int64_t(target)) -
                                                    m_prefixSum.begin());
        const size_t chunk = std::min(reaching - 1, n - 1);
        int64_t start = m_prefixSum[chunk];
        const LONG first = m_prefixFirst[chunk];
        const std::vector<LONG>& lengths = m_chunks[chunk].m_lengths;
        if (lengths.empty())
            return false;
        size_t p = 0;
        // With lengths 5, 3 and 4, target 5 passes the first paragraph and stops at the second
        // with offset 0, since start is then 5. Target 20 stops at the third, whose start is 8.
        while (p + 1 < lengths.size() && start < target && start + lengths[p] <= target)
            start += lengths[p++];
        const bool last = chunk + 1 == n && p + 1 == lengths.size();
        if (!last && start < target && start + lengths[p] <= target) {
            // The target ends this chunk's last paragraph: it starts the next chunk's first.
            state = TextPosition{target, first + static_cast<LONG>(p) + 1, 0};
            return true;
        }
        // Only a target past the end of the text is cut here: for lengths 5, 3, 4 and target 20
        // the offset is 4 rather than 12, while m_position in the result stays 20.
        const int64_t offset = std::min<int64_t>(int64_t(target) - start, lengths[p]);
        state = TextPosition{target, first + static_cast<LONG>(p), static_cast<LONG>(std::max<int64_t>(offset, 0))};
        return true;
    }

private:
    static constexpr size_t kChunk = 64;
    struct Chunk {
        std::vector<LONG> m_lengths;
        int64_t m_sum = 0;
    };

    LONG Count() const { return m_count; }
    // A change inside a chunk moves the starts of the chunks after it, not its own. After a change
    // in chunk 2 the entries 0, 1 and 2 still hold, which makes 3 valid entries.
    void Touched(size_t chunk) { m_prefixValid = std::min(m_prefixValid, chunk + 1); }

    // The chunk holding the paragraph and the paragraph's place in it, found from the chunk
    // found last (edits go along the text).
    bool Locate(LONG index, size_t* chunk, LONG* at)
    {
        if (index < 0 || m_chunks.empty())
            return false;
        // The search only runs forward, so an index before the remembered chunk starts again from
        // the first one.
        if (m_cached >= m_chunks.size() || index < m_cachedFirst) {
            m_cached = 0;
            m_cachedFirst = 0;
        }
        size_t c = m_cached;
        LONG first = m_cachedFirst;
        // An empty chunk is stepped over, since index is not below first plus 0. In an index
        // without paragraphs the search therefore fails, and Insert handles that as an insertion
        // at the end.
        while (c < m_chunks.size() && index >= first + static_cast<LONG>(m_chunks[c].m_lengths.size())) {
            first += static_cast<LONG>(m_chunks[c].m_lengths.size());
            ++c;
        }
        if (c >= m_chunks.size())
            return false;
        m_cached = c;
        m_cachedFirst = first;
        *chunk = c;
        *at = index - first;
        return true;
    }

    void Split(size_t chunk)
    {
        Chunk upper;
        std::vector<LONG>& lengths = m_chunks[chunk].m_lengths;
        // Callers pass only chunks longer than kChunk. The paragraphs keep their order, and the
        // two sums together equal the old one.
        upper.m_lengths.assign(lengths.begin() + static_cast<std::ptrdiff_t>(kChunk), lengths.end());
        lengths.resize(kChunk);
        for (LONG length : upper.m_lengths)
            upper.m_sum += length;
        m_chunks[chunk].m_sum -= upper.m_sum;
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(upper));
    }

    bool ReadLengths(CArrayRecord* array)
    {
        const LONG count = array->GetCount();
        m_chunks.emplace_back();
        for (LONG i = 0; i < count;) {
            LONG span = 0;
            const BYTE* element = array->GetElementSpan(i, &span);
            // An empty span would leave i where it is and the loop without an end, so it counts as
            // damage.
            if (span <= 0)
                return false;
            for (LONG j = 0; j < span && i < count; ++j, ++i, element += ParagraphEntry::kSize) {
                const LONG length = GetLong(element);
                if (length < 0 || length > kMaxTextLength)
                    return false;
                // Chunks are filled to 64, half of what Insert allows, so that there is room for
                // insertions before the first split.
                if (m_chunks.back().m_lengths.size() >= kChunk)
                    m_chunks.emplace_back();
                m_chunks.back().m_lengths.push_back(length);
                m_chunks.back().m_sum += length;
                ++m_count;
            }
        }
        return true;
    }

    std::vector<Chunk> m_chunks;
    // Where each chunk starts (position and paragraph), known for the chunks before the first
    // changed since: Find works them out from there as far as it needs.
    std::vector<int64_t> m_prefixSum;
    // Runs parallel to m_prefixSum: the number of the first paragraph of each chunk.
    std::vector<LONG> m_prefixFirst;
    // How many leading entries of both tables hold. It is at least 1, because the first chunk
    // starts at position 0 with paragraph 0 whatever changes.
    size_t m_prefixValid = 1;
    // The number of lengths in all chunks together, kept in step so that an insertion at the end
    // is recognised without counting.
    LONG m_count = 0;
    bool m_valid = false;
    size_t m_cached = 0;  // the chunk Locate found last and its first paragraph
    LONG m_cachedFirst = 0;
};

// ---- text record -------------------------------------------------------------------------------------

CTextRecord::CTextRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CTextRecordBase(number, database, type, slot)
{}

CTextRecord::~CTextRecord()
{
    // The linked text is held by this record, and passing null gives that hold back.
    SetLinkedText(nullptr);
    ReleaseChildRecords();
}

void CTextRecord::SetLinkedText(CTextRecord* text)
{
    // The old text is released but no hold is taken on the new one, so the caller's hold passes to
    // this record. Setting the same text again releases nothing.
    if (m_linkedText && m_linkedText != text)
        ReleaseRecord(m_linkedText);
    m_linkedText = text;
}

CDocumentDatabase* CTextRecord::GetDocument() const { return dynamic_cast<CDocumentDatabase*>(m_database); }

ERRORCODE CTextRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize] = {};
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    m_reserved = GetWord(block);
    m_characters = GetLong(block + 2);
    m_changes = GetLong(block + 6);
    m_paragraphs = GetLong(block + 10);
    m_firstFrame = GetLong(block + 14);
    m_scaleNumerator = GetLong(block + 18);
    m_scaleDenominator = GetLong(block + 22);
    m_widthScale = GetLong(block + 26);
    m_fieldCount = GetLong(block + 30);
    // The count only ever means a number of characters; a negative one from a file would upset the
    // arithmetic in InsertChars and RemoveChars.
    if (m_fieldCount < 0)
        m_fieldCount = 0;
    m_version = GetWord(block + 34);
    // The paragraph array may be a different one now, and lengths learned from the old one must
    // not answer for it.
    if (m_starts)
        m_starts->Drop();
    return 0;
}

ERRORCODE CTextRecord::Write(CStorageDevice* device)
{
    m_version = 1;
    BYTE block[kBlockSize];
    // The offsets have to match those in Read: a word, eight longs from offset 2, and the version
    // word at 34.
    PutWord(block, m_reserved);
    PutLong(block + 2, m_characters);
    PutLong(block + 6, m_changes);
    PutLong(block + 10, m_paragraphs);
    PutLong(block + 14, m_firstFrame);
    PutLong(block + 18, m_scaleNumerator);
    PutLong(block + 22, m_scaleDenominator);
    PutLong(block + 26, m_widthScale);
    PutLong(block + 30, m_fieldCount);
    PutWord(block + 34, m_version);
    return device->WriteSized(block, kBlockSize);
}

LONG CTextRecord::GetStoredSize(CStorageDevice* device) { return device->SizeOfSized(kBlockSize); }

void CTextRecord::ReleaseChildRecords()
{
    // Only the kept pointers go. The record numbers stay, so the next access locks the arrays
    // again.
    ReleaseChildRecord(&m_cachedCharacters);
    ReleaseChildRecord(&m_cachedChanges);
    ReleaseChildRecord(&m_cachedParagraphs);
}

void CTextRecord::OnDelete()
{
    if (m_starts)
        m_starts->Drop();
    // Our own holds on the arrays are given back before their records are deleted.
    ReleaseChildRecords();
    DeleteChildRecord(&m_characters, kCharacterArray);
    DeleteChildRecord(&m_changes, kChangeArray);
    DeleteChildRecord(&m_paragraphs, kParagraphArray);
}

ERRORCODE CTextRecord::FlowWholeText() { return g_flow ? g_flow(this) : ERRORCODE_NoCreator; }

void SetTextFlowFunction(TextFlowFunction function) { g_flow = function; }

CArrayRecord* CTextRecord::Child(CDatabaseRecord** cached, LONG* number, int16_t type, LONG elementSize, BOOL create)
{
    return LockTextArray(this, cached, number, type, elementSize, create);
}

CArrayRecord* CTextRecord::Characters(BOOL create)
{
    return Child(&m_cachedCharacters, &m_characters, kCharacterArray, 2, create);
}

CStyleChangeArray* CTextRecord::Changes(BOOL create)
{
    // Checked once, when it is locked and kept.
    const BOOL kept = m_cachedChanges != nullptr;
    CArrayRecord* array = Child(&m_cachedChanges, &m_changes, kChangeArray, StyleChange::kSize, create);
    if (!array)
        return nullptr;
    // A kept array passed the dynamic_cast below when it was first locked, so this frequent path
    // can do without the check.
    if (kept)
        return static_cast<CStyleChangeArray*>(array);
    auto* changes = dynamic_cast<CStyleChangeArray*>(array);
    if (!changes) {
        // Must happen before throwing: a kept pointer of the wrong class would be taken for a
        // checked one by the next call.
        ReleaseChildRecord(&m_cachedChanges);
        ThrowErrorcode(ERRORCODE_WrongType);
    }
    return changes;
}

CArrayRecord* CTextRecord::Paragraphs(BOOL create)
{
    CArrayRecord* array = Child(&m_cachedParagraphs, &m_paragraphs, kParagraphArray, ParagraphEntry::kSize, create);
    // A text of the older form has its composite changes expanded before it is first used.
    if (m_version != 1 && !m_converting && array) {
        // ConvertVersion0 reads paragraphs through this same method; the flag keeps those inner
        // calls from starting the conversion again.
        m_converting = TRUE;
        const ERRORCODE error = CatchErrorcode([&] { ConvertVersion0(); });
        m_converting = FALSE;
        // Set after a failure too, so that a partly expanded text is not expanded a second time.
        // The failure itself is thrown to the caller whose access started the conversion.
        m_version = 1;
        MarkRecordChanged(this);
        if (error)
            ThrowErrorcode(error);
    }
    return array;
}

// ---- characters --------------------------------------------------------------------------------------

LONG CTextRecord::GetLength()
{
    CArrayRecord* array = Characters(FALSE);
    return array ? array->GetCount() : 0;
}

WORD CTextRecord::GetCharAt(LONG position) { return GetWord(Characters()->GetElement(position)); }

LONG CTextRecord::GetChars(LONG position, WORD* codes, LONG count)
{
    CArrayRecord* array = Characters(FALSE);
    LONG done = 0;
    // Copies span by span, since the elements need not lie in one piece. A request beyond the end
    // is cut short, and the return value tells how many codes were copied.
    while (array && done < count && position + done < array->GetCount()) {
        LONG run = 0;
        const BYTE* p = array->GetElementSpan(position + done, &run);
        for (LONG i = 0; i < run && done < count; ++i, ++done)
            codes[done] = GetWord(p + 2 * i);
    }
    return done;
}

void CTextRecord::InsertChars(LONG position, const WORD* codes, LONG count)
{
    if (count <= 0)
        return;
    // Only the characters and the field count change here. Paragraph and run lengths are left
    // alone, so the caller has to bring them into line.
    std::vector<BYTE> bytes(static_cast<size_t>(count) * 2);
    LONG fields = 0;
    for (LONG i = 0; i < count; ++i) {
        PutWord(&bytes[2 * i], codes[i]);
        // Codes from 0xE000 up stand for merge fields; RemapFieldCharacters and
        // CollectFieldCharacters use the same limit.
        if (codes[i] > 0xDFFF)
            ++fields;
    }
    Characters()->InsertElements(position, bytes.data(), count);
    // Stops at the largest LONG instead of overflowing, since the count read from a file may be
    // any non-negative value.
    m_fieldCount = m_fieldCount > 0x7FFFFFFF - fields ? 0x7FFFFFFF : m_fieldCount + fields;
    MarkRecordChanged(this);
}

void CTextRecord::RemoveChars(LONG position, LONG count)
{
    CArrayRecord* array = Characters();
    if (count <= 0)
        return;
    // Written as a subtraction because position + count could overflow.
    if (position < 0 || count > array->GetCount() - position)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    // The fields have to be counted while the characters are still there.
    LONG fields = 0;
    for (LONG i = 0; i < count;) {
        LONG run = 0;
        const BYTE* p = array->GetElementSpan(position + i, &run);
        for (LONG j = 0; j < run && i < count; ++j, ++i)
            if (GetWord(p + 2 * j) > 0xDFFF)
                ++fields;
    }
    array->RemoveElements(position, count);
    // A stored count may be lower than the fields really present, so it stops at 0.
    m_fieldCount = m_fieldCount > fields ? m_fieldCount - fields : 0;
    MarkRecordChanged(this);
}

// ---- paragraphs --------------------------------------------------------------------------------------

LONG CTextRecord::GetParagraphCount()
{
    CArrayRecord* array = Paragraphs(FALSE);
    return array ? array->GetCount() : 0;
}

ParagraphEntry CTextRecord::GetParagraph(LONG index)
{
    ParagraphEntry entry;
    entry.Load(Paragraphs()->GetElement(index));
    // Bounded lengths let callers add two of them: twice 0x3FFFFFFF is 0x7FFFFFFE, which still
    // fits a LONG.
    if (entry.m_length < 0 || entry.m_length > kMaxTextLength || entry.m_head.m_runLength < 0 ||
        entry.m_head.m_runLength > kMaxTextLength)
        ThrowErrorcode(ERRORCODE_Unexpected);
    return entry;
}

void CTextRecord::PutParagraph(LONG index, const ParagraphEntry& entry)
{
    // Only the entry is stored. A changed style number takes and releases no use of a style record
    // here, so the caller has to keep those counts right.
    entry.Store(Paragraphs()->GetElementForWrite(index));
    if (m_starts)
        m_starts->SetLength(index, entry.m_length);
}

void CTextRecord::InsertParagraphs(LONG index, const ParagraphEntry* entries, LONG count)
{
    if (count <= 0)
        return;
    CArrayRecord* array = Paragraphs();
    if (index < 0 || index > array->GetCount())
        ThrowErrorcode(ERRORCODE_OutOfRange);
    // Each entry with a style number other than 0 counts as one use of that style record, which
    // RemoveParagraphs gives back.
    if (CDocumentDatabase* document = GetDocument())
        for (LONG i = 0; i < count; ++i)
            if (entries[i].m_style != 0)
                document->AddRefStyleRecord(entries[i].m_style);
    std::vector<BYTE> bytes(static_cast<size_t>(count) * ParagraphEntry::kSize);
    for (LONG i = 0; i < count; ++i)
        entries[i].Store(&bytes[static_cast<size_t>(i) * ParagraphEntry::kSize]);
    try {
        array->InsertElements(index, bytes.data(), count);
    } catch (...) {
        // How far the array got is not known here, so the starts are dropped and read from it
        // again when next needed.
        if (m_starts)
            m_starts->Drop();
        throw;
    }
    if (m_starts)
        m_starts->Insert(index, entries, count);
}

void CTextRecord::RemoveParagraphs(LONG index, LONG count)
{
    if (count <= 0)
        return;
    CArrayRecord* array = Paragraphs();
    if (index < 0 || index >= array->GetCount())
        ThrowErrorcode(ERRORCODE_OutOfRange);
    // A count past the end means up to the last paragraph: 10 from index 3 of 5 paragraphs removes
    // 2.
    count = std::min(count, array->GetCount() - index);
    if (CDocumentDatabase* document = GetDocument())
        for (LONG i = index; i < index + count; ++i) {
            // Read before the entries are removed, as the numbers are gone afterwards. The style
            // changes the entries point to are not freed here; a caller who wants their slots back
            // frees them first.
            const LONG style = GetParagraph(i).m_style;
            if (style != 0)
                document->ReleaseStyleRecord(style);
        }
    try {
        array->RemoveElements(index, count);
    } catch (...) {
        if (m_starts)
            m_starts->Drop();
        throw;
    }
    if (m_starts)
        m_starts->Remove(index, count);
}

// ---- style changes -----------------------------------------------------------------------------------

LONG CTextRecord::GetChangeCount()
{
    CStyleChangeArray* array = Changes(FALSE);
    return array ? array->GetCount() : 0;
}

LONG CTextRecord::NewStyleChange(const StyleChange* pattern)
{
    CStyleChangeArray* array = Changes();
    // The hint is a 0-based element number where the search starts. FreeStyleChange lowers it to a
    // freed slot and the search moves it up past used ones, so slots before it are taken to be in
    // use.
    LONG& hint = array->m_hint;
    if (hint < 0 || hint > array->GetCount())
        hint = array->GetCount();
    StyleChange change;
    for (;;) {
        // No free slot was found up to the end, so the array grows by one. The hint rises in each
        // round, so the loop gets here at the latest after all elements.
        if (hint == array->GetCount()) {
            // The new element is the free one: reading it back could meet another element in
            // a damaged chain and grow the array for ever.
            StyleChange free;
            free.m_kind = kChangeFree;
            BYTE bytes[StyleChange::kSize];
            free.Store(bytes);
            array->InsertElements(hint, bytes, 1);
            ++hint;
            break;
        }
        change.Load(array->GetElement(hint));
        ++hint;
        if (change.m_kind == kChangeFree)
            break;
    }
    MarkRecordChanged(array);
    MarkRecordChanged(this);
    // The hint was stepped past the slot taken, so it equals that slot's 1-based index: if element
    // 3 was free, the hint is now 4, and the change is stored at element 3 and returned as 4.
    const LONG index = hint;
    if (pattern) {
        change = *pattern;
        // An active face change counts as one use of its font face. An inactive one has kind
        // 0x4000 and is not counted, and FreeStyleChange applies the same test. Callers who
        // already took the use pass kChangeAllocated instead and store the real kind later.
        if (change.m_kind == 0 && change.m_value != 0)
            if (CDocumentDatabase* document = GetDocument())
                document->AddRefFontFace(change.m_value, 0);
    } else {
        change = StyleChange();
        // Marks the slot as taken, so that the next search passes over it before the caller has
        // filled it in.
        change.m_kind = kChangeAllocated;
    }
    change.Store(array->GetElementForWrite(index - 1));
    return index;
}

StyleChange CTextRecord::GetStyleChange(LONG index)
{
    CStyleChangeArray* array = Changes(FALSE);
    // Indices start at 1; 0 means the end of a list and is refused like one past the array.
    // Following a broken link therefore throws instead of giving a made-up change.
    if (!array || index < 1 || index > array->GetCount())
        ThrowErrorcode(ERRORCODE_AlreadyFree);
    StyleChange change;
    change.Load(array->GetElement(index - 1));
    if (change.m_kind == kChangeFree)
        ThrowErrorcode(ERRORCODE_AlreadyFree);
    return change;
}

void CTextRecord::PutStyleChange(LONG index, const StyleChange& change)
{
    CStyleChangeArray* array = Changes(FALSE);
    if (!array || index < 1 || index > array->GetCount())
        ThrowErrorcode(ERRORCODE_AlreadyFree);
    // Overwrites the change without looking at the old one, so face uses are not counted here, and
    // the m_next given replaces the link.
    change.Store(array->GetElementForWrite(index - 1));
}

void CTextRecord::FreeStyleChange(LONG index, BOOL releaseFace)
{
    // Throws when the change is already free, so its face cannot be released twice. The change is
    // not taken out of its list: the caller has to link its neighbours around it.
    const StyleChange change = GetStyleChange(index);
    if (releaseFace && change.m_kind == 0 && change.m_value != 0)
        if (CDocumentDatabase* document = GetDocument())
            document->ReleaseFontFace(change.m_value, 0);
    StyleChange free;
    free.m_kind = kChangeFree;
    CStyleChangeArray* array = Changes();
    free.Store(array->GetElementForWrite(index - 1));
    // Freeing index 4 while the hint is 9 sets it to 3, the slot just freed; a free slot behind
    // the hint would not be found again.
    if (index - 1 < array->m_hint)
        array->m_hint = index - 1;
    MarkRecordChanged(array);
}

StyleChange CTextRecord::GetChangeNode(LONG paragraph, LONG index)
{
    // -1 names the head node inside the paragraph entry, so that code walking a run list can treat
    // the head and the pool changes alike. An own list has no such node and starts from
    // m_firstOwn.
    if (index == -1)
        return GetParagraph(paragraph).m_head;
    return GetStyleChange(index);
}

void CTextRecord::PutChangeNode(LONG paragraph, LONG index, const StyleChange& node)
{
    if (index == -1) {
        // The entry is read first because only the head is replaced; the length, style and own
        // list must survive.
        ParagraphEntry entry = GetParagraph(paragraph);
        entry.m_head = node;
        PutParagraph(paragraph, entry);
    } else {
        PutStyleChange(index, node);
    }
}

// ---- positions and scale -----------------------------------------------------------------------------

void CTextRecord::GetParagraphPosition(TextPosition& state, LONG target, BOOL restart)
{
    if (target < 0)
        target = 0;  // no text lies before its start
    const LONG count = GetParagraphCount();
    // Back, or on past the paragraph after the one the position is in: the paragraph starts
    // answer; the walk goes on into the next one.
    BOOL far = restart || target < state.m_position;
    // From position 2 in a first paragraph of 5, with 3 in the next, 3 characters remain. Target 7
    // is reached by walking into the second paragraph, while target 8 lies at its end and counts
    // as far. With fewer than two paragraphs following, the walk is used without asking the index.
    if (!far && state.m_paragraph >= 0 && state.m_paragraph + 2 < count && target > state.m_position) {
        const int64_t rest = int64_t(GetParagraph(state.m_paragraph).m_length) - state.m_offset;
        far = int64_t(target) - state.m_position >= rest &&
              int64_t(target) - state.m_position - rest >= GetParagraph(state.m_paragraph + 1).m_length;
    }
    if (far) {
        if (target > 0) {
            CArrayRecord* array = Paragraphs(FALSE);
            if (array && !m_starts)
                m_starts.reset(new (std::nothrow) CParagraphStarts());  // without it, the walk answers
            if (array && m_starts && (m_starts->Valid() || m_starts->Build(array)) && m_starts->Find(target, state))
                return;
        }
        // Gets here when the index could not answer or the target is 0. The walk only goes
        // forward, so it starts over from the beginning unless the old position still lies at or
        // before the target.
        if (restart || target < state.m_position)
            state = TextPosition();
    }
    // In 64 bits: a damaged paragraph length may be anywhere in 32.
    int64_t r = int64_t(target) - state.m_position;
    while (r > 0 && state.m_paragraph < count) {
        const LONG length = GetParagraph(state.m_paragraph).m_length;
        const int64_t d = int64_t(length) - state.m_offset;
        // Strictly less: a target at a paragraph's end goes on to offset 0 of the next one, which
        // is also what CParagraphStarts::Find gives. Only the last paragraph can be left with an
        // offset equal to its length.
        if (r < d) {
            state.m_offset += static_cast<LONG>(r);
            r = 0;
        } else if (state.m_paragraph == count - 1) {
            state.m_offset = length;
            r = 0;
        } else {
            r -= d;
            state.m_offset = 0;
            ++state.m_paragraph;
        }
    }
    // The position asked for is kept even when the text is shorter, while paragraph and offset
    // stay at the end.
    state.m_position = target;
}

void CTextRecord::SetTextScale(LONG numerator, LONG denominator, LONG widthScale)
{
    m_scaleNumerator = numerator;
    m_scaleDenominator = denominator;
    m_widthScale = widthScale;
    MarkRecordChanged(this);
}

void CTextRecord::ClearTextScale()
{
    // A zero numerator alone means no scale to ApplyTextScale, so the other two values may stay.
    m_scaleNumerator = 0;
    MarkRecordChanged(this);
}

void CTextRecord::ApplyTextScale(CTextStyle& style) const
{
    if (m_scaleNumerator == 0 || m_scaleDenominator == 0)
        return;
    style.m_size = MulDiv64(style.m_size, m_scaleNumerator, m_scaleDenominator);
    style.m_widthRatio = FixedMul(style.m_widthRatio, m_widthScale);
    // Has to follow the changes of size and width.
    style.UpdateMetrics();
}

// ---- copying -------------------------------------------------------------------------------------------

LONG CTextRecord::TakeFace(LONG face, CTextRecord* source)
{
    // Gives a face number that is valid in this text's document, with one use taken for the
    // caller, or 0 when there is no face or no document.
    CDocumentDatabase* target = GetDocument();
    CDocumentDatabase* from = source->GetDocument();
    if (face <= 0 || !target)
        return 0;
    if (target == from) {
        target->AddRefFontFace(face, 0);
        return face;
    }
    char name[256];
    // Face numbers mean something only within their own document, so between documents the face is
    // carried over by name. A result other than 0 means the name could not be had.
    if (!from || from->GetFontFaceName(face, name, sizeof name))
        return 0;
    ERRORCODE error = 0;
    return target->AddFontFaceRef(name, 0, &error);
}

void CTextRecord::CopyOwnChanges(LONG target, LONG sourceParagraph, CTextRecord* source, BOOL all)
{
    ParagraphEntry entry = GetParagraph(target);
    // With all set, the source's own changes are appended to the target's. Otherwise only
    // paragraph changes, opcodes from 4096, are exchanged, and the target keeps its own character
    // changes.
    if (!all) {
        // The target's own paragraph changes go first.
        LONG previous = 0;
        // A damaged list may run in a circle; the step count turns that into an error instead of
        // an endless loop.
        LONG guard = ListLimit();
        for (LONG i = entry.m_firstOwn; i != 0; --guard) {
            if (guard < 0)
                ThrowErrorcode(ERRORCODE_Unexpected);
            StyleChange change = GetStyleChange(i);
            const LONG next = change.m_next;
            if (change.Opcode() >= 4096) {
                // For an own list of bold, alignment and size, alignment is removed by linking
                // bold to size. Were alignment first, m_firstOwn would move to size.
                if (previous == 0) {
                    entry.m_firstOwn = next;
                } else {
                    StyleChange before = GetStyleChange(previous);
                    before.m_next = next;
                    PutStyleChange(previous, before);
                }
                // Comes after the neighbours are linked and next is read, since freeing overwrites
                // the change.
                FreeStyleChange(i, TRUE);
            } else {
                previous = i;
            }
            i = next;
        }
        // The new list start was only changed in the local copy, and must be stored before the
        // list is extended below.
        PutParagraph(target, entry);
    }
    LONG last = 0;
    LONG guard = ListLimit();
    for (LONG i = entry.m_firstOwn; i != 0; i = GetStyleChange(i).m_next, --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        // Ends as the last change of the remaining list, or 0 for an empty one; the copies are
        // linked on from there.
        last = i;
    }
    const ParagraphEntry from = source->GetParagraph(sourceParagraph);
    LONG sourceGuard = source->ListLimit();
    for (LONG i = from.m_firstOwn; i != 0; --sourceGuard) {
        if (sourceGuard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        StyleChange change = source->GetStyleChange(i);
        i = change.m_next;
        if (!all && change.Opcode() < 4096)
            continue;
        // The link is an index into the source's array and means nothing in this one. The right
        // link is set when the next copy is made.
        change.m_next = 0;
        if (change.m_kind == 0) {
            change.m_value = TakeFace(change.m_value, source);
            // The previous value is a face number of the other document.
            if (source->GetDocument() != GetDocument())
                change.m_previous = 0;
        }
        const LONG face = change.m_value;
        const WORD kind = change.m_kind;
        // The face use is taken above; the entry is made without taking another.
        change.m_kind = kChangeAllocated;
        const LONG index = NewStyleChange(&change);
        change.m_kind = kind;
        change.m_value = face;
        PutStyleChange(index, change);
        if (last == 0) {
            entry = GetParagraph(target);
            entry.m_firstOwn = index;
            PutParagraph(target, entry);
        } else {
            StyleChange before = GetStyleChange(last);
            before.m_next = index;
            PutStyleChange(last, before);
        }
        last = index;
    }
}

void CTextRecord::CopyRunChanges(LONG target, LONG sourceParagraph, CTextRecord* source)
{
    const ParagraphEntry from = source->GetParagraph(sourceParagraph);
    // Starts at the head node, so the first copy replaces the head's link. A run list already
    // hanging there is not freed, and the first-run length in the head is not copied; both are
    // left to the caller.
    LONG last = -1;
    LONG guard = source->ListLimit();
    for (LONG i = from.m_head.m_next; i != 0; --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        StyleChange change = source->GetStyleChange(i);
        i = change.m_next;
        change.m_next = 0;
        const WORD kind = change.m_kind;
        if (kind == 0) {
            change.m_value = TakeFace(change.m_value, source);
            if (source->GetDocument() != GetDocument())
                change.m_previous = 0;
        }
        // TakeFace has taken the face use already; with kind 0, NewStyleChange would take a second
        // one.
        change.m_kind = kChangeAllocated;
        const LONG index = NewStyleChange(&change);
        change.m_kind = kind;
        PutStyleChange(index, change);
        StyleChange before = GetChangeNode(target, last);
        before.m_next = index;
        PutChangeNode(target, last, before);
        last = index;
    }
}

void CTextRecord::RemapFieldCharacters(CDocumentDatabase* source, LONG first, LONG last)
{
    CDocumentDatabase* target = GetDocument();
    if (!source || !target)
        return;
    CDatabaseRecord* sourceList = source->LockMergeFieldList();
    CDatabaseRecord* targetList = target->LockMergeFieldList();
    auto* from = dynamic_cast<CSmartFieldListRecord*>(sourceList);
    auto* to = dynamic_cast<CSmartFieldListRecord*>(targetList);
    if (from && to) {
        const LONG length = GetLength();
        // The range is half open, and a negative last means to the end of the text.
        if (last < 0 || last > length)
            last = length;
        for (LONG i = first < 0 ? 0 : first; i < last; ++i) {
            const WORD code = GetCharAt(i);
            if (code < 0xE000)
                continue;
            // The field number is the code less 0xE000: 0xE005 is field 5, and if the target's
            // list has that field as 9 the character becomes 0xE009.
            const int16_t id =
                CSmartFieldList::MapFieldId(static_cast<int16_t>(code - 0xE000), from->GetList(), to->GetList());
            WORD replacement = static_cast<WORD>(0xE000 + id);
            // No usable field in the target's list: a question mark takes the place, so all
            // positions and lengths stay as they are, and the text has one field fewer.
            if (id <= 0) {
                replacement = '?';
                if (m_fieldCount > 0)
                    --m_fieldCount;
            }
            PutWord(Characters()->GetElementForWrite(i), replacement);
        }
        MarkRecordChanged(this);
    }
    // Given back even if one of the lists was absent or of another class and nothing was mapped.
    if (sourceList)
        ReleaseRecord(sourceList);
    if (targetList)
        ReleaseRecord(targetList, TRUE);
}

void CTextRecord::CollectFieldCharacters(std::vector<WORD>& codes)
{
    // A linked text supplies the characters in place of this one. The test against this prevents
    // an endless recursion.
    if (m_linkedText && m_linkedText != this) {
        m_linkedText->CollectFieldCharacters(codes);
        return;
    }
    if (m_fieldCount <= 0)
        return;
    const LONG length = GetLength();
    LONG seen = 0;
    // Stops once as many fields were seen as the text counts, so the rest of a long text is not
    // read. Repeated codes count as seen too, though each is listed once.
    for (LONG i = 0; i < length && seen < m_fieldCount; ++i) {
        const WORD code = GetCharAt(i);
        if (code < 0xE000)
            continue;
        ++seen;
        bool listed = false;
        // The list may already hold codes gathered from other texts, and these are not added
        // again.
        for (WORD c : codes)
            listed = listed || c == code;
        if (!listed)
            codes.push_back(code);
    }
}

ERRORCODE CTextRecord::CopyFrom(CDatabaseRecord* record)
{
    auto* source = dynamic_cast<CTextRecord*>(record);
    if (!source)
        return ERRORCODE_WrongType;
    CDocumentDatabase* target = GetDocument();
    CDocumentDatabase* from = source->GetDocument();
    if (m_starts)
        m_starts->Drop();
    // The old arrays are released and deleted first, because their numbers are replaced by those
    // of the duplicates below.
    ReleaseChildRecords();
    DeleteChildRecord(&m_characters, kCharacterArray);
    DeleteChildRecord(&m_changes, kChangeArray);
    DeleteChildRecord(&m_paragraphs, kParagraphArray);
    if (ERRORCODE error = CTextRecordBase::CopyFrom(record))
        return error;
    if (target)
        if (ERRORCODE error = target->AddTextRecordToDirectory(GetNumber(), TRUE))
            return error;
    m_reserved = source->m_reserved;
    ERRORCODE error = 0;
    const LONG numbers[3] = {source->m_characters, source->m_changes, source->m_paragraphs};
    LONG* fields[3] = {&m_characters, &m_changes, &m_paragraphs};
    for (int i = 0; i < 3; ++i) {
        if (numbers[i] == 0)
            continue;
        // The source's arrays are written to its file first, so that the copy reads them whole.
        source->ReleaseChildRecords();
        *fields[i] = source->GetDatabase()->DuplicateRecord(numbers[i], m_database, &error);
        if (error)
            return error;
    }
    m_scaleNumerator = source->m_scaleNumerator;
    m_scaleDenominator = source->m_scaleDenominator;
    m_widthScale = source->m_widthScale;
    m_fieldCount = source->m_fieldCount;
    MarkRecordChanged(this);
    // The duplicated arrays still hold the source's field, style and face numbers, for which no
    // uses have been taken. The rest goes through the paragraphs and both change lists of each to
    // put that right.
    return CatchErrorcode([&] {
        if (m_fieldCount > 0 && target != from)
            RemapFieldCharacters(from, 0, -1);
        const LONG count = GetParagraphCount();
        for (LONG p = 0; p < count; ++p) {
            ParagraphEntry entry = GetParagraph(p);
            // Needed within one document too, since the copied entry is a further use of the style
            // record.
            if (entry.m_style != 0 && target && from)
                entry.SetStyle(CDocumentDatabase::CopyStyleRecordRef(entry.m_style, from, target));
            PutParagraph(p, entry);
            for (LONG list : {entry.m_firstOwn, entry.m_head.m_next}) {
                LONG guard = ListLimit();
                for (LONG i = list; i != 0; --guard) {
                    if (guard < 0)
                        ThrowErrorcode(ERRORCODE_Unexpected);
                    StyleChange change = GetStyleChange(i);
                    if (change.m_kind == 0 && change.m_value != 0) {
                        // Also within one document, where the number stays the same and only
                        // another use is taken.
                        change.m_value = TakeFace(change.m_value, source);
                        if (target != from)
                            change.m_previous = 0;
                        PutStyleChange(i, change);
                    }
                    i = change.m_next;
                }
            }
        }
    });
}

void RegisterTextRecordType()
{
    // Ties the four record types to their classes, so that a document database can create the
    // right object for a text record and for each of its arrays.
    CDocumentDatabase::SetDefaultRecordCreator(CTextRecordBase::kType, &CreateRecordOf<CTextRecord>);
    CDocumentDatabase::SetDefaultRecordCreator(CTextRecord::kCharacterArray, &CreateRecordOf<CCharacterArray>);
    CDocumentDatabase::SetDefaultRecordCreator(CTextRecord::kChangeArray, &CreateRecordOf<CStyleChangeArray>);
    CDocumentDatabase::SetDefaultRecordCreator(CTextRecord::kParagraphArray, &CreateRecordOf<CParagraphArray>);
}
