#include "storage/databasefile.h"

#include "platform/kernel/ticks.h"
#include "storage/storagedevice.h"
#include "storage/byteorder.h"

#include <algorithm>

int16_t CDatabaseFile::s_releaseSharedAttempts = 10;
DWORD CDatabaseFile::s_releasePatienceMs = 2000;
DWORD (*CDatabaseFile::s_tickSource)() = &GetTickCount;

CDatabaseFile::CDatabaseFile(CStorageDevice* device, BOOL shared)
    : m_device(device), m_shared(shared ? TRUE : FALSE), m_hs(shared ? kBlockHeaderShared : kBlockHeaderPlain)
{}

CDatabaseFile::~CDatabaseFile()
{
    if (m_open && !m_owedReleases.empty())
        SettleOwedReleases(s_releaseSharedAttempts);
}

ERRORCODE CDatabaseFile::SetDevice(CStorageDevice* device)
{
    if (m_open)
        return ERRORCODE_Busy;
    m_device = device;
    return 0;
}

ERRORCODE CDatabaseFile::SetShared(BOOL shared)
{
    if (m_open)
        return ERRORCODE_Busy;
    m_shared = shared ? TRUE : FALSE;
    m_hs = m_shared ? kBlockHeaderShared : kBlockHeaderPlain;
    return 0;
}

void CDatabaseFile::AddLockCount(int16_t delta)
{
    m_lockCount = static_cast<int16_t>(std::max(0, m_lockCount + delta));
}

// ---- device access -------------------------------------------------------------------------

ERRORCODE CDatabaseFile::ReadAt(LONG position, void* buffer, WORD count)
{
    ERRORCODE err = m_device->Seek(position, 0);
    if (err == 0)
        err = m_device->Read(buffer, count, nullptr);
    return err;
}

ERRORCODE CDatabaseFile::WriteAt(LONG position, const void* buffer, WORD count)
{
    ERRORCODE err = m_device->Seek(position, 0);
    if (err == 0)
        err = m_device->Write(buffer, count);
    return err;
}

ERRORCODE CDatabaseFile::TruncateAt(LONG position)
{
    ERRORCODE err = m_device->Seek(position, 0);
    if (err == 0)
        err = m_device->Truncate();
    return err;
}

ERRORCODE CDatabaseFile::LockBytes(LONG position, LONG count, BOOL unlock)
{
    if (!m_shared || count <= 0)
        return 0;
    return m_device->LockRange(position, count, unlock);
}

BOOL CDatabaseFile::InDataArea(LONG headerPosition) const
{
    return headerPosition >= m_dataStart && headerPosition < m_dataEnd;
}

BOOL CDatabaseFile::NextFreeInOrder(LONG position, LONG next) const
{
    // The list ascends through the data area, so every walk of it ends; a link back (a cycle)
    // or out of the area is a broken chain.
    return next == 0 || (next > position && InDataArea(next));
}

// ---- header ----------------------------------------------------------------------------------

const CDatabaseFile::HeaderField CDatabaseFile::kHeaderFields[5] = {
    {kDataStartField, &CDatabaseFile::m_dataStart},     {kDataEndField, &CDatabaseFile::m_dataEnd},
    {kFreeHeadField, &CDatabaseFile::m_freeHead},       {kLargestFreeField, &CDatabaseFile::m_largestFree},
    {kUserCountField, &CDatabaseFile::m_userCount},
};

ERRORCODE CDatabaseFile::ReadHeaderFields()
{
    const WORD expected = HeaderFieldsLength();
    BYTE fields[kHeaderFieldsShared] = {};
    WORD stored = 0;
    ERRORCODE err = m_device->Seek(m_base, 0);
    if (err == 0)
        err = m_device->ReadSized(fields, expected, &stored);
    if (err)
        return err;
    if (stored != expected)
        return ERRORCODE_ShortRead;
    for (const auto& [offset, field] : kHeaderFields)
        if (offset < expected)
            this->*field = GetLong(fields + offset);
    return 0;
}

ERRORCODE CDatabaseFile::WriteHeaderFields()
{
    // One write of the whole sized block, so that the header is never half new.
    const WORD length = HeaderFieldsLength();
    BYTE bytes[2 + kHeaderFieldsShared];
    PutWord(bytes, length);
    for (const auto& [offset, field] : kHeaderFields)
        PutLong(bytes + 2 + offset, this->*field);
    return WriteAt(m_base, bytes, static_cast<WORD>(2 + length));
}

void CDatabaseFile::BeginUse(LONG base)
{
    m_base = base;
    m_readOnly = FALSE;
    m_readingHolds = 0;
    m_lockCount = 0;
    m_exclusiveUse = FALSE;
    m_userRegistered = FALSE;
    m_headerLock = CLockState();
    m_headerLockPosition = base + kHeaderLockOffset;
    // Holds owed from an earlier use of the file were this program's while it was counted; it
    // left, and a lone program's reset may have cleared them since, so that they are owed no more.
    m_owedReleases.clear();
}

ERRORCODE CDatabaseFile::StartHeaderLock()
{
    ERRORCODE err = InitLockRecord(m_headerLockPosition, m_headerLock);
    if (err == 0)
        err = WriteHeaderFields();
    return err;
}

ERRORCODE CDatabaseFile::Create(LONG base, LONG dataStart)
{
    BeginUse(base);
    m_dataStart = m_dataEnd = dataStart;
    m_freeHead = 0;
    m_largestFree = kHintUnset;
    m_userCount = 0;
    if (m_shared) {
        // Under the lock opening reads it with; a device without range locks refuses it here.
        ERRORCODE err = LockBytes(m_headerLockPosition, kLockRecordSize, FALSE);
        if (err)
            return err;
        err = StartHeaderLock();
        LockBytes(m_headerLockPosition, kLockRecordSize, TRUE);
        if (err)
            return err;
    }
    m_open = TRUE;
    return 0;
}

