/*
 * Joins the lower layers at start-up: it registers record and page-object types, installs the
 * graphics, text-flow and merge-field parts, and hands over callbacks. One pair of callbacks makes
 * and destroys the glyph engine; another describes the project of an older document being
 * converted. They run after the installation, so they read the global engine and the document
 * context at the time of the call.
 */
#include "app/documentengine.h"

#include "addressbook/smartfieldengine.h"
#include "app/core/olderdocuments.h"
#include "app/document/documentcontext.h"
#include "app/document/projectinfo.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/pictures/readertable.h"
#include "graphics/pictures/vectorpictures.h"
#include "graphics/pipeline/imagecache.h"
#include "graphics/records/graphicreader.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/warprecord.h"
#include "storage/documentdatabase.h"
#include "text/calendar/calendarbuild.h"
#include "text/calendar/calendarobject.h"
#include "text/flow/textflow.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/textblockrecord.h"
#include "text/model/textrecord.h"
#include "text/model/wordarrayrecord.h"

namespace {

// The glyph rasteriser as the database's engine start sees it: the font-list's callback
// and the program directory give the one TrueType engine.
void* CreateGlyphEngine(LPARAM fontFileCallback, const char* path)
{
    // The callback arrives as an LPARAM and is cast back to its real type; zero selects the font
    // list's own callback.
    auto callback = reinterpret_cast<FontSourceCallback>(fontFileCallback);
    if (!CreateTrueTypeEngine(callback ? callback : &CFontList::OpenFontSourceCallback, path))
        return nullptr;
    // The result is the shared global engine, which is why DestroyGlyphEngine can ignore its
    // argument.
    return g_trueTypeEngine;
}

void DestroyGlyphEngine(void*) { DestroyTrueTypeEngine(); }

// An older document converted outside a project's window starts on the portrait paper.
BOOL DescribeOlderProject(const CConversionProject& project, DirectoryCreationBlock& block, RECT& printable)
{
    const CProjectInfo* info = FindProjectInfo(project.type, project.variant);
    // The description and the paper are both tested before anything is written, so on FALSE the
    // block and the rectangle are as the caller left them.
    const CLabelSheetLayout* paper = GetDocumentContext().paperInfo[0];
    if (!info || !paper)
        return FALSE;
    block.m_kind = info->m_type;
    block.m_variant = info->m_variant;
    block.m_orientation = 0;
    block.m_pageWidth = paper->m_textWidth;
    block.m_pageHeight = paper->m_textHeight;
    // The block keeps a pointer to the context's paper information, which must outlive it.
    block.m_layout = paper;
    // Each edge is cut to 16 bits, so the values must lie within -32768 to 32767.
    printable = RECT{static_cast<int16_t>(paper->m_effectiveUnits[0]), static_cast<int16_t>(paper->m_effectiveUnits[1]),
                     static_cast<int16_t>(paper->m_effectiveUnits[2]), static_cast<int16_t>(paper->m_effectiveUnits[3])};
    return TRUE;
}

}  // namespace

void InstallDocumentEngine()
{
    RegisterPageObjectTypes();
    RegisterWarpRecordType();
    RegisterTextRecordTypes();
    RegisterFrameRecordTypes();
    RegisterTextBlockRecordType();
    RegisterWordArrayRecordType();
    RegisterTextFrameObjectTypes();
    RegisterCalendarObjectTypes();
    InstallTextFlow();
    RegisterGraphicRecordType();
    RegisterGraphicReaders();
    RegisterPictureObjectTypes();
    InstallImageCaches();
    InstallVectorPictures();
    InstallSmartFieldEngine();
    // Changes one member of the current services and sets the whole back, so that the other
    // services stay installed.
    CConversionServices conversion = GetConversionServices();
    conversion.describeProject = &DescribeOlderProject;
    SetConversionServices(conversion);
    InstallOlderDocumentImport();
    SetGlyphEngineFactory(&CreateGlyphEngine, &DestroyGlyphEngine);
}
