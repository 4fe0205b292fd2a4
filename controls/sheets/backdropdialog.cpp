/*
 * Paints the band, frame line and picture behind a guided dialog, and manages its row of four
 * buttons. The cached rectangle m_frame ties the parts together: PaintBackdrop has GetFrameRect
 * compute it from the visible controls, DrawPicture aligns the picture to it, and OnNcHitTest uses
 * it to tell the draggable band from the control area. CreateWizardButtons empties it so that the
 * next paint measures again. A derived dialog creates the buttons first and then sets their state,
 * since SetWizardButtons passes over buttons without a window. The picture counter and the click
 * sounds are shared by all these dialogs.
 */
#include "controls/sheets/backdropdialog.h"

#include "platform/user/dialog.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxgdi.h"
#include "view/palette/apppalette.h"
#include "winkit/windowutil.h"

#include <algorithm>

namespace {

// Not owned here: whoever installs the object keeps it alive while it is installed. Null means
// silence.
CClickSounds* g_clickSounds = nullptr;

// Successive dialogs show the pictures in turn: the first of a run the first picture.
int g_styleCounter = -1;
// Both the length of the cycle and the number of equal slices the bitmap's width is cut into.
constexpr int kPictureCount = 5;

// Indexes m_buttons and kButtons alike, so the three must keep the same order; the loops run from
// kBack to kHelp.
enum Button { kBack, kNext, kCancel, kHelp };

struct ButtonSpec {
    const char* text;
    UINT id;
    DWORD extraStyle;
};
// The second button carries IDOK and is the default one, so pressing it arrives as IDOK whether it
// reads Next, Finish or OK.
constexpr ButtonSpec kButtons[4] = {
    {"< &Back", CBackdropDialog::IDC_BACK, 0},
    {"&Next >", IDOK, BS_DEFPUSHBUTTON},
    {"Cancel", IDCANCEL, 0},
    {"Help", ID_HELP, 0},
};
// Buttons are created disabled and stay so until SetWizardButtons enables them.
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_GROUP | WS_TABSTOP;

constexpr int kControlMargin = 4;  // each control widened by this much
constexpr int kBandWidth = 8;      // the widest band

}  // namespace

void SetClickSounds(CClickSounds* sounds) { g_clickSounds = sounds; }

CClickSounds* GetClickSounds() { return g_clickSounds; }

BEGIN_MESSAGE_MAP(CBackdropDialog, CBaseDialog)
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_MESSAGE(WM_QUERYNEWPALETTE, OnQueryNewPalette)
ON_MESSAGE(WM_PALETTECHANGED, OnPaletteChanged)
ON_WM_NCHITTEST()
ON_WM_PARENTNOTIFY()
END_MESSAGE_MAP()

CBackdropDialog::CBackdropDialog(UINT id, CWnd* parent, COLORREF background, BOOL picture)
    : CBaseDialog(id, parent), m_background(background), m_picture(picture ? 1 : 0)
{
    // Without a backdrop the brush is never created; PaintBackdrop makes the same test before it
    // selects the brush.
    if (m_background != kNoBackdrop)
        m_brush.CreateSolidBrush(m_background);
    // From -1 the first dialog gets 0, and after picture 4 comes (4 + 1) % 5 = 0 again. The turn
    // advances for dialogs without a picture too.
    g_styleCounter = (g_styleCounter + 1) % kPictureCount;
    m_styleIndex = static_cast<WORD>(g_styleCounter);
}

void CBackdropDialog::RestartPictureTurns() { g_styleCounter = -1; }

CBackdropDialog::~CBackdropDialog()
{
    // Buttons never created, or already destroyed along with the dialog, have no handle and are
    // skipped.
    for (int i = kHelp; i >= kBack; --i)
        if (m_buttons[i].GetSafeHwnd())
            m_buttons[i].DestroyWindow();
}

BOOL CBackdropDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    return TRUE;
}

void CBackdropDialog::DoDataExchange(CDataExchange*) {}