ERRORCODE CDatabaseFile::BeginOpen()
{
    LONG base = 0;
    ERRORCODE err = m_device->Tell(&base);
    if (err)
        return err;
    BeginUse(base);
    m_readOnly = m_device->IsReadOnly();
    return 0;
}

ERRORCODE CDatabaseFile::EndOpen()
{
    ERRORCODE err = m_device->Seek(m_base + HeaderAreaSize(), 0);
    if (err)
        return err;
    m_open = TRUE;
    return 0;
}

ERRORCODE CDatabaseFile::Open(BOOL check, BOOL reset)
{
    ERRORCODE err = BeginOpen();
    if (err)
        return err;
    if (m_readOnly)
        reset = FALSE;
    // Another program may be changing the header: it is read under the byte-range lock its
    // exclusive hold keeps.
    err = LockBytes(m_headerLockPosition, kLockRecordSize, FALSE);
    if (err)
        return err;
    err = OpenHeader(check, reset);
    LockBytes(m_headerLockPosition, kLockRecordSize, TRUE);
    return err ? err : EndOpen();
}

ERRORCODE CDatabaseFile::OpenTolerant()
{
    ERRORCODE err = BeginOpen();
    if (err)
        return err;
    LONG length = 0;
    err = m_device->GetLength(&length);
    if (err)
        return err;
    const LONG dataStart = m_base + HeaderAreaSize() + (m_shared ? kIndexHeaderAreaShared : kIndexHeaderAreaPlain);
    if (ReadHeaderFields() != 0 || m_dataStart != dataStart) {
        m_freeHead = 0;
        m_largestFree = kHintUnset;
        m_userCount = 0;
    }
    m_dataStart = dataStart;
    // The data a shared block keeps may end before the block does, and the file with it; a data
    // end further out than one block is damage.
    if (m_dataEnd < m_dataStart || int64_t{m_dataEnd} > int64_t{length} + kMaxBlockSize + m_hs)
        m_dataEnd = std::max(m_dataStart, length);
    if (m_shared)
        ReadLockRecord(m_headerLockPosition, &m_headerLock.m_stamp, &m_headerLock.m_holders);
    return EndOpen();
}

ERRORCODE CDatabaseFile::OpenHeader(BOOL check, BOOL reset)
{
    ERRORCODE err = ReadHeaderFields();
    if (err)
        return err;
    // The data area lies behind the headers; anything else is no database file of ours.
    if (m_dataStart < m_base + HeaderAreaSize() || m_dataEnd < m_dataStart)
        return ERRORCODE_BadChain;
    if (!m_shared)
        return 0;
    if (check && reset) {
        m_userCount = 0;
        return StartHeaderLock();
    }
    // Remember the stamp now, so that the first hold re-reads only after a change.
    return ReadLockRecord(m_headerLockPosition, &m_headerLock.m_stamp, &m_headerLock.m_holders);
}

ERRORCODE CDatabaseFile::FlushHeader()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    if (!m_shared && !m_readOnly) {
        ERRORCODE err = WriteHeaderFields();
        if (err)
            return err;
    }
    return m_device->Seek(m_base + HeaderAreaSize(), 0);
}

ERRORCODE CDatabaseFile::CloseDevice()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    return m_device->Close();
}

// ---- blocks ----------------------------------------------------------------------------------

namespace {

// The header held for one block operation. Every way out ends the hold; Finish ends it on the
// way out of a step that succeeded so far and answers the release's own code too (in shared mode
// the release writes the header).
class CHeaderHold {
public:
    explicit CHeaderHold(CDatabaseFile& file) : m_file(file), m_error(file.AcquireHeader()) {}
    ~CHeaderHold()
    {
        if (m_error == 0 && !m_finished)
            m_file.ReleaseHeader();
    }
    CHeaderHold(const CHeaderHold&) = delete;
    CHeaderHold& operator=(const CHeaderHold&) = delete;

    ERRORCODE Error() const { return m_error; }
    ERRORCODE Finish(ERRORCODE err)
    {
        m_finished = TRUE;
        const ERRORCODE released = m_file.ReleaseHeader();
        return err ? err : released;
    }

private:
    CDatabaseFile& m_file;
    ERRORCODE m_error;
    BOOL m_finished = FALSE;
};

}  // namespace

ERRORCODE CDatabaseFile::LockBlockHeader(LONG headerPosition, BOOL unlock)
{
    return m_headerLock.m_exclusiveDepth > 0 ? 0 : LockBytes(headerPosition, kBlockHeaderPlain, unlock);
}

ERRORCODE CDatabaseFile::ReadBlockHeader(BOOL lock, LONG headerPosition, CBlockHeader* header)
{
    BYTE bytes[kBlockHeaderPlain];
    const BOOL locked = lock && m_shared;
    if (locked) {
        ERRORCODE err = LockBlockHeader(headerPosition, FALSE);
        if (err)
            return err;
    }
    ERRORCODE err = ReadAt(headerPosition, bytes, kBlockHeaderPlain);
    if (locked)
        LockBlockHeader(headerPosition, TRUE);
    if (err)
        return err;
    const BYTE* size = bytes + kBlockSizeOffset;
    header->m_kind = bytes[kBlockKindOffset];
    header->m_size = static_cast<LONG>(size[0] | (size[1] << 8) | (size[2] << 16));
    header->m_link = GetLong(bytes + kBlockLinkOffset);
    return 0;
}

