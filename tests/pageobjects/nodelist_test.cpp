/*
 * Checks who owns a node: a CNodeList deletes the nodes still in it when it is destroyed, while a
 * node taken out with Remove stays alive for its caller to delete.
 */
#include "pageobjects/nodelist.h"

#include <gtest/gtest.h>

namespace {

class CountedNode : public CListNode {
public:
    explicit CountedNode(int* deaths) : m_deaths(deaths) {}
    ~CountedNode() override { ++*m_deaths; }
    int* m_deaths;
};

TEST(NodeList, DeletesItsNodesButNotRemovedOnes)
{
    int deaths = 0;
    CountedNode* kept = new CountedNode(&deaths);
    {
        CNodeList list;
        list.AddHead(new CountedNode(&deaths));
        list.AddHead(kept);
        list.AddHead(new CountedNode(&deaths));
        // AddHead puts each node in front, so the second one added follows the third.
        EXPECT_EQ(list.GetHead()->GetNext(), kept);
        list.Remove(kept);
        EXPECT_EQ(list.GetCount(), 2);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 2);
    delete kept;
    EXPECT_EQ(deaths, 3);
}

}  // namespace
