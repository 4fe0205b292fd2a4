// Threads: one thread only, the message loop's.
// The main window's art catalog command: the picture files chosen in a file dialog of several
// selections are printed as a contact sheet on a scratch document that goes afterwards.
#pragma once

#include "platform/winframework/afxdlgs.h"

#include <string>
#include <vector>

inline constexpr UINT ID_ART_CATALOG = 0x801D;

// The Open dialog of pictures with several files chosen at once, starting in the art folder.
class CCatalogFileDialog : public CFileDialog {
public:
    CCatalogFileDialog(LPCSTR initialFolder, LPCSTR filter, CWnd* parent);
    // The files chosen, in the order the dialog answered them.
    std::vector<std::string> ChosenFiles() const;

private:
    std::vector<char> m_names;
    std::string m_folder;
};

// The files of a file dialog's answer: a path alone, or the folder, a space and the names, each
// in double quotes when it holds a space.
std::vector<std::string> SplitFileSelection(const std::string& answer, size_t nameOffset);

// File > Print Art Catalog: the dialogs, then the printout; FALSE when nothing was printed.
BOOL RunArtCatalog(CWnd* parent);