ERRORCODE CDatabaseFile::WriteBlockHeader(LONG headerPosition, const CBlockHeader& header)
{
    BYTE bytes[kBlockHeaderPlain];
    BYTE* size = bytes + kBlockSizeOffset;
    bytes[kBlockKindOffset] = static_cast<BYTE>(header.m_kind);
    size[0] = static_cast<BYTE>(header.m_size & 0xFF);
    size[1] = static_cast<BYTE>((header.m_size >> 8) & 0xFF);
    size[2] = static_cast<BYTE>((header.m_size >> 16) & 0xFF);
    PutLong(bytes + kBlockLinkOffset, header.m_link);
    ERRORCODE err = LockBlockHeader(headerPosition, FALSE);
    if (err)
        return err;
    err = WriteAt(headerPosition, bytes, kBlockHeaderPlain);
    LockBlockHeader(headerPosition, TRUE);
    return err;
}

ERRORCODE CDatabaseFile::AllocateBlock(LONG* dataPosition, LONG size, WORD kind, LONG link, LONG* blockSizeOut)
{
    *dataPosition = -1;
    if (!m_open)
        return ERRORCODE_NotOpen;
    if (size < 0 || size > kMaxBlockSize)
        return ERRORCODE_OutOfRange;
    if (kind == kindFree || kind == 0 || kind > kindIndexPage)
        return ERRORCODE_InvalidKind;
    CHeaderHold hold(*this);
    ERRORCODE err = hold.Error();
    if (err)
        return err;

    LONG headerPosition = 0;
    LONG blockSize = size;
    if (m_largestFree > size) {
        LONG previous = 0;
        CBlockHeader previousHeader;
        LONG current = m_freeHead;
        LONG largest = 0;
        BOOL found = FALSE;
        while (current != 0) {
            CBlockHeader h;
            if (ReadBlockHeader(TRUE, current, &h) != 0 || h.m_kind != kindFree)
                break;
            if (!NextFreeInOrder(current, h.m_link)) {
                err = ERRORCODE_BadChain;
                break;
            }
            if (h.m_size >= size) {
                if (size + m_hs < h.m_size) {
                    // Split: the tail becomes the new block. Its lock record and header go first,
                    // inside the free block, so that the chain stays whole if the shrink is never
                    // written.
                    const LONG freeSize = h.m_size - size - m_hs;
                    headerPosition = current + m_hs + freeSize;
                    err = StartBlockLock(headerPosition);
                    if (err == 0)
                        err = WriteBlockHeader(headerPosition, CBlockHeader{kind, size, link});
                    if (err == 0) {
                        h.m_size = freeSize;
                        err = WriteBlockHeader(current, h);
                    }
                } else {
                    // Taken whole: the block keeps its own size, so the chain stays intact. Its
                    // lock record is made fresh while it is still free.
                    headerPosition = current;
                    blockSize = h.m_size;
                    err = StartBlockLock(headerPosition);
                    if (err == 0)
                        err = WriteBlockHeader(headerPosition, CBlockHeader{kind, blockSize, link});
                    if (err == 0) {
                        if (previous != 0) {
                            previousHeader.m_link = h.m_link;
                            err = WriteBlockHeader(previous, previousHeader);
                            if (err)
                                WriteBlockHeader(headerPosition, h);  // still listed: free again
                        } else {
                            m_freeHead = h.m_link;
                        }
                    }
                }
                m_largestFree = kHintUnset;
                found = TRUE;
                break;
            }
            largest = std::max(largest, h.m_size);
            previous = current;
            previousHeader = h;
            current = h.m_link;
        }
        if (!found && err == 0)
            m_largestFree = largest;
        if (err)
            return err;
    }

    if (headerPosition == 0) {
        if (int64_t{m_dataEnd} + size > m_maxSize)
            return ERRORCODE_Full;
        headerPosition = m_dataEnd;
        err = StartBlockLock(headerPosition);
        if (err == 0)
            err = WriteBlockHeader(headerPosition, CBlockHeader{kind, size, link});
        if (err) {
            TruncateAt(m_dataEnd);  // nothing of the block stays behind the data area
            return err;
        }
    }
    *dataPosition = headerPosition + m_hs;
    m_dataEnd = std::max(m_dataEnd, headerPosition + m_hs + blockSize);
    if (blockSizeOut)
        *blockSizeOut = blockSize;
    return hold.Finish(0);
}

ERRORCODE CDatabaseFile::StartBlockLock(LONG headerPosition)
{
    if (!m_shared)
        return 0;
    CLockState fresh;
    return InitLockRecord(headerPosition + kBlockLockOffset, fresh);
}

