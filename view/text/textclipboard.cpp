/*
 * Moves text between an edited text and the system clipboard. A copy duplicates the text record
 * into a temporary database kept for the whole program and puts on the clipboard a small block
 * naming that record, beside a plain text form. A paste first compares the block with what is
 * still held and, if they agree, inserts the record with its styles; otherwise it reads Rich Text
 * or plain text from the clipboard. Cut and paste wrap these steps in an undo command, whose first
 * copy must be taken before the text changes and whose second is taken after.
 */
#include "view/text/textclipboard.h"

#include "app/core/documentstorage.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "storage/documentdatabase.h"
#include "storage/tempstoragefile.h"
#include "text/editing/txp.h"
#include "text/editing/txpsink.h"
#include "text/model/recordlock.h"
#include "text/model/stylerecord.h"
#include "text/model/styledescriptors.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/rtf/rtfreader.h"
#include "view/clipboard/clipboardblock.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The private block: kind 1 (a text), the text's record and the copy it names; a block of a
// copy this run no longer holds is not the program's to read.
struct PrivateBlock {
    // The struct goes to the clipboard as raw bytes and comes back the same way, so the order and
    // size of its fields are the format.
    WORD m_kind = 1;
    LONG m_record = 0;
    DWORD m_token = 0;
};

// The copy that the last successful CopyText left behind. A clipboard block counts as ours only
// while storage is set and both record and token equal the block's; record 0 means that no copy
// can be pasted, since a real copy has a number above 0.
struct ClipboardText {
    std::unique_ptr<CDocumentStorage> storage;
    LONG record = 0;
    DWORD token = 0;
};

// Built on first use and shared by copy and paste, so the copied text outlives the view and the
// document it came from.
ClipboardText& Held()
{
    static ClipboardText held;
    return held;
}

UINT PrivateFormat() { return clipblock::PrivateFormat(); }
UINT RichTextFormat() { return clipblock::RichTextFormat(); }

// A new database for the copy, the one before it closed (and its file deleted).
CDocumentDatabase* NewClipboardDatabase()
{
    // The old copy goes before the new database is made. Setting record to 0 means a block still
    // on the clipboard from an earlier copy no longer matches, even if this new copy fails later.
    ClipboardText& held = Held();
    if (held.storage)
        held.storage->Close();
    held.storage.reset();
    held.record = 0;
    // The database is built in a local and handed to Held() only when every step has succeeded;
    // after a failure Held() has no storage and the caller gets nullptr.
    auto storage = std::make_unique<CDocumentStorage>();
    if (!storage->AdoptStorageFile(new (std::nothrow) CTempStorageFile("~xxxC")) ||
        storage->CreateParts(nullptr, FALSE) != ERRORCODE_None ||
        storage->WriteHeader(docheader::kFrameEditText, docheader::kCurrentTag, docheader::kDocument, 0) !=
            ERRORCODE_None ||
        storage->InitDocumentRecord(DirectoryCreationBlock{}) != ERRORCODE_None) {
        storage->Close();
        return nullptr;
    }
    held.storage = std::move(storage);
    return held.storage->GetDatabase();
}

// The answer can be nullptr, which each caller tests. A record that was locked here must go back
// through ReleaseRecord.
CTextRecord* LockText(CDocumentDatabase* database, LONG number)
{
    return LockRecordIfAs<CTextRecord>(database, number, CTextRecordBase::kType);
}

// The selection's copy in the database: the whole text copied, then cut to the selection.
LONG CopySelectionTo(CTxp* txp, CDocumentDatabase* target)
{
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    ERRORCODE error = 0;
    // Child records are released first so that DuplicateRecord, which works on the stored record,
    // finds the text's arrays complete.
    if (CTextRecord* text = LockText(txp->m_database, txp->m_text)) {
        text->ReleaseChildRecords();
        ReleaseRecord(text);
    }
    const LONG copy = txp->m_database->DuplicateRecord(txp->m_text, target, &error);
    if (copy <= 0 || error)
        return 0;
    CTextRecord* made = LockText(target, copy);
    if (!made)
        return 0;
    // The edits can throw error codes; catching them here lets the record be released and the
    // half-cut copy deleted below.
    error = CatchErrorcode([&] {
        // The frame number belongs to the source's database and would name something else, or
        // nothing, in this one.
        made->m_firstFrame = 0;
        const LONG length = made->GetLength();
        // The tail is cut before the head, because cutting the head first would shift end. With
        // length 10 and selection 3 to 7, DeleteText(7, 3) leaves 7 characters and DeleteText(0,
        // 3) leaves the 4 selected ones.
        if (end < length)
            if (ERRORCODE e = made->DeleteText(end, length - end))
                ThrowErrorcode(e);
        if (start > 0)
            if (ERRORCODE e = made->DeleteText(0, start))
                ThrowErrorcode(e);
    });
    ReleaseRecord(made, TRUE);
    if (error) {
        target->DeleteTextRecord(copy);
        return 0;
    }
    return copy;
}

