// The spelling dialog (template 309): one misspelled word, a replacement preset to it, the
// engine's suggestions and the two options; it ends with the id of the button pressed. Its
// place on the screen is kept under "SpellWindow" in the user's settings.
#pragma once

#include <string>
#include <vector>

#include "text/spelling/spellchecker.h"
#include "winkit/basedialog.h"

class CSpellDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 309;
    static constexpr UINT kHelpContext = 9672;
    enum : int {
        kWord = 495,
        kReplacement = 496,
        kSuggestions = 564,
        kIgnoreUpperCase = 565,
        kIgnoreNumbers = 566,
    };

    explicit CSpellDialog(CWnd* owner = nullptr);

    int m_ignoreNumbers = 0;
    int m_ignoreUpperCase = 0;
    CString m_replacement;
    CString m_word;
    std::vector<std::string> m_suggestions;
    int m_maxLength = 0;
    // 1 when the dialog ended through change or change all.
    int m_change = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnAnswer(UINT id);
    void OnSuggestionChosen();
    void OnSuggestionDoubleClicked();
    void OnReplacementEdited();
    void OnDestroy();
    int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    void UpdateButtons();

    BOOL m_edited = FALSE;
    BOOL m_settingText = FALSE;
    DECLARE_MESSAGE_MAP()
};

// Asks about the word through the dialog over the owner; answers the dialog's result.
int AskWithSpellDialog(SpellQuestion& question, CWnd* owner);
// A message box of the spelling checker's message id (a resource string).
int ShowSpellMessage(UINT id, UINT type);
