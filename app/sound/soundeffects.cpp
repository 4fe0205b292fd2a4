/*
 * Turns a command and its context into a click sound and hands the wave file to the player. The
 * third figure of a button row is an index into the file table, so the order of the files must not
 * change without the rows. The search remembers the row it last found, and the path is resolved
 * anew for each play.
 */
#include "app/sound/soundeffects.h"

#include "app/core/pathmanager.h"

namespace {

constexpr const char* kSoundFiles[CSoundEffectsPlayer::kSounds] = {
    "soundfx\\general.wav", "soundfx\\print.wav",   "soundfx\\printp.wav", "soundfx\\cancel.wav",
    "soundfx\\exit.wav",    "soundfx\\done.wav",    "soundfx\\save.wav",   "soundfx\\next.wav",
    "soundfx\\ready.wav",   "soundfx\\help.wav",    "soundfx\\brand.wav",  "soundfx\\art.wav",
    "soundfx\\sent.wav",    "soundfx\\address.wav", "soundfx\\internet.wav", "soundfx\\search.wav",
    "soundfx\\your.wav"};

constexpr CSoundEffectsPlayer::ButtonSound kButtonTable[CSoundEffectsPlayer::kButtonSounds] = {
    {130, 106, 8},     {120, 106, 9},     {57600, 106, 10},   {122, 106, 16},   {127, 106, 11},
    {124, 106, 14},    {131, 106, 13},    {126, 106, 4},      {57601, 33004, 8}, {120, 33004, 9},
    {57600, 33004, 10}, {57603, 33004, 6}, {57607, 33004, 1}, {57608, 33004, 2}, {32771, 33006, 11},
    {1, 154, 7},       {2, 154, 3},       {57669, 154, 9}};

}  // namespace

const char* CSoundEffectsPlayer::SoundFile(int index) { return kSoundFiles[index]; }

const CSoundEffectsPlayer::ButtonSound& CSoundEffectsPlayer::ButtonSoundRow(int row) { return kButtonTable[row]; }

void CSoundEffectsPlayer::PlayButtonSound(DWORD command, UINT context, BOOL useDefault)
{
    int sound = -1;
    for (int i = 0; i < kButtonSounds; ++i) {
        // The search starts at the row found last and wraps: from row 17 it goes on to 0, 1, 2. No
        // pair stands twice in the table, so the start affects only the speed.
        const int row = (m_lastRow + i) % kButtonSounds;
        if (kButtonTable[row].command == command && kButtonTable[row].context == context) {
            m_lastRow = row;
            sound = kButtonTable[row].sound;
            break;
        }
    }
    if (sound < 0) {
        if (!useDefault)
            return;
        // Sound 0 is the default click; m_lastRow stays as it was.
        sound = 0;
    }
    static char path[CPathManager::kPath];
    GetPathManager().ResolvePath(kSoundFiles[sound], path, FALSE, FALSE, nullptr);
    // A missing file fails in the player, which notes it; the user is not told.
    Play(path, 0, nullptr, FALSE);
}
