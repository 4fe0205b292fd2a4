// The print dialog's Setup button with a print scheduler of the test's own, whose queue stands
// beside the PDF printer: another printer chosen there puts the scale back to 100 percent and
// drops the chosen sheets; the same printer keeps both.
#include "tests/platform/gdi/print_scheduler.h"
#include "tests/view/printing/print_fixture.h"

#include "app/core/projecttypes.h"
#include "platform/commdlg/dlgs.h"
#include "platform/kernel/memory.h"
#include "platform/user/dialog.h"

namespace {

// The scheduler run is bracketed by this class: it begins after the base has set up and ends
// before the base tears down.
class PrintDialogSetup : public PrintTest, public printtest::SchedulerRun {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // A fatal failure in the base's set-up leaves the scheduler unstarted; End in TearDown is
        // called either way.
        if (!HasFatalFailure())
            Begin();
    }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        End();
        PrintTest::TearDown();
    }
    static std::string ItemText(HWND dialog, int id)
    {
        char text[256] = {};
        ::GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // The click is posted and not sent, so the step that presses returns before the button's
    // handler opens the next dialog.
    static void Press(HWND dialog, int id)
    {
        ::PostMessage(dialog, WM_COMMAND, MAKELONG(id, BN_CLICKED), static_cast<LPARAM>(::GetDlgItem(dialog, id).value));
    }
};

TEST_F(PrintDialogSetup, AnotherPrinterResetsTheScaleAndTheSamePrinterKeepsIt)
{
    std::unique_ptr<COrvDoc> doc = NewDocument(PROJECT_POSTER);
    ASSERT_TRUE(doc);
    COrvPrintDialog dialog(doc.get());
    std::string before, afterOther, afterSame, printerBefore, printerAfter;
    size_t maskAfterSame = 0;
    int printers = 0;
    // The steps alternate between the two dialogs: the first, third and fifth run on the print
    // dialog, the second and fourth on the setup it opens. The handle given is that of the dialog
    // then showing.
    ScriptModalDialogs({[&](HWND h) {
                            dialog.SetScale(250.0);
                            dialog.m_tileMask = {1, 0, 1, 0};
                            dialog.m_selectedTiles = 2;
                            before = ItemText(h, COrvPrintDialog::kScaleText);
                            printerBefore = ItemText(h, COrvPrintDialog::kPrinterLine);
                            Press(h, COrvPrintDialog::kSetup);
                        },
                        [&](HWND h) {
                            // The setup's list of printers: the other one of the two.
                            printers = static_cast<int>(::SendDlgItemMessage(h, CDC_CMB1, CB_GETCOUNT, 0, 0));
                            // With two printers, index 0 goes to 1 and 1 goes to 0. The max keeps
                            // the remainder from dividing by zero on an empty list, and the count
                            // is checked once the dialogs are done.
                            const LRESULT now = ::SendDlgItemMessage(h, CDC_CMB1, CB_GETCURSEL, 0, 0);
                            ::SendDlgItemMessage(h, CDC_CMB1, CB_SETCURSEL, (now + 1) % std::max(printers, 1), 0);
                            ::PostMessage(h, WM_COMMAND, IDOK, 0);
                        },
                        [&](HWND h) {
                            afterOther = ItemText(h, COrvPrintDialog::kScaleText);
                            printerAfter = ItemText(h, COrvPrintDialog::kPrinterLine);
                            // The other printer has just reset both values, so they are set anew
                            // to give the second visit to Setup something to keep.
                            dialog.SetScale(250.0);
                            dialog.m_tileMask = {1, 0, 1, 0};
                            Press(h, COrvPrintDialog::kSetup);
                        },
                        [&](HWND h) { ::PostMessage(h, WM_COMMAND, IDOK, 0); },
                        [&](HWND h) {
                            afterSame = ItemText(h, COrvPrintDialog::kScaleText);
                            // The mask's length is enough here: a dropped choice would not have
                            // its four entries any more.
                            maskAfterSame = dialog.m_tileMask.size();
                            ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
                        }});
    dialog.DoModal();
    ASSERT_EQ(printers, 2) << "the queue and the PDF printer";
    EXPECT_EQ(before, "250.0%");
    EXPECT_NE(printerAfter, printerBefore);
    EXPECT_EQ(afterOther, "100.0%") << "another printer: the scale goes back";
    EXPECT_EQ(afterSame, "250.0%") << "the same printer keeps the scale";
    EXPECT_EQ(maskAfterSame, 4u) << "and the chosen sheets";
    // The printer context and the two global blocks outlive the dialog, and the test frees them
    // itself.
    if (dialog.m_pd.hDC)
        ::DeleteDC(dialog.m_pd.hDC);
    GlobalFree(dialog.m_pd.hDevNames);
    GlobalFree(dialog.m_pd.hDevMode);
    doc->OnCloseDocument();
}

}  // namespace
