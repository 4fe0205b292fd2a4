// The project type picker from the program's own resources, over templates of every type:
// what it preselects from the settings, what OK writes back, its buttons, and its look.
#include "app/newproject/projecttypedialog.h"

#include "app/core/newprojectsettings.h"
#include "platform/winframework/afxdoc.h"
#include "platform/winframework/winapp.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The templates in the order the application makes them, with their new-file names.
struct TypeName {
    INT16 type;
    const char* name;
};
constexpr TypeName kTypes[] = {
    {PROJECT_POSTER, "Poster"},          {PROJECT_CARD, "Greeting Card"},    {PROJECT_HALF_FOLD_CARD, "Half-Fold Card"},
    {PROJECT_BANNER, "Banner"},          {PROJECT_CALENDAR, "Calendar"},     {PROJECT_LABELS, "Labels"},
    {PROJECT_ENVELOPE, "Envelope"},      {PROJECT_BUSINESS_CARDS, "Business Cards"},
    {PROJECT_CERTIFICATE, "Certificate"}, {PROJECT_NOTE_CARD, "Note Card"},  {PROJECT_FAX_COVER, "Fax Cover"},
    {PROJECT_STATIONERY, "Stationery"},  {PROJECT_NEWSLETTER, "Newsletter"}, {PROJECT_BROCHURE, "Brochure"},
};

// Runs the type picker over a set of document templates built here. SetUp makes one template for
// each entry of kTypes; a test passes borrowed pointers from List and its settings to the dialog,
// lets scripted keys and clicks play inside RunModal, and then has ApplyTo write type, variant,
// paper and template back. The templates must outlive each dialog, so the fixture owns them.
class ProjectTypeDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        for (const TypeName& t : kTypes) {
            // The resource id carries the project type: GetTemplateProjectType gets the type back
            // from the template in TemplateOf. The three null arguments are the document, frame
            // and view classes, which are not needed because no test here creates a document.
            auto docTemplate = std::make_unique<CMultiDocTemplate>(TemplateResourceOfProjectType(t.type), nullptr,
                                                                   nullptr, nullptr);
            // Document strings are separated by newlines, and the third is the new-file name,
            // which the picker lists. For the poster this gives an empty first part, then Poster,
            // then Poster. The leading CString makes the + signs join strings; two plain char
            // pointers cannot be added.
            docTemplate->m_strDocStrings = CString("\n") + t.name + "\n" + t.name;
            templates.push_back(std::move(docTemplate));
        }
    }
    // Raw pointers in kTypes order, still owned by the fixture.
    std::vector<CDocTemplate*> List() const
    {
        std::vector<CDocTemplate*> list;
        for (const auto& t : templates)
            list.push_back(t.get());
        return list;
    }
    // Null if no template has the type.
    CDocTemplate* TemplateOf(INT16 type) const
    {
        for (const auto& t : templates)
            if (GetTemplateProjectType(t.get()) == type)
                return t.get();
        return nullptr;
    }
    static std::string SelectedText(HWND dlg)
    {
        HWND list = GetDlgItem(dlg, CProjectTypeDialog::IDC_TYPES);
        const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
        char text[64] = {};
        // LB_GETCURSEL gives LB_ERR, which is -1, when no line is chosen; the text then stays
        // empty. LB_GETTEXT takes no buffer size, so a name may have at most 63 characters; the
        // longest here has 14.
        if (index >= 0)
            SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    static std::string NextText(HWND dlg) { return Text(GetDlgItem(dlg, IDOK)); }
    void ClickLine(HWND dlg, int index, bool twice = false)
    {
        HWND list = GetDlgItem(dlg, CProjectTypeDialog::IDC_TYPES);
        RECT r{};
        // The item rectangle is in the list's client coordinates, so At turns its middle into the
        // screen point the driver clicks. The line has to be in view for the click to land on it.
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        POINT p = TestDriver::At(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (twice)
            driver.DoubleClick(p);
        else
            driver.Click(p);
    }

    // Owns what List and TemplateOf hand out; it goes with the fixture, after the dialogs local to
    // a test are gone.
    std::vector<std::unique_ptr<CMultiDocTemplate>> templates;
};

TEST_F(ProjectTypeDialogTest, PreselectsTheLastTypeAndWritesTheVariantAndPaperTheTypeImplies)
{
    struct Case {
        INT16 type, variant, paper;          // the settings before
        const char* selected;                // the line shown chosen
        INT16 newType, newVariant, newPaper;  // after OK
        const char* next;
    };
    // The cards keep the variant they came with, and the brochure keeps its own within 2 to 4: 9
    // becomes 4 and -3 becomes 2. The other types go back to variant 0, as business cards do from
    // 3. Paper does not follow the old value: banner, envelope and business cards get 1, the rest
    // here 0, even from 7 or -1. Of these rows just the banner offers Finish.
    const Case cases[] = {
        {PROJECT_HALF_FOLD_CARD, 2, 1, "Half-Fold Card", PROJECT_HALF_FOLD_CARD, 2, 0, "&Next >"},
        {PROJECT_CARD, 1, 1, "Greeting Card", PROJECT_CARD, 1, 0, "&Next >"},
        {PROJECT_NOTE_CARD, 2, 0, "Note Card", PROJECT_NOTE_CARD, 2, 0, "&Next >"},
        {PROJECT_BROCHURE, 4, 1, "Brochure", PROJECT_BROCHURE, 4, 0, "&Next >"},
        {PROJECT_BROCHURE, 9, 0, "Brochure", PROJECT_BROCHURE, 4, 0, "&Next >"},   // beyond four panels
        {PROJECT_BROCHURE, -3, 0, "Brochure", PROJECT_BROCHURE, 2, 0, "&Next >"},  // below two
        {PROJECT_BANNER, 0, 0, "Banner", PROJECT_BANNER, 0, 1, "Finish"},
        {PROJECT_ENVELOPE, 0, 0, "Envelope", PROJECT_ENVELOPE, 0, 1, "&Next >"},
        {PROJECT_BUSINESS_CARDS, 3, 0, "Business Cards", PROJECT_BUSINESS_CARDS, 0, 1, "&Next >"},
        {PROJECT_CALENDAR, 2, 1, "Calendar", PROJECT_CALENDAR, 0, 0, "&Next >"},
        {99, 2, 7, "Poster", PROJECT_POSTER, 0, 0, "&Next >"},  // no such type: the first line
        {0, 0, -1, "Poster", PROJECT_POSTER, 0, 0, "&Next >"},
    };
    for (const Case& c : cases) {
        // The variant is part of the trace because the brochure has three rows.
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.variant));
        CNewProjectSettings settings;
        settings.m_type = c.type;
        settings.m_layoutVariant = c.variant;
        settings.m_paperIndex = c.paper;
        CProjectTypeDialog dialog(List(), settings);
        std::string selected, next;
        Script({[&](HWND dlg) {
            selected = SelectedText(dlg);
            next = NextText(dlg);
            // The texts are read first, since Return closes the dialog on the preselected line.
            driver.Key(VK_RETURN);
        }});
        ASSERT_EQ(dialog.RunModal(), IDOK);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(next, c.next);
        dialog.ApplyTo(settings);
        EXPECT_EQ(settings.m_type, c.newType);
        EXPECT_EQ(settings.m_layoutVariant, c.newVariant);
        EXPECT_EQ(settings.m_paperIndex, c.newPaper);
        // Compares addresses: the settings must point at the very template from the list.
        EXPECT_EQ(settings.m_pTemplate, TemplateOf(c.newType));
    }
}

