/*
 * Builds the description of one printer in one orientation from three sources: the device names,
 * the driver's own answers and the settings saved in an ini file. Update runs them in a fixed
 * order, because the names form the ini section that the later steps read, and the probed values
 * become the defaults for stored settings. Page sizes and margins are 16.16 inches, with a
 * landscape page held turned back to portrait. SaveSettings writes back part of the same keys. The
 * two gamma values at the top are shared by the whole program, so they reflect whichever object
 * was last reset or updated.
 */
#include "app/core/printerinfo.h"

#include "app/core/inifile.h"
#include "pageobjects/rendercontext.h"
#include "platform/gdi/winprint.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr LONG kOne = 0x10000;

// Shared rather than per printer: ReadSettings loads it, SetPrinterOutlineGamma changes it and
// SaveSettings stores it under the current printer's section.
int16_t g_outlineGamma = DEFAULT_OUTLINE_GAMMA;
int16_t g_pictureGamma = DEFAULT_BITMAP_GAMMA;

// The row is the orientation (1 for landscape); the column order matches m_margins and
// m_physicalMargins, so one index serves all three.
constexpr const char* kMarginKeys[2][4] = {
    {"LeftMargin", "TopMargin", "RightMargin", "BottomMargin"},
    {"LeftMarginLandscape", "TopMarginLandscape", "RightMarginLandscape", "BottomMarginLandscape"},
};
constexpr const char* kOffsetKeys[2][2] = {{"LeftOffset", "TopOffset"}, {"LeftOffsetLandscape", "TopOffsetLandscape"}};

using DeviceCapabilitiesProc = DWORD (*)(LPCSTR device, LPCSTR port, WORD index, LPSTR output, const DEVMODE* mode);

// A length in device units as 16.16 inches at the resolution.
LONG ToInches(LONG value, LONG resolution)
{
    // The product needs 64 bits: any value above 32767 units would overflow 32 bits once
    // multiplied by 0x10000. For example, 2550 units at 300 per inch give 0x88000, which is 8.5
    // inches. A resolution of zero or less gives 0 instead of a division fault.
    return resolution > 0 ? static_cast<LONG>((static_cast<int64_t>(value) * kOne) / resolution) : 0;
}

}  // namespace

int16_t GetPrinterOutlineGamma() { return g_outlineGamma; }
void SetPrinterOutlineGamma(int16_t gamma) { g_outlineGamma = gamma; }
int16_t GetPrinterPictureGamma() { return g_pictureGamma; }

CPrinterInfo::CPrinterInfo() { Reset(); }

// Also puts the shared gamma values back to their defaults, so merely constructing an object
// changes them. m_iniFile is left alone, since Update resets first and then reads settings through
// it.
void CPrinterInfo::Reset()
{
    m_envelopePosition = m_defaultEnvelopePosition = 0;
    // -1 means not known; GetLandscapeAngle and Probe test for it before falling back to a rule of
    // their own.
    m_copies = m_landscapeAngle = m_tractor = -1;
    m_probedCopies = m_probedAngle = m_probedTractor = -1;
    std::fill(std::begin(m_margins), std::end(m_margins), kQuarterInch);
    std::fill(std::begin(m_physicalMargins), std::end(m_physicalMargins), kQuarterInch);
    m_offsets[0] = m_offsets[1] = 0;
    m_useReverseLandscape = m_fastBitmaps = 0;
    m_gamma = DEFAULT_BITMAP_GAMMA;
    m_fastBitmapGamma = DEFAULT_FAST_BITMAP_GAMMA;
    m_numColors = m_rasterCaps = m_bitsPixel = m_planes = 0;
    m_doubleSidedType = 0;
    m_printInstructions = 1;
    m_driver.Empty(), m_device.Empty(), m_output.Empty(), m_name.Empty();
    m_paperSize[0] = 0x88000;  // 8.5 x 11 inches
    m_paperSize[1] = 0xB0000;
    m_printableSize[0] = m_paperSize[0] - 2 * kQuarterInch;
    m_printableSize[1] = m_paperSize[1] - 2 * kQuarterInch;
    m_continuousPaper = 0;
    m_index = 0;
    m_paperSizeCode = 1;
    m_postscriptType = 0;
    g_outlineGamma = DEFAULT_OUTLINE_GAMMA;
    PublishGamma();
    SetPostscriptType(0);
}

// The index must be set before Probe and ReadSettings, which take 1 as landscape and pick the page
// orientation and the margin keys by it.
void CPrinterInfo::Update(HGLOBAL devNames, HGLOBAL devMode, int16_t index, BOOL useProfile)
{
    Reset();
    m_index = index;
    ReadDevice(devNames, useProfile);
    Probe(devMode);
    ReadSettings();
}

