/*
 * Implements the sheet preview control and the dialogs that choose a label sheet, an envelope size
 * or a starting label. The choosers read their file into m_list, fill a list box whose item data
 * points at the entries, and draw the selected entry. The preview works from a borrowed layout and
 * from m_drawn, the sheet's place at the last paint; hit testing and cell drawing do nothing until
 * a paint has set it. Clicks travel from the preview to its parent as WM_COMMAND notifications.
 */
#include "app/dialogs/labeldialogs.h"

#include "app/dialogs/messages.h"
#include "app/newproject/projecttypedialog.h"
#include "controls/pictures/metafilepicture.h"
#include "pageobjects/labelsheet.h"
#include "winkit/windowutil.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// x' = low + v * span / whole, in 64 bits.
LONG ScaleInto(LONG v, LONG low, LONG span, LONG whole)
{
    // For example, an edge at 100 on a sheet 400 wide, drawn from x = 10 over 200 pixels, lands at
    // 10 + 100 * 200 / 400 = 60. A sheet size of zero or less gives low instead of a division by
    // zero.
    return whole > 0 ? static_cast<LONG>(low + int64_t{v} * span / whole) : low;
}

}  // namespace

// ---- the label preview ----

BEGIN_MESSAGE_MAP(CLabelPreview, CFirstMessageWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL RegisterLabelPreviewClass()
{
    // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK; without it OnLButtonDblClk would not
    // run.
    return RegisterFirstMessageClass(kLabelPreviewClass, CS_DBLCLKS | CS_GLOBALCLASS, &FirstMessageProc<CLabelPreview>,
                                     HBRUSH(static_cast<uintptr_t>(COLOR_BTNFACE + 1)), AfxGetResourceHandle());
}

BOOL UnregisterLabelPreviewClass() { return ::UnregisterClass(kLabelPreviewClass, AfxGetResourceHandle()); }

CLabelPreview* GetLabelPreview(CWnd* dialog, int id)
{
    HWND item = dialog ? ::GetDlgItem(dialog->GetSafeHwnd(), id) : HWND();
    // The permanent map holds only windows that have a lasting C++ object, so an item of another
    // class, or one not attached, yields null and callers must test for it.
    return item ? dynamic_cast<CLabelPreview*>(CWnd::FromHandlePermanent(item)) : nullptr;
}

void CLabelPreview::SetLayout(const CLabelSheetLayout* layout)
{
    // Only the pointer is kept, so the layout must outlive its use here. Emptying m_drawn stops
    // clicks from being measured against the former sheet before the next paint; m_selected is
    // left as it was.
    m_layout = layout;
    m_drawn = RECT{};
    Invalidate();
}

RECT CLabelPreview::CellRect(int cell) const
{
    if (!m_layout)
        return RECT{};
    const RECT c = m_layout->GetCellRect(cell);
    const LONG w = m_drawn.right - m_drawn.left, h = m_drawn.bottom - m_drawn.top;
    // Each edge is scaled by itself rather than as origin plus size, so cells that share an edge
    // on the sheet also share it on the screen, with no rounding gap.
    return RECT{ScaleInto(c.left, m_drawn.left, w, m_layout->m_sheetWidth),
                ScaleInto(c.top, m_drawn.top, h, m_layout->m_sheetHeight),
                ScaleInto(c.right, m_drawn.left, w, m_layout->m_sheetWidth),
                ScaleInto(c.bottom, m_drawn.top, h, m_layout->m_sheetHeight)};
}

int CLabelPreview::CellAt(POINT point) const
{
    if (!m_layout || m_drawn.right <= m_drawn.left || m_drawn.bottom <= m_drawn.top)
        return -1;
    // Cells are numbered from 0, so 3 columns and 10 rows give 0 to 29. The right and bottom edges
    // are exclusive: a point on an edge shared by two cells belongs to the right or lower one, and
    // a point in a gap gives -1.
    const int cells = int(m_layout->m_columns) * m_layout->m_rows;
    for (int n = 0; n < cells; ++n) {
        const RECT r = CellRect(n);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return n;
    }
    return -1;
}

void CLabelPreview::DrawCell(CDC* dc, int cell, BOOL selected)
{
    // Cell -1 stands for no selection, which lets SelectCell pass the old number without a test of
    // its own.
    if (!m_layout || cell < 0 || m_drawn.right <= m_drawn.left || m_drawn.bottom <= m_drawn.top)
        return;
    const COLORREF fill = selected ? GetSysColor(COLOR_HIGHLIGHT) : RGB(255, 255, 255);
    DrawLabelShape(*m_layout, dc, CellRect(cell), FALSE, TRUE, &fill, RGB(255, 255, 255));
}

void CLabelPreview::SelectCell(int cell)
{
    if (cell == m_selected)
        return;
    CClientDC dc(this);
    DrawCell(&dc, m_selected, FALSE);
    // The number is stored even when nothing has been drawn yet; both DrawCell calls then return
    // at once and OnPaint shows the highlight later.
    m_selected = cell;
    DrawCell(&dc, m_selected, TRUE);
}

void CLabelPreview::OnPaint()
{
    // The paint DC is made before the layout test because its construction validates the window;
    // without it an empty preview would be sent WM_PAINT over and over.
    CPaintDC dc(this);
    if (!m_layout)
        return;
    RECT client;
    GetClientRect(&client);
    // m_drawn is filled here, and the highlight below needs it, so the sheet must be drawn first.
    DrawSheetPreview(*m_layout, &dc, client, FALSE, &m_drawn);
    DrawCell(&dc, m_selected, TRUE);
}

void CLabelPreview::Notify(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), MAKELPARAM(m_hWnd.value, code));
}

