// The framework's collections: arrays, lists and maps of bytes, words, double words,
// pointers, objects and strings.
//
// Array sizes and indexes are 16-bit, as the platform's int was: an array holds at
// most 0x7FFF elements, and growing past that throws CMemoryException, as running out
// of the one segment did. An index outside the array throws CNotSupportedException
// (the framework asserted). Lists and maps hand out POSITION values that stay valid
// until their element is removed.
//
// Map iteration (GetStartPosition/GetNextAssoc) runs through the hash table's buckets
// in order, each bucket newest entry first; string keys hash as hash * 33 + byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/object.h"

// Declared but not defined here: a POSITION is a node's address in disguise, to be handed back to
// the collection and not dereferenced by callers.
struct AFX_POSITION_;
using POSITION = AFX_POSITION_*;
// A map that has entries starts its iteration with this value, which is neither null (the end) nor
// the address of an entry.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1))

namespace afx_detail {

// The largest INT16, so the casts in GetSize and GetCount cannot lose anything.
constexpr int kMaxElements = 0x7FFF;

[[noreturn]] void ThrowBadIndex();

// Elements sit in one vector, and growing calls such as SetAtGrow, Add and InsertAt go through
// SetSize, the one place that enforces the size limit. Pointers from GetData and references from
// ElementAt are good only until the storage is next reallocated.
template <class T>
class Array : public CObject {
public:
    INT16 GetSize() const { return static_cast<INT16>(m_data.size()); }
    // An empty array answers -1, so a loop running up to and including this bound does nothing.
    INT16 GetUpperBound() const { return static_cast<INT16>(GetSize() - 1); }

    // nGrowBy -1 keeps the current setting; 0 lets the array choose.
    void SetSize(int nNewSize, int nGrowBy = -1)
    {
        if (nGrowBy >= 0)
            m_nGrowBy = nGrowBy;
        // A negative size counts as zero.
        if (nNewSize < 0)
            nNewSize = 0;
        if (nNewSize > kMaxElements)
            AfxThrowMemoryException();
        const size_t n = static_cast<size_t>(nNewSize);
        AfxGuardMemory([&] {
            if (n == 0) {
                // Swapping with an empty vector gives the storage back, while resizing to zero
                // would keep it.
                std::vector<T>().swap(m_data);
                return;
            }
            if (n > m_data.capacity()) {
                // Without a grow setting the step is an eighth of the size, between 4 and 1024.
                // With 100 elements in a capacity of 100, asking for 101 gives a step of 12 and
                // reserves 112, so repeated Add calls seldom reallocate.
                size_t grow =
                    m_nGrowBy > 0 ? static_cast<size_t>(m_nGrowBy) : std::clamp<size_t>(m_data.size() / 8, 4, 1024);
                // At least n is reserved, and spare room is never asked for beyond the element
                // limit.
                m_data.reserve(std::min<size_t>(std::max(n, m_data.capacity() + grow), kMaxElements));
            }
            // New elements are value-initialised: numbers are zero, pointers null and strings
            // empty.
            m_data.resize(n);
        });
    }
    void FreeExtra()
    {
        AfxGuardMemory([&] { m_data.shrink_to_fit(); });
    }
    void RemoveAll() { SetSize(0); }

    T GetAt(int nIndex) const { return m_data[Check(nIndex)]; }
    // Unlike SetAtGrow, this does not lengthen the array: an index at the end throws.
    void SetAt(int nIndex, const T& value) { m_data[Check(nIndex)] = value; }
    T& ElementAt(int nIndex) { return m_data[Check(nIndex)]; }
    const T* GetData() const { return m_data.data(); }
    T* GetData() { return m_data.data(); }
    T operator[](int nIndex) const { return GetAt(nIndex); }
    T& operator[](int nIndex) { return ElementAt(nIndex); }