// The profile is consulted only when no handle is given; a handle that cannot be locked leaves the
// names empty, and then no settings section and no printer context exist.
void CPrinterInfo::ReadDevice(HGLOBAL devNames, BOOL useProfile)
{
    m_driver.Empty(), m_device.Empty(), m_output.Empty();
    if (devNames) {
        if (const auto* names = static_cast<const DEVNAMES*>(::GlobalLock(devNames))) {
            const char* base = reinterpret_cast<const char*>(names);
            // The DEVNAMES offsets count characters from the start of the block itself, so the
            // names must be copied out while it is locked.
            m_driver = base + names->wDriverOffset;
            m_device = base + names->wDeviceOffset;
            m_output = base + names->wOutputOffset;
            ::GlobalUnlock(devNames);
        }
    } else if (useProfile) {
        char line[260] = {};
        ::GetProfileString("windows", "device", "?", line, sizeof line);
        // The "?" default stands for a missing entry, in which case the names stay empty.
        if (std::strcmp(line, "?") != 0) {
            std::string text = line;
            std::vector<std::string> parts;
            for (size_t start = 0;;) {
                size_t comma = text.find(',', start);
                parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            // Pads a short line with empty names so that the three indexes below are valid. The
            // profile order is device, driver, port: "Laser,PCL,LPT1:" gives device "Laser",
            // driver "PCL" and output "LPT1:".
            parts.resize(3);
            m_device = parts[0].c_str(), m_driver = parts[1].c_str(), m_output = parts[2].c_str();
        }
    }
    m_name = m_device;
}

// Asks the driver for its capabilities, then measures the page through a printer context. Needs
// the names from ReadDevice and leaves defaults that ReadSettings may override.
void CPrinterInfo::Probe(HGLOBAL devModeHandle)
{
    // The driver's answers, guarded: a driver that dies here leaves BadDC set for the next start.
    if (ReadInt("BadDC", 0) == 0 && !m_driver.IsEmpty()) {
        WriteInt("BadDC", 1);
        UINT oldMode = ::SetErrorMode(SEM_NOOPENFILEERRORBOX);
        HINSTANCE driver = ::LoadLibrary(CString(m_driver + ".DRV"));
        ::SetErrorMode(oldMode);
        if (driver) {
            if (auto caps = reinterpret_cast<DeviceCapabilitiesProc>(::GetProcAddress(driver, "DeviceCapabilities"))) {
                // A failed query returns -1, which survives the narrowing and so still reads as
                // not known.
                m_probedCopies = static_cast<int16_t>(caps(m_device, m_output, DC_COPIES, nullptr, nullptr));
                m_probedAngle = static_cast<int16_t>(caps(m_device, m_output, DC_ORIENTATION, nullptr, nullptr));
                DWORD bins = caps(m_device, m_output, DC_BINS, nullptr, nullptr);
                // The upper limit also rejects a failure, which as an unsigned value is 0xFFFFFFFF
                // and would otherwise size the list. When the count is rejected, the tractor
                // answer stays -1.
                if (bins >= 1 && bins <= 16383) {
                    std::vector<WORD> list(bins);
                    caps(m_device, m_output, DC_BINS, reinterpret_cast<LPSTR>(list.data()), nullptr);
                    m_probedTractor = std::find(list.begin(), list.end(), WORD(DMBIN_TRACTOR)) != list.end() ? 1 : 0;
                }
            }
            ::FreeLibrary(driver);
        }
        // Writing the default removes the key. This is reached even when the driver could not be
        // loaded, so only a call that never returned leaves the mark.
        WriteIntUnlessDefault("BadDC", 0, 0);
    }
    m_copies = m_probedCopies, m_landscapeAngle = m_probedAngle, m_tractor = m_probedTractor;

    // The set-up of this orientation, measured through a printer context.
    DEVMODE mode;
    BOOL haveMode = FALSE;
    if (devModeHandle) {
        if (const auto* given = static_cast<const DEVMODE*>(::GlobalLock(devModeHandle))) {
            mode = *given;
            haveMode = TRUE;
            ::GlobalUnlock(devModeHandle);
        }
    }
    mode.dmFields |= DM_ORIENTATION;
    // The orientation follows m_index and overrides whatever the caller's set-up says.
    mode.dmOrientation = m_index == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const int16_t orientation = (mode.dmFields & DM_ORIENTATION) ? mode.dmOrientation : DMORIENT_PORTRAIT;
    const int16_t source = (mode.dmFields & DM_DEFAULTSOURCE) ? mode.dmDefaultSource : DMBIN_AUTO;
    m_paperSizeCode = haveMode ? mode.dmPaperSize : 1;
    m_continuousPaper = source == DMBIN_TRACTOR ? 1 : 0;
    HDC dc = m_device.IsEmpty() ? HDC() : ::CreateDC(m_driver, m_device, m_output, haveMode ? &mode : nullptr);

    // Used when no context can be created: at 1000 units per inch this is an 8.5 x 11 inch page
    // with a quarter inch margin on all sides.
    LONG xres = 1000, yres = 1000, w = 8000, h = 10500;
    POINT physical{8500, 11000}, offset{250, 250};
    if (dc) {
        m_numColors = static_cast<int16_t>(::GetDeviceCaps(dc, NUMCOLORS));
        m_rasterCaps = static_cast<int16_t>(::GetDeviceCaps(dc, RASTERCAPS));
        m_bitsPixel = static_cast<int16_t>(::GetDeviceCaps(dc, BITSPIXEL));
        m_planes = static_cast<int16_t>(::GetDeviceCaps(dc, PLANES));
        xres = ::GetDeviceCaps(dc, LOGPIXELSX), yres = ::GetDeviceCaps(dc, LOGPIXELSY);
        w = ::GetDeviceCaps(dc, HORZRES), h = ::GetDeviceCaps(dc, VERTRES);
        if (::Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &physical) <= 0)
            physical = POINT{w, h};
        // Without an answer from the driver the printable area is taken as centred. If the
        // physical size was missing too, it equals the printable size and the offset becomes 0.
        if (::Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset) <= 0)
            offset = POINT{(physical.x - w) / 2, (physical.y - h) / 2};
        DebugTrace("Printing offset: %d, %d\r\n", int(offset.x), int(offset.y));
        DebugTrace("PhysPageSize: %d, %d; ", int(physical.x), int(physical.y));
        DebugTrace("w:%d, h:%d, xres:%d, yres:%d\r\n", int(w), int(h), int(xres), int(yres));
        int16_t escape = EPSPRINTING;
        CString driver = m_driver;
        driver.MakeUpper();
        m_postscriptType =
            (::Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr) > 0 ||
             driver.Find("PSCRIPT") >= 0)
                ? 1
                : 0;
        ::DeleteDC(dc);
        if (orientation == DMORIENT_LANDSCAPE) {
            // Kept as the portrait page: the landscape angle says how it turns.
            std::swap(w, h);
            std::swap(physical.x, physical.y);
            std::swap(xres, yres);
            // The stored angle wins over the driver's. When both are missing, m_landscapeAngle
            // stays -1 and only the local angle is chosen: 270 for tractor feed, otherwise 90, the
            // same rule as in GetLandscapeAngle.
            int16_t angle = ReadInt("Orientation", m_probedAngle);
            m_landscapeAngle = angle;
            if (angle == -1) {
                angle = 90;
                m_tractor = ReadInt("Tractor", m_probedTractor);
                if (m_tractor == 1 || source == DMBIN_TRACTOR) {
                    m_tractor = 1;
                    angle = 270;
                }
            }
            // Turns the landscape offset into portrait coordinates; the sizes were swapped above
            // and must be by now. With a portrait page of 2550 x 3300, a printable area of 2400 x
            // 3200 and an old offset of (60, 50), angle 90 gives (50, 40) and any other angle
            // gives (100, 60).
            const POINT old = offset;
            if (angle == 90)
                offset = POINT{old.y, physical.y - old.x - h};
            else
                offset = POINT{physical.x - old.y - w, old.x};
            // In landscape this replaces the answer taken from the paper source: the paper counts
            // as continuous when the printable length equals the full page length.
            m_continuousPaper = h == physical.y ? 1 : 0;
        }
    }
    m_paperSize[0] = ToInches(physical.x, xres);
    m_paperSize[1] = ToInches(physical.y, yres);
    m_printableSize[0] = ToInches(w, xres);
    m_printableSize[1] = ToInches(h, yres);
    m_physicalMargins[0] = ToInches(offset.x, xres);
    m_physicalMargins[1] = ToInches(offset.y, yres);
    // The right and bottom margins are what remains of the paper, so left margin, printable width
    // and right margin add up exactly to the paper width despite rounding.
    m_physicalMargins[2] = m_paperSize[0] - m_physicalMargins[0] - m_printableSize[0];
    m_physicalMargins[3] = m_paperSize[1] - m_physicalMargins[1] - m_printableSize[1];
    SetPostscriptType(static_cast<WORD>(m_postscriptType));
}

