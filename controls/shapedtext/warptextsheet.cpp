/*
 * Runs the shaped-text editing sheet over a text frame and changes that frame only when OK is
 * pressed. EditShapedText takes the undo copy, builds the sheet and runs it; the constructor reads
 * the frame's present effects, which seed both the colour page and the preview. During
 * initialisation RaisePreview must come before MakePreview, because it sets up the render context
 * and the control's rectangle that MakePreview maps through. The finished private frame is handed
 * to the shape and colour pages, and OnDrawItem paints it. OnOK then takes the envelope from the
 * private frame and the effects from the colour page.
 */
#include "controls/shapedtext/warptextsheet.h"

#include "controls/shapedtext/shapedtextids.h"
#include "pageobjects/warp.h"
#include "storage/documentdatabase.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/framerecord.h"
#include "view/commands/objectcopycommand.h"
#include "view/palette/apppalette.h"

#include <algorithm>

namespace {

constexpr int kPreviewInset = 6;
constexpr DWORD kFitText = 0x01;
// An effect of this kind differs within the text, so MakePreview has no single value to give the
// sample.
constexpr int16_t kMixedKind = 0x7FFF;

// The face of a name for the document (falling back to the default font), without the use the
// lookup adds: the style that takes it holds its own.
LONG DocumentFace(CDocumentDatabase* database, const char* name)
{
    CFontServer* server = database->GetFontServer();
    if (!server)
        return 0;
    const LONG face = server->GetDocumentFontId(g_fontList.FindFontByName(name, TRUE));
    // The id goes out with the use the lookup added. MakePreview gives that use back once its
    // style has taken the face, and skips this for 0, the answer when there is no font server.
    return face;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWarpPreviewWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

IMPLEMENT_DYNAMIC(CWarpTextSheet, COrvPropertySheet)

BEGIN_MESSAGE_MAP(CWarpTextSheet, COrvPropertySheet)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

CWarpTextSheet::CWarpTextSheet(CTextFrameObject* object, CWnd* view)
    : COrvPropertySheet(IDS_SHAPED_TEXT_SHEET, view, 0), m_pObject(object), m_textPage(object)
{
    // The text page must stay first: OnInitDialog activates index 0 to have its window made.
    AddPage(&m_textPage);
    AddPage(&m_shapePage);
    AddPage(&m_colorPage);
    if (object) {
        ReadTextEffects(object, m_objectText);
        ReadFrameEffects(object, m_objectFrame);
    }
    // Runs without an object too; the colour page then starts from the effects as they were
    // constructed.
    m_colorPage.SetChosen(m_objectText, m_objectFrame);
}

CWarpTextSheet::~CWarpTextSheet()
{
    if (m_pPreview) {
        // The preview's records go with it, and the uses it holds.
        m_pPreview->ReleaseReferences();
        delete m_pPreview;
        m_pPreview = nullptr;
    }
}

BOOL CWarpTextSheet::OnInitDialog()
{
    const BOOL result = COrvPropertySheet::OnInitDialog();
    // The preview belongs to the text page's template, which must be made for it.
    const int start = GetActiveIndex();
    // A page's window exists only once the page has been active, so a sheet that opens on another
    // page visits the text page briefly.
    if (!m_textPage.m_hWnd)
        SetActivePage(0);
    RaisePreview();
    // By now the preview is a child of the sheet, so leaving the text page no longer hides it.
    if (start > 0)
        SetActivePage(start);
    MakePreview();
    return result;
}

void CWarpTextSheet::RaisePreview()
{
    HWND preview = ::GetDlgItem(m_textPage.m_hWnd, IDC_PREVIEW);
    HWND caption = ::GetDlgItem(m_textPage.m_hWnd, IDC_PREVIEW_CAPTION);
    // Each control goes to the top of the z-order in turn, so the preview, coming last, ends above
    // its caption.
    for (HWND control : {caption, preview}) {
        if (!control)
            continue;
        // The rectangle is taken in the sheet's coordinates before the parent changes, which keeps
        // the control at the same place on the screen.
        RECT r{};
        ::GetWindowRect(control, &r);
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.left));
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.right));
        ::SetParent(control, m_hWnd);
        ::SetWindowPos(control, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
        // In sheet coordinates for now, as the black frame is placed by them; further down it is
        // moved to the origin.
        if (control == preview)
            m_previewRect = r;
    }
    if (!preview)
        return;
    m_previewWnd.SubclassWindow(preview);
    // A black frame a pixel larger, just behind the preview.
    HWND frame = ::CreateWindow("static", "", WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | SS_BLACKFRAME,
                                m_previewRect.left - 1, m_previewRect.top - 1,
                                m_previewRect.right - m_previewRect.left + 2,
                                m_previewRect.bottom - m_previewRect.top + 2, m_hWnd, HMENU(), AfxGetInstanceHandle(),
                                nullptr);
    if (frame)
        ::SetWindowPos(frame, preview, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_shapePage.SetPreviewWindow(preview);
    m_colorPage.SetPreviewWindow(preview);
    // The render context draws on the preview's own device at its client rectangle.
    HDC dc = ::GetDC(preview);
    // The device context is borrowed only for these questions. m_rc keeps no device context
    // between paints; OnDrawItem lends it one each time.
    m_rc.m_resolutionX = static_cast<WORD>(::GetDeviceCaps(dc, LOGPIXELSX));
    m_rc.m_resolutionY = static_cast<WORD>(::GetDeviceCaps(dc, LOGPIXELSY));
    m_rc.DetectRasterType(dc, FALSE);
    ::ReleaseDC(preview, dc);
    m_rc.m_hWnd = preview;
    m_rc.m_originX = m_rc.m_originY = 0;
    m_rc.SetZoom(1, 1);
    // From here on the rectangle is in the control's own client coordinates: 10, 20, 110, 90
    // becomes 0, 0, 100, 70. MakePreview relies on this when it maps the rectangle.
    m_previewRect = RECT{0, 0, m_previewRect.right - m_previewRect.left, m_previewRect.bottom - m_previewRect.top};
    m_rc.m_surfaceRect = m_previewRect;
    // Comes after resolution, origin, zoom and surface are set, and before MakePreview maps
    // anything through m_rc.
    m_rc.UpdateScaleFactors();
}

