// The document class of each project type: each installs its project description when it is
// made. Cards, note cards and half-fold cards take the fold the new-project choice names; a
// new brochure and a new half-fold card have both sides of their sheet.
#pragma once

#include "app/document/orvdoc.h"

class CGroupObject;
class CPrinterInfo;

class CPosterDoc : public COrvDoc {
    DECLARE_DYNCREATE(CPosterDoc)
public:
    CPosterDoc();
};

class CCertificateDoc : public CPosterDoc {
    DECLARE_DYNCREATE(CCertificateDoc)
public:
    CCertificateDoc();
};

class CFaxCoverDoc : public CPosterDoc {
    DECLARE_DYNCREATE(CFaxCoverDoc)
public:
    CFaxCoverDoc();
};

class CStationeryDoc : public CPosterDoc {
    DECLARE_DYNCREATE(CStationeryDoc)
public:
    CStationeryDoc();
};

// The art catalog's scratch document: a poster's one full-sheet panel, so that what reads the
// project description finds a sound one. Nothing of it is ever saved.
class CCatalogDoc : public COrvDoc {
    DECLARE_DYNCREATE(CCatalogDoc)
public:
    CCatalogDoc();
};

// A calendar project's page holds one calendar object (panel number 100, flag 1), made from
// the description the File New flow chose, or for today's month.
class CCalendarDoc : public COrvDoc {
    DECLARE_DYNCREATE(CCalendarDoc)
public:
    static constexpr int16_t kMainPanel = 100;

    CCalendarDoc();
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    CPageObject* GetCalendarObject() override { return m_pCalendar; }
    // The week row of a day of the month (1-based) falling on a weekday (0 Sunday).
    static int16_t WeekOfDay(int day, int weekday);

    CPageObject* m_pCalendar = nullptr;
};

// The card family: the whole sheet is current at first (panel -2). Each panel's objects are
// the members of one group on the sheet (panel groups 0 front, 1 inside, 2 back). While a
// panel is current the document works inside its group, and the turned panels stand upright
// (flip state 12); at -2 they lie turned as printed, which is also how a card is stored.
class CCardDoc : public COrvDoc {
    DECLARE_DYNCREATE(CCardDoc)
public:
    static constexpr int16_t kPanels = 3;

    CCardDoc();
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    BOOL OnSaveDocument(LPCSTR path) override;
    BOOL LoadDocument() override;
    // The document's picture is its front panel.
    BOOL Draw(CRenderContext* context, CDrawRequest* request) override;
    void UpdatePaperInfo() override;
    // Half the size, but at least 8 points.
    int16_t GetDefaultTextSize(int16_t size) override;
    virtual const CProjectInfo* GetLayout1Info() { return FindProjectInfo(PROJECT_CARD, 1); }
    virtual const CProjectInfo* GetLayout2Info() { return FindProjectInfo(PROJECT_CARD, 2); }

    // Panel -2 (the sheet) or 0 to 2; 0 when the panel is current already or not a panel.
    BOOL SetCurrentPanel(int16_t panel);
    CGroupObject* GetPanelGroup(int16_t panel) const
    {
        return panel >= 0 && panel < kPanels ? m_pPanelGroups[panel] : nullptr;
    }
    // Every panel whose table entry is mirrored or turned, flipped by its flags.
    void FlipTurnedPanels();
    // Mirrors the panel's members inside the panel: flags 4 left to right, 8 top to bottom.
    // Twice with the same flags gives the placement back.
    void FlipPanel(int16_t panel, int16_t flags);
    static void ClearMemberMarks(CGroupObject* group);
    // Every member (and members of members) takes the group's panel number.
    static void SetMemberPanels(CGroupObject* group);

protected:
    BOOL CreatePanelGroups();
    // The panel groups found on the pages; FALSE when a panel has none.
    BOOL AttachPanelGroups();
    // Older quarter-fold cards kept the inside as two groups (four in all): their halves
    // become one inside group.
    BOOL ConvertQuarterFoldCard();

    CGroupObject* m_pPanelGroups[kPanels] = {};
};

// While it lives, a card document (any other document is left alone) has the given panel
// current, -2 for the sheet; the panel that was current comes back when it ends.
class CCardPanelScope {
public:
    CCardPanelScope(COrvDoc* document, int16_t panel);
    ~CCardPanelScope();
    CCardPanelScope(const CCardPanelScope&) = delete;
    CCardPanelScope& operator=(const CCardPanelScope&) = delete;

private:
    CCardDoc* m_card;
    int16_t m_former;
};

