// The line width picker: a drop-down list of widths in whole points, each a black bar as thick
// as the line followed by its text ("Hairline" for 0, "%d pt" otherwise), an optional item for no
// line first, and a custom item appended for a width not in the list; and the dialog that asks
// for such a width.
#pragma once

#include "controls/pickers/colorpicker.h"
#include "platform/winframework/afxcontrols.h"
#include "winkit/basedialog.h"

// Resource strings: the none and hairline texts of the custom width dialog, the messages for a
// width out of range (each with the maximum).
enum : UINT {
    IDS_WIDTH_NONE = 22305,
    IDS_WIDTH_HAIRLINE = 22306,
    IDS_WIDTH_RANGE_OR_NONE = 157,
    IDS_WIDTH_RANGE = 159,
};
enum : UINT { IDD_CUSTOM_LINE_WIDTH = 166, IDC_CUSTOM_WIDTH = 335 };

// The widths of the list, in points; 0 is a hairline.
constexpr int16_t kStandardLineWidths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// "Hairline" for 0, "n pt" otherwise; with the custom flag "Custom: " in front.
CString FormatLineWidth(int16_t width, BOOL custom);

// A black bar as thick as the width in points (at least a pixel, at most the text's and the
// item's height), four average characters long, centred in the item.
void DrawWidthBar(CDC* dc, const RECT& rect, int points, const TEXTMETRIC& tm);

struct CLineWidthEntry {
    CString m_name;
    int16_t m_width = 0;
};

// Owns its entry; none for the item without a line.
class CLineWidthItem : public CPickerComboItem {
public:
    explicit CLineWidthItem(CLineWidthEntry* entry) : m_entry(entry) {}
    ~CLineWidthItem() override { delete m_entry; }
    const CLineWidthEntry* GetEntry() const { return m_entry; }

protected:
    void DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, COLORREF text,
                     COLORREF background) override;

    CLineWidthEntry* m_entry;
};

class CLineWidthPicker : public COwnerDrawComboBox {
public:
    // Once, before the first SelectWidth; without a none text, none is not offered by the
    // custom width dialog either.
    void FillWidths(LPCSTR noneText);
    // A negative width selects the item without a line; a width not in the list gets the
    // custom item (replacing an earlier one). Answers CB_SETCURSEL's result.
    int SelectWidth(int16_t width);
    // -1 for no selection or the item without a line.
    int16_t GetSelectedWidth();
    // The custom width dialog from the selected width; TRUE when a width was chosen, which is
    // then selected.
    BOOL ChooseCustomWidth(int16_t maximum);

    const CString& GetNoneText() const { return m_noneText; }
    BOOL AllowsNone() const { return m_allowNone; }

private:
    CString m_noneText;
    CLineWidthEntry* m_customEntry = nullptr;  // owned by the custom item
    INT16 m_customIndex = -1;
    BOOL m_allowNone = TRUE;
};

class CCustomLineWidthDialog : public CBaseDialog {
public:
    static constexpr UINT kValidate = WM_USER + 100;

    CCustomLineWidthDialog(int16_t width, int16_t maximum, BOOL allowNone, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    // -1 none, 0 hairline, 1 to the maximum points.
    int16_t m_width;
    int16_t m_maxWidth;
    BOOL m_allowNone;
    BOOL m_changed = FALSE;
    CEdit m_edit;

protected:
    void SetWidthText(int16_t width);
    // The typed text as a width, corrected (and a message shown) when it is none.
    BOOL ValidateWidth();
    void OnEditChange();
    void OnEditSetFocus();
    void OnEditKillFocus();
    LRESULT OnValidate(WPARAM, LPARAM);
    void OnVScroll(UINT code, UINT position, CWnd* bar);
    void OnParentNotify(UINT message, LPARAM lParam);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);

    DECLARE_MESSAGE_MAP()
};