void CWarpTextSheet::MakePreview()
{
    CDocumentDatabase* database = m_pObject ? m_pObject->GetDatabase() : nullptr;
    // With no preview the sheet still runs: the pages get no object, OnDrawItem leaves a white
    // field, and OnOK writes only the text.
    if (!database)
        return;
    CDocumentObject* made = nullptr;
    // The creator may fail and still have made an object, so it is deleted on this path too;
    // deleting null does nothing.
    if (database->CallObjectCreator(OBJECT_TEXT_FRAME, 0, &made) != ERRORCODE_None || !made) {
        delete made;
        return;
    }
    auto* preview = dynamic_cast<CTextFrameObject*>(made);
    // A frame whose copying failed gives up its references before it is deleted, in the same order
    // as in the destructor.
    if (!preview || preview->CopyFrom(m_pObject) != ERRORCODE_None) {
        if (preview)
            preview->ReleaseReferences();
        delete made;
        return;
    }
    // From here the sheet owns the frame, and the destructor frees it.
    m_pPreview = preview;
    // Outside the document; its text fills the frame, as shaped text does.
    preview->SetInDocument(FALSE);
    if (CFrameRecord* frame = preview->GetFrameRecord()) {
        frame->m_flags |= kFitText;
        ReleaseRecord(frame, TRUE);
    }
    // The preview's outlines are at most 4 points wide; a frame's border of 5 points or more
    // shows at 4, the text 4 points in.
    FrameEffects frame = m_objectFrame;
    // Only the copy is limited. m_objectFrame keeps the real width, which the test below needs to
    // tell a wide border from one of exactly 4 points.
    frame.m_outline = CWarpColorPage::Limited(m_objectFrame.m_outline);
    WriteFrameEffects(preview, frame);
    if (OutlinePoints(m_objectFrame.m_outline) > CWarpColorPage::kPreviewOutline) {
        const LONG margin = CWarpColorPage::kMarginPerPoint * CWarpColorPage::kPreviewOutline;
        preview->SetMargins(RECT{margin, margin, margin, margin});
    }
    // Into the control's rectangle less 6 pixels.
    RECT device = m_previewRect;
    // A control of 120 by 80 pixels leaves 108 by 68 for the text frame.
    InflateRect(&device, -kPreviewInset, -kPreviewInset);
    RECT placed{};
    // Turns pixels into the units object rectangles are kept in, by the scale RaisePreview set up.
    m_rc.MapRectFromDevice(device, placed);
    preview->SetUnrotatedRect(placed.left, placed.top, placed.right, placed.bottom);
    // The sample text: "ABC" in bold Arial, centred, with the object's text effects.
    TRY
    {
        CTextStyle style(database);
        style.SetDefault();
        const LONG face = DocumentFace(database, "Arial");
        style.SetFont(face);
        if (face > 0)
            database->ReleaseFontFace(face, 1);
        style.m_bold = 1;
        CTxp txp(database);
        if (txp_attach_record(&txp, preview->GetFrameNumber(), database, 0, nullptr, 0) == ERRORCODE_None) {
            txp_set_alignment(&txp, 1);
            txp_select_all(&txp);
            // The copied frame may hold no text, and then there is nothing to delete.
            if (txp.m_selectionStart != txp.m_selectionEnd)
                txp_delete(&txp, 1);
            // The styles are refreshed first and the caret style is replaced afterwards, with the
            // stale mark cleared, so that the style set by hand is the one in force when "ABC"
            // goes in.
            txp_update_styles(&txp);
            txp.m_caretStyle.Assign(style);
            txp.m_stylesStale = FALSE;
            txp_insert_string(&txp, "ABC");
            txp_reset(&txp, FALSE);
        }
    }
    // A framework exception ends only the sample text; the preview still gets its effects and its
    // place, and goes to the pages.
    CATCH_ALL(e) {}
    END_CATCH_ALL
    TextEffects sample = m_objectText;
    sample.m_outline = CWarpColorPage::Limited(m_objectText.m_outline);
    // Collects the effects that have one value throughout the text. With a plain fill and shadow
    // but a mixed outline the mask is kTextFill | kTextShadow, and the sample's outline is not
    // set. A colour of -1 leaves an effect out as well.
    unsigned uniform = 0;
    if (sample.m_fill.m_kind != kMixedKind && sample.m_fill.m_color != -1)
        uniform |= kTextFill;
    if (sample.m_outline.m_kind != kMixedKind && sample.m_outline.m_color != -1)
        uniform |= kTextOutline;
    if (sample.m_shadow.m_kind != kMixedKind && sample.m_shadow.m_color != -1)
        uniform |= kTextShadow;
    // Must follow the insertion, since the effects belong to the styles of characters that are
    // already there.
    ApplyTextEffects(preview, sample, uniform);
    // Unflipped, placed in its rectangle.
    preview->m_common.m_objectFlags &= static_cast<WORD>(~(OBJECT_FLIP_H | OBJECT_FLIP_V));
    preview->PlaceInRect(nullptr, 0);
    // The pages receive the preview last, when it is complete; none of the early returns above
    // hands them one.
    m_shapePage.SetObject(preview);
    m_colorPage.SetObject(preview);
}

