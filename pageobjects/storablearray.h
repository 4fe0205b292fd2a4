// A global block of fixed-size elements that stores itself on a storage device.
//
// Stored form:
//   u16 16, then four 32-bit little-endian values: element size, count, grow-by,
//   maximum (a sized block); then count * element size bytes of elements.
// Elements are written as the bytes they are in memory: arrays of 32-bit values
// (paths, point lists) are thereby little-endian on the hosts this program runs on.
#pragma once

#include "storage/errorcode.h"
#include "storage/globalblock.h"

class CStorageDevice;

class CStorableArray : public CGlobalBlock {
public:
    CStorableArray(LONG elementSize, LONG growBy, LONG maximum) : CGlobalBlock(elementSize, growBy, maximum) {}
    ~CStorableArray() override = default;

    // Replaces the contents with the stored array. A damaged header (a count above
    // its maximum, impossible sizes) or a count that cannot be allocated leaves the
    // array empty with its own sizes, skips the stored elements when their size is
    // known, and answers ERRORCODE_OutOfRange.
    virtual ERRORCODE Read(CStorageDevice* storage);
    virtual ERRORCODE Write(CStorageDevice* storage);
    virtual LONG GetStorageSize(CStorageDevice* storage);

    // Frees the block; count 0.
    void RemoveAll() { SetCapacity(0); }

    // The target takes over the source's elements when both have the same element
    // size, grow-by and maximum; the source is left empty. 1, else 0.
    static BOOL MoveFrom(CStorableArray* source, CStorableArray* target);
    // The target becomes a copy (sizes included); 0 when memory runs out.
    static BOOL CopyFrom(const CStorableArray& source, CStorableArray& target);
    // Same element size, maximum, count and bytes (data below 0xFFFF bytes); the
    // grow-by does not count.
    static BOOL Equals(const CStorableArray& first, const CStorableArray& second);
};
