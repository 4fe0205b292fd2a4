// A project of the program as the panel snapshot and the layout chooser see it: the snapshot
// of its current panel shows what lies on it, and the chooser offers the layouts of the lists
// the project's type names, for a text frame, another object or copies.
#include "tests/app/support/program_fixture.h"

#include "app/document/projectdocs.h"

#include "app/core/resourcestring.h"
#include "app/dialogs/layoutchooser.h"
#include "app/document/projectdocs.h"
#include "app/projectsources.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "storage/documentdatabase.h"
#include "tests/support/png_fixture.h"
#include "view/snapshot/panelsnapshot.h"

#include <cstdio>
#include <fstream>

namespace {

class ProjectSourceTest : public ::testing::Test, public ProgramFixture {
protected:
    // A new project of the type made through File New, with a rectangle over the middle half
    // of its current panel when asked.
    COrvDoc* NewWithRectangle(INT16 type, bool rectangle)
    {
        NewProject(type);
        COrvDoc* doc = ActiveProject();
        if (!doc || !rectangle)
            return doc;
        // A card is edited a panel at a time: its front.
        if (auto* card = dynamic_cast<CCardDoc*>(doc))
            card->SetCurrentPanel(0);
        RECT panel{};
        doc->GetPanelBounds(&panel, -1);
        const LONG w = panel.right - panel.left, h = panel.bottom - panel.top;
        auto* object = static_cast<CPlacedObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
        if (!object)
            return nullptr;
        object->SetRect(panel.left + w / 4, panel.top + h / 4, panel.left + 3 * w / 4, panel.top + 3 * h / 4);
        doc->GetCurrentObjectList()->AddTail(object);
        return doc;
    }
    static BYTE IndexAt(const CHugeBuffer& buffer, int x, int y)
    {
        const auto& h = *reinterpret_cast<const BITMAPINFOHEADER*>(buffer.GetBlock());
        const int stride = (h.biWidth + 3) & ~3;
        return buffer.GetData()[(h.biHeight - 1 - y) * stride + x];
    }
};

// The snapshot of a poster with a rectangle over the middle half of its page: white outside
// the rectangle, the rectangle's drawing inside it; of an empty poster: white all over.
TEST_F(ProjectSourceTest, TheSnapshotOfTheCurrentPanelShowsWhatLiesOnIt)
{
    constexpr BYTE kWhite = 255;
    ASSERT_TRUE(Start());
    for (bool rectangle : {true, false}) {
        SCOPED_TRACE(rectangle ? "a rectangle" : "empty");
        COrvDoc* doc = NewWithRectangle(PROJECT_POSTER, rectangle);
        ASSERT_TRUE(doc);
        CProjectSnapshotSource source(*doc);
        CHugeBuffer buffer;
        // Letter paper, 8.5 by 11 inches, into at most 85 by 110 pixels.
        ASSERT_EQ(RenderPanelSnapshot(&buffer, MAKELONG(85, 110), source), 1);
        const auto& header = *reinterpret_cast<const BITMAPINFOHEADER*>(buffer.GetBlock());
        ASSERT_EQ(header.biWidth, 85);
        ASSERT_EQ(header.biHeight, 110);
        int outside = 0, inside = 0;
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 85; ++x) {
                const bool in = x >= 20 && x < 65 && y >= 26 && y < 84;
                const bool ink = IndexAt(buffer, x, y) != kWhite;
                (in ? inside : outside) += ink ? 1 : 0;
            }
        EXPECT_EQ(outside, 0);
        if (rectangle)
            EXPECT_GT(inside, 0);
        else
            EXPECT_EQ(inside, 0);
        app->CloseAllDocuments(TRUE);
        Idle();
    }
}

// The layout lists a type names, as the chooser shows them over a project's selected
// rectangle: the poster's and the card's, for another object and for copies; without a
// selection the chooser shows nothing.
TEST_F(ProjectSourceTest, TheChooserReadsTheListsTheProjectsTypeNames)
{
    ASSERT_TRUE(Start());
    // Strings 26 to 31 name files of the test's own, one layout each, called after the string.
    std::string script = "STRINGTABLE\nBEGIN\n  22256, \"No layout\"\n  22348, \"No copies\"\n";
    for (int id = 26; id <= 31; ++id) {
        const std::string file = dir.File("list" + std::to_string(id) + ".txt");
        std::ofstream(file) << "List " << id << "\n0 0 0 1000 1000.\n";
        script += "  " + std::to_string(id) + ", \"" + file + "\"\n";
    }
    script += "END\n";
    const auto compiled = orv::res::CompileScriptText(script, "lists.rc");
    const std::string bundle = dir.File("lists.res");
    std::ofstream(bundle, std::ios::binary)
        .write(reinterpret_cast<const char*>(compiled.bundle.data()), std::streamsize(compiled.bundle.size()));
    HINSTANCE lists = LoadResourceBundleFile(bundle);
    ASSERT_TRUE(lists) << LastResourceLibraryError();

    struct Case {
        INT16 type;
        BOOL copies;
        std::vector<std::string> lines;
    } cases[] = {
        {PROJECT_POSTER, FALSE, {"No layout", "List 30"}},
        {PROJECT_POSTER, TRUE, {"No copies", "List 31"}},
        {PROJECT_CARD, FALSE, {"No layout", "List 27"}},
        {PROJECT_CARD, TRUE, {"No copies", "List 28"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.copies ? " copies" : ""));
        COrvDoc* doc = NewWithRectangle(c.type, true);
        ASSERT_TRUE(doc);
        CPageObject* selected = doc->GetFirstObject();
        ASSERT_TRUE(selected);
        CProjectLayoutSource source(*doc, selected);
        std::vector<std::string> lines;
        ScriptModalDialogs({[&](HWND h) {
            HWND list = ::GetDlgItem(h, CLayoutChooserDialog::IDC_LAYOUTS);
            for (LRESULT i = 0; i < ::SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
                char text[128] = {};
                ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                lines.emplace_back(text);
            }
            if (c.type == PROJECT_CARD && !c.copies)
                TestDriver::Screenshot(h, dir.Picture("program_layout_chooser.png"));
            driver.Key(VK_ESCAPE);
        }});
        SetResourceLibrary(lists);
        const int result = CLayoutChooserDialog(source, c.copies, Frame()).RunChooser();
        SetResourceLibrary(AfxGetResourceHandle());
        SetModalDialogHook(nullptr);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(lines, c.lines);
        // Nothing selected: nothing to lay out, and nothing shown.
        CProjectLayoutSource none(*doc, nullptr);
        SetResourceLibrary(lists);
        EXPECT_EQ(CLayoutChooserDialog(none, c.copies, Frame()).RunChooser(), CLayoutChooserDialog::kNotShown);
        SetResourceLibrary(AfxGetResourceHandle());
        app->CloseAllDocuments(TRUE);
        Idle();
    }
    orvtest::ExpectPngMatchesFixture(dir.Picture("program_layout_chooser.png"),
                                     std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/layout_chooser.png");
    FreeResourceLibrary(lists);
}

}  // namespace