    // An index past the end lengthens the array, and the skipped elements get their default value:
    // with size 2, setting index 5 makes the size 6 and leaves 2 to 4 at zero, null or empty.
    void SetAtGrow(int nIndex, const T& value)
    {
        if (nIndex < 0)
            ThrowBadIndex();
        if (nIndex >= GetSize()) {
            T copy(value);  // value may live in the array
            SetSize(nIndex + 1);
            m_data[static_cast<size_t>(nIndex)] = copy;
            return;
        }
        m_data[static_cast<size_t>(nIndex)] = value;
    }
    // Answers the index of the new element, which is the size before the call.
    INT16 Add(const T& value)
    {
        int index = GetSize();
        SetAtGrow(index, value);
        return static_cast<INT16>(index);
    }

    // Inserts nCount copies at nIndex; an index at or past the end grows the array.
    void InsertAt(int nIndex, const T& value, int nCount = 1)
    {
        if (nIndex < 0 || nCount < 0)
            ThrowBadIndex();
        if (nCount == 0)
            return;
        // The value may be a reference into this array, which SetSize can reallocate and the move
        // below can overwrite.
        T copy(value);
        if (nIndex >= GetSize()) {
            // With size 3, inserting 2 copies at 5 makes the size 7: elements 3 and 4 get the
            // default value, 5 and 6 the copy.
            SetSize(nIndex + nCount);
        } else {
            int oldSize = GetSize();
            SetSize(oldSize + nCount);
            // Moves from the back because source and target overlap. With 5 elements and 2
            // inserted at 1, the old 1 to 4 land on 3 to 6, and 1 and 2 are then filled.
            std::move_backward(m_data.begin() + nIndex, m_data.begin() + oldSize, m_data.end());
        }
        std::fill(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount, copy);
    }
    void InsertAt(int nStartIndex, const Array* pNewArray)
    {
        if (pNewArray == nullptr || pNewArray->GetSize() == 0)
            return;
        // Copied first, so an array can be inserted into itself.
        std::vector<T> copy = AfxGuardMemory([&] { return pNewArray->m_data; });
        // Opens the gap with copies of the first element, which the next step overwrites with the
        // real ones; the checks and the moving thus stay in one method.
        InsertAt(nStartIndex, copy[0], static_cast<int>(copy.size()));
        std::copy(copy.begin(), copy.end(), m_data.begin() + nStartIndex);
    }
    void RemoveAt(int nIndex, int nCount = 1)
    {
        // The whole range must lie inside the array; nothing is removed when part of it sticks
        // out.
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize())
            ThrowBadIndex();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }
    INT16 Append(const Array& src)
    {
        INT16 old = GetSize();
        InsertAt(old, &src);
        return old;
    }
    void Copy(const Array& src)
    {
        // Copying an array to itself does nothing. The elements are copied but the grow setting
        // stays this array's own.
        if (&src != this)
            AfxGuardMemory([&] { m_data = src.m_data; });
    }

protected:
    // Checks every access by index before the vector is touched, as the vector's own operator does
    // not.
    size_t Check(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= GetSize())
            ThrowBadIndex();
        return static_cast<size_t>(nIndex);
    }

    std::vector<T> m_data;
    int m_nGrowBy = 0;
};

// A doubly linked list in which each element has its own node, so adding or removing one leaves
// the addresses of the others, and with them their positions, unchanged. Link and Unlink are where
// single nodes join and leave; RemoveAll frees the whole chain by itself.
template <class T>
class List : public CObject {
    // Link fills this by position as next, previous, data, so the order of the fields matters.
    struct Node {
        Node* pNext;
        Node* pPrev;
        T data;
    };
    static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

public:
    // The block size is accepted for callers' sake and ignored; nodes are allocated one at a time.
    explicit List(int nBlockSize = 10) { (void)nBlockSize; }
    ~List() override { RemoveAll(); }

    INT16 GetCount() const { return static_cast<INT16>(m_nCount); }
    BOOL IsEmpty() const { return m_nCount == 0; }

    T& GetHead() { return Head()->data; }
    T GetHead() const { return Head()->data; }
    T& GetTail() { return Tail()->data; }
    T GetTail() const { return Tail()->data; }

