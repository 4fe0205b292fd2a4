// The picture control "TrbWmfControl": a filled shape (square, circle, four triangles) in a
// colour with an optional drop shadow, or a metafile of the resource library, fitted into
// the control with an alignment, all described by the window text:
//   alignment;kind;...   alignment "PCM" (P proportional or S stretch; L, C, R; T, M, B)
//   kind SHAPE;shape;colour[;shadow colour]   or   WMF;name   or   BMP;name
// Colours are "$" and hexadecimal digits (a COLORREF, $FF red) or system colour names.
// A text that does not parse draws nothing and is parsed again at the next paint.
#pragma once

#include "controls/common/firstmessage.h"
#include "controls/pictures/metafilepicture.h"

#include <memory>

inline constexpr const char kWmfControlClass[] = "TrbWmfControl";

class CWmfControl : public CFirstMessageWnd {
public:
    enum Align : BYTE { kStretch = 0x01, kCentre = 0x02, kRight = 0x04, kMiddle = 0x08, kBottom = 0x10 };
    enum Kind : BYTE { kShape, kMetafile, kBitmap };
    enum Shape : BYTE { kSquare, kCircle, kTriangleUp, kTriangleDown, kTriangleLeft, kTriangleRight };

    // Parses the text into the members; FALSE when it does not parse (a metafile whose
    // headers cannot be read, a kind without a name).
    BOOL ParseText(const CString& text);
    // The rectangle a natural size takes in the client rectangle.
    RECT FitRect(const RECT& client, int naturalWidth, int naturalHeight) const;
    static void DrawShape(CDC* dc, int shape, const RECT& rect, COLORREF color);

    BOOL m_bParsed = FALSE;
    BYTE m_align = 0;
    BYTE m_kind = kShape;
    BYTE m_shape = kSquare;
    COLORREF m_color = 0;
    BOOL m_bShadow = FALSE;
    COLORREF m_shadowColor = 0;
    std::unique_ptr<CMetafilePicture> m_pPicture;
    CString m_name;

protected:
    void OnPaint();

private:
    void Draw(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

// "$hex" or a system colour name; FALSE for anything else.
BOOL ParsePictureColor(const CString& field, COLORREF* color);

BOOL RegisterWmfControlClass();
