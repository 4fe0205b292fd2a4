/*
 * Turns a picture file the user chooses into a picture object on the page, into the new graphic of
 * an existing picture or into a calendar day's picture, and searches for the file of a graphic
 * record that has lost it. The document's pending picture is the state the steps share:
 * ChoosePicture fills it, PendingImport and MakePendingPicture read it, and the commands clear it
 * when they are done. Building an object from it is also the test of the file, since a result
 * without a natural size counts as no picture. LocateMissingPicture borrows the same pending
 * picture for its question to the user and hands the answer back as heap strings.
 */
#include "app/pictureops.h"

#include "app/core/pathmanager.h"
#include "app/core/resourcestring.h"
#include "app/dialogs/messages.h"
#include "app/dialogs/picturefiledialog.h"
#include "app/document/documentcontext.h"
#include "app/orvapp.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/placedobject.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/dosfs.h"
#include "storage/memorymanager.h"
#include "storage/documentdatabase.h"
#include "storage/fileutil.h"
#include "storage/fixed.h"
#include "view/editing/calendarcommands.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Document units in an inch; also the side of the square given to an object that has no natural
// size.
constexpr LONG kInch = 1800;

// The parts of a file reference; one that the reference lacks stays empty, so IsEmpty tells
// whether it was there.
struct Parts {
    CString virtualPart, alternatePart, realPart;
};

// "virtual\nalternate\nreal"; a text without line feeds is only a real part.
Parts SplitReference(LPCSTR reference)
{
    Parts parts;
    // A null reference is read as an empty one, which leaves all the parts empty.
    const std::string text = reference ? reference : "";
    const size_t first = text.find('\n');
    if (first == std::string::npos) {
        parts.realPart = text.c_str();
        return parts;
    }
    // The first and the last line feed mark the cuts. "a\nb" has just one, so first equals last
    // and the alternate stays empty, with "a" virtual and "b" real; "a\nb\nc" gives "b" as the
    // alternate.
    const size_t last = text.rfind('\n');
    parts.virtualPart = text.substr(0, first).c_str();
    if (last > first)
        parts.alternatePart = text.substr(first + 1, last - first - 1).c_str();
    parts.realPart = text.substr(last + 1).c_str();
    return parts;
}

// The folder part of a DOS path, with its backslash, and the name after it.
void SplitPath(const CString& path, CString& folder, CString& name)
{
    // The later of backslash and colon ends the folder: "C:\ART\A.BMP" is cut after index 6 into
    // "C:\ART\" and "A.BMP", and "C:A.BMP" after index 1 into "C:" and "A.BMP". With neither, both
    // searches give -1 and the whole path is the name.
    const int cut = std::max(path.ReverseFind('\\'), path.ReverseFind(':'));
    folder = cut >= 0 ? path.Left(cut + 1) : CString();
    name = cut >= 0 ? path.Mid(cut + 1) : path;
}

// Answers an empty string when the reference is null, empty or cannot be resolved, so callers test
// the result with IsEmpty and need no separate error.
CString ResolvedWithoutLocation(LPCSTR reference, BOOL preferAlternate)
{
    char out[CPathManager::kPath] = {};
    if (!reference || !*reference || !GetPathManager().ResolvePath(reference, out, FALSE, preferAlternate, nullptr))
        return CString();
    return out;
}

// A copy on the program's heap, which the graphic record frees.
char* HeapCopy(const CString& text)
{
    const size_t size = static_cast<size_t>(text.GetLength()) + 1;
    // The allocator is given a 16-bit size. Without this limit a longer text would have its size
    // cut by the cast and memcpy would write past the block, so texts over 65534 characters give
    // null, as a failed allocation does.
    if (size > 0xFFFF)
        return nullptr;
    auto* copy = static_cast<char*>(ProgramAlloc(static_cast<uint16_t>(size)));
    if (copy)
        std::memcpy(copy, static_cast<LPCSTR>(text), size);
    return copy;
}

// The description borrows its strings from the pending picture and copies nothing. It holds only
// until the pending picture is cleared or changed, so ClearPictureInfo must wait until the
// description has been used.
CGraphicImportInfo PendingImport(const COrvDoc* document)
{
    CGraphicImportInfo import;
    import.m_fileName = document->m_pendingPicture.reference;
    import.m_virtual_name = document->m_pendingPicture.name.IsEmpty() ? nullptr
                                                                       : static_cast<LPCSTR>(document->m_pendingPicture.name);
    import.m_flags = document->m_pendingPicture.flags;
    import.m_embed = document->m_pendingPicture.embed;
    return import;
}