LRESULT CWarpTextSheet::OnDrawItem(WPARAM id, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // Other owner-drawn controls go to the default handling.
    if (id != IDC_PREVIEW || !item) {
        return Default();
    }
    // A white ground; the preview draws over it.
    CBrush white(RGB(255, 255, 255));
    ::FillRect(item->hDC, &item->rcItem, HBRUSH(white.GetSafeHandle().value));
    if (!m_pPreview)
        return TRUE;
    CPalette* palette = GetAppPalette();
    HPALETTE old{};
    if (palette) {
        old = ::SelectPalette(item->hDC, *palette, FALSE);
        ::RealizePalette(item->hDC);
    }
    // The context from the message is good only while the message is handled, so m_rc borrows it
    // here and drops it after drawing.
    m_rc.m_hDC = item->hDC;
    m_rc.m_hWnd = item->hwndItem;
    m_rc.m_surfaceRect = item->rcItem;
    RECT area{};
    m_rc.MapRectFromDevice(item->rcItem, area);
    // A returned result is not resumed: it is deleted and the control invalidated, so that another
    // paint message draws it again.
    if (CRenderResult* rest = m_pPreview->Draw(&m_rc, &area, nullptr, nullptr, 0)) {
        delete rest;
        ::InvalidateRect(item->hwndItem, &item->rcItem, FALSE);
    }
    m_rc.m_hDC = HDC();
    if (palette)
        ::SelectPalette(item->hDC, old, FALSE);
    return TRUE;
}

