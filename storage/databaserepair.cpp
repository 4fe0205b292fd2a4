// The check, the salvage and the repair of a record database: what can still be read of its
// index and its blocks, walked without trusting either.
#include <algorithm>
#include <map>
#include <set>

#include "storage/arrayrecord.h"
#include "storage/byteorder.h"
#include "storage/recorddatabase.h"
#include "storage/storagedevice.h"

namespace {

// A null list drops the report, which lets ForEachReadableRecord run the same scan silently.
// Callers that pass no error report ERRORCODE_BadChain, so that is what CheckAll returns when a
// structural problem comes first.
void Note(std::vector<CDatabaseProblem>* problems, CDatabaseProblem::Kind kind, LONG position, LONG number,
          ERRORCODE error = ERRORCODE_BadChain)
{
    if (problems)
        problems->push_back(CDatabaseProblem{kind, position, number, error});
}

}  // namespace

// Gathers records in two passes: first along the index's own chain of pages, entry blocks and
// entries, then through entry blocks that only the walk over the file's blocks turns up. The index
// stores data positions, just past a block's header, while found and indexBlocks receive header
// positions, so hs is subtracted throughout. Only problems may be null. If the device cannot tell
// its length, the lists stay as they were.
void CRecordDatabase::FindRecords(std::vector<CFoundRecord>* found, std::vector<CDatabaseProblem>* problems,
                                  std::vector<LONG>* indexBlocks)
{
    const LONG hs = m_file.HeaderSize();
    const LONG dataStart = m_file.DataStart();
    LONG length = 0;
    if (m_device->GetLength(&length) != 0)
        return;
    auto readBytes = [&](LONG at, BYTE* buffer, WORD count) {
        return m_device->Seek(at, 0) == 0 && m_device->Read(buffer, count) == 0;
    };
    // A block of the kind and link at the data position, inside the data area, with room for size
    // (the data a shared block keeps may end before the block does, and the file with it).
    const LONG dataEnd = m_file.DataEnd();
    // The link ties a block to its owner: the page number for a page, the block number for an
    // entry block, the record number for a record. A position that leads to some other object's
    // block therefore fails, even if that block is intact. The sum is made in 64 bits because a
    // damaged size could overflow a LONG.
    auto blockAt = [&](LONG position, WORD kind, LONG link, LONG size, CBlockHeader* h) {
        const LONG header = position - hs;
        return position > 0 && header >= dataStart && position <= length &&
               m_file.ReadBlockHeader(FALSE, header, h) == 0 && h->m_kind == kind && h->m_link == link &&
               h->m_size >= size && int64_t{position} + h->m_size <= dataEnd;
    };
    // Pages already visited. A next link that leads back to one of them ends the walk instead of
    // reading its entries again.
    std::set<LONG> pages;
    LONG page = m_index.FirstPagePosition();
    for (LONG p = 0; page != 0 && p < CRecordIndex::kMaxPages; ++p) {
        if (!pages.insert(page).second || page - hs < dataStart || int64_t{page} + CIndexPage::kStoredSize > length) {
            Note(problems, CDatabaseProblem::kIndexPage, page - hs, 0);  // a circle, or outside
            break;
        }
        CBlockHeader h;
        // A page whose header does not match is only noted. Using its contents is acceptable
        // because each record entry reached through it must still pass blockAt before it is
        // listed.
        if (!blockAt(page, CDatabaseFile::kindIndexPage, p, CIndexPage::kStoredSize, &h))
            Note(problems, CDatabaseProblem::kIndexPage, page - hs, 0);  // read all the same
        indexBlocks->push_back(page - hs);
        BYTE bytes[CIndexPage::kStoredSize];
        if (!readBytes(page, bytes, sizeof bytes))
            break;
        for (int s = 0; s < CIndexPage::kSlots; ++s) {
            const LONG block = GetLong(bytes + CIndexPage::kSlotsOffset + s * CIndexPage::kSlotSize);
            if (block == 0)
                break;  // the page's slots end at the first empty one
            // Entry blocks are numbered through all the pages: slot 3 of page 0 is block 3, and
            // slot 0 of page 1 is block kSlots. The same number must stand as the link in the
            // entry block's header.
            const LONG k = p * CIndexPage::kSlots + s;
            if (block - hs < dataStart || int64_t{block} + CEntryBlock::kStoredSize > length) {
                Note(problems, CDatabaseProblem::kEntryBlock, block - hs, 0);
                continue;
            }
            if (!blockAt(block, CDatabaseFile::kindEntryBlock, k, CEntryBlock::kStoredSize, &h))
                Note(problems, CDatabaseProblem::kEntryBlock, block - hs, 0);
            indexBlocks->push_back(block - hs);
            BYTE entries[CEntryBlock::kStoredSize];
            if (!readBytes(block, entries, sizeof entries))
                continue;
            for (int e = 0; e < CEntryBlock::kEntries; ++e) {
                const WORD type = GetWord(entries + e * CEntryBlock::kEntrySize + CEntryBlock::kTypeOffset);
                const LONG position = GetLong(entries + e * CEntryBlock::kEntrySize + CEntryBlock::kPositionOffset);
                if (type == 0)
                    continue;
                // Record numbers start at 1: entry 0 of block 0 is record 1, and entry 0 of block
                // 1 is record kEntries + 1.
                const LONG number = k * CEntryBlock::kEntries + e + 1;
                CBlockHeader rh;
                // Size 0 accepts a record of whatever length; the kind and the record number in
                // the link still have to match.
                if (!blockAt(position, CDatabaseFile::kindRecord, number, 0, &rh)) {
                    Note(problems, CDatabaseProblem::kRecordBlock, position - hs, number);
                    continue;
                }
                found->push_back(CFoundRecord{number, type, position - hs, rh.m_size});
            }
        }
        page = GetLong(bytes + CIndexPage::kNextOffset);
    }
    // Entry blocks in the chain that no page reaches (a page or the index header damaged): their
    // entries still give the records' numbers and types.
    std::set<LONG> numbers;
    // Records reached through the pages take precedence: an unreached entry block adds only
    // numbers that are not in this set.
    for (const CFoundRecord& r : *found)
        numbers.insert(r.number);
    // Numbers of the entry blocks already used, taken from their own headers. An unreached block
    // with one of these numbers is passed over, as is a second unreached block with the same
    // number.
    std::set<LONG> blocksRead;
    for (LONG header : *indexBlocks) {
        CBlockHeader h;
        if (m_file.ReadBlockHeader(FALSE, header, &h) == 0 && h.m_kind == CDatabaseFile::kindEntryBlock)
            blocksRead.insert(h.m_link);
    }
    std::vector<LONG> known(*indexBlocks);
    for (const CFoundRecord& r : *found)
        known.push_back(r.header);
    // WalkBlocks and the binary search below both need ascending order. The walk gets no problem
    // list here because CheckAll makes its own walk and would otherwise report each break twice.
    std::sort(known.begin(), known.end());
    for (LONG header : WalkBlocks(known, nullptr)) {
        CBlockHeader h;
        BYTE entries[CEntryBlock::kStoredSize];
        // The order of the tests matters. The number is claimed by the insert only after kind,
        // size and link have passed, so a block refused by those tests cannot shut out a good one.
        // The limits on the link keep the record numbers computed below within what the index can
        // hold.
        if (std::binary_search(known.begin(), known.end(), header) || m_file.ReadBlockHeader(FALSE, header, &h) != 0 ||
            h.m_kind != CDatabaseFile::kindEntryBlock || h.m_size < CEntryBlock::kStoredSize || h.m_link < 0 ||
            h.m_link >= CRecordIndex::kMaxPages * CIndexPage::kSlots || !blocksRead.insert(h.m_link).second ||
            !readBytes(header + hs, entries, sizeof entries))
            continue;
        for (int e = 0; e < CEntryBlock::kEntries; ++e) {
            const WORD type = GetWord(entries + e * CEntryBlock::kEntrySize + CEntryBlock::kTypeOffset);
            const LONG position = GetLong(entries + e * CEntryBlock::kEntrySize + CEntryBlock::kPositionOffset);
            const LONG number = h.m_link * CEntryBlock::kEntries + e + 1;
            CBlockHeader rh;
            // The number is added as soon as the record is accepted, so a later entry block cannot
            // list it twice.
            if (type != 0 && !numbers.count(number) && blockAt(position, CDatabaseFile::kindRecord, number, 0, &rh)) {
                found->push_back(CFoundRecord{number, type, position - hs, rh.m_size});
                numbers.insert(number);
            }
        }
    }
}