ERRORCODE CDatabaseFile::FreeBlock(LONG dataPosition)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    CHeaderHold hold(*this);
    ERRORCODE err = hold.Error();
    if (err)
        return err;
    const LONG headerPosition = dataPosition - m_hs;
    if (!InDataArea(headerPosition))
        return ERRORCODE_OutOfRange;
    CBlockHeader h;
    err = ReadBlockHeader(TRUE, headerPosition, &h);
    if (err == 0 && h.m_kind == kindFree)
        err = ERRORCODE_AlreadyFree;
    if (err)
        return err;

    // Find the free neighbours: the last free block before this one (and its predecessor)
    // and the first one after it.
    LONG beforePrevious = 0, previous = 0;
    CBlockHeader beforePreviousHeader, previousHeader;
    LONG next = m_freeHead;
    while (next != 0 && next < headerPosition) {
        CBlockHeader nh;
        err = ReadBlockHeader(TRUE, next, &nh);
        if (err == 0 && (nh.m_kind != kindFree || !NextFreeInOrder(next, nh.m_link)))
            err = ERRORCODE_BadChain;
        if (err)
            return err;
        beforePrevious = previous;
        beforePreviousHeader = previousHeader;
        previous = next;
        previousHeader = nh;
        next = nh.m_link;
    }

    LONG blockPosition = headerPosition;
    CBlockHeader block{kindFree, h.m_size, next};
    BOOL mergedIntoPrevious = FALSE;
    if (previous != 0 && previous + m_hs + previousHeader.m_size == headerPosition) {
        blockPosition = previous;
        block.m_size = previousHeader.m_size + m_hs + h.m_size;
        mergedIntoPrevious = TRUE;
    }
    if (next != 0 && blockPosition + m_hs + block.m_size == next) {
        CBlockHeader nh;
        err = ReadBlockHeader(TRUE, next, &nh);
        if (err)
            return err;
        block.m_size += m_hs + nh.m_size;
        block.m_link = nh.m_link;
    }
    // The block's own header first: a free block missing from the list is found and relinked
    // by CheckChain, a list entry that is not free would not be.
    err = WriteBlockHeader(blockPosition, block);
    if (err == 0 && !mergedIntoPrevious) {
        if (previous != 0) {
            previousHeader.m_link = blockPosition;
            err = WriteBlockHeader(previous, previousHeader);
        } else {
            m_freeHead = blockPosition;
        }
    }
    if (err)
        return err;
    if (block.m_size > m_largestFree)
        m_largestFree = block.m_size;

    if (blockPosition + m_hs + block.m_size == m_dataEnd) {
        const LONG predecessor = mergedIntoPrevious ? beforePrevious : previous;
        if (m_freeHead == blockPosition) {
            m_freeHead = 0;
        } else if (predecessor != 0) {
            CBlockHeader ph = mergedIntoPrevious ? beforePreviousHeader : previousHeader;
            ph.m_link = 0;
            err = WriteBlockHeader(predecessor, ph);
        }
        m_dataEnd = blockPosition;
        if (err == 0)
            err = TruncateAt(blockPosition);
    }
    return hold.Finish(err);
}

ERRORCODE CDatabaseFile::ResizeBlock(LONG* dataPosition, LONG newSize, CBlockOwner* owner, LONG* oldBlock)
{
    if (oldBlock)
        *oldBlock = 0;
    if (!m_open)
        return ERRORCODE_NotOpen;
    if (newSize < 0 || newSize > kMaxBlockSize)
        return ERRORCODE_OutOfRange;
    CHeaderHold hold(*this);
    ERRORCODE err = hold.Error();
    if (err)
        return err;
    const LONG oldPosition = *dataPosition;
    const LONG headerPosition = oldPosition - m_hs;
    if (!InDataArea(headerPosition))
        return ERRORCODE_OutOfRange;
    CBlockHeader h;
    err = ReadBlockHeader(TRUE, headerPosition, &h);
    if (err == 0 && h.m_kind == kindFree)
        err = ERRORCODE_AlreadyFree;
    if (err || newSize == h.m_size)
        return err;
    if (newSize < h.m_size) {
        if (owner)
            err = owner->RelocateData(m_device, oldPosition, oldPosition);
        return hold.Finish(err);
    }

    const LONG growth = newSize - h.m_size;
    const LONG nextPosition = headerPosition + m_hs + h.m_size;
    if (nextPosition < m_dataEnd) {
        CBlockHeader nh;
        if (ReadBlockHeader(TRUE, nextPosition, &nh) == 0 && nh.m_kind == kindFree && m_hs + nh.m_size >= growth) {
            // Find the free block's predecessor in the list.
            LONG predecessor = 0;
            CBlockHeader predecessorHeader;
            for (LONG p = m_freeHead; p != 0 && p != nextPosition;) {
                CBlockHeader ph;
                err = ReadBlockHeader(TRUE, p, &ph);
                if (err == 0 && (ph.m_kind != kindFree || !NextFreeInOrder(p, ph.m_link) || p > nextPosition))
                    err = ERRORCODE_BadChain;
                if (err)
                    break;
                predecessor = p;
                predecessorHeader = ph;
                p = ph.m_link;
            }
            LONG replacement = nh.m_link;
            if (err == 0) {
                if (growth < nh.m_size) {
                    replacement = nextPosition + growth;
                    err = WriteBlockHeader(replacement, CBlockHeader{kindFree, nh.m_size - growth, nh.m_link});
                    h.m_size = newSize;
                } else {
                    h.m_size += m_hs + nh.m_size;
                }
            }
            if (err == 0)
                err = WriteBlockHeader(headerPosition, h);
            if (err == 0) {
                if (predecessor != 0) {
                    predecessorHeader.m_link = replacement;
                    err = WriteBlockHeader(predecessor, predecessorHeader);
                } else {
                    m_freeHead = replacement;
                }
            }
            if (err == 0 && owner)
                err = owner->RelocateData(m_device, oldPosition, oldPosition);
            return hold.Finish(err);
        }
    }

    LONG newPosition = -1, newBlockSize = newSize;
    err = AllocateBlock(&newPosition, newSize, h.m_kind, h.m_link, &newBlockSize);
    if (err == 0 && owner) {
        err = owner->RelocateData(m_device, oldPosition, newPosition);
        if (err)
            FreeBlock(newPosition);  // the old block stays the object's
    }
    if (err == 0 && oldBlock) {
        *oldBlock = oldPosition;
        *dataPosition = newPosition;
    } else if (err == 0) {
        err = FreeBlock(oldPosition);
        if (err == 0) {
            *dataPosition = newPosition;
        } else if (FreeBlock(newPosition) != 0) {
            // The old block stays the object's. A new block that cannot be listed is at least
            // marked free, so that the next check of the chain lists it.
            WriteBlockHeader(newPosition - m_hs, CBlockHeader{kindFree, newBlockSize, 0});
        }
    }
    return hold.Finish(err);
}

