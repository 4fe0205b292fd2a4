// The address book's four yes-or-no questions: deleting the current address, carrying out a
// change to the whole address book, deleting an entry of a list, and deleting an address book
// file. Each is a small modal dialog of its template whose fixed text asks; three show the
// name asked about in item 361. DoModal answers IDOK for yes.
#pragma once

#include "winkit/basedialog.h"

// A question about a named thing: the name goes to item 361.
class CNamedQuestionDialog : public CBaseDialog {
public:
    static constexpr int IDC_NAME = 361;
    CNamedQuestionDialog(UINT id, CWnd* parent, BOOL centred) : CBaseDialog(id, parent), m_centred(centred) {}
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    CString m_name;

protected:
    BOOL m_centred;
};

// Deleting the address book's current address; the name is its display name.
class CDeleteRecordDialog : public CNamedQuestionDialog {
public:
    static constexpr UINT IDD = 247;
    explicit CDeleteRecordDialog(CWnd* parent = nullptr) : CNamedQuestionDialog(IDD, parent, FALSE) {}
};

// Deleting the selected entry of a list window; the name is the entry's text.
class CDeleteListEntryDialog : public CNamedQuestionDialog {
public:
    static constexpr UINT IDD = 30834;
    explicit CDeleteListEntryDialog(CWnd* parent = nullptr) : CNamedQuestionDialog(IDD, parent, FALSE) {}
};

// Deleting an address book file; the name is the file's base name.
class CDeleteAddressBookDialog : public CNamedQuestionDialog {
public:
    static constexpr UINT IDD = 30862;
    explicit CDeleteAddressBookDialog(CWnd* parent = nullptr) : CNamedQuestionDialog(IDD, parent, TRUE) {}
    // The base name of a file (no drive, folder or extension), trimmed of blanks and tabs.
    void SetFileName(const char* path);
};

// Carrying out a change to the whole open address book; it shows no name.
class CConfirmAddressBookDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 30831;
    explicit CConfirmAddressBookDialog(CWnd* parent = nullptr) : CBaseDialog(IDD, parent) {}
    BOOL OnInitDialog() override;
};
