// The spelling checker: walks the words of a document's texts through the spelling engine
// ("SSCE4116.DLL", bound by name), asks the user about each misspelled word through its host
// and changes words through the host's editing calls. The host stands for the view: its
// state, showing a word, asking, messages and what follows changed text. The options are
// read from and written to the application's settings ([Spelling]), the user lexicon
// "USER.TLX" lives in the user's directory (winkit/settings.h); the engine and the main
// lexicon "ORV.CLX" are named through the storage layer's file-name hook.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "platform/kernel/module.h"
#include "text/editing/textsink.h"

class CDocumentDatabase;
class CTextRecord;

// What the user chose for a word (the spelling dialog's button ids).
enum SpellAnswer : int {
    SpellAdd = 475,
    SpellIgnore = 488,
    SpellIgnoreAll = 489,
    SpellChange = 490,
    SpellChangeAll = 491,
    SpellStop = 305,
};

// Message ids (resource strings): not available, go on with other texts, adding failed,
// completed, engine error, replace the unusable user dictionary.
enum SpellMessage : UINT {
    SpellNotAvailable = 92,
    SpellContinue = 93,
    SpellAddFailed = 94,
    SpellCompleted = 95,
    SpellEngineError = 96,
    SpellRecreateUser = 333,
};

struct SpellQuestion {
    std::string m_word;
    std::string m_replacement;  // preset to the word; the user's text on a change
    std::vector<std::string> m_suggestions;
    BOOL m_ignoreNumbers = FALSE;
    BOOL m_ignoreUpperCase = FALSE;
    int m_maxLength = 63;
};

class CSpellHost {
public:
    virtual ~CSpellHost() = default;
    virtual CDocumentDatabase* GetDocument() = 0;
    // The number of the text being edited, 0 when none, with its selection start and caret.
    virtual LONG GetEditedText(LONG* selectionStart, LONG* caret);
    virtual void SaveViewState() {}
    virtual void RestoreViewState() {}
    // Selects the characters of the text and scrolls them into view.
    virtual void ShowTextPosition(CTextRecord* text, LONG start, LONG end) {}
    // Asks about one misspelled word; answers a SpellAnswer (anything else stops).
    virtual int Ask(SpellQuestion& question) = 0;
    // Shows a message box of the id's text with the MB_ type; answers its result.
    virtual int Message(UINT id, UINT type) = 0;
    // The editing calls for a text (by default over the record itself).
    virtual std::unique_ptr<CTextSink> AttachSink(CTextRecord* text);
    // After a check that changed words: the document's fitting, modified flag and undo list.
    virtual void TextsChanged() {}
};

class CSpellChecker {
public:
    static constexpr int kMaxWord = 63;
    static constexpr int32_t kBaseOptions = 0x10C80;

    explicit CSpellChecker(CSpellHost* host);
    ~CSpellChecker();
    CSpellChecker(const CSpellChecker&) = delete;
    CSpellChecker& operator=(const CSpellChecker&) = delete;

    // Reads the options, loads the engine, opens the session and the four lexicons; on any
    // failure ends what was opened and shows "not available".
    BOOL Start();
    // 1 completed, 0 stopped by the user, -1 engine error.
    int CheckDocument();
    void End();

    BOOL m_ignoreNumbers = FALSE;
    BOOL m_ignoreUpperCase = FALSE;

    // The entry points, as the engine offers them.
    struct Engine {
        HINSTANCE m_library = nullptr;
        int16_t (*OpenSession)() = nullptr;
        int16_t (*CloseSession)(int16_t) = nullptr;
        int16_t (*OpenLex)(int16_t, const char*, int32_t) = nullptr;
        int16_t (*CreateLex)(int16_t, const char*, int16_t, int16_t) = nullptr;
        int16_t (*CloseLex)(int16_t, int16_t) = nullptr;
        int16_t (*AddToLex)(int16_t, int16_t, const char*, const char*) = nullptr;
        int16_t (*GetLexInfo)(int16_t, int16_t, int16_t*, int16_t*, int16_t*, int16_t*) = nullptr;
        int16_t (*CheckWord)(int16_t, int32_t, const char*, char*, int16_t) = nullptr;
        int16_t (*Suggest)(int16_t, const char*, int16_t, char*, int32_t, int16_t*, int16_t) = nullptr;
    };

private:
    class WordSource;

    BOOL LoadSpellEngine();
    BOOL OpenUserLexicon();
    int CheckRange(LONG textNumber, LONG start, LONG end, LONG* adjustedStart);
    int CheckLoop(WordSource& source);
    int AskUser(const std::string& word, std::string* replacement);
    int32_t Options() const;
    void ReadOptions();
    void WriteOptions();

    CSpellHost* m_host;
    CDocumentDatabase* m_document;
    BOOL m_misspelled = FALSE;
    BOOL m_changed = FALSE;
    Engine m_engine;
    int16_t m_session = -1;
    int16_t m_mainLexicon = -1;
    int16_t m_language = 0;
    int16_t m_userLexicon = -1;
    int16_t m_ignoreLexicon = -1;
    int16_t m_changeLexicon = -1;
    BOOL m_started = FALSE;
};

// The view's spelling command: a checker for the host, started, the document checked and the
// checker ended. CheckDocument's answer, or -2 when it could not start (and said so).
int CheckSpelling(CSpellHost* host);

// A character that separates words.
bool IsSpellSeparator(WORD c);