    T RemoveHead()
    {
        Node* n = Head();
        // The value is taken out before Unlink deletes the node that holds it.
        T v = std::move(n->data);
        Unlink(n);
        return v;
    }
    T RemoveTail()
    {
        Node* n = Tail();
        T v = std::move(n->data);
        Unlink(n);
        return v;
    }
    POSITION AddHead(const T& value) { return P(Link(value, nullptr, m_pHead)); }
    POSITION AddTail(const T& value) { return P(Link(value, m_pTail, nullptr)); }
    void AddHead(const List* pNewList)
    {
        // Added in front as a block, in their order.
        for (Node* n = pNewList->m_pTail; n; n = n->pPrev)
            AddHead(n->data);
    }
    void AddTail(const List* pNewList)
    {
        for (Node* n = pNewList->m_pHead; n; n = n->pNext)
            AddTail(n->data);
    }
    void RemoveAll()
    {
        Node* n = m_pHead;
        while (n) {
            // The successor is read before the node is deleted.
            Node* next = n->pNext;
            delete n;
            n = next;
        }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return P(m_pHead); }
    POSITION GetTailPosition() const { return P(m_pTail); }
    // Answers the element at the position and moves the position on to the next one, or to null
    // after the last. Since it has already moved on, the element just answered may be removed
    // through a saved copy of its position.
    T& GetNext(POSITION& rPosition)
    {
        Node* n = Valid(rPosition);
        rPosition = P(n->pNext);
        return n->data;
    }
    T GetNext(POSITION& rPosition) const
    {
        Node* n = Valid(rPosition);
        rPosition = P(n->pNext);
        return n->data;
    }
    T& GetPrev(POSITION& rPosition)
    {
        Node* n = Valid(rPosition);
        rPosition = P(n->pPrev);
        return n->data;
    }
    T GetPrev(POSITION& rPosition) const
    {
        Node* n = Valid(rPosition);
        rPosition = P(n->pPrev);
        return n->data;
    }
    T& GetAt(POSITION position) { return Valid(position)->data; }
    T GetAt(POSITION position) const { return Valid(position)->data; }
    void SetAt(POSITION pos, const T& value) { Valid(pos)->data = value; }
    void RemoveAt(POSITION position) { Unlink(Valid(position)); }
    POSITION InsertBefore(POSITION position, const T& value)
    {
        // A null position inserts at the head here, and at the tail in InsertAfter.
        if (position == nullptr)
            return AddHead(value);
        Node* n = Valid(position);
        return P(Link(value, n->pPrev, n));
    }
    POSITION InsertAfter(POSITION position, const T& value)
    {
        if (position == nullptr)
            return AddTail(value);
        Node* n = Valid(position);
        return P(Link(value, n, n->pNext));
    }
    // The first element equal to value after startAfter (null: from the head), or null.
    POSITION Find(const T& value, POSITION startAfter = nullptr) const
    {
        // The search starts behind startAfter, so passing the last result finds the next equal
        // element instead of the same one again.
        Node* n = startAfter ? Valid(startAfter)->pNext : m_pHead;
        for (; n; n = n->pNext) {
            if (n->data == value)
                return P(n);
        }
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index; an index out of range answers null
    // and does not throw.
    POSITION FindIndex(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        Node* n = m_pHead;
        while (nIndex-- > 0)
            n = n->pNext;
        return P(n);
    }

private:
    Node* Head() const
    {
        if (!m_pHead)
            ThrowBadIndex();
        return m_pHead;
    }
    Node* Tail() const
    {
        if (!m_pTail)
            ThrowBadIndex();
        return m_pTail;
    }
    // Catches only null and the map's start marker. That the position belongs to a living element
    // of this list is up to the caller.
    static Node* Valid(POSITION p)
    {
        if (p == nullptr || p == BEFORE_START_POSITION)
            ThrowBadIndex();
        return N(p);
    }
    // Puts a new node between two neighbours; a null prev makes it the head and a null next the
    // tail, and in an empty list it becomes both.
    Node* Link(const T& value, Node* prev, Node* next)
    {
        if (m_nCount >= kMaxElements)
            AfxThrowMemoryException();
        // Allocated before any pointer changes, so a failure leaves the list as it was.
        Node* n = AfxGuardMemory([&] { return new Node{next, prev, value}; });
        (prev ? prev->pNext : m_pHead) = n;
        (next ? next->pPrev : m_pTail) = n;
        ++m_nCount;
        return n;
    }
    // Joins the neighbours, or moves the head or tail when there is none on that side, then
    // deletes the node. Its position is dead from then on.
    void Unlink(Node* n)
    {
        (n->pPrev ? n->pPrev->pNext : m_pHead) = n->pNext;
        (n->pNext ? n->pNext->pPrev : m_pTail) = n->pPrev;
        delete n;
        --m_nCount;
    }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
};

UINT HashKey(WORD key);
UINT HashKey(const void* key);
UINT HashKey(LPCSTR key);

// Key as stored (K) and as passed (KArg): CString keys are passed as LPCSTR.
template <class K, class KArg, class V>
class Map : public CObject {
    // nHash holds the bucket number, already reduced by the table size, not the full hash;
    // GetNextAssoc uses it to find where to go on.
    struct Assoc {
        Assoc* pNext;
        UINT nHash;
        K key;
        V value;
    };

public:
    explicit Map(int nBlockSize = 10) { (void)nBlockSize; }
    ~Map() override { RemoveAll(); }