void CBackdropDialog::CreateWizardButtons()
{
    RECT client{};
    GetClientRect(&client);
    const int clientWidth = client.right - client.left;
    RECT size{0, 0, 50, 14};
    // Dialog units depend on the dialog's font, so the pixel size is known only once the window
    // exists.
    MapDialogRect(&size);
    int w = size.right - size.left;
    const int h = size.bottom - size.top;
    // Shrinks the width until four buttons and three gaps of 2 fit. For a client width of 300 and
    // w = 75, 306 is too wide; w stops at 73, where 298 fits, and the row starts at x = 1.
    while (w > 1 && 4 * w + 6 >= clientWidth)
        --w;
    int x = (clientWidth - 4 * w - 6) / 2;
    const int y = client.bottom - h - 12;
    // A window created directly starts with the system font, so the dialog's font is passed on to
    // each button.
    const WPARAM font = static_cast<WPARAM>(SendMessage(WM_GETFONT));
    for (int i = kBack; i <= kHelp; ++i) {
        CWnd& button = m_buttons[i];
        // A second call replaces the row instead of adding another.
        if (button.GetSafeHwnd())
            button.DestroyWindow();
        if (button.Create("BUTTON", kButtons[i].text, kButtonStyle | kButtons[i].extraStyle, RECT{x, y, x + w, y + h},
                          this, kButtons[i].id))
            button.SendMessage(WM_SETFONT, font, TRUE);
        x += w + 2;
    }
    // The new buttons change the union of the controls while the client rectangle stays the same,
    // so the cached frame has to be dropped by hand.
    SetRectEmpty(&m_frame);
}

void CBackdropDialog::SetWizardButtons(WORD flags)
{
    const bool okOnly = (flags & WIZ_OK_ONLY) != 0;
    // A hidden button is disabled as well, whatever its enable flag says.
    auto place = [](CWnd& button, bool hidden, bool enabled) {
        if (!button.GetSafeHwnd())
            return;
        button.ShowWindow(hidden ? SW_HIDE : SW_SHOW);
        button.EnableWindow(!hidden && enabled);
    };
    place(m_buttons[kBack], okOnly || (flags & WIZ_OK), flags & WIZ_BACK);
    if (CWnd& next = m_buttons[kNext]; next.GetSafeHwnd()) {
        const char* text = "Finish";
        // The first match wins: Finish, then OK, then Next. WIZ_NEXT | WIZ_FINISH therefore gives
        // "Finish", and with none of these flags the button shows a disabled "Finish".
        bool enabled = true;
        if (flags & WIZ_FINISH)
            text = "Finish";
        else if (flags & (WIZ_OK | WIZ_OK_ONLY))
            text = "OK";
        else if (flags & WIZ_NEXT)
            text = "&Next >";
        else
            enabled = false;
        next.SetWindowText(text);
        next.ShowWindow(SW_SHOW);
        next.EnableWindow(enabled);
    }
    place(m_buttons[kCancel], okOnly, flags & WIZ_CANCEL);
    place(m_buttons[kHelp], okOnly, flags & WIZ_HELP);
}

int CBackdropDialog::RunModal()
{
    // OnNcHitTest lets the band drag the dialog only while this is set.
    m_inModal = 1;
    int result = DoModal();
    m_inModal = 0;
    return result;
}

