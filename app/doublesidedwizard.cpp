/*
 * Finds out how a printer turns its sheets by printing two tests and asking how each came out.
 * RunDuplexWizard shows the pages in the order the wizard's constructor adds them, each test
 * before its question, and turns the two answers into one number through DoubleSidedTypeFor. The
 * second question's pictures depend on the first choice, so they are rebuilt when that page opens,
 * and a new first choice clears the second. Nothing is stored in the printer information until the
 * wizard has been finished.
 */
#include "app/doublesidedwizard.h"

#include "app/core/printerinfo.h"
#include "app/core/resourcestring.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "platform/user/winuser.h"
#include "view/printing/printjob.h"
#include "view/printing/printpages.h"

namespace {

// The numbers do not follow the page order: the second test's template comes before the first
// question's. The AddPage calls set the order.
constexpr UINT kIntro = 30848, kTestA = 30849, kQuestion1 = 30851, kTestB = 30850, kQuestion2 = 30852, kEnd = 30853;
constexpr UINT kTitleA = 164, kTitleB = 165;

// One of the wizard's plain pages: what the buttons are while it shows, and the test print of
// the pages that have one.
class CDuplexPage : public COrvPreviewWizardPage {
public:
    // The test number is 0 for a page without a test print, 1 for the first test and 2 for the
    // second.
    CDuplexPage(UINT templateId, WORD buttons, int test) : COrvPreviewWizardPage(templateId), m_buttons(buttons), m_test(test) {}
    BOOL OnSetActive() override
    {
        if (!COrvPreviewWizardPage::OnSetActive())
            return FALSE;
        GetSheet()->SetWizardButtons(m_buttons);
        return TRUE;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The result of the print is not looked at, so the user stays on this page and can print
        // the test again or go on.
        if (m_test && LOWORD(wParam) == CDoubleSidedWizard::kTestButton && HIWORD(wParam) == BN_CLICKED) {
            PrintDuplexTest(m_test == 1);
            return TRUE;
        }
        return COrvPreviewWizardPage::OnCommand(wParam, lParam);
    }
    WORD m_buttons;
    int m_test;
};

void DrawSheetPicture(const DRAWITEMSTRUCT& d, const SheetPicture& picture, BOOL chosen)
{
    HDC dc = d.hDC;
    RECT r = d.rcItem;
    ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    // The sheet, upright, in the middle of the picture.
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // Keeps the proportions of a letter sheet, 8.5 to 11, with 8 pixels free above and below. An
    // item 126 pixels high gives a sheet 110 high and 110 * 17 / 22 = 85 wide.
    const LONG sh = h - 16, sw = sh * 17 / 22;
    RECT sheet{r.left + (w - sw) / 2, r.top + 8, r.left + (w - sw) / 2 + sw, r.top + 8 + sh};
    HBRUSH paper = ::CreateSolidBrush(picture.printedSideDown ? RGB(232, 232, 232) : RGB(255, 255, 255));
    ::FillRect(dc, &sheet, paper);
    ::DeleteObject(paper);
    ::FrameRect(dc, &sheet, HBRUSH(::GetStockObject(BLACK_BRUSH)));
    // The letter in the sheet's top left corner, turned with the sheet; seen through the paper
    // when the printed side lies down.
    const int height = std::max<int>(8, static_cast<int>(sh / 3));
    // The angles are in tenths of a degree, so 1800 turns the letter half round. The negative
    // height asks for a character height instead of a cell height.
    HFONT font = ::CreateFont(-height, 0, picture.upsideDown ? 1800 : 0, picture.upsideDown ? 1800 : 0, FW_BOLD, 0, 0, 0,
                              0, 0, 0, 0, 0, "Arial");
    // The former font is kept so that the new one can be selected out before it is deleted; a font
    // must not be deleted while a device context holds it.
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, picture.printedSideDown ? RGB(160, 160, 160) : RGB(0, 0, 0));
    const char text[2] = {picture.letter, 0};
    // Text turned by 180 degrees runs left and up from its starting point, so the starting point
    // is the sheet's bottom right corner. That is the upright sheet's top left corner after the
    // turn.
    if (picture.upsideDown)
        ::TextOut(dc, sheet.right - 4, sheet.bottom - 4, text, 1);
    else
        ::TextOut(dc, sheet.left + 4, sheet.top + 4, text, 1);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    // The frame moves by one pixel while the button is held down. It is drawn twice, the second
    // time one pixel further in, to make it two pixels thick.
    if (chosen) {
        const int shift = (d.itemState & ODS_SELECTED) ? 1 : 0;
        RECT frame = r;
        ::InflateRect(&frame, -4, -4);
        ::OffsetRect(&frame, shift, shift);
        // A system colour brush belongs to the system and is not deleted here, unlike the paper
        // brush above.
        HBRUSH highlight = ::GetSysColorBrush(COLOR_HIGHLIGHT);
        ::FrameRect(dc, &frame, highlight);
        ::InflateRect(&frame, -1, -1);
        ::FrameRect(dc, &frame, highlight);
    }
}

}  // namespace

