// The free-space list of a user collection: free blocks of its data files, kept in a keyed file
// so that space a deleted or replaced record gave back is used again.
//
// The file's 80-byte user header lists the data files (a count, then six names of 13 bytes);
// a data file's number is its place in that list plus 1. Each free block is two records
// without data: in index f (the file's number) key = its length, record id = its position
// (duplicates allowed); in index 15 key = {5, f, position most significant byte first},
// record id = its length, so that index 15 runs by file and position and neighbours are found.
// Engine failures inside throw CCIndexFileException.
// Threads: one thread.
#pragma once

#include <cstdint>

#include "content/cindexfile.h"

class CFreeSpaceList {
public:
    static constexpr int HeaderSize = 80;
    static constexpr int NameSize = 13;
    static constexpr int MaxFiles = 6;
    static constexpr int16_t NotFound = -27;

    explicit CFreeSpaceList(CCIndexFile* file = nullptr) : m_file(file) {}

    void SetFile(CCIndexFile* file)
    {
        m_file = file;
        m_loaded = 0;
    }
    CCIndexFile* GetFile() const { return m_file; }

    // The data file's number, or -1 when the header does not list it.
    int16_t FindFile(const char* dataFileName);
    // The number, the name added first when missing; 0 when the list holds five names already.
    int16_t FindOrAddFile(const char* dataFileName);
    // 0 with the position of a block of at least size bytes (the rest stays free), or -27.
    int16_t Allocate(int16_t file, uint32_t size, uint32_t& position);
    // Gives the block back, merged with free neighbours of the same file.
    int16_t Free(int16_t file, uint32_t length, uint32_t position);
    // Deletes a block's two records; each flag says whether that index's current record must
    // be found first or is the block's already. -27 when one that must be found is not there.
    int16_t RemoveBlock(int16_t file, uint32_t length, uint32_t position, BOOL findInFile, BOOL findInOrder);

private:
    void LoadHeader();
    int16_t ListedCount() const;
    static void OrderKey(uint8_t key[6], int16_t file, uint32_t position);

    CCIndexFile* m_file = nullptr;
    int16_t m_loaded = 0;
    uint8_t m_header[HeaderSize] = {};
};
