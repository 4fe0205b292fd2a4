/*
 * Orders and searches elements that it reaches only through the derived class's Count, Compare,
 * CompareKey and Swap. BinarySearch needs the order that Sort makes, and CompareKey must agree
 * with Compare.
 */
#include "controls/treecombo/sortablelist.h"

void CSortableList::Sort()
{
    if (Count() > 1)
        SortRange(0, Count() - 1);
}

void CSortableList::SortRange(int32_t first, int32_t last)
{
    while (last > first) {
        if (last - first == 1) {
            if (Compare(first, last) > 0)
                Swap(first, last);
            return;
        }
        // Median of the first, middle and last, moved to the end as the pivot.
        const int32_t middle = first + (last - first) / 2;
        if (Compare(middle, first) < 0)
            Swap(middle, first);
        if (Compare(last, first) < 0)
            Swap(last, first);
        if (Compare(last, middle) < 0)
            Swap(last, middle);
        Swap(middle, last);
        int32_t store = first;
        for (int32_t i = first; i < last; ++i)
            if (Compare(i, last) < 0)
                Swap(i, store++);
        // The pivot reaches its final place here and belongs to neither part, so each round
        // shrinks the range.
        Swap(store, last);
        if (store - first < last - store) {
            SortRange(first, store - 1);
            first = store + 1;
        } else {
            SortRange(store + 1, last);
            last = store - 1;
        }
    }
}

bool CSortableList::BinarySearch(const char* key, int32_t* position) const
{
    // Looking for d in a, c, e: mid 1 moves low to 2, mid 2 moves high to 2, and the insert
    // position is 2.
    int32_t low = 0, high = Count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int c = CompareKey(key, mid);
        if (c == 0) {
            *position = mid;
            return true;
        }
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    *position = low;
    return false;
}
