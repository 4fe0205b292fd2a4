// The text frame dialog: the inner margins of the frames that hold the selected text, their
// number of columns and the spacing between them, and their warp shape (from the warp shape
// file, "Rectangle" for none). A value the frames do not share shows as an empty field and,
// left empty, stays each frame's own.
#pragma once

#include "controls/definitions/warpshapefile.h"
#include "controls/pickers/shapelistboxes.h"
#include "text/model/framerecord.h"
#include "winkit/basedialog.h"

#include <memory>

enum : UINT {
    IDD_TEXT_FRAME = 254,
    IDC_FRAME_LEFT = 496,
    IDC_FRAME_RIGHT = 497,
    IDC_FRAME_TOP = 498,
    IDC_FRAME_BOTTOM = 499,
    IDC_FRAME_COLUMNS = 495,
    IDC_FRAME_SPACING = 500,
    IDC_FRAME_SHAPES = 315,
};

class CTextFrameDialog : public CBaseDialog {
public:
    // The four margins (left, top, right, bottom) and the column spacing, in inches.
    static constexpr int kMeasures = 5;
    static const int kControls[kMeasures];

    // From the frames' attributes (their mixed markers give empty fields).
    explicit CTextFrameDialog(const FrameAttributes& attributes, CWnd* parent = nullptr);
    // After OK: the attributes the dialog edits, an empty field as its mixed marker; the warp
    // shape chosen (none for "Rectangle"). The others are left as they are.
    void GetAttributes(FrameAttributes& attributes) const;

    double m_values[kMeasures] = {};
    BOOL m_hasValue[kMeasures] = {};
    INT16 m_columns = 1;
    BOOL m_hasColumns = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CWarpShapeListBox m_list;
    CWarpShapeList m_shapes;
    CString m_warpName;
    BOOL m_warped = FALSE;
    // The chosen shape's copy, kept past the dialog's list.
    std::unique_ptr<CWarpShape> m_chosen;
    BOOL m_shapesRead = FALSE;
    BOOL m_keepShape = FALSE;
};

// Runs the dialog over the attributes; TRUE (and the attributes changed) on OK.
BOOL AskTextFrameAttributes(FrameAttributes& attributes, CWnd* parent);
