// Choosing a label sheet or an envelope size: the label preview control ("TrbLabelPreview",
// a miniature sheet whose cell can be picked), the label type dialog (the sheets of
// "LABELS.DAT" of the kind shown, sheets or continuous, with the chosen one drawn) and the
// envelope size dialog (the sizes of "ENVELOPE.DAT", the chosen one drawn to scale with its
// size below it). File New shows them for labels and envelopes; a label, business-card or
// envelope project shows them again from its File menu.
#pragma once

#include "app/document/labelformats.h"
#include "controls/common/firstmessage.h"
#include "controls/sheets/backdropdialog.h"
#include "winkit/basedialog.h"

inline constexpr char kLabelPreviewClass[] = "TrbLabelPreview";

class CLabelPreview : public CFirstMessageWnd {
public:
    void SetLayout(const CLabelSheetLayout* layout);
    // Draws the old cell plain and the new one highlighted when they differ.
    void SelectCell(int cell);
    // The cell (0-based) whose place in the drawn sheet holds the client point, or -1.
    int CellAt(POINT point) const;
    // The cell's rectangle in client coordinates, as the sheet was drawn last.
    RECT CellRect(int cell) const;

    BOOL m_selectable = FALSE;
    const CLabelSheetLayout* m_layout = nullptr;
    int m_selected = -1;
    RECT m_drawn{};

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void DrawCell(CDC* dc, int cell, BOOL selected);
    void Notify(UINT code);

    DECLARE_MESSAGE_MAP()
};

// Registered under the resource library's instance, as the other controls' classes are.
BOOL RegisterLabelPreviewClass();
BOOL UnregisterLabelPreviewClass();
// The preview control of a dialog item, or none.
CLabelPreview* GetLabelPreview(CWnd* dialog, int id);

// What both choosers share: the file's entries in a list box, the current layout's name
// selected, a message when the file did not read whole, and the chosen entry after OK.
class CSheetChooserDialog : public CBackdropDialog {
public:
    static constexpr UINT IDS_DAMAGED = 22490;  // "%s is damaged..." (file, kept, promised)
    static constexpr UINT IDS_MISSING = 22491;  // "%s could not be read..."

    const CLabelFormat* GetSelection() const { return m_selection; }
    const CLabelFormatList& GetList() const { return m_list; }

protected:
    CSheetChooserDialog(UINT id, const CLabelSheetLayout* current, CWnd* parent, WORD buttons, const char* file,
                        int listId);
    // Reads the file, telling the user when it did not read whole.
    void ReadFile();
    // Fills the list with the entries that pass the filter, selecting the current layout's
    // name or the first; answers the selected entry.
    const CLabelFormat* FillList(BOOL (*filter)(const CLabelFormat&, int), int argument);
    const CLabelFormat* ListSelection() const;
    void OnOK() override;
    void OnBack() { EndDialog(IDC_BACK); }

    CLabelFormatList m_list;
    CString m_currentName;
    const CLabelSheetLayout* m_current;
    const CLabelFormat* m_selection = nullptr;
    WORD m_buttons;
    const char* m_file;
    int m_listId;
};

class CLabelTypeDialog : public CSheetChooserDialog {
public:
    static constexpr UINT IDD = 174;
    static constexpr int IDC_PREVIEW = 343, IDC_LIST = 394, IDC_SHEETS = 397, IDC_CONTINUOUS = 398;

    // A custom current layout (not of the file) is not preselected. tractor: the printer
    // feeds continuous forms, which are shown first when there is no current layout.
    CLabelTypeDialog(const CLabelSheetLayout* current, CWnd* parent, WORD buttons, BOOL tractor = FALSE);
    BOOL OnInitDialog() override;

    // 1 while continuous labels are shown.
    int ShownKind() const { return m_kind; }

protected:
    void Refill();
    void ShowKind(int kind);
    void OnSheets() { ShowKind(0); }
    void OnContinuous() { ShowKind(1); }
    void OnSelectionChange();

    int m_kind = 0;

    DECLARE_MESSAGE_MAP()
};

class CEnvelopeSizeDialog : public CSheetChooserDialog {
public:
    static constexpr UINT IDD = 30815;
    static constexpr int IDC_LIST = 405, IDC_PICTURE = 367;
    static constexpr char kPicture[] = "ENVELOPEWMF";

    CEnvelopeSizeDialog(const CLabelSheetLayout* current, CWnd* parent, WORD buttons);
    BOOL OnInitDialog() override;

    // The envelope's box in the picture item's rectangle: 11.5 inches fill the item; the
    // item's width goes with the envelope's height and its height with its width.
    static RECT EnvelopeBox(const RECT& item, const CLabelSheetLayout& envelope);
    void DrawPicture(const DRAWITEMSTRUCT* item);

protected:
    class CPicture : public CWnd {
    public:
        explicit CPicture(CEnvelopeSizeDialog& owner) : m_owner(owner) {}
        BOOL OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override;

    private:
        CEnvelopeSizeDialog& m_owner;
    };
    void OnSelectionChange();

    CPicture m_picture{*this};

    DECLARE_MESSAGE_MAP()
};

// The start label dialog of the label and business-card print dialogs: a click on the sheet
// picks the label printing starts at; a double click also closes the dialog.
class CStartLabelDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 30811, IDD_CARDS = 30818;
    static constexpr int IDC_PREVIEW = 343;

    CStartLabelDialog(const CLabelSheetLayout& sheet, int cell, BOOL cards, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_cell;

    // The print dialogs' chooser: TRUE with the chosen cell after OK.
    static BOOL Choose(CWnd* parent, const CLabelSheetLayout& sheet, BOOL cards, int* cell);

protected:
    void OnPreviewDoubleClick() { OnOK(); }
    const CLabelSheetLayout& m_sheet;
    DECLARE_MESSAGE_MAP()
};
