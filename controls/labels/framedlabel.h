// The framed label: a static text drawn by the program, its caption word-wrapped and
// centred in the button text colour on the button face, with edges chosen by two letters
// of its window text's first option ("caption|FS"): F a frame, S sunken, R raised, B a
// raised line and D an etched line (at the top for the first letter, the bottom for the
// second). It takes the place of a static item of a dialog template at run time.
#pragma once

#include "controls/common/textoptions.h"
#include "platform/winframework/afxwin.h"

class CFramedLabel : public CWnd {
public:
    enum Edge { kNone, kFrame, kSunken, kRaised, kRaisedLine, kEtchedLine };

    ~CFramedLabel() override;
    BOOL ReplaceDlgItem(UINT id, CWnd* dialog, LPCSTR caption = nullptr);
    virtual void Draw(CDC* dc);
    static int EdgeOfLetter(char letter);

    CString m_text;
    HFONT m_hFont;
    CTextOptions m_options;
    int m_topEdge = kNone, m_bottomEdge = kNone;

protected:
    int OnCreate(CREATESTRUCT* cs);
    LRESULT OnSetText(WPARAM, LPARAM text);
    LRESULT OnGetText(WPARAM size, LPARAM buffer);
    LRESULT OnGetTextLength(WPARAM, LPARAM);
    LRESULT OnSetFont(WPARAM font, LPARAM redraw);
    LRESULT OnGetFont(WPARAM, LPARAM);
    void OnPaint();
    void OnEnable(BOOL enable);
    DECLARE_MESSAGE_MAP()

private:
    void DrawEdge(CDC* dc, int edge, RECT& e, bool top);
};
