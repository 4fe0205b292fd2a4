// The object position sheet: places, sizes and aligns the selected objects numerically on three
// pages (position on the page, size, and alignment of several objects to each other, offered only
// for two or more), each with a live preview of the page and the objects' outlines. The sheet
// works on a snapshot of the request and writes the result back into it only on OK; its reset
// button brings back the state in which it was opened.
#pragma once

#include "controls/sheets/layoutsnapshot.h"
#include "controls/sheets/propertysheet.h"

#include <functional>
#include <memory>
#include <vector>

class CPageObject;

enum : UINT {
    IDD_POSITION_PAGE = 257,
    IDD_SIZE_PAGE = 258,
    IDD_ALIGN_PAGE = 259,
    IDC_LAYOUT_PREVIEW = 416,
    IDC_LAYOUT_PREVIEW_CAPTION = 685,
    // The caption of the sheet and the text of its reset button.
    IDS_POSITION_SHEET = 22470,
    IDS_POSITION_RESET = 335,
};

// Position page: the horizontal and vertical choices and their fields.
enum : UINT {
    IDC_POS_H_NONE = 578, IDC_POS_H_LEFT = 579, IDC_POS_H_CENTRE = 580, IDC_POS_H_RIGHT = 581,
    IDC_POS_H_DISTRIBUTE = 582, IDC_POS_H_CUSTOM = 583, IDC_POS_H_FIELD = 496,
    IDC_POS_V_NONE = 662, IDC_POS_V_TOP = 587, IDC_POS_V_CENTRE = 588, IDC_POS_V_BOTTOM = 589,
    IDC_POS_V_DISTRIBUTE = 585, IDC_POS_V_CUSTOM = 586, IDC_POS_V_FIELD = 497,
};
// Size page.
enum : UINT {
    IDC_SIZE_W_NONE = 597, IDC_SIZE_W_10 = 4120, IDC_SIZE_W_25 = 4121, IDC_SIZE_W_THIRD = 4122,
    IDC_SIZE_W_50 = 4123, IDC_SIZE_W_75 = 4124, IDC_SIZE_W_FULL = 4125, IDC_SIZE_W_INCHES = 4126,
    IDC_SIZE_W_INCHES_FIELD = 4127, IDC_SIZE_W_PERCENT = 4128, IDC_SIZE_W_PERCENT_FIELD = 4129,
    IDC_SIZE_H_NONE = 606, IDC_SIZE_H_10 = 4131, IDC_SIZE_H_25 = 4132, IDC_SIZE_H_THIRD = 656,
    IDC_SIZE_H_50 = 4134, IDC_SIZE_H_75 = 4135, IDC_SIZE_H_FULL = 4136, IDC_SIZE_H_INCHES = 661,
    IDC_SIZE_H_INCHES_FIELD = 4138, IDC_SIZE_H_PERCENT = 4139, IDC_SIZE_H_PERCENT_FIELD = 4140,
};
// Align page.
enum : UINT {
    IDC_ALIGN_H_NONE = 639, IDC_ALIGN_H_LEFT = 664, IDC_ALIGN_H_CENTRE = 665, IDC_ALIGN_H_RIGHT = 666,
    IDC_ALIGN_H_DISTRIBUTE = 667,
    IDC_ALIGN_W_NONE = 621, IDC_ALIGN_W_NARROWEST = 669, IDC_ALIGN_W_WIDEST = 623,
    IDC_ALIGN_V_NONE = 624, IDC_ALIGN_V_TOP = 672, IDC_ALIGN_V_CENTRE = 673, IDC_ALIGN_V_BOTTOM = 674,
    IDC_ALIGN_V_DISTRIBUTE = 675,
    IDC_ALIGN_HT_NONE = 629, IDC_ALIGN_HT_LOWEST = 677, IDC_ALIGN_HT_TALLEST = 631,
    // Beside the groups, a small picture of what each one's choice does to three sample boxes
    // (across, width, down, height; a click on one only recomputes), under their caption.
    IDC_ALIGN_SAMPLE_H = 680, IDC_ALIGN_SAMPLE_W = 681, IDC_ALIGN_SAMPLE_CAPTION = 682, IDC_ALIGN_SAMPLE_V = 683,
    IDC_ALIGN_SAMPLE_HT = 684,
};

