// Printer information: one printer set-up for one orientation (index 0 portrait, 1
// landscape): the device's names, what its driver reports (copies, landscape angle, tractor
// bin), the paper and printable area measured from a printer context, and the user's
// per-printer settings in the printer settings file ("ORVPRINT.INI").
//
// Lengths are 16.16 inches (1.0 = 0x10000). The settings file has one section per printer,
// named "driver,device" as DEVNAMES gives them; margins and offsets are written as the
// decimal value of their 16.16 number, and a key whose value equals its default is removed
// instead of written.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

#include <cstdint>

class CPrinterInfo {
public:
    static constexpr LONG kQuarterInch = 0x4000;

    CPrinterInfo();

    // Every field to its default (Letter paper, quarter-inch borders, nothing reported).
    void Reset();
    // The settings file (empty: none is read or written).
    void SetIniFile(LPCSTR path) { m_iniFile = path; }
    const CString& GetIniFile() const { return m_iniFile; }

    // Reset, then the printer of the blocks for this orientation: its names, the driver's
    // answers, a printer context's measurements and the user's settings. Without a DEVNAMES
    // block and with useProfile, the names come from WIN.INI [windows] device.
    void Update(HGLOBAL devNames, HGLOBAL devMode, int16_t index, BOOL useProfile);
    void ReadDevice(HGLOBAL devNames, BOOL useProfile);
    // The driver's capabilities and the printer context's measurements (the built-in Letter
    // page at 1000 dpi when no context can be made).
    void Probe(HGLOBAL devMode);
    void ReadSettings();
    void SaveSettings() const;

    // "driver,device"; FALSE when either is empty.
    BOOL GetSectionName(CString& section) const;
    // The picture gamma in effect (the fast-bitmap one while fast bitmaps are on); setting it
    // makes it the program's.
    int16_t GetGamma() const { return m_fastBitmaps ? m_fastBitmapGamma : m_gamma; }
    void SetGamma(int16_t gamma);
    // Reads give the default and writes do nothing without a settings file or a section.
    int16_t ReadInt(LPCSTR key, int16_t defaultValue) const;
    void WriteInt(LPCSTR key, int16_t value) const;
    void WriteIntUnlessDefault(LPCSTR key, int16_t value, int16_t defaultValue) const;
    LONG ReadLong(LPCSTR key, LONG defaultValue) const;
    void WriteLong(LPCSTR key, LONG value) const;
    void WriteLongUnlessDefault(LPCSTR key, LONG value, LONG defaultValue) const;
    void DeleteKey(LPCSTR key) const;

    // 90 or 270: the driver's answer when known, else 270 for a tractor printer, else 90.
    int16_t GetLandscapeAngle() const;
    // Left, top, right, bottom (four 32-bit values) turned between portrait and landscape:
    // direction 0 turns portrait values into landscape ones, 1 back. Nothing unless this is
    // the landscape object or force is set.
    void RotateForLandscape(LONG* values, int direction, BOOL force) const;
    BOOL IsDeskJet() const;
    BOOL IsColorDevice() const;
    BOOL IsEnvelopePaper() const;
    int16_t GetReverseLandscapeDefault() const;

    int16_t m_envelopePosition = 0;
    int16_t m_defaultEnvelopePosition = 0;
    int16_t m_copies = -1;
    int16_t m_landscapeAngle = -1;
    int16_t m_tractor = -1;
    LONG m_margins[4] = {};  // left, top, right, bottom
    LONG m_offsets[2] = {};  // left, top
    int16_t m_useReverseLandscape = 0;
    int16_t m_fastBitmaps = 0;
    int16_t m_gamma = 400;
    int16_t m_fastBitmapGamma = 1000;
    int16_t m_numColors = 0, m_rasterCaps = 0, m_bitsPixel = 0, m_planes = 0;
    int16_t m_doubleSidedType = 0;
    int16_t m_printInstructions = 1;
    CString m_driver, m_device, m_output, m_name;
    LONG m_physicalMargins[4] = {};
    LONG m_paperSize[2] = {};
    LONG m_printableSize[2] = {};
    int16_t m_continuousPaper = 0;
    int16_t m_index = 0;
    int16_t m_paperSizeCode = 1;
    int16_t m_postscriptType = 0;

private:
    int16_t ProbedFastBitmaps() const { return IsColorDevice() ? 1 : 0; }
    // The effective picture gamma made program-wide.
    void PublishGamma() const;

    CString m_iniFile;
    // What the driver reported, before the settings override it.
    int16_t m_probedCopies = -1, m_probedAngle = -1, m_probedTractor = -1;
};

// The program-wide values the renderers read: the outline gamma (thousandths) and the
// effective picture gamma of the printer whose settings were read last.
int16_t GetPrinterOutlineGamma();
void SetPrinterOutlineGamma(int16_t gamma);
int16_t GetPrinterPictureGamma();
