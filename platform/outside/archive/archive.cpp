/*
 * Keeps bytes in memory, in a caller's buffer or in a movable global block that grows, and packs
 * or unpacks them as raw deflate data through zlib. Both engines read the input store in place and
 * pass their output in chunks to Append, which decides on growth or a full buffer. An engine that
 * stops on a failure leaves the chunks already appended in the output. The input's address is
 * taken once, so input and output must be different stores.
 */
#include "platform/outside/archive/archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/kernel/memory.h"

namespace archive {

MemoryStore::MemoryStore(const char* name, void* buffer, size_t size) : m_name(name ? name : "")
{
    if (buffer) {
        m_data = static_cast<uint8_t*>(buffer);
        m_capacity = size;
        // A caller's buffer starts out full, ready to be an engine's input. To write into it, call
        // Clear first, or Append has no room.
        m_length = size;
    } else {
        m_own = true;
    }
}

MemoryStore::~MemoryStore()
{
    if (m_own && m_block && !m_keep) {
        GlobalUnlock(m_block);
        GlobalFree(m_block);
    }
}

void MemoryStore::Clear() { m_length = 0; }

bool MemoryStore::Append(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return true;
    if (m_length + count > m_capacity) {
        if (!m_own)
            return false;
        // Doubling keeps moves rare. With 4000 of 4096 bytes used, 16384 more give max(8192,
        // 20384, 4096) = 20384.
        size_t want = std::max<size_t>({m_capacity * 2, m_length + count, 4096});
        if (want > std::numeric_limits<DWORD>::max())
            return false;
        if (!m_block) {
            m_block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(want));
            if (!m_block)
                return false;
        } else {
            // The block may move while unlocked, so m_data is fetched again on both paths, and
            // addresses taken from Buffer before a growth are stale.
            GlobalUnlock(m_block);
            if (!GlobalReAlloc(m_block, static_cast<DWORD>(want), GMEM_MOVEABLE)) {
                m_data = static_cast<uint8_t*>(GlobalLock(m_block));
                return false;
            }
        }
        m_data = static_cast<uint8_t*>(GlobalLock(m_block));
        if (!m_data)
            return false;
        m_capacity = want;
    }
    std::memcpy(m_data + m_length, bytes, count);
    m_length += count;
    OnGrow(m_length);
    return true;
}

DeflateEngine::DeflateEngine(int level, int windowBits, int memLevel)
    : m_level(level), m_windowBits(windowBits), m_memLevel(memLevel)
{}

int DeflateEngine::Compress(const MemoryStore& input, MemoryStore& output) const
{
    z_stream z{};
    // Negative window bits make a raw stream, without zlib's header and checksum.
    if (deflateInit2(&z, m_level, Z_DEFLATED, -m_windowBits, m_memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return kStatusNoMemory;
    z.next_in = const_cast<Bytef*>(input.Buffer());
    z.avail_in = static_cast<uInt>(input.Length());
    uint8_t chunk[16384];
    int status = kStatusOk;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int r = deflate(&z, Z_FINISH);
        if (r == Z_STREAM_ERROR) {
            status = kStatusDataError;
            break;
        }
        if (!output.Append(chunk, sizeof chunk - z.avail_out)) {
            status = kStatusFull;
            break;
        }
        if (r == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return status;
}

int InflateEngine::Expand(const MemoryStore& input, MemoryStore& output, long inputLength, size_t maxOutput) const
{
    size_t length =
        inputLength < 0 ? input.Length() : std::min<size_t>(static_cast<size_t>(inputLength), input.Length());
    z_stream z{};
    // 15 is the largest window, so streams made with smaller ones expand too.
    if (inflateInit2(&z, -15) != Z_OK)
        return kStatusNoMemory;
    z.next_in = const_cast<Bytef*>(input.Buffer());
    z.avail_in = static_cast<uInt>(length);
    uint8_t chunk[16384];
    int status = kStatusOk;
    size_t total = 0;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_MEM_ERROR) {
            status = kStatusNoMemory;
            break;
        }
        if (r != Z_OK && r != Z_STREAM_END) {
            // Damaged data, or input that ends before the stream does.
            status = kStatusDataError;
            break;
        }
        size_t produced = sizeof chunk - z.avail_out;
        total += produced;
        // Tested before the append, so the output gains at most maxOutput bytes: with 20000, a
        // first chunk of 16384 is kept and a second full one is refused.
        if (total > maxOutput) {
            status = kStatusDataError;
            break;
        }
        if (!output.Append(chunk, produced)) {
            status = kStatusFull;
            break;
        }
        if (r == Z_STREAM_END)
            break;
    }
    inflateEnd(&z);
    return status;
}

}  // namespace archive
