// The path manager: turns virtual paths (a path macro such as "[[U]]" or a volume macro
// such as "[[C:E,DISC1]]" at the head of a path) and file references ("virtual\n
// alternate\nreal") into real paths and real paths back into virtual ones, and keeps the
// directories the macros stand for. Installed as the storage layer's file-name hook, so
// every storage file opened by name is found wherever its volume now is.
//
// Macros (upper-case letter only, at the very start):
//   [[P]] [[B]] art   [[D]] projects   [[H]] home volume root   [[A]] address books
//   [[S]] content     [[U]] user        [[R:x,label]] removable  [[C:x,label]] CD-ROM
//   [[G:name]]\key    an item of a content collection
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

#include <cstdint>
#include <string>
#include <vector>

class CAppProfile;
class CDriveTable;
class CStorageFile;

namespace pathkind {
constexpr int Invalid = -1;
constexpr int Plain = 0;
constexpr int Art = 1;
constexpr int Project = 2;
constexpr int Home = 3;
constexpr int Removable = 4;
constexpr int CdRom = 5;
constexpr int Address = 6;
constexpr int Content = 7;
constexpr int Collection = 8;
constexpr int User = 9;
}  // namespace pathkind

// What the path manager needs of the content collections. The catalogue is not built
// yet: the default answers "no such collection" everywhere.
class CContentCollections {
public:
    virtual ~CContentCollections() = default;
    virtual BOOL HasCollection(LPCSTR name) { return FALSE; }
    // The collection whose base name equals `name` (case-insensitive), its folder for the
    // extension (".CDT") from its path list or else its "CD Directory".
    virtual BOOL GetCollectionDirectory(LPCSTR name, LPCSTR extension, CString& directory) { return FALSE; }
    // The item's bytes, expanded when stored compressed; FALSE when it is not there.
    virtual BOOL ReadItem(LPCSTR collection, LPCSTR key, std::vector<BYTE>& bytes) { return FALSE; }
    // The item's stored size; FALSE when it is not there.
    virtual BOOL GetItemStoredSize(LPCSTR collection, LPCSTR key, DWORD* size) { return FALSE; }
    // The friendly name of a volume label; FALSE when none is known.
    virtual BOOL GetFriendlyName(LPCSTR label, CString& name) { return FALSE; }
};

class CPathResolver {
public:
    virtual ~CPathResolver() = default;
    virtual char* ResolvePath(LPCSTR text, char* output, BOOL locate, BOOL preferAlternate, CStorageFile* file) = 0;
};

// The home volume: its expected label, a marker file in its root and the root text whose
// first character becomes the drive letter.
struct CHomeVolume {
    CString label;
    CString marker;
    CString root = "@:\\";
};

class CPathManager : public CPathResolver {
public:
    static constexpr int kPath = 260;
    static constexpr int kSide = 40;

    CPathManager();
    ~CPathManager() override;
    CPathManager(const CPathManager&) = delete;
    CPathManager& operator=(const CPathManager&) = delete;

    // The program directory from the module file name, and the storage layer's hook.
    void Open();
    void Close();
    // Forgets every directory and the home drive (a fresh run), keeping the hook.
    void Reset();

    void SetDriveTable(CDriveTable* drives) { m_drives = drives; }
    void SetContent(CContentCollections* content) { m_content = content; }
    CContentCollections* GetContent() const { return m_content; }
    void SetHomeVolume(const CHomeVolume& home) { m_home = home; }
    const CHomeVolume& GetHomeVolume() const { return m_home; }

    void SetUserDirectory(LPCSTR text);
    void ReadSettings(const CAppProfile& profile);

