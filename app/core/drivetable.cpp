/*
 * Keeps one type per slot and fills it lazily: an undetermined slot is probed on the first
 * question and the answer is kept. InitDriveTypes applies the profile's overrides before it
 * probes, so an overridden drive keeps the type it was given. Volume labels live in a separate
 * buffer that must be allocated first, and they are read from the disc only on request.
 */
#include "app/core/drivetable.h"

#include "app/core/appprofile.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/system.h"

#include <cstring>
#include <new>
#include <string>

CDriveTable::CDriveTable() { Reset(); }

CDriveTable::~CDriveTable() { FreeLabels(); }

void CDriveTable::Reset()
{
    for (INT16& type : m_types)
        type = kUnknown;
}

BOOL CDriveTable::AllocateLabels()
{
    // The buffer is zero-filled, so each label starts as an empty string. A second call keeps the
    // existing one.
    if (!m_labels)
        m_labels = new (std::nothrow) char[26 * kLabelSize]();
    return m_labels != nullptr;
}

void CDriveTable::FreeLabels()
{
    delete[] m_labels;
    m_labels = nullptr;
}

int CDriveTable::SlotIndex(char slot)
{
    // In ASCII '[' and '\' follow 'Z' directly, so 'A' gives 0, 'Z' 25, '[' 26 and '\' 27.
    // Lower-case letters are refused.
    if (slot < 'A' || slot > '\\')
        return -1;
    return slot - 'A';
}

INT16 CDriveTable::ProbeDriveType(int drive)
{
    UINT type = ::GetDriveType(drive);
    // The CD-ROM extensions claim their drives among the remote ones.
    if (type == DRIVE_REMOTE && IsCdRomDrive(drive))
        return kCdRom;
    return static_cast<INT16>(type);
}

void CDriveTable::ReadDriveTypeOverrides(const CAppProfile& profile, LPCSTR key, INT16 type)
{
    try {
        CString value = profile.GetIniString("Drives", key, "");
        // Other characters are skipped, so "d:,E" names D and E. Without force an earlier key's
        // type stays.
        for (int i = 0; i < value.GetLength(); ++i) {
            char c = value[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c >= 'A' && c <= 'Z')
                SetDriveType(c, type, FALSE);
        }
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
}

void CDriveTable::InitDriveTypes(const CAppProfile& profile)
{
    ReadDriveTypeOverrides(profile, "IsCD", kCdRom);
    ReadDriveTypeOverrides(profile, "IsRemote", kRemote);
    ReadDriveTypeOverrides(profile, "IsFixed", kFixed);
    ReadDriveTypeOverrides(profile, "IsRemovable", kRemovable);
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        GetDriveType(drive);
        if (m_labels)
            m_labels[(drive - 'A') * kLabelSize] = '\0';
    }
}

INT16 CDriveTable::GetDriveType(char drive, char slot)
{
    if (slot == 0) {
        // The two path slots have no drive to probe, so they answer what was stored, possibly
        // kUnknown.
        if (drive == '[' || drive == '\\')
            return m_types[SlotIndex(drive)];
        if (drive > '\\')
            return 0;
        slot = drive;
    }
    if (drive < 'A' || drive > 'Z')
        return 0;
    int index = SlotIndex(slot);
    if (index < 0)
        return 0;
    // The drive probed and the slot filled can differ: GetDriveType('D', '[') stores D's type in
    // slot 26.
    if (m_types[index] == kUnknown)
        m_types[index] = ProbeDriveType(drive - 'A');
    return m_types[index];
}

INT16 CDriveTable::SetDriveType(char slot, INT16 type, BOOL force)
{
    int index = SlotIndex(slot);
    if (index < 0)
        return 0;
    if (force ? m_types[index] != kDirectory : m_types[index] == kUnknown)
        m_types[index] = type;
    return m_types[index];
}

const char* CDriveTable::GetVolumeLabel(char drive, BOOL refresh)
{
    if (drive >= 'a' && drive <= 'z')
        drive = static_cast<char>(drive - 'a' + 'A');
    if (drive < 'A' || drive > 'Z' || !m_labels)
        return nullptr;
    char* entry = m_labels + (drive - 'A') * kLabelSize;
    if (refresh) {
        // A drive that does not answer reads as having no label, with no box.
        UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
        std::string label = GetDriveLabel(drive);
        SetErrorMode(mode);
        // The label comes back in 8.3 form; the dot after the eighth character goes.
        if (label.size() > 8 && label[8] == '.')
            label.erase(8, 1);
        if (label.size() > 11)
            label.resize(11);
        std::memcpy(entry, label.c_str(), label.size() + 1);
    }
    return entry;
}

CDriveTable& GetDriveTable()
{
    static CDriveTable table;
    return table;
}