void CLabelPreview::OnLButtonDown(UINT, CPoint point)
{
    // A preview that is not selectable acts like a button and reports the click. A selectable one
    // changes its cell without telling the parent, which reads m_selected when it needs it; a
    // click outside the cells keeps the selection.
    if (!m_selectable) {
        Notify(BN_CLICKED);
        return;
    }
    const int cell = CellAt(point);
    if (cell >= 0)
        SelectCell(cell);
}

// Windows delivers the first press of a double click as WM_LBUTTONDOWN, so a selectable preview
// has already picked the cell under the pointer when this goes out.
void CLabelPreview::OnLButtonDblClk(UINT, CPoint) { Notify(BN_DOUBLECLICKED); }

// ---- what the choosers share ----

CSheetChooserDialog::CSheetChooserDialog(UINT id, const CLabelSheetLayout* current, CWnd* parent, WORD buttons,
                                         const char* file, int listId)
    : CBackdropDialog(id, parent, kNewProjectBackdrop, FALSE),
      m_current(current && current->m_word6 == 1 ? current : nullptr), m_buttons(buttons), m_file(file),
      m_listId(listId)
{
    // A layout whose m_word6 is not 1 was dropped in the initializer list; the name then stays
    // empty and FillList selects the first line.
    if (m_current)
        m_currentName = m_current->m_name;
}

void CSheetChooserDialog::ReadFile()
{
    if (m_list.Read(m_file))
        return;
    // One arm of the conditional makes a new CString, so the result is a temporary whose life the
    // reference extends to the end of the method.
    const CString& path = m_list.GetPath().IsEmpty() ? CString(m_file) : m_list.GetPath();
    // The damaged message also gives the counts of entries kept and promised. After either message
    // the dialog goes on with whatever m_list holds, possibly nothing.
    if (m_list.GetProblem() == LabelFileProblem::Missing || m_list.GetProblem() == LabelFileProblem::NotLayouts)
        ShowLibraryMessage(this, IDS_MISSING, 0, MB_OK | MB_ICONEXCLAMATION, static_cast<LPCSTR>(path));
    else
        ShowLibraryMessage(this, IDS_DAMAGED, 0, MB_OK | MB_ICONEXCLAMATION, static_cast<LPCSTR>(path),
                           m_list.GetSize(), m_list.GetPromisedCount());
}