    char* ResolvePath(LPCSTR text, char* output, BOOL locate, BOOL preferAlternate, CStorageFile* file) override;
    BOOL FileExists(LPCSTR text, BOOL locate);
    static int GetMacroKind(LPCSTR text);
    // The kind, or -1 when the macro is invalid, cannot be expanded or the result would not
    // fit 260 bytes; side (40 bytes) receives a volume label or collection name.
    int ExpandMacro(LPCSTR text, char* output, char* side);
    // Null when the path has no virtual form.
    char* MakeVirtualPath(LPCSTR path, char* output);
    LPCSTR MakeRelativeToProgramDirectory(LPCSTR path) const;
    // An empty text when the real part comes out empty.
    CString MakeFileReference(LPCSTR realPath, LPCSTR alternatePath);
    BOOL IsOnRemovableVolume(LPCSTR reference);
    void AddPictureSearchDirectory(LPCSTR directory);
    const std::vector<CString>& GetPictureSearchDirectories() const { return m_pictureSearch; }

    // Volume location.
    BOOL CheckHomeVolume();
    BOOL ExpandHomeMacro(LPCSTR rest, char* output);
    BOOL LocateHomeFile(LPCSTR text, char* output, CStorageFile* file);
    BOOL LocateOnVolume(char* output, LPCSTR label, INT16 driveType);
    BOOL LocateContentFile(LPCSTR text, char* output, CStorageFile* file);
    BOOL OpenCollectionItem(LPCSTR text, LPCSTR key, LPCSTR collection, CStorageFile* file);
    BOOL IsHomeVolume(char slot);
    BOOL HasHomeLabel(char slot);
    BOOL HasHomeMarker(char slot);
    BOOL SlotMatchesLabel(char slot, LPCSTR label, INT16 driveType, BOOL refresh);
    BOOL AskInsertVolume(INT16 driveType, LPCSTR label, LPCSTR fileName);
    BOOL AskInsertHomeVolume();

    // Virtual file lists: a new file reference, or an empty text.
    CString LookUpVirtualFileList(LPCSTR listPath, LPCSTR fileName, LPCSTR virtualPath);
    CString FindInVirtualFileLists(LPCSTR virtualPath);

    // When cleared, location never asks for a disc.
    BOOL m_prompt = TRUE;
    const CString& GetProgramDirectory() const { return m_programDirectory; }
    // Tests: a program directory of their own.
    void SetProgramDirectory(LPCSTR directory) { m_programDirectory = directory; }
    const CString& GetUserDirectory() const { return m_userDirectory; }
    const CString& GetProjectDirectory() const { return m_projectDirectory; }
    const CString& GetArtDirectory() const { return m_artDirectory; }
    const CString& GetAddressDirectory() const { return m_addressDirectory; }
    const CString& GetContentDirectory() const { return m_contentDirectory; }
    char GetHomeDrive() const { return m_homeDrive; }

private:
    BOOL LocatePath(LPCSTR text, char* output, CStorageFile* file);
    std::string ExpandDirectory(const CString& directory, LPCSTR rest) const;
    std::string ResolveSetting(const CAppProfile& profile, LPCSTR key, LPCSTR defaultValue);
    void SetCdSlot(char slot, const CString& path);
    BOOL GetSlotRoot(char slot, std::string& root) const;
    char GetSlotDriveLetter(char slot);
    BOOL ExpandHomeOnDrive(char slot, LPCSTR rest, char* output);
    BOOL ExistsWithoutLocation(LPCSTR path);
    BOOL Relocate(const std::string& expanded, char* output, CStorageFile* file);
    CDriveTable& Drives();

    CString m_programDirectory;
    CString m_userDirectory;
    CString m_projectDirectory;
    CString m_artDirectory;
    CString m_addressDirectory;
    CString m_contentDirectory;
    std::vector<CString> m_pictureSearch;
    CString m_userCdPath;
    CString m_machineCdPath;
    char m_homeDrive = 0;
    CHomeVolume m_home;
    CDriveTable* m_drives = nullptr;
    CContentCollections* m_content = nullptr;
    CContentCollections m_noContent;
    char m_result[kPath] = {};
    // Relocations and content lookups locate again; a chain in the data must end.
    int m_depth = 0;
};

CPathManager& GetPathManager();

// The storage layer's file-name hook: ResolvePath with the storage file being opened.
const char* ResolveStorageFileName(const char* name, char* dest, int16_t search, intptr_t storageFile,
                                   intptr_t userWord);
