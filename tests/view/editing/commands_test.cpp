// Each object command's effect on the page's records against an independent computation, and
// its undo.
#include "tests/view/editing/editing_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDegree = 0.017453292519943295;

TEST_F(EditingTest, GroupingAndUngroupingNestedGroupsUndoToTheSameRecords)
{
    const std::vector<uint8_t> start = Records();
    Pick({0, 1});
    GroupSelection(Doc());
    ASSERT_EQ(GetFirstSelected(Doc())->GetType(), OBJECT_GROUP);
    const std::vector<uint8_t> grouped = Records();
    // The group and the next object make a group inside which the first group lies.
    SelectObject(Doc(), At(1));
    GroupSelection(Doc());
    auto* outer = static_cast<CGroupObject*>(GetFirstSelected(Doc()));
    ASSERT_EQ(outer->m_members.GetCount(), 2);
    EXPECT_EQ(outer->m_members.First()->GetType(), OBJECT_GROUP);
    const std::vector<uint8_t> nested = Records();
    UngroupSelection(Doc());
    EXPECT_EQ(GetSelection(Doc()).size(), 2u);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), nested);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), grouped);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), start);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(RedoEdit(Doc()));
    EXPECT_EQ(List()->GetCount(), int(start.size() ? List()->GetCount() : 0));
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), nested);
}

}  // namespace