    INT16 GetCount() const { return static_cast<INT16>(m_nCount); }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // On a miss rValue is left as it was, and unlike operator[] no entry is created.
    BOOL Lookup(KArg key, V& rValue) const
    {
        const Assoc* a = Find(key);
        if (!a)
            return FALSE;
        rValue = a->value;
        return TRUE;
    }
    // Creates the entry when the key is missing, with a zero, null or empty value, so even reading
    // through it can enlarge the map. Use Lookup to ask without adding.
    V& operator[](KArg key)
    {
        if (Assoc* a = Find(key))
            return a->value;
        // The buckets are allocated with the first entry, so an empty map costs no table.
        if (m_buckets.empty())
            InitHashTable(m_nHashTableSize);
        if (m_nCount >= kMaxElements)
            AfxThrowMemoryException();
        // With 17 buckets the WORD key 0x123 hashes to 0x12, which is 18, and lands in bucket 1.
        UINT h = HashKey(key) % m_nHashTableSize;
        // The new entry points at the old head of the bucket and then replaces it, so an iteration
        // that has passed this bucket will not meet it.
        Assoc* a = AfxGuardMemory([&] { return new Assoc{m_buckets[h], h, K(key), V()}; });
        m_buckets[h] = a;
        ++m_nCount;
        return a->value;
    }
    void SetAt(KArg key, const V& newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(KArg key)
    {
        if (m_buckets.empty())
            return FALSE;
        // Follows the pointer that leads to each entry, not the entry itself, so the first in a
        // bucket is unhooked just like a later one.
        Assoc** link = &m_buckets[HashKey(key) % m_nHashTableSize];
        for (; *link; link = &(*link)->pNext) {
            if ((*link)->key == key) {
                Assoc* a = *link;
                *link = a->pNext;
                delete a;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll()
    {
        for (Assoc*& head : m_buckets) {
            while (head) {
                Assoc* next = head->pNext;
                delete head;
                head = next;
            }
        }
        // The bucket table goes too, but its size is remembered, and the next new key rebuilds it
        // with as many buckets.
        m_buckets.clear();
        m_nCount = 0;
    }

    POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
    // Copies out the entry at the position and moves on to its successor, or to null after the
    // last. The successor is found before the caller acts, so the entry just answered may be
    // removed during the iteration.
    void GetNextAssoc(POSITION& rNextPosition, K& rKey, V& rValue) const
    {
        const Assoc* a =
            rNextPosition == BEFORE_START_POSITION ? FirstFrom(0) : reinterpret_cast<const Assoc*>(rNextPosition);
        if (a == nullptr)
            ThrowBadIndex();
        rKey = a->key;
        rValue = a->value;
        // At the end of a bucket the search goes on in the next one that has entries.
        const Assoc* next = a->pNext ? a->pNext : FirstFrom(a->nHash + 1);
        rNextPosition = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
    }

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sets the number of buckets; only while the map is empty.
    void InitHashTable(UINT nHashSize)
    {
        // Entries are chained by the current number of buckets and would not be found under
        // another, so a map with entries ignores the call, as does any map given zero.
        if (m_nCount != 0 || nHashSize == 0)
            return;
        m_nHashTableSize = nHashSize;
        AfxGuardMemory([&] { m_buckets.assign(nHashSize, nullptr); });
    }

private:
    Assoc* Find(KArg key) const
    {
        // Without a table there is nothing to index.
        if (m_buckets.empty())
            return nullptr;
        for (Assoc* a = m_buckets[HashKey(key) % m_nHashTableSize]; a; a = a->pNext) {
            if (a->key == key)
                return a;
        }
        return nullptr;
    }
    const Assoc* FirstFrom(UINT bucket) const
    {
        // Tests against the real table, so a start beyond the last bucket, or a map without
        // buckets, answers null.
        for (UINT b = bucket; b < m_buckets.size(); ++b) {
            if (m_buckets[b])
                return m_buckets[b];
        }
        return nullptr;
    }

    std::vector<Assoc*> m_buckets;
    UINT m_nHashTableSize = 17;
    int m_nCount = 0;
};

}  // namespace afx_detail

// Makes a named class of a template instance and inherits its constructors. The base is taken as
// variable arguments because the commas in a Map's template arguments would otherwise split it
// into several.
#define AFX_DECLARE_COLLECTION(class_name, ...) \
    class class_name : public __VA_ARGS__ {     \
        using AfxBase = __VA_ARGS__;            \
        DECLARE_DYNAMIC(class_name)             \
    public:                                     \
        using AfxBase::AfxBase;                 \
    };

AFX_DECLARE_COLLECTION(CByteArray, afx_detail::Array<BYTE>)
AFX_DECLARE_COLLECTION(CWordArray, afx_detail::Array<WORD>)
AFX_DECLARE_COLLECTION(CDWordArray, afx_detail::Array<DWORD>)
AFX_DECLARE_COLLECTION(CUIntArray, afx_detail::Array<UINT>)
AFX_DECLARE_COLLECTION(CPtrArray, afx_detail::Array<void*>)
AFX_DECLARE_COLLECTION(CObArray, afx_detail::Array<CObject*>)
AFX_DECLARE_COLLECTION(CStringArray, afx_detail::Array<CString>)

AFX_DECLARE_COLLECTION(CPtrList, afx_detail::List<void*>)
AFX_DECLARE_COLLECTION(CObList, afx_detail::List<CObject*>)
AFX_DECLARE_COLLECTION(CStringList, afx_detail::List<CString>)

AFX_DECLARE_COLLECTION(CMapWordToPtr, afx_detail::Map<WORD, WORD, void*>)
AFX_DECLARE_COLLECTION(CMapWordToOb, afx_detail::Map<WORD, WORD, CObject*>)
AFX_DECLARE_COLLECTION(CMapPtrToPtr, afx_detail::Map<void*, void*, void*>)
AFX_DECLARE_COLLECTION(CMapPtrToWord, afx_detail::Map<void*, void*, WORD>)
AFX_DECLARE_COLLECTION(CMapStringToPtr, afx_detail::Map<CString, LPCSTR, void*>)
AFX_DECLARE_COLLECTION(CMapStringToOb, afx_detail::Map<CString, LPCSTR, CObject*>)
AFX_DECLARE_COLLECTION(CMapStringToString, afx_detail::Map<CString, LPCSTR, CString>)