// Steps from header to header, free blocks included, and returns the header positions passed. If
// headers took 10 bytes, a block at 1000 with size 40 would lead to 1050. The known positions must
// be sorted in ascending order, since they are where the walk picks up again after a break.
std::vector<LONG> CRecordDatabase::WalkBlocks(const std::vector<LONG>& known, std::vector<CDatabaseProblem>* problems)
{
    const LONG hs = m_file.HeaderSize();
    LONG length = 0;
    m_device->GetLength(&length);
    const LONG end = m_file.DataEnd();
    std::vector<LONG> walked;
    for (LONG position = m_file.DataStart(); position < end;) {
        CBlockHeader h;
        if (int64_t{position} + hs <= length && m_file.ReadBlockHeader(FALSE, position, &h) == 0 &&
            h.m_kind >= CDatabaseFile::kindFree && h.m_kind <= CDatabaseFile::kindIndexPage &&
            int64_t{position} + hs + h.m_size <= end) {
            walked.push_back(position);
            position += hs + h.m_size;
            continue;
        }
        // One note for each break, at the position where no believable header was found.
        Note(problems, CDatabaseProblem::kChain, position, 0);
        // Resumed at the next block the index names.
        const auto next = std::upper_bound(known.begin(), known.end(), position);
        // With no named block beyond the break there is nothing to resume from, so the rest of the
        // data area stays unwalked.
        if (next == known.end())
            break;
        position = *next;
    }
    return walked;
}

