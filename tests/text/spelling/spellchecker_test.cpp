// The spelling checker over the hunspell dictionary of the distribution, and over a recording
// stand-in of the engine where the exact words and options sent matter.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/outside/spelling/spelling.h"
#include "platform/user/messagebox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_directory.h"
#include "tests/text/support/test_settings.h"
#include "tests/text/support/text_document.h"
#include "text/spelling/spellchecker.h"

namespace {

// One scripted answer of the user. CScriptedHost takes these from the front in order, so a test
// lists its steps in the order it expects the questions. An empty replacement leaves the one
// already in the question untouched.
struct Step {
    std::string word;  // the word the checker is expected to ask about
    int answer;
    std::string replacement;
};

// Plays the user and the editor for the checker: it answers from m_steps and m_messageAnswer and
// writes down each question, message and shown range for the test to compare afterwards. The
// database is only borrowed and must outlive the host.
class CScriptedHost : public CSpellHost {
public:
    explicit CScriptedHost(CDocumentDatabase* db) : m_db(db) {}
    CDocumentDatabase* GetDocument() override { return m_db; }
    LONG GetEditedText(LONG* start, LONG* caret) override
    {
        *start = m_selectionStart;
        *caret = m_caret;
        return m_edited;
    }
    void RestoreViewState() override { ++m_restored; }
    void ShowTextPosition(CTextRecord* text, LONG start, LONG end) override { m_shown.push_back({start, end}); }
    int Ask(SpellQuestion& q) override
    {
        m_asked.push_back(q.m_word);
        m_suggestions.push_back(q.m_suggestions);
        // A question beyond the script stops the check instead of repeating without end. The word
        // is already in m_asked by then, so comparing that list still shows the unexpected
        // question.
        if (m_steps.empty())
            return SpellStop;
        Step step = m_steps.front();
        m_steps.pop_front();
        EXPECT_EQ(q.m_word, step.word);
        // The question must arrive with the word itself as its proposed replacement, which is also
        // what goes back when the step has none.
        EXPECT_EQ(q.m_replacement, q.m_word);
        if (!step.replacement.empty())
            q.m_replacement = step.replacement;
        return step.answer;
    }
    int Message(UINT id, UINT) override
    {
        m_messages.push_back(id);
        return m_messageAnswer;
    }
    void TextsChanged() override { ++m_textsChanged; }
    // The record's own editing calls, with the ranges asked to be laid out again written down.
    std::unique_ptr<CTextSink> AttachSink(CTextRecord* text) override
    {
        // Only Reflow is intercepted, and it still passes the call on, so edits really reach the
        // record and the tests can read the changed text back.
        struct Sink : CTextRecordSink {
            Sink(CTextRecord* t, CScriptedHost* h) : CTextRecordSink(t), host(h) {}
            ERRORCODE Reflow(LONG start, LONG end) override
            {
                host->m_reflowed.push_back({start, end});
                return CTextRecordSink::Reflow(start, end);
            }
            CScriptedHost* host;
        };
        return std::make_unique<Sink>(text, this);
    }

    CDocumentDatabase* m_db;
    LONG m_edited = 0, m_selectionStart = 0, m_caret = 0;
    std::deque<Step> m_steps;
    std::vector<std::string> m_asked;
    std::vector<std::vector<std::string>> m_suggestions;
    std::vector<std::pair<LONG, LONG>> m_shown;
    std::vector<std::pair<LONG, LONG>> m_reflowed;
    std::vector<UINT> m_messages;
    int m_messageAnswer = IDYES;
    int m_restored = 0, m_textsChanged = 0;
};

// The order of the members matters: settings takes a path from dir, and host takes the database
// out of doc, so each must be constructed after the one it uses.
struct SpellFixture : ::testing::Test {
    CTestDirectory dir{"orv-spell"};
    CTestSettings settings{dir.File("orv")};
    ScopedEnv dictionary{"ORV_SPELL_DICTIONARY", nullptr};
    TextDocument doc;
    CScriptedHost host{doc.db.get()};

    // Gives back the record number, not the pointer, because the record is released here;
    // TextOfNumber locks it again after the check.
    LONG NewText(const std::string& s)
    {
        CTextRecord* text = doc.NewText();
        Insert(text, 0, s);
        const LONG number = text->GetNumber();
        ReleaseRecord(text, TRUE);
        return number;
    }
    std::string TextOfNumber(LONG number)
    {
        auto* text = doc.Lock<CTextRecord>(number);
        const std::string s = TextOf(text);
        ReleaseRecord(text);
        return s;
    }
    int Check() { return CheckSpelling(&host); }
};

}  // namespace