TEST_F(ProjectTypeDialogTest, TheUserChoosesByKeysAndClicksAndTheButtonFollowsTheChoice)
{
    CNewProjectSettings settings;
    settings.m_type = PROJECT_HALF_FOLD_CARD;
    settings.m_layoutVariant = 2;
    std::vector<std::string> seen;
    Script({[&](HWND dlg) {
                // Home goes to the poster; Down three times to the banner.
                driver.Key(VK_HOME);
                driver.Key(VK_DOWN);
                driver.Key(VK_DOWN);
                driver.Key(VK_DOWN);
            },
            [&](HWND dlg) {
                // Records the outcome of the step before, then makes the next move; read in the
                // same step as the keys, the texts could still be the old ones.
                seen.push_back(SelectedText(dlg) + ":" + NextText(dlg));
                ClickLine(dlg, 6);  // the envelope
            },
            [&](HWND dlg) {
                seen.push_back(SelectedText(dlg) + ":" + NextText(dlg));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CBackdropDialog::IDC_BACK)));
                ClickLine(dlg, 0, true);  // a double click on the poster chooses it
            }});
    // ApplyTo is not called for this run, so the settings still name the half-fold card when the
    // next dialog is built from them.
    ASSERT_EQ(CProjectTypeDialog(List(), settings).RunModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"Banner:Finish", "Envelope:&Next >"}));

    // The same choices, taken: the envelope by its line and Next.
    CProjectTypeDialog dialog(List(), settings);
    Script({[&](HWND dlg) { ClickLine(dlg, 6); },
            [&](HWND dlg) {
                RECT next{};
                GetWindowRect(GetDlgItem(dlg, IDOK), &next);
                driver.Click(POINT{(next.left + next.right) / 2, (next.top + next.bottom) / 2});
            }});
    ASSERT_EQ(dialog.RunModal(), IDOK);
    dialog.ApplyTo(settings);
    EXPECT_EQ(settings.m_type, PROJECT_ENVELOPE);
    EXPECT_EQ(settings.m_layoutVariant, 0);
    EXPECT_EQ(settings.m_paperIndex, 1);

    // Choosing a poster instead of the half-fold card: layout 0 and paper 0.
    settings.m_type = PROJECT_HALF_FOLD_CARD;
    // Variant 2 and paper 1 are both wrong for a poster, so the zeros checked below show that
    // ApplyTo replaced them.
    settings.m_layoutVariant = 2;
    settings.m_paperIndex = 1;
    CProjectTypeDialog poster(List(), settings);
    // A double click both selects the line and ends the dialog with IDOK, so no second step is
    // needed.
    Script({[&](HWND dlg) { ClickLine(dlg, 0, true); }});
    ASSERT_EQ(poster.RunModal(), IDOK);
    poster.ApplyTo(settings);
    EXPECT_EQ(settings.m_type, PROJECT_POSTER);
    EXPECT_EQ(settings.m_layoutVariant, 0);
    EXPECT_EQ(settings.m_paperIndex, 0);
}

