/*
 * Reads Photo CD images through a DLL that is loaded on first use and shared by all the code here.
 * Examining a record opens its file, picks the stored resolution nearest the one set for drafts or
 * proofs, and keeps that index in the reader's block along with the size given to the record. The
 * image source later opens the file again at the kept index, refuses it if the size has changed,
 * and hands out rows top-down from blocks that the DLL delivers bottom-up. BeginRows must succeed
 * before ReadRow, and EndRows gives the handle back.
 */
#include "graphics/readers/pcdreader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/module.h"
#include "storage/storagefile.h"

CPhotoCDLibrary g_photoCdLibrary;
CPhotoCdSettings g_photoCdSettings;

// Counts from the next Examine on; a record already examined keeps the index in its block.
void SetPhotoCdSettings(const CPhotoCdSettings& settings) { g_photoCdSettings = settings; }

CPhotoCDLibrary::~CPhotoCDLibrary()
{
    if (m_library)
        FreeLibrary(m_library);
}

// Also lifts the block a failed load leaves behind, so the next call of the library tries again.
// The old entry pointers stay, but nothing reaches them while m_library is null.
void CPhotoCDLibrary::Unload()
{
    if (m_library)
        FreeLibrary(m_library);
    m_library = nullptr;
    m_mayLoad = TRUE;
}

BOOL CPhotoCDLibrary::IsValid()
{
    if (m_library)
        return TRUE;
    if (!m_mayLoad)
        return FALSE;
    // Traced only when loading is tried: every call of the library asks first.
    DebugTrace("IsValid(): Enter...\r\n");
    static const char kName[] = "PCDLIB.DLL";
    DebugTrace("IsValid(): LoadLibrary(\"%s\")...\r\n", kName);
    m_library = LoadLibrary(kName);
    if (m_library) {
        DebugTrace("IsValid(): GetEntryPoints()...\r\n");
        m_PCDopen = reinterpret_cast<photocd::OpenProc>(GetProcAddress(m_library, "PCDOPEN"));
        m_PCDclose = reinterpret_cast<photocd::CloseProc>(GetProcAddress(m_library, "PCDCLOSE"));
        m_PCDreadImageInfo = reinterpret_cast<photocd::ReadImageInfoProc>(GetProcAddress(m_library, "PCDREADIMAGEINFO"));
        m_PCDgetCount = reinterpret_cast<photocd::GetCountProc>(GetProcAddress(m_library, "PCDGETCOUNT"));
        m_PCDsetResolution = reinterpret_cast<photocd::SetResolutionProc>(GetProcAddress(m_library, "PCDSETRESOLUTION"));
        m_PCDgetSize = reinterpret_cast<photocd::GetSizeProc>(GetProcAddress(m_library, "PCDGETSIZE"));
        m_PCDgetBlock = reinterpret_cast<photocd::GetBlockProc>(GetProcAddress(m_library, "PCDGETBLOCK"));
        // All seven or none: the wrappers below test only IsValid, not their own pointer, so a DLL
        // lacking one entry is released and counts as a failed load.
        if (m_PCDopen && m_PCDclose && m_PCDreadImageInfo && m_PCDgetCount && m_PCDsetResolution && m_PCDgetSize &&
            m_PCDgetBlock) {
            DebugTrace("IsValid(): Success()...\r\n");
            return TRUE;
        }
        FreeLibrary(m_library);
        m_library = nullptr;
    }
    DebugTrace("IsValid(): Failed()...\r\n");
    // Tried once per run.
    m_mayLoad = FALSE;
    return FALSE;
}