// The row is the first answer (0 or 1), the column the second (0 to 3). Answers 1 and 2 give 172 +
// 65 = 237. An answer out of range, such as -1 for none, gives 0, which no table entry can produce
// because the smallest result is 18 + 65 = 83.
WORD DoubleSidedTypeFor(int first, int second)
{
    static const WORD table[2][4] = {{56, 18, 184, 146}, {44, 20, 172, 148}};
    if (first < 0 || first > 1 || second < 0 || second > 3)
        return 0;
    return static_cast<WORD>(table[first][second] + 65);
}

// ---- the question pages ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDuplexQuestionPage, COrvPreviewWizardPage)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

CDuplexQuestionPage::CDuplexQuestionPage(UINT templateId, std::vector<UINT> choices)
    : COrvPreviewWizardPage(templateId), m_pictures(choices.size()), m_choices(std::move(choices))
{
}

BOOL CDuplexQuestionPage::OnSetActive()
{
    if (!COrvPreviewWizardPage::OnSetActive())
        return FALSE;
    // The pictures must be replaced before the buttons are repainted below, or they would still
    // show the earlier first choice.
    if (auto* wizard = dynamic_cast<CDoubleSidedWizard*>(GetSheet()); wizard && this == &wizard->m_second)
        wizard->UpdateSecondPictures();
    // No background erase is asked for, since DrawSheetPicture fills the whole item itself.
    for (UINT id : m_choices)
        ::InvalidateRect(::GetDlgItem(m_hWnd, static_cast<int>(id)), nullptr, FALSE);
    Buttons();
    return TRUE;
}

LRESULT CDuplexQuestionPage::OnWizardNext()
{
    // A click changes only m_chosen; the choice becomes the answer when the user presses Next.
    m_answer = m_chosen;
    return 0;
}

void CDuplexQuestionPage::Buttons()
{
    // Index 0 is a real choice and a negative one means none, so Next is offered from 0 upwards.
    GetSheet()->SetWizardButtons(COrvWizardPropertySheet::WIZB_BACK |
                                 (m_chosen >= 0 ? COrvWizardPropertySheet::WIZB_NEXT : 0));
}

void CDuplexQuestionPage::Choose(int index)
{
    m_chosen = index;
    // Without a window only the choice is recorded; OnSetActive repaints the pictures and sets the
    // buttons when the page is shown.
    if (m_hWnd) {
        for (UINT id : m_choices)
            ::InvalidateRect(::GetDlgItem(m_hWnd, static_cast<int>(id)), nullptr, FALSE);
        Buttons();
    }
    // A new first answer asks the second question again.
    if (auto* wizard = dynamic_cast<CDoubleSidedWizard*>(GetSheet()); wizard && this == &wizard->m_first) {
        // This also happens when the same first picture is clicked again, because the old and new
        // choice are not compared.
        wizard->m_second.ClearChoice();
        wizard->m_second.m_answer = -1;
    }
}

BOOL CDuplexQuestionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // An owner-drawn button reports a quick second click as a double click, so both count as
    // choosing.
    if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == BN_DOUBLECLICKED) {
        for (size_t i = 0; i < m_choices.size(); ++i)
            if (LOWORD(wParam) == m_choices[i]) {
                Choose(static_cast<int>(i));
                return TRUE;
            }
    }
    return COrvPreviewWizardPage::OnCommand(wParam, lParam);
}

LRESULT CDuplexQuestionPage::OnDrawItem(WPARAM id, LPARAM item)
{
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(item);
    // One index serves both lists, so m_pictures must have as many entries as m_choices whenever
    // it is replaced.
    for (size_t i = 0; i < m_choices.size(); ++i)
        if (static_cast<UINT>(id) == m_choices[i]) {
            DrawSheetPicture(*draw, m_pictures[i], static_cast<int>(i) == m_chosen);
            return TRUE;
        }
    return Default();
}

// ---- the sheet ---------------------------------------------------------------------------------

