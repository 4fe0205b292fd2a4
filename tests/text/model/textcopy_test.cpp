// Copying a story into another document whose face, style and merge-field tables differ.
#include <gtest/gtest.h>

#include <string>

#include "storage/directoryrecord.h"
#include "storage/fieldlist.h"
#include "tests/text/support/text_document.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/styledescriptors.h"

namespace {

// Gives the document a field list with the named fields; answers their ids.
std::vector<int16_t> AddFields(TextDocument& doc, const std::vector<const char*>& names)
{
    auto* list = dynamic_cast<CSmartFieldListRecord*>(doc.db->NewRecord(CSmartFieldListRecord::kType, 0));
    EXPECT_NE(list, nullptr);
    std::vector<int16_t> ids;
    for (const char* name : names)
        ids.push_back(list->AddField(name, "")->m_id);
    auto* directory = doc.Lock<CDocumentDirectory>(CDocumentDatabase::kDirectoryNumber);
    directory->m_fieldList = list->GetNumber();
    ReleaseRecord(directory, TRUE);
    ReleaseRecord(list, TRUE);
    return ids;
}

std::string FaceName(CDocumentDatabase* db, LONG face)
{
    char name[64] = "";
    db->GetFontFaceName(face, name, sizeof name);
    return name;
}

TEST(TextCopy, IntoAnotherDocumentRemapsStylesFacesAndMergeFields)
{
    TextDocument source, target;
    // The target's tables are filled differently, so that numbers differ.
    target.Face("Other");
    target.NamedStyle("Unrelated", 3, 0);
    AddFields(target, {"City"});
    const std::vector<int16_t> ids = AddFields(source, {"Name", "City", "Gone"});
    const LONG heading = source.NamedStyle("Heading", 1, 0x8000);
    source.Face("Mono");

    CTextRecord* text = source.NewText(heading);
    const WORD codes[] = {'H', 'i', ' ', static_cast<WORD>(0xE000 + ids[1]), ' ', static_cast<WORD>(0xE000 + ids[2]),
                          10,  'x', 'y'};
    ASSERT_EQ(text->InsertText(0, codes, 9), 0);
    CTextStyle mono(source.db.get());
    MakeAllMixed(mono);
    mono.SetFont(source.Face("Mono"));
    ASSERT_GT(text->ApplyCharStyle(1, 2, mono), 0);  // a run change
    ASSERT_GT(text->ApplyCharStyle(7, 8, mono), 0);  // an own change of the second paragraph
    ASSERT_EQ(text->m_fieldCount, 2);

    auto* copy = dynamic_cast<CTextRecord*>(target.db->NewTextRecord());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->CopyFrom(text), 0);

    // "City" exists in the target under its own id; "Gone" is added there.
    ASSERT_EQ(copy->GetLength(), 9);
    auto* list = dynamic_cast<CSmartFieldListRecord*>(target.db->LockMergeFieldList());
    ASSERT_NE(list, nullptr);
    const CSmartField* city = list->GetList().FindByName("City");
    const CSmartField* gone = list->GetList().FindByName("Gone");
    ASSERT_NE(city, nullptr);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(copy->GetCharAt(3), 0xE000 + city->m_id);
    EXPECT_EQ(copy->GetCharAt(5), 0xE000 + gone->m_id);
    ReleaseRecord(list);
    EXPECT_EQ(copy->m_fieldCount, 2);

    // The paragraphs name the target's "Heading", with the same paragraph attributes.
    for (LONG p = 0; p < 2; ++p) {
        const LONG style = copy->GetParagraph(p).m_style;
        auto* record = target.Lock<CStyleRecord>(style);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->GetSharedName(), "Heading");
        EXPECT_EQ(record->m_style.m_alignment, 1);
        EXPECT_EQ(record->m_useCount, 2);
        ReleaseRecord(record);
    }
    // Every character looks as it did, its faces found by name in the target.
    const std::vector<CharAttrs> before = AttrsOfText(text);
    const std::vector<CharAttrs> after = AttrsOfText(copy);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(FaceName(source.db.get(), std::get<3>(before[i])), FaceName(target.db.get(), std::get<3>(after[i])))
            << i;
        EXPECT_EQ(std::get<4>(before[i]), std::get<4>(after[i])) << i;
    }
    EXPECT_EQ(FaceName(target.db.get(), std::get<3>(after[1])), "Mono");
    EXPECT_EQ(FaceName(target.db.get(), std::get<3>(after[7])), "Mono");
    ReleaseRecord(copy, TRUE);
    ReleaseRecord(text, TRUE);
}

TEST(TextCopy, FieldThatCannotBeMappedBecomesAQuestionMark)
{
    TextDocument source, target;
    AddFields(target, {"City"});
    AddFields(source, {"Name"});
    CTextRecord* text = source.NewText();
    // A field character whose id the source list does not hold.
    const WORD codes[] = {'a', 0xE000 + 40, 'b'};
    ASSERT_EQ(text->InsertText(0, codes, 3), 0);
    auto* copy = dynamic_cast<CTextRecord*>(target.db->NewTextRecord());
    ASSERT_EQ(copy->CopyFrom(text), 0);
    EXPECT_EQ(copy->GetCharAt(1), '?');
    EXPECT_EQ(copy->m_fieldCount, 0);
    ReleaseRecord(copy, TRUE);
    ReleaseRecord(text, TRUE);
}

}  // namespace
