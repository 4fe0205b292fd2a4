// The double-sided set-up wizard's answers: the type each pair of answers stands for, and a new
// first answer asking the second question again.
#include "app/doublesidedwizard.h"

#include "view/printing/printjob.h"

#include <gtest/gtest.h>

namespace {

TEST(DoubleSidedWizard, EachPairOfAnswersGivesTheTypeOfThePrinter)
{
    struct Case {
        int first, second;
        WORD type;
    };
    for (const Case& c : {Case{0, 0, 0x79}, Case{0, 1, 0x53}, Case{0, 2, 0xF9}, Case{0, 3, 0xD3}, Case{1, 0, 0x6D},
                          Case{1, 1, 0x55}, Case{1, 2, 0xED}, Case{1, 3, 0xD5}}) {
        const WORD type = DoubleSidedTypeFor(c.first, c.second);
        EXPECT_EQ(type, c.type) << c.first << "," << c.second;
        EXPECT_TRUE(type & kDoubleSidedSetUp) << "every answer marks the printer set up";
        EXPECT_TRUE(type & kFeedPageMarked);
    }
    for (const auto& [first, second] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{2, 0}, std::pair{0, 4}})
        EXPECT_EQ(DoubleSidedTypeFor(first, second), 0) << first << "," << second << ": no answer, no type";
}

TEST(DoubleSidedWizard, ANewFirstAnswerAsksTheSecondQuestionAgain)
{
    CDoubleSidedWizard wizard(nullptr);
    wizard.m_first.Choose(0);
    wizard.m_second.Choose(2);
    wizard.m_second.m_answer = 2;
    wizard.UpdateSecondPictures();
    EXPECT_FALSE(wizard.m_second.m_pictures[0].printedSideDown);
    wizard.m_first.Choose(1);
    EXPECT_EQ(wizard.m_second.Chosen(), -1);
    EXPECT_EQ(wizard.SecondAnswer(), -1);
    wizard.UpdateSecondPictures();
    EXPECT_TRUE(wizard.m_second.m_pictures[0].printedSideDown) << "the second pictures follow the first answer";
    // A choice on the second page leaves the first answer alone.
    wizard.m_second.Choose(3);
    EXPECT_EQ(wizard.m_first.Chosen(), 1);
}

}  // namespace
