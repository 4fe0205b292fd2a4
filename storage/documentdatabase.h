// The record database of one document: its record types, the page-object types of its pages,
// the shared named records with their use counts, and the hooks through which the owning
// document hears of changes.
//
// Record types of a document (creators registered by the constructor):
//   1 bitmap data   2 directory (always number 2)   3 face   4 page   5 graphic   6 text block
//   7 word array    8 inset layout   9, 10 none      11 file data   12 field list
//   13 counted list 14 warp   15 shape   16 general array head   18 array head of 4-byte elements
//   20, 24, 26 text array heads   22, 28 frame array heads   odd 17 to 29 array blocks of the head
//   one below   30 text   31 frame   32 style
// Page-object types 0 to 19; type 13 (the embedded item) is registered by the document itself.
// Types whose classes live in higher layers reach the constructor through the program-wide
// default tables below, which those layers fill at start-up; a type without a creator answers
// ERRORCODE_NoCreator. What this layer asks of those classes is in recordinterfaces.h (records)
// and documentobjects.h (page objects, through functions their layers install).
#pragma once

#include "platform/base/windef.h"
#include "storage/recorddatabase.h"

class CDocumentObject;
class CFontServer;
class CGraphicRecordBase;
class CMapPtrToPtr;
class CPageObjectList;
class CStorageFile;
class CTextStyle;
class CObjectTypeRegistry;
struct GraphicDescription;
struct InsetArea;
struct ShapeDescription;
struct WarpDescription;

using ObjectCreator = ERRORCODE (*)(int16_t type, CObjectTypeRegistry* database, LPARAM creationData,
                                    CDocumentObject** object);

class CObjectTypeRegistry : public CRecordDatabase {
public:
    static constexpr int16_t kObjectTypes = 20;

    CObjectTypeRegistry(CStorageDevice* device, BOOL shared) : CRecordDatabase(device, shared) {}

    ERRORCODE RegisterObjectCreator(int16_t type, ObjectCreator creator);
    ERRORCODE CallObjectCreator(int16_t type, LPARAM creationData, CDocumentObject** object);
    // The object or none; the code goes to the last-error field.
    CDocumentObject* CreateObjectOfType(int16_t type, LPARAM creationData);

protected:
    ObjectCreator m_objectCreators[kObjectTypes] = {};
};

// The document's merge-field (smart-field) engine as the database and the text engine see it.
// A merge field is one text character 0xE000 + the id of an item of the field list; the code
// 0xE000 itself names no field.
class CMergeFieldSource {
public:
    virtual ~CMergeFieldSource() = default;
    // The zero-terminated text a merge character shows, or none for a code below 0xE000 or one
    // whose id has no item. The text stays valid until the next request on this source.
    virtual const WORD* GetCodeText(WORD code) = 0;
    // The record that holds the document's field list (record type 12), or none.
    virtual CDatabaseRecord* GetFieldListRecord() = 0;
};

// Finds and opens the files of graphics for the document's graphic records.
class CFileLocator {
public:
    virtual ~CFileLocator() = default;
    // Opens the file of a name on the device; ERRORCODE_NotFound when there is none.
    virtual ERRORCODE OpenFile(const char* name, CStorageFile* device) = 0;
    // Tries to find a missing file; non-zero stops further tries.
    virtual int16_t LocateFile(const char* name) = 0;
};

using ChangeHook = LONG (*)(LPARAM argument, const RECT* area, int16_t code, CDocumentObject* object, LPARAM value);
using MissingGraphicHook = LONG (*)(LPARAM argument, CDatabaseRecord* graphic, LPARAM first, LPARAM second);
using ObjectFlagsHook = LONG (*)(WORD flags, CDocumentObject* object, LPARAM argument);
using OwnerSignalHook = LONG (*)(LPARAM argument);

// What one kind of shared named record (face, layout, graphic, warp, shape, style) offers to the
// common find-or-create and use-count roads. Lists live in the document directory (record 2).
class CSharedRecordKind {
public:
    explicit CSharedRecordKind(int16_t type) : m_type(type) {}
    virtual ~CSharedRecordKind() = default;

