// Little-endian integers in stored byte buffers, with the record layer's names: a long is
// signed 32-bit.
#pragma once

#include <cstdint>

#include "platform/base/byteorder.h"

inline uint16_t GetWord(const uint8_t* p) { return GetLE16(p); }
inline int32_t GetLong(const uint8_t* p) { return static_cast<int32_t>(GetLE32(p)); }
inline void PutWord(uint8_t* p, uint16_t v) { PutLE16(p, v); }
inline void PutLong(uint8_t* p, int32_t value) { PutLE32(p, static_cast<uint32_t>(value)); }
