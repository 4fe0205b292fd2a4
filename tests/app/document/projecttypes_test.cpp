// Every project type's new document: its class, description and panel rectangles, what it
// gives back saved and reopened, the card family's panel groups, their flips and what a saved
// card gives back.
#include "app/document/projectdocs.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/databaserecord.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/app/document/support/document_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A panel as the table gives it: per-mille rectangle and margin factors.
struct Expected {
    // The edges are per-mille of the page width and height. The margin factors are per-mille of
    // 450 units and move an edge inward, so 1000 is one full margin and 2000 is two. The remaining
    // values are compared with Flips(), Kind() and Page() as they stand.
    int l, t, r, b, fl, ft, fr, fb, flips, kind, page;
};
const std::vector<Expected> kWhole1 = {{0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 0}};
const std::vector<Expected> kWhole2 = {{0, 0, 1000, 1000, 0, 0, 0, 0, 0, 2, 0}};
// The position in each of these tables is the panel number. Here panels 0 and 2 are the upper
// quarters, both turned, and panel 1 is the lower half at full width.
const std::vector<Expected> kQuarter1 = {{0, 0, 500, 500, 0, 0, 1000, 1000, 12, 1, 0},
                                         {0, 500, 1000, 1000, 0, 1000, 0, 0, 0, 1, 0},
                                         {500, 0, 1000, 500, 1000, 0, 0, 1000, 12, 1, 0}};
// The second fold keeps panel 0 in the upper left, but panel 1 is now the right half at full
// height. Panel 0 is the one turned panel, which the flip tests below rely on.
const std::vector<Expected> kQuarter2 = {{0, 0, 500, 500, 0, 0, 1000, 1000, 12, 1, 0},
                                         {500, 0, 1000, 1000, 1000, 0, 0, 0, 0, 1, 0},
                                         {0, 500, 500, 1000, 0, 1000, 1000, 0, 0, 1, 0}};
// Panel 1 of a half-fold card fills page 1 by itself, while panels 0 and 2 share page 0. That is
// why the half-fold cases expect two pages.
const std::vector<Expected> kHalf1 = {{500, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 0},
                                      {0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 1},
                                      {0, 0, 500, 1000, 0, 0, 0, 0, 0, 1, 0}};
const std::vector<Expected> kHalf2 = {{0, 0, 1000, 500, 0, 0, 0, 0, 12, 1, 0},
                                      {0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 1},
                                      {0, 500, 1000, 1000, 0, 0, 0, 0, 0, 1, 0}};
// A factor of 2000 takes 900 units off the left and right, and nothing off the top and bottom.
const std::vector<Expected> kBanner = {{0, 0, 1000, 1000, 2000, 0, 2000, 0, 0, 2, 0}};

// One row of the parameterized tests. The variant passed in and the one stored can differ:
// Brochure2 asks for 0 and must end up with 2.
struct TypeCase {
    const char* name;
    const char* className;
    int16_t type, variant;  // variant: the new-project choice
    int16_t storedVariant, flag, pages;
    std::vector<int16_t> lists;
    // Points at one of the namespace-scope tables above, which several rows share. They live for
    // the whole run, so the parameter copies that the test framework keeps stay valid.
    const std::vector<Expected>* panels;
};

const TypeCase kTypes[] = {
    {"Poster", "CPosterDoc", 1, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"QuarterCard1", "CCardDoc", 2, 1, 1, 0, 1, {26, 27, 28}, &kQuarter1},
    {"QuarterCard2", "CCardDoc", 2, 2, 2, 0, 1, {26, 27, 28}, &kQuarter2},
    {"Banner", "CBannerDoc", 3, 0, 0, 1, 1, {406, 407, 408}, &kBanner},
    {"Calendar", "CCalendarDoc", 4, 0, 0, 0, 1, {23, 24, 25}, &kWhole1},
    {"Labels", "CLabelDoc", 5, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"Envelope", "CEnvelopeDoc", 6, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"BusinessCards", "CBizCardDoc", 7, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"Certificate", "CCertificateDoc", 8, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"NoteCard1", "CNoteCardDoc", 9, 1, 1, 0, 1, {26, 27, 28}, &kQuarter1},
    {"NoteCard2", "CNoteCardDoc", 9, 2, 2, 0, 1, {26, 27, 28}, &kQuarter2},
    {"FaxCover", "CFaxCoverDoc", 10, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"Stationery", "CStationeryDoc", 11, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"Newsletter", "CNewsletterDoc", 12, 0, 0, 0, 1, {29, 30, 31}, &kWhole2},
    {"Brochure2", "CBrochureDoc", 13, 0, 2, 0, 2, {29, 30, 31}, &kWhole2},
    {"Brochure3", "CBrochureDoc", 13, 3, 3, 0, 2, {29, 30, 31}, &kWhole2},
    {"HalfCard1", "CHalfCardDoc", 14, 1, 1, 0, 2, {26, 27, 28}, &kHalf1},
    {"HalfCard2", "CHalfCardDoc", 14, 2, 2, 0, 2, {26, 27, 28}, &kHalf2},
};

