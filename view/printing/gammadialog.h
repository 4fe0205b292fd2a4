// Threads: one thread only, the message loop's.
// The print dialog's gamma dialog: how light the printer prints pictures and outlines, each a
// gamma in thousandths from 100 to 1200 set by a scroll bar whose value shows beside it. OK
// keeps both in the printer's settings; the printer alignment is a button away.
#pragma once

#include "winkit/basedialog.h"

class CGammaDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 141;
    static constexpr int kPictureBar = 254, kOutlineBar = 255, kPictureText = 257, kOutlineText = 258,
                         kAlignment = 453;
    static constexpr int kLowest = 100, kHighest = 1200, kLine = 1, kPage = 50;

    explicit CGammaDialog(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_pictureGamma = 1000;
    int m_outlineGamma = 1000;

    // A scroll code of one of the bars: the new value, the bar and its text.
    void Scroll(int bar, UINT code, int position);

protected:
    void OnHScroll(UINT code, UINT position, CWnd* bar);
    void OnAlignment();
    void Show(int bar);
    DECLARE_MESSAGE_MAP()
};