// Runs from the outside in: index, overlaps, block chain, free list, unnamed blocks, and last the
// contents of each record. It goes on after a problem and returns the error of the first one. The
// caller's list, if given, is replaced, not extended.
ERRORCODE CRecordDatabase::CheckAll(std::vector<CDatabaseProblem>* problems)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    std::vector<CDatabaseProblem> seen;
    std::vector<CFoundRecord> found;
    std::vector<LONG> indexBlocks;
    FindRecords(&found, &seen, &indexBlocks);

    // The same block named twice, or blocks that overlap.
    const LONG hs = m_file.HeaderSize();
    std::vector<std::pair<LONG, LONG>> blocks;  // header, end
    for (const CFoundRecord& r : found)
        blocks.emplace_back(r.header, r.header + hs + r.size);
    for (LONG header : indexBlocks) {
        CBlockHeader h;
        if (m_file.ReadBlockHeader(FALSE, header, &h) == 0)
            blocks.emplace_back(header, header + hs + h.m_size);
    }
    std::sort(blocks.begin(), blocks.end());
    // After sorting, each block is compared with the one before it. A block from 100 to 160
    // followed by one at 150 is reported at 150; two entries for the same header are caught as
    // well.
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i].first < blocks[i - 1].second)
            Note(&seen, CDatabaseProblem::kNamedTwice, blocks[i].first, 0);

    // The chain, and what in it nothing names.
    std::vector<LONG> known;
    for (const auto& b : blocks)
        known.push_back(b.first);
    // Already in order, because blocks was sorted by header. The duplicates reported above are
    // dropped here.
    known.erase(std::unique(known.begin(), known.end()), known.end());
    const size_t chainProblems = seen.size();
    const std::vector<LONG> walked = WalkBlocks(known, &seen);
    const bool chainWhole = std::none_of(seen.begin() + static_cast<std::ptrdiff_t>(chainProblems), seen.end(),
                                         [](const CDatabaseProblem& p) { return p.kind == CDatabaseProblem::kChain; });
    // A broken chain has been noted by the walk, so Verify is asked only about a whole one, and
    // its failure is put down to the free list.
    if (chainWhole && m_file.Verify() != 0)
        Note(&seen, CDatabaseProblem::kFreeList, m_file.FreeListHead(), 0);
    for (LONG position : walked) {
        CBlockHeader h;
        // Free blocks are expected to be unnamed. For a stray record block the link is passed on
        // as the record number; other kinds report 0.
        if (m_file.ReadBlockHeader(FALSE, position, &h) == 0 && h.m_kind != CDatabaseFile::kindFree &&
            !std::binary_search(known.begin(), known.end(), position))
            Note(&seen, CDatabaseProblem::kNamedByNothing, position, h.m_kind == CDatabaseFile::kindRecord ? h.m_link : 0);
    }

    // Every record read by its class, and every array's chain of blocks walked.
    for (const CFoundRecord& r : found) {
        ERRORCODE err = 0;
        CDatabaseRecord* record = LockRecord(r.number, &err, static_cast<int16_t>(r.type), TRUE);
        if (!record) {
            // Not through the index (its entry block is damaged, noted above): read on its own.
            ERRORCODE read = ERRORCODE_NoCreator;
            // The type comes from the file, so it is checked against the table's size before it is
            // used as an index.
            if (r.type < kRecordTypes && m_creators[r.type]) {
                // Stands in for the index entry's slot and holds the data position. It is declared
                // outside the creator call so that it outlives the record, which is given its
                // address.
                LONG slot = r.header + hs;
                CDatabaseRecord* alone = nullptr;
                read = CallCreator(static_cast<int16_t>(r.type), r.number, 0, &slot, &alone);
                if (read == 0) {
                    read = alone->ReadObject(slot);
                    delete alone;
                }
            }
            if (read != 0)
                Note(&seen, CDatabaseProblem::kUnreadable, r.header, r.number, read);
            continue;
        }
        // Only array records have a chain of further blocks. Child records that the check may have
        // left locked are let go before the head itself.
        if (auto* head = dynamic_cast<CArrayRecord*>(record)) {
            if (ERRORCODE chain = head->CheckBlocks())
                Note(&seen, CDatabaseProblem::kArrayChain, r.header, r.number, chain);
            head->ReleaseChildRecords();
        }
        if (ERRORCODE released = ReleaseRecordReadOnly(record))
            Note(&seen, CDatabaseProblem::kUnreadable, r.header, r.number, released);
    }
    // Taken before the list is moved out to the caller.
    const ERRORCODE first = seen.empty() ? ERRORCODE_None : seen.front().error;
    if (problems)
        *problems = std::move(seen);
    return first;
}