// Each stored value falls back to what Probe found or to a constant, so Probe has to run first.
void CPrinterInfo::ReadSettings()
{
    const int landscape = m_index == 1 ? 1 : 0;
    m_copies = ReadInt("Copies", m_probedCopies);
    m_landscapeAngle = ReadInt("Orientation", m_landscapeAngle);
    m_tractor = ReadInt("Tractor", m_tractor);
    for (int i = 0; i < 4; ++i)
        m_margins[i] = ReadLong(kMarginKeys[landscape][i], m_physicalMargins[i]);
    for (int i = 0; i < 2; ++i)
        m_offsets[i] = ReadLong(kOffsetKeys[landscape][i], 0);
    // Must be known before the gamma is published, as it selects which of the two picture gammas
    // applies.
    m_fastBitmaps = ReadInt("FastBitmaps", ProbedFastBitmaps());
    PublishGamma();
    g_outlineGamma = ReadInt("OutlineGammaValue", DEFAULT_OUTLINE_GAMMA);
    m_gamma = ReadInt("GammaValue", DEFAULT_BITMAP_GAMMA);
    m_fastBitmapGamma = ReadInt("FastBitmapGammaValue", DEFAULT_FAST_BITMAP_GAMMA);
    PublishGamma();
    m_postscriptType = ReadInt("PostscriptType", m_postscriptType);
    // Repeated after Probe's call because a stored type may have replaced the detected one.
    SetPostscriptType(static_cast<WORD>(m_postscriptType));
    // Tractor feed takes precedence over the DeskJet test, so m_tractor must already hold its
    // final value here.
    m_defaultEnvelopePosition = ReadInt("DefaultEnvelopePosition", m_tractor == 1 ? 35 : IsDeskJet() ? 4 : 18);
    m_envelopePosition = ReadInt("EnvelopePosition", m_defaultEnvelopePosition);
    m_useReverseLandscape = ReadInt("UseReverseLandscape", GetReverseLandscapeDefault());
    m_doubleSidedType = ReadInt("DoubleSidedType", 0);
    m_printInstructions = ReadInt("PrintInstructions", 1);
}