// A group of radio buttons in the order that decides: the first one on wins.
struct RadioGroup {
    const UINT* ids;
    int count;
    // The first button that is on, -1 when none.
    int Chosen(CWnd* page) const;
    // Every button off, then the one at the index on.
    void Select(CWnd* page, int index) const;
    bool Holds(UINT id) const;
};

class CLayoutPage : public COrvPropertyPage {
public:
    explicit CLayoutPage(UINT templateId) : COrvPropertyPage(templateId) {}

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    CLayoutSnapshot* m_working = nullptr;          // the sheet's, while it runs
    std::unique_ptr<CLayoutSnapshot> m_pageCopy;  // the state the page's choices start from

protected:
    BOOL OnInitDialog() override;
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    void DrawPreview(const DRAWITEMSTRUCT& item);
    // An owner-drawn control of the page other than the preview; FALSE when it is none of the
    // page's.
    virtual BOOL DrawOwnItem(UINT, const DRAWITEMSTRUCT&) { return FALSE; }
    // The page copy into the working snapshot, the page's choices on top, the preview redrawn.
    void Apply();
    virtual void ApplyChoices(CLayoutSnapshot&) {}
    void InvalidatePreview();
    CString FieldText(UINT id);
    void SetFieldText(UINT id, const CString& text);

    DECLARE_MESSAGE_MAP()
};

class CPositionPage : public CLayoutPage {
public:
    CPositionPage() : CLayoutPage(IDD_POSITION_PAGE) {}
    BOOL OnSetActive() override;
    // The fields show the items' common position, or nothing when they differ.
    void ShowPosition();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ApplyChoices(CLayoutSnapshot& s) override;
};

class CSizePage : public CLayoutPage {
public:
    CSizePage() : CLayoutPage(IDD_SIZE_PAGE) {}
    BOOL OnSetActive() override;
    // One object: the fields not chosen show its size; several: they are empty.
    void ShowSizes();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ApplyChoices(CLayoutSnapshot& s) override;

    BOOL m_updating = FALSE;
};

class CAlignPage : public CLayoutPage {
public:
    CAlignPage() : CLayoutPage(IDD_ALIGN_PAGE) {}
    BOOL OnSetActive() override;
    // The sample boxes of a group's picture (0 across, 1 width, 2 down, 3 height) with the
    // group's current choice applied.
    CLayoutSnapshot Sample(int group);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ApplyChoices(CLayoutSnapshot& s) override;
    BOOL DrawOwnItem(UINT id, const DRAWITEMSTRUCT& item) override;
    void InvalidateSamples();
};

// The outlines of the snapshot's objects over the area of a device context: rotated boxes, lines
// as the diagonal their flips choose.
void DrawLayoutOutlines(CDC* dc, const CLayoutSnapshot& snapshot, const RECT& area, int penWidth);

class CPositionObjectDialog : public COrvPropertySheet {
    DECLARE_DYNAMIC(CPositionObjectDialog)
public:
    CPositionObjectDialog(UINT captionId, CWnd* parent, UINT firstPage);
    ~CPositionObjectDialog() override;

    // Loads the request, runs the sheet and, on OK, writes the result back into it. Answers the
    // sheet's result (IDOK when it was applied).
    int RunPositionSheet(PositionRequest& request);

    CPositionPage m_positionPage;
    CSizePage m_sizePage;
    CAlignPage m_alignPage;
    std::unique_ptr<CLayoutSnapshot> m_working;
    std::unique_ptr<CLayoutSnapshot> m_original;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnReset();

    DECLARE_MESSAGE_MAP()
};

// The sheet over page objects: the request describing them (only placed objects take part) and
// the new rectangles put on the objects whose rectangle changed, each then free of any inset
// layout and told to the caller before and after its change (to refresh what it covers). TRUE
// when any changed.
PositionRequest DescribeObjects(const std::vector<CPageObject*>& objects, const RECT& reference);
BOOL ApplyPlacements(const std::vector<CPageObject*>& objects, const RECT& reference, const PositionRequest& before,
                     const PositionRequest& after, const std::function<void(CPageObject*)>& changing);