BOOL CDatabaseFile::ValidHeaderAt(LONG position, LONG limit, CBlockHeader* header)
{
    return ReadBlockHeader(FALSE, position, header) == 0 && header->m_kind != 0 && header->m_kind <= kindIndexPage &&
           int64_t{position} + m_hs + header->m_size <= limit;
}

ERRORCODE CDatabaseFile::RebuildFreeList()
{
    CHeaderHold hold(*this);
    ERRORCODE err = hold.Error();
    if (err)
        return err;
    LONG head = 0;
    LONG lastFree = 0;
    CBlockHeader lastFreeHeader;
    for (LONG position = m_dataStart; err == 0 && position < m_dataEnd;) {
        CBlockHeader h;
        err = ReadBlockHeader(TRUE, position, &h);
        if (err == 0 && (h.m_kind == 0 || h.m_kind > kindIndexPage || int64_t{position} + m_hs + h.m_size > m_dataEnd))
            err = ERRORCODE_BadChain;
        if (err)
            break;
        if (h.m_kind == kindFree) {
            if (lastFree == 0) {
                head = position;
            } else if (lastFreeHeader.m_link != position) {
                lastFreeHeader.m_link = position;
                err = WriteBlockHeader(lastFree, lastFreeHeader);
            }
            lastFree = position;
            lastFreeHeader = h;
        }
        position += m_hs + h.m_size;
    }
    if (err == 0 && lastFree != 0 && lastFreeHeader.m_link != 0) {
        lastFreeHeader.m_link = 0;
        err = WriteBlockHeader(lastFree, lastFreeHeader);
    }
    if (err == 0)
        m_freeHead = head;
    return hold.Finish(err);
}

ERRORCODE CDatabaseFile::CheckChain(BOOL reset)
{
    LONG expected = m_freeHead;
    BOOL sound = TRUE;
    LONG position = m_dataStart;
    while (position < m_dataEnd) {
        CBlockHeader h;
        if (ReadBlockHeader(FALSE, position, &h) != 0)
            return ERRORCODE_BadChain;
        if (h.m_kind == 0 || h.m_kind > kindIndexPage || int64_t{position} + m_hs + h.m_size > m_dataEnd)
            return ERRORCODE_BadChain;
        if (h.m_kind == kindFree) {
            if (position != expected)
                sound = FALSE;
            expected = h.m_link;
            if (expected != 0 && expected <= position)
                sound = FALSE;
        } else if (position == expected) {
            sound = FALSE;
        }
        if (m_shared && reset) {
            CLockState fresh;
            ERRORCODE err = InitLockRecord(position + kBlockLockOffset, fresh);
            if (err)
                return err;
        }
        position += m_hs + h.m_size;
    }
    if (expected != 0)
        sound = FALSE;
    // A file that may not be written is read as it stands: its free list matters to writers only.
    return sound || m_readOnly ? 0 : RebuildFreeList();
}

ERRORCODE CDatabaseFile::Verify()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    LONG expected = m_freeHead;
    for (LONG position = m_dataStart; position < m_dataEnd;) {
        CBlockHeader h;
        if (!ValidHeaderAt(position, m_dataEnd, &h))
            return ERRORCODE_BadChain;
        if (h.m_kind == kindFree) {
            if (position != expected || !NextFreeInOrder(position, h.m_link))
                return ERRORCODE_BadChain;
            expected = h.m_link;
        } else if (position == expected) {
            return ERRORCODE_BadChain;
        }
        position += m_hs + h.m_size;
    }
    return expected == 0 ? 0 : ERRORCODE_BadChain;
}

ERRORCODE CDatabaseFile::RemoveAll(int16_t expectedLockCount)
{
    if (m_lockCount != expectedLockCount)
        return ERRORCODE_Busy;
    CHeaderHold hold(*this);
    ERRORCODE err = hold.Error();
    if (err)
        return err;
    const LONG start = m_dataStart, length = m_dataEnd - m_dataStart;
    err = LockBytes(start, length, FALSE);
    if (err)
        return err;
    if (m_shared) {
        for (LONG position = m_dataStart; position < m_dataEnd && err == 0;) {
            CBlockHeader h;
            err = ReadBlockHeader(FALSE, position, &h);
            if (err)
                break;
            if (h.m_kind != kindFree) {
                WORD stamp = 0, holders = 0;
                err = ReadLockRecord(position + kBlockLockOffset, &stamp, &holders);
                if (err == 0 && holders != 0)
                    err = ERRORCODE_Busy;
            }
            position += m_hs + h.m_size;
        }
    }
    if (err == 0)
        err = TruncateAt(m_dataStart);
    if (err == 0) {
        m_dataEnd = m_dataStart;
        m_freeHead = 0;
        m_largestFree = kHintUnset;
    }
    LockBytes(start, length, TRUE);
    return hold.Finish(err);
}

// ---- users and exclusive use -------------------------------------------------------------------

ERRORCODE CDatabaseFile::AddUser()
{
    // A reader of a file it may not write is not counted (see AcquireReading).
    if (!m_shared || m_userRegistered || m_readOnly)
        return 0;
    ERRORCODE err = AcquireHeader();
    if (err)
        return err;
    ++m_userCount;
    // Counted only once the header holding it is written: a retry after a failure counts again.
    err = ReleaseHeader();
    if (err == 0)
        m_userRegistered = TRUE;
    return err;
}

