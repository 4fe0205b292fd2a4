/*
 * Carries out three editing commands: inserting a file at the caret, setting paragraph attributes,
 * and choosing a text-wrap mode for objects. Insertion deletes the selection, feeds the file
 * through a sink while the layout is held, then lays the new range out once and puts the caret
 * behind it. The paragraph and wrap commands each have an asking half, which changes neither text
 * nor objects, and an applying half, so the caller can act between the two.
 */
#include "text/dialogs/textcommands.h"

#include <algorithm>

#include "pageobjects/pageobject.h"
#include "platform/resources/resource.h"
#include "platform/winframework/afxdlgs.h"
#include "storage/bufferedstoragefile.h"
#include "text/dialogs/paragraphdialog.h"
#include "text/editing/txp.h"
#include "text/editing/txpsink.h"

namespace {

constexpr uint16_t kFileBuffer = 8192;
constexpr UINT kInsertFilter = 123;

// Holds the context's layout back for a scope.
struct HeldLayout {
    // The earlier flag is saved rather than taken to be TRUE, so a hold inside another hold leaves
    // the outer one in force.
    explicit HeldLayout(CTxp* txp) : m_txp(txp), m_was(txp->m_layoutFollows) { txp->m_layoutFollows = FALSE; }
    ~HeldLayout() { m_txp->m_layoutFollows = m_was; }
    HeldLayout(const HeldLayout&) = delete;
    HeldLayout& operator=(const HeldLayout&) = delete;
    CTxp* m_txp;
    BOOL m_was;
};

}  // namespace

BOOL ChooseFileToInsert(CWnd* owner, CString& path)
{
    char filter[256] = {};
    ::LoadString(AfxGetResourceHandle(), kInsertFilter, filter, sizeof filter);
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, owner);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}

ERRORCODE InsertFileAtCaret(CTxp* txp, LPCSTR path, int* rtfError, CRTFTextConsumer::FaceTest installed, LONG* start,
                            LONG* end)
{
    if (rtfError)
        *rtfError = 0;
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    CBufferedStorageFile file(path);
    file.SetBuffer(kFileBuffer);
    // Opening comes before the deletion below, so a file that cannot be opened costs the user no
    // selected text.
    if (ERRORCODE error = file.Open())
        return error;
    LONG selectionStart = 0, selectionEnd = 0;
    txp_get_selection(txp, &selectionStart, &selectionEnd);
    // With a selection, a count of 1 makes txp_delete remove exactly the selected characters.
    ERRORCODE result = selectionStart != selectionEnd ? txp_delete(txp, 1) : ERRORCODE_None;
    // Read after the deletion, which moves the caret to the selection's start.
    const LONG from = txp->m_caret;
    if (result == ERRORCODE_None) {
        // This scope must close before the refresh below, because txp_reflow does nothing while
        // m_layoutFollows is FALSE.
        HeldLayout held(txp);
        CTxpInsertionSink sink(txp);
        result = InsertTextFile(&file, &sink, rtfError, std::move(installed));
        // The sink is finished even after a reader error, and the first error is the one answered.
        if (ERRORCODE error = sink.Finish(); error && result == ERRORCODE_None)
            result = error;
    }
    file.Close();
    // Keeps the range from running backwards when the caret ends up before the insertion point.
    const LONG to = std::max(txp->m_caret, from);
    if (to > from) {
        // Rich Text gives its paragraph attributes to the paragraph the file went into, whose
        // lines before the caret move with them, and to the paragraphs it brought.
        LONG range[2] = {from, to};
        ERRORCODE error = txp_paragraph_range(txp, from, to, &range[0], &range[1]);
        if (error == ERRORCODE_None)
            error = txp_refresh_range(txp, range);
        if (error && result == ERRORCODE_None)
            result = error;
    }
    if (ERRORCODE error = txp_move(txp, to, TXP_COLLAPSE, TRUE); error && result == ERRORCODE_None)
        result = error;
    if (start)
        *start = from;
    if (end)
        *end = to;
    return result;
}

BOOL AskParagraphStyle(CTxp* txp, CWnd* owner, CTextStyle& chosen)
{
    if (!txp_is_active(txp))
        return FALSE;
    // m_selectionStyle describes the current selection only once the stale flag has been cleared.
    if (txp->m_stylesStale && txp_update_styles(txp) != ERRORCODE_None)
        return FALSE;
    CParagraphDialog dialog(txp->m_selectionStyle, owner);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    CTextStyle result(txp->m_selectionStyle);
    dialog.GetParagraphStyle(result);
    chosen.Assign(result);
    return TRUE;
}

ERRORCODE ApplyParagraphStyle(CTxp* txp, const CTextStyle& style)
{
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    CTxpSink sink(txp);
    const ERRORCODE result = sink.SetParagraphStyle(style);
    // The next reader of the cached styles then fetches the new attributes from the text.
    txp->m_stylesStale = TRUE;
    return result;
}

LONG CommonWrapMode(const std::vector<CPageObject*>& objects)
{
    if (objects.empty())
        return -1;
    const LONG mode = objects.front()->GetWrapMode();
    for (CPageObject* object : objects)
        if (object->GetWrapMode() != mode)
            return -1;
    return mode;
}

LONG AskWrapMode(const std::vector<CPageObject*>& objects, CWnd* owner)
{
    CTextWrapDialog dialog(static_cast<int>(CommonWrapMode(objects)), owner);
    if (dialog.DoModal() != IDOK)
        return -1;
    return dialog.m_mode < 0 ? -1 : dialog.m_mode;
}

std::vector<CPageObject*> ObjectsWithOtherWrapMode(const std::vector<CPageObject*>& objects, LONG mode)
{
    std::vector<CPageObject*> other;
    for (CPageObject* object : objects)
        if (object->GetWrapMode() != mode)
            other.push_back(object);
    return other;
}

void SetWrapMode(const std::vector<CPageObject*>& objects, LONG mode)
{
    for (CPageObject* object : objects)
        object->SetWrapMode(mode);
}