// Without the DLL this and the other wrappers answer -1. Being negative, it passes through the
// callers unchanged, while positive codes of the DLL become ERRORCODE_NoName there.
int16_t CPhotoCDLibrary::Open(const char* path, int16_t* handle)
{
    DebugTrace("Open(): IsValid...\r\n");
    if (!IsValid())
        return -1;
    DebugTrace("Open(): m_PCDopen()...\r\n");
    return m_PCDopen(path, handle);
}
int16_t CPhotoCDLibrary::Close(int16_t handle) { return IsValid() ? m_PCDclose(handle) : -1; }
int16_t CPhotoCDLibrary::ReadImageInfo(int16_t handle, uint8_t* info)
{
    return IsValid() ? m_PCDreadImageInfo(handle, info) : -1;
}
int16_t CPhotoCDLibrary::GetCount(int16_t handle, uint32_t* resolutions, int16_t* count)
{
    return IsValid() ? m_PCDgetCount(handle, resolutions, count) : -1;
}
int16_t CPhotoCDLibrary::SetResolution(int16_t handle, int16_t index)
{
    return IsValid() ? m_PCDsetResolution(handle, index) : -1;
}
int16_t CPhotoCDLibrary::GetSize(int16_t handle, photocd::Rect* rect) { return IsValid() ? m_PCDgetSize(handle, rect) : -1; }
int16_t CPhotoCDLibrary::GetBlock(int16_t handle, const photocd::Rect* rect, uint8_t* buffer, int32_t stride)
{
    return IsValid() ? m_PCDgetBlock(handle, rect, buffer, stride) : -1;
}

// Searches outward from wanted, lower index first, so a tie goes to the smaller one. With mask
// 0x12 (indexes 1 and 4) and wanted 3, distance 0 fails, then 2 and 4 are tried and 4 is the
// answer; with mask 0x14 it would be 2. -1 when no bit lies within 15 of wanted.
int16_t NearestPhotoCdResolution(uint32_t mask, int16_t wanted)
{
    // The range test comes first because a shift by a negative count or by 32 and more is
    // undefined.
    auto has = [&](int index) { return index >= 0 && index <= 31 && (mask >> index) & 1; };
    for (int d = 0; d <= 15; ++d) {
        if (has(wanted - d))
            return static_cast<int16_t>(wanted - d);
        if (has(wanted + d))
            return static_cast<int16_t>(wanted + d);
    }
    return -1;
}

// On 0 the caller owns the open handle and must close it; on any other result nothing is left
// open. A negative resolution leaves the choice to the caller.
int16_t OpenPcdFile(int16_t* handle, CGraphicRecord* record, int16_t resolution)
{
    const char* reference = record ? record->GetFileReference() : nullptr;
    char real[CStorageFile::MaxPath];
    const char* path = reference && *reference ? CStorageFile::TranslateFileName(reference, 0, real) : nullptr;
    if (!path || !*path)
        return ERRORCODE_NoName;
    DebugTrace("PCD.Open(\"%s\")...\r\n", path);
    int16_t result = 0;
    // Only the busy answer is worth another try; after the third it is returned like any other
    // error.
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = g_photoCdLibrary.Open(path, handle);
        if (result != photocd::kBusy)
            break;
    }
    if (result == 0)
        DebugTrace("Opened '%s'...\r\n", path);
    if (result != 0 || resolution < 0)
        return result;
    result = g_photoCdLibrary.SetResolution(*handle, resolution);
    if (result != 0)
        g_photoCdLibrary.Close(*handle);
    return result;
}

