// Sorting and binary search over any indexed collection that can compare and swap its
// elements: an in-place quicksort with a median-of-three pivot that recurses into the
// smaller part and loops on the larger, so its depth stays logarithmic.
#pragma once

#include <cstdint>

class CSortableList {
public:
    virtual ~CSortableList() = default;
    virtual int32_t Count() const = 0;
    virtual int CompareKey(const char* key, int32_t index) const = 0;
    virtual int Compare(int32_t a, int32_t b) const = 0;
    virtual void Swap(int32_t a, int32_t b) = 0;

    void Sort();
    // TRUE with the position of a match; else FALSE with where the key would go.
    bool BinarySearch(const char* key, int32_t* position) const;

private:
    void SortRange(int32_t first, int32_t last);  // inclusive
};
