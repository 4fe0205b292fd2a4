// A storage file that runs a step of another program before one of its own calls, so that a test
// can put the other program's step at every point of one of this program's: the calls are
// counted, and the step runs (once) before the call whose number was asked for. A gate run before
// every call lets two programs take turns call by call (see CTurns).
#pragma once

#include <functional>
#include <utility>

#include "storage/storagefile.h"

class CSteppedFile : public CStorageFile {
public:
    using CStorageFile::CStorageFile;

    // Counts from 0 again; call 0 (or no step) runs nothing.
    void RunBefore(int call, std::function<void()> step)
    {
        m_calls = 0;
        m_at = call;
        m_step = std::move(step);
    }
    int Calls() const { return m_calls; }
    // Runs before every call (none: nothing), as a gate that lets the program go on.
    void BeforeEveryCall(std::function<void()> gate) { m_gate = std::move(gate); }

    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead) override
    {
        Step();
        return CStorageFile::Read(buffer, count, pRead);
    }
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        Step();
        return CStorageFile::Write(buffer, count);
    }
    ERRORCODE Seek(int32_t position, int16_t origin) override
    {
        Step();
        return CStorageFile::Seek(position, origin);
    }
    ERRORCODE Close() override
    {
        Step();
        return CStorageFile::Close();
    }
    ERRORCODE Flush() override
    {
        Step();
        return CStorageFile::Flush();
    }
    ERRORCODE LockRange(int32_t position, int32_t count, BOOL unlock) override
    {
        Step();
        return CStorageFile::LockRange(position, count, unlock);
    }

private:
    void Step()
    {
        if (m_gate)
            m_gate();
        if (++m_calls == m_at && m_step)
            std::exchange(m_step, nullptr)();
    }

    int m_calls = 0;
    int m_at = 0;
    std::function<void()> m_step;
    std::function<void()> m_gate;
};
