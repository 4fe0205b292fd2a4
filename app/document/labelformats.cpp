#include "app/document/labelformats.h"

#include "app/core/pathmanager.h"
#include "storage/bufferedstoragefile.h"
#include "storage/storagedevice.h"

#include <cstring>

namespace {

constexpr uint16_t kFileBuffer = 4096;
constexpr LONG kLargestSheet = 100 << 16;  // inches, 16.16

}  // namespace

BOOL CLabelFormatList::IsSoundSheet(const CLabelSheetLayout& l)
{
    if (l.m_sheetWidth <= 0 || l.m_sheetHeight <= 0 || l.m_sheetWidth > kLargestSheet ||
        l.m_sheetHeight > kLargestSheet)
        return FALSE;
    if (l.m_columns == 0 || l.m_rows == 0 || l.m_cellWidth <= 0 || l.m_cellHeight <= 0)
        return FALSE;
    // The grid is regular: its first and last cells bound every other one (pitches and the
    // gap may be 0 but not negative, or the cells would fold back over one another).
    if (l.m_pitchX < 0 || l.m_pitchY < 0 || l.m_extraGap < 0)
        return FALSE;
    if ((l.m_columns > 1 && l.m_pitchX < l.m_cellWidth) || (l.m_rows > 1 && l.m_pitchY < l.m_cellHeight))
        return FALSE;
    const RECT first = l.GetCellRect(0, 0);
    const RECT last = l.GetCellRect(l.m_columns - 1, l.m_rows - 1);
    return first.left >= 0 && first.top >= 0 && last.right <= l.m_sheetWidth && last.bottom <= l.m_sheetHeight;
}

const CLabelFormat* CLabelFormatList::Find(const CString& name) const
{
    for (const auto& entry : m_entries)
        if (entry->layout.m_name == name)
            return entry.get();
    return nullptr;
}

BOOL CLabelFormatList::Read(const char* name)
{
    char real[CPathManager::kPath];
    m_path = GetPathManager().ResolvePath(name, real, FALSE, FALSE, nullptr);
    CBufferedStorageFile file(static_cast<LPCSTR>(m_path));
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    file.SetBuffer(kFileBuffer);
    if (file.Seek(0, 0) != ERRORCODE_None) {
        m_promised = 0;
        return Fail(LabelFileProblem::Missing, -1);
    }
    const BOOL whole = Read(&file);
    file.Close();
    return whole;
}

BOOL CLabelFormatList::Read(CStorageDevice* device)
{
    m_entries.clear();
    m_problem = LabelFileProblem::None;
    m_problemRecord = -1;
    m_promised = 0;
    char tag[4];
    uint16_t got = 0;
    if (device->Read(tag, sizeof tag, &got) != ERRORCODE_None || got != sizeof tag)
        return Fail(got == 0 ? LabelFileProblem::Missing : LabelFileProblem::NotLayouts, -1);
    const bool swapped = std::memcmp(tag, "SLBL", 4) == 0;
    if (!swapped && std::memcmp(tag, "LBLS", 4) != 0)
        return Fail(LabelFileProblem::NotLayouts, -1);
    BYTE header[4];
    if (device->ReadSized(header, sizeof header) != ERRORCODE_None)
        return Fail(LabelFileProblem::Truncated, -1);
    // Little-endian words; a swapped header holds them big-endian.
    const uint16_t count = swapped ? uint16_t(header[2] << 8 | header[3]) : uint16_t(header[3] << 8 | header[2]);
    m_promised = count;
    for (int n = 0; n < count; ++n) {
        auto entry = std::make_unique<CLabelFormat>();
        // The block and the name are the layout's own stored form; then the description.
        if (entry->layout.Read(device) != ERRORCODE_None || device->ReadCString(entry->description) != ERRORCODE_None)
            return Fail(LabelFileProblem::Truncated, n);
        // A sheet that cannot be is left out; the records after it are whole and still read.
        if (!IsSoundSheet(entry->layout)) {
            if (m_problem == LabelFileProblem::None)
                Fail(LabelFileProblem::Impossible, n);
            continue;
        }
        m_entries.push_back(std::move(entry));
    }
    return m_problem == LabelFileProblem::None;
}