// Copies the bytes into movable global memory, as SetClipboardData requires. The caller must have
// the clipboard open and emptied.
BOOL PutBlock(UINT format, const void* data, size_t size)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(size));
    if (!block)
        return FALSE;
    void* bytes = ::GlobalLock(block);
    if (!bytes) {
        ::GlobalFree(block);
        return FALSE;
    }
    std::memcpy(bytes, data, size);
    ::GlobalUnlock(block);
    return ::SetClipboardData(format, block) != HGLOBAL();
}

}  // namespace

// Walks the selection character by character; an empty string comes back when the text cannot be
// locked. For the codes 'A', 9, 10, 'B' the result is "A*" and CR LF, then "B".
std::string PlainTextOf(CTxp* txp)
{
    std::string out;
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    CTextRecord* text = LockText(txp->m_database, txp->m_text);
    if (!text)
        return out;
    CMergeFieldSource* fields = txp->m_database->GetMergeFieldSource();
    auto put = [&out](WORD c) { out += c < 32 || c >= 128 ? '*' : static_cast<char>(c); };
    // The selection's end is held to the text's length so that GetCharAt is not asked for a
    // position past it.
    end = std::min(end, text->GetLength());
    for (LONG at = start; at < end; ++at) {
        const WORD c = text->GetCharAt(at);
        if (c == 10) {
            out += "\r\n";
        } else if (c >= 0xE000) {
            // Codes from 0xE000 up stand for merge fields. Their text is a zero-terminated run of
            // WORDs and passes through the same filter as ordinary characters; with no source, or
            // an empty text, one "?" is written.
            const WORD* value = fields ? fields->GetCodeText(c) : nullptr;
            if (!value || !*value)
                out += '?';
            for (; value && *value; ++value)
                put(*value);
        } else {
            put(c);
        }
    }
    ReleaseRecord(text);
    return out;
}

// Prepares both forms before opening the clipboard, so that a failed copy leaves the clipboard's
// contents alone and other programs are kept out only briefly.
ERRORCODE CopyText(COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp || txp->m_selectionStart == txp->m_selectionEnd)
        return -2;
    CDocumentDatabase* target = NewClipboardDatabase();
    const LONG record = target ? CopySelectionTo(txp, target) : 0;
    if (!record)
        return target ? ERRORCODE_IOError : ERRORCODE_OutOfMemory;
    Held().storage->Flush();
    const std::string plain = PlainTextOf(txp);
    if (!::OpenClipboard(view->GetSafeHwnd()))
        return ERRORCODE_Busy;
    ::EmptyClipboard();
    // The token tells this copy from earlier ones of the same run, even when the record numbers
    // are equal. The first copy gets 1, so it never equals the initial 0.
    static DWORD tokens = 0;
    const PrivateBlock block{1, record, ++tokens};
    // Both formats go on or neither stays: if one fails the clipboard is emptied again. The added
    // 1 takes in the terminating zero that CF_TEXT needs.
    const BOOL put = PutBlock(PrivateFormat(), &block, sizeof block) && PutBlock(CF_TEXT, plain.c_str(), plain.size() + 1);
    if (!put)
        ::EmptyClipboard();
    ::CloseClipboard();
    if (!put)
        return ERRORCODE_OutOfMemory;
    // Recorded only now that the block is on the clipboard. On the earlier error returns record is
    // still 0, so paste does not accept the held database.
    Held().record = record;
    Held().token = block.m_token;
    return ERRORCODE_None;
}

// The text is deleted only after CopyText has succeeded, so a failed copy loses nothing. The cut
// still goes ahead when the undo copy could not be taken; it is then just not added to the command
// list.
ERRORCODE CutText(COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp || txp->m_selectionStart == txp->m_selectionEnd)
        return -2;
    COrvDoc* doc = view->GetProjectDocument();
    auto command = std::make_unique<CTextEditCommand>(textcmd::kCut, doc);
    // Must come before the deletion, as this saves the text that Undo brings back.
    const BOOL recorded = command->Before(view);
    const ERRORCODE error = CopyText(view);
    if (error == ERRORCODE_None)
        txp_delete(txp, 1);
    // The list takes over the command through release(); on the other paths the unique_ptr
    // destroys it and its copies are freed.
    if (recorded && error == ERRORCODE_None && command->After())
        GetTextCommandList(doc)->AddCommand(command.release());
    if (error == ERRORCODE_None)
        doc->SetModifiedFlag(TRUE);
    RefreshTextHighlight(view);
    return error;
}

