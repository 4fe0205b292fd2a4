// The print and print setup dialogs over the printer list: the default printer's
// blocks, page range and copies through the controls, the setup dialog from the Setup
// button, bad entries, bad blocks, custom templates and the framework's CPrintDialog.
#include "platform/gdi/printers.h"
#include "tests/platform/commdlg/commdlg_fixture.h"

#include "platform/winframework/afxdlgs.h"
#include "platform/kernel/memory.h"

#include <cmath>
#include <cstring>
#include <ostream>

using namespace cdtest;
using namespace orv::commdlg;

namespace {

// Runs the print and print setup dialogs against a replaceable printer list and checks what comes
// back in the caller's PRINTDLG. The dialogs are modal, so a test hands over its steps with Script
// before calling PrintDlg, and a step receives the dialog that is then open. The chosen printer
// and settings return as two global memory blocks, hDevNames and hDevMode, with a device context
// on request. The caller owns them: TearDown frees the blocks in pd, and tests free whatever else
// they obtain. CapsFor works out the page that a device mode describes, to compare with a real
// context.
class TwoQueues : public PrinterList {
public:
    std::vector<Printer> Printers() override
    {
        // Office Laser is marked as the default. The PDF printer is not listed here, yet the setup
        // dialog still offers it.
        return {Printer{"Office Laser", "CUPS", "office", true}, Printer{"Photo", "CUPS", "photo", false}};
    }
};

class PrintDialogTest : public CommDlgTest {
protected:
    void SetUp() override
    {
        CommDlgTest::SetUp();
        pd = PRINTDLG{};
        pd.Flags = PD_ALLPAGES | PD_NOSELECTION | PD_HIDEPRINTTOFILE;
        // The limits 1 to 12 are the numbers that the refusal messages quote later.
        pd.nMinPage = 1;
        pd.nMaxPage = 12;
        pd.nFromPage = 1;
        pd.nToPage = 12;
        pd.nCopies = 1;
    }
    void TearDown() override
    {
        // A block is set only if a call succeeded or a test put one there, so null handles are
        // skipped.
        for (HGLOBAL h : {pd.hDevMode, pd.hDevNames})
            if (h)
                GlobalFree(h);
        // Takes the test's printer list out again, so that the next test does not see its
        // printers.
        SetPrinterList(nullptr);
        CommDlgTest::TearDown();
    }
    // Does not wait for the click to take effect, so its result has to be checked in a later step.
    void ClickControl(HWND dlg, int id)
    {
        HWND c = GetDlgItem(dlg, id);
        RECT r;
        GetClientRect(c, &r);
        driver.Click(TestDriver::At(c, r.right / 2, r.bottom / 2));
    }
    DevNames Names() const
    {
        DevNames n;
        EXPECT_TRUE(ReadDevNames(pd.hDevNames, n));
        return n;
    }
    // Copies the settings out while the block is locked, so the caller gets a value that does not
    // depend on the lock.
    DEVMODE Mode() const
    {
        DEVMODE m;
        const void* p = GlobalLock(pd.hDevMode);
        EXPECT_NE(p, nullptr);
        if (p)
            std::memcpy(&m, p, sizeof m);
        GlobalUnlock(pd.hDevMode);
        return m;
    }
    PRINTDLG pd;
};

TEST_F(PrintDialogTest, TheDefaultsNameThePdfPrinterWithoutShowingAnything)
{
    // Replaces the fixture's flags: the call is to fill both blocks with the default printer and
    // open no dialog.
    pd.Flags = PD_RETURNDEFAULT;
    bool shown = false;
    // If a dialog did open, this notes it and closes it at once, so the test would fail and not
    // hang.
    SetModalDialogHook([&](HWND h) {
        shown = true;
        EndDialog(h, IDCANCEL);
    });
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    SetModalDialogHook(nullptr);
    EXPECT_FALSE(shown);
    DevNames n = Names();
    EXPECT_EQ(n.device, "print to PDF file");
    EXPECT_EQ(n.driver, "PDFFILE");
    EXPECT_EQ(n.output, "FILE:");
    EXPECT_TRUE(n.isDefault);
    DEVMODE m = Mode();
    EXPECT_STREQ(m.dmDeviceName, "print to PDF file");
    EXPECT_EQ(m.dmOrientation, DMORIENT_PORTRAIT);
    // The PDF printer's own default paper, as the drawing library describes it.
    EXPECT_EQ(m.dmPaperSize, gdi::FindPrinter(gdi::kPdfPrinterName)->defaults.dmPaperSize);
    EXPECT_EQ(m.dmSize, sizeof(DEVMODE));
    // Asking again with the blocks in hand is refused and leaves them alone.
    HGLOBAL names = pd.hDevNames;
    // The defaults are given just to a record without blocks, and this one still holds those from
    // the first call.
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
    EXPECT_EQ(pd.hDevNames, names);
}

TEST_F(PrintDialogTest, APageRangeAndCopiesTypedComeBackInTheRecord)
{
    // The starting values are the opposite of what is expected, so a step that never ran makes the
    // test fail.
    bool allChecked = false, selectionEnabled = true, toFileShown = true;
    std::string from, to, copies, printer;
    bool pagesAfterTyping = false;
    // Typed keys are handled after a step ends, which is why reading the effect of one edit is
    // left to the next step.
    Script({[&](HWND h) {
                allChecked = IsDlgButtonChecked(h, CDC_RAD1) == BST_CHECKED;
                selectionEnabled = IsWindowEnabled(GetDlgItem(h, CDC_RAD2));
                toFileShown = IsWindowVisible(GetDlgItem(h, CDC_CHX1));
                from = Text(h, CDC_EDT1);
                to = Text(h, CDC_EDT2);
                copies = Text(h, CDC_EDT3);
                printer = Text(h, CDC_STC1);
                Shot(h, "print");
                Type(h, CDC_EDT1, "3");
            },
            [&](HWND h) {
                // Nobody clicked Pages; typing in the From edit selected it.
                pagesAfterTyping = IsDlgButtonChecked(h, CDC_RAD3) == BST_CHECKED;
                Type(h, CDC_EDT2, "5");
            },
            [&](HWND h) { Type(h, CDC_EDT3, "2"); }, [&](HWND h) { driver.Key(VK_RETURN); }});
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    EXPECT_TRUE(allChecked);
    EXPECT_FALSE(selectionEnabled);
    EXPECT_FALSE(toFileShown);
    EXPECT_EQ(from, "1");
    EXPECT_EQ(to, "12");
    EXPECT_EQ(copies, "1");
    EXPECT_EQ(printer, "print to PDF file (default) on FILE:");
    EXPECT_TRUE(pagesAfterTyping);
    // Choosing a range must set PD_PAGENUMS and leave PD_SELECTION clear. PD_ALLPAGES is zero, so
    // it cannot be tested as a bit.
    EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 3);
    EXPECT_EQ(pd.nToPage, 5);
    EXPECT_EQ(pd.nCopies, 2);
    EXPECT_EQ(Names().device, "print to PDF file");
}

