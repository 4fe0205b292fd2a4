// Compares stored bytes with a golden form and names the first offset that differs.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

inline ::testing::AssertionResult BytesEqual(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& golden)
{
    for (size_t i = 0; i < actual.size() && i < golden.size(); ++i)
        if (actual[i] != golden[i])
            return ::testing::AssertionFailure()
                   << "offset " << i << ": " << int(actual[i]) << ", golden " << int(golden[i]);
    if (actual.size() != golden.size())
        return ::testing::AssertionFailure() << actual.size() << " bytes, golden " << golden.size();
    return ::testing::AssertionSuccess();
}