// Asks only which formats are on offer, without opening the clipboard, so a TRUE does not promise
// that the paste will succeed.
BOOL CanPasteText()
{
    return ::IsClipboardFormatAvailable(PrivateFormat()) || ::IsClipboardFormatAvailable(RichTextFormat()) ||
           ::IsClipboardFormatAvailable(CF_TEXT) || ::IsClipboardFormatAvailable(CF_OEMTEXT);
}

ERRORCODE InsertPlainText(CTxp* txp, const char* bytes, size_t size)
{
    size_t length = 0;
    // Global memory can be larger than the text in it, so the text ends at the first zero byte or
    // at size, whichever comes first.
    while (length < size && bytes[length])
        ++length;
    // The limit is applied before carriage returns are dropped, so they count towards it. "a", CR,
    // LF, "b" has length 4 here and gives 3 codes.
    length = std::min<size_t>(length, textclip::kPlainLimit);
    std::vector<WORD> codes;
    codes.reserve(length);
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != '\r')
            codes.push_back(static_cast<BYTE>(bytes[i]));
    // With nothing to insert the selection is left as it was, not deleted.
    if (codes.empty())
        return ERRORCODE_None;
    // The selection may have been made backwards, so the smaller end is where the new text begins.
    const LONG from = std::min(txp->m_selectionStart, txp->m_selectionEnd);
    const ERRORCODE error = txp_insert(txp, codes.data(), static_cast<LONG>(codes.size()), FALSE);
    txp_select_range(txp, from, txp->m_caret, TRUE);
    return error;
}

ERRORCODE InsertRichTextBlock(CTxp* txp, const char* bytes, size_t size)
{
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    // The old selection is removed before the reader starts, and the caret then marks where the
    // new text begins.
    if (start != end)
        if (ERRORCODE error = txp_delete(txp, 1))
            return error;
    const LONG from = txp->m_caret;
    ERRORCODE result = ERRORCODE_None;
    {
        CTxpInsertionSink sink(txp);
        // The block's last byte, its terminating zero, is left out of the source; a size of 0
        // gives an empty source.
        CRTFMemorySource source(bytes, static_cast<LONG>(size > 0 ? size - 1 : 0));
        InsertRichText(&source, &sink, 2048, nullptr, &result);
        // Finish is called also after a read error, and its own error is reported only when
        // reading had none.
        if (ERRORCODE error = sink.Finish(); error && result == ERRORCODE_None)
            result = error;
    }
    const LONG to = std::max(txp->m_caret, from);
    LONG range[2] = {from, to};
    if (to > from && txp_paragraph_range(txp, from, to, &range[0], &range[1]) == ERRORCODE_None)
        txp_refresh_range(txp, range);
    txp_select_range(txp, from, to, TRUE);
    return result;
}

ERRORCODE InsertStyledText(CTxp* txp, CTextRecord* source)
{
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    if (start != end)
        if (ERRORCODE error = txp_delete(txp, 1))
            return error;
    const LONG at = txp->m_caret;
    const LONG count = source->GetLength();
    // An empty source still replaces the selection, which is gone by now.
    if (count == 0)
        return ERRORCODE_None;
    std::vector<WORD> codes(size_t(count), 0);
    source->GetChars(0, codes.data(), count);
    // Merge fields of another document are not this one's: they paste as "?".
    if (source->GetDocument() != txp->m_database)
        for (WORD& c : codes)
            if (c >= 0xE000)
                c = '?';
    ERRORCODE error = txp_insert(txp, codes.data(), count, FALSE);
    // Taken from the caret rather than from count, because the insertion may stop part way; styles
    // are then applied only to characters that went in.
    const LONG inserted = std::max<LONG>(0, txp->m_caret - at);
    const ERRORCODE styled = CatchErrorcode([&] {
        CTextRecord* text = txp_get_text_record(txp);
        CStyleIterator it(source);
        // Each run of the source's characters of one style takes that style; the source's
        // paragraphs after its first bring their paragraph attributes.
        LONG runStart = 0;
        CTextStyle run(txp->m_database);
        auto apply = [&](LONG from, LONG to, const CTextStyle& style) {
            if (to > from)
                text->ApplyCharStyle(at + from, at + to, style);
        };
        // Grouping characters into runs saves one ApplyCharStyle call per character. For styles A,
        // A, B the change at i = 2 applies A to 0..2, and the call after the loop applies B to
        // 2..3.
        for (LONG i = 0; i < inserted; ++i) {
            it.MoveTo(i);
            CTextStyle here(txp->m_database);
            here.Assign(it.m_style);
            if (i == 0) {
                run.Assign(here);
            } else if (!here.IsEqual(run)) {
                apply(runStart, i, run);
                run.Assign(here);
                runStart = i;
            }
        }
        apply(runStart, inserted, run);
        LONG offset = 0;
        for (LONG p = 0; p < source->GetParagraphCount() && offset < inserted; ++p) {
            // The source's first paragraph joins the one at the caret, which keeps its own
            // attributes.
            if (p > 0) {
                CTextStyle paragraph(source->GetDocument());
                source->GetParagraphStyle(p, paragraph, TRUE);
                CTextStyle mine(txp->m_database);
                mine.Assign(paragraph);
                // The character attributes are marked mixed so that only the paragraph's are
                // definite, and the runs applied above are not overlaid with one style.
                for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
                    SetStyleAttributeMixed(opcode, mine);
                mine.m_styleRecord = 0;
                text->ApplyParagraphStyle(at + offset, at + offset, mine);
            }
            offset += source->GetParagraph(p).m_length;
        }
        ReleaseRecord(text, TRUE);
    });
    LONG range[2] = {at, at + inserted};
    txp_paragraph_range(txp, at, at + inserted, &range[0], &range[1]);
    txp_refresh_range(txp, range);
    txp->m_stylesStale = TRUE;
    txp_select_range(txp, at, at + inserted, TRUE);
    // An insertion error outranks a styling error, since it says that text is missing.
    return error ? error : styled;
}