// The two texts hold seven misspelled occurrences but only four questions are expected: the second
// "tset" falls under ignore-all, and the later "teh" in both texts are replaced without asking.
TEST_F(SpellFixture, IgnoreAllChangeAllAndAWordAddedThatIsKnownAfterARestart)
{
    const LONG first = NewText("Ths is a tset of teh checker.\nteh end, tset");
    const LONG second = NewText("Anothr text with teh word.");
    host.m_steps = {{"Ths", SpellChange, "This"},
                    {"tset", SpellIgnoreAll, ""},
                    {"teh", SpellChangeAll, "the"},
                    {"Anothr", SpellAdd, ""}};
    EXPECT_EQ(Check(), 1);
    EXPECT_EQ(host.m_asked, (std::vector<std::string>{"Ths", "tset", "teh", "Anothr"}));
    EXPECT_EQ(TextOfNumber(first), "This is a tset of the checker.\nthe end, tset");
    EXPECT_EQ(TextOfNumber(second), "Anothr text with the word.");
    EXPECT_EQ(host.m_messages, (std::vector<UINT>{SpellCompleted}));
    EXPECT_EQ(host.m_restored, 1);
    // One notice covers the whole check, although both texts were changed.
    EXPECT_EQ(host.m_textsChanged, 1);
    // Hunspell's suggestions reach the question.
    ASSERT_FALSE(host.m_suggestions.empty());
    const auto& ths = host.m_suggestions[0];
    EXPECT_NE(std::find(ths.begin(), ths.end(), "This"), ths.end());
    EXPECT_TRUE(std::filesystem::exists(dir.File("orv/USER.TLX")));

    // A new check: the added word is known, the ignore-all list is gone with its session.
    host.m_asked.clear();
    host.m_messages.clear();
    // "tset" is the first word left in the first text that the dictionary does not know, so the
    // stop comes there and the check returns 0 instead of 1.
    host.m_steps = {{"tset", SpellStop, ""}};
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(host.m_asked, (std::vector<std::string>{"tset"}));
    EXPECT_TRUE(host.m_messages.empty());  // stopping shows no completion
}

TEST_F(SpellFixture, AChangedWordIsCheckedAgainButAnAutomaticReplacementIsNot)
{
    const LONG text = NewText("teh xyzzq and xyzzq");
    // A replacement chosen by the user is itself checked, so "thw" and "qqzzx" come back as
    // questions. SpellIgnore covers a single occurrence, so it is not what keeps the second
    // "qqzzx" from being asked about.
    host.m_steps = {{"teh", SpellChange, "thw"}, {"thw", SpellChange, "the"}, {"xyzzq", SpellChangeAll, "qqzzx"},
                    {"qqzzx", SpellIgnore, ""}};
    EXPECT_EQ(Check(), 1);
    // The second "qqzzx" came from the change-all list and is not asked about.
    EXPECT_EQ(host.m_asked, (std::vector<std::string>{"teh", "thw", "xyzzq", "qqzzx"}));
    EXPECT_EQ(TextOfNumber(text), "the qqzzx and qqzzx");
    // One layout at the end, over everything changed.
    EXPECT_EQ(host.m_reflowed, (std::vector<std::pair<LONG, LONG>>{{0, 19}}));
}

TEST_F(SpellFixture, TheEditedTextGoesFirstFromTheWordAtTheCaret)
{
    NewText("blorf");
    const LONG edited = NewText("zorp flimt quazz");
    host.m_edited = edited;
    // "flimt" covers 5 to 10, so a caret at 7 has to be moved back to the start of the word. After
    // "quazz" the check wraps round to "zorp", which lies before the caret.
    host.m_selectionStart = host.m_caret = 7;  // inside "flimt"
    // Declines to go on to the other texts once the edited one is done, so "blorf" is never asked
    // about although its text was made first.
    host.m_messageAnswer = IDNO;
    host.m_steps = {{"flimt", SpellIgnore, ""}, {"quazz", SpellIgnore, ""}, {"zorp", SpellIgnore, ""}};
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(host.m_asked, (std::vector<std::string>{"flimt", "quazz", "zorp"}));
    EXPECT_EQ(host.m_messages, (std::vector<UINT>{SpellContinue}));
    EXPECT_EQ(host.m_shown.front(), (std::pair<LONG, LONG>{5, 10}));
}

TEST_F(SpellFixture, WithoutTheDictionaryOrTheEngineSpellingIsNotAvailable)
{
    NewText("teh");
    {
        // Lives only in this block, so the missing dictionary does not affect the cases below.
        ScopedEnv none{"ORV_SPELL_DICTIONARY", dir.File("none").c_str()};
        CSpellChecker checker(&host);
        EXPECT_FALSE(checker.Start());
        // A checker that has not started returns -1 here, while CheckSpelling reports a failed
        // start as -2. The two calls together show just one message.
        EXPECT_EQ(checker.CheckDocument(), -1);
    }
    EXPECT_EQ(host.m_messages, (std::vector<UINT>{SpellNotAvailable}));
    host.m_messages.clear();
    UnregisterBuiltinModule("SSCE4116.DLL");
    EXPECT_EQ(Check(), -2);
    // The module registration outlives the test, so the engine is put back before anything else
    // runs. The checks around it are EXPECT, not ASSERT, so a failure cannot skip this line.
    RegisterSpellingEngine();
    EXPECT_EQ(host.m_messages, (std::vector<UINT>{SpellNotAvailable}));
    // No settings service, so no user directory for the user lexicon.
    host.m_messages.clear();
    SetSettingsService(nullptr);
    EXPECT_EQ(Check(), -2);
    SetSettingsService(&settings);
    EXPECT_EQ(host.m_messages, (std::vector<UINT>{SpellNotAvailable}));
    EXPECT_TRUE(host.m_asked.empty());
}