TEST_F(PrintDialogTest, RangesAndCopiesOutsideTheLimitsAreRefusedWithAMessage)
{
    struct Case {
        const char* name;
        int id;
        const char* bad;
        const char* says;
    };
    const Case cases[] = {
        {"from_zero", CDC_EDT1, "0", "between 1 and 12"},
        {"to_past_max", CDC_EDT2, "13", "between 1 and 12"},
        {"not_a_number", CDC_EDT1, "x", "between 1 and 12"},
        {"copies_zero", CDC_EDT3, "0", "copies between 1 and 999"},
        {"copies_not_a_number", CDC_EDT3, "-5", "copies between 1 and 999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case because a call to PrintDlg may write to the flags.
        pd.Flags = PD_ALLPAGES | PD_NOSELECTION | PD_HIDEPRINTTOFILE;
        // A new recorder per case, so that exactly one message can be expected below.
        ScriptedMessageBoxes boxes;
        bool stillOpen = false;
        HWND focus, edit;
        Script({[&](HWND h) {
                    // The range cases choose Pages first so that the From and To edits count; the
                    // number of copies does not depend on that choice.
                    if (c.id != CDC_EDT3)
                        CheckRadioButton(h, CDC_RAD1, CDC_RAD3, CDC_RAD3);
                    Type(h, c.id, c.bad);
                },
                [&](HWND h) { driver.Key(VK_RETURN); },
                [&](HWND h) {
                    // Runs after the message has been answered: the dialog must still be there,
                    // with the focus in the edit that was refused.
                    stillOpen = IsWindowVisible(h) != 0;
                    focus = GetFocus();
                    edit = GetDlgItem(h, c.id);
                    driver.Key(VK_ESCAPE);
                }});
        EXPECT_FALSE(PrintDlg(&pd));
        SetModalDialogHook(nullptr);
        // Zero tells a cancelled dialog from one that could not run.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(focus, edit);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find(c.says), std::string::npos) << boxes.Shown()[0].text;
        // A cancelled dialog hands out no blocks, and the numbers in the record stay as they were.
        EXPECT_FALSE(pd.hDevMode);
        EXPECT_EQ(pd.nFromPage, 1);
        EXPECT_EQ(pd.nCopies, 1);
    }
}

TEST_F(PrintDialogTest, TheSetupButtonChoosesAnotherPrinterAndOrientation)
{
    // Ownership of the list passes with the unique_ptr; TearDown replaces it.
    SetPrinterList(std::make_unique<TwoQueues>());
    pd.Flags = PD_ALLPAGES | PD_NOPAGENUMS | PD_NOSELECTION;
    std::vector<std::string> printers;
    bool pagesEnabled = true;
    std::string label;
    Script({[&](HWND h) {
                // Either control being enabled makes this true, so the check below covers both the
                // radio button and the edit.
                pagesEnabled = IsWindowEnabled(GetDlgItem(h, CDC_RAD3)) || IsWindowEnabled(GetDlgItem(h, CDC_EDT1));
                ClickControl(h, CDC_PSH1);
            },
            [&](HWND setup) {
                printers = Items(setup, CDC_CMB1, true);
                Shot(setup, "print_setup");
                SetFocus(GetDlgItem(setup, CDC_CMB1));
                driver.Key(VK_DOWN);  // "Office Laser" (the default) to "Photo"
                driver.KeyWith(VK_MENU, 'L');
            },
            [&](HWND setup) { ClickControl(setup, IDOK); },
            [&](HWND h) {
                // Back in the print dialog, whose label must already name the printer chosen in
                // the setup dialog.
                label = Text(h, CDC_STC1);
                ClickControl(h, IDOK);
            }});
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    EXPECT_FALSE(pagesEnabled);
    EXPECT_EQ(printers, (std::vector<std::string>{"print to PDF file", "Office Laser", "Photo"}));
    // No "(default)" here, unlike the label in the page range test, because Photo is not the
    // default printer.
    EXPECT_EQ(label, "Photo on photo");
    DevNames n = Names();
    EXPECT_EQ(n.device, "Photo");
    EXPECT_EQ(n.output, "photo");
    EXPECT_FALSE(n.isDefault);
    EXPECT_EQ(Mode().dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_STREQ(Mode().dmDeviceName, "Photo");

    // The blocks given back choose the same printer next time; the setup dialog alone
    // keeps them when cancelled.
    pd.Flags = PD_PRINTSETUP;
    // Remembered so that the check after Escape can tell that the same block is still in the
    // record.
    HGLOBAL names = pd.hDevNames;
    Script({[&](HWND setup) {
        // Shows that the setup dialog opened on the printer named by the block, not on the default
        // one.
        printers = {Text(setup, CDC_CMB1)};
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(printers, (std::vector<std::string>{"Photo"}));
    EXPECT_EQ(pd.hDevNames, names);
}

// What a printer context says of its page: size in device pixels and resolution.
struct PageCaps {
    int horz = 0, vert = 0, dpiX = 0, dpiY = 0, technology = 0;
    // Compares all five numbers at once. The stream operator below it makes a failed comparison
    // readable.
    bool operator==(const PageCaps&) const = default;
};
std::ostream& operator<<(std::ostream& os, const PageCaps& c)
{
    return os << c.horz << "x" << c.vert << " at " << c.dpiX << "x" << c.dpiY << " dpi, technology " << c.technology;
}
PageCaps CapsOf(HDC dc)
{
    return {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX),
            GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, TECHNOLOGY)};
}
// The page a device mode asks for: its paper (tenths of a millimetre) at its resolution.
PageCaps CapsFor(const DEVMODE& m)
{
    const bool landscape = m.dmOrientation == DMORIENT_LANDSCAPE;
    // A device mode gives the paper's size as if upright, so landscape swaps the two sides.
    const int width = landscape ? m.dmPaperLength : m.dmPaperWidth;
    const int length = landscape ? m.dmPaperWidth : m.dmPaperLength;
    // An inch is 254 tenths of a millimetre, so pixels are size times dpi over 254. A side of 2794
    // at 300 dpi gives 3300, and 2159 gives 2550.
    return {static_cast<int>(std::lround(width * m.dmPrintQuality / 254.0)),
            static_cast<int>(std::lround(length * m.dmPrintQuality / 254.0)), m.dmPrintQuality, m.dmYResolution,
            DT_RASPRINTER};
}

TEST_F(PrintDialogTest, ReturnDcGivesThePdfPrintersContextForTheChosenPage)
{
    // Letter at 300 dpi, turned to landscape in the setup dialog.
    pd.Flags |= PD_RETURNDC;
    // The steps go from the print dialog to the setup dialog, twice there, and back to the print
    // dialog.
    Script({[&](HWND h) { ClickControl(h, CDC_PSH1); }, [&](HWND setup) { driver.KeyWith(VK_MENU, 'L'); },
            [&](HWND setup) { ClickControl(setup, IDOK); }, [&](HWND h) { ClickControl(h, IDOK); }});
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    ASSERT_TRUE(pd.hDC);
    EXPECT_EQ(Names().driver, "PDFFILE");
    const DEVMODE mode = Mode();
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
    // Checked against numbers worked out by hand first, so that the next comparison does not rest
    // on CapsFor alone.
    EXPECT_EQ(CapsFor(mode), (PageCaps{3300, 2550, 300, 300, DT_RASPRINTER}));
    EXPECT_EQ(CapsOf(pd.hDC), CapsFor(mode));
    // The context belongs to the caller and TearDown does not delete it.
    DeleteDC(pd.hDC);
    pd.hDC = HDC();

    // Without the dialog, the defaults' context: the printer's own paper and resolution.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
    // Cleared because the defaults are refused while the record holds blocks, and because freed
    // handles must not reach TearDown.
    pd.hDevMode = pd.hDevNames = HGLOBAL();
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    ASSERT_TRUE(pd.hDC);
    EXPECT_EQ(CapsOf(pd.hDC), CapsFor(gdi::FindPrinter(gdi::kPdfPrinterName)->defaults));
    DeleteDC(pd.hDC);
}

TEST_F(PrintDialogTest, TheFrameworkPrinterContextFollowsTheDeviceModeInItsBlocks)
{
    CPrintDialog dlg(FALSE);
    EXPECT_FALSE(dlg.CreatePrinterDC());  // no printer chosen yet
    ASSERT_TRUE(dlg.GetDefaults());
    DEVMODE* mode = dlg.GetDevMode();
    ASSERT_NE(mode, nullptr);
    // dmFields says which members of the block count, so the two bits go with the new resolution.
    mode->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    mode->dmPrintQuality = mode->dmYResolution = 150;
    // Copied while the block is still locked, as the pointer should not be used after the unlock.
    const DEVMODE asked = *mode;
    // GetDevMode leaves the block locked, so the test undoes that before asking for a context.
    GlobalUnlock(dlg.m_pd.hDevMode);
    HDC dc = dlg.CreatePrinterDC();
    ASSERT_TRUE(dc) << gdi::LastPrintError();
    EXPECT_EQ(dlg.m_pd.hDC, dc);
    EXPECT_EQ(CapsOf(dc), CapsFor(asked));
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
    DeleteDC(dc);
    // The dialog object does not free its blocks, and TearDown knows just those in pd.
    GlobalFree(dlg.m_pd.hDevMode);
    GlobalFree(dlg.m_pd.hDevNames);
}

TEST_F(PrintDialogTest, BadRecordsAndBlocksAnswerTheirCodes)
{
    // Each case spoils a copy, so pd stays valid for the next and TearDown finds no foreign handle
    // in it.
    PRINTDLG bad = pd;
    bad.lStructSize = 8;
    EXPECT_FALSE(PrintDlg(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    bad = pd;
    bad.Flags |= PD_ENABLEPRINTHOOK;
    EXPECT_FALSE(PrintDlg(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
    bad = pd;
    bad.nMinPage = 5;
    bad.nMaxPage = 2;
    EXPECT_FALSE(PrintDlg(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);

    bad = pd;
    // A well-formed block naming a printer that is not in the list, which must give a different
    // code from a damaged block.
    bad.hDevNames = MakeDevNames(DevNames{"CUPS", "Gone Printer", "gone", false});
    EXPECT_FALSE(PrintDlg(&bad));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);
    // A names block whose offsets point outside it.
    auto* words = static_cast<BYTE*>(GlobalLock(bad.hDevNames));
    // Bytes 2 and 3 hold the offset of the device name. Low byte first they make 0x7FFF, that is
    // 32767, far beyond the end of this small block.
    words[2] = 0xFF;
    words[3] = 0x7F;
    GlobalUnlock(bad.hDevNames);
    EXPECT_FALSE(PrintDlg(&bad));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_DNDMMISMATCH);
    GlobalFree(bad.hDevNames);

    bad = pd;
    // GHND gives zeroed memory, but 10 bytes cannot hold a DEVMODE.
    bad.hDevMode = GlobalAlloc(GHND, 10);  // too small for the settings
    EXPECT_FALSE(PrintDlg(&bad));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_GETDEVMODEFAIL);
    GlobalFree(bad.hDevMode);
}

UINT& HookInits()
{
    static UINT n = 0;
    return n;
}
UINT PrintHook(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    // Counts only if lParam leads to the caller's record, recognised by the 77 in lCustData.
    // Returning 0 leaves the message to the dialog's normal handling.
    if (msg == WM_INITDIALOG && reinterpret_cast<PRINTDLG*>(lParam)->lCustData == 77)
        ++HookInits();
    return 0;
}

TEST_F(PrintDialogTest, ACustomTemplateWithoutCopiesKeepsTheCountAndHooksSeeTheRecord)
{
    // The template has the range controls but no edit for copies, so the dialog has nowhere to
    // read a count from.
    HINSTANCE inst = LoadScript(R"(
#define IDOK 1
#define IDCANCEL 2
30856 DIALOG 0, 0, 200, 90
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Print Labels"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "", 1088, 4, 4, 120, 9
    AUTORADIOBUTTON "&All 12 labels", 1056, 4, 20, 80, 12, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "S&election", 1057, 4, 34, 80, 12
    AUTORADIOBUTTON "&Pages", 1058, 4, 48, 80, 12
    EDITTEXT 1152, 90, 48, 24, 12
    EDITTEXT 1153, 120, 48, 24, 12
    LTEXT "Labels", 300, 4, 70, 80, 9
    DEFPUSHBUTTON "OK", IDOK, 150, 4, 44, 14
    PUSHBUTTON "Cancel", IDCANCEL, 150, 22, 44, 14
END
)");
    pd.hInstance = inst;
    pd.lpPrintTemplateName = MAKEINTRESOURCE(30856);
    // The template and the hook are used because of their two enable flags; setting the pointers
    // alone is not enough.
    pd.Flags = PD_ALLPAGES | PD_NOSELECTION | PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTHOOK;
    pd.lpfnPrintHook = PrintHook;
    pd.lCustData = 77;
    pd.nCopies = 4;
    // The counter is static, so it is reset before the dialog opens.
    HookInits() = 0;
    std::string all;
    Script({[&](HWND h) {
        all = Text(h, 1056);
        driver.Key(VK_RETURN);
    }});
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    EXPECT_EQ(HookInits(), 1u);
    // This wording exists just in the test's template, which proves that it replaced the standard
    // one.
    EXPECT_EQ(all, "&All 12 labels");
    // The 4 from the record must survive, not fall back to 1 or 0.
    EXPECT_EQ(pd.nCopies, 4);
    EXPECT_EQ(pd.Flags & PD_PAGENUMS, 0u);
}

// A print dialog whose setup dialog has a class of its own, as the program's has.
class SetupSeen : public CPrintDialog {
public:
    // TRUE selects the setup dialog. The counter is the caller's and must outlive this object.
    explicit SetupSeen(int* inits) : CPrintDialog(TRUE), m_inits(inits) {}
    BOOL OnInitDialog() override
    {
        ++*m_inits;
        return CPrintDialog::OnInitDialog();
    }
    int* m_inits;
};
class OwnPrintDialog : public CPrintDialog {
public:
    OwnPrintDialog() : CPrintDialog(FALSE, PD_ALLPAGES | PD_NOSELECTION | PD_HIDEPRINTTOFILE) {}
    // Called when the Setup button is pressed, to supply the object for the setup dialog. Its
    // counter lives in this class because the test has no pointer to the setup object.
    CPrintDialog* AttachOnSetup() override
    {
        ++attached;
        return new SetupSeen(&setupInits);
    }
    int attached = 0, setupInits = 0;
};

TEST_F(PrintDialogTest, TheFrameworkDialogAttachesItsSetupObjectAndReadsTheBlocks)
{
    OwnPrintDialog dlg;
    // The last page allowed and the To page are both 3, so changing From to 2 gives the range 2 to
    // 3.
    dlg.m_pd.nMaxPage = 3;
    dlg.m_pd.nToPage = 3;
    Script({[&](HWND h) { ClickControl(h, CDC_PSH1); }, [&](HWND setup) { ClickControl(setup, IDOK); },
            [&](HWND h) { Type(h, CDC_EDT1, "2"); }, [&](HWND h) { driver.Key(VK_RETURN); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.attached, 1);
    // One initialisation shows that the supplied object really ran the setup dialog.
    EXPECT_EQ(dlg.setupInits, 1);
    // Typing in the From edit switched the choice to Pages, as in the plain dialog.
    EXPECT_TRUE(dlg.PrintRange());
    EXPECT_EQ(dlg.GetFromPage(), 2);
    EXPECT_EQ(dlg.GetToPage(), 3);
    EXPECT_EQ(std::string(dlg.GetDeviceName()), "print to PDF file");
    EXPECT_EQ(std::string(dlg.GetDriverName()), "PDFFILE");
    EXPECT_EQ(std::string(dlg.GetPortName()), "FILE:");
    // Freed here because the blocks belong to the caller once DoModal has returned.
    GlobalFree(dlg.m_pd.hDevMode);
    GlobalFree(dlg.m_pd.hDevNames);

    CPrintDialog defaults(FALSE);
    ASSERT_TRUE(defaults.GetDefaults());
    EXPECT_EQ(std::string(defaults.GetDeviceName()), "print to PDF file");
    DEVMODE* mode = defaults.GetDevMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->dmCopies, 1);
    // Matches the lock taken by GetDevMode.
    GlobalUnlock(defaults.m_pd.hDevMode);
    EXPECT_EQ(defaults.GetCopies(), 1);
    // The same rule as for PD_RETURNDEFAULT: a record that already has its blocks is refused.
    EXPECT_FALSE(defaults.GetDefaults());  // the blocks are there already
    GlobalFree(defaults.m_pd.hDevMode);
    GlobalFree(defaults.m_pd.hDevNames);
}

}  // namespace
