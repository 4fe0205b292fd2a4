// Failure switches: tests make a named operation of the layer fail, to reach the error
// roads of the code above. Names in use: "rename", "remove", "tempfile", "globalalloc",
// "profilewrite", "getdibits"; other modules of the layer may check names of their own.
#pragma once

#include <string>
#include <string_view>

// The next count calls of the operation fail (count < 0: every call until disarmed).
void ArmFailure(std::string_view name, int count = -1);
void DisarmFailure(std::string_view name);
void DisarmAllFailures();
// Called by the operation: true when it must fail now (uses up one armed failure).
bool ShouldFail(std::string_view name);

// Arms a switch for the lifetime of the object.
class ScopedFailure {
public:
    explicit ScopedFailure(std::string_view name, int count = -1);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    std::string m_name;
};