    // The number of the record with the key in the directory's list (searched from the last
    // entry to the first), or 0.
    virtual LONG Find(CDatabaseRecord* directory, const void* key) const = 0;
    virtual ERRORCODE Enter(CDatabaseRecord* directory, LONG number) const = 0;
    virtual void Remove(CDatabaseRecord* directory, LONG number) const = 0;
    // Fills a newly made record from the key (a layout copies its areas here).
    virtual ERRORCODE Fill(CDatabaseRecord* record, const void* key) const { return 0; }
    virtual void AddUse(CDatabaseRecord* record, int16_t useKind) const = 0;
    // Takes one use off; answers TRUE when the record is left without uses.
    virtual BOOL DropUse(CDatabaseRecord* record, int16_t useKind) const = 0;
    // FALSE for kinds whose records stay without uses (styles).
    virtual BOOL DeleteWhenUnused() const { return TRUE; }

    int16_t m_type;
};

class CDocumentDatabase : public CObjectTypeRegistry {
public:
    static constexpr LONG kDirectoryNumber = 2;
    static constexpr int16_t kDirectoryType = 2;

    CDocumentDatabase(CStorageDevice* device, CFontServer* fontServer);

    // Program-wide creators for the types that higher layers own; the constructor takes them.
    static void SetDefaultRecordCreator(int16_t type, RecordCreator creator);
    static void SetDefaultObjectCreator(int16_t type, ObjectCreator creator);

    // Shared named records: find by key or create, adding one use; answers the number, 0 on
    // failure with the code in the last-error field.
    LONG AddSharedRecordRef(const CSharedRecordKind& kind, const void* key, LPARAM creationArgument,
                            int16_t useKind = 0);
    ERRORCODE AddRefSharedRecord(const CSharedRecordKind& kind, LONG number, int16_t useKind = 0);
    ERRORCODE ReleaseSharedRecord(const CSharedRecordKind& kind, LONG number, int16_t useKind = 0);

    // Makes every database's warp and shape functions below use the kind of the type (none: no
    // kind); the layer that owns those records installs them at start-up. Without one they fail
    // with ERRORCODE_NoCreator.
    static void SetSharedRecordKind(int16_t type, const CSharedRecordKind* kind);

    // The shared records of each kind over the roads above. Face use kind 0 counts stored
    // references, any other the temporary uses of styles in memory.
    LONG AddFontFaceRef(const char* name, int16_t useKind, ERRORCODE* error);
    ERRORCODE AddRefFontFace(LONG number, int16_t useKind);
    ERRORCODE ReleaseFontFace(LONG number, int16_t useKind);
    // The buffer starts empty; ERRORCODE_OutOfRange for number 0; the name is cut to the size.
    ERRORCODE GetFontFaceName(LONG number, char* buffer, size_t size);
    LONG AddLayoutRecordRef(const char* name, int16_t kind, const InsetArea* areas, int count);
    ERRORCODE AddRefLayoutRecord(LONG number);
    ERRORCODE ReleaseLayoutRecord(LONG number);
    LONG AddGraphicRecordRef(const GraphicDescription* description);
    ERRORCODE AddRefGraphicRecord(LONG number);
    ERRORCODE ReleaseGraphicRecord(LONG number);
    LONG AddWarpRecordRef(const WarpDescription& warp);
    ERRORCODE AddRefWarpRecord(LONG number);
    ERRORCODE ReleaseWarpRecord(LONG number);
    LONG AddShapeRecordRef(const ShapeDescription& shape);
    ERRORCODE AddRefShapeRecord(LONG number);
    ERRORCODE ReleaseShapeRecord(LONG number);
    // Style records stay when their last use goes.
    LONG AddStyleRecordRef(const char* name, int16_t kind, const CTextStyle* style);
    ERRORCODE AddRefStyleRecord(LONG number);
    ERRORCODE ReleaseStyleRecord(LONG number);
    // One more use of the style in the same database, else a use of the style of the same name,
    // kind and value in the target; the target's number, 0 on failure (code in the target's
    // last-error field).
    static LONG CopyStyleRecordRef(LONG number, CDocumentDatabase* source, CDocumentDatabase* target);

    // The graphic of the name re-examines its file; ERRORCODE_NotFound when there is none.
    ERRORCODE RefreshGraphic(const char* name);
    // Traces the graphic's name, then answers the missing-graphic hook.
    LONG HandleMissingGraphic(CDatabaseRecord* graphic, LPARAM first, LPARAM second);

    // Text records (type 30), listed in the directory. A new one is answered locked; none with
    // the code in the last-error field.
    CDatabaseRecord* NewTextRecord();
    ERRORCODE DeleteTextRecord(LONG number);
    ERRORCODE AddTextRecordToDirectory(LONG number, BOOL onlyOnce);
    ERRORCODE RemoveTextRecordFromDirectory(LONG number);
    // Drops the face uses the word array record (type 7) holds, then deletes it.
    ERRORCODE DeleteWordArrayRecord(LONG number);