ERRORCODE CPcdReader::Examine(const CGraphicImportInfo* info)
{
    const char* reference = m_record ? m_record->GetFileReference() : nullptr;
    DebugTrace("PCDHelper::init(\"%s\")\r\n", info && reference ? reference : "(NULL name)");
    // Without import info the proof resolution is used, yet no compressed image is built at the
    // end.
    const bool forCopy = !info || info->m_compress;
    int16_t index = forCopy ? g_photoCdSettings.m_proof : g_photoCdSettings.m_draft;
    int16_t handle = 0;
    // The resolution is chosen once the pack says which it holds.
    DebugTrace("OpenPCD...\r\n");
    int16_t result = OpenPcdFile(&handle, m_record, -1);
    if (result == 0) {
        uint8_t imageInfo[photocd::kImageInfoSize];
        DebugTrace("ReadImageInfo...\r\n");
        // A failure here costs only the trace line; result is left alone and the examination goes
        // on.
        if (g_photoCdLibrary.ReadImageInfo(handle, imageInfo) == 0)
            DebugTrace("Got info for PCD file!\r\n");
        uint32_t mask = 0;
        int16_t count = 0;
        photocd::Rect rect{};
        result = g_photoCdLibrary.GetCount(handle, &mask, &count);
        if (result == 0) {
            DebugTrace("Got count %d with lRes %lx.\r\n", count, static_cast<unsigned long>(mask));
            index = NearestPhotoCdResolution(mask, index);
            if (index < 0)
                DebugTrace("Resolution not supported.\r\n");
            result = index < 0 ? photocd::kNoResolution : g_photoCdLibrary.SetResolution(handle, index);
        }
        if (result == 0)
            result = g_photoCdLibrary.GetSize(handle, &rect);
        if (result == 0) {
            DebugTrace("Got bound (%d, %d, %d, %d)\r\n", rect.left, rect.top, rect.right, rect.bottom);
            const int16_t width = static_cast<int16_t>(rect.right - rect.left);
            const int16_t height = static_cast<int16_t>(rect.bottom - rect.top);
            // Half the longer side, used for both directions: 768 x 512 gives 384.
            const int16_t resolution = static_cast<int16_t>(std::max(width, height) / 2);
            // BeginRows reads this index back through Resolution(), so the rows come at the size
            // recorded here.
            PutLE16(m_block, static_cast<uint16_t>(index));
            if (const ERRORCODE e = m_record->SetExamined(width, height, resolution, resolution))
                result = e;
        }
        // Reached on every path after a successful open, and before the compressed image is built.
        g_photoCdLibrary.Close(handle);
    }
    if (result == 0 && info && info->m_compress)
        result = m_record->BuildCompressedImage(nullptr);
    if (result != 0)
        DebugTrace("*** Got error %d ***\r\n", result);
    return result > 0 ? ERRORCODE_NoName : result;
}

int16_t CPcdReader::Resolution() const { return static_cast<int16_t>(GetLE16(m_block)); }

// Bytes a band may take. At 768 pixels a row is 2304 bytes, so a band holds 27 rows.
int32_t CPcdImageSource::s_bandBudget = 64000;

CPcdImageSource::CPcdImageSource(CGraphicRecord* record) : CFormatImageSource(record, nullptr) {}

CPcdImageSource::~CPcdImageSource() { EndRead(); }

ERRORCODE CPcdImageSource::GetInfo(CImageInfo* info)
{
    info->m_red_offset = 2;
    return Describe(info, 2, 8, 3);
}

ERRORCODE CPcdImageSource::BeginRows(CImagePalette*)
{
    CPcdReader* reader = Reader<CPcdReader>();
    int16_t result = OpenPcdFile(&m_handle, m_record, reader ? reader->Resolution() : g_photoCdSettings.m_draft);
    if (result != 0)
        return result > 0 ? ERRORCODE_NoName : result;
    // Set before the size check, so that EndRows closes the handle even when the check fails.
    m_opened = TRUE;
    photocd::Rect rect{};
    // The image must be the size the record was examined at, or rows would not fit.
    if (g_photoCdLibrary.GetSize(m_handle, &rect) != 0 || rect.right - rect.left != Width() ||
        rect.bottom - rect.top != Height())
        return ERRORCODE_BadChain;
    return ERRORCODE_None;
}