// The framework finds this by argument-dependent lookup, so it must stay in the namespace of
// TypeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

// The fixture base supplies the document helpers and WithParamInterface supplies GetParam().
// TEST_P needs both when the fixture is not derived from TestWithParam.
class ProjectTypeTest : public DocumentTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ProjectTypeTest, NewDocumentCarriesItsDescriptionAndPanels)
{
    const TypeCase& c = GetParam();
    CRuntimeClass* docClass = GetProjectDocumentClass(c.type);
    // Asserted rather than expected, because the next line reads the class name through this
    // pointer.
    ASSERT_TRUE(docClass);
    EXPECT_STREQ(docClass->m_lpszClassName, c.className);
    std::unique_ptr<COrvDoc> doc = NewDocument(c.type, 0, c.variant);
    ASSERT_TRUE(doc);
    const CProjectInfo& info = doc->GetProjectInfo();
    EXPECT_EQ(info.m_type, c.type);
    EXPECT_EQ(info.m_variant, c.storedVariant);
    EXPECT_EQ(info.m_typeFlag, c.flag);
    EXPECT_EQ(std::vector<int16_t>(info.m_layoutLists, info.m_layoutLists + 3), c.lists);
    // The loop below runs over the expected table, so a differing count has to end the test here
    // before panels are compared one by one.
    ASSERT_EQ(info.m_panelCount, int16_t(c.panels->size()));
    // Type and variant are held twice, in the description and in the document's directory record,
    // and the two must agree. Later tests alter the record's copy to steer what a reopened file
    // becomes.
    EXPECT_EQ(doc->GetDirectory()->m_kind, c.type);
    EXPECT_EQ(doc->GetDirectory()->m_variant, c.storedVariant);
    EXPECT_EQ(doc->GetPageCount(), c.pages);

    // Letter portrait less quarter-inch borders; margins of a quarter inch (450 units).
    const long w = doc->GetDirectory()->m_pageWidth, h = doc->GetDirectory()->m_pageHeight;
    // An envelope (here of the paper's size, no envelope being chosen) is printed landscape
    // unless the printer takes envelopes turned.
    if (c.type == PROJECT_ENVELOPE) {
        // The expected pair is the portrait page with its sides swapped. A banner falls through
        // both branches, so its page size is not checked here.
        EXPECT_EQ(std::vector<long>({w, h}), std::vector<long>({kPageHeight, kPageWidth}));
    } else if (c.type != PROJECT_BANNER) {
        EXPECT_EQ(std::vector<long>({w, h}), std::vector<long>({kPageWidth, kPageHeight}));
    }
    for (size_t i = 0; i < c.panels->size(); ++i) {
        const Expected& e = (*c.panels)[i];
        const CPanelInfo* p = info.Panel(int16_t(i));
        ASSERT_TRUE(p);
        EXPECT_EQ(std::vector<int>({p->Flips(), p->Kind(), p->Page()}), std::vector<int>({e.flips, e.kind, e.page}))
            << "panel " << i;
        RECT r;
        doc->GetPanelBounds(&r, int16_t(i));
        // Each product is formed before its division, so nothing is lost to early rounding. On a
        // page 14400 wide, panel 0 of kQuarter1 ends at 7200 - 450 = 6750 and panel 2 starts at
        // 7200 + 450 = 7650, leaving two margins between them at the fold.
        const long want[4] = {w * e.l / 1000 + 450 * e.fl / 1000, h * e.t / 1000 + 450 * e.ft / 1000,
                              w * e.r / 1000 - 450 * e.fr / 1000, h * e.b / 1000 - 450 * e.fb / 1000};
        EXPECT_EQ(std::vector<long>({r.left, r.top, r.right, r.bottom}), std::vector<long>(want, want + 4))
            << "panel " << i;
        // Nothing of a panel lies outside the sheet, and none is empty.
        if (c.type != PROJECT_BANNER) {
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h) << "panel " << i;
            EXPECT_TRUE(r.left < r.right && r.top < r.bottom) << "panel " << i;
        }
    }
    // The first number past the end and -1 both give null instead of reading beside the table, so
    // a panel number can be checked by looking it up.
    EXPECT_EQ(info.Panel(info.m_panelCount), nullptr);
    EXPECT_EQ(info.Panel(-1), nullptr);
}

