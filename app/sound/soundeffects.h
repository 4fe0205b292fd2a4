// The program's sound player: the MCI player with the table of click sounds, and the click
// sounds the guided dialogs play while the user has sound effects on. The application owns
// one for its run: start-up makes its window (Create), sets whether sound effects are on
// ([Configuration] "Sound Effects") and installs it for the dialogs (SetClickSounds); exit
// removes it (SetClickSounds(nullptr)) and destroys it (Destroy).
// Threads: one thread only, the message loop's.
#pragma once

#include "app/sound/mciplayer.h"
#include "controls/sheets/backdropdialog.h"

class CSoundEffectsPlayer : public MciPlayer, public CClickSounds {
public:
    struct ButtonSound {
        WORD command, context, sound;
    };
    static constexpr int kSounds = 17, kButtonSounds = 18;

    BOOL SoundEffectsOn() const override { return m_effectsOn; }
    void SetSoundEffectsOn(BOOL on) { m_effectsOn = on; }
    // The sound of (command, context); the default click when no row matches and useDefault
    // is set. The file (under the program's folder) plays after a click still playing.
    void PlayButtonSound(DWORD command, UINT context, BOOL useDefault) override;

    static const char* SoundFile(int index);
    static const ButtonSound& ButtonSoundRow(int row);

private:
    BOOL m_effectsOn = FALSE;
    int m_lastRow = 0;
};
