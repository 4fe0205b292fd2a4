// The program's doubly linked list of polymorphic nodes. Page-object lists, group
// members, inset layouts, the font list and many small lists are built on it: a
// derived node class carries its data after the two links.
#pragma once

#include "platform/base/windef.h"

class CListNode {
public:
    CListNode() = default;
    virtual ~CListNode() = default;
    CListNode(const CListNode&) = delete;
    CListNode& operator=(const CListNode&) = delete;

    CListNode* GetPrev() const { return m_pPrev; }
    CListNode* GetNext() const { return m_pNext; }

    CListNode* m_pPrev = nullptr;
    CListNode* m_pNext = nullptr;
};

// test(node, context): non-zero accepts the node.
using CListTest = int (*)(CListNode* node, void* context);
// compare(new node, list node, context): -1 aborts, 0 goes on, 1 inserts before
// the list node, any other value inserts after it.
using CListCompare = int (*)(CListNode* newNode, CListNode* listNode, void* context);

class CLinkedList {
public:
    explicit CLinkedList(BOOL ownsNodes = FALSE, int baseIndex = 0) : m_nBaseIndex(baseIndex), m_bOwnsNodes(ownsNodes)
    {}
    // Empties the list as RemoveAll does (deleting the nodes when it owns them).
    virtual ~CLinkedList();
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;

    // A null node is ignored by every insertion.
    void AddTail(CListNode* node);
    void AddHead(CListNode* node);
    // No 'before' node: at the tail. No 'after' node: at the head.
    void InsertBefore(CListNode* node, CListNode* before);
    void InsertAfter(CListNode* node, CListNode* after);
    // Walks from the head asking compare; the end of the list inserts at the tail.
    // 1 when inserted, 0 when compare aborted.
    int InsertSorted(CListNode* node, CListCompare compare, void* context);
    // Unlinks a node of this list (not deleted); a node of another list is left alone.
    void RemoveNode(CListNode* node);
    // The first node from start (null: the head) that test accepts; null at the end
    // or once the stop node has been tested without success.
    CListNode* Find(CListTest test, void* context, CListNode* start = nullptr, CListNode* stop = nullptr) const;
    // The same toward the head, from start or the tail.
    CListNode* FindBackward(CListTest test, void* context, CListNode* start = nullptr, CListNode* stop = nullptr) const;
    // The node at index - base index, null outside the list.
    CListNode* GetAt(int index) const;
    // Deletes the nodes when the list owns them; the list becomes empty either way.
    void RemoveAll();

    CListNode* GetHead() const { return m_pHead; }
    CListNode* GetTail() const { return m_pTail; }
    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    int GetBaseIndex() const { return m_nBaseIndex; }
    void SetBaseIndex(int base) { m_nBaseIndex = base; }
    BOOL OwnsNodes() const { return m_bOwnsNodes; }
    void SetOwnsNodes(BOOL owns) { m_bOwnsNodes = owns; }

protected:
    CListNode* m_pHead = nullptr;
    CListNode* m_pTail = nullptr;
    int m_nBaseIndex = 0;
    int m_nCount = 0;
    BOOL m_bOwnsNodes = FALSE;

private:
    void Link(CListNode* node, CListNode* prev, CListNode* next);
};