// A picture object of the pending picture that has a size, or none (the database's error
// kept).
CPictureObject* MakePendingPicture(COrvDoc* document, ERRORCODE* error)
{
    CDocumentDatabase* database = document->GetDatabase();
    *error = ERRORCODE_NotFound;
    if (!database || !document->m_pendingPicture.IsSet())
        return nullptr;
    CGraphicImportInfo import = PendingImport(document);
    // Cleared first, so that a value found after the creation belongs to this picture and not to
    // an earlier failure.
    database->m_lastError = 0;
    auto* picture =
        dynamic_cast<CPictureObject*>(database->CreateObjectOfType(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&import)));
    SIZE natural{};
    // An object alone is not enough: a width or height of zero would leave nothing to place or
    // scale, so it is treated as a failure, with a general error if the database named none.
    if (picture && picture->GetNaturalSize(&natural) && natural.cx > 0 && natural.cy > 0) {
        *error = ERRORCODE_None;
        return picture;
    }
    *error = database->m_lastError ? database->m_lastError : ERRORCODE_TypeOutOfRange;
    if (picture) {
        // A picture that reaches no page is given up in this order here and in the commands below:
        // first its references, then the object itself.
        picture->ReleaseReferences();
        delete picture;
    }
    return nullptr;
}

void SayNotAPicture(CWnd* parent, LPCSTR reference)
{
    // The user is shown the real path alone, without the line feeds of a full reference; when that
    // part is empty the reference is shown as it stands.
    CString path = SplitReference(reference).realPart;
    if (path.IsEmpty())
        path = reference;
    ShowLibraryMessage(parent, picturecmd::IDS_NOT_A_PICTURE, 0, MB_OK | MB_ICONEXCLAMATION, static_cast<LPCSTR>(path));
}

CWnd* OwnerOf(COrvView* view)
{
    CFrameWnd* frame = view->GetParentFrame();
    return frame ? static_cast<CWnd*>(frame) : view;
}

}  // namespace

CPictureObject* SelectedPicture(COrvDoc* document)
{
    if (!document || !HasSingleEditableSelection(document))
        return nullptr;
    // The selection is known to hold a single object by now, so the first one is the one meant.
    CPageObject* object = GetFirstSelected(document);
    return object && object->GetType() == OBJECT_PICTURE ? dynamic_cast<CPictureObject*>(object) : nullptr;
}

// Works on one path at a time. The line feeds of a whole reference would become "_" too and join
// its parts, so split it first. "MY PIC#1.BMP" becomes "MY_PIC_1.BMP".
BOOL SanitizeFileName(CString& text)
{
    BOOL changed = FALSE;
    std::string s = static_cast<LPCSTR>(text);
    for (char& c : s) {
        // isalnum is undefined for negative values, which a plain char above 127 can have.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && !std::strchr("_.\\:[]", c)) {
            c = '_';
            changed = TRUE;
        }
    }
    if (changed)
        text = s.c_str();
    return changed;
}

