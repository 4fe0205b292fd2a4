// A small encoder of the imploded format for tests: greedy matching over the whole
// dictionary, codes built here from the code lengths alone.
#pragma once

#include <cstdint>
#include <vector>

namespace dcltest {

// literalMode 0 (plain literals) or 1 (coded literals); dictionaryBits 4, 5 or 6.
std::vector<uint8_t> Implode(const std::vector<uint8_t>& data, unsigned literalMode, unsigned dictionaryBits);

// Expands through explode with a source that hands out at most chunk bytes a call;
// answers explode's result and fills out.
unsigned Explode(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out, unsigned chunk = 2048);

}  // namespace dcltest
