/*
 * Keeps a chain of nodes linked through their own members, with head, tail and count in step.
 * Every insertion ends in Link, and RemoveNode and RemoveAll are the ways out. Searches in both
 * directions share Walk, which differs only in the link it follows. Ownership matters only in
 * RemoveAll, and so in the destructor: RemoveNode hands the node back to the caller even from an
 * owning list.
 */
#include "storage/linkedlist.h"

CLinkedList::~CLinkedList() { RemoveAll(); }

// prev and next must be neighbours in this list, null standing for an end. The node's old links
// are overwritten, so it must not be in a list already.
void CLinkedList::Link(CListNode* node, CListNode* prev, CListNode* next)
{
    node->m_pPrev = prev;
    node->m_pNext = next;
    if (prev)
        prev->m_pNext = node;
    else
        m_pHead = node;
    if (next)
        next->m_pPrev = node;
    else
        m_pTail = node;
    ++m_nCount;
}

void CLinkedList::AddTail(CListNode* node)
{
    if (node)
        Link(node, m_pTail, nullptr);
}

void CLinkedList::AddHead(CListNode* node)
{
    if (node)
        Link(node, nullptr, m_pHead);
}

void CLinkedList::InsertBefore(CListNode* node, CListNode* before)
{
    if (!before)
        AddTail(node);
    else if (node)
        Link(node, before->m_pPrev, before);
}

void CLinkedList::InsertAfter(CListNode* node, CListNode* after)
{
    if (!after)
        AddHead(node);
    else if (node)
        Link(node, after, after->m_pNext);
}

int CLinkedList::InsertSorted(CListNode* node, CListCompare compare, void* context)
{
    for (CListNode* at = m_pHead; at; at = at->m_pNext) {
        const int order = compare(node, at, context);
        // The node was not linked, so it still belongs to the caller.
        if (order == -1)
            return 0;
        if (order == 0)
            continue;
        if (order == 1)
            InsertBefore(node, at);
        else
            InsertAfter(node, at);
        return 1;
    }
    AddTail(node);
    return 1;
}

void CLinkedList::RemoveNode(CListNode* node)
{
    if (!node || !m_pHead)
        return;
    // Membership is found by walking back to the first node and comparing it with the head, so the
    // cost grows with the node's distance from the head.
    const CListNode* first = node;
    while (first->m_pPrev)
        first = first->m_pPrev;
    if (first != m_pHead)
        return;
    if (node->m_pPrev)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pHead = node->m_pNext;
    if (node->m_pNext)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        m_pTail = node->m_pPrev;
    // Cleared so that a later membership check cannot follow stale links.
    node->m_pPrev = node->m_pNext = nullptr;
    --m_nCount;
}

namespace {

CListNode* Walk(CListNode* from, CListNode* CListNode::*step, CListTest test, void* context, const CListNode* stop)
{
    // The link is read after the test, so test must not delete or unlink the node it is given.
    for (CListNode* at = from; at; at = at->*step) {
        if (test(at, context))
            return at;
        if (at == stop)
            break;
    }
    return nullptr;
}

}  // namespace

CListNode* CLinkedList::Find(CListTest test, void* context, CListNode* start, CListNode* stop) const
{
    // The start node is tested too. To go on after a hit, pass its neighbour, but check it for
    // null first: null starts over at the head.
    return Walk(start ? start : m_pHead, &CListNode::m_pNext, test, context, stop);
}

CListNode* CLinkedList::FindBackward(CListTest test, void* context, CListNode* start, CListNode* stop) const
{
    return Walk(start ? start : m_pTail, &CListNode::m_pPrev, test, context, stop);
}

CListNode* CLinkedList::GetAt(int index) const
{
    const long i = long(index) - m_nBaseIndex;
    if (i < 0 || i >= m_nCount)
        return nullptr;
    CListNode* at;
    // Walks from the nearer end. With 10 nodes and base index 1, index 8 gives i = 7, reached in
    // two steps back from the tail.
    if (i < m_nCount / 2) {
        at = m_pHead;
        for (long k = 0; k < i; ++k)
            at = at->m_pNext;
    } else {
        at = m_pTail;
        for (long k = m_nCount - 1; k > i; --k)
            at = at->m_pPrev;
    }
    return at;
}

void CLinkedList::RemoveAll()
{
    CListNode* at = m_pHead;
    // The list is already empty when the nodes are deleted, so a node's destructor that looks at
    // it finds no half-deleted chain.
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
    while (at) {
        CListNode* next = at->m_pNext;
        if (m_bOwnsNodes) {
            delete at;
        } else {
            at->m_pPrev = at->m_pNext = nullptr;
        }
        at = next;
    }
}
