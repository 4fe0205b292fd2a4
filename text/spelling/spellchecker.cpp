/*
 * Runs a spelling check over a document: CheckSpelling starts a CSpellChecker, CheckDocument
 * chooses the order of the texts, CheckRange locks one text record, and CheckLoop draws words from
 * a WordSource and puts them to the engine. Misspelled words go through AskUser to the host, and
 * replacements go back through the WordSource, which keeps its positions valid while the text
 * changes length. The session and lexicon handles are shared by these steps, with a negative value
 * meaning not open. Start must succeed before CheckDocument can work, and End closes what Start
 * opened, even when Start got only part of the way.
 */
#include "text/spelling/spellchecker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/kernel/dosfs.h"
#include "platform/outside/spelling/spelling.h"
#include "platform/user/messagebox.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/fileutil.h"
#include "storage/storagefile.h"
#include "text/model/textrecord.h"
#include "winkit/settings.h"

// ---- host defaults ------------------------------------------------------------------------

LONG CSpellHost::GetEditedText(LONG* selectionStart, LONG* caret)
{
    *selectionStart = *caret = 0;
    // With no edited text, CheckDocument goes straight through the directory's texts, each from
    // its start, and does not ask whether to go on with the others.
    return 0;
}

std::unique_ptr<CTextSink> CSpellHost::AttachSink(CTextRecord* text) { return std::make_unique<CTextRecordSink>(text); }

namespace {

constexpr const char* kMainLexicon = "ORV.CLX";
constexpr const char* kEngineLibrary = "SSCE4116.DLL";

// The real name of a program file, through the path manager once it is installed.
std::string ProgramFile(const char* name)
{
    // The returned std::string holds its own copy of the name, so nothing refers to this buffer
    // after the return.
    char real[CStorageFile::MaxPath] = {};
    return CStorageFile::TranslateFileName(name, FALSE, real);
}

}  // namespace

// The apostrophe and the hyphen are not in the set, so "don't" and "well-known" are single words.
// Codes from 256 up and control codes other than tab and newline do not separate either: they
// count as part of a word, and WordSource::Next then passes over that whole word.
bool IsSpellSeparator(WORD c)
{
    static constexpr std::string_view kSeparators = " \t\n\"!@#$%^&*(),.<>;:+={}[]<>\\|/?~`";
    return c < 256 && kSeparators.find(static_cast<char>(c)) != std::string_view::npos;
}

// ---- the words of one text range ----------------------------------------------------------

class CSpellChecker::WordSource {
public:
    // A negative end means the end of the text, however long it becomes while words are replaced.
    WordSource(CSpellHost* host, CTextRecord* text, LONG start, LONG end)
        : m_host(host), m_text(text), m_toEnd(end < 0), m_end(end)
    {
        // A start at the very end wraps to 0, so a caret after the last character checks the whole
        // text in one pass. Otherwise the start backs up to the beginning of its word: in "one
        // two" a start of 5 becomes 4, the "t".
        const LONG length = text->GetLength();
        start = std::clamp<LONG>(start, 0, length);
        if (start == length)
            start = 0;
        // Never from the middle of a word.
        while (start > 0 && IsWordCharacter(text->GetCharAt(start - 1)))
            --start;
        m_start = m_position = start;
    }

    LONG GetStart() const { return m_start; }

    // Finds the next word from m_position and records its bounds for Show and Replace, which are
    // meaningful only after this has answered true.
    bool Next(std::string* word)
    {
        for (;;) {
            // Read afresh for each candidate word, because a replacement since the last call may
            // have moved the end.
            const LONG limit = Limit();
            // An apostrophe cannot begin a word but may stand inside or at its end, so "'tis"
            // gives "tis" while "dogs'" keeps its apostrophe.
            while (m_position < limit && !IsWordStart(m_text->GetCharAt(m_position)))
                ++m_position;
            if (m_position >= limit)
                return false;
            const LONG start = m_position;
            bool skip = false;
            word->clear();
            // The scan runs to the end of the word even when the word is to be skipped or is
            // longer than kMaxWord. Of a 70-character word the first 63 are kept, while m_wordEnd
            // still marks all 70.
            for (WORD c; m_position < limit && IsWordCharacter(c = m_text->GetCharAt(m_position)); ++m_position) {
                if (c < 32 || c >= 256)
                    skip = true;
                else if (word->size() < static_cast<size_t>(kMaxWord))
                    *word += static_cast<char>(c);
            }
            if (skip)
                continue;
            m_wordStart = start;
            m_wordEnd = m_position;
            return true;
        }
    }

