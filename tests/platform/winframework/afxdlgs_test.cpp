// The framework's file dialog: the derived class sees the dialog through its virtuals
// (initialisation, file-OK verdict, list-selection notices), and a folder chooser built
// on it the way the program builds one keeps its edit on the folder being browsed.
#include "tests/platform/commdlg/commdlg_fixture.h"

#include "platform/winframework/afxdlgs.h"
#include "platform/winframework/winapp.h"

using namespace cdtest;

namespace {

// The program's folder chooser in small: the edit follows the folder browsed (the
// initial path first); OK accepts only a folder that exists.
class FolderChooser : public CFileDialog {
public:
    explicit FolderChooser(std::string initial)
        : CFileDialog(TRUE, nullptr, "dummy",
                      OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_NOVALIDATE | OFN_NOTESTFILECREATE),
          m_path(std::move(initial))
    {
        m_ofn.hInstance = AfxGetResourceHandle();
        m_ofn.lpTemplateName = MAKEINTRESOURCE(30810);
        m_pending = !m_path.empty();
        if (m_pending)
            m_ofn.lpstrInitialDir = m_path.c_str();
    }
    BOOL OnInitDialog() override
    {
        ++inits;
        CFileDialog::OnInitDialog();
        SendDlgItemMessage(1200, EM_LIMITTEXT, 255, 0);
        return TRUE;
    }
    void OnLBSelChangedNotify(UINT, UINT, UINT) override
    {
        char label[257] = {};
        if (m_pending) {
            m_pending = false;
            SetDlgItemText(1200, m_path.c_str());
        } else {
            GetDlgItemText(1088, label, sizeof label);
            SetDlgItemText(1200, label);
        }
        char now[257] = {};
        GetDlgItemText(1200, now, sizeof now);
        editTrail.push_back(now);
    }
    BOOL OnFileNameOK() override
    {
        char typed[257] = {};
        GetDlgItemText(1200, typed, sizeof typed);
        m_path = typed;
        WORD attributes = 0;
        m_result = _dos_getfileattr(typed, &attributes) == 0 && (attributes & _A_SUBDIR);
        if (!m_result)
            SendDlgItemMessage(1200, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        ++oks;
        return m_result ? FALSE : TRUE;
    }

    std::string m_path;
    bool m_pending = false;
    bool m_result = false;
    int inits = 0, oks = 0;
    std::vector<std::string> editTrail;
};

class FrameworkFileDialogTest : public CommDlgTest {
protected:
    void SetUp() override
    {
        CommDlgTest::SetUp();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(LoadScript(kFolderTemplate));
    }
    void TearDown() override
    {
        AfxSetResourceHandle(previous);
        CommDlgTest::TearDown();
    }
    HINSTANCE previous;
};

TEST_F(FrameworkFileDialogTest, TheFrameworkFilterAndAnswersComeThroughItsAccessors)
{
    CFileDialog dlg(FALSE, "bmp", "C:\\ORV\\COVER", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "Bitmap Files (*.BMP)|*.bmp|All Files (*.*)|*.*||");
    std::vector<std::string> types;
    std::string edit;
    ScriptedMessageBoxes boxes({IDYES});
    Script({[&](HWND h) {
        types = Items(h, CDC_CMB1, true);
        edit = Text(h, CDC_EDT1);
        driver.Key(VK_RETURN);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(types, (std::vector<std::string>{"Bitmap Files (*.BMP)", "All Files (*.*)"}));
    EXPECT_EQ(edit, "COVER");
    ASSERT_EQ(boxes.Shown().size(), 1u);  // COVER.bmp exists: asked before replacing
    EXPECT_EQ(std::string(dlg.GetPathName()), "C:\\ORV\\COVER.bmp");
    EXPECT_EQ(std::string(dlg.GetFileName()), "COVER.bmp");
    EXPECT_EQ(std::string(dlg.GetFileExt()), "bmp");
    EXPECT_EQ(std::string(dlg.GetFileTitle()), "COVER");
    EXPECT_FALSE(dlg.m_hWnd);
}

// The folder a derived dialog reads is the one the dialog shows, also one reached by a host
// path that no drive maps (the working directory stays on drive C then); after the dialog
// it is the chosen file's.
TEST_F(FrameworkFileDialogTest, TheFolderPathIsTheShownOneAndThenTheChosenFilesFolder)
{
    const std::string host = (root / "home/Pictures").string();
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
    std::vector<std::string> seen;
    auto enter = [&](HWND) { driver.Key(VK_RETURN); };
    Script({[&](HWND) { seen.emplace_back(dlg.GetFolderPath()); },
            [&](HWND h) { Type(h, CDC_EDT1, "C:\\ORV\\ART"); }, enter,
            [&](HWND h) {
                seen.emplace_back(dlg.GetFolderPath());
                Type(h, CDC_EDT1, host);
            },
            enter,
            [&](HWND h) {
                seen.emplace_back(dlg.GetFolderPath());
                Type(h, CDC_EDT1, "SUN.BMP");
            },
            enter});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\ORV", "C:\\ORV\\ART", host}));
    EXPECT_EQ(std::string(dlg.GetPathName()), host + "/SUN.BMP");
    EXPECT_EQ(std::string(dlg.GetFolderPath()), host);

    // After a dialog, from the answer: a root keeps its separator.
    struct Case {
        const char* answer;
        const char* folder;
    };
    for (const Case& c : {Case{"C:\\ORV\\COVER.BMP", "C:\\ORV"}, Case{"C:\\COVER.BMP", "C:\\"},
                          Case{"/srv/pictures/sun.bmp", "/srv/pictures"}, Case{"/sun.bmp", "/"},
                          Case{"COVER.BMP", ""}}) {
        CFileDialog after(TRUE, nullptr, c.answer);
        EXPECT_EQ(std::string(after.GetFolderPath()), c.folder) << c.answer;
    }
}

TEST_F(FrameworkFileDialogTest, TheFolderChooserFollowsTheBrowsedFolderAndAcceptsOnlyAFolder)
{
    FolderChooser dlg("C:\\ORV");
    std::string afterBrowse;
    bool stayed = false;
    Script({[&](HWND h) { DoubleClickItem(h, CDC_LST2, IndexOf(h, CDC_LST2, "ART")); },
            [&](HWND h) {
                afterBrowse = Text(h, 1200);
                Type(h, 1200, "C:\\ORV\\NOPE");
            },
            [&](HWND h) { driver.Key(VK_RETURN); },
            [&](HWND h) {
                stayed = IsWindowVisible(h) != 0;
                Type(h, 1200, "C:\\ORV\\USER001");
            },
            [&](HWND h) { driver.Key(VK_RETURN); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.oks, 2);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(afterBrowse, "C:\\ORV\\ART");
    // The first notice put the initial path in; then the edit followed the label.
    ASSERT_GE(dlg.editTrail.size(), 2u);
    EXPECT_EQ(dlg.editTrail.front(), "C:\\ORV");
    EXPECT_EQ(dlg.m_path, "C:\\ORV\\USER001");
    EXPECT_TRUE(dlg.m_result);
}

}  // namespace