ERRORCODE PasteText(COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp)
        return -2;
    COrvDoc* doc = view->GetProjectDocument();
    auto command = std::make_unique<CTextEditCommand>(textcmd::kPaste, doc);
    const BOOL recorded = command->Before(view);
    ERRORCODE result = ERRORCODE_NotFound;
    // The program's own text, while this run still holds the copy the clipboard names.
    if (::IsClipboardFormatAvailable(PrivateFormat()) && ::OpenClipboard(view->GetSafeHwnd())) {
        PrivateBlock block;
        BOOL ours = FALSE;
        if (HGLOBAL data = ::GetClipboardData(PrivateFormat())) {
            if (::GlobalSize(data) >= sizeof block)
                if (const void* bytes = ::GlobalLock(data)) {
                    // The block is copied out so that the clipboard can be closed before the text
                    // is changed.
                    std::memcpy(&block, bytes, sizeof block);
                    ::GlobalUnlock(data);
                    ours = block.m_kind == 1 && Held().storage && block.m_token == Held().token &&
                           block.m_record == Held().record;
                }
        }
        ::CloseClipboard();
        if (ours)
            if (CTextRecord* source = LockText(Held().storage->GetDatabase(), block.m_record)) {
                result = InsertStyledText(txp, source);
                ReleaseRecord(source);
            }
    }
    // Reached with NotFound when there is no private block, it could not be read, or its copy is
    // no longer held; the other formats then get their turn, richest first.
    if (result == ERRORCODE_NotFound) {
        const UINT format = ::IsClipboardFormatAvailable(RichTextFormat()) ? RichTextFormat()
                            : ::IsClipboardFormatAvailable(CF_TEXT)       ? CF_TEXT
                            : ::IsClipboardFormatAvailable(CF_OEMTEXT)    ? CF_OEMTEXT
                                                                          : 0;
        if (!format) {
            result = ERRORCODE_NotFound;
        } else if (!::OpenClipboard(view->GetSafeHwnd())) {
            result = ERRORCODE_Busy;
        } else {
            HGLOBAL data = ::GetClipboardData(format);
            const char* bytes = data ? static_cast<const char*>(::GlobalLock(data)) : nullptr;
            if (!bytes) {
                result = ERRORCODE_OutOfMemory;
            } else {
                const size_t size = ::GlobalSize(data);
                result = format == RichTextFormat() ? InsertRichTextBlock(txp, bytes, size)
                                                    : InsertPlainText(txp, bytes, size);
                ::GlobalUnlock(data);
            }
            ::CloseClipboard();
        }
    }
    // What was done is undoable, also when the paste stopped part way.
    const BOOL done = result == ERRORCODE_None || result == ERRORCODE_Full;
    // After() runs while the pasted range is still selected, so Redo gets that range; the caret is
    // collapsed only further down.
    if (recorded && done && command->After())
        GetTextCommandList(doc)->AddCommand(command.release());
    if (done)
        doc->SetModifiedFlag(TRUE);
    txp_select_range(txp, txp->m_caret, txp->m_caret, TRUE);
    EnsureCaretVisible(view);
    RefreshTextHighlight(view);
    return result;
}