    CDatabaseRecord* LockMergeFieldList();

    // Page objects (through the installed document-object functions).
    // The object's refresh rectangle goes to NotifyChange with code 3.
    LONG InvalidateObject(CDocumentObject* object);
    // InvalidateObject, then the object drops its references and is destroyed.
    LONG InvalidateAndDeleteObject(CDocumentObject* object);
    // The text frame object that shows the frame record: its page is made current first.
    CDocumentObject* FindFrameObject(LONG frame);
    // Searches into groups and calendars; text frames of types 14 to 16 match.
    CDocumentObject* FindFrameObjectInList(CPageObjectList* list, LONG frame);

    // Copying. The map takes source frame record numbers to copied ones (numbers kept as
    // pointers).
    static void MapCopiedFrameRecords(CDocumentObject* source, CDocumentObject* copy, CMapPtrToPtr& map);
    // Copied text frames first show texts of their own; this links the copies into chains like
    // the source frames' (S the source database, T the copies'), emptying the map.
    static void RelinkCopiedTextFrames(CDocumentDatabase* source, CMapPtrToPtr& map, BOOL reflow,
                                       CDocumentDatabase* target);
    // Appends a duplicate of every source object (a list of this database) made in the database
    // (none: this one) to the target list, tagging it when the tag is not 0 and placing it, then
    // relinks and flows the copied text frames there. Stops at the first duplicate that fails,
    // answering its code.
    ERRORCODE CopyObjectList(CPageObjectList* target, CPageObjectList* source, LONG tag, CDocumentDatabase* database);

    LONG NotifyChange(const RECT* area, int16_t code, CDocumentObject* object, LPARAM value);
    LONG NotifyObjectFlagsChanged(CDocumentObject* object, WORD flags);
    LONG SignalOwner();
    LONG CallMissingGraphicHook(CDatabaseRecord* graphic, LPARAM first, LPARAM second);

    void SetChangeHook(ChangeHook hook, LPARAM argument) { m_changeHook = hook, m_changeArgument = argument; }
    BOOL HasChangeHook() const { return m_changeHook != nullptr; }
    void SetMissingGraphicHook(MissingGraphicHook hook, LPARAM argument)
    {
        m_missingGraphicHook = hook, m_missingGraphicArgument = argument;
    }
    void SetObjectFlagsHook(ObjectFlagsHook hook, LPARAM argument) { m_flagsHook = hook, m_flagsArgument = argument; }
    void SetOwnerSignalHook(OwnerSignalHook hook, LPARAM argument) { m_signalHook = hook, m_signalArgument = argument; }
    void SetMergeFieldSource(CMergeFieldSource* source) { m_mergeFieldSource = source; }
    void SetFileLocator(CFileLocator* locator) { m_fileLocator = locator; }

    CFontServer* GetFontServer() const { return m_fontServer; }
    CMergeFieldSource* GetMergeFieldSource() const { return m_mergeFieldSource; }
    CFileLocator* GetFileLocator() const { return m_fileLocator; }

    // Owner data: a value with the owning document, and a flag that is 1 unless the owner clears it.
    WORD m_ownerValue = 0;
    void* m_ownerDocument = nullptr;
    WORD m_ownerFlag = 1;
    // The owner tag that new page objects and objects read without one take.
    LONG m_currentTag = 0;
    // The page record the directory holds current (0 = none).
    LONG m_currentPage = 0;

private:
    CFontServer* m_fontServer;
    CMergeFieldSource* m_mergeFieldSource = nullptr;
    CFileLocator* m_fileLocator = nullptr;
    ChangeHook m_changeHook = nullptr;
    LPARAM m_changeArgument = 0;
    MissingGraphicHook m_missingGraphicHook = nullptr;
    LPARAM m_missingGraphicArgument = 0;
    ObjectFlagsHook m_flagsHook = nullptr;
    LPARAM m_flagsArgument = 0;
    OwnerSignalHook m_signalHook = nullptr;
    LPARAM m_signalArgument = 0;
};

// The program's single glyph rasteriser, made by the text engine's factory (installed by that
// layer at start-up). init answers 1 on success, 0 on failure or when it already exists.
using GlyphEngineCreate = void* (*)(LPARAM fontFileCallback, const char* path);
using GlyphEngineDestroy = void (*)(void* engine);
void SetGlyphEngineFactory(GlyphEngineCreate create, GlyphEngineDestroy destroy);
void* GetGlyphEngine();
int16_t init_document_engine(LPARAM fontFileCallback, const char* path);
void shutdown_document_engine();
