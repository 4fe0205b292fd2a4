/*
 * Checks CCollectionCatalogue, which finds a collection's items by key and reads their bytes from
 * the catalogue files. SetUp builds a catalogue with one item that packs well, one that does not
 * and one that is only referred to. The tests reopen it read-only. Lookup fills a data object with
 * sizes, ReadItemData then loads the stored bytes into it, and ReadItem does the whole way to
 * expanded bytes in one call. Open and Release are counted, and lookups work only between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/collectioncatalogue.h"
#include "pageobjects/blockcompression.h"
#include "tests/support/test_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CollectionCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Repeats the five characters "card " 400 times, which packs to far fewer than 2000 bytes.
        for (int i = 0; i < 2000; ++i)
            m_packable.push_back(uint8_t("card "[i % 5]));
        // Nine different bytes leave nothing to pack, so this item is stored as it is although
        // compression is asked for below.
        m_plain = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        CCollectionCatalogue built(Base().c_str(), CCatalogueFiles::CreateMode, FALSE);
        ASSERT_EQ(built.Open(), 0);
        CContentTable& table = built.GetContentTable();
        ASSERT_EQ(table.AddContent("PROJECTS\\CARD.PRJ", m_packable.data(), uint32_t(m_packable.size()), TRUE, 12, 0), 0);
        ASSERT_EQ(table.AddContent("PROJECTS\\TINY.BIN", m_plain.data(), uint32_t(m_plain.size()), TRUE, 13, 0), 0);
        // A key with an item number but no data record, which gives the catalogue an entry without
        // stored bytes.
        CContentKey referenced;
        referenced.SetKey("PROJECTS\\ELSEWHERE.PRJ");
        referenced.SetItemNumber(14);
        ASSERT_EQ(table.Add(referenced, nullptr), 0);
        // Balances Open, so the files are closed before a test opens the catalogue read-only.
        built.Release();
        EXPECT_FALSE(built.IsOpen());
    }
    std::string Base() const { return m_dir.File("PROJ1"); }

    CTestDirectory m_dir{"orv-collection"};
    Bytes m_packable, m_plain;
};

TEST_F(CollectionCatalogueTest, ItemsAreLookedUpByKeyAndTheirDataRead)
{
    CCollectionCatalogue catalogue(Base().c_str(), CCatalogueFiles::ReadOnlyMode, FALSE);
    ASSERT_EQ(catalogue.Open(), 0);

    CCatalogItemKey key;
    // The item was added in capitals; finding it by a lower-case key shows that case is ignored.
    key.SetKeyText("projects\\card.prj");
    CCatalogItemData data;
    ASSERT_EQ(catalogue.Lookup(key, data), 0);
    EXPECT_EQ(key.GetItemNumber(), 12);
    EXPECT_EQ(data.GetExpandedSize(), m_packable.size());
    EXPECT_TRUE(data.IsCompressed());
    EXPECT_LT(data.GetStoredSize(), m_packable.size());
    ASSERT_EQ(catalogue.ReadItemData(data), 0);
    // ReadItemData loads the bytes as stored, still packed; expanding them is up to the caller.
    ASSERT_EQ(data.GetSize(), data.GetStoredSize());
    void* expanded = nullptr;
    uint32_t expandedSize = 0;
    CCompressionMonitor monitor;
    // ExpandBlock answers 1 on success and allocates the output itself, so the block must be
    // released with FreeGlobalPointer.
    ASSERT_EQ(ExpandBlock(data.GetData(), data.GetSize(), &expanded, &expandedSize, nullptr, 0,
                          InitCompressionMonitor(&monitor)),
              1);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(expanded), static_cast<uint8_t*>(expanded) + expandedSize), m_packable);
    FreeGlobalPointer(expanded);

    key.SetKeyText("PROJECTS\\TINY.BIN");
    ASSERT_EQ(catalogue.Lookup(key, data), 0);
    EXPECT_FALSE(data.IsCompressed()) << "packing would not make it smaller";
    ASSERT_EQ(catalogue.ReadItemData(data), 0);
    EXPECT_EQ(Bytes(data.GetData(), data.GetData() + data.GetSize()), m_plain);

    Bytes bytes;
    // Gives the expanded bytes directly, without the separate lookup, read and expansion above.
    ASSERT_EQ(catalogue.ReadItem("PROJECTS\\CARD.PRJ", bytes), 0);
    EXPECT_EQ(bytes, m_packable);

    int32_t number = 0;
    ASSERT_EQ(catalogue.FindItemByName("PROJECTS\\ELSEWHERE.PRJ", number), 0);
    EXPECT_EQ(number, 14);
    key.SetKeyText("PROJECTS\\ELSEWHERE.PRJ");
    // Lookup succeeds because the entry exists; the missing bytes show only when the data is read.
    ASSERT_EQ(catalogue.Lookup(key, data), 0);
    EXPECT_EQ(catalogue.ReadItemData(data), -27) << "an item the catalogue only refers to has no stored bytes";
    EXPECT_EQ(catalogue.FindItemByName("PROJECTS\\NONE.PRJ", number), -27);
    key.SetKeyText("PROJECTS\\NONE.PRJ");
    EXPECT_EQ(catalogue.Lookup(key, data), -27);
    // The key text still names an absent item, so -2 in place of -27 shows that the selector is
    // checked before the search.
    key.SetSelector(2);
    EXPECT_EQ(catalogue.Lookup(key, data), -2);
}

TEST_F(CollectionCatalogueTest, TheContentTableIsSharedByUseAndClosedWithTheLastRelease)
{
    CCollectionCatalogue catalogue(Base().c_str(), CCatalogueFiles::ReadOnlyMode, FALSE);
    CCatalogItemKey key;
    CCatalogItemData data;
    key.SetKeyText("PROJECTS\\CARD.PRJ");
    // Before Open, a lookup answers -4 and not the -27 of an absent item.
    EXPECT_EQ(catalogue.Lookup(key, data), -4);
    ASSERT_EQ(catalogue.Open(), 0);
    ASSERT_EQ(catalogue.Open(), 0);
    catalogue.Release();
    EXPECT_EQ(catalogue.Lookup(key, data), 0) << "one user is left";
    catalogue.Release();
    EXPECT_FALSE(catalogue.IsOpen());
    int32_t number = 0;
    EXPECT_EQ(catalogue.FindItemByName("PROJECTS\\CARD.PRJ", number), -4);
}

TEST_F(CollectionCatalogueTest, AForeignOrMissingCatalogueDoesNotOpen)
{
    CCollectionCatalogue missing(m_dir.File("NONE").c_str(), CCatalogueFiles::ReadOnlyMode, FALSE);
    EXPECT_EQ(missing.Open(), -4);
    // The file exists but holds no valid index, and it gives the same -4 as a missing one.
    m_dir.Make("BAD.CDR", Bytes(4096, 0x42));
    CCollectionCatalogue foreign(m_dir.File("BAD").c_str(), CCatalogueFiles::ReadOnlyMode, FALSE);
    EXPECT_EQ(foreign.Open(), -4);
    EXPECT_FALSE(foreign.IsOpen());
}

}  // namespace
