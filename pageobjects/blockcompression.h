// Packing and unpacking of memory blocks as raw deflate streams (level 9, a window of
// 2^13 bytes, memory level 6); the caller keeps the packed and the expanded sizes.
// Blocks handed out are global memory blocks, freed with FreeGlobalPointer.
#pragma once

#include <cstdint>

// Status object passed to both calls; it holds nothing.
struct CCompressionMonitor {};

CCompressionMonitor* InitCompressionMonitor(CCompressionMonitor* monitor);

// 1 with a new block and its size, or 0 with null and 0.
int16_t CompressBlock(const void* source, uint32_t sourceSize, void** outBlock, uint32_t* outSize,
                      CCompressionMonitor* monitor);
// 1 with the expanded block (the caller's output buffer when one is given) and its
// size, or 0 with null and 0; damaged or cut-short data fails and leaves nothing to free.
int16_t ExpandBlock(const void* source, uint32_t sourceSize, void** outBlock, uint32_t* outSize, void* outputBuffer,
                    uint32_t outputBufferSize, CCompressionMonitor* monitor);

// Frees a block answered by CompressBlock or ExpandBlock; null does nothing.
void FreeGlobalPointer(void* pointer);