TEST_F(ProjectTypeDialogTest, CancelLeavesTheChoiceUnmadeAndUnnamedTemplatesAreNotListed)
{
    // A template without a new-file name (as the program's scratch template) is not offered.
    CMultiDocTemplate unnamed(TemplateResourceOfProjectType(PROJECT_NEWSLETTER), nullptr, nullptr, nullptr);
    // Nothing follows the second newline, so the third part, the new-file name, is empty.
    unnamed.m_strDocStrings = "\nScratch\n";
    std::vector<CDocTemplate*> list = List();
    list.insert(list.begin() + 3, &unnamed);
    CNewProjectSettings settings;
    settings.m_type = PROJECT_NEWSLETTER;
    CProjectTypeDialog dialog(list, settings);
    LRESULT count = 0;
    std::string selected;
    Script({[&](HWND dlg) {
        count = SendDlgItemMessage(dlg, CProjectTypeDialog::IDC_TYPES, LB_GETCOUNT, 0, 0);
        selected = SelectedText(dlg);
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(dialog.RunModal(), IDCANCEL);
    // 15 templates go in and 14 lines come out.
    EXPECT_EQ(count, 14);
    EXPECT_EQ(selected, "Newsletter");
    // A line was selected, yet after Cancel it does not count as chosen.
    EXPECT_EQ(dialog.GetChosenTemplate(), nullptr);
}

TEST_F(ProjectTypeDialogTest, TheFirstUseTipIsAskedForOnceADialog)
{
    struct Tip {
        WPARAM topic;
        LPARAM colour;
    };
    // Static because a lambda used as a window procedure cannot capture; cleared below so that a
    // repeated run in the same process starts from none.
    static std::vector<Tip> tips;
    tips.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ORV_FIRSTUSETIP)
            tips.push_back({w, l});
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "TipListener";
    RegisterClass(&wc);
    CWinApp app("ORV");
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, "TipListener", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, HWND(),
                              HMENU()));
    // The listener window becomes the application's main window, where the tip message is expected
    // to arrive.
    app.m_pMainWnd = &main;
    CNewProjectSettings settings;
    CProjectTypeDialog dialog(List(), settings);
    // The same object runs twice, so a tip asked for on every opening would give two entries.
    for (int run = 0; run < 2; ++run) {
        Script({[&](HWND) { driver.Key(VK_ESCAPE); }});
        EXPECT_EQ(dialog.RunModal(), IDCANCEL);
        // Lets messages still waiting in the queue reach the listener before the count is checked.
        driver.RunUntilIdle();
    }
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].topic, kTipProjectType);
    EXPECT_EQ(static_cast<COLORREF>(tips[0].colour), kNewProjectBackdrop);
    // A new object asks again, which shows that the once-only rule holds for a dialog object and
    // not for the whole program.
    CProjectTypeDialog another(List(), settings);
    Script({[&](HWND) { driver.Key(VK_ESCAPE); }});
    another.RunModal();
    driver.RunUntilIdle();
    EXPECT_EQ(tips.size(), 2u);
    // The order matters: the application must let go of the window before it is destroyed, and a
    // window class can be unregistered only when no window of it is left.
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
    UnregisterClass("TipListener", HINSTANCE());
}

TEST_F(ProjectTypeDialogTest, LooksAsAUserSeesIt)
{
    CNewProjectSettings settings;
    settings.m_type = PROJECT_CARD;
    const std::string shot = files.Picture("project_type_dialog.png");
    Script({[&](HWND dlg) {
        EXPECT_TRUE(TestDriver::Screenshot(dlg, shot));
        driver.Key(VK_ESCAPE);
    }});
    // The turn kept by CBackdropDialog is not tied to one dialog object, so it is set back here;
    // otherwise the shot could depend on which dialogs ran before.
    CBackdropDialog::RestartPictureTurns();
    CProjectTypeDialog(List(), settings).RunModal();
    orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/newproject/fixtures/project_type_dialog.png");
}

}  // namespace