    void Show() { m_host->ShowTextPosition(m_text, m_wordStart, m_wordEnd); }

    // Errors are thrown.
    void Replace(const std::string& text, bool automatic)
    {
        // The sink is attached at the first replacement and kept until End, so a text without
        // changes never gets one.
        if (!m_sink)
            m_sink = m_host->AttachSink(m_text);
        // Where char is signed, a code above 127 widens with its high bits set: 0xE9 becomes
        // 0xFFE9. The mask brings it back to 0x00E9; unmasked it would count as a code above 255.
        std::vector<WORD> codes(text.begin(), text.end());
        for (WORD& c : codes)
            c &= 0xFF;
        const LONG count = static_cast<LONG>(codes.size());
        m_sink->Select(m_wordStart, m_wordEnd);
        // The positions below are adjusted only once the edit has succeeded; an error leaves
        // through CheckLoop's handler, which answers -1.
        if (ERRORCODE error = m_sink->ReplaceRange(m_wordStart, m_wordEnd, codes.data(), count))
            ThrowErrorcode(error);
        // A fixed end moves with the text: replacing characters 10 to 14 by six codes gives a
        // delta of 2, and an end of 40 becomes 42. With m_toEnd, Limit reads the new length
        // itself.
        const LONG delta = count - (m_wordEnd - m_wordStart);
        if (!m_toEnd)
            m_end += delta;
        if (m_changedStart < 0) {
            m_changedStart = m_wordStart;
            m_changedEnd = m_wordStart + count;
        } else {
            // The changed range is kept in current positions, so an end beyond the replaced word
            // shifts first. With 5 to 10 already changed, replacing 8 to 10 by four codes moves
            // the end to 12.
            if (m_changedEnd > m_wordStart)
                m_changedEnd += delta;
            m_changedStart = std::min(m_changedStart, m_wordStart);
            m_changedEnd = std::max(m_changedEnd, m_wordStart + count);
        }
        // The user's own text is checked in its turn; the engine's is taken as it is.
        m_position = automatic ? m_wordStart + count : m_wordStart;
    }

    bool Changed() const { return m_changedStart >= 0; }

    void End()
    {
        // One reflow covers the span from the first to the last change, including unchanged words
        // between them.
        if (m_sink && Changed())
            m_sink->Reflow(m_changedStart, m_changedEnd);
        // The sink is let go here, before CheckRange releases the record it was attached to.
        m_sink.reset();
    }

private:
    static bool IsWordCharacter(WORD c) { return !IsSpellSeparator(c); }
    static bool IsWordStart(WORD c) { return IsWordCharacter(c) && c != '\''; }
    LONG Limit() const { return m_toEnd ? m_text->GetLength() : std::min(m_end, m_text->GetLength()); }

    CSpellHost* m_host;
    CTextRecord* m_text;
    bool m_toEnd;
    LONG m_end;
    LONG m_start = 0;
    LONG m_position = 0;
    LONG m_wordStart = 0;
    LONG m_wordEnd = 0;
    // -1 means that nothing has been replaced yet; Changed tests just this.
    LONG m_changedStart = -1;
    LONG m_changedEnd = -1;
    std::unique_ptr<CTextSink> m_sink;
};

// ---- the checker ----------------------------------------------------------------------------

CSpellChecker::CSpellChecker(CSpellHost* host) : m_host(host), m_document(host->GetDocument()) {}

CSpellChecker::~CSpellChecker() { End(); }

int32_t CSpellChecker::Options() const
{
    // Built anew for each CheckWord call, so an option the user switches in the question applies
    // from the next word on.
    return kBaseOptions | (m_ignoreNumbers ? SSCE_IGNORE_NUMBERS : 0) | (m_ignoreUpperCase ? SSCE_IGNORE_UPPER_CASE : 0);
}

void CSpellChecker::ReadOptions()
{
    // The present values serve as defaults, and without a settings service they simply stay.
    if (const CSettingsService* settings = GetSettingsService()) {
        m_ignoreNumbers = settings->GetInt("Spelling", "IgnoreNumbers", m_ignoreNumbers ? 1 : 0) != 0;
        m_ignoreUpperCase = settings->GetInt("Spelling", "IgnoreUpperCase", m_ignoreUpperCase ? 1 : 0) != 0;
    }
}