ERRORCODE CPcdImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    const int32_t height = Height();
    if (!m_opened)
        return ERRORCODE_Unexpected;
    if (first < 0 || first >= height)
        return ERRORCODE_Unexpected;
    // Rows past the bottom are dropped without an error, and their part of dest stays untouched.
    count = std::min(count, height - first);
    const int32_t rowBytes = 3 * int32_t(Width());
    // Tried once until EndRows. If a row exceeds the budget or memory is short, m_band stays empty
    // and each call reads straight into dest.
    if (!m_bandTried && rowBytes > 0) {
        m_bandTried = true;
        m_rowsPerBand = std::min(s_bandBudget / rowBytes, height);
        if (m_rowsPerBand > 0) {
            try {
                m_band.resize(size_t(m_rowsPerBand) * rowBytes);
            } catch (const std::bad_alloc&) {
                m_band.clear();
            }
        }
    }
    if (m_band.empty()) {
        // Bottoms are exclusive on both paths; the block's last row comes first.
        photocd::Rect rect{0, static_cast<int16_t>(first), static_cast<int16_t>(Width()), static_cast<int16_t>(first + count)};
        int16_t result = g_photoCdLibrary.GetBlock(m_handle, &rect, dest, rowBytes);
        if (result != 0) {
            DebugTrace("Got error %d on PCD GetBlock\r\n", result);
            return result > 0 ? ERRORCODE_NoName : result;
        }
        // Turns the block over in place by swapping rows from both ends; with an odd count the
        // middle row stays put.
        std::vector<uint8_t> swap(static_cast<size_t>(rowBytes));
        for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
            std::memcpy(swap.data(), dest + size_t(i) * rowBytes, size_t(rowBytes));
            std::memcpy(dest + size_t(i) * rowBytes, dest + size_t(j) * rowBytes, size_t(rowBytes));
            std::memcpy(dest + size_t(j) * rowBytes, swap.data(), size_t(rowBytes));
        }
        return ERRORCODE_None;
    }
    for (int32_t r = first; r < first + count; ++r, dest += rowBytes) {
        if (m_bandStart < 0 || r < m_bandStart || r >= m_bandStart + m_bandRows) {
            m_bandStart = r;
            // The last band may be shorter: with 512 rows and 27 per band, the one starting at 486
            // has 26.
            m_bandRows = std::min(m_rowsPerBand, height - r);
            photocd::Rect rect{0, static_cast<int16_t>(r), static_cast<int16_t>(Width()), static_cast<int16_t>(r + m_bandRows)};
            int16_t result = g_photoCdLibrary.GetBlock(m_handle, &rect, m_band.data(), rowBytes);
            if (result != 0) {
                DebugTrace("Got error %d on PCD GetBlock\r\n", result);
                // The buffer no longer surely holds the old band, so the next call must read
                // again.
                m_bandStart = -1;
                return result > 0 ? ERRORCODE_NoName : result;
            }
        }
        // The band lies bottom-up: for rows 27 to 53, row 27 is at position 26 and row 53 at
        // position 0.
        std::memcpy(dest, m_band.data() + size_t(m_bandStart + m_bandRows - 1 - r) * rowBytes, size_t(rowBytes));
    }
    return ERRORCODE_None;
}

// Does no harm when nothing is open. A start of -1 makes the next ReadRow fetch a new band,
// whatever m_bandRows still says.
void CPcdImageSource::EndRows()
{
    if (m_opened)
        g_photoCdLibrary.Close(m_handle);
    m_opened = FALSE;
    m_band.clear();
    m_bandTried = false;
    m_bandStart = -1;
}

namespace {

CGraphicReader* MakePcdReader(CGraphicRecord* record) { return new (std::nothrow) CPcdReader(record); }
// The device is ignored, since the DLL opens the file by its path.
CImageSource* MakePcdSource(CGraphicRecord* record, CStorageDevice*) { return new (std::nothrow) CPcdImageSource(record); }

}  // namespace

void RegisterPcdGraphics()
{
    photocd::RegisterPhotoCdLibrary();
    RegisterGraphicKind(GRAPHIC_PHOTOCD, &MakePcdReader, &MakePcdSource);
}
