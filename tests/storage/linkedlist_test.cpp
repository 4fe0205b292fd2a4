/*
 * Exercises a doubly linked list of caller-made nodes: insertion at the ends, around a node and by
 * a compare callback, then removal, indexed access, searches with start and stop nodes, and
 * ownership. Contents are read as a string of digits from both ends, so both link directions are
 * checked after a change. Nodes count their own deletions, which shows whether the list unlinked a
 * node or deleted it.
 */
#include "storage/linkedlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The counter is optional, so a node on the stack can do without one. The destructor overrides the
// base's, so a delete through CListNode still counts.
struct Node : CListNode {
    explicit Node(int v, int* deletions = nullptr) : value(v), deletions(deletions) {}
    ~Node() override
    {
        if (deletions)
            ++*deletions;
    }
    int value;
    int* deletions;
};

// The cast is unchecked: lists passed to these helpers may hold nothing but Node.
int ValueOf(CListNode* n) { return static_cast<Node*>(n)->value; }

// The list read both ways; a broken back link shows up as a mismatch.
std::string Forward(const CLinkedList& list)
{
    std::string s;
    for (CListNode* n = list.GetHead(); n; n = n->GetNext())
        s += std::to_string(ValueOf(n));
    return s;
}
std::string Backward(const CLinkedList& list)
{
    std::string s;
    for (CListNode* n = list.GetTail(); n; n = n->GetPrev())
        s.insert(0, std::to_string(ValueOf(n)));
    return s;
}

// Values must be single digits, because the count is compared with the length of the string: a
// node of 10 would look like two.
void ExpectList(const CLinkedList& list, const std::string& expected)
{
    EXPECT_EQ(Forward(list), expected);
    EXPECT_EQ(Backward(list), expected);
    EXPECT_EQ(list.GetCount(), int(expected.size()));
}

class LinkedListTest : public ::testing::Test {
protected:
    // TRUE makes the list own its nodes, so a test deletes only those it has taken out with
    // RemoveNode.
    CLinkedList list{TRUE};
    Node* Add(int v)
    {
        auto* n = new Node(v, &deletions);
        list.AddTail(n);
        return n;
    }
    int deletions = 0;
};

TEST_F(LinkedListTest, InsertionsAtBothEndsAndAroundNodes)
{
    // The list grows as 2, 12, 125, 0125, 01235, 012345. The null nodes passed along the way add
    // nothing.
    Node* two = Add(2);
    list.AddHead(new Node(1, &deletions));
    list.AddTail(nullptr);
    list.AddHead(nullptr);
    list.InsertBefore(new Node(5, &deletions), nullptr);  // no node: at the tail
    list.InsertAfter(new Node(0, &deletions), nullptr);   // no node: at the head
    list.InsertBefore(new Node(3, &deletions), list.GetTail());
    list.InsertAfter(new Node(4, &deletions), list.GetTail()->GetPrev());
    list.InsertAfter(nullptr, two);
    ExpectList(list, "012345");
}

TEST_F(LinkedListTest, InsertSortedFollowsTheCompareAnswer)
{
    for (int v : {1, 3, 5})
        Add(v);
    // 1 puts the new node before the one compared, and 0 moves on to the next. For 4 the answers
    // are 0 at 1, 0 at 3 and 1 at 5. With the strict comparison a node equal to one in the list
    // would go after it.
    auto ascending = [](CListNode* n, CListNode* at, void*) { return ValueOf(n) < ValueOf(at) ? 1 : 0; };
    EXPECT_EQ(list.InsertSorted(new Node(4, &deletions), ascending, nullptr), 1);
    EXPECT_EQ(list.InsertSorted(new Node(0, &deletions), ascending, nullptr), 1);
    EXPECT_EQ(list.InsertSorted(new Node(9, &deletions), ascending, nullptr), 1);  // the end: at the tail
    ExpectList(list, "013459");

    // 2 means "after this node"; -1 refuses.
    auto afterThree = [](CListNode*, CListNode* at, void*) { return ValueOf(at) == 3 ? 2 : 0; };
    EXPECT_EQ(list.InsertSorted(new Node(7, &deletions), afterThree, nullptr), 1);
    ExpectList(list, "0137459");
    // A refused node stays with the caller. This one lives on the stack, so an owning list that
    // kept it would later delete memory that never came from new.
    Node refused(8);
    auto refuse = [](CListNode*, CListNode*, void*) { return -1; };
    EXPECT_EQ(list.InsertSorted(&refused, refuse, nullptr), 0);
    ExpectList(list, "0137459");
}

