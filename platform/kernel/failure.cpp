/*
 * Keeps a mutex-guarded map from operation names to the failures still owed. ScopedFailure arms an
 * entry and removes it on destruction, and ShouldFail uses it up in between.
 */
#include "platform/kernel/failure.h"

#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::map<std::string, int, std::less<>> g_armed;  // name -> remaining count (< 0: always)

}  // namespace

void ArmFailure(std::string_view name, int count)
{
    std::lock_guard lock(g_mutex);
    if (count == 0)
        g_armed.erase(std::string(name));
    else
        g_armed[std::string(name)] = count;
}

void DisarmFailure(std::string_view name)
{
    std::lock_guard lock(g_mutex);
    if (auto it = g_armed.find(name); it != g_armed.end())
        g_armed.erase(it);
}

void DisarmAllFailures()
{
    std::lock_guard lock(g_mutex);
    g_armed.clear();
}

bool ShouldFail(std::string_view name)
{
    std::lock_guard lock(g_mutex);
    auto it = g_armed.find(name);
    if (it == g_armed.end())
        return false;
    // With a count of 2, two calls answer true and the second erases the entry; a negative count
    // skips the decrement and stays armed.
    if (it->second > 0 && --it->second == 0)
        g_armed.erase(it);
    return true;
}

ScopedFailure::ScopedFailure(std::string_view name, int count) : m_name(name) { ArmFailure(m_name, count); }

ScopedFailure::~ScopedFailure() { DisarmFailure(m_name); }