// Settings equal to their default are deleted rather than written, so they keep following the
// default if the driver later reports something else. Only the margins and offsets of the current
// orientation are touched.
void CPrinterInfo::SaveSettings() const
{
    const int landscape = m_index == 1 ? 1 : 0;
    WriteIntUnlessDefault("FastBitmaps", m_fastBitmaps, ProbedFastBitmaps());
    WriteIntUnlessDefault("OutlineGammaValue", g_outlineGamma, DEFAULT_OUTLINE_GAMMA);
    WriteIntUnlessDefault("GammaValue", m_gamma, DEFAULT_BITMAP_GAMMA);
    WriteIntUnlessDefault("FastBitmapGammaValue", m_fastBitmapGamma, DEFAULT_FAST_BITMAP_GAMMA);
    // Written even when it matches the detected type, so from then on the stored value overrides
    // detection.
    WriteInt("PostscriptType", m_postscriptType);
    WriteIntUnlessDefault("EnvelopePosition", m_envelopePosition, m_defaultEnvelopePosition);
    for (int i = 0; i < 4; ++i)
        WriteLongUnlessDefault(kMarginKeys[landscape][i], m_margins[i], m_physicalMargins[i]);
    for (int i = 0; i < 2; ++i)
        WriteLongUnlessDefault(kOffsetKeys[landscape][i], m_offsets[i], 0);
    WriteIntUnlessDefault("UseReverseLandscape", m_useReverseLandscape, GetReverseLandscapeDefault());
    WriteIntUnlessDefault("DoubleSidedType", m_doubleSidedType, 0);
    WriteIntUnlessDefault("PrintInstructions", m_printInstructions, 1);
}

// Yields "driver,device". Without both names it returns FALSE and leaves the section unchanged;
// the readers then return their default and the writers do nothing.
BOOL CPrinterInfo::GetSectionName(CString& section) const
{
    if (m_driver.IsEmpty() || m_device.IsEmpty())
        return FALSE;
    section = m_driver + "," + m_device;
    return TRUE;
}

int16_t CPrinterInfo::ReadInt(LPCSTR key, int16_t defaultValue) const
{
    CString section;
    if (m_iniFile.IsEmpty() || !GetSectionName(section))
        return defaultValue;
    return CIniFile(m_iniFile).ReadInt(section, key, defaultValue);
}