// What a reopened document must give back: its description, its panels and its objects.
struct Fingerprint {
    // Flat lists of numbers: eight for the description, seven for each panel and five for each
    // object. The order of the objects counts too, so a file that gives them back rearranged is
    // not the same.
    std::vector<long> description, panels, objects;
    bool operator==(const Fingerprint&) const = default;
};

// Copies plain numbers and keeps no pointer into the document, so the result can still be compared
// after that document has been destroyed.
Fingerprint FingerprintOf(COrvDoc* doc)
{
    Fingerprint f;
    const CProjectInfo& info = doc->GetProjectInfo();
    f.description = {info.m_type, info.m_variant, info.m_typeFlag, info.m_panelCount, doc->GetPageCount(),
                     info.m_layoutLists[0], info.m_layoutLists[1], info.m_layoutLists[2]};
    for (int16_t i = 0; i < info.m_panelCount; ++i) {
        RECT r;
        doc->GetPanelBounds(&r, i);
        const CPanelInfo* p = info.Panel(i);
        f.panels.insert(f.panels.end(), {r.left, r.top, r.right, r.bottom, p->Flips(), p->Kind(), p->Page()});
    }
    // Only type and bounds are taken from an object. A change in its other fields would pass this
    // comparison unnoticed.
    for (CPageObject* o = doc->GetFirstObject(); o; o = o->Next()) {
        const RECT b = o->GetBounds();
        f.objects.insert(f.objects.end(), {o->GetType(), b.left, b.top, b.right, b.bottom});
    }
    return f;
}

TEST_P(ProjectTypeTest, SavedAndReopenedIsFoundTheSame)
{
    const TypeCase& c = GetParam();
    std::unique_ptr<COrvDoc> doc = NewDocument(c.type, 0, c.variant);
    ASSERT_TRUE(doc);
    // A box of its own on the page of every type but the card family, whose objects live in
    // its panels (their own test saves one there).
    if (std::string(c.className).find("Card") == std::string::npos || c.type == PROJECT_BUSINESS_CARDS) {
        // The business card class also has "Card" in its name but has no panel groups to hold
        // objects, so the condition lets it back in by type.
        auto* box = doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0);
        ASSERT_TRUE(box);
        static_cast<CPlacedObject*>(box)->SetRect(900, 1350, 2700, 2250);
        doc->GetCurrentObjectList()->AddTail(box);
    }
    const Fingerprint before = FingerprintOf(doc.get());
    // Two empty lists would compare equal and prove nothing. The card types got no box above, so
    // for them this requires that the new document already has objects of its own.
    ASSERT_FALSE(before.objects.empty());
    const std::string path = std::string("P:\\USER001\\PROJECTS\\") + c.name + ".ORV";
    ASSERT_TRUE(doc->DoSave(path.c_str(), TRUE));
    // The first document is gone before the file is opened, so what the second one holds has to
    // come from the file.
    doc.reset();
    // DoSave takes the DOS form of the path, while OpenDocument is given the host's form of the
    // same path.
    std::unique_ptr<COrvDoc> reopened = OpenDocument(DosPathToHost(path), c.type);
    ASSERT_TRUE(reopened);
    EXPECT_STREQ(reopened->GetRuntimeClass()->m_lpszClassName, c.className);
    const Fingerprint after = FingerprintOf(reopened.get());
    // The three parts are compared separately so that a failure shows which of them changed.
    EXPECT_EQ(after.description, before.description);
    EXPECT_EQ(after.panels, before.panels);
    EXPECT_EQ(after.objects, before.objects);
}

// The row's name becomes the last part of the test's name, so names must be unique and made of
// letters and digits. The save test also uses them as file names.
INSTANTIATE_TEST_SUITE_P(EveryType, ProjectTypeTest, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& p) { return std::string(p.param.name); });

