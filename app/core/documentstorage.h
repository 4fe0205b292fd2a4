// The project file and the document storage. A project is a compound file whose stream
// "ORV Document" begins with a text header and then holds the record database; a plain
// file holding that stream's bytes opens as well.
//
// Stream header (little-endian):
//   text line ("Corvelliant Opal Document\r\n" for projects), 0x1A, 0x00
//   u16 tag   0x4E4A current format; 0x43A5 the older object-table format
//   u16 kind  256 document, 257 template
//   u16 reserved (absent in the older format)
//   then the database, whose base position is this offset (35 for a project).
//
// Reading ignores the text: the 0x1A is searched in the first 256 bytes.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/ole/olestreamfile.h"
#include "storage/directoryrecord.h"
#include "storage/errorcode.h"

#include <cstdint>

class CDatabaseRecord;
class CDocumentDatabase;
class CFontServer;
class CMergeFieldSource;
class CStorageDevice;
class CStorageFile;

namespace docheader {
constexpr char kProjectText[] = "Corvelliant Opal Document\r\n\x1A";
constexpr char kClipboardText[] = "Corvelliant Opal Clipboard\r\n\x1A";
constexpr char kUndoText[] = "Corvelliant Opal Undo Storage\r\n\x1A";
constexpr char kFrameEditText[] = "Frame Edit Storage\r\n\x1A";
constexpr char kStreamName[] = "ORV Document";
constexpr uint16_t kCurrentTag = 0x4E4A;
constexpr uint16_t kOldTag = 0x43A5;
constexpr uint16_t kDocument = 256;
constexpr uint16_t kTemplate = 257;
}  // namespace docheader

// Reads the header and leaves the device at the database's start. A template's kind is
// written back as a document's unless editTemplates is set (the caller still learns 257).
// -14 when it is not a file of this program.
ERRORCODE ReadDocumentHeader(CStorageDevice* device, uint16_t* tag, uint16_t* kind, uint16_t* reserved,
                             BOOL editTemplates = FALSE);

// The project description a converted older file starts from.
struct CConversionProject {
    int16_t type = 1;  // 1 poster, 2 greeting card, 3 banner, 4 calendar
    int16_t variant = 0;
};

// The older format's conversion needs the import of its object table and the project
// descriptions with the paper's page size, which other parts of the program provide; they
// install them here. Until then the conversion answers "not available" (-21).
struct CConversionServices {
    // The block of the new document's directory for the project (page size of the paper),
    // and the printable rectangle; FALSE when the descriptions are not there.
    BOOL (*describeProject)(const CConversionProject& project, DirectoryCreationBlock& block, RECT& printable) = nullptr;
    ERRORCODE (*importObjectTable)(CDocumentDatabase* database, const RECT& printable,
                                   const CConversionProject& project, CStorageDevice* oldFile, uint16_t tag) = nullptr;
};
void SetConversionServices(const CConversionServices& services);
const CConversionServices& GetConversionServices();
// The project of an older file, by the upper-cased extension of its name.
CConversionProject ChooseConversionProject(LPCSTR fileName);

// The document's smart-field engine belongs to a layer above; it installs how a storage makes
// one and hands it the field-list record. Without them a storage has no engine.
struct CSmartFieldServices {
    // A new engine, or none when memory runs out.
    CMergeFieldSource* (*createEngine)() = nullptr;
    // The engine keeps the lock on the record it is handed.
    void (*setFieldListRecord)(CMergeFieldSource* engine, CDatabaseRecord* record) = nullptr;
    // The same for the document's address link (record type 13).
    void (*setAddressLinkRecord)(CMergeFieldSource* engine, CDatabaseRecord* record) = nullptr;
    // The field names of the address book, the sender book and the Global names file
    // (resolved paths).
    void (*loadFieldNames)(CMergeFieldSource* engine, LPCSTR addressBook, LPCSTR senderBook,
                           LPCSTR fieldDefinitions) = nullptr;
    // The project's field list takes the books' and the Global fields anew.
    void (*refreshMergeData)(CMergeFieldSource* engine) = nullptr;
};
void SetSmartFieldServices(const CSmartFieldServices& services);
const CSmartFieldServices& GetSmartFieldServices();

class CDocumentStorage {
public:
    CDocumentStorage();
    virtual ~CDocumentStorage();
    CDocumentStorage(const CDocumentStorage&) = delete;
    CDocumentStorage& operator=(const CDocumentStorage&) = delete;

    // Makes what is missing: the storage file (buffered read-only, or read-write, on the
    // path), the font server, the database over them and, when one is installed, the
    // smart-field engine, which the database and the font server are told of. -9 when memory
    // runs out.
    virtual ERRORCODE CreateParts(LPCSTR path, BOOL readOnly);
    // Takes over a storage file of the caller's (a temporary one) for CreateParts to use; FALSE,
    // and the file deleted, when the storage has one already.
    BOOL AdoptStorageFile(CStorageFile* file);
    // Resolves the path through the path manager; a compound file opens its stream as the
    // storage file (-4 when that fails; -5 for a file or medium that cannot be written when
    // asked read-write, -24 for one another program holds), a plain file is the storage
    // file itself.
    virtual ERRORCODE Open(LPCSTR path, BOOL readOnly);
    // A new project file: a compound file with an empty document stream, its header written
    // and a new database laid out.
    ERRORCODE CreateProject(LPCSTR path, uint16_t kind = docheader::kDocument);
    // Commits the compound file (after Flush): -8 on a full disk, -5 where it cannot be
    // written, else -22 for a failed commit; the file on disk stays as it was.
    ERRORCODE Commit();
    void Close();

    ERRORCODE WriteHeader(LPCSTR text, uint16_t tag, uint16_t kind, uint16_t reserved);
    // The current format opens the database; the older one converts into a temporary file
    // when allowed; anything else -14.
    ERRORCODE CheckHeader(uint16_t* tag, uint16_t* kind, uint16_t* reserved, BOOL allowConversion);
    ERRORCODE Flush();
    // Records 1 (bitmap), 2 (the directory, from the block) and 12 (the field list, whose
    // number the directory keeps, handed to the smart-field engine when there is one).
    ERRORCODE InitDocumentRecord(const DirectoryCreationBlock& block);

    // The storage file the parts are made over, taken over by the storage (a document's is a
    // view of its working copy's stream); set it before CreateParts. Detach gives it back.
    void SetStorageFile(CStorageFile* file) { m_storageFile = file; }
    CStorageFile* DetachStorageFile();

    void SetEditTemplates(BOOL on) { m_editTemplates = on; }
    const CString& GetFileName() const { return m_fileName; }
    CStorageFile* GetStorageFile() const { return m_storageFile; }
    CDocumentDatabase* GetDatabase() const { return m_database; }
    CFontServer* GetFontServer() const { return m_fontServer; }
    CMergeFieldSource* GetSmartFieldEngine() const { return m_smartFields; }
    BOOL HasRootStorage() const { return m_rootStorage != nullptr; }

private:
    // The document stream of the root storage, opened or made, as the storage file; the root
    // storage is released when that fails (-4).
    ERRORCODE AttachStream(DWORD mode, BOOL create);

    CString m_fileName;
    CStorageFile* m_storageFile = nullptr;
    // The document's font server, made with the database and told of it.
    CFontServer* m_fontServer = nullptr;
    CDocumentDatabase* m_database = nullptr;
    CMergeFieldSource* m_smartFields = nullptr;
    LPSTORAGE m_rootStorage = nullptr;
    COleStreamFile m_streamFile;
    BOOL m_editTemplates = FALSE;
};
