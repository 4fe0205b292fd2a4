// Threads: one thread only, the message loop's.
// The main window's art catalog command: the picture files chosen in a file dialog of several
// selections are printed as a contact sheet on a scratch document that goes afterwards.
#pragma once

#include "app/dialogs/picturefiledialog.h"

#include <string>
#include <vector>

inline constexpr UINT ID_ART_CATALOG = 0x801D;

// The picture Open dialog with its preview (of the file last chosen in the list) and several
// files chosen at once, starting in the art folder. The previews are made in the owner's
// database.
class CCatalogFileDialog : public CPictureFileDialog {
public:
    static constexpr UINT IDD = 1538;

    CCatalogFileDialog(COrvDoc* owner, LPCSTR initialFolder, LPCSTR filter, CWnd* parent);
    // The files chosen, in the order the dialog answered them; a virtual file of the folder's
    // lists is given where it really lies.
    std::vector<std::string> ChosenFiles() const;

protected:
    BOOL OnFileNameOK() override;

private:
    std::vector<char> m_names;
    std::string m_folder;
    std::vector<std::string> m_chosen;  // as OK found them; empty when OK never saw them
};

// The files of a file dialog's answer: a path alone, or the folder, a space and the names, each
// in double quotes when it holds a space.
std::vector<std::string> SplitFileSelection(const std::string& answer, size_t nameOffset);

// File > Print Art Catalog: the dialogs, then the printout; FALSE when nothing was printed.
BOOL RunArtCatalog(CWnd* parent);