void CSpellChecker::WriteOptions()
{
    if (const CSettingsService* settings = GetSettingsService()) {
        settings->WriteInt("Spelling", "IgnoreNumbers", m_ignoreNumbers ? 1 : 0);
        settings->WriteInt("Spelling", "IgnoreUpperCase", m_ignoreUpperCase ? 1 : 0);
    }
}

BOOL CSpellChecker::LoadSpellEngine()
{
    const std::string engine = ProgramFile(kEngineLibrary);
    HINSTANCE library = LoadLibrary(engine.c_str());
    // The stand-in is offered once, when no engine is registered yet; one taken away
    // afterwards stays away.
    static bool offered = false;
    // LoadLibrary reports failure by a handle value below 32, not just by zero.
    if (library.value < 32 && !offered) {
        offered = true;
        RegisterSpellingEngine();
        library = LoadLibrary(engine.c_str());
    }
    if (library.value < 32)
        return FALSE;
    // The entry points are collected in a local copy, and m_engine is set only when all are bound.
    // After a failure its library stays null, so End does not free the library a second time.
    Engine e;
    e.m_library = library;
    auto bind = [&](auto& slot, const char* name) {
        FARPROC proc = GetProcAddress(library, name);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(proc);
        return proc != nullptr;
    };
    if (!bind(e.OpenSession, "SSCE_OpenSession") || !bind(e.CloseSession, "SSCE_CloseSession") ||
        !bind(e.OpenLex, "SSCE_OpenLex") || !bind(e.CreateLex, "SSCE_CreateLex") ||
        !bind(e.CloseLex, "SSCE_CloseLex") || !bind(e.AddToLex, "SSCE_AddToLex") ||
        !bind(e.GetLexInfo, "SSCE_GetLexInfo") || !bind(e.CheckWord, "SSCE_CheckWord") ||
        !bind(e.Suggest, "SSCE_Suggest")) {
        FreeLibrary(library);
        return FALSE;
    }
    m_engine = e;
    return TRUE;
}