TEST_F(SpellFixture, AnUnusableUserDictionaryIsReplacedOnlyWhenTheUserAgrees)
{
    NewText("fine words");
    std::filesystem::create_directories(dir.File("orv"));
    // A zero byte inside the line makes the file unusable as a user lexicon.
    const std::vector<uint8_t> damaged = {'a', 0, 'b', '\n'};
    dir.Make("orv/USER.TLX", damaged);
    host.m_messageAnswer = IDNO;
    EXPECT_EQ(Check(), -2);
    EXPECT_EQ(host.m_messages, (std::vector<UINT>{SpellRecreateUser, SpellNotAvailable}));
    // After a refusal the file must keep its exact bytes.
    EXPECT_EQ(dir.Contents(dir.File("orv/USER.TLX")), damaged);
    host.m_messages.clear();
    host.m_messageAnswer = IDYES;
    EXPECT_EQ(Check(), 1);
    EXPECT_EQ(host.m_messages, (std::vector<UINT>{SpellRecreateUser, SpellCompleted}));
    // The recreated lexicon is empty because no word was added during this check.
    EXPECT_TRUE(dir.Contents(dir.File("orv/USER.TLX")).empty());
}

// ---- the words and options sent, through a recording engine -------------------------------

namespace {

// RecordCheck is called through a plain function pointer with no place for a context, so its
// records are global and SetUp clears them for each test.
std::vector<std::string> g_checked;
std::vector<int32_t> g_options;

// Accepts every word, so no question is raised and the whole text runs through. It is registered
// through a cast to FARPROC, so the compiler will not notice if its parameters stop matching those
// of SSCE_CheckWord.
int16_t RecordCheck(int16_t, int32_t options, const char* word, char*, int16_t)
{
    g_checked.emplace_back(word);
    g_options.push_back(options);
    return SSCE_WORD_OK;
}

// Swaps only SSCE_CheckWord in the table of the real engine; the other entry points keep working
// as usual. TearDown registers the real engine again for the tests that follow.
struct RecordingEngine : SpellFixture {
    void SetUp() override
    {
        g_checked.clear();
        g_options.clear();
        std::vector<BuiltinProc> procs = SpellingEngineEntryPoints();
        for (BuiltinProc& proc : procs)
            if (std::string(proc.name) == "SSCE_CheckWord")
                proc.proc = reinterpret_cast<FARPROC>(&RecordCheck);
        RegisterBuiltinModule("SSCE4116.DLL", procs);
    }
    void TearDown() override { RegisterSpellingEngine(); }
};

}  // namespace

TEST_F(RecordingEngine, WordsAreSplitAsTheTextSaysAndShortOrNumericWordsAreNotSent)
{
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "don't 'tis e-mail, a 42 4th x\x01y (ok) ");
    // 0x0100 does not fit in a byte, so these characters go in as WORDs. The word containing it is
    // not sent to the engine.
    const WORD wide[] = {'w', 0x0100, 'z', ' '};
    ASSERT_EQ(text->InsertText(text->GetLength(), wide, 4), 0);
    Insert(text, text->GetLength(), std::string(70, 'k'));
    ReleaseRecord(text, TRUE);
    EXPECT_EQ(Check(), 1);
    // The leading apostrophe of "'tis" and the brackets of "(ok)" are dropped, while those inside
    // "don't" and "e-mail" stay. "a" and "42" are left out but "4th" is sent. The run of 70
    // letters is cut to 63, and the remaining 7 do not become a word of their own.
    EXPECT_EQ(g_checked, (std::vector<std::string>{"don't", "tis", "e-mail", "4th", "ok", std::string(63, 'k')}));
    EXPECT_EQ(g_options, std::vector<int32_t>(g_checked.size(), 0x10C80));
}

TEST_F(RecordingEngine, TheOptionsComeFromTheUserSettingsAndGoBack)
{
    NewText("word");
    std::filesystem::create_directories(dir.File("orv"));
    const std::string ini = settings.File();
    WritePrivateProfileString("Spelling", "IgnoreNumbers", "1", ini.c_str());
    {
        CSpellChecker checker(&host);
        ASSERT_TRUE(checker.Start());
        EXPECT_EQ(checker.CheckDocument(), 1);
        // Set after the check, so it cannot show in the options recorded above; it reaches the
        // settings file when the checker is destroyed at the end of the block.
        checker.m_ignoreUpperCase = TRUE;
    }
    // IgnoreNumbers adds 4 to the 0x10C80 sent with the default settings.
    EXPECT_EQ(g_options, (std::vector<int32_t>{0x10C84}));
    EXPECT_EQ(GetPrivateProfileInt("Spelling", "IgnoreUpperCase", 0, ini.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileInt("Spelling", "IgnoreNumbers", 0, ini.c_str()), 1u);
}
