// Threads: any thread, each store and engine used by one thread at a time.
// Stand-in for the archive kit the system compresses memory blocks with: memory
// stores and the deflate and inflate engines, over zlib.
//
// A memory store is either over a caller's buffer (fixed size) or over a movable
// global memory block of its own that grows as the engine writes. Engines answer 0
// for success and a negative status otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/windef.h"

namespace archive {

constexpr int kStatusOk = 0;
constexpr int kStatusDataError = -1;  // not a deflate stream, or one cut short
constexpr int kStatusNoMemory = -2;
constexpr int kStatusFull = -3;  // a caller's buffer is too small

class MemoryStore {
public:
    // Over the caller's buffer when buffer is given, else over a block of its own.
    MemoryStore(const char* name, void* buffer, size_t size);
    virtual ~MemoryStore();
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    const std::string& Name() const { return m_name; }
    uint8_t* Buffer() const { return m_data; }
    // Bytes written so far (over a caller's buffer for reading: its size).
    size_t Length() const { return m_length; }
    // An own block stays allocated after destruction; the caller frees it (GlobalHandle, GlobalFree).
    void KeepBuffer() { m_keep = true; }

    // Appends bytes; false when a caller's buffer is full or memory runs out.
    bool Append(const uint8_t* bytes, size_t count);
    // Drops what was written.
    void Clear();

protected:
    // Told of every growth of the store; the kit's users may watch progress here.
    virtual void OnGrow(size_t length) {}

private:
    std::string m_name;
    uint8_t* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    HGLOBAL m_block;
    bool m_own = false;
    bool m_keep = false;
};

class DeflateEngine {
public:
    // windowBits 8..15 (a raw stream of 2^windowBits bytes' window), memLevel 1..9.
    DeflateEngine(int level, int windowBits, int memLevel);
    int Compress(const MemoryStore& input, MemoryStore& output) const;

private:
    int m_level, m_windowBits, m_memLevel;
};

class InflateEngine {
public:
    // Expands a raw deflate stream; inputLength -1 takes the whole input store.
    // Output beyond maxOutput bytes is refused as damaged data.
    int Expand(const MemoryStore& input, MemoryStore& output, long inputLength = -1,
               size_t maxOutput = size_t(256) << 20) const;
};

}  // namespace archive
