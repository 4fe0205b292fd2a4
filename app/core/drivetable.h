// The drive table: what kind of drive each letter is and which volume label its disc
// carries, over the platform's drive table. 28 slots: A to Z, then '[' (the user's CD
// path) and '\' (the machine's CD path), which the path manager treats like drives.
#pragma once

#include "platform/base/windef.h"

class CAppProfile;

class CDriveTable {
public:
    static constexpr int kSlots = 28;
    static constexpr INT16 kUnknown = -1;
    static constexpr INT16 kNone = 0;
    static constexpr INT16 kRemovable = 2;
    static constexpr INT16 kFixed = 3;
    static constexpr INT16 kRemote = 4;
    static constexpr INT16 kCdRom = 100;
    static constexpr INT16 kDirectory = 101;
    static constexpr int kLabelSize = 13;

    CDriveTable();
    ~CDriveTable();
    CDriveTable(const CDriveTable&) = delete;
    CDriveTable& operator=(const CDriveTable&) = delete;

    BOOL AllocateLabels();
    void FreeLabels();
    // Every slot back to undetermined (a fresh run).
    void Reset();

    // The [Drives] overrides (IsCD, IsRemote, IsFixed, IsRemovable: the first key that
    // names a drive wins), then every drive A to Z probed and its label emptied.
    void InitDriveTypes(const CAppProfile& profile);
    // slot 0: the drive's own slot. A real drive's type is probed once and kept.
    INT16 GetDriveType(char drive, char slot = 0);
    // With force the type is stored unless the slot is a directory (101); without it
    // only into an undetermined slot. Answers the slot's type afterwards.
    INT16 SetDriveType(char slot, INT16 type, BOOL force);
    // The cached label of A to Z (read from the volume first with refresh); null for other
    // letters or without the label buffer.
    const char* GetVolumeLabel(char drive, BOOL refresh);
    void ReadDriveTypeOverrides(const CAppProfile& profile, LPCSTR key, INT16 type);

private:
    static int SlotIndex(char slot);
    static INT16 ProbeDriveType(int drive);

    INT16 m_types[kSlots];
    char* m_labels = nullptr;
};

CDriveTable& GetDriveTable();
