// How the printer takes envelopes in: the envelope preview control ("TrbEnvelopePreview", one
// feed drawn as a picture: where in the paper path, which side first, face up or down, which
// end first, with the tractor feed's set of pictures for such printers) and the envelope
// position dialog (six feeds to pick from, the two options, and whether the printer prints
// landscape upside down). The envelope print dialog shows the printer's feed in a preview and
// opens the position dialog from it; the choice goes into both printers' settings.
#pragma once

#include "controls/common/firstmessage.h"
#include "winkit/basedialog.h"

class CPrinterInfo;

inline constexpr char kEnvelopePreviewClass[] = "TrbEnvelopePreview";

class CEnvelopePreview : public CFirstMessageWnd {
public:
    // The picture of a feed (0 to 23) and its resource: the first set for ordinary printers,
    // the second for tractor feeds.
    static int PictureIndex(WORD flags);
    static UINT PictureId(WORD flags, BOOL tractor);

    void SetFeed(WORD flags, BOOL tractor);
    void SetHighlight(BOOL on);

    WORD m_flags = 0;
    BOOL m_highlight = FALSE;
    BOOL m_tractor = FALSE;

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    LRESULT OnSetFeed(WPARAM flags, LPARAM tractor);
    void Notify(UINT code);
    DECLARE_MESSAGE_MAP()
};

BOOL RegisterEnvelopePreviewClass();
BOOL UnregisterEnvelopePreviewClass();
CEnvelopePreview* GetEnvelopePreview(CWnd* dialog, int id);

class CEnvelopePositionDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 272;
    static constexpr int IDC_FACE_UP = 430, IDC_FACE_DOWN = 431, IDC_OTHER_END = 346, IDC_REVERSE = 347,
                         IDC_DEFAULT = 3;
    // The six pictures and the feed each offers (bit 0 turned, bits 1-2 the place across).
    static constexpr int kPictures[6] = {417, 432, 418, 423, 422, 424};
    static constexpr WORD kFeeds[6] = {0, 2, 4, 1, 3, 5};

    explicit CEnvelopePositionDialog(CWnd* parent);
    BOOL OnInitDialog() override;

    WORD m_current = 0;
    WORD m_default = 64;
    BOOL m_tractor = FALSE;
    BOOL m_reverse = FALSE;
    BOOL m_reverseDefault = FALSE;
    int m_selected = -1;

    // From a printer's settings, and back into both printers' (saved with the first).
    void ReadPrinter(const CPrinterInfo& printer, WORD current);
    void WritePrinters(CPrinterInfo* portrait, CPrinterInfo* landscape) const;

protected:
    void ShowState();
    void UpdatePictures(BOOL apply);
    void Apply();
    void Select(int picture, BOOL ok);
    // The pictures' clicks and double clicks.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnFaceUp();
    void OnFaceDown();
    void OnOtherEnd();
    void OnReverse();
    void OnDefault();
    WORD m_options = 0;
    DECLARE_MESSAGE_MAP()
};