const CLabelFormat* CSheetChooserDialog::FillList(BOOL (*filter)(const CLabelFormat&, int), int argument)
{
    HWND list = ::GetDlgItem(m_hWnd, m_listId);
    if (!list)
        return nullptr;
    ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
    LRESULT selected = -1;
    for (int i = 0; i < m_list.GetSize(); ++i) {
        const CLabelFormat* entry = m_list.GetAt(i);
        // A null filter lets every entry through, as the envelope dialog wants.
        if (filter && !filter(*entry, argument))
            continue;
        const LRESULT line = ::SendMessage(list, LB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(entry->layout.m_name)));
        // A negative answer is LB_ERR or LB_ERRSPACE; the entry is left out, since there is no
        // line to hang its pointer on.
        if (line < 0)
            continue;
        ::SendMessage(list, LB_SETITEMDATA, WPARAM(line), reinterpret_cast<LPARAM>(entry));
        // The first line of that name wins if the file holds duplicates.
        if (selected < 0 && !m_currentName.IsEmpty() && entry->layout.m_name == m_currentName)
            selected = line;
    }
    const LRESULT count = ::SendMessage(list, LB_GETCOUNT, 0, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the callers update their drawing from the returned
    // entry themselves.
    if (count > 0)
        ::SendMessage(list, LB_SETCURSEL, WPARAM(selected < 0 ? 0 : selected), 0);
    ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
    return ListSelection();
}

const CLabelFormat* CSheetChooserDialog::ListSelection() const
{
    HWND list = ::GetDlgItem(m_hWnd, m_listId);
    const LRESULT line = list ? ::SendMessage(list, LB_GETCURSEL, 0, 0) : LB_ERR;
    if (line < 0)
        return nullptr;
    // This is the pointer FillList stored, an entry of m_list, so it must not be used after the
    // list is read again or the dialog object is gone.
    return reinterpret_cast<const CLabelFormat*>(::SendMessage(list, LB_GETITEMDATA, WPARAM(line), 0));
}

void CSheetChooserDialog::OnOK()
{
    // Taken before the base class ends the dialog, while the list box still exists. The label type
    // dialog sets m_selection nowhere else, so it stays null there after Cancel or Back.
    m_selection = ListSelection();
    CBackdropDialog::OnOK();
}

// ---- the label type dialog ----

BEGIN_MESSAGE_MAP(CLabelTypeDialog, CBackdropDialog)
ON_COMMAND(CBackdropDialog::IDC_BACK, OnBack)
ON_BN_CLICKED(CLabelTypeDialog::IDC_SHEETS, OnSheets)
ON_BN_CLICKED(CLabelTypeDialog::IDC_CONTINUOUS, OnContinuous)
ON_LBN_SELCHANGE(CLabelTypeDialog::IDC_LIST, OnSelectionChange)
ON_LBN_DBLCLK(CLabelTypeDialog::IDC_LIST, OnOK)
END_MESSAGE_MAP()

CLabelTypeDialog::CLabelTypeDialog(const CLabelSheetLayout* current, CWnd* parent, WORD buttons, BOOL tractor)
    : CSheetChooserDialog(IDD, current, parent, buttons, kLabelSheetsFile, IDC_LIST)
{
    // The kind of the current sheet of the file, else what the printer takes.
    m_kind = m_current ? (m_current->m_sheetKind == 1 ? 1 : 0) : (tractor ? 1 : 0);
}

BOOL CLabelTypeDialog::OnInitDialog()
{
    CBackdropDialog::OnInitDialog();
    // The file must be read before Refill, which lists from m_list, and m_kind already holds the
    // kind chosen by the constructor.
    ReadFile();
    CheckRadioButton(IDC_SHEETS, IDC_CONTINUOUS, m_kind ? IDC_CONTINUOUS : IDC_SHEETS);
    Refill();
    CreateWizardButtons();
    SetWizardButtons(m_buttons);
    return TRUE;
}

void CLabelTypeDialog::Refill()
{
    // The lambda captures nothing so that it converts to a plain function pointer; the kind
    // travels as the argument. An m_sheetKind other than 1 counts as sheets.
    const CLabelFormat* selected = FillList(
        [](const CLabelFormat& entry, int kind) { return BOOL((entry.layout.m_sheetKind == 1 ? 1 : 0) == kind); },
        m_kind);
    if (CLabelPreview* preview = GetLabelPreview(this, IDC_PREVIEW))
        preview->SetLayout(selected ? &selected->layout : nullptr);
}

