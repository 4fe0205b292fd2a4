/*
 * Parses the window text into a shape, metafile or bitmap description and paints it fitted into
 * the client area. Parsing waits for the first paint; once it succeeds, m_bParsed sends later
 * paints straight to Draw with the stored members. Draw takes a natural size from the kind at
 * hand, lets FitRect turn it into a target rectangle and draws there. Unreadable alignment, shape
 * and colour fields fall back to defaults instead of failing the parse.
 */
#include "controls/pictures/wmfcontrol.h"

#include "controls/common/textoptions.h"
#include "platform/base/cp1252.h"
#include "platform/base/muldiv.h"

#include <cstring>
#include <vector>

namespace {

// The order must match the Shape enum, because ParseText stores the index of the matching name in
// m_shape.
constexpr const char* kShapeNames[] = {"SQUARE", "CIRCLE", "TRIANGLEUP", "TRIANGLEDOWN", "TRIANGLELEFT",
                                       "TRIANGLERIGHT"};

// Fields separated by ";", the last running to the end.
std::vector<CString> SplitFields(const CString& text)
{
    // Empty fields are kept so that later ones hold their position: "PCM;;X" gives "PCM", "" and
    // "X", and an empty text gives one empty field.
    std::vector<CString> fields;
    const char* p = text;
    for (;;) {
        const char* semi = std::strchr(p, ';');
        if (!semi) {
            fields.emplace_back(p);
            return fields;
        }
        fields.emplace_back(p, static_cast<int>(semi - p));
        p = semi + 1;
    }
}

// One unknown letter discards the whole field for proportional, centred both ways. P, L and T
// stand for absent bits: "SRB" gives 0x01 | 0x04 | 0x10 = 0x15, while "PLT" gives 0.
BYTE ParseAlignment(const CString& field)
{
    const BYTE fallback = CWmfControl::kCentre | CWmfControl::kMiddle;
    if (field.GetLength() != 3)
        return fallback;
    const char a = AnsiUpperChar(field[0]), h = AnsiUpperChar(field[1]), v = AnsiUpperChar(field[2]);
    BYTE bits = 0;
    if (a == 'S')
        bits |= CWmfControl::kStretch;
    else if (a != 'P')
        return fallback;
    if (h == 'C')
        bits |= CWmfControl::kCentre;
    else if (h == 'R')
        bits |= CWmfControl::kRight;
    else if (h != 'L')
        return fallback;
    if (v == 'M')
        bits |= CWmfControl::kMiddle;
    else if (v == 'B')
        bits |= CWmfControl::kBottom;
    else if (v != 'T')
        return fallback;
    return bits;
}

}  // namespace

BOOL ParsePictureColor(const CString& field, COLORREF* color)
{
    if (field.IsEmpty())
        return FALSE;
    if (field[0] == '$') {
        if (field.GetLength() < 2)
            return FALSE;
        DWORD value = 0;
        for (int i = 1; i < field.GetLength(); ++i) {
            const char c = AnsiUpperChar(field[i]);
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return FALSE;
            // A COLORREF keeps red in its low byte, so "$FF0000" is blue.
            value = (value << 4) | static_cast<DWORD>(digit);
        }
        *color = value;
        return TRUE;
    }
    const int index = SystemColorIndexOfName(field);
    if (index < 0)
        return FALSE;
    *color = ::GetSysColor(index);
    return TRUE;
}

BOOL CWmfControl::ParseText(const CString& text)
{
    m_pPicture.reset();
    m_name.Empty();
    const std::vector<CString> fields = SplitFields(text);
    // A missing field reads as empty, so the code below needs no count checks.
    auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : CString(); };
    m_align = ParseAlignment(field(0));
    const CString kind = field(1);
    // Anything but WMF or BMP, a missing kind included, is a shape, and that branch returns TRUE
    // whatever follows: an unknown name stays a square and an unreadable colour becomes black.
    m_kind = kind == "WMF" ? kMetafile : kind == "BMP" ? kBitmap : kShape;
    if (m_kind == kShape) {
        m_shape = kSquare;
        for (int i = 0; i < static_cast<int>(std::size(kShapeNames)); ++i)
            if (lstrcmpi(field(2), kShapeNames[i]) == 0)
                m_shape = static_cast<BYTE>(i);
        if (!ParsePictureColor(field(3), &m_color))
            m_color = 0;
        m_bShadow = ParsePictureColor(field(4), &m_shadowColor);
        return TRUE;
    }
    m_name = field(2);
    if (m_name.IsEmpty())
        return FALSE;
    if (m_kind == kMetafile) {
        auto picture = std::make_unique<CMetafilePicture>();
        // The picture moves into m_pPicture after its headers were read, so a failure leaves that
        // member null. A bitmap name is not tried here; Draw loads it at each paint.
        if (!picture->SetResource(AfxGetResourceHandle(), m_name, "METAFILE"))
            return FALSE;
        m_pPicture = std::move(picture);
    }
    return TRUE;
}

RECT CWmfControl::FitRect(const RECT& client, int w0, int h0) const
{
    if (m_align & kStretch)
        return client;
    const int W = client.right - client.left, H = client.bottom - client.top;
    int w = W, h = H;
    if (w0 > 0 && h0 > 0) {
        // The height decides when it leaves less room.
        if (int64_t(H) * w0 < int64_t(W) * h0) {
            // A 500 x 500 picture in a 300 x 100 client compares 100 * 500 with 300 * 500, so the
            // height decides: w = 500 * 100 / 500 = 100, and centring gives x = (300 - 100) / 2 =
            // 100. The products are 64-bit because they could overflow an int.
            w = MulDiv(w0, H, h0);
            h = H;
        } else {
            w = W;
            h = MulDiv(h0, W, w0);
        }
    }
    int x = 0, y = 0;
    if (m_align & kRight)
        x = W - w;
    else if (m_align & kCentre)
        x = (W - w) / 2;
    if (m_align & kBottom)
        y = H - h;
    else if (m_align & kMiddle)
        y = (H - h) / 2;
    return RECT{client.left + x, client.top + y, client.left + x + w, client.top + y + h};
}