ERRORCODE CDatabaseFile::RemoveUser()
{
    if (!m_shared || !m_userRegistered)
        return 0;
    // This program's holds end with it: a user that leaves with a hold still counted in the file
    // would leave it there for good.
    ERRORCODE err = SettleOwedReleases(s_releaseSharedAttempts);
    if (err == 0)
        err = AcquireHeader();
    if (err)
        return err;
    m_userCount = std::max<LONG>(0, m_userCount - 1);
    err = ReleaseHeader();
    if (err == 0)
        m_userRegistered = FALSE;
    return err;
}

ERRORCODE CDatabaseFile::SetExclusive(BOOL on)
{
    if (!m_shared || m_readOnly || (on ? TRUE : FALSE) == m_exclusiveUse)
        return 0;
    if (on) {
        if (m_lockCount != 0)
            return 0;
        ERRORCODE err = AcquireHeader();
        if (err)
            return err;
        if (m_userCount != 1) {
            // Nothing changed: the header is neither written nor its stamp moved, so that the
            // other users need not read it again.
            ReleaseExclusive(m_headerLockPosition, m_headerLock, FALSE);
            return ERRORCODE_Busy;
        }
        m_exclusiveUse = TRUE;
        return 0;
    }
    if (m_lockCount != 1)
        return 0;
    m_exclusiveUse = FALSE;
    return ReleaseHeader();
}

// ---- lock records ------------------------------------------------------------------------------

ERRORCODE CDatabaseFile::ReadLockRecord(LONG position, WORD* stamp, WORD* holders)
{
    BYTE bytes[kLockRecordSize];
    ERRORCODE err = ReadAt(position, bytes, kLockRecordSize);
    if (err == 0) {
        *stamp = GetWord(bytes + kLockStampOffset);
        *holders = GetWord(bytes + kLockHoldersOffset);
    }
    return err;
}

ERRORCODE CDatabaseFile::WriteLockRecord(LONG position, WORD stamp, WORD holders)
{
    BYTE bytes[kLockRecordSize];
    PutWord(bytes + kLockStampOffset, stamp);
    PutWord(bytes + kLockHoldersOffset, holders);
    return WriteAt(position, bytes, kLockRecordSize);
}

// In exclusive use no other program has the file open and none can join (the header stays held),
// so the byte-range locks are skipped. The lock records are still read and written: a record
// cached before exclusive use began must notice a change another program made meanwhile.

ERRORCODE CDatabaseFile::LockRecordBytes(LONG position, BOOL unlock)
{
    return m_exclusiveUse ? 0 : LockBytes(position, kLockRecordSize, unlock);
}

ERRORCODE CDatabaseFile::AcquireExclusive(LONG position, CLockState& state)
{
    if (!m_shared)
        return 0;
    if (m_readOnly)
        return ERRORCODE_Denied;
    if (state.m_exclusiveDepth > 0) {
        ++state.m_exclusiveDepth;
        state.m_changed = FALSE;
        AddLockCount(1);
        return 0;
    }
    ERRORCODE err = LockRecordBytes(position, FALSE);
    if (err)
        return err;
    WORD stamp = 0, holders = 0;
    err = ReadLockRecord(position, &stamp, &holders);
    if (err == 0 && ((holders != 0 && state.m_sharedDepth == 0) || (holders > 1 && state.m_sharedDepth > 0)))
        err = ERRORCODE_Busy;
    if (err) {
        LockRecordBytes(position, TRUE);
        return err;
    }
    state.m_changed = stamp != state.m_stamp || state.m_stale;
    state.m_stale = FALSE;
    state.m_stamp = stamp;
    state.m_holders = holders;
    state.m_holdersInFile = holders;
    state.m_exclusiveDepth = 1;
    AddLockCount(1);
    return 0;
}

ERRORCODE CDatabaseFile::ReleaseExclusive(LONG position, CLockState& state, BOOL changed)
{
    if (!m_shared)
        return 0;
    if (state.m_exclusiveDepth <= 0)
        return ERRORCODE_LockUnderflow;
    if (changed)
        ++state.m_stamp;
    --state.m_exclusiveDepth;
    AddLockCount(-1);
    if (state.m_exclusiveDepth > 0)
        return 0;
    ERRORCODE err = WriteLockRecord(position, state.m_stamp, state.m_holders);
    for (int16_t attempt = 1; err && attempt < std::max<int16_t>(1, s_releaseSharedAttempts); ++attempt)
        err = WriteLockRecord(position, state.m_stamp, state.m_holders);
    if (err) {
        // The file keeps the record as the hold found it: shared holds this program ended under
        // the hold are still counted there, and are owed; what it keeps is read again next time.
        for (int n = state.m_holdersInFile - state.m_holders; n > 0; --n)
            m_owedReleases.push_back(position);
        state.m_stale = TRUE;
    }
    LockRecordBytes(position, TRUE);
    return err;
}

void CDatabaseFile::DropExclusive(LONG position, CLockState& state)
{
    if (!m_shared || state.m_exclusiveDepth <= 0)
        return;
    --state.m_exclusiveDepth;
    AddLockCount(-1);
    if (state.m_exclusiveDepth == 0)
        LockRecordBytes(position, TRUE);
}