void CPrinterInfo::WriteInt(LPCSTR key, int16_t value) const
{
    CString section;
    if (!m_iniFile.IsEmpty() && GetSectionName(section))
        CIniFile(m_iniFile).WriteInt(section, key, value);
}

void CPrinterInfo::WriteIntUnlessDefault(LPCSTR key, int16_t value, int16_t defaultValue) const
{
    if (value == defaultValue)
        DeleteKey(key);
    else
        WriteInt(key, value);
}

LONG CPrinterInfo::ReadLong(LPCSTR key, LONG defaultValue) const
{
    CString section;
    if (m_iniFile.IsEmpty() || !GetSectionName(section))
        return defaultValue;
    return CIniFile(m_iniFile).ReadLong(section, key, defaultValue);
}

void CPrinterInfo::WriteLong(LPCSTR key, LONG value) const
{
    CString section;
    if (!m_iniFile.IsEmpty() && GetSectionName(section))
        CIniFile(m_iniFile).WriteLong(section, key, value);
}

void CPrinterInfo::WriteLongUnlessDefault(LPCSTR key, LONG value, LONG defaultValue) const
{
    if (value == defaultValue)
        DeleteKey(key);
    else
        WriteLong(key, value);
}

void CPrinterInfo::DeleteKey(LPCSTR key) const
{
    CString section;
    if (!m_iniFile.IsEmpty() && GetSectionName(section))
        CIniFile(m_iniFile).RemoveKey(section, key);
}

int16_t CPrinterInfo::GetLandscapeAngle() const
{
    if (m_landscapeAngle != -1)
        return m_landscapeAngle;
    return m_tractor == 1 ? 270 : 90;
}

// Moves four side values (left, top, right, bottom) round by one place, in the array itself.
// Portrait set-ups are left as they are unless force is set.
void CPrinterInfo::RotateForLandscape(LONG* v, int direction, BOOL force) const
{
    if (m_index != 1 && !force)
        return;
    const LONG left = v[0], top = v[1], right = v[2], bottom = v[3];
    // Angle 90 with direction 0, or another angle with a nonzero direction, turns {1,2,3,4} into
    // {4,1,2,3}; the other cases give {2,3,4,1}. At one angle the two directions therefore undo
    // each other.
    if ((GetLandscapeAngle() == 90) == (direction == 0)) {
        v[0] = bottom, v[1] = left, v[2] = top, v[3] = right;
    } else {
        v[0] = top, v[1] = right, v[2] = bottom, v[3] = left;
    }
}

BOOL CPrinterInfo::IsDeskJet() const
{
    CString driver = m_driver;
    driver.MakeUpper();
    // The second test wants "DJ" at index 3, right after "HP" and one more character, as in "HP
    // DJ". The device name is tried only when the driver name does not match.
    if (driver.Find("DESKJET") >= 0 || (driver.Left(2) == "HP" && driver.Find("DJ") == 3))
        return TRUE;
    CString device = m_device;
    device.MakeUpper();
    return device.Find("DESKJET") >= 0;
}

// NUMCOLORS can be -1 on devices of high colour depth, so the bit depth is tested as well. Three
// planes of one bit with 8 colours pass neither test.
BOOL CPrinterInfo::IsColorDevice() const { return m_bitsPixel * m_planes > 3 || m_numColors > 8; }

// These are the DMPAPER envelope codes; the gap from 24 to 26 holds the C, D and E sheets.
BOOL CPrinterInfo::IsEnvelopePaper() const
{
    return (m_paperSizeCode >= 19 && m_paperSizeCode <= 23) || (m_paperSizeCode >= 27 && m_paperSizeCode <= 38);
}

// Reads "ReverseLandscape", a separate key from the "UseReverseLandscape" setting it is the
// default for; -1 marks it as absent.
int16_t CPrinterInfo::GetReverseLandscapeDefault() const
{
    int16_t stored = ReadInt("ReverseLandscape", -1);
    return stored != -1 ? stored : (IsDeskJet() ? 1 : 0);
}

// Changes only the gamma of the bitmap mode in use; the other keeps its value for when the mode
// changes.
void CPrinterInfo::SetGamma(int16_t gamma)
{
    (m_fastBitmaps ? m_fastBitmapGamma : m_gamma) = gamma;
    PublishGamma();
}

// Can be const because it changes only the shared value. It has to be called after any change to
// m_fastBitmaps or either gamma, or GetPrinterPictureGamma returns the previous value.
void CPrinterInfo::PublishGamma() const { g_pictureGamma = m_fastBitmaps ? m_fastBitmapGamma : m_gamma; }
