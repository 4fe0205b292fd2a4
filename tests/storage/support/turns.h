// Two programs (here: two threads, each with its own open of the file and its own database
// object) that take turns at their device calls, so that a test can run every interleaving of
// their steps it names: only one of them runs at any moment, and the order of their calls is
// the test's. A program waiting for its turn inside a retry loop gives the other its turns, as
// a program that another one keeps busy does.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CTurns {
public:
    static constexpr int kPrograms = 2;

    // Before each device call of program me: waits until it is its turn.
    void Enter(int me)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting[me] = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_granted == me; });
        m_granted = -1;
        m_waiting[me] = false;
    }

    // Runs the two steps, each in a thread of its own, the first one alone for its first `alone`
    // calls, then both in turn, call by call; answers how many calls the first one made.
    int Run(int alone, const std::function<void()>& first, const std::function<void()>& second)
    {
        m_done[0] = m_done[1] = false;
        m_waiting[0] = m_waiting[1] = false;
        m_granted = -1;
        int calls[kPrograms] = {};
        auto body = [&](int me, const std::function<void()>& step) {
            step();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done[me] = true;
            m_changed.notify_all();
        };
        std::thread a(body, 0, first);
        std::thread b(body, 1, second);
        for (int turn = 0;; ++turn) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Every program that has not finished is at the gate; the one that had the last turn
            // has taken it.
            m_changed.wait(lock, [&] {
                return m_granted == -1 && (m_done[0] || m_waiting[0]) && (m_done[1] || m_waiting[1]);
            });
            if (m_done[0] && m_done[1])
                break;
            int next = turn < alone ? 0 : (turn - alone) % 2 == 0 ? 1 : 0;
            if (m_done[next])
                next = 1 - next;
            ++calls[next];
            m_granted = next;
            m_changed.notify_all();
        }
        a.join();
        b.join();
        return calls[0];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting[kPrograms] = {};
    bool m_done[kPrograms] = {};
    int m_granted = -1;
};