ERRORCODE CDatabaseFile::AcquireShared(LONG position, CLockState& state)
{
    if (!m_shared)
        return 0;
    if (m_readOnly)
        return AcquireReading(position, state);
    if (state.m_sharedDepth == 1 && state.m_releasePending && state.m_exclusiveDepth == 0) {
        // A hold whose release found the record busy: it is still ours in the file, so it is
        // taken over as it stands, and only the stamp is looked at.
        ERRORCODE err = LockRecordBytes(position, FALSE);
        if (err)
            return err;
        WORD stamp = 0, holders = 0;
        err = ReadLockRecord(position, &stamp, &holders);
        LockRecordBytes(position, TRUE);
        if (err)
            return err;
        state.m_releasePending = FALSE;
        state.m_changed = stamp != state.m_stamp || state.m_stale;
        state.m_stale = FALSE;
        state.m_stamp = stamp;
        state.m_holders = holders;
        return 0;
    }
    if (state.m_sharedDepth > 0) {
        ++state.m_sharedDepth;
        state.m_changed = FALSE;
        AddLockCount(1);
        return 0;
    }
    if (state.m_exclusiveDepth > 0) {
        // The exclusive hold already keeps the record; count this program as a holder too.
        ++state.m_holders;
        state.m_changed = FALSE;
        state.m_sharedDepth = 1;
        AddLockCount(1);
        return 0;
    }
    ERRORCODE err = LockRecordBytes(position, FALSE);
    if (err)
        return err;
    WORD stamp = 0, holders = 0;
    err = ReadLockRecord(position, &stamp, &holders);
    if (err == 0)
        err = WriteLockRecord(position, stamp, static_cast<WORD>(holders + 1));
    LockRecordBytes(position, TRUE);
    if (err)
        return err;
    state.m_changed = stamp != state.m_stamp || state.m_stale;
    state.m_stale = FALSE;
    state.m_stamp = stamp;
    state.m_holders = static_cast<WORD>(holders + 1);
    state.m_sharedDepth = 1;
    AddLockCount(1);
    return 0;
}

ERRORCODE CDatabaseFile::ReleaseShared(LONG position, CLockState& state, BOOL patient)
{
    if (!m_shared)
        return 0;
    if (state.m_sharedDepth <= 0)
        return ERRORCODE_LockUnderflow;
    if (state.m_sharedDepth > 1) {
        --state.m_sharedDepth;
        AddLockCount(-1);
        return 0;
    }
    if (m_readOnly) {
        EndReading(position);
        state.m_sharedDepth = 0;
        AddLockCount(-1);
        return 0;
    }
    if (state.m_exclusiveDepth > 0) {
        state.m_sharedDepth = 0;
        AddLockCount(-1);
        if (state.m_holders > 0)
            --state.m_holders;
        return 0;
    }
    // Another program holds these bytes only for a moment (no exclusive hold can begin while this
    // program is counted). A patient release waits for it: it ends a hold the caller never saw,
    // which would otherwise stay counted in the file after the step answered success, and keep
    // others from writing.
    ERRORCODE err = 0;
    const DWORD start = GetTickCount();
    for (int16_t attempt = 1;; ++attempt) {
        err = LockRecordBytes(position, FALSE);
        const BOOL tried = attempt >= s_releaseSharedAttempts;
        if (err != ERRORCODE_Busy || (tried && (!patient || GetTickCount() - start >= s_releasePatienceMs)))
            break;
        if (patient)
            Sleep(1);
    }
    // Still counted as a holder in the file: the hold stays ours, so a later try can end it.
    if (err) {
        state.m_releasePending = TRUE;
        return err;
    }
    WORD stamp = 0, holders = 0;
    err = ReadLockRecord(position, &stamp, &holders);
    if (err == 0) {
        holders = holders > 0 ? static_cast<WORD>(holders - 1) : 0;
        err = WriteLockRecord(position, stamp, holders);
    }
    LockRecordBytes(position, TRUE);
    if (err) {
        // Not written: the file still counts the hold, which stays ours for a later try.
        state.m_releasePending = TRUE;
        return err;
    }
    state.m_stamp = stamp;
    state.m_holders = holders;
    state.m_releasePending = FALSE;
    state.m_sharedDepth = 0;
    AddLockCount(-1);
    return 0;
}

// A program that may not write the file takes no holder count: it keeps the byte-range lock of
// the lock record for as long as it holds it, which keeps writers' exclusive holds out, and the
// header's lock record's while it holds anything, which keeps a writer alone from working
// without byte-range locks (exclusive use) meanwhile.
ERRORCODE CDatabaseFile::AcquireReading(LONG position, CLockState& state)
{
    if (state.m_sharedDepth > 0) {
        ++state.m_sharedDepth;
        state.m_changed = FALSE;
        AddLockCount(1);
        return 0;
    }
    ERRORCODE err = 0;
    if (m_readingHolds == 0 && position != m_headerLockPosition)
        err = LockBytes(m_headerLockPosition, kLockRecordSize, FALSE);
    if (err)
        return err;
    WORD stamp = 0, holders = 0;
    err = LockBytes(position, kLockRecordSize, FALSE);
    if (err == 0) {
        err = ReadLockRecord(position, &stamp, &holders);
        if (err)
            LockBytes(position, kLockRecordSize, TRUE);
    }
    if (err) {
        if (m_readingHolds == 0 && position != m_headerLockPosition)
            LockBytes(m_headerLockPosition, kLockRecordSize, TRUE);
        return err;
    }
    ++m_readingHolds;
    state.m_changed = stamp != state.m_stamp || state.m_stale;
    state.m_stale = FALSE;
    state.m_stamp = stamp;
    state.m_holders = holders;
    state.m_sharedDepth = 1;
    AddLockCount(1);
    return 0;
}

void CDatabaseFile::EndReading(LONG position)
{
    LockBytes(position, kLockRecordSize, TRUE);
    if (m_readingHolds > 0 && --m_readingHolds == 0 && position != m_headerLockPosition)
        LockBytes(m_headerLockPosition, kLockRecordSize, TRUE);
}

