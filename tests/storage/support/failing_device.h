// Test devices: a growable in-memory device and a wrapper that fails like a full disk.
//
//   CByteVectorDevice        read/write bytes in a std::vector; Truncate, limits none.
//                            Its lock hook, when set, answers every LockRange, so a test
//                            can act between two steps of a caller or refuse a lock.
//   CFailingDevice(inner)    forwards to inner; after a budget of written (or read)
//                            bytes it writes (reads) only what fits and answers the
//                            failure code (ERRORCODE_ShortWrite by default), as a
//                            disk that fills up mid-write does. It also counts the
//                            calls, so a test can see how a caller used the device.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "storage/storagedevice.h"

// Keeps the whole file in a vector with one position shared by reads and writes. The position may
// stand past the end: a read there gets nothing, and a write first fills the gap with zeros.
class CByteVectorDevice : public CStorageDevice {
public:
    CByteVectorDevice() = default;
    explicit CByteVectorDevice(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    ERRORCODE Create() override
    {
        m_bytes.clear();
        m_position = 0;
        return ERRORCODE_None;
    }
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override
    {
        // The comparison keeps the unsigned subtraction from wrapping when the position is past
        // the end.
        size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        uint16_t got = static_cast<uint16_t>(std::min<size_t>(count, available));
        if (got != 0)
            std::memcpy(buffer, m_bytes.data() + m_position, got);
        m_position += got;
        // A caller that passes pRead learns of a short read from the count, not from the error.
        // With 2 bytes left and 5 asked for, it gets 2 and ERRORCODE_None; without pRead the same
        // read answers ERRORCODE_ShortRead, though the 2 bytes were copied and the position moved.
        if (pRead != nullptr) {
            *pRead = got;
            return ERRORCODE_None;
        }
        return got < count ? ERRORCODE_ShortRead : ERRORCODE_None;
    }
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        // Grows only when the write ends past the current end, so overwriting in the middle keeps
        // the bytes behind it. With 10 bytes, a position of 12 and a count of 3, the size becomes
        // 15 and bytes 10 and 11 are zero.
        if (m_position + count > m_bytes.size())
            m_bytes.resize(m_position + count);
        if (count != 0)
            std::memcpy(m_bytes.data() + m_position, buffer, count);
        m_position += count;
        return ERRORCODE_None;
    }
    ERRORCODE Seek(int32_t position, int16_t origin) override
    {
        // Origin 0 counts from the start, 1 from the position and 2 from the end: -4 from the end
        // of 10 bytes gives 6. The sum is made in 64 bits so that it cannot overflow, and a
        // refused seek leaves the position as it was.
        int64_t base = origin == 0   ? 0
                       : origin == 1 ? static_cast<int64_t>(m_position)
                                     : static_cast<int64_t>(m_bytes.size());
        if (origin < 0 || origin > 2 || base + position < 0)
            return ERRORCODE_OutOfRange;
        m_position = static_cast<size_t>(base + position);
        return ERRORCODE_None;
    }
    ERRORCODE Tell(int32_t* position) override
    {
        *position = static_cast<int32_t>(m_position);
        return ERRORCODE_None;
    }
    ERRORCODE GetLength(int32_t* length) override
    {
        *length = static_cast<int32_t>(m_bytes.size());
        return ERRORCODE_None;
    }
    ERRORCODE Truncate() override
    {
        // Cuts at the position, or pads with zeros up to it when it stands past the end.
        m_bytes.resize(m_position);
        return ERRORCODE_None;
    }
    // Bytes and position survive a close, so the device can go on being used.
    ERRORCODE Close() override { return ERRORCODE_None; }
    ERRORCODE SetLimits(int32_t, int32_t) override { return ERRORCODE_None; }
    ERRORCODE LockRange(int32_t position, int32_t count, BOOL unlock) override
    {
        // The hook sees locks and unlocks alike, and its answer goes back to the caller; no lock
        // is recorded here.
        return m_lockHook ? m_lockHook(position, count, unlock) : ERRORCODE_None;
    }

    // The live contents, not a copy: a test can inspect or alter them between calls, but the
    // position does not follow a change of size.
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    std::function<ERRORCODE(int32_t position, int32_t count, BOOL unlock)> m_lockHook;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

// Holds no position or data of its own, only the two budgets and the call records, so moving the
// inner device directly also moves this one. Reading and writing fail independently of each other.
class CFailingDevice : public CStorageDevice {
public:
    static constexpr int64_t Unlimited = -1;

