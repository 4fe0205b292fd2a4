/*
 * Puts a temporary page at the end of a document and adds text frames and black fills to whatever
 * page is current. The CTemporaryPage constructor makes its page current, so the two Add
 * functions, which take no page, then work on it through the document's current object list. The
 * destructor empties the page, returns to the earlier one and deletes the record, so objects added
 * meanwhile live no longer than the page.
 */
#include "view/printing/printpages.h"

#include "pageobjects/fillobject.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

// On every early return m_record stays 0, which IsMade reports and which tells the destructor that
// there is nothing to undo.
CTemporaryPage::CTemporaryPage(COrvDoc* document) : m_document(document)
{
    CDocumentDirectory* directory = document ? document->GetDirectory() : nullptr;
    if (!directory)
        return;
    m_modified = document->IsModified();
    m_saved = document->GetCurrentPageRecord();
    LONG number = 0;
    if (directory->InsertPage(-1, &number) != ERRORCODE_None || !number)
        return;
    m_record = number;
    document->GotoPage(number, FALSE, FALSE);
}

CTemporaryPage::~CTemporaryPage()
{
    if (!m_record)
        return;
    // The page's objects give their records back before the page goes.
    if (CPageObjectList* list = m_document->GetCurrentObjectList()) {
        // Each object leaves the list before it is deleted, so First moves on to the next one and
        // meets no deleted object.
        while (CPageObject* object = list->First()) {
            list->RemoveNode(object);
            object->ReleaseReferences();
            delete object;
        }
    }
    if (m_saved)
        m_document->GotoPage(m_saved, FALSE, FALSE);
    if (CDocumentDirectory* directory = m_document->GetDirectory())
        directory->DeletePage(m_record);
    // Set last, so that nothing the steps above do to the modified state remains.
    m_document->SetModifiedFlag(m_modified);
}

BOOL AddPrintTextFrame(COrvDoc* document, const RECT& rect, const std::vector<TextRun>& runs, int16_t alignment,
                       int points)
{
    CDocumentDatabase* database = document ? document->GetDatabase() : nullptr;
    CPageObjectList* list = document ? document->GetCurrentObjectList() : nullptr;
    if (!database || !list)
        return FALSE;
    TextFrameParams params;
    params.m_rect = rect;
    CDocumentObject* made = nullptr;
    if (database->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made) != ERRORCODE_None ||
        !made)
        return FALSE;
    auto* frame = dynamic_cast<CTextFrameObject*>(made);
    if (!frame) {
        delete made;
        return FALSE;
    }
    // From here the list holds the frame, so a failure in the text below must not delete it.
    list->AddTail(frame);
    // The frame stays on the page even when its text cannot be filled in.
    TRY
    {
        CTxp txp(database);
        if (txp_attach_record(&txp, frame->GetFrameNumber(), database, 0, nullptr, 0) == ERRORCODE_None) {
            txp_set_alignment(&txp, alignment);
            txp_update_styles(&txp);
            CTextStyle style(database);
            style.SetDefault();
            for (const TextRun& run : runs) {
                // A run's own size is already 16.16; the frame's size in whole points is shifted
                // to match, so 12 points become 12 * 65536 = 786432.
                style.m_size = style.m_nominalSize = run.size ? run.size : static_cast<LONG>(points) << 16;
                style.m_bold = run.bold ? 1 : 0;
                txp.m_caretStyle.Assign(style);
                txp.m_stylesStale = FALSE;
                txp_insert_string(&txp, run.text.c_str());
            }
            txp_reset(&txp, FALSE);
        }
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    return TRUE;
}

BOOL AddPrintFill(COrvDoc* document, const RECT& rect)
{
    CDocumentDatabase* database = document ? document->GetDatabase() : nullptr;
    CPageObjectList* list = document ? document->GetCurrentObjectList() : nullptr;
    if (!database || !list)
        return FALSE;
    FillDescription description;
    description.m_rect = rect;
    description.m_color = static_cast<LONG>(0xFF000000);
    auto* object = static_cast<CPageObject*>(
        database->CreateObjectOfType(OBJECT_FILL, reinterpret_cast<LPARAM>(&description)));
    if (!object)
        return FALSE;
    list->AddTail(object);
    return TRUE;
}
