// A small line editor for text files: copies the file line by line into a new file
// beside it, lets the caller insert lines on the way, and on commit puts the new file
// in the old one's place, keeping the old content as a backup (".BAQ", or ".BAK" when a
// ".BAQ" exists). Used by the file-sharing set-up on a start-up batch file the caller
// names; it never touches a file it did not create, except the edited one and its backup.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/framework/stdiofile.h"

class CTextFileEditor {
public:
    static constexpr int kLineLimit = 1023;

    CTextFileEditor() = default;
    virtual ~CTextFileEditor();
    CTextFileEditor(const CTextFileEditor&) = delete;
    CTextFileEditor& operator=(const CTextFileEditor&) = delete;

    BOOL Open(LPCSTR path);
    // One line with its line feed (one is added to a last line without); FALSE at the end.
    // A line longer than 1022 characters throws a file exception.
    BOOL ReadLine(CString& line);
    // The text as it stands (line breaks are the caller's).
    void WriteLine(LPCSTR text);
    BOOL CopyLine();
    void CopyRest();
    // Without commit the output is discarded. With commit the edited file becomes the
    // backup and the output takes its name; failures throw, with the old file restored.
    // The backup is deleted unless the caller asks for its name.
    BOOL Close(BOOL commit, CString* backupName);
    void CloseFiles();

    const CString& GetOutputPath() const { return m_outputPath; }

private:
    void OpenInput();
    // The first free name with the extensions 000 to 499; throws when all are taken.
    void OpenOutput();

    CString m_path;
    CStdioFile m_input;
    CString m_outputPath;
    CStdioFile m_output;
};

// The start-up batch file: "X:\AUTOEXEC.BAT" of the boot drive (C), or of the first fixed
// drive that has one when drive is -1 and no boot drive is known; opened in the editor.
BOOL FindAutoexec(int drive, CTextFileEditor& editor);

// The file-sharing check of start-up: TRUE (go on) when skipped or when file locking works,
// which it always does here. Otherwise the set-up would be offered and start-up ends.
BOOL CheckFileSharing(BOOL skipShareTest);

// The set-up's edit: puts string 22356 and the lock program "SHARE.EXE" (searched in the
// Windows and system directories) at the head of the start-up file. TRUE with the backup
// name; FALSE with the message (22355 no start-up file, 22354 no SHARE.EXE, 22353 the
// edit failed, the file then unchanged).
BOOL AddShareToAutoexec(CTextFileEditor& editor, CString& backupName, CString& message);