class CHalfCardDoc : public CCardDoc {
    DECLARE_DYNCREATE(CHalfCardDoc)
public:
    CHalfCardDoc();
    const CProjectInfo* GetLayout1Info() override { return FindProjectInfo(PROJECT_HALF_FOLD_CARD, 1); }
    const CProjectInfo* GetLayout2Info() override { return FindProjectInfo(PROJECT_HALF_FOLD_CARD, 2); }
    // Both sides of the sheet.
    ERRORCODE AddPage() override;
};

class CNoteCardDoc : public CCardDoc {
    DECLARE_DYNCREATE(CNoteCardDoc)
public:
    CNoteCardDoc();
    const CProjectInfo* GetLayout1Info() override { return FindProjectInfo(PROJECT_NOTE_CARD, 1); }
    const CProjectInfo* GetLayout2Info() override { return FindProjectInfo(PROJECT_NOTE_CARD, 2); }
};

// A banner is one strip holding one large line of text (panel number 100); the strip's length
// follows the text, with two empty inches at each end, and never falls below one sheet.
class CBannerDoc : public COrvDoc {
    DECLARE_DYNCREATE(CBannerDoc)
public:
    static constexpr int16_t kMainPanel = 100;

    CBannerDoc();
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    CPageObject* GetMainObject() override { return m_pBannerText; }
    // 1 when the length or the text's place changed.
    int FitToMainObject() override;
    // The text's point size for a strip of the height (document units): 54 points an inch
    // below the first, down to a multiple of 10.
    static LONG TextPointSize(LONG pageHeight);

    CPageObject* m_pBannerText = nullptr;
};

// A label project's page is one label of its sheet (business cards are labels too).
class CLabelDoc : public COrvDoc {
    DECLARE_DYNCREATE(CLabelDoc)
public:
    CLabelDoc();
    // The sheet's cell margins become what the printer cannot print of the outer cells (how
    // far the cells reach past the paper's margins), and the page follows.
    void UpdatePaperInfo() override;
    // A twenty-fifth of the label's smaller side (what can be printed of it), at least 8 points.
    int16_t GetDefaultTextSize(int16_t size) override;
    // File > Label Type: another sheet from the program's list; the page follows.
    static constexpr UINT ID_CHANGE_LABEL_TYPE = 0x8099;
    void OnChangeLabelType();

    DECLARE_MESSAGE_MAP()
};

// An envelope's sheet is the envelope (a sheet of one cell, its width the side that goes
// across the paper), placed on the paper as the printer feeds envelopes: the envelope
// position of the portrait printer (bit 0 fed turned, on a portrait page; bits 1-2 left,
// centre or right of the paper path; bit 4 which way the printer's sides run) and whether
// it prints landscape upside down.
class CEnvelopeDoc : public COrvDoc {
    DECLARE_DYNCREATE(CEnvelopeDoc)
public:
    CEnvelopeDoc();
    // 0 when envelopes are fed turned (a portrait page), else 1.
    int16_t GetPrinterIndex() override;
    // The envelope's margins are the parts of it the printer cannot print where the
    // position puts it on the paper path; the page follows.
    void UpdatePaperInfo() override;
    int16_t GetDefaultTextSize(int16_t size) override;
    // File > Envelope Size: another size from the program's list; the page follows.
    static constexpr UINT ID_CHANGE_ENVELOPE_SIZE = 0x809A;
    void OnChangeEnvelopeSize();

    // The margins (left, top, right, bottom) of an envelope of the sheet's size on the paper
    // (size and printable margins of the paper information) at the position.
    static void EnvelopeMargins(const CLabelSheetLayout& envelope, const CLabelSheetLayout& paper, WORD position,
                                BOOL reverseLandscape, const CPrinterInfo* printer, LONG* margins);

    DECLARE_MESSAGE_MAP()
};

class CBizCardDoc : public CLabelDoc {
    DECLARE_DYNCREATE(CBizCardDoc)
public:
    CBizCardDoc();
};

// Next Page on the last page of a newsletter asks for new pages (the Insert Pages command).
class CNewsletterDoc : public COrvDoc {
    DECLARE_DYNCREATE(CNewsletterDoc)
public:
    static constexpr UINT kInsertPagesCommand = 32981;

    CNewsletterDoc();
    BOOL CanGoToNextPage() override;
    void GoToNextPage() override;
};

// The layout variant is the number of panels across each side: 2, or the new-project choice.
class CBrochureDoc : public COrvDoc {
    DECLARE_DYNCREATE(CBrochureDoc)
public:
    CBrochureDoc();
    BOOL OnNewDocument() override;
    // A saved brochure keeps its panels across: 2 or 3 (anything else in a file gives 2).
    BOOL LoadDocument() override;
    ERRORCODE AddPage() override;
};

// The document class of a project type (1 to 14), or none.
CRuntimeClass* GetProjectDocumentClass(int16_t type);