void CBackdropDialog::GetFrameRect(RECT* out, BOOL equalMargins)
{
    RECT client{};
    GetClientRect(&client);
    // The children are walked only when needed, because every erase of the background comes
    // through here.
    if (IsRectEmpty(&m_frame) || !EqualRect(&client, &m_frameClient)) {
        m_frameClient = client;
        RECT r{};
        bool any = false;
        // Hidden children do not count, so a button hidden by SetWizardButtons takes no room in
        // the frame.
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(child))
                continue;
            RECT c{};
            ::GetWindowRect(child, &c);
            ScreenToClient(&c);
            InflateRect(&c, kControlMargin, kControlMargin);
            if (any)
                UnionRect(&r, &r, &c);
            else
                r = c;
            any = true;
        }
        // With no visible control the frame is the client area less the widest band.
        if (!any)
            r = RECT{client.left + kBandWidth, client.top + kBandWidth, client.right - kBandWidth,
                     client.bottom - kBandWidth};
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::max<LONG>(r.right, 0);
        r.bottom = std::max<LONG>(r.bottom, 0);
        // These four lines keep each margin at 8 pixels or less. In a client width of 300,
        // controls reaching from 40 to 296 once widened give left = 8 and right = 296, margins of
        // 8 and 4.
        r.left = std::min<LONG>(r.left, client.left + kBandWidth);
        r.top = std::min<LONG>(r.top, client.top + kBandWidth);
        r.right = std::max<LONG>(r.right, client.right - kBandWidth);
        r.bottom = std::max<LONG>(r.bottom, client.bottom - kBandWidth);
        if (equalMargins) {
            // A control reaching past an edge leaves that margin out of the choice.
            LONG smallest = -1;
            for (LONG d : {r.left - client.left, r.top - client.top, client.right - r.right, client.bottom - r.bottom})
                if (d >= 0 && (smallest < 0 || d < smallest))
                    smallest = d;
            r = client;
            // With margins of 8, 4, 8 and 8 each side moves in by 4; with a smallest margin of 0
            // the frame is the whole client area and no band shows.
            if (smallest > 0)
                InflateRect(&r, -smallest, -smallest);
        }
        m_frame = r;
    }
    *out = m_frame;
}