BOOL CWarpTextSheet::PreTranslateModalMessage(MSG* msg)
{
    // The text page sees a message first, but only while it is active and has a window; when it
    // takes one, the sheet's own handling never sees it.
    if (GetActivePage() == &m_textPage && m_textPage.m_hWnd && m_textPage.PreTranslateMessage(msg))
        return TRUE;
    return COrvPropertySheet::PreTranslateModalMessage(msg);
}

void CWarpTextSheet::OnOK()
{
    if (m_pObject) {
        // The text goes in first, so the effects applied below fall on the new characters.
        m_textPage.ApplyText();
        if (m_pPreview) {
            // The envelope is read back from the preview and owned here until the block ends.
            const std::unique_ptr<CWarpShape> warp = GetObjectWarp(m_pPreview);
            SetObjectWarp(m_pObject, warp.get());
            // The text's effects the user changed; the frame's as chosen.
            ApplyTextEffects(m_pObject, m_colorPage.ChosenText(), m_colorPage.TextChanges());
            // Taken from the colour page and not from the preview, whose outlines are held to 4
            // points.
            WriteFrameEffects(m_pObject, m_colorPage.ChosenFrame());
            // The text keeps clear of a border whose width was chosen anew.
            if (m_colorPage.FrameWidthChanged()) {
                // A negative width counts as 0, so such a border gives no margin; a width of 6
                // gives 6 * kMarginPerPoint on each side.
                const LONG margin = CWarpColorPage::kMarginPerPoint *
                                    std::max<int16_t>(0, OutlinePoints(m_colorPage.ChosenFrame().m_outline));
                m_pObject->SetMargins(RECT{margin, margin, margin, margin});
            }
            // The new envelope's glyphs are drawn afresh (see the shape page).
            FlushFontCaches();
        }
        // Placed again only after text, envelope and margins are in, as all of them bear on the
        // layout.
        m_pObject->PlaceInRect(nullptr, 0);
    }
    // Ends the dialog, so it comes after all the writing.
    COrvPropertySheet::OnOK();
}

int EditShapedText(CTextFrameObject* object, CWnd* view, CCommandList* commands)
{
    std::unique_ptr<CObjectCopyCommand> command;
    if (commands) {
        command = std::make_unique<CObjectCopyCommand>(IDS_SHAPED_TEXT_EDIT);
        // Must be taken before DoModal, because OnOK changes the object inside it. If it fails,
        // the edit goes on but is not recorded.
        if (!command->Before(object))
            command.reset();
    }
    CWarpTextSheet sheet(object, view);
    const int result = sheet.DoModal();
    if (result == IDOK && object) {
        if (CDocumentDatabase* database = object->GetDatabase())
            database->InvalidateObject(object);
        // Ownership passes to the list only when the state after the edit was recorded too;
        // otherwise, and on Cancel, the command is freed on return.
        if (command && command->After())
            commands->AddCommand(command.release());
    }
    return result;
}