    // The inner device is not owned and must outlive the wrapper.
    explicit CFailingDevice(CStorageDevice* inner) : m_inner(inner) {}

    // Bytes that may still be written (read) before the device fails; -1 = no limit.
    void FailWritesAfter(int64_t bytes, ERRORCODE error = ERRORCODE_ShortWrite)
    {
        // Replaces whatever was left of an earlier budget; passing Unlimited lets writes through
        // again.
        m_write_budget = bytes;
        m_write_error = error;
    }
    void FailReadsAfter(int64_t bytes, ERRORCODE error = ERRORCODE_IOError)
    {
        m_read_budget = bytes;
        m_read_error = error;
    }

    ERRORCODE Create() override { return m_inner->Create(); }
    const char* GetName() override { return m_inner->GetName(); }
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override
    {
        // Recorded before the budget is looked at, so failed calls count too, with the size asked
        // for rather than the size moved.
        ++m_reads;
        m_read_sizes.push_back(count);
        // A request that exactly uses up the budget still succeeds. With a budget of 10, reads of
        // 4 and 4 leave 2; the third read of 4 gets 2 bytes and the failure code. From then on any
        // read of at least one byte fails.
        if (m_read_budget != Unlimited && count > m_read_budget) {
            uint16_t part = static_cast<uint16_t>(m_read_budget);
            uint16_t got = 0;
            m_inner->Read(buffer, part, &got);
            m_read_budget = 0;
            if (pRead != nullptr)
                *pRead = got;
            return m_read_error;
        }
        // The count is always requested from the inner device, because the budget is charged with
        // the bytes that really arrived; the short read is then judged below.
        uint16_t got = 0;
        ERRORCODE error = m_inner->Read(buffer, count, &got);
        if (m_read_budget != Unlimited)
            m_read_budget -= got;
        if (error != ERRORCODE_None)
            return error;
        if (pRead != nullptr) {
            *pRead = got;
            return ERRORCODE_None;
        }
        return got < count ? ERRORCODE_ShortRead : ERRORCODE_None;
    }
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        ++m_writes;
        m_write_sizes.push_back(count);
        if (m_write_budget != Unlimited && count > m_write_budget) {
            // The part that fits does reach the inner device, leaving a torn write behind. The
            // caller gets the chosen failure code, whatever this inner write answers.
            m_inner->Write(buffer, static_cast<uint16_t>(m_write_budget));
            m_write_budget = 0;
            return m_write_error;
        }
        ERRORCODE error = m_inner->Write(buffer, count);
        // A write that the inner device refuses costs no budget.
        if (error == ERRORCODE_None && m_write_budget != Unlimited)
            m_write_budget -= count;
        return error;
    }
    // The calls from here on are neither counted nor limited, so seeking, truncating and closing
    // still reach the inner device after a budget has run out.
    ERRORCODE Seek(int32_t position, int16_t origin) override { return m_inner->Seek(position, origin); }
    ERRORCODE Tell(int32_t* position) override { return m_inner->Tell(position); }
    ERRORCODE GetLength(int32_t* length) override { return m_inner->GetLength(length); }
    ERRORCODE Truncate() override { return m_inner->Truncate(); }
    ERRORCODE Close() override { return m_inner->Close(); }
    ERRORCODE SetLimits(int32_t lower, int32_t upper) override { return m_inner->SetLimits(lower, upper); }
    ERRORCODE LockRange(int32_t position, int32_t count, BOOL unlock) override
    {
        return m_inner->LockRange(position, count, unlock);
    }

    int Reads() const { return m_reads; }
    int Writes() const { return m_writes; }
    // One entry per call, in call order, so the length equals Reads().
    const std::vector<uint16_t>& ReadSizes() const { return m_read_sizes; }
    const std::vector<uint16_t>& WriteSizes() const { return m_write_sizes; }

private:
    CStorageDevice* m_inner;
    // Without a call to FailWritesAfter or FailReadsAfter, the wrapper only forwards and counts.
    int64_t m_write_budget = Unlimited;
    int64_t m_read_budget = Unlimited;
    ERRORCODE m_write_error = ERRORCODE_ShortWrite;
    ERRORCODE m_read_error = ERRORCODE_IOError;
    int m_reads = 0;
    int m_writes = 0;
    std::vector<uint16_t> m_read_sizes;
    std::vector<uint16_t> m_write_sizes;
};