// Takes the device's current position as the base of the database. A failing index Open is not
// fatal here: an index is created in its place, and only a failure of that, or of the file itself,
// is returned. m_open is set last, so the other functions here answer ERRORCODE_NotOpen after a
// failed attempt.
ERRORCODE CRecordDatabase::OpenForRepair()
{
    ERRORCODE err = m_device->Tell(&m_base);
    if (err == 0)
        err = m_file.OpenTolerant();
    if (err)
        return err;
    // An index header that cannot be read names no page: the records are then out of reach.
    if (m_index.Open(FALSE, FALSE) != 0 && (err = m_index.Create(m_base + m_file.HeaderAreaSize())) != 0)
        return err;
    m_open = TRUE;
    m_left = FALSE;
    return 0;
}

// Builds each record directly with its creator, without locking it through the index. The object
// passed to visit is deleted as soon as visit returns, so the visitor must copy what it wants to
// keep. An unreadable record is skipped, and the first error is returned after the rest have been
// visited.
ERRORCODE CRecordDatabase::ForEachReadableRecord(const std::function<void(LONG number, CDatabaseRecord* record)>& visit)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    std::vector<CFoundRecord> found;
    std::vector<LONG> indexBlocks;
    FindRecords(&found, nullptr, &indexBlocks);
    ERRORCODE result = 0;
    for (const CFoundRecord& r : found) {
        LONG slot = r.header + m_file.HeaderSize();
        CDatabaseRecord* record = nullptr;
        ERRORCODE err = CallCreator(static_cast<int16_t>(r.type), r.number, 0, &slot, &record);
        if (err == 0) {
            err = record->ReadObject(slot);
            if (err == 0)
                visit(r.number, record);
            delete record;
        }
        result = result ? result : err;
    }
    return result;
}