// A brochure's panels across come from its file: a number other than 2 or 3 there gives 2.
using BrochureFileTest = DocumentTest;

TEST_F(BrochureFileTest, AStoredPanelCountOutsideTwoAndThreeOpensAsTwo)
{
    // The first pair spells out its type, which lets the braced pairs after it convert to it. 3
    // and 2 are kept, while 7 and -1 lie on either side of the range and must both give 2.
    for (const auto& [stored, opened] : {std::pair<int16_t, int16_t>{3, 3}, {2, 2}, {7, 2}, {-1, 2}}) {
        // The document is made with three panels, so an answer of 2 cannot be left over from how
        // it was created.
        std::unique_ptr<COrvDoc> doc = NewDocument(PROJECT_BROCHURE, 0, 3);
        ASSERT_TRUE(doc);
        // The file's document record as another program (or damage) may have left it.
        doc->GetDirectory()->m_variant = stored;
        // The field was set directly, so the record is marked changed by hand before the save.
        MarkRecordChanged(doc->GetDirectory());
        // Adding one keeps the minus sign of -1 out of the file name. The four files are FOLDS4,
        // FOLDS3, FOLDS8 and FOLDS0.
        const std::string path = "P:\\USER001\\PROJECTS\\FOLDS" + std::to_string(stored + 1) + ".ORV";
        ASSERT_TRUE(doc->DoSave(path.c_str(), TRUE));
        doc.reset();
        std::unique_ptr<COrvDoc> reopened = OpenDocument(DosPathToHost(path), PROJECT_BROCHURE);
        ASSERT_TRUE(reopened) << stored;
        EXPECT_EQ(reopened->GetProjectInfo().m_variant, opened) << "stored " << stored;
    }
}

TEST(ProjectDescriptionTest, TypesOutsideTheRangeHaveNoneAndOtherVariantsGiveLayoutOne)
{
    // The known types run from 1 to 14, so 0 and 15 are the nearest numbers outside. Both lookups
    // must answer null for them.
    for (int16_t type : {int16_t(0), int16_t(-1), int16_t(15), int16_t(0x7FFF)}) {
        EXPECT_EQ(FindProjectInfo(type, 1), nullptr) << type;
        EXPECT_EQ(GetProjectDocumentClass(type), nullptr) << type;
    }
    for (int16_t type : {PROJECT_CARD, PROJECT_NOTE_CARD, PROJECT_HALF_FOLD_CARD})
        for (int16_t variant : {int16_t(0), int16_t(3), int16_t(-2)})
            EXPECT_EQ(FindProjectInfo(type, variant), FindProjectInfo(type, 1)) << type << "/" << variant;
}

// ---- cards ----------------------------------------------------------------------------------------