void CWmfControl::DrawShape(CDC* dc, int shape, const RECT& r, COLORREF color)
{
    const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
    if (rr - l <= 0 || b - t <= 0)
        return;
    // The matching RestoreDC takes the brush and pen out of the context before their destructors
    // delete them at the end of the function.
    const int saved = dc->SaveDC();
    CBrush brush(color);
    CPen pen(PS_SOLID, 0, color);
    dc->SelectObject(&brush);
    dc->SelectObject(&pen);
    // Symmetric about the apex: an even width or height loses its last column or row.
    const int x2 = (rr - l) % 2 == 0 ? rr - 2 : rr - 1;
    // For example, ten columns from 0 give x2 = 8 and an apex at (0 + 10 - 1) / 2 = 4, four
    // columns from either corner.
    const int y2 = (b - t) % 2 == 0 ? b - 2 : b - 1;
    POINT p[3];
    switch (shape) {
    case kCircle:
        dc->Ellipse(l, t, rr, b);
        break;
    case kTriangleUp:
        p[0] = {l, b - 1}, p[1] = {x2, b - 1}, p[2] = {(l + rr - 1) / 2, t};
        dc->Polygon(p, 3);
        break;
    case kTriangleDown:
        p[0] = {l, t}, p[1] = {x2, t}, p[2] = {(l + rr - 1) / 2, b - 1};
        dc->Polygon(p, 3);
        break;
    case kTriangleLeft:
        p[0] = {rr - 1, t}, p[1] = {rr - 1, y2}, p[2] = {l, (t + b - 1) / 2};
        dc->Polygon(p, 3);
        break;
    case kTriangleRight:
        p[0] = {l, t}, p[1] = {l, y2}, p[2] = {rr - 1, (t + b - 1) / 2};
        dc->Polygon(p, 3);
        break;
    default:
        dc->Rectangle(l, t, rr, b);
        break;
    }
    dc->RestoreDC(saved);
}

BEGIN_MESSAGE_MAP(CWmfControl, CFirstMessageWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CWmfControl::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    TRY
    {
        if (!m_bParsed) {
            CString text;
            GetWindowText(text);
            m_bParsed = ParseText(text);
        }
        if (m_bParsed)
            Draw(CDC::FromHandle(hdc));
    }
    // Swallowing the exception lets EndPaint run for the BeginPaint above. If parsing threw,
    // m_bParsed is still FALSE and the next paint tries again.
    CATCH_ALL(e)
    {
    }
    END_CATCH_ALL
    ::EndPaint(m_hWnd, &ps);
}

void CWmfControl::Draw(CDC* dc)
{
    RECT client;
    GetClientRect(&client);
    if (m_kind == kShape) {
        const int w0 = m_shape == kTriangleLeft || m_shape == kTriangleRight ? 500 : 1000;
        const int h0 = m_shape == kTriangleUp || m_shape == kTriangleDown ? 500 : 1000;
        RECT fit = FitRect(client, w0, h0);
        if (m_bShadow) {
            // Each copy gives up a fifth of both sides to make room for the offset. In a 100 x 50
            // fit, dx = 20 and dy = 10: the shadow spans (20,10) to (100,50), then the shape
            // covers part of it from (0,0) to (80,40).
            const int dx = MulDiv(fit.right - fit.left, 1, 5), dy = MulDiv(fit.bottom - fit.top, 1, 5);
            DrawShape(dc, m_shape, RECT{fit.left + dx, fit.top + dy, fit.right, fit.bottom}, m_shadowColor);
            DrawShape(dc, m_shape, RECT{fit.left, fit.top, fit.right - dx, fit.bottom - dy}, m_color);
        } else {
            DrawShape(dc, m_shape, fit, m_color);
        }
        return;
    }
    if (m_kind == kMetafile && m_pPicture) {
        const PlaceableHeader* header = m_pPicture->GetPlaceableHeader();
        if (!header)
            return;
        const RECT fit = FitRect(client, header->right - header->left, header->bottom - header->top);
        const int saved = dc->SaveDC();
        // The mode must come first, since the fixed-scale mapping modes ignore SetViewportExt. The
        // saved state also undoes what the played records change in the context.
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetViewportOrg(fit.left, fit.top);
        dc->SetViewportExt(fit.right - fit.left, fit.bottom - fit.top);
        m_pPicture->Play(dc, FALSE, 0);
        dc->RestoreDC(saved);
        return;
    }
    if (m_kind == kBitmap) {
        // A bitmap of the resource library, fitted like the other kinds.
        CBitmap bitmap;
        bitmap.Attach(::LoadBitmap(AfxGetResourceHandle(), m_name));
        BITMAP info{};
        if (!bitmap.m_hObject || !bitmap.GetObject(sizeof info, &info))
            return;
        const RECT fit = FitRect(client, info.bmWidth, info.bmHeight);
        CDC memory;
        memory.CreateCompatibleDC(dc);
        CBitmap* old = memory.SelectObject(&bitmap);
        dc->StretchBlt(fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top, &memory, 0, 0, info.bmWidth,
                       info.bmHeight, SRCCOPY);
        memory.SelectObject(old);
    }
}

BOOL RegisterWmfControlClass()
{
    return RegisterFirstMessageClass(kWmfControlClass, CS_GLOBALCLASS, &FirstMessageProc<CWmfControl>, HBRUSH(),
                                     AfxGetInstanceHandle());
}
