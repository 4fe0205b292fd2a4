// The program's label sheets ("LABELS.DAT": label and business-card sheets) and envelope
// sizes ("ENVELOPE.DAT"): one file format for both. A file is the tag "LBLS" ("SLBL" when
// its header was written byte-swapped), a length-prefixed header block (a word not used,
// then the record count), then per record three length-prefixed items: the sheet's 114-byte
// layout block (storage/labelsheetlayout.h), its name and a description (an envelope's size
// text). The reader keeps every sound record it reaches and says what was wrong with the rest.
#pragma once

#include "platform/framework/cstring.h"
#include "storage/errorcode.h"
#include "storage/labelsheetlayout.h"

#include <memory>
#include <vector>

class CStorageDevice;

inline constexpr char kLabelSheetsFile[] = "LABELS.DAT";
inline constexpr char kEnvelopeSizesFile[] = "ENVELOPE.DAT";

struct CLabelFormat {
    CLabelSheetLayout layout;
    CString description;
};

// Why a file did not read whole.
enum class LabelFileProblem {
    None,
    Missing,      // not there, or not readable
    NotLayouts,   // no "LBLS" or "SLBL" tag
    Truncated,    // ended inside its header or a record
    Impossible,   // a record whose sheet cannot be: no size, no cells, cells outside the sheet
};

class CLabelFormatList {
public:
    // The name is resolved through the path manager. TRUE when every record was read (a file
    // of no records too). A file cut short keeps the records before the cut; a record of an
    // impossible sheet is left out and the rest still read. The first fault is kept.
    BOOL Read(const char* name);
    BOOL Read(CStorageDevice* device);

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    const CLabelFormat* GetAt(int index) const
    {
        return index >= 0 && index < GetSize() ? m_entries[static_cast<size_t>(index)].get() : nullptr;
    }
    // The first entry of that name, or none.
    const CLabelFormat* Find(const CString& name) const;

    LabelFileProblem GetProblem() const { return m_problem; }
    // The record (0-based) where the fault was found, and the count the header promised.
    int GetProblemRecord() const { return m_problemRecord; }
    int GetPromisedCount() const { return m_promised; }
    // The resolved path of the last Read by name.
    const CString& GetPath() const { return m_path; }

    // Whether a sheet can be laid out and printed: a size of at most 100 inches each way, at
    // least one cell of a size, and every cell inside the sheet.
    static BOOL IsSoundSheet(const CLabelSheetLayout& layout);

private:
    BOOL Fail(LabelFileProblem problem, int record)
    {
        m_problem = problem;
        m_problemRecord = record;
        return FALSE;
    }

    std::vector<std::unique_ptr<CLabelFormat>> m_entries;
    LabelFileProblem m_problem = LabelFileProblem::None;
    int m_problemRecord = -1;
    int m_promised = 0;
    CString m_path;
};