// Builds a new index and block layout from the record blocks that can be found. Problems are
// appended to the caller's list, unlike in CheckAll, which replaces it. The old index blocks are
// not passed on to the new layout; the index is rebuilt from the records alone.
ERRORCODE CRecordDatabase::Repair(std::vector<CDatabaseProblem>* problems)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    if (m_file.IsReadOnly())
        return ERRORCODE_Denied;
    if (IsShared() && !m_device->HeldExclusively())
        return ERRORCODE_Busy;  // the repair lays the whole file anew: no other program may be in it
    std::vector<CFoundRecord> found;
    std::vector<LONG> indexBlocks;
    FindRecords(&found, problems, &indexBlocks);
    // The records' blocks in the order of the file; one that runs into the next one's header ends
    // there (a size that grew past its block), or, without room for a header, the later one goes.
    const LONG hs = m_file.HeaderSize();
    std::sort(found.begin(), found.end(), [](const CFoundRecord& a, const CFoundRecord& b) { return a.header < b.header; });
    std::vector<CFoundRecord> kept;
    for (const CFoundRecord& r : found) {
        // With 10-byte headers, a kept block at 100 of size 50 ends at 160. A next block at 130
        // cuts it to 130 - 100 - 10 = 20 bytes. A next block at 105 lies inside its header, which
        // ends at 110, and is dropped instead.
        if (!kept.empty() && r.header < kept.back().header + hs + kept.back().size) {
            if (r.header < kept.back().header + hs) {
                Note(problems, CDatabaseProblem::kNamedTwice, r.header, r.number);
                continue;
            }
            Note(problems, CDatabaseProblem::kNamedTwice, kept.back().header, kept.back().number);
            kept.back().size = r.header - kept.back().header - hs;
        }
        kept.push_back(r);
    }
    // The gap before the first record must be nothing or at least one header. With the data start
    // at 100 and 10-byte headers, a record at 104 would leave 4 bytes that no block can describe.
    // One test is enough, since the next kept record starts at least a header further on.
    if (!kept.empty() && kept.front().header > m_file.DataStart() && kept.front().header < m_file.DataStart() + hs) {
        // Too close to the data start for a free block before it.
        Note(problems, CDatabaseProblem::kRecordBlock, kept.front().header, kept.front().number);
        kept.erase(kept.begin());
    }
    // Nothing loaded may stay: the index is made anew.
    m_index.ForEachLoaded([](CDatabaseRecord* record) { record->ReleaseChildRecords(); });
    // The same records in two forms: entries hold data positions for the index, blocks hold header
    // positions for the file.
    std::vector<std::pair<LONG, CIndexEntry>> entries;
    std::vector<std::pair<LONG, CBlockHeader>> blocks;
    for (const CFoundRecord& r : kept) {
        entries.emplace_back(r.number, CIndexEntry{r.type, r.header + hs});
        blocks.emplace_back(r.header, CBlockHeader{CDatabaseFile::kindRecord, r.size, r.number});
    }
    // The index gets its entries by record number; blocks keeps the file order that kept already
    // has.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each step runs only if the ones before it succeeded, and the first error is returned. The
    // index header is stored last.
    ERRORCODE err = m_index.Rebuild(entries);
    if (err == 0)
        err = m_file.LayBlocks(blocks);
    if (err == 0)
        err = m_index.WriteAll();
    if (err == 0)
        err = m_index.StoreHeader();
    return err;
}