TEST_F(LinkedListTest, RemoveNodeIgnoresNodesOfOtherLists)
{
    Add(1);
    Node* two = Add(2);
    Add(3);
    CLinkedList other(TRUE);
    // The foreign node is the tail of its own list: unlinking it through the wrong list would
    // upset the ends or counts of both.
    auto* foreign = new Node(7, &deletions);
    other.AddTail(new Node(6, &deletions));
    other.AddTail(foreign);

    list.RemoveNode(foreign);
    list.RemoveNode(nullptr);
    ExpectList(list, "123");
    ExpectList(other, "67");

    list.RemoveNode(two);
    ExpectList(list, "13");
    EXPECT_EQ(two->GetPrev(), nullptr);
    EXPECT_EQ(two->GetNext(), nullptr);
    EXPECT_EQ(deletions, 0);  // unlinked, not deleted
    delete two;

    // RemoveNode only unlinks, so these pointers take over the deletion. Both are fetched while
    // two nodes remain; with a single node they would own the same one twice.
    std::unique_ptr<CListNode> head(list.GetHead()), tail(list.GetTail());
    list.RemoveNode(head.get());
    list.RemoveNode(tail.get());
    ExpectList(list, "");
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
}

TEST_F(LinkedListTest, GetAtHonoursTheBaseIndex)
{
    for (int v = 0; v < 5; ++v)
        Add(v);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ValueOf(list.GetAt(i)), i);  // both halves of the walk
    EXPECT_EQ(list.GetAt(5), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);

    // The base shifts the whole valid range: five nodes now answer to 1 through 5, and 0 is out of
    // range.
    list.SetBaseIndex(1);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(ValueOf(list.GetAt(1)), 0);
    EXPECT_EQ(ValueOf(list.GetAt(5)), 4);
    EXPECT_EQ(list.GetAt(6), nullptr);
}

TEST_F(LinkedListTest, FindStopsAtTheStopNode)
{
    Node* nodes[5];
    for (int v = 0; v < 5; ++v)
        nodes[v] = Add(v);
    int wanted = 3;
    // The third argument of a search is where it starts and the fourth where it stops. Both nodes
    // are tested themselves, and null means the end of the list in that direction.
    auto is = [](CListNode* n, void* ctx) { return int(ValueOf(n) == *static_cast<int*>(ctx)); };
    EXPECT_EQ(list.Find(is, &wanted), nodes[3]);
    EXPECT_EQ(list.Find(is, &wanted, nodes[3]), nodes[3]);
    EXPECT_EQ(list.Find(is, &wanted, nodes[4]), nullptr);
    EXPECT_EQ(list.Find(is, &wanted, nullptr, nodes[3]), nodes[3]);  // the stop node is still tested
    EXPECT_EQ(list.Find(is, &wanted, nullptr, nodes[2]), nullptr);

    EXPECT_EQ(list.FindBackward(is, &wanted), nodes[3]);
    // Going backward from 2 visits 2, 1 and 0, so 3 is never reached.
    EXPECT_EQ(list.FindBackward(is, &wanted, nodes[2]), nullptr);
    EXPECT_EQ(list.FindBackward(is, &wanted, nullptr, nodes[4]), nullptr);
    wanted = 0;
    EXPECT_EQ(list.FindBackward(is, &wanted, nodes[2], nodes[0]), nodes[0]);
}

TEST(LinkedList, RemoveAllDeletesOnlyOwnedNodes)
{
    int deletions = 0;
    {
        CLinkedList owning(TRUE);
        owning.AddTail(new Node(1, &deletions));
        owning.AddTail(new Node(2, &deletions));
        owning.RemoveAll();
        EXPECT_EQ(deletions, 2);
        EXPECT_TRUE(owning.IsEmpty());
        owning.AddTail(new Node(3, &deletions));
    }
    EXPECT_EQ(deletions, 3);  // the destructor empties an owning list too

    // These nodes are declared before the borrowing list and so outlive it. The deletion count has
    // to stay at 3 throughout.
    Node a(1, &deletions), b(2, &deletions);
    {
        CLinkedList borrowing;
        borrowing.AddTail(&a);
        borrowing.AddTail(&b);
        borrowing.RemoveAll();
        EXPECT_EQ(borrowing.GetCount(), 0);
        EXPECT_EQ(deletions, 3);
        // Emptied nodes carry no stale links into a new list.
        borrowing.AddTail(&a);
        CLinkedList other;
        // A node with no links looks like the only node of a list. RemoveNode must still see that
        // b belongs to neither the empty list nor the one holding a.
        other.RemoveNode(&b);
        borrowing.RemoveNode(&b);
        ExpectList(borrowing, "1");
        borrowing.RemoveAll();
    }
    EXPECT_EQ(deletions, 3);
}

}  // namespace