// A cancelled dialog leaves the pending picture as it was, because it is cleared and filled only
// after IDOK. The caller has to clear it after use.
int ChoosePicture(COrvDoc* document, LPCSTR initialName, CPictureObject* replacing, LPCSTR initialFolder,
                  CWnd* parent)
{
    if (!document)
        return IDCANCEL;
    COrvApp* app = GetOrvApp();
    // The picture being replaced starts the dialog at its file; else the name given, else the
    // last picture chosen.
    CString initial;
    if (replacing) {
        // If the record cannot be locked, or its file not resolved, the start falls to
        // initialFolder; initialName and the last picture are not tried when a picture is being
        // replaced. The path is copied out before the record is released.
        if (CGraphicRecord* record = replacing->LockGraphicRecord()) {
            initial = ResolvedWithoutLocation(record->GetFileReference(), TRUE);
            ReleaseRecordReadOnly(record);
        }
    } else if (initialName && *initialName) {
        initial = ResolvedWithoutLocation(initialName, TRUE);
    } else if (app && !app->GetLastPicturePath().IsEmpty()) {
        initial = ResolvedWithoutLocation(app->GetLastPicturePath(), TRUE);
    }
    CString folder, name;
    if (!initial.IsEmpty())
        SplitPath(initial, folder, name);
    else if (initialFolder && *initialFolder)
        folder = ResolvedWithoutLocation(initialFolder, FALSE);
    // "C:\ART\" loses its last backslash, but "C:\" with its three characters keeps it, since "C:"
    // alone means the drive's current folder and not its root.
    while (folder.GetLength() > 3 && folder[folder.GetLength() - 1] == '\\')
        folder = folder.Left(folder.GetLength() - 1);
    // A folder that has gone is dropped, while the file name found with it still goes to the
    // dialog.
    if (!folder.IsEmpty() && !DirectoryExists(folder))
        folder.Empty();
    CPictureFileDialog dialog(document, name, folder, parent, PictureFileFilter());
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK)
        return result;
    document->ClearPictureInfo();
    // A virtual file is named by its virtual path, with where it really lies as the alternate.
    CString chosen = dialog.GetChosenRealPath();
    CString alternate;
    const CString returned = dialog.GetPathName();
    if (chosen.IsEmpty())
        chosen = returned;
    else
        alternate = returned;
    CPendingPictureInfo& pending = document->m_pendingPicture;
    pending.reference = GetPathManager().MakeFileReference(chosen, alternate.IsEmpty() ? nullptr : static_cast<LPCSTR>(alternate));
    pending.flags = 1;
    pending.embed = dialog.m_embed ? 1 : 0;
    const Parts parts = SplitReference(pending.reference);
    DebugTrace("name: '%s'; vname: '%s'; comp: '%s'\r\n", static_cast<LPCSTR>(parts.realPart),
               static_cast<LPCSTR>(parts.virtualPart), static_cast<LPCSTR>(parts.alternatePart));
    // The whole reference is remembered, not a plain path; the next call resolves it again before
    // using it.
    if (app)
        app->SetLastPicturePath(pending.reference);
    return pending.IsSet() ? IDOK : IDCANCEL;
}

void PlaceNewObject(COrvDoc* document, CPageObject* object, const RECT* target, BOOL add, const POINT* point)
{
    if (!document || !object)
        return;
    // On a card's whole sheet (no face current) it belongs to no panel.
    if (document->m_currentPanel >= 0)
        object->m_common.m_memberNumber = document->m_currentPanel;
    // An object without a usable natural size starts as one inch square, which also keeps the
    // divisions by size.cx and by the height below from meeting zero.
    SIZE size{kInch, kInch};
    SIZE natural{};
    if (object->GetNaturalSize(&natural) && natural.cx > 0 && natural.cy > 0)
        size = natural;
    RECT bounds{};
    document->GetPanelBounds(&bounds, -1);
    if (target) {
        bounds.left = std::max(bounds.left, target->left);
        bounds.top = std::max(bounds.top, target->top);
        bounds.right = std::min(bounds.right, target->right);
        bounds.bottom = std::min(bounds.bottom, target->bottom);
    }
    RECT r{};
    if (point) {
        // At a point the object keeps its full size: neither the panel nor the target limits it,
        // and the shrinking belongs to the other branch alone.
        r = RECT{point->x, point->y, point->x + size.cx, point->y + size.cy};
    } else {
        const LONG width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        // The lower limit of 0 puts an object larger than the area at its left or top edge instead
        // of outside it, so any excess lies to the right or below, where the two steps that follow
        // look for it.
        r.left = bounds.left + std::max<LONG>(0, (width - size.cx) / 2);
        r.top = bounds.top + std::max<LONG>(0, (height - size.cy) / 2);
        r.right = r.left + size.cx;
        r.bottom = r.top + size.cy;
        if (r.right > bounds.right && document->GetProjectInfo().m_type != PROJECT_BANNER) {
            r.right = bounds.right;
            // The height follows the cut width: a 3600 by 1800 object in a 1800 by 1800 area at
            // the origin ends at right 1800 and bottom 1800 * 1800 / 3600 = 900.
            r.bottom = r.top + MulDiv32(size.cy, r.right - r.left, size.cx);
        }
        if (r.bottom > bounds.bottom) {
            // Measured again after the width step, so an object too large both ways is shrunk
            // twice and keeps its proportions.
            const LONG w = r.right - r.left, h = r.bottom - r.top;
            r.bottom = bounds.bottom;
            r.right = r.left + MulDiv32(w, r.bottom - r.top, h);
        }
    }
    if (auto* placed = dynamic_cast<CPlacedObject*>(object))
        placed->SetUnrotatedRect(r.left, r.top, r.right, r.bottom);
    object->PlaceInRect(nullptr, 0);
    // Without add the object has only its position: it is in no list, the selection and the
    // modified flag are untouched, and the caller still owns it.
    if (!add)
        return;
    AppendObject(document, object);
    RefreshObject(document, object);
    // The old selection goes first, so the new object ends as the only one selected, and the views
    // are told once, after both changes.
    DeselectAll(document);
    SelectObject(document, object);
    NotifySelectionChanged(document);
    document->SetModifiedFlag(TRUE);
}