void CDatabaseFile::OweSharedRelease(LONG position, CLockState& state)
{
    if (!m_shared || state.m_sharedDepth <= 0)
        return;
    if (m_readOnly) {
        EndReading(position);  // nothing counted in the file: nothing owed
        AddLockCount(static_cast<int16_t>(-state.m_sharedDepth));
        state.m_sharedDepth = 0;
        return;
    }
    if (state.m_exclusiveDepth == 0)
        m_owedReleases.push_back(position);  // under an exclusive hold the file never counted it
    AddLockCount(static_cast<int16_t>(-state.m_sharedDepth));
    state.m_sharedDepth = 0;
    state.m_releasePending = FALSE;
}

ERRORCODE CDatabaseFile::SettleOwedReleases(int16_t attempts)
{
    ERRORCODE result = 0;
    std::vector<LONG> still;
    for (LONG position : m_owedReleases) {
        ERRORCODE err = ERRORCODE_Busy;
        for (int16_t attempt = 0; attempt < std::max<int16_t>(1, attempts) && err == ERRORCODE_Busy; ++attempt)
            err = LockRecordBytes(position, FALSE);
        if (err == 0) {
            WORD stamp = 0, holders = 0;
            err = ReadLockRecord(position, &stamp, &holders);
            if (err == 0)
                err = WriteLockRecord(position, stamp, holders > 0 ? static_cast<WORD>(holders - 1) : 0);
            LockRecordBytes(position, TRUE);
        }
        if (err) {
            still.push_back(position);
            result = result ? result : err;
        }
    }
    m_owedReleases = std::move(still);
    return result;
}

ERRORCODE CDatabaseFile::ReleaseAll(LONG position, CLockState& state)
{
    ERRORCODE result = 0;
    while (state.m_sharedDepth > 0) {
        ERRORCODE err = ReleaseShared(position, state);
        if (err) {
            // Still counted in the file: owed, so that it ends later rather than never.
            result = result ? result : err;
            OweSharedRelease(position, state);
        }
    }
    while (state.m_exclusiveDepth > 0) {
        ERRORCODE err = ReleaseExclusive(position, state, TRUE);
        if (err) {
            result = result ? result : err;
            state.m_exclusiveDepth = 0;
        }
    }
    return result;
}

ERRORCODE CDatabaseFile::InitLockRecord(LONG position, CLockState& state)
{
    if (!m_shared || m_readOnly)
        return 0;
    state.m_stamp = static_cast<WORD>(s_tickSource() & 0xFFFF);
    return WriteLockRecord(position, state.m_stamp, state.m_holders);
}

ERRORCODE CDatabaseFile::AcquireHeader()
{
    if (!m_shared)
        return 0;
    if (!m_owedReleases.empty() && m_headerLock.m_exclusiveDepth == 0)
        SettleOwedReleases(1);  // the holds of records gone: others may be waiting for them
    ERRORCODE err = AcquireExclusive(m_headerLockPosition, m_headerLock);
    if (err)
        return err;
    if (m_headerLock.m_changed) {
        err = ReadHeaderFields();
        if (err) {
            m_headerLock.m_stale = TRUE;
            ReleaseExclusive(m_headerLockPosition, m_headerLock, FALSE);
            return err;
        }
    }
    return 0;
}

ERRORCODE CDatabaseFile::ReleaseHeader()
{
    if (!m_shared)
        return 0;
    ERRORCODE err = 0;
    if (m_headerLock.m_exclusiveDepth == 1) {
        // The header ends the steps made under the hold: tried again before giving up. Then
        // the file keeps the header as it was, and this program reads it again at its next
        // hold rather than going on from what it could not write.
        err = WriteHeaderFields();
        for (int16_t attempt = 1; err && attempt < std::max<int16_t>(1, s_releaseSharedAttempts); ++attempt)
            err = WriteHeaderFields();
        if (err)
            m_headerLock.m_stale = TRUE;
    }
    ERRORCODE released = ReleaseExclusive(m_headerLockPosition, m_headerLock, TRUE);
    return err ? err : released;
}

// ---- repair ----------------------------------------------------------------------------------

ERRORCODE CDatabaseFile::LayBlocks(const std::vector<std::pair<LONG, CBlockHeader>>& blocks)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    CHeaderHold hold(*this);
    ERRORCODE err = hold.Error();
    if (err)
        return err;
    LONG cursor = m_dataStart;
    LONG head = 0, lastFree = 0;
    CBlockHeader lastFreeHeader;
    std::vector<std::pair<LONG, CBlockHeader>> laid(blocks);
    for (size_t i = 0; i < laid.size() && err == 0; ++i) {
        const LONG gap = laid[i].first - cursor;
        if (gap < 0 || (gap > 0 && gap < m_hs && i == 0))
            return ERRORCODE_BadChain;
        if (gap > 0 && gap < m_hs) {
            laid[i - 1].second.m_size += gap;  // the block before takes the few bytes
            err = WriteBlockHeader(laid[i - 1].first, laid[i - 1].second);
        } else if (gap > 0) {
            const CBlockHeader free{kindFree, gap - m_hs, 0};
            err = WriteBlockHeader(cursor, free);
            if (err == 0 && lastFree != 0) {
                lastFreeHeader.m_link = cursor;
                err = WriteBlockHeader(lastFree, lastFreeHeader);
            }
            if (head == 0)
                head = cursor;
            lastFree = cursor;
            lastFreeHeader = free;
            err = err ? err : StartBlockLock(cursor);
        }
        if (err == 0)
            err = WriteBlockHeader(laid[i].first, laid[i].second);
        if (err == 0)
            err = StartBlockLock(laid[i].first);
        cursor = laid[i].first + m_hs + laid[i].second.m_size;
    }
    if (err == 0)
        err = TruncateAt(cursor);
    if (err == 0) {
        m_dataEnd = cursor;
        m_freeHead = head;
        m_largestFree = kHintUnset;
    }
    return hold.Finish(err);
}
