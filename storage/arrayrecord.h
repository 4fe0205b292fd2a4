// Array records: long lists of fixed-size elements kept as a head record (types 16 to 28, even)
// and a chain of block records (the odd type one above the head's), each holding a run.
//
// Head, a sized block of 20 bytes:
//   0  4  element size     4  4  total element count     8  4  growth step
//  12  4  first block's record number (0 = none)        16  4  maximum elements per block
// Block, a sized block of 12 bytes and then the elements:
//   0  4  element size     4  4  element count in this block     8  4  next block (0 = last)
//  14  count * size  the elements
// A block's elements are loaded from the file when first touched; blocks split when full and
// are deleted when emptied. Element operations throw CErrorcodeException.
#pragma once

#include <vector>

#include "platform/base/windef.h"
#include "storage/databaserecord.h"

// The stored layouts above, in bytes: field offsets within each sized block, its length, and
// where a block's elements start (after the block's length word and fields).
struct ArrayLayout {
    static constexpr int kHeadElementSize = 0;
    static constexpr int kHeadCount = 4;
    static constexpr int kHeadGrowth = 8;
    static constexpr int kHeadFirstBlock = 12;
    static constexpr int kHeadMaxPerBlock = 16;
    static constexpr int kHeadSize = 20;
    static constexpr int kBlockElementSize = 0;
    static constexpr int kBlockCount = 4;
    static constexpr int kBlockNext = 8;
    static constexpr int kBlockSize = 12;
    static constexpr LONG kBlockElements = 2 + kBlockSize;
};

class CArrayBlockRecord : public CDatabaseRecord {
public:
    CArrayBlockRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CArrayBlockRecord() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;
    void OnLastUnlock() override;
    void ReleaseChildRecords() override;

    // Block operations; each loads the elements first and marks the block changed.
    void Load();
    void SetCapacity(LONG count);
    void Insert(LONG offset, const void* elements, LONG count);
    void Remove(LONG offset, LONG count);
    BYTE* ElementAt(LONG offset);
    void SetNext(LONG number);
    // The next block, locked and cached here; none at the end of the chain.
    CArrayBlockRecord* NextBlock();
    void ReleaseChain();

    BOOL IsLoaded() const { return m_loaded; }
    // An empty block of a damaged file may state another element size than its head: it
    // takes the head's, with no room, so inserts copy at the size their caller gave.
    void TakeElementSize(LONG elementSize);

    LONG m_elementSize = 0;
    LONG m_count = 0;
    LONG m_next = 0;
    CDatabaseRecord* m_cachedNext = nullptr;
    LONG m_elementsPosition = -1;
    LONG m_capacity = 0;
    BYTE* m_data = nullptr;

private:
    void Changed();
    BOOL m_loaded = FALSE;
};

class CArrayRecord : public CDatabaseRecord {
public:
    CArrayRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice*) override { return 2 + ArrayLayout::kHeadSize; }
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;
    void OnDelete() override;
    void OnLastUnlock() override;
    void ReleaseChildRecords() override;

    void InsertElements(LONG index, const void* elements, LONG count);
    void RemoveElements(LONG index, LONG count);
    BYTE* GetElement(LONG index);
    BYTE* GetElementSpan(LONG index, LONG* count);
    BYTE* GetElementForWrite(LONG index);
    // The element and how many follow it in its block, that block marked changed.
    BYTE* GetElementSpanForWrite(LONG index, LONG* count);
    void RemoveValue(DWORD value);

    LONG GetCount() const { return m_count; }
    LONG GetElementSize() const { return m_elementSize; }
    LONG GetFirstBlock() const { return m_firstBlock; }
    // The first block, locked and cached in the head; none without blocks.
    CArrayBlockRecord* FirstBlock();
    // Walks the whole chain without loading elements: -11 for a chain that runs in a circle,
    // -13 for a block of another element size or counts that do not add up to the head's.
    ERRORCODE CheckBlocks();
    // Steps from one block to the next that element lookups took so far (what they cost).
    int64_t BlockSteps() const { return m_blockSteps; }

    LONG m_elementSize = 0;
    LONG m_count = 0;
    LONG m_growth = 8;
    LONG m_firstBlock = 0;
    LONG m_maxPerBlock = 0;

private:
    void FindBlock(LONG index, CArrayBlockRecord** block, LONG* offset, CArrayBlockRecord** previous);
    // The block, unless its element size is not the head's (throws ERRORCODE_WrongType).
    CArrayBlockRecord* Checked(CArrayBlockRecord* block);
    void ResetFindCache();
    // After an insertion or removal at the block the last lookup found: keeps the walked
    // blocks that are still where they were.
    void KeepFindCache(BOOL oneBlock, LONG delta);
    CArrayBlockRecord* NewBlock();
    LONG MaxPerBlock() const;

    // A block walked to from the first, with the index of its first element.
    struct CWalkedBlock {
        CArrayBlockRecord* block;
        LONG first;
    };

    CDatabaseRecord* m_cachedFirst = nullptr;
    // Plain files: the blocks lookups have walked so far, in chain order (each keeps the next
    // locked, so they stay valid until the cache is reset). A lookup before the last of them is
    // a search of this list, one beyond it walks on from there: any order of lookups walks the
    // chain once. Insertions and removals keep what they leave in place.
    std::vector<CWalkedBlock> m_walked;
    CArrayBlockRecord* m_findBlock = nullptr;
    LONG m_findFirstIndex = 0;
    LONG m_findAt = -1;  // the found block's place among the walked blocks (-1: none)
    int64_t m_blockSteps = 0;
};

// The type-18 head of 4-byte elements that the document directory's lists use.
class CLongArrayRecord : public CArrayRecord {
public:
    CLongArrayRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
};