ERRORCODE InsertPendingPicture(COrvDoc* document, const RECT* target, const POINT* point)
{
    // The object list is checked before the picture is made, so that none is built without a page
    // to take it.
    if (!document || !document->GetCurrentObjectList())
        return ERRORCODE_NotFound;
    document->BeginWaitCursor();
    ERRORCODE error = ERRORCODE_None;
    CPictureObject* picture = MakePendingPicture(document, &error);
    document->EndWaitCursor();
    if (!picture)
        return error;
    // With add set the page's list takes the picture, so it is not deleted here. The pending
    // picture is still set; clearing it is left to the caller.
    PlaceNewObject(document, picture, target, TRUE, point);
    return ERRORCODE_None;
}

BOOL ReplacePictureGraphic(COrvDoc* document, CPictureObject* picture, const CGraphicImportInfo& import,
                           BOOL keepShape, UINT commandId)
{
    CDocumentDatabase* database = document ? document->GetDatabase() : nullptr;
    if (!database || !picture)
        return FALSE;
    database->m_lastError = 0;
    // Taking the new record comes before any change, so a failure here leaves the picture and the
    // undo list untouched.
    const LONG number = database->AddGraphicRecordRef(&import);
    if (number <= 0)
        return FALSE;
    // Before and After bracket the change to record both states. If Before fails the graphic is
    // still replaced, just without an undo step.
    auto command = std::make_unique<CObjectStateCommand>(commandId);
    if (!command->Before(document, FALSE))
        command.reset();
    // Refreshed here for the area of the old box and again at the end for the new one, as the box
    // may change in between.
    RefreshObject(document, picture);
    const LONG old = picture->m_picture.m_graphic;
    // The old record is released only after the picture names the new one, so the picture at no
    // time points to a released number.
    picture->SetGraphicRecord(number);
    if (old > 0)
        database->ReleaseGraphicRecord(old);
    picture->Invalidate();
    SIZE natural{};
    if (keepShape && picture->m_common.m_layoutRecord == 0) {
        const RECT was = picture->GetRect();
        // The longer side of the old box is kept and the other follows the new graphic. A box of
        // 1800 by 900 given a 1000 by 2000 picture gets w = 1800 * 1000 / 2000 = 900 and h = 1800;
        // without a natural size it becomes a square.
        const LONG side = std::max(was.right - was.left, was.bottom - was.top);
        LONG w = side, h = side;
        if (picture->GetNaturalSize(&natural) && natural.cx > 0 && natural.cy > 0) {
            if (natural.cx > natural.cy)
                h = MulDiv32(side, natural.cy, natural.cx);
            else
                w = MulDiv32(side, natural.cx, natural.cy);
        }
        const LONG cx = (was.left + was.right) / 2, cy = (was.top + was.bottom) / 2;
        // The far edges are counted from the near ones, not from the centre, so halving loses
        // nothing: a width of 901 runs from cx - 450 to cx + 451.
        picture->SetUnrotatedRect(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
    }
    picture->PlaceInRect(nullptr, 0);
    RefreshObject(document, picture);
    document->SetModifiedFlag(TRUE);
    // release hands the command to the undo list; if After fails, the pointer deletes it instead.
    if (command && command->After())
        AddCommand(document, command.release(), FALSE);
    return TRUE;
}

BOOL InsertPictureFromFile(COrvDoc* document, CWnd* parent)
{
    if (!document || ChoosePicture(document, nullptr, nullptr, "[[P]]", parent) != IDOK)
        return FALSE;
    // Copied because the message below needs it after the pending picture has been cleared.
    const CString reference = document->m_pendingPicture.reference;
    const ERRORCODE error = InsertPendingPicture(document, nullptr, nullptr);
    document->ClearPictureInfo();
    if (error != ERRORCODE_None) {
        SayNotAPicture(parent, reference);
        return FALSE;
    }
    AddCreateCommand(document, picturecmd::kInsertChange);
    return TRUE;
}

BOOL ReplaceSelectedPicture(COrvDoc* document, CWnd* parent)
{
    CPictureObject* picture = SelectedPicture(document);
    if (!picture || ChoosePicture(document, nullptr, picture, "[[P]]", parent) != IDOK)
        return FALSE;
    // The file is read first: one that is no picture leaves the old one as it was.
    const CString reference = document->m_pendingPicture.reference;
    ERRORCODE error = ERRORCODE_None;
    // The probe only proves that the file reads as a picture; it never goes on a page and is
    // discarded once the replacement is over.
    CPictureObject* probe = MakePendingPicture(document, &error);
    if (!probe) {
        document->ClearPictureInfo();
        SayNotAPicture(parent, reference);
        return FALSE;
    }
    // Borrows the pending picture's strings, which is why that is cleared after the replacement
    // and not before.
    const CGraphicImportInfo import = PendingImport(document);
    const BOOL replaced = ReplacePictureGraphic(document, picture, import, TRUE, picturecmd::kReplaceChange);
    probe->ReleaseReferences();
    delete probe;
    document->ClearPictureInfo();
    return replaced;
}

BOOL ChangeCalendarPicture(COrvDoc* document, CWnd* parent)
{
    // The day picked is the view's selection's.
    if (!document || !document->GetCalendarObject() || SelectedCalendarDay(document) < 0)
        return FALSE;
    if (ChoosePicture(document, nullptr, nullptr, "[[P]]", parent) != IDOK)
        return FALSE;
    const CString reference = document->m_pendingPicture.reference;
    ERRORCODE error = ERRORCODE_None;
    CPictureObject* picture = MakePendingPicture(document, &error);
    // The object is built by now and the description is no longer needed, so clearing here serves
    // success and failure alike.
    document->ClearPictureInfo();
    if (!picture) {
        SayNotAPicture(parent, reference);
        return FALSE;
    }
    // On success the day keeps the picture; when it is refused the picture still belongs to this
    // function and has to be discarded.
    if (!SetSelectedDayPicture(document, picture)) {
        picture->ReleaseReferences();
        delete picture;
        return FALSE;
    }
    return TRUE;
}

// The caller's tries carries the search from call to call: it is the index of the next folder to
// look in, and 0xFFFF once the user has been asked, which also ends the folder search for any list
// shorter than that. Each call stops at its first hit. A result of 1 comes with strings from
// HeapCopy in the description.
LONG LocateMissingPicture(COrvDoc* document, CDatabaseRecord* graphic, CGraphicImportInfo* result, WORD* tries)
{
    auto* record = dynamic_cast<CGraphicRecord*>(graphic);
    if (!record || !result || !tries)
        return 0;
    result->m_flags = 1;
    CPathManager& paths = GetPathManager();
    const CString reference = record->GetFileReference() ? record->GetFileReference() : "";
    const Parts parts = SplitReference(reference);
    CString folder, name;
    SplitPath(parts.realPart, folder, name);
    CString found;
    // The virtual file lists, the first time only, under the stored names and then under the
    // names with the characters a file name cannot hold replaced (each part by itself).
    if (*tries == 0 && parts.alternatePart.IsEmpty()) {
        // The virtual name is tried before the real one, and an empty part is skipped.
        auto lookUp = [&paths](const Parts& p) {
            CString at;
            if (!p.virtualPart.IsEmpty())
                at = paths.FindInVirtualFileLists(p.virtualPart);
            if (at.IsEmpty() && !p.realPart.IsEmpty())
                at = paths.FindInVirtualFileLists(p.realPart);
            return at;
        };
        found = lookUp(parts);
        Parts sanitized = parts;
        // Both calls are made ahead of the test, since || would skip the second one when the first
        // had changed something.
        const BOOL changedVirtual = SanitizeFileName(sanitized.virtualPart);
        const BOOL changedReal = SanitizeFileName(sanitized.realPart);
        if (found.IsEmpty() && (changedVirtual || changedReal))
            found = lookUp(sanitized);
    }
    // The folders where pictures were found before, from the one the tries name on.
    const std::vector<CString>& folders = paths.GetPictureSearchDirectories();
    while (found.IsEmpty() && *tries < folders.size() && !name.IsEmpty()) {
        CString candidate = folders[*tries];
        // Counted before the file is tested, so a later call goes on behind this folder: with a
        // hit in the second of three folders tries is 2, and the next call starts at the third.
        ++*tries;
        if (!candidate.IsEmpty() && candidate[candidate.GetLength() - 1] != '\\')
            candidate += '\\';
        candidate += name;
        if (FileExists(candidate))
            found = paths.MakeFileReference(candidate, nullptr);
    }
    if (!found.IsEmpty()) {
        result->m_fileName = HeapCopy(found);
        return result->m_fileName ? 1 : 0;
    }
    // Then the user, unless the project is not shown or the question is up already.
    if (document && !(document->GetOpenFlags() & (docopen::Hidden | docopen::Clipboard)) &&
        !document->m_askingMissingPicture && *tries != 0xFFFF) {
        *tries = 0xFFFF;  // asked once for this picture
        // The message box and the dialog run their own message loops, in which a redraw can ask
        // for a missing picture again. The flag keeps such a nested call from putting up a second
        // question.
        document->m_askingMissingPicture = TRUE;
        const CString shown = !parts.alternatePart.IsEmpty() ? parts.alternatePart : parts.realPart;
        CString path = ResolvedWithoutLocation(shown, FALSE);
        if (path.IsEmpty())
            SplitPath(shown, folder, path);
        CView* view = dynamic_cast<CView*>(GetFirstDocView(document));
        CWnd* owner = view && view->GetParentFrame() ? static_cast<CWnd*>(view->GetParentFrame()) : view;
        const int asked = record->GetName() && *record->GetName()
                              ? ShowLibraryMessage(owner, picturecmd::IDS_MISSING_NAMED, 0, MB_YESNO | MB_ICONQUESTION,
                                                   record->GetName(), static_cast<LPCSTR>(path))
                              : ShowLibraryMessage(owner, picturecmd::IDS_MISSING, 0, MB_YESNO | MB_ICONQUESTION,
                                                   static_cast<LPCSTR>(path));
        LONG answer = 0;
        // The lost reference is the dialog's initial name, so it opens where the file used to be
        // if that folder still exists.
        if (asked == IDYES &&
            ChoosePicture(document, reference, nullptr, "[[P]]", owner) == IDOK) {
            // A copy of its own, so the strings survive clearing the document's pending picture.
            CPendingPictureInfo pending = document->m_pendingPicture;
            document->ClearPictureInfo();
            result->m_fileName = HeapCopy(pending.reference);
            result->m_virtual_name = pending.name.IsEmpty() ? nullptr : HeapCopy(pending.name);
            result->m_flags = pending.flags;
            result->m_embed = pending.embed;
            // The project now refers to another file, which is lost unless it is saved.
            document->SetModifiedFlag(TRUE);
            CString newFolder, newName;
            // The chosen file's folder joins the search folders, so other pictures lost from the
            // same place can be found without asking.
            SplitPath(SplitReference(pending.reference).realPart, newFolder, newName);
            if (!newFolder.IsEmpty())
                paths.AddPictureSearchDirectory(newFolder);
            answer = result->m_fileName ? 1 : 0;
        }
        // No path returns between setting the flag and this line; an early return added there
        // would silence the question for the rest of the document's life.
        document->m_askingMissingPicture = FALSE;
        if (answer)
            return answer;
    }
    DebugTrace("Leaving picture MISSING: %s\r\n", static_cast<LPCSTR>(parts.realPart));
    return 0;
}

// TRUE means the id belongs here, even if nothing could be done. With ui given only the menu
// item's state is set, under the same conditions that the command itself checks before it runs.
BOOL PictureOperationCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (id != picturecmd::kInsertPicture && id != picturecmd::kReplacePicture)
        return FALSE;
    COrvDoc* document = view->GetProjectDocument();
    if (id == picturecmd::kInsertPicture) {
        if (ui)
            ui->Enable(document && document->GetCurrentObjectList() && view->IsPageEditable());
        else if (document && view->IsPageEditable())
            InsertPictureFromFile(document, OwnerOf(view));
        return TRUE;
    }
    CPictureObject* picture = SelectedPicture(document);
    if (ui)
        ui->Enable(picture != nullptr);
    else if (picture)
        ReplaceSelectedPicture(document, OwnerOf(view));
    return TRUE;
}

void RegisterPictureOperations()
{
    // Fits the search to the context's untyped signature. A document that is no COrvDoc arrives as
    // null, and the lists and folders are then still searched but the user is not asked.
    GetDocumentContext().locateMissingPicture = [](CDocument* document, CDatabaseRecord* graphic, LPARAM result,
                                                   LPARAM tries) -> LONG {
        return LocateMissingPicture(dynamic_cast<COrvDoc*>(document), graphic,
                                    reinterpret_cast<CGraphicImportInfo*>(result), reinterpret_cast<WORD*>(tries));
    };
}
