/*
 * Files items under keywords and finds them again by whole word, by a starred prefix or by keyword
 * id, until removing the last item removes the keyword too. The fixture opens the table's files in
 * a given mode and hands the table its keyed file, so a test can reopen them midway and see what
 * was kept. A search leaves its result in a key object, which the calls that continue the search
 * or remove an item take back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/cataloguefiles.h"
#include "content/keywordtable.h"
#include "tests/support/test_directory.h"

namespace {

class KeywordTest : public ::testing::Test {
protected:
    void SetUp() override { Open(CCatalogueFiles::CreateMode); }
    void Open(UINT mode)
    {
        // Reopening uses this path too; the table gets its file again below because the earlier
        // handle has been closed.
        m_files.CloseAll();
        m_files.SetBasePath(m_dir.File("USERART").c_str());
        m_files.SetOpenMode(mode);
        ASSERT_EQ(m_files.OpenTableFiles(CCatalogueFiles::KeywordTable), 0);
        m_table.SetFile(m_files.GetKeyedFile(1));
    }
    std::vector<uint32_t> Items(const char* word)
    {
        CKeywordKey key;
        // A failed lookup gives 99999, an item no test adds, so it can't pass for a keyword with
        // an empty list.
        return m_table.LookupKeyword(word, key, TRUE) == 0 ? key.m_items : std::vector<uint32_t>{99999};
    }

    CTestDirectory m_dir{"orv-keywords"};
    CCatalogueFiles m_files;
    CKeywordTable m_table;
};

TEST_F(KeywordTest, KeywordsGetIdsFromOneAndCollectTheirItems)
{
    EXPECT_EQ(m_table.AddItemToKeyword(1, "Roses"), 1);
    EXPECT_EQ(m_table.AddItemToKeyword(2, "Tulip"), 2);
    EXPECT_EQ(m_table.AddItemToKeyword(3, "roses"), 1) << "a keyword that exists, in other letters";
    EXPECT_EQ(m_table.AddItemToKeyword(1, "ROSES"), 1);
    EXPECT_EQ(Items("Roses"), (std::vector<uint32_t>{1, 3, 1})) << "appended, also when the list holds it";
    CString text;
    ASSERT_EQ(m_table.GetKeywordText(2, text), 0);
    EXPECT_EQ(text, CString("Tulip"));
    // Two ids have been given out, so 3 resolves to nothing yet; the same number goes to Daisy
    // below.
    EXPECT_EQ(m_table.GetKeywordText(3, text), -27);

    Open(CCatalogueFiles::ReadWriteMode);
    EXPECT_EQ(m_table.AddItemToKeyword(4, "Daisy"), 3) << "the last id is kept in the file";
    ASSERT_EQ(m_table.GetKeywordText(1, text), 0);
    EXPECT_EQ(text, CString("Roses"));
    CCIndexFile closed;
    m_table.SetFile(&closed);
    // A file that is not open gives -4, distinct from the -27 of a missing id.
    EXPECT_EQ(m_table.GetKeywordText(1, text), -4);
}

TEST_F(KeywordTest, PrefixesFindEachKeywordThatBeginsWithThem)
{
    // The words go in unsorted, so the walk below shows that keys come back in key order, not in
    // order of adding.
    for (const char* word : {"Rust", "Rosette", "Roses", "Tulip", "Ros"})
        ASSERT_GT(m_table.AddItemToKeyword(7, word), 0) << word;
    CKeywordKey exact;
    exact.SetKey("ROSE");
    EXPECT_EQ(m_table.Lookup(exact, FALSE, FALSE), -27) << "ROSE when only longer keys exist";
    EXPECT_EQ(m_table.Lookup(exact, FALSE, TRUE), CKeyedTable::OnlyGreater);

    CKeywordKey key;
    ASSERT_EQ(m_table.FindKeyword("ros*", key, TRUE), 0);
    EXPECT_EQ(key.GetKey(), CString("Ros"));
    EXPECT_EQ(key.m_items, (std::vector<uint32_t>{7}));
    std::vector<std::string> found{static_cast<const char*>(key.GetKey())};
    // The key filled by FindKeyword marks where the walk stands, so the same object is passed on
    // each time.
    while (m_table.FindNextKeyword("ros*", key, FALSE) == 0)
        found.emplace_back(static_cast<const char*>(key.GetKey()));
    EXPECT_EQ(found, (std::vector<std::string>{"Ros", "Roses", "Rosette"}));
    EXPECT_EQ(m_table.FindNextKeyword("ros*", key, FALSE), -27) << "after the last one that begins with ros";

    ASSERT_EQ(m_table.FindKeyword("rose*", key, FALSE), 0);
    EXPECT_EQ(key.GetKey(), CString("Roses"));
    // The next key after "rosy" is Rust, which does not begin with it, so landing on a greater key
    // is not enough.
    EXPECT_EQ(m_table.FindKeyword("rosy*", key, FALSE), -27);
    // A star with nothing before it is refused with -2, like an empty word, instead of matching
    // every keyword.
    EXPECT_EQ(m_table.FindKeyword("*", key, FALSE), -2);
    EXPECT_EQ(m_table.FindKeyword("", key, FALSE), -2);
    EXPECT_EQ(m_table.FindKeyword("tulip", key, FALSE), 0);
    EXPECT_EQ(m_table.FindKeyword("tulips", key, FALSE), -27) << "a word without a star is matched whole";
    EXPECT_EQ(m_table.FindNextKeyword("tulip", key, FALSE), -27) << "only for a prefix";
}

TEST_F(KeywordTest, ADeletedItemsLastKeywordGoesWithIt)
{
    ASSERT_EQ(m_table.AddItemToKeyword(1, "Shared"), 1);
    ASSERT_EQ(m_table.AddItemToKeyword(2, "Shared"), 1);
    ASSERT_EQ(m_table.AddItemToKeyword(2, "Unique"), 2);

    CKeywordKey key;
    ASSERT_EQ(m_table.LookupKeyword("Shared", key, TRUE), 0);
    // Removal works on the key that the lookup has just filled. Item 1 still uses this keyword, so
    // it stays.
    ASSERT_EQ(m_table.RemoveItemFromKeyword(2, key), 0);
    EXPECT_EQ(Items("Shared"), (std::vector<uint32_t>{1}));

    ASSERT_EQ(m_table.LookupKeyword("Unique", key, TRUE), 0);
    ASSERT_EQ(m_table.RemoveItemFromKeyword(2, key), 0);
    CKeywordKey search;
    EXPECT_EQ(m_table.FindKeyword("Unique", search, TRUE), -27) << "no deleted item is found by its keyword";
    CString text;
    EXPECT_EQ(m_table.GetKeywordText(2, text), -27) << "its id no longer resolves";
    ASSERT_EQ(m_table.GetKeywordText(1, text), 0);
    EXPECT_EQ(text, CString("Shared"));
}

}  // namespace
