// Threads: one thread only, the message loop's.
// The rotation dialog: one angle in degrees, from -999 to 999, which Arrange > Rotate > Other
// Angle turns the selected object to.
#pragma once

#include "winkit/basedialog.h"

class CRotateDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 347, IDC_ANGLE = 579;
    explicit CRotateDialog(CWnd* parent = nullptr) : CBaseDialog(IDD, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    double m_angle = 0.0;
};