void CLabelTypeDialog::ShowKind(int kind)
{
    // The buttons are set even when the kind is unchanged, but the list is refilled only on a
    // change, so clicking the active button keeps the user's line.
    CheckRadioButton(IDC_SHEETS, IDC_CONTINUOUS, kind ? IDC_CONTINUOUS : IDC_SHEETS);
    if (kind == m_kind)
        return;
    m_kind = kind;
    Refill();
}

void CLabelTypeDialog::OnSelectionChange()
{
    const CLabelFormat* selected = ListSelection();
    if (CLabelPreview* preview = GetLabelPreview(this, IDC_PREVIEW))
        preview->SetLayout(selected ? &selected->layout : nullptr);
}

// ---- the envelope size dialog ----

BEGIN_MESSAGE_MAP(CEnvelopeSizeDialog, CBackdropDialog)
ON_COMMAND(CBackdropDialog::IDC_BACK, OnBack)
ON_LBN_SELCHANGE(CEnvelopeSizeDialog::IDC_LIST, OnSelectionChange)
ON_LBN_DBLCLK(CEnvelopeSizeDialog::IDC_LIST, OnOK)
END_MESSAGE_MAP()

CEnvelopeSizeDialog::CEnvelopeSizeDialog(const CLabelSheetLayout* current, CWnd* parent, WORD buttons)
    : CSheetChooserDialog(IDD, current, parent, buttons, kEnvelopeSizesFile, IDC_LIST)
{
}

BOOL CEnvelopeSizeDialog::OnInitDialog()
{
    // The picture item must be subclassed before it can get its WM_DRAWITEM back through
    // OnChildNotify. A draw that comes before m_selection is set paints only the background.
    m_picture.SubclassDlgItem(IDC_PICTURE, this);
    CBackdropDialog::OnInitDialog();
    ReadFile();
    m_selection = FillList(nullptr, 0);
    CreateWizardButtons();
    SetWizardButtons(m_buttons);
    return TRUE;
}

void CEnvelopeSizeDialog::OnSelectionChange()
{
    m_selection = ListSelection();
    m_picture.Invalidate();
}

BOOL CEnvelopeSizeDialog::CPicture::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    // The framework hands the parent's WM_DRAWITEM back to the control here; TRUE tells it that
    // the message is done, while other messages go their usual way.
    if (message != WM_DRAWITEM)
        return FALSE;
    m_owner.DrawPicture(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return TRUE;
}

RECT CEnvelopeSizeDialog::EnvelopeBox(const RECT& item, const CLabelSheetLayout& envelope)
{
    // A unit is 1/65536 inch, since 11.5 * 65536 = 0xB8000. An envelope of height 9.5 and width
    // 4.125 inches in a 230 by 115 item gives byHeight = 230 * 2 / 11.5 = 40 and byWidth = 73; the
    // smaller, 40, takes 20 off each side and leaves 190 by 75.
    constexpr int64_t kScale = 0xB8000;  // 11.5 inches
    const int64_t w = item.right - item.left, h = item.bottom - item.top;
    const int64_t byHeight = w * (kScale - envelope.m_sheetHeight) / kScale;
    const int64_t byWidth = h * (kScale - envelope.m_sheetWidth) / kScale;
    // An envelope over 11.5 inches would give a negative shrink and grow past the item, so 0 is
    // the least; the shorter side is the most, which keeps the box from turning inside out.
    const LONG shrink = static_cast<LONG>(std::clamp<int64_t>(std::min(byHeight, byWidth), 0, std::min(w, h)));
    RECT box = item;
    InflateRect(&box, -shrink / 2, -shrink / 2);
    return box;
}

