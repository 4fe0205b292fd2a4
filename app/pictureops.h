// Threads: one thread only, the message loop's.
// Bringing pictures into a project and keeping them there: choosing a picture file with the
// picture Open dialog (the chosen one waits in the document's pending picture), placing a new
// picture on the current panel at its natural size, centred and shrunk to fit (one step of
// Undo), giving a picture or a calendar day the graphic of another file, and looking for a
// picture whose file has gone when a project is opened or drawn (in the folders of pictures
// found before, in the virtual file lists, then by asking the user to choose the file).
//
// The art browser is not built: the picture Open dialog stands in for it wherever a picture
// is chosen.
#pragma once

#include "app/document/orvdoc.h"
#include "view/core/orvview.h"

struct CGraphicImportInfo;
class CPictureObject;
class CDatabaseRecord;

namespace picturecmd {
// Edit > Insert Picture... and Edit > Replace Picture...
constexpr UINT kInsertPicture = 0x8003;
constexpr UINT kReplacePicture = 0x8020;
// The names of the changes, as Undo shows them.
constexpr UINT kInsertChange = 3017, kReplaceChange = 3016;
// A file the program cannot read as a picture.
constexpr UINT IDS_NOT_A_PICTURE = 22249;
// A picture's file is missing: with the picture's name, and without.
constexpr UINT IDS_MISSING_NAMED = 22247, IDS_MISSING = 22246;
}  // namespace picturecmd

// The picture Open dialog over the document: the initial file (a file reference or path), or
// the file of the picture being replaced, or the folder of the last picture chosen, or
// initialFolder. 1 when a picture was chosen (the document's pending picture holds it), else
// the dialog's other results.
int ChoosePicture(COrvDoc* document, LPCSTR initialName, CPictureObject* replacing, LPCSTR initialFolder,
                  CWnd* parent);
// A picture object of the document's pending picture placed on the current panel (in the
// target rectangle, or with its top left at the point), on top, selected; 0, or the error.
// The caller records the step.
ERRORCODE InsertPendingPicture(COrvDoc* document, const RECT* target, const POINT* point);
// The object on the current panel at its natural size (one inch square without one): its top
// left at the point, or centred in the panel (cut to the target), shrunk in proportion to fit
// (a banner's width is not limited). With add, it goes on top of the page, selected.
void PlaceNewObject(COrvDoc* document, CPageObject* object, const RECT* target, BOOL add, const POINT* point);
// The picture takes the graphic of the description, one step of Undo named commandId; with
// keepShape its box takes the new picture's proportions around the old box's centre.
BOOL ReplacePictureGraphic(COrvDoc* document, CPictureObject* picture, const CGraphicImportInfo& import,
                           BOOL keepShape, UINT commandId);
// The commands behind the menus: a picture chosen and placed (one step of Undo); the selected
// picture's graphic chosen anew; the selected calendar day's picture chosen. A file that is no
// picture is said so and nothing changes. TRUE when the project changed.
BOOL InsertPictureFromFile(COrvDoc* document, CWnd* parent);
BOOL ReplaceSelectedPicture(COrvDoc* document, CWnd* parent);
BOOL ChangeCalendarPicture(COrvDoc* document, CWnd* parent);
// The missing-picture search the documents ask (installed in the document context): 1 with a
// new file reference in the result, else 0. tries persists between the calls for one record.
LONG LocateMissingPicture(COrvDoc* document, CDatabaseRecord* graphic, CGraphicImportInfo* result, WORD* tries);
// The one editable object selected, when it is a picture; else none.
CPictureObject* SelectedPicture(COrvDoc* document);
// Every character that is neither a letter, a digit nor one of "_.\:[]" becomes "_"; TRUE
// when anything changed.
BOOL SanitizeFileName(CString& text);

// Installs the commands in every document view and the missing-picture search in the
// documents; the program calls it once at start-up.
void RegisterPictureOperations();
BOOL PictureOperationCommand(COrvView* view, UINT id, CCmdUI* ui);