BOOL CSpellChecker::OpenUserLexicon()
{
    // The language must be known before any lexicon is created, so the main lexicon is opened
    // briefly just to read it. If it cannot be opened or gives no language, 1033 is used. The
    // value is kept for a later Start of the same checker.
    if (m_language == 0) {
        const int16_t main = m_engine.OpenLex(m_session, ProgramFile(kMainLexicon).c_str(), 0);
        if (main >= 0) {
            if (m_engine.GetLexInfo(m_session, main, nullptr, nullptr, nullptr, &m_language) < 0)
                m_language = 1033;
            m_engine.CloseLex(m_session, main);
        }
        if (m_language == 0)
            m_language = 1033;
    }
    // Without a user directory there is no user lexicon, and no spelling.
    const CString path = GetUserFilePath("USER.TLX");
    if (path.IsEmpty())
        return FALSE;
    int16_t lexicon = m_engine.OpenLex(m_session, path, 0);
    if (lexicon == SSCE_UNUSABLE_LEXICON) {
        // Declining to replace the lexicon makes Start fail. Agreeing deletes the file and
        // continues as if it had never been there, so one path creates it in both cases.
        if (m_host->Message(SpellRecreateUser, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return FALSE;
        DosRemove(static_cast<LPCSTR>(path));
        lexicon = SSCE_FILE_NOT_FOUND;
    }
    if (lexicon == SSCE_FILE_NOT_FOUND) {
        EnsureDirectoryExists(GetSettingsService()->GetUserDirectory());
        lexicon = m_engine.CreateLex(m_session, path, SSCE_ACCEPT_LEX, m_language);
    }
    m_userLexicon = lexicon;
    // Any other negative answer from OpenLex also ends up here as a failure.
    return lexicon >= 0;
}

BOOL CSpellChecker::Start()
{
    ReadOptions();
    // Set before anything is loaded, since End returns at once without it and a half-finished
    // start would not be cleaned up.
    m_started = TRUE;
    BOOL ok = LoadSpellEngine();
    if (ok)
        ok = (m_session = m_engine.OpenSession()) >= 0;
    if (ok)
        ok = OpenUserLexicon();
    // The ignore and change lexicons have no file name; they take the words of Ignore All and
    // Change All. They come after OpenUserLexicon because that settles m_language.
    if (ok)
        ok = (m_ignoreLexicon = m_engine.CreateLex(m_session, nullptr, SSCE_ACCEPT_LEX, m_language)) >= 0;
    if (ok)
        ok = (m_changeLexicon = m_engine.CreateLex(m_session, nullptr, SSCE_REPLACE_LEX, m_language)) >= 0;
    if (ok)
        ok = (m_mainLexicon = m_engine.OpenLex(m_session, ProgramFile(kMainLexicon).c_str(), 0)) >= 0;
    if (!ok) {
        End();
        m_host->Message(SpellNotAvailable, MB_OK | MB_ICONEXCLAMATION);
    }
    return ok;
}

void CSpellChecker::End()
{
    if (!m_started)
        return;
    m_started = FALSE;
    // The lexicons are closed before their session, and the library is freed last because the
    // closing calls live in it.
    if (m_engine.m_library) {
        for (int16_t* lexicon : {&m_mainLexicon, &m_userLexicon, &m_ignoreLexicon, &m_changeLexicon})
            if (*lexicon >= 0) {
                m_engine.CloseLex(m_session, *lexicon);
                *lexicon = -1;
            }
        if (m_session >= 0)
            m_engine.CloseSession(m_session);
        FreeLibrary(m_engine.m_library);
    }
    // A session of -1 makes a later CheckDocument answer -1 instead of calling through the cleared
    // entry points.
    m_session = -1;
    m_engine = Engine();
    // Reached after a failed start too, so the options are written back whenever a started checker
    // ends.
    WriteOptions();
}

int CSpellChecker::CheckDocument()
{
    if (m_session < 0)
        return -1;
    m_host->SaveViewState();
    m_misspelled = m_changed = FALSE;
    int result = 1;
    LONG selectionStart = 0, caret = 0;
    const LONG edited = m_host->GetEditedText(&selectionStart, &caret);

    // The numbers are copied out so that the directory is released before any text is locked. If
    // it cannot be locked, the list stays empty and just the edited text is checked.
    std::vector<LONG> texts;
    ERRORCODE error = 0;
    if (auto* directory = dynamic_cast<CDocumentDirectory*>(
            m_document->LockRecord(CDocumentDatabase::kDirectoryNumber, &error, CDocumentDatabase::kDirectoryType, FALSE))) {
        for (LONG i = 0; i < directory->GetTextRecordCount(); ++i)
            texts.push_back(directory->GetTextRecordEntry(i));
        ReleaseRecord(directory);
    }

    if (edited) {
        LONG start = 0;
        // The edited text is checked from the selection or caret to its end, then from 0 up to
        // where the first pass really began. With "one two" and a caret at 5 the passes cover 4 to
        // 7 and 0 to 4, so no word is split. Changes in the first pass lie at or after that start,
        // which therefore remains valid.
        result = CheckRange(edited, std::min(selectionStart, caret), -1, &start);
        if (result == 1 && start > 0)
            result = CheckRange(edited, 0, start, nullptr);
        // The question is asked only when there is another text to check. Answering no counts as a
        // stop, which shows no closing message.
        const bool others = std::any_of(texts.begin(), texts.end(), [&](LONG t) { return t != edited; });
        if (result == 1 && others && m_host->Message(SpellContinue, MB_YESNO | MB_ICONQUESTION) != IDYES)
            result = 0;
    }
    for (size_t i = 0; i < texts.size() && result == 1; ++i)
        if (texts[i] != edited)
            result = CheckRange(texts[i], 0, -1, nullptr);

    if (result == 1)
        m_host->Message(SpellCompleted, MB_OK | MB_ICONINFORMATION);
    else if (result < 0)
        m_host->Message(SpellEngineError, MB_OK | MB_ICONEXCLAMATION);
    // The view is moved only to show a misspelled word, so without one there is nothing to
    // restore.
    if (m_misspelled)
        m_host->RestoreViewState();
    if (m_changed)
        m_host->TextsChanged();
    return result;
}

int CSpellChecker::CheckRange(LONG textNumber, LONG start, LONG end, LONG* adjustedStart)
{
    ERRORCODE error = 0;
    CDatabaseRecord* record = m_document->LockRecord(textNumber, &error, CTextRecordBase::kType, FALSE);
    auto* text = dynamic_cast<CTextRecord*>(record);
    if (!text) {
        // A record of another class is still locked and has to be released before giving up.
        if (record)
            ReleaseRecord(record);
        return -1;
    }
    int result = -1;
    BOOL changed = FALSE;
    try {
        WordSource source(m_host, text, start, end);
        if (adjustedStart)
            *adjustedStart = source.GetStart();
        result = CheckLoop(source);
        // CheckLoop handles its own errors while checking, so words changed before such an error
        // are still reported to ReleaseRecord as a change.
        changed = source.Changed();
    } catch (CException* e) {
        e->Delete();
        result = -1;
    }
    ReleaseRecord(text, changed);
    return result;
}

int CSpellChecker::CheckLoop(WordSource& source)
{
    int result = 1;
    try {
        std::string word;
        while (source.Next(&word)) {
            // Single characters and words of digits alone never reach the engine, whatever the
            // options: "42" is passed over here, while "4th" is checked.
            if (word.size() == 1 || std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            char replacement[kMaxWord + 1] = {};
            const int16_t answer = m_engine.CheckWord(m_session, Options(), word.c_str(), replacement, sizeof replacement);
            if (answer < 0) {
                result = -1;
                break;
            }
            if (answer == SSCE_MISSPELLED) {
                m_misspelled = TRUE;
                source.Show();
                std::string chosen;
                const int choice = AskUser(word, &chosen);
                if (choice == 0) {
                    result = 0;
                    break;
                }
                // A change to an empty text leaves the word as it is, and the loop moves on to the
                // next one.
                if (choice == SpellChange && !chosen.empty()) {
                    // The position returns to the start of the word, so the user's text is read
                    // again and may itself raise a question.
                    source.Replace(chosen, false);
                    m_changed = TRUE;
                }
            } else if (answer == SSCE_AUTO_CHANGE) {
                source.Replace(replacement, true);
                m_changed = TRUE;
            }
        }
    } catch (CException* e) {
        e->Delete();
        result = -1;
    }
    // Runs after completion, a stop or an error alike, so replacements already made are reflowed.
    source.End();
    return result;
}

// 0 to stop, SpellChange with the replacement, else SpellIgnore.
int CSpellChecker::AskUser(const std::string& word, std::string* replacement)
{
    SpellQuestion question;
    question.m_word = question.m_replacement = word;
    question.m_ignoreNumbers = m_ignoreNumbers;
    question.m_ignoreUpperCase = m_ignoreUpperCase;
    question.m_maxLength = kMaxWord;
    std::vector<char> buffer(1024, '\0');
    int16_t scores[16] = {};
    // Suggestions arrive as zero-terminated strings one after another, closed by an empty one:
    // "their", "there" and an empty string give two entries. If the engine reports an error, the
    // question is asked without suggestions.
    if (m_engine.Suggest(m_session, word.c_str(), -1, buffer.data(), static_cast<int32_t>(buffer.size()), scores, 16) >= 0) {
        buffer.back() = '\0';
        for (const char* s = buffer.data(); *s; s += std::strlen(s) + 1)
            question.m_suggestions.emplace_back(s);
    }
    const int answer = m_host->Ask(question);
    // Taken over whatever the answer, so options switched before stopping are kept as well.
    m_ignoreNumbers = question.m_ignoreNumbers;
    m_ignoreUpperCase = question.m_ignoreUpperCase;
    switch (answer) {
    case SpellAdd:
        // If adding fails the user is told, but this occurrence is still passed over; a later one
        // will be asked about again.
        if (m_engine.AddToLex(m_session, m_userLexicon, word.c_str(), "") < 0)
            m_host->Message(SpellAddFailed, MB_OK | MB_ICONEXCLAMATION);
        return SpellIgnore;
    case SpellIgnore:
        return SpellIgnore;
    case SpellIgnoreAll:
        m_engine.AddToLex(m_session, m_ignoreLexicon, word.c_str(), "");
        return SpellIgnore;
    // The replacement is cut to kMaxWord characters, the same limit that applies to words read
    // from the text.
    case SpellChange:
    case SpellChangeAll:
        *replacement = question.m_replacement.substr(0, kMaxWord);
        // Recording the pair lets the engine answer SSCE_AUTO_CHANGE for later occurrences, which
        // CheckLoop replaces without asking. An empty replacement is not recorded.
        if (answer == SpellChangeAll && !replacement->empty())
            m_engine.AddToLex(m_session, m_changeLexicon, word.c_str(), replacement->c_str());
        return SpellChange;
    // SpellStop and any unknown answer stop the whole check, not just this text.
    default:
        return 0;
    }
}

int CheckSpelling(CSpellHost* host)
{
    CSpellChecker checker(host);
    if (!checker.Start())
        return -2;
    const int result = checker.CheckDocument();
    // The destructor calls End again, which then returns at once because m_started is already
    // cleared.
    checker.End();
    return result;
}