void CEnvelopeSizeDialog::DrawPicture(const DRAWITEMSTRUCT* item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    // The DC is lent by the sender of WM_DRAWITEM, so its state is saved here and restored at the
    // end.
    const int saved = dc->SaveDC();
    FillSolidRect(dc, &item->rcItem, GetSysColor(COLOR_BTNFACE));
    if (m_selection) {
        // Room below the envelope for its size text.
        RECT area = item->rcItem;
        area.bottom -= 24;
        const CLabelSheetLayout& envelope = m_selection->layout;
        const RECT box = EnvelopeBox(area, envelope);
        // The envelope as it is addressed: its length across, keeping its shape in the box.
        const LONG bw = box.right - box.left, bh = box.bottom - box.top;
        const LONG across = envelope.m_sheetHeight, down = envelope.m_sheetWidth;
        // Full width is tried first, then full height if that is too tall. A 190 by 75 box with
        // 9.5 across and 4.125 down gives eh = 82, over 75, so eh becomes 75 and ew 172, centred
        // with 9 pixels at the left.
        LONG ew = bw, eh = across > 0 ? LONG(int64_t{bw} * down / across) : bh;
        if (eh > bh)
            eh = bh, ew = down > 0 ? LONG(int64_t{bh} * across / down) : bw;
        RECT outline{box.left + (bw - ew) / 2, box.top + (bh - eh) / 2, 0, 0};
        outline.right = outline.left + ew;
        outline.bottom = outline.top + eh;
        DrawLabelShape(envelope, dc, outline, TRUE, TRUE, nullptr, RGB(255, 255, 255));
        CMetafilePicture picture;
        if (picture.SetResource(AfxGetResourceHandle(), kPicture, "METAFILE")) {
            RECT inside = outline;
            InflateRect(&inside, -3, -3);
            // The mapping set for the metafile is undone by its own RestoreDC, because the text
            // below is placed in the item's coordinates.
            const int inner = dc->SaveDC();
            dc->SetMapMode(MM_ANISOTROPIC);
            dc->SetViewportOrg(inside.left, inside.top);
            dc->SetViewportExt(inside.right - inside.left, inside.bottom - inside.top);
            picture.Play(dc, FALSE, 0);
            dc->RestoreDC(inner);
        }
        dc->SetTextAlign(TA_CENTER | TA_TOP);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
        // With TA_CENTER the x given is the middle of the text, so it is centred under the outline
        // whatever its length.
        dc->TextOut((outline.left + outline.right) / 2, outline.bottom + 9, m_selection->description,
                    m_selection->description.GetLength());
    }
    dc->RestoreDC(saved);
}

// ---- the start label dialog ----

CStartLabelDialog::CStartLabelDialog(const CLabelSheetLayout& sheet, int cell, BOOL cards, CWnd* parent)
    : CBaseDialog(cards ? IDD_CARDS : IDD, parent), m_cell(cell), m_sheet(sheet)
{
}

BEGIN_MESSAGE_MAP(CStartLabelDialog, CBaseDialog)
ON_BN_DOUBLECLICKED(CStartLabelDialog::IDC_PREVIEW, OnPreviewDoubleClick)
END_MESSAGE_MAP()

BOOL CStartLabelDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (CLabelPreview* preview = GetLabelPreview(this, IDC_PREVIEW)) {
        preview->m_selectable = TRUE;
        preview->SetLayout(&m_sheet);
        // No paint has happened since SetLayout, so this only records the cell and the first
        // OnPaint highlights it.
        preview->SelectCell(m_cell);
    }
    return TRUE;
}

void CStartLabelDialog::OnOK()
{
    // Without a preview or a selected cell, m_cell keeps the number the caller passed in.
    if (CLabelPreview* preview = GetLabelPreview(this, IDC_PREVIEW); preview && preview->m_selected >= 0)
        m_cell = preview->m_selected;
    CBaseDialog::OnOK();
}

BOOL CStartLabelDialog::Choose(CWnd* parent, const CLabelSheetLayout& sheet, BOOL cards, int* cell)
{
    CStartLabelDialog dialog(sheet, *cell, cards, parent);
    // Any ending other than OK leaves the caller's cell untouched.
    if (dialog.DoModal() != IDOK)
        return FALSE;
    *cell = dialog.m_cell;
    return TRUE;
}