CDoubleSidedWizard::CDoubleSidedWizard(CWnd* parent)
    : COrvPreviewWizardSheet(kCaption, parent), m_first(kQuestion1, {488, 489}), m_second(kQuestion2, {488, 489, 493, 494})
{
    // The first sheet came out with its printed side up (A shows) or down (its back shows).
    m_first.m_pictures = {SheetPicture{'A', FALSE, FALSE}, SheetPicture{'A', FALSE, TRUE}};
    // These four pages are allocated here and deleted in the destructor; the two question pages
    // are members and must not be deleted.
    m_others = {new CDuplexPage(kIntro, WIZB_NEXT, 0), new CDuplexPage(kTestA, WIZB_BACK | WIZB_NEXT, 1),
                new CDuplexPage(kTestB, WIZB_BACK | WIZB_NEXT, 2), new CDuplexPage(kEnd, WIZB_BACK | WIZB_FINISH, 0)};
    AddPage(m_others[0]);
    AddPage(m_others[1]);
    AddPage(&m_first);
    AddPage(m_others[2]);
    AddPage(&m_second);
    AddPage(m_others[3]);
}

CDoubleSidedWizard::~CDoubleSidedWizard()
{
    // The window goes first, while the pages it shows still exist.
    DestroyWindow();
    for (COrvWizardPropertyPage* page : m_others)
        delete page;
}

void CDoubleSidedWizard::OnInitSheet()
{
    CString caption;
    LoadResourceString(kCaption, caption);
    SetWindowText(caption);
}

void CDoubleSidedWizard::UpdateSecondPictures()
{
    // Where the second test's letter lies on the top sheet of the stack, as the sheets came out
    // the first time.
    const BOOL down = m_first.Chosen() == 1;
    // The order must match the columns of DoubleSidedTypeFor: C upright, C upside down, D upright,
    // D upside down. The first choice decides only whether all four are drawn face down.
    m_second.m_pictures = {SheetPicture{'C', FALSE, down}, SheetPicture{'C', TRUE, down}, SheetPicture{'D', FALSE, down},
                           SheetPicture{'D', TRUE, down}};
}

BOOL RunDuplexWizard(CWnd* parent)
{
    // Owned by the main window, which waits disabled, so that the wizard stays above it.
    CWnd* owner = parent ? parent->GetTopLevelParent() : AfxGetMainWnd();
    CDoubleSidedWizard wizard(owner);
    const int result = wizard.DoModal();
    // Leaving the wizard in another way than by finishing it changes no printer setting.
    if (result != COrvWizardPropertySheet::kFinished)
        return FALSE;
    const WORD type = DoubleSidedTypeFor(wizard.FirstAnswer(), wizard.SecondAnswer());
    // With a type of 0 the printers keep their former setting, yet the function still returns
    // TRUE: the result says that the wizard was finished.
    if (type) {
        CDocumentContext& context = GetDocumentContext();
        // Each printer entry that exists takes the new type, so they agree in memory; the settings
        // are saved through entry 0 alone.
        for (CPrinterInfo* printer : context.printerInfo)
            if (printer)
                printer->m_doubleSidedType = static_cast<int16_t>(type);
        if (context.printerInfo[0])
            context.printerInfo[0]->SaveSettings();
    }
    return TRUE;
}

BOOL PrintDuplexTest(BOOL first)
{
    COrvDoc* doc = MakeScratchDocument();
    if (!doc)
        return FALSE;  // nothing to print on: the test is skipped
    RECT page{};
    doc->GetPageBounds(&page);
    // The second test uses the same 6300-unit square mirrored to the right: on a page 12000 wide
    // it runs from 4800 to 11100, where the first runs from 900 to 7200.
    const RECT corner = first ? RECT{900, 900, 7200, 7200} : RECT{page.right - 7200, 900, page.right - 900, 7200};
    const char letters[2] = {first ? 'A' : 'C', first ? 'B' : 'D'};
    while (doc->GetPageCount() < 2)
        doc->InsertPage(-1);
    for (int i = 0; i < 2; ++i) {
        // The page is made current before anything is added, so that page 0 gets A or C and page 1
        // gets B or D.
        doc->GotoPageIndex(i, FALSE);
        if (first) {
            AddInstructionText(doc, kDoubleSidedSetUp);
            AddInstructionArrow(doc, kDoubleSidedSetUp);
        }
        AddPrintTextFrame(doc, corner, {TextRun{std::string(1, letters[i]), TRUE}}, first ? 0 : 2, 150);
    }
    doc->GotoPageIndex(0, FALSE);
    CString title;
    LoadResourceString(first ? kTitleA : kTitleB, title);
    doc->SetTitle(title);
    // The result is taken before the document is closed, and the document is closed whether or not
    // printing succeeded; 0 means success.
    const int result = PrintDocumentDirect(doc);
    doc->OnCloseDocument();
    return result == 0;
}
