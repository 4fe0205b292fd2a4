// Threads: one thread only, the message loop's.
// The insert-field dialog: lists the document's merge fields by name and puts the chosen one at
// the caret of the text being edited, or a whole address or sender block (the block's fields the
// document has, with the spaces, commas and line breaks between them). The user's own fields
// ("Standard") are made, renamed and deleted here; a field the text uses cannot be deleted. New,
// renamed and deleted fields reach the document only with Insert or OK; Cancel drops them.
//
// The dialog works on an insertion target, which knows the document and where the characters
// go, so that the view and the shaped-text sheet can both open it.
#pragma once

#include "platform/framework/cstring.h"
#include "storage/fieldlist.h"
#include "winkit/basedialog.h"

#include <vector>

class CFieldInsertTarget {
public:
    virtual ~CFieldInsertTarget() = default;
    // Inserts the field at the index of the document's list.
    virtual void InsertField(int index) = 0;
    // Inserts the characters, one after the other, as typed text.
    virtual void InsertCharacters(const WORD* characters, int count) = 0;
    // Lays out again the text that shows fields (after their names changed).
    virtual void Reflow() = 0;
    // The document's field list; none when it has none.
    virtual CSmartFieldList* GetFieldList() = 0;
    // The merge characters the document's text uses.
    virtual void CollectUsedCodes(std::vector<WORD>& codes) = 0;
};

enum : UINT {
    IDD_INSERT_FIELD = 200,
    IDD_NEW_FIELD = 201,
    IDD_RENAME_FIELD = 30821,
    IDC_FIELD_LIST = 302,
    IDC_FIELD_NEW = 442,
    IDC_FIELD_RENAME = 443,
    IDC_FIELD_DELETE = 444,
    IDC_FIELD_INSERT = 445,
    IDC_ADDRESS_BLOCK = 446,
    IDC_SENDER_BLOCK = 447,
    IDC_FIELD_NAME = 447,
    IDS_FIELD_IN_USE = 22222,
    IDS_FIELD_EXISTS = 22223,
};

// One entry of a block: a field's name, or text put in as it stands.
struct FieldBlockEntry {
    const char* text;
    bool field;
};
// The address and the sender blocks, each ending with a null entry.
const FieldBlockEntry* AddressBlock();
const FieldBlockEntry* SenderBlock();

class CInsertFieldDialog : public CBaseDialog {
public:
    explicit CInsertFieldDialog(CFieldInsertTarget* target, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange*) override {}

    // The field's name, or the block, put at the caret; each ends the dialog with OK.
    void InsertSelected();
    void InsertBlock(const FieldBlockEntry* block);
    void NewField();
    void RenameField();
    void DeleteField();

    const CSmartFieldList& WorkingList() const { return m_working; }
    // The name of the field chosen when the dialog last ended with OK (for the whole program).
    static CString& LastChosenName();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The document's list becomes the working copy when it changed.
    void Apply();
    void Fill(int select);
    void UpdateButtons();
    int Selected() const;
    // FALSE (with the message, and the other field selected) when another field has the name.
    BOOL CheckName(const CString& name, const CSmartField* renamed);

    CFieldInsertTarget* m_target;
    CSmartFieldList m_working;
    std::vector<WORD> m_used;
    BOOL m_changed = FALSE;
};

// Asks for a field's name: 201 a new field's, 30821 a new name of a field. The name is trimmed
// of blanks and tabs at both ends, at most 40 characters; OK is off while it is empty.
class CFieldNameDialog : public CBaseDialog {
public:
    CFieldNameDialog(UINT id, CWnd* parent = nullptr) : CBaseDialog(id, parent) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CString m_name;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void UpdateOk();
};

// Runs the dialog on the target; what the callers do afterwards (the field list marked changed,
// the focus back to the text) is theirs.
int RunInsertFieldDialog(CFieldInsertTarget* target, CWnd* parent);