BOOL CBackdropDialog::PaintBackdrop(CDC* dc)
{
    CPalette* palette = GetAppPalette();
    CPalette* oldPalette = nullptr;
    if (palette) {
        oldPalette = dc->SelectPalette(palette, FALSE);
        dc->RealizePalette();
    }
    RECT client{};
    GetClientRect(&client);
    // The dialog's own background first, as its default erase paints it.
    HBRUSH own(static_cast<uint16_t>(
        SendMessage(WM_CTLCOLOR, dc->GetSafeHdc().value, MAKELPARAM(m_hWnd.value, CTLCOLOR_DLG))));
    ::FillRect(dc->GetSafeHdc(), &client, own ? own : GetSysColorBrush(COLOR_BTNFACE));

    if (m_background != kNoBackdrop) {
        RECT f{};
        // Also fills m_frame for DrawPicture and OnNcHitTest. Without a backdrop this call is not
        // made, and both cope with an empty frame.
        GetFrameRect(&f, TRUE);
        CPen bandPen, linePen;
        bandPen.CreatePen(PS_SOLID, 1, m_background);
        linePen.CreatePen(PS_SOLID, 1, PALETTERGB(0, 0, 0));
        CBrush* oldBrush = dc->SelectObject(&m_brush);
        CPen* oldPen = dc->SelectObject(&bandPen);
        struct Band {
            RECT band;
            POINT from, to;  // the side of the frame drawn after it
        };
        const Band bands[4] = {
            {{0, 0, f.left, client.bottom}, {f.left, f.top}, {f.left, f.bottom}},
            {{0, 0, client.right, f.top}, {f.left, f.top}, {f.right, f.top}},
            {{f.right, 0, client.right, client.bottom}, {f.right, f.top}, {f.right, f.bottom + 1}},
            {{0, f.bottom, client.right, client.bottom}, {f.left, f.bottom}, {f.right, f.bottom}},
        };
        // The right and bottom bands begin on the very column and row of their line, so each line
        // must be drawn after its band or it would be painted over.
        for (const Band& b : bands) {
            dc->SelectObject(&bandPen);
            dc->Rectangle(&b.band);
            dc->SelectObject(&linePen);
            dc->MoveTo(b.from);
            dc->LineTo(b.to);
        }
        // The old pen and brush go back before the local pens are destroyed at the end of the
        // block; a GDI object should not be deleted while selected.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    // Drawn after the bands, so the picture lies on top of them.
    if (m_picture)
        DrawPicture(dc, client);
    if (palette) {
        dc->SelectPalette(oldPalette, FALSE);
        dc->RealizePalette();
    }
    return TRUE;
}

void CBackdropDialog::DrawPicture(CDC* dc, const RECT& client)
{
    CBitmap pictures;
    // Loaded afresh at each paint; if that fails, the dialog simply shows no picture.
    if (!LoadDIBResource(pictures, MAKEINTRESOURCE(kBackdropPictures), GetAppPalette(), RT_BITMAP))
        return;
    BITMAP info{};
    pictures.GetObject(sizeof info, &info);
    const int fw = info.bmWidth / kPictureCount, fh = info.bmHeight;
    if (fw <= 0 || fh <= 0)
        return;
    // An empty frame means none has been measured, and the client edge stands in for it.
    const int right = IsRectEmpty(&m_frame) ? client.right : m_frame.right;
    // The gap to the right edge is 16 pixels less an eighth of the picture: a slice 64 wide ends 8
    // pixels short of it.
    const int left = right - fw - 16 + fw / 8;
    const int top = (client.bottom - client.top) / 2 - fh / 2;
    // Style 2 with slices 64 wide copies the columns from 128 up to 192.
    const RECT source{m_styleIndex * fw, 0, (m_styleIndex + 1) * fw, fh};
    // The bitmap's bottom-left pixel is the colour that stays transparent.
    DrawTransparentBitmap(dc, RECT{left, top, left + fw, top + fh}, &pictures, &source, GetAppPalette(), 0, fh - 1);
}

BOOL CBackdropDialog::OnEraseBkgnd(CDC* dc) { return PaintBackdrop(dc); }

UINT CBackdropDialog::RealizeAppPalette()
{
    CPalette* palette = GetAppPalette();
    if (!palette)
        return 0;
    CClientDC dc(this);
    CPalette* old = dc.SelectPalette(palette, FALSE);
    UINT changed = dc.RealizePalette();
    dc.SelectPalette(old, FALSE);
    // Only a change in the mapped colours calls for a repaint; erasing is included because the
    // band is painted in OnEraseBkgnd.
    if (changed)
        ::RedrawWindow(m_hWnd, nullptr, HRGN(), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return changed;
}

LRESULT CBackdropDialog::OnQueryNewPalette(WPARAM, LPARAM) { return static_cast<LRESULT>(RealizeAppPalette()); }

LRESULT CBackdropDialog::OnPaletteChanged(WPARAM changer, LPARAM)
{
    Default();
    // Answering a change this window caused itself would set off the same message again and again.
    if (HWND(static_cast<uint16_t>(changer)) != m_hWnd)
        RealizeAppPalette();
    return 0;
}

UINT CBackdropDialog::OnNcHitTest(CPoint point)
{
    // Dialogs with a border or title bar, and those not run through RunModal, keep the normal hit
    // testing.
    if (!m_inModal || (GetStyle() & (WS_BORDER | WS_DLGFRAME)))
        return CBaseDialog::OnNcHitTest(point);
    // Nothing measured yet: the whole dialog drags.
    if (IsRectEmpty(&m_frame))
        return HTCAPTION;
    POINT p = point;
    ScreenToClient(&p);
    // The edges count as inside, so a press on the black line does not drag. HTCAPTION makes
    // Windows move the dialog as if by its title bar.
    const bool inside = p.x >= m_frame.left && p.x <= m_frame.right && p.y >= m_frame.top && p.y <= m_frame.bottom;
    return inside ? HTCLIENT : HTCAPTION;
}

void CBackdropDialog::OnParentNotify(UINT message, LPARAM lParam)
{
    Default();
    CClickSounds* sounds = GetClickSounds();
    // The low word holds the event, since this message also reports children being created and
    // destroyed.
    if (!sounds || !sounds->SoundEffectsOn() || LOWORD(message) != WM_LBUTTONDOWN)
        return;
    // The coordinates are signed 16-bit values; without the casts 0xFFFB would read as 65531
    // instead of -5.
    POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
            static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
    CWnd* child = FindVisibleChildAtPoint(this, p);
    if (!child || child == this)
        return;
    // The dialog answers which help id lies under the point, and that id selects the sound.
    // Neither 0 nor 0xFFFFFFFF counts as an id, and a disabled control stays silent.
    const DWORD help = static_cast<DWORD>(SendMessage(kHelpHitTest, 0, lParam));
    if (help != 0 && help != 0xFFFFFFFF && child->IsWindowEnabled())
        sounds->PlayButtonSound(help, kClickCode, TRUE);
}