class CardTest : public DocumentTest {
protected:
    // The cast is unchecked, so this may be called only with the three card types, whose document
    // classes derive from CCardDoc. If no document could be made the result is null, and callers
    // assert on it before use.
    std::unique_ptr<CCardDoc> NewCard(int16_t type, int16_t variant)
    {
        std::unique_ptr<COrvDoc> doc = NewDocument(type, 0, variant);
        return std::unique_ptr<CCardDoc>(static_cast<CCardDoc*>(doc.release()));
    }
    // A rectangle in the panel's group at a place of the sheet.
    static CPlacedObject* AddToPanel(CCardDoc* card, int16_t panel, RECT r)
    {
        // The object is created in the card's own database and then added to the panel's group.
        // The returned pointer is for looking at it while the card exists.
        auto* object = static_cast<CPlacedObject*>(card->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
        object->SetRect(r.left, r.top, r.right, r.bottom);
        CGroupObject* group = card->GetPanelGroup(panel);
        group->AddMember(object);
        // Must follow AddMember so that the bounds take in the new object. SetMemberPanels comes
        // after it for the same reason, as it works on the members present at that moment.
        group->UpdateBounds(TRUE);
        CCardDoc::SetMemberPanels(group);
        card->SetModifiedFlag(TRUE);
        return object;
    }
    // RECT has no comparison operator. A vector gives one, and prints its values when a check
    // fails.
    static std::vector<long> Rect(const CPlacedObject* o)
    {
        const RECT& r = o->GetRect();
        return {r.left, r.top, r.right, r.bottom};
    }
    // Turns r by half a turn about the centre of p. In a panel from 0 to 6750, an object from 100
    // to 1000 lands at 6750 - 1000 = 5750 to 6750 - 100 = 6650. Doing it twice gives the first
    // place back.
    static std::vector<long> Turned(RECT p, RECT r)
    {
        return {p.left + p.right - r.right, p.top + p.bottom - r.bottom, p.left + p.right - r.left,
                p.top + p.bottom - r.top};
    }
};

TEST_F(CardTest, NewCardHasThreePanelGroupsAtTheirPanelsAndStartsOnTheSheet)
{
    for (int16_t type : {PROJECT_CARD, PROJECT_NOTE_CARD, PROJECT_HALF_FOLD_CARD}) {
        std::unique_ptr<CCardDoc> card = NewCard(type, 2);
        ASSERT_TRUE(card);
        // -2 stands for the whole sheet, with no panel being edited.
        EXPECT_EQ(card->m_currentPanel, -2);
        for (int16_t i = 0; i < 3; ++i) {
            CGroupObject* group = card->GetPanelGroup(i);
            ASSERT_TRUE(group) << type << "/" << i;
            EXPECT_EQ(group->m_common.m_memberNumber, i);
            EXPECT_EQ(group->m_common.m_handleFlags, 33);
            EXPECT_EQ(group->m_common.m_defaultValue1, 200);
            RECT p;
            card->GetPanelBounds(&p, i);
            // A group without members still covers its whole panel, not an empty rectangle.
            EXPECT_EQ(Rect(group), std::vector<long>({p.left, p.top, p.right, p.bottom}));
            // The group lies on the page of its panel.
            card->GotoPageIndex(card->GetProjectInfo().Panel(i)->Page(), FALSE);
            // The current list follows the page just chosen. This matters for the half-fold card,
            // whose panel 1 is on page 1, so its group would not be found on page 0.
            bool found = false;
            for (CPageObject* o = card->GetCurrentObjectList()->First(); o; o = o->Next())
                found |= o == group;
            EXPECT_TRUE(found) << type << "/" << i;
        }
        EXPECT_EQ(card->GetPanelGroup(3), nullptr);
        EXPECT_EQ(card->GetPanelGroup(-1), nullptr);
        // These values fit half the given size in whole numbers, but not less than 8: 30 gives 15,
        // 17 gives 8, and 10 would give 5 and is raised to 8.
        EXPECT_EQ(card->GetDefaultTextSize(30), 15);
        EXPECT_EQ(card->GetDefaultTextSize(10), 8);
        EXPECT_EQ(card->GetDefaultTextSize(17), 8);
    }
}

TEST_F(CardTest, ALayoutOtherThanTheTwoFoldsMakesNoCard)
{
    // The description lookup answers layout one for variant 3, but making a new card is stricter
    // and must refuse it.
    settings.m_layoutVariant = 3;
    GetDocumentContext().newProject = &settings;
    std::unique_ptr<COrvDoc> doc(static_cast<COrvDoc*>(GetProjectDocumentClass(PROJECT_CARD)->CreateObject()));
    // The unique_ptr owns the document, so the framework must not delete it as well when it is
    // closed.
    doc->m_bAutoDelete = FALSE;
    EXPECT_FALSE(doc->OnNewDocument());
}

TEST_F(CardTest, EditingAPanelTurnsTheTurnedPanelsUprightAndTheSheetTurnsThemBack)
{
    std::unique_ptr<CCardDoc> card = NewCard(PROJECT_CARD, 1);
    ASSERT_TRUE(card);
    RECT front, inside, back;
    card->GetPanelBounds(&front, 0);
    card->GetPanelBounds(&inside, 1);
    card->GetPanelBounds(&back, 2);
    // The three rectangles sit off centre in their panels, so a turned one can be told from one
    // that was left alone.
    const RECT onFront{front.left + 100, front.top + 200, front.left + 1000, front.top + 700};
    const RECT onInside{inside.left + 300, inside.top + 400, inside.left + 900, inside.top + 800};
    const RECT onBack{back.left + 50, back.top + 60, back.left + 500, back.top + 900};
    CPlacedObject* a = AddToPanel(card.get(), 0, onFront);
    CPlacedObject* b = AddToPanel(card.get(), 1, onInside);
    CPlacedObject* c = AddToPanel(card.get(), 2, onBack);

    // The result tells whether the panel changed. The card is already on the sheet, so asking for
    // it again gives false.
    EXPECT_FALSE(card->SetCurrentPanel(-2));
    EXPECT_TRUE(card->SetCurrentPanel(0));
    EXPECT_EQ(card->m_panelFlipState, 12);
    // While a panel is edited, the current list is the members of its group and not the objects of
    // the page.
    EXPECT_EQ(card->GetCurrentObjectList(), &card->GetPanelGroup(0)->m_members);
    EXPECT_EQ(Rect(a), Turned(front, onFront));
    EXPECT_EQ(a->m_common.m_objectFlags & (OBJECT_FLIP_H | OBJECT_FLIP_V), OBJECT_FLIP_H | OBJECT_FLIP_V);
    EXPECT_EQ(Rect(b), std::vector<long>({onInside.left, onInside.top, onInside.right, onInside.bottom}));
    // Panel 2 is turned as well, although panel 0 is the one being edited. Leaving the sheet turns
    // every panel whose table entry says so, all at once.
    EXPECT_EQ(Rect(c), Turned(back, onBack));
    EXPECT_EQ(std::vector<long>({card->GetPaperExtent().left, card->GetPaperExtent().right}),
              std::vector<long>({front.left, front.right}));
    // From panel to panel nothing flips again.
    EXPECT_TRUE(card->SetCurrentPanel(2));
    EXPECT_FALSE(card->SetCurrentPanel(2));
    // A second turn would have put the object back at onBack, so this also shows that the change
    // of panel did not turn it again.
    EXPECT_EQ(Rect(c), Turned(back, onBack));
    // A panel number outside the table is refused and leaves the current panel as it was.
    EXPECT_FALSE(card->SetCurrentPanel(3));
    EXPECT_EQ(card->m_currentPanel, 2);
    // Back to the sheet: as printed again.
    EXPECT_TRUE(card->SetCurrentPanel(-2));
    EXPECT_EQ(card->m_panelFlipState, 0);
    EXPECT_EQ(Rect(a), std::vector<long>({onFront.left, onFront.top, onFront.right, onFront.bottom}));
    EXPECT_EQ(Rect(c), std::vector<long>({onBack.left, onBack.top, onBack.right, onBack.bottom}));
    // The flip flags are cleared along with the restored place. If they stayed set, the object
    // would be in its old place but drawn turned.
    EXPECT_EQ(a->m_common.m_objectFlags & (OBJECT_FLIP_H | OBJECT_FLIP_V), 0);
}

TEST_F(CardTest, TheSecondFoldTurnsOnlyTheFront)
{
    std::unique_ptr<CCardDoc> card = NewCard(PROJECT_NOTE_CARD, 2);
    ASSERT_TRUE(card);
    RECT front, back;
    card->GetPanelBounds(&front, 0);
    card->GetPanelBounds(&back, 2);
    const RECT onFront{front.left + 10, front.top + 20, front.left + 400, front.top + 300};
    const RECT onBack{back.left + 10, back.top + 20, back.left + 400, back.top + 300};
    CPlacedObject* a = AddToPanel(card.get(), 0, onFront);
    CPlacedObject* c = AddToPanel(card.get(), 2, onBack);
    // Panel 1 is not a turned panel itself, yet choosing it must still turn the front.
    ASSERT_TRUE(card->SetCurrentPanel(1));
    EXPECT_EQ(Rect(a), Turned(front, onFront));
    EXPECT_EQ(Rect(c), std::vector<long>({onBack.left, onBack.top, onBack.right, onBack.bottom}));
}

TEST_F(CardTest, SavedCardIsStoredAsPrintedAndReopensWithItsPanels)
{
    std::unique_ptr<CCardDoc> card = NewCard(PROJECT_CARD, 2);
    ASSERT_TRUE(card);
    RECT front;
    card->GetPanelBounds(&front, 0);
    const RECT onFront{front.left + 100, front.top + 200, front.left + 1000, front.top + 700};
    AddToPanel(card.get(), 0, onFront);
    ASSERT_TRUE(card->SetCurrentPanel(0));  // saved while a panel is edited
    const std::string path = "P:\\USER001\\PROJECTS\\CARD.ORV";
    ASSERT_TRUE(card->DoSave(path.c_str(), TRUE));
    // The save writes the printed places but must leave the card on the panel being edited.
    EXPECT_EQ(card->m_currentPanel, 0);
    card.reset();

    std::unique_ptr<COrvDoc> doc = OpenDocument(DosPathToHost(path), PROJECT_CARD);
    ASSERT_TRUE(doc);
    auto* reopened = static_cast<CCardDoc*>(doc.get());
    // The panel being edited is not carried over: a reopened card starts on the sheet.
    EXPECT_EQ(reopened->m_currentPanel, -2);
    EXPECT_EQ(reopened->GetProjectInfo().m_variant, 2);
    // Panel 1 starts at 500 in the second fold and at 0 in the first, so this shows that the right
    // panel table was chosen, not just the right variant number.
    EXPECT_EQ(reopened->GetProjectInfo().Panel(1)->m_left, 500);
    for (int16_t i = 0; i < 3; ++i)
        ASSERT_TRUE(reopened->GetPanelGroup(i)) << i;
    CPageObject* member = reopened->GetPanelGroup(0)->m_members.First();
    ASSERT_TRUE(member);
    EXPECT_EQ(member->m_common.m_memberNumber, 0);
    // The object was turned in memory when the card was saved. Finding it at onFront shows that
    // the file holds the unturned place.
    EXPECT_EQ(Rect(static_cast<CPlacedObject*>(member)),
              std::vector<long>({onFront.left, onFront.top, onFront.right, onFront.bottom}));
    EXPECT_EQ(reopened->GetPanelGroup(1)->m_members.First(), nullptr);
}

TEST_F(CardTest, PanelNumbersOutsideTheTableInAFileAttachNothing)
{
    std::unique_ptr<CCardDoc> card = NewCard(PROJECT_CARD, 1);
    ASSERT_TRUE(card);
    // -1 and 3 are the nearest numbers on either side of the valid panels 0 to 2.
    card->GetPanelGroup(0)->m_common.m_memberNumber = -1;
    card->GetPanelGroup(2)->m_common.m_memberNumber = 3;
    card->SetModifiedFlag(TRUE);
    const std::string path = "P:\\USER001\\PROJECTS\\BROKEN.ORV";
    ASSERT_TRUE(card->DoSave(path.c_str(), TRUE));
    card.reset();
    // Only panel 1 is found: the card does not open, and nothing was written out of place.
    EXPECT_EQ(OpenDocument(DosPathToHost(path), PROJECT_CARD), nullptr);
}

// An older quarter-fold card: four groups, the inside in two halves (1 and 2), the back 3.
TEST_F(CardTest, AnOlderQuarterFoldCardOpensWithItsInsideHalvesJoined)
{
    // With 3 the added group completes the older arrangement and the card must open. With 4 it
    // must be refused.
    for (int16_t extra : {int16_t(3), int16_t(4)}) {
        std::unique_ptr<CCardDoc> card = NewCard(PROJECT_CARD, 1);
        ASSERT_TRUE(card);
        // These two stand for the objects of the left and right inside halves. In the older
        // numbering group 2 is an inside half, not the back.
        AddToPanel(card.get(), 1, RECT{1000, 10000, 3000, 12000});
        AddToPanel(card.get(), 2, RECT{8000, 10000, 9000, 12000});
        const RECT backRect{9000, 1000, 12000, 4000};
        // A group takes its starting rectangle through the creation parameter, while the plain
        // rectangles here pass 0 and are placed afterwards.
        auto* back = static_cast<CGroupObject*>(card->GetDatabase()->CreateObjectOfType(OBJECT_GROUP, LPARAM(&backRect)));
        ASSERT_TRUE(back);
        back->m_common.m_memberNumber = extra;
        // Page 0 is chosen first so that the current list taken next is that of the sheet holding
        // the other groups.
        card->GotoPageIndex(0, FALSE);
        card->GetCurrentObjectList()->AddTail(back);
        auto* onBack = static_cast<CPlacedObject*>(card->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
        onBack->SetRect(9500, 1500, 11000, 3000);
        // The member is added without SetMemberPanels, so its panel number has to be put right
        // when the card is opened.
        back->AddMember(onBack);
        back->UpdateBounds(TRUE);
        // Variant 0 is what the older card carries here. After opening, the record must read 1.
        card->GetDirectory()->m_variant = 0;
        MarkRecordChanged(card->GetDirectory());
        card->SetModifiedFlag(TRUE);
        const std::string path = "P:\\USER001\\PROJECTS\\OLDER.ORV";
        ASSERT_TRUE(card->DoSave(path.c_str(), TRUE));
        card.reset();

        std::unique_ptr<COrvDoc> doc = OpenDocument(DosPathToHost(path), PROJECT_CARD);
        if (extra == 4) {
            EXPECT_EQ(doc, nullptr) << "a panel number of 4 is no older card";
            continue;
        }
        ASSERT_TRUE(doc);
        auto* opened = static_cast<CCardDoc*>(doc.get());
        EXPECT_EQ(opened->GetDirectory()->m_variant, 1);
        std::vector<int16_t> panels;
        int count = 0;
        for (CPageObject* o = opened->GetCurrentObjectList()->First(); o; o = o->Next(), ++count)
            panels.push_back(o->m_common.m_memberNumber);
        // Four groups were saved and three remain: the one numbered 2 was joined into panel 1, and
        // the one numbered 3 became panel 2.
        EXPECT_EQ(count, 3);
        // Sorted because the order of the groups in the list does not matter here, only that each
        // panel number occurs once.
        std::sort(panels.begin(), panels.end());
        EXPECT_EQ(panels, std::vector<int16_t>({0, 1, 2}));
        int insideMembers = 0;
        for (CPageObject* m = opened->GetPanelGroup(1)->m_members.First(); m; m = m->Next(), ++insideMembers) {
            EXPECT_EQ(m->m_common.m_memberNumber, 1);
            EXPECT_EQ(m->m_common.m_layoutRecord, -2);
        }
        // One member comes from each former half, so joining them lost nothing.
        EXPECT_EQ(insideMembers, 2);
        CPageObject* backMember = opened->GetPanelGroup(2)->m_members.First();
        ASSERT_TRUE(backMember);
        EXPECT_EQ(backMember->m_common.m_memberNumber, 2);
        // Renumbering the back must not move what is on it.
        EXPECT_EQ(Rect(static_cast<CPlacedObject*>(backMember)), std::vector<long>({9500, 1500, 11000, 3000}));
    }
}

TEST_F(CardTest, AStoredLayoutOutsideTheTwoFoldsKeepsTheFirstAndOpens)
{
    std::unique_ptr<CCardDoc> card = NewCard(PROJECT_NOTE_CARD, 2);
    ASSERT_TRUE(card);
    // 7 is no known fold. Opening a file is more lenient here than making a new card, which
    // refuses such a layout.
    card->GetDirectory()->m_variant = 7;
    MarkRecordChanged(card->GetDirectory());
    card->SetModifiedFlag(TRUE);
    const std::string path = "P:\\USER001\\PROJECTS\\ODD.ORV";
    ASSERT_TRUE(card->DoSave(path.c_str(), TRUE));
    card.reset();
    std::unique_ptr<COrvDoc> doc = OpenDocument(DosPathToHost(path), PROJECT_NOTE_CARD);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetProjectInfo().m_type, PROJECT_NOTE_CARD);
    EXPECT_EQ(doc->GetProjectInfo().m_variant, 1);
    // The last panel's group must be attached too, so the card is usable in the first layout
    // although it was made in the second.
    EXPECT_TRUE(static_cast<CCardDoc*>(doc.get())->GetPanelGroup(2));
}

}  // namespace

namespace {

using NewsletterTest = DocumentTest;

TEST_F(NewsletterTest, NextPageStaysEnabledOnTheLastPage)
{
    std::unique_ptr<COrvDoc> doc = NewDocument(PROJECT_NEWSLETTER);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->InsertPage(-1));
    ASSERT_EQ(doc->GetPageCount(), 2);
    // Goes to the first page explicitly, so the steps below do not depend on which page is current
    // after the insertion.
    doc->GotoPageIndex(0, FALSE);
    EXPECT_TRUE(doc->CanGoToNextPage());
    doc->GoToNextPage();
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    // On the last page the command asks for more pages; with no main window nothing moves.
    EXPECT_TRUE(doc->CanGoToNextPage());
    doc->GoToNextPage();
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    // The page count is checked as well as the index, since the command must not add a page by
    // itself in this case.
    EXPECT_EQ(doc->GetPageCount(), 2);
    // Other types stop at their last page.
    std::unique_ptr<COrvDoc> poster = NewDocument(PROJECT_POSTER);
    ASSERT_TRUE(poster);
    // A new poster has one page, so it is on its last page from the start.
    EXPECT_FALSE(poster->CanGoToNextPage());
}

}  // namespace
