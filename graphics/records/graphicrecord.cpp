/*
 * Keeps one graphic of a document: the reference to its file, the facts its reader found there,
 * and optional copies held as file-data records in the database. An import detects the kind,
 * creates the reader, lets it examine the file and may then compress or embed a copy. Write and
 * Read use the same order of info block, strings, reader block and mask, and GetStoredSize has to
 * match it. OpenFile tries the embedded copy, the program's cache and the named file in turn,
 * while pixels for compressing and BMP export come through CreateImageSource.
 */
#include "graphics/records/graphicrecord.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/records/bytedevice.h"
#include "graphics/records/storedimagesource.h"
#include "pageobjects/blockcompression.h"
#include "pageobjects/pageobject.h"
#include "platform/base/byteorder.h"
#include "storage/bufferedstoragefile.h"
#include "storage/countedkind.h"
#include "storage/documentdatabase.h"
#include "storage/filedatarecord.h"
#include "storage/filereference.h"
#include "storage/fileutil.h"
#include "storage/memorymanager.h"
#include "storage/memorystoragefile.h"
#include "storage/namedrecord.h"
#include "storage/storagefile.h"

namespace {

constexpr WORD kFileDataType = 11;

// While this is null, GetGraphicFileStamp works the stamp out from the file itself.
FileStampFunction g_stampFunction = nullptr;

// The 17 extensions and their kinds, in the order they are compared.
struct ExtensionKind {
    // Three letters and a terminating zero; the comparison looks at the three letters alone.
    char extension[4];
    int16_t kind;
};
constexpr ExtensionKind kExtensions[] = {
    {"SHP", GRAPHIC_SHP},  {"TIF", GRAPHIC_TIFF}, {"PCX", GRAPHIC_PCX}, {"PCC", GRAPHIC_PCX}, {"POG", GRAPHIC_POG},
    {"PNG", GRAPHIC_PNG},  {"CNG", GRAPHIC_CNG},  {"DAT", GRAPHIC_DAT}, {"GIF", GRAPHIC_GIF}, {"CUT", GRAPHIC_CUT},
    {"BMP", GRAPHIC_BMP},  {"CGM", GRAPHIC_CGM},  {"WPG", GRAPHIC_WPG}, {"WMF", GRAPHIC_WMF}, {"PCD", GRAPHIC_PHOTOCD},
    {"JPG", GRAPHIC_JPEG}, {"PSD", GRAPHIC_PSD},
};

// The part of a file reference that names the file for its extension and display name: the
// second part, or the last one when there is none.
std::string NamingPart(const char* reference)
{
    if (!reference)
        return {};
    // Parts are separated by newlines. "A\nB\nC" gives B, "A\n\nC" gives C because the second part
    // is empty, and a reference without a newline is returned whole.
    const char* first = std::strchr(reference, '\n');
    if (!first)
        return reference;
    const char* second = first + 1;
    const char* end = std::strchr(second, '\n');
    if (!end)
        return second;  // two parts only: the second is also the last
    if (end > second)
        return std::string(second, end);
    return end + 1;
}

void FreeText(char*& text)
{
    ProgramFree(text);
    text = nullptr;
}

// A copy of the text (none for none) in place of the one the slot holds; the slot stays as it
// was when there is no memory for the copy.
ERRORCODE ReplaceText(char*& slot, const char* text)
{
    ERRORCODE e = ERRORCODE_None;
    // The copy is made before the old text is freed, so text may point into the string the slot
    // holds now.
    char* copy = text ? DuplicateName(text, &e) : nullptr;
    if (text && !copy)
        return e ? e : ERRORCODE_OutOfMemory;
    FreeText(slot);
    slot = copy;
    return ERRORCODE_None;
}

// A new file-data record holding the whole device; nothing is left behind when that fails.
ERRORCODE NewFileData(CRecordDatabase* database, CStorageDevice* device, LONG* number)
{
    CDatabaseRecord* record = nullptr;
    ERRORCODE e = database->NewRecord(kFileDataType, 0, &record);
    if (e != ERRORCODE_None || !record)
        return e ? e : ERRORCODE_Unexpected;
    // From here the record is held locked, so each way out has to delete it or release it. The
    // number is handed out on success alone, which lets callers pass a member directly.
    auto* data = dynamic_cast<CFileDataRecord*>(record);
    e = data ? data->ImportDevice(device) : ERRORCODE_WrongType;
    if (e != ERRORCODE_None) {
        DeleteLockedRecord(record);
        return e;
    }
    *number = record->GetNumber();
    ReleaseRecord(record, TRUE);
    return ERRORCODE_None;
}

}  // namespace

void SetFileStampFunction(FileStampFunction function) { g_stampFunction = function; }

// An installed function decides the stamp alone. Otherwise the stamp is the file's modification
// time cut to 32 bits, or kMissingFileStamp when there is no name or no such file.
int32_t GetGraphicFileStamp(const char* fileReference)
{
    if (g_stampFunction)
        return g_stampFunction(fileReference);
    if (!fileReference || !*fileReference)
        return kMissingFileStamp;
    char buffer[CStorageFile::MaxPath];
    const char* real = CStorageFile::TranslateFileName(fileReference, 0, buffer);
    std::string path = real ? real : "";
    // A reference can still have several parts after translation; the file calls below need a
    // single path, so the name is taken out of it.
    if (path.find('\n') != std::string::npos) {
        CFileReference parts(path.c_str());
        path = parts.GetName() ? parts.GetName() : "";
    }
    if (path.empty() || !FileExists(path.c_str()))
        return kMissingFileStamp;
    const int64_t time = GetFileModificationTime(path.c_str());
    const int32_t stamp = static_cast<int32_t>(time);
    // Both values have a meaning of their own: 0 asks UpdateFileStamp to look the stamp up, the
    // other says the file is missing. A real time that happens to give either becomes 1.
    return stamp == 0 || stamp == kMissingFileStamp ? 1 : stamp;
}

// ---- Record ----

CGraphicRecord::CGraphicRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CGraphicRecordBase(number, database, type, slot)
{}

CGraphicRecord::~CGraphicRecord()
{
    FreeText(m_name);
    FreeText(m_file_reference);
    FreeMask();
    delete m_reader;
}

void CGraphicRecord::FreeMask()
{
    delete[] m_mask_bits;
    m_mask_bits = nullptr;
}

// One bit a pixel, with each row padded to whole bytes: width 10 and height 4 give (10 + 7) / 8 =
// 2 bytes a row and 8 in all. A zero or negative product answers 0, which callers take as no mask.
int32_t CGraphicRecord::GetMaskSize() const
{
    const int32_t size = ((static_cast<int32_t>(m_width) + 7) / 8) * m_height;
    return size > 0 ? size : 0;
}

// The offsets are the stored format, so they must stay the same as those in LoadInfo; the last
// field ends at byte 32. CopyFrom uses the same pair to carry the fields from one record to
// another.
void CGraphicRecord::StoreInfo(uint8_t out[kInfoSize]) const
{
    PutLE16(out + 0, static_cast<uint16_t>(m_graphic_kind));
    PutLE16(out + 2, m_reserved);
    PutLE32(out + 4, static_cast<uint32_t>(m_embedded));
    PutLE16(out + 8, static_cast<uint16_t>(m_useCount));
    PutLE16(out + 10, static_cast<uint16_t>(m_x_resolution));
    PutLE16(out + 12, static_cast<uint16_t>(m_y_resolution));
    PutLE16(out + 14, static_cast<uint16_t>(m_width));
    PutLE16(out + 16, static_cast<uint16_t>(m_height));
    PutLE16(out + 18, static_cast<uint16_t>(m_state));
    PutLE32(out + 20, static_cast<uint32_t>(m_owned));
    PutLE32(out + 24, static_cast<uint32_t>(m_stamp));
    PutLE32(out + 28, static_cast<uint32_t>(m_compressed));
}

void CGraphicRecord::LoadInfo(const uint8_t in[kInfoSize])
{
    // The casts through int16_t bring the sign back: a stored 0xFFFF becomes -1.
    m_graphic_kind = static_cast<int16_t>(GetLE16(in + 0));
    m_reserved = GetLE16(in + 2);
    m_embedded = static_cast<LONG>(GetLE32(in + 4));
    m_useCount = static_cast<int16_t>(GetLE16(in + 8));
    m_x_resolution = static_cast<int16_t>(GetLE16(in + 10));
    m_y_resolution = static_cast<int16_t>(GetLE16(in + 12));
    m_width = static_cast<int16_t>(GetLE16(in + 14));
    m_height = static_cast<int16_t>(GetLE16(in + 16));
    m_state = static_cast<int16_t>(GetLE16(in + 18));
    m_owned = static_cast<LONG>(GetLE32(in + 20));
    m_stamp = static_cast<int32_t>(GetLE32(in + 24));
    m_compressed = static_cast<LONG>(GetLE32(in + 28));
}

ERRORCODE CGraphicRecord::Write(CStorageDevice* device)
{
    uint8_t info[kInfoSize];
    StoreInfo(info);
    ERRORCODE e = device->WriteSized(info, kInfoSize);
    if (e == ERRORCODE_None)
        e = device->WriteString(m_name);
    if (e == ERRORCODE_None)
        e = device->WriteString(m_file_reference);
    // Nothing in the data announces the reader's block. Read expects it because the stored kind
    // gives the record a reader, so a kind's registration is part of the layout.
    if (e == ERRORCODE_None && m_reader)
        e = m_reader->WriteStoredInfo(device);
    if (e == ERRORCODE_None && m_state == GRAPHIC_STATE_MASKED) {
        const int32_t size = GetMaskSize();
        std::vector<uint8_t> zeros;
        const uint8_t* bits = m_mask_bits;
        // The masked state promises GetMaskSize bytes to Read, so zeros stand in when no bits are
        // held.
        if (!bits) {
            zeros.assign(static_cast<size_t>(size), 0);
            bits = zeros.data();
        }
        if (size)
            e = device->WriteHuge(bits, static_cast<uint32_t>(size));
    }
    return e;
}

ERRORCODE CGraphicRecord::Read(CStorageDevice* device)
{
    // Starting from zeros gives the fields that a shorter stored block lacks a defined value.
    uint8_t info[kInfoSize] = {};
    ERRORCODE e = device->ReadSized(info, kInfoSize);
    if (e != ERRORCODE_None)
        return e;
    // This has to come first: the kind picks the reader created below, and width, height and state
    // decide whether a mask follows and how long it is.
    LoadInfo(info);
    FreeText(m_name);
    FreeText(m_file_reference);
    if ((e = device->ReadStringAlloc(&m_name)) != ERRORCODE_None)
        return e;
    if ((e = device->ReadStringAlloc(&m_file_reference)) != ERRORCODE_None)
        return e;
    if ((e = CreateReader(TRUE)) != ERRORCODE_None)
        return e;
    if (m_reader && (e = m_reader->ReadStoredInfo(device)) != ERRORCODE_None)
        return e;
    FreeMask();
    if (m_state == GRAPHIC_STATE_MASKED) {
        const int32_t size = GetMaskSize();
        m_mask_bits = size ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr;
        if (!m_mask_bits) {
            // Without memory for the mask the picture still draws, unmasked; a mask that
            // cannot have a size is dropped alike.
            m_state = GRAPHIC_STATE_EXAMINED;
            // The mask's bytes are skipped, so the device ends up at the same place as after a
            // full read.
            if (size && (e = device->Seek(size, 1)) != ERRORCODE_None)
                return e;
        } else if ((e = device->ReadHuge(m_mask_bits, static_cast<uint32_t>(size))) != ERRORCODE_None) {
            // A mask read in part is dropped before the error goes back.
            FreeMask();
            return e;
        }
    }
    // A record stored while its file was being located comes back as an examined one.
    if (m_state == GRAPHIC_STATE_LOCATING)
        m_state = GRAPHIC_STATE_EXAMINED;
    return ERRORCODE_None;
}

// Counts what Write puts out, including the 2 bytes of length in front of the info block. Anything
// added to Write has to be added here too.
LONG CGraphicRecord::GetStoredSize(CStorageDevice* device)
{
    LONG size = 2 + kInfoSize + device->SizeOfString(m_name) + device->SizeOfString(m_file_reference);
    if (m_reader)
        size += m_reader->GetStoredInfoSize();
    if (m_state == GRAPHIC_STATE_MASKED)
        size += GetMaskSize();
    return size;
}

ERRORCODE CGraphicRecord::SetName(const char* text) { return ReplaceText(m_name, text); }

ERRORCODE CGraphicRecord::SetFileReference(const char* text) { return ReplaceText(m_file_reference, text); }

// Takes a private copy of GetMaskSize bytes, so width and height must be set first and bits must
// be at least that long. The state is not touched here, and Write stores a mask in the masked
// state only. When memory runs out the old mask stays.
ERRORCODE CGraphicRecord::SetMaskBits(const uint8_t* bits)
{
    if (!bits) {
        FreeMask();
        return ERRORCODE_None;
    }
    const int32_t size = GetMaskSize();
    if (size <= 0)
        return ERRORCODE_OutsideLimits;
    auto* copy = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (!copy)
        return ERRORCODE_OutOfMemory;
    std::memcpy(copy, bits, static_cast<size_t>(size));
    FreeMask();
    m_mask_bits = copy;
    return ERRORCODE_None;
}

// The sizes are checked before a field changes, so a refused size leaves the record as it was.
// They arrive as int32_t so that a side too large can be refused before it is cut to int16_t.
ERRORCODE CGraphicRecord::SetExamined(int32_t width, int32_t height, int16_t xResolution, int16_t yResolution)
{
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return ERRORCODE_TypeOutOfRange;
    m_width = static_cast<int16_t>(width);
    m_height = static_cast<int16_t>(height);
    m_x_resolution = xResolution;
    m_y_resolution = yResolution;
    m_state = GRAPHIC_STATE_EXAMINED;
    return ERRORCODE_None;
}

// ---- Kinds ----

int16_t CGraphicRecord::GraphicKindFromExtension(const char* fileReference)
{
    const std::string name = NamingPart(fileReference);
    const size_t n = name.size();
    // The name needs a character, a dot and three letters. "A.BMP" has five characters with the
    // dot at index 1 and passes; "A.JPEG" has J at the tested index 2 and gives 0.
    if (n < 5 || name[n - 4] != '.')
        return 0;
    char ext[4] = {};
    for (int i = 0; i < 3; ++i)
        ext[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n - 3 + static_cast<size_t>(i)])));
    for (const ExtensionKind& entry : kExtensions)
        if (std::memcmp(entry.extension, ext, 3) == 0)
            return entry.kind;
    return 0;
}

// Answers a kind, 0 for none, or an error code; SetFromImportInfo takes negative values as errors.
// A known signature outranks the extension, which is consulted last. Without a device the named
// file is opened here and closed again.
int16_t CGraphicRecord::GraphicKindFromContent(const char* fileReference, CStorageDevice* device)
{
    CBufferedStorageFile file;
    ERRORCODE e = ERRORCODE_None;
    if (!device) {
        file.SetOpenMode(0);
        if ((e = file.SetName(fileReference ? fileReference : "")) != ERRORCODE_None)
            return e;
        device = &file;
    }
    int32_t saved = 0;
    uint8_t head[16] = {};
    e = device->Tell(&saved);
    if (e == ERRORCODE_None)
        e = device->Seek(0, 0);
    // No count is asked for, so a device that reports short reads, as CByteBlockDevice does, makes
    // a file of less than 16 bytes an error and not a kind.
    if (e == ERRORCODE_None)
        e = device->Read(head, sizeof head);
    // The position is put back even after a failed read, since the device may belong to the
    // caller. An earlier error takes precedence over one from this seek.
    const ERRORCODE restore = device->Seek(saved, 0);
    if (device == &file)
        file.Close();
    if (e == ERRORCODE_None)
        e = restore;
    if (e != ERRORCODE_None)
        return e;
    // With this signature but another value in byte 9 the answer is 0 at once, without a look at
    // the extension.
    if (head[0] == 0xFF && head[1] == 'W' && head[2] == 'P' && head[3] == 'C')
        return head[9] == 0x16 ? GRAPHIC_WPG : 0;
    if ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))
        return GRAPHIC_TIFF;
    if (head[0] == 'G' && head[1] == 'I' && head[2] == 'F')
        return GRAPHIC_GIF;
    if (head[0] == 'B' && head[1] == 'M')
        return GRAPHIC_BMP;
    // Read as little-endian, so the file starts with the bytes D7 CD C6 9A. A metafile that starts
    // otherwise can still be recognised by its extension.
    if (GetLE32(head) == 0x9AC6CDD7u)
        return GRAPHIC_WMF;
    // The signature contains a zero byte, which would end a string comparison early, hence memcmp
    // over six bytes.
    if (std::memcmp(head, "8BPS\0\1", 6) == 0)
        return GRAPHIC_PSD;
    return GraphicKindFromExtension(fileReference);
}

// Replaces the reader by one for the current kind, so m_graphic_kind must be set before the call.
// For stored data an unregistered kind is accepted and leaves no reader, which lets the record
// load; an import gets ERRORCODE_TypeOutOfRange instead.
ERRORCODE CGraphicRecord::CreateReader(BOOL forStoredData)
{
    delete m_reader;
    m_reader = nullptr;
    GraphicReaderFactory factory = GetGraphicReaderFactory(m_graphic_kind);
    if (!factory)
        return forStoredData ? ERRORCODE_None : ERRORCODE_TypeOutOfRange;
    m_reader = factory(this);
    return m_reader ? ERRORCODE_None : ERRORCODE_OutOfMemory;
}

// ---- Files ----

ERRORCODE CGraphicRecord::OpenFile(BOOL refresh, CStorageFile* file)
{
    if (m_embedded) {
        ERRORCODE e = ERRORCODE_None;
        CDatabaseRecord* record = m_database->LockRecord(m_embedded, &e, kFileDataType, TRUE);
        if (auto* data = dynamic_cast<CFileDataRecord*>(record)) {
            if (data->OpenSubfile(file, TRUE) == ERRORCODE_None)
                return ERRORCODE_None;
        } else if (record) {
            ReleaseRecordReadOnly(record);
        }
        // A copy that cannot be opened leaves the file itself to try.
    }
    if (GetProgramGraphicCache()) {
        // The first lookup may miss; Insert then adds the file and the second round looks again.
        // Another error or a failed Insert falls through to opening the file directly.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const ERRORCODE e = GetProgramGraphicCache()->Lookup(m_file_reference, file);
            // A graphic found in the cache is refreshed once, since RefreshInfo sets m_refreshed.
            // The direct open at the end does not look at that flag and refreshes each time it is
            // asked to.
            if (e == ERRORCODE_None)
                return refresh && !m_refreshed ? RefreshInfo(TRUE) : ERRORCODE_None;
            if (e != ERRORCODE_NotFound || GetProgramGraphicCache()->Insert(m_file_reference) != ERRORCODE_None)
                break;
        }
    }
    file->SetOpenMode(0);
    ERRORCODE e = file->SetName(m_file_reference ? m_file_reference : "");
    if (e != ERRORCODE_None)
        return e;
    return refresh ? RefreshInfo(TRUE) : ERRORCODE_None;
}

void CGraphicRecord::UpdateFileStamp(int32_t stamp)
{
    // A stamp of 0 means that the caller has none and wants it looked up.
    if (stamp == 0)
        stamp = GetGraphicFileStamp(m_file_reference);
    // The record is marked changed only for a different stamp, so looking at an unchanged file
    // does not make the document need saving.
    if (stamp != 0 && stamp != m_stamp) {
        m_stamp = stamp;
        MarkRecordChanged(this);
    }
}

ERRORCODE CGraphicRecord::RefreshInfo(BOOL checkStamp)
{
    m_refreshed = TRUE;
    // With a copy kept in the document, later changes to the file outside do not matter.
    if (m_embedded || m_compressed)
        return ERRORCODE_None;
    if (checkStamp) {
        const int32_t before = m_stamp;
        UpdateFileStamp(0);
        // An equal stamp is taken as an unchanged file, which saves the examination.
        if (m_stamp == before)
            return ERRORCODE_None;
    }
    return m_reader ? m_reader->Examine(nullptr) : ERRORCODE_None;
}

// ---- Import ----

ERRORCODE CGraphicRecord::SetFromImportInfo(const CGraphicImportInfo* info)
{
    // The old texts and reader go first, so a failure further down leaves the record without them.
    // CreateGraphicRecord deletes the record in that case, and LocateMissingGraphic asks its
    // handler again.
    FreeText(m_name);
    FreeText(m_file_reference);
    delete m_reader;
    m_reader = nullptr;
    if (!info)
        return ERRORCODE_Unexpected;
    ERRORCODE e = ERRORCODE_None;
    m_file_reference = DuplicateName(info->m_fileName ? info->m_fileName : "", &e);
    if (!m_file_reference)
        return e ? e : ERRORCODE_OutOfMemory;
    if (info->m_virtual_name && *info->m_virtual_name) {
        e = SetName(info->m_virtual_name);
    } else {
        const std::string part = NamingPart(m_file_reference);
        // The display name is the last component of the path: "C:\ART\A.BMP" gives "A.BMP".
        // "C:A.BMP" has no slash, so the drive's two characters are skipped instead.
        size_t start = part.find_last_of("\\/");
        start = start == std::string::npos ? 0 : start + 1;
        if (start == 0 && part.size() >= 2 && part[1] == ':')
            start = 2;
        e = SetName(part.c_str() + start);
    }
    if (e != ERRORCODE_None)
        return e;
    // Without a file name the image must be a bitmap in memory. Its header gives the size, both
    // resolutions are set to 200, and no reader is created.
    if (!info->m_fileName) {
        if (!info->m_dib)
            return ERRORCODE_Unexpected;
        m_graphic_kind = GRAPHIC_BITMAP;
        m_state = GRAPHIC_STATE_IN_MEMORY;
        m_width = static_cast<int16_t>(info->m_dib->biWidth);
        m_height = static_cast<int16_t>(info->m_dib->biHeight);
        m_x_resolution = m_y_resolution = 200;
        m_bitmap = info->m_dib;
        return ERRORCODE_None;
    }
    // Negative values are error codes. A kind of 0 passes this test and is refused by CreateReader
    // unless a reader is registered for 0.
    const int16_t kind = GraphicKindFromContent(m_file_reference, info->m_device);
    if (kind < 0)
        return kind;
    m_graphic_kind = kind;
    if ((e = CreateReader(FALSE)) != ERRORCODE_None)
        return e;
    e = m_reader->Examine(info);
    // The stamp belongs to the named file, so it is left alone when the data came from an open
    // device.
    if (!info->m_device)
        UpdateFileStamp(0);
    // A GRAPHIC_PHOTOCD import ends here, before the options for copies and caching are looked at.
    if (e != ERRORCODE_None || m_graphic_kind == GRAPHIC_PHOTOCD)
        return e;
    // The options exclude each other in this order: compressing wins over embedding, and the cache
    // is filled only when neither was asked for.
    if (info->m_compress)
        return BuildCompressedImage(info->m_device);
    if (info->m_embed)
        return EmbedFileCopy(info->m_device);
    if (info->m_flags && GetProgramGraphicCache())
        GetProgramGraphicCache()->Insert(m_file_reference);
    return ERRORCODE_None;
}

// ---- Creation ----

ERRORCODE CreateGraphicRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                              CDatabaseRecord** record)
{
    *record = nullptr;
    auto* graphic = new (std::nothrow) CGraphicRecord(number, database, type, slot, argument);
    if (!graphic)
        return ERRORCODE_OutOfMemory;
    // A nonzero argument is the address of a CGraphicImportInfo; with 0 the record comes back
    // without a graphic. The new record is handed out only once the import has succeeded.
    if (argument) {
        const ERRORCODE e = graphic->SetFromImportInfo(reinterpret_cast<const CGraphicImportInfo*>(argument));
        if (e != ERRORCODE_None) {
            delete graphic;
            return e;
        }
    }
    *record = graphic;
    return ERRORCODE_None;
}

void RegisterGraphicRecordType()
{
    CDocumentDatabase::SetDefaultRecordCreator(CGraphicRecord::kType, &CreateGraphicRecord);
}

// ---- Copies kept in the document ----

void CGraphicRecord::OnDelete()
{
    // The file-data copies go together with the record. An m_owned number is followed only in the
    // owner state.
    if (m_embedded)
        m_database->DeleteRecordByNumber(m_embedded, kFileDataType);
    if (m_compressed)
        m_database->DeleteRecordByNumber(m_compressed, kFileDataType);
    if (m_state == GRAPHIC_STATE_OWNER && m_owned)
        m_database->DeleteRecordByNumber(m_owned);
    // With the numbers cleared, a second call deletes nothing.
    m_embedded = m_compressed = m_owned = 0;
}

ERRORCODE CGraphicRecord::EmbedFileCopy(CStorageDevice* device)
{
    if (m_graphic_kind == GRAPHIC_PHOTOCD)
        return ERRORCODE_None;
    // The old copy goes before the new one is made. The change is marked at once because the
    // stored number is no longer valid even if the new copy fails.
    if (m_embedded) {
        m_database->DeleteRecordByNumber(m_embedded, kFileDataType);
        m_embedded = 0;
        MarkRecordChanged(this);
    }
    ERRORCODE e;
    if (device) {
        e = NewFileData(m_database, device, &m_embedded);
    } else {
        // The record copies the named file itself.
        CDatabaseRecord* record = nullptr;
        e = m_database->NewRecord(kFileDataType, reinterpret_cast<LPARAM>(m_file_reference), &record);
        // NewRecord may report success and still give no record; the database's last error then
        // supplies the reason, with ERRORCODE_Unexpected when there is none.
        if (e == ERRORCODE_None && !record)
            e = m_database->m_lastError ? m_database->m_lastError : ERRORCODE_Unexpected;
        if (e == ERRORCODE_None) {
            m_embedded = record->GetNumber();
            ReleaseRecord(record, TRUE);
        }
    }
    if (e != ERRORCODE_None)
        return e;
    MarkRecordChanged(this);
    return ERRORCODE_None;
}

// Asks the document's handler for a replacement until one imports without an error or the handler
// answers 0. The result is a render error in either case, so whether a file was found shows in the
// record's fields and not in the return value. A database that is not a document skips the asking.
CRenderResult* CGraphicRecord::LocateMissingGraphic(CDocumentObject*)
{
    MarkRecordChanged(this);
    m_state = GRAPHIC_STATE_LOCATING;
    auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
    // Declared outside the loop, so what the handler stores in it is still there when it is asked
    // again.
    WORD flags = 0;
    while (document) {
        CGraphicImportInfo info;
        info.m_fileName = nullptr;
        const LONG answer =
            document->HandleMissingGraphic(this, reinterpret_cast<LPARAM>(&info), reinterpret_cast<LPARAM>(&flags));
        if (!answer)
            break;
        // The handler fills the two strings from the program's heap; they are ours to free.
        const ERRORCODE e = SetFromImportInfo(&info);
        ProgramFree(const_cast<char*>(info.m_fileName));
        ProgramFree(const_cast<char*>(info.m_virtual_name));
        if (e == ERRORCODE_None)
            break;
    }
    return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(ERRORCODE_NoName));
}

ERRORCODE CGraphicRecord::CopyFrom(CDatabaseRecord* sourceRecord)
{
    auto* source = dynamic_cast<CGraphicRecord*>(sourceRecord);
    if (!source)
        return ERRORCODE_WrongType;
    ERRORCODE e = ERRORCODE_None;
    FreeText(m_name);
    FreeText(m_file_reference);
    if ((source->m_name && !(m_name = DuplicateName(source->m_name, &e))) ||
        (source->m_file_reference && !(m_file_reference = DuplicateName(source->m_file_reference, &e))))
        return e ? e : ERRORCODE_OutOfMemory;
    // The info block carries kind, size, state and the numbers of the copies over in one step; the
    // fields that cannot be taken as they are get corrected below.
    uint8_t info[kInfoSize];
    source->StoreInfo(info);
    LoadInfo(info);
    // The source's count tells of its own users; the copy starts with one.
    m_useCount = 1;
    FreeMask();
    // The mask bits are not copied, so the masked state cannot stand.
    if (m_state == GRAPHIC_STATE_MASKED)
        m_state = GRAPHIC_STATE_EXAMINED;
    // The copies the source keeps travel with it into this database.
    CRecordDatabase* from = source->m_database;
    // Record numbers have a meaning only within their own database, so the copies are duplicated
    // into this one. A duplicate that fails with a negative number becomes 0, and the graphic then
    // counts as having no such copy.
    if (from != m_database) {
        ERRORCODE ignored = ERRORCODE_None;
        m_embedded = source->m_embedded ? from->DuplicateRecord(source->m_embedded, m_database, &ignored) : 0;
        m_compressed = source->m_compressed ? from->DuplicateRecord(source->m_compressed, m_database, &ignored) : 0;
        if (m_embedded < 0)
            m_embedded = 0;
        if (m_compressed < 0)
            m_compressed = 0;
        // The owned record is not duplicated, so both its number and the state that refers to it
        // are given up.
        m_owned = 0;
        if (m_state == GRAPHIC_STATE_OWNER)
            m_state = GRAPHIC_STATE_EXAMINED;
    }
    if ((e = CreateReader(TRUE)) != ERRORCODE_None || !m_reader)
        return e;
    m_stamp = source->m_stamp;
    if (source->m_embedded || source->m_compressed) {
        // The document carries the image: the facts travel as they are, and the original
        // file, which may be gone, is not needed.
        if (!source->m_reader)
            return ERRORCODE_None;
        // The facts pass from one reader to the other in their stored form, through a block in
        // memory that is rewound between writing and reading.
        CByteBlockDevice block;
        if ((e = source->m_reader->WriteStoredInfo(&block)) == ERRORCODE_None &&
            (e = block.Seek(0, 0)) == ERRORCODE_None)
            e = m_reader->ReadStoredInfo(&block);
        return e;
    }
    CStorageFile file;
    // Without a copy in the source, the new reader has to examine the file itself. FALSE keeps
    // OpenFile from refreshing the info, as the examination follows here with the opened file as
    // its device.
    e = OpenFile(FALSE, &file);
    if (e == ERRORCODE_None) {
        CGraphicImportInfo import;
        import.m_fileName = m_file_reference;
        import.m_device = &file;
        e = m_reader->Examine(&import);
        file.Close();
    }
    m_stamp = source->m_stamp;
    return e;
}

// Creates a source and asks it for the image's layout. The source stays in the caller's pointer
// even when QueryInfo fails, and a kind that yields no source is reported as
// ERRORCODE_TypeOutOfRange.
ERRORCODE CGraphicRecord::QueriedSource(BOOL useCompressed, CStorageDevice* device,
                                        std::unique_ptr<CImageSource>* source, CImageInfo* info)
{
    source->reset(CreateImageSource(useCompressed, device));
    if (!*source)
        return ERRORCODE_TypeOutOfRange;
    return (*source)->QueryInfo(info);
}

// The caller owns the result, which is null when the kind has no source factory. A compressed copy
// that cannot be opened falls back to the source of the graphic's own format.
CImageSource* CGraphicRecord::CreateImageSource(BOOL useCompressed, CStorageDevice* device)
{
    if (useCompressed && m_compressed) {
        if (CImageSource* stored = CreateStoredImageSource(this))
            return stored;
    }
    ImageSourceFactory factory = GetImageSourceFactory(m_graphic_kind);
    return factory ? factory(this, device) : nullptr;
}

// Packs the rows into compressed strips behind a header with a table of offsets and keeps the
// block as a file-data record. An existing compressed image is left as it is. The source is
// created with useCompressed FALSE, so the rows come from the graphic's own format.
ERRORCODE CGraphicRecord::BuildCompressedImage(CStorageDevice* device)
{
    if (m_compressed)
        return ERRORCODE_None;
    std::unique_ptr<CImageSource> source;
    CImageInfo info;
    ERRORCODE e = QueriedSource(FALSE, device, &source, &info);
    if (e != ERRORCODE_None)
        return e;
    // Kind 2 is the one ExportAsBmp writes as colour without a palette; other kinds are refused.
    // The size tests also keep the divisions below from dividing by zero.
    if (info.m_kind != 2 || info.m_height <= 0 || info.m_row_bytes <= 0)
        return ERRORCODE_TypeOutOfRange;
    const uint32_t rowBytes = static_cast<uint32_t>(info.m_row_bytes);
    const uint32_t height = static_cast<uint32_t>(info.m_height);
    // A strip holds at most 48000 bytes unless a single row is wider. For 100 rows of 3000 bytes
    // that gives 16 rows a strip and (100 + 15) / 16 = 7 strips, the last one with 4 rows.
    uint32_t rowsPerStrip = height;
    if (static_cast<uint64_t>(rowBytes) * height > 48000)
        rowsPerStrip = std::max<uint32_t>(1, 48000 / rowBytes);  // a row wider than a strip: a row a strip
    const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const uint32_t stripBytes = rowsPerStrip * rowBytes;
    if ((e = source->BeginRead(nullptr)) != ERRORCODE_None)
        return e;

    CByteBlockDevice block;
    // The table starts at byte 40 and has one entry more than there are strips, so strip s lies
    // between entries s and s + 1. Three strips make a header of 44 + 12 = 56 bytes, and the first
    // entry is 56.
    std::vector<uint8_t> header(44 + 4 * static_cast<size_t>(strips), 0);
    PutLE32(header.data(), strips);
    PutLE32(header.data() + 4, rowsPerStrip);
    PutLE32(header.data() + 8, stripBytes);
    header[12] = 1;
    info.Store(header.data() + 14);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(stripBytes);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    uint32_t offset = static_cast<uint32_t>(header.size());
    PutLE32(header.data() + 40, offset);
    // This first write reserves the header's place. The offsets become known strip by strip, and
    // the finished header is written over it after the loop.
    e = block.WriteHuge(header.data(), static_cast<uint32_t>(header.size()));
    CCompressionMonitor monitor;
    for (uint32_t s = 0; s < strips && e == ERRORCODE_None; ++s) {
        const uint32_t first = s * rowsPerStrip;
        const uint32_t rows = std::min(rowsPerStrip, height - first);
        if ((e = source->ReadRows(static_cast<int32_t>(first), buffer.data(), static_cast<int32_t>(rows))) !=
            ERRORCODE_None)
            break;
        void* packed = nullptr;
        uint32_t packedSize = 0;
        if (!CompressBlock(buffer.data(), rows * rowBytes, &packed, &packedSize, InitCompressionMonitor(&monitor))) {
            e = ERRORCODE_OutOfMemory;
            break;
        }
        e = block.WriteHuge(packed, packedSize);
        // The packed memory is released before the result of the write is looked at, so a failed
        // write does not leak it.
        FreeGlobalPointer(packed);
        offset += packedSize;
        PutLE32(header.data() + 44 + 4 * s, offset);
    }
    // Reached after a break as well, so the reading begun above is ended before an error is
    // returned.
    source->EndRead();
    if (e != ERRORCODE_None)
        return e;
    // The first seek goes back to the reserved header; the second rewinds the block before it is
    // taken over as a whole.
    if ((e = block.Seek(0, 0)) != ERRORCODE_None ||
        (e = block.WriteHuge(header.data(), static_cast<uint32_t>(header.size()))) != ERRORCODE_None ||
        (e = block.Seek(0, 0)) != ERRORCODE_None)
        return e;
    if ((e = NewFileData(m_database, &block, &m_compressed)) != ERRORCODE_None)
        return e;
    MarkRecordChanged(this);
    return ERRORCODE_None;
}

// Puts the whole picture together in memory and writes to the device only after the last row was
// read, so a failing source leaves the device untouched. The compressed copy is used when there is
// one.
ERRORCODE CGraphicRecord::ExportAsBmp(CStorageDevice* device)
{
    std::unique_ptr<CImageSource> source;
    CImageInfo info;
    ERRORCODE e = QueriedSource(TRUE, nullptr, &source, &info);
    if (e != ERRORCODE_None)
        return e;
    const bool rgb = info.m_kind == 2;
    const int entries = rgb ? 0 : info.m_palette_entries;
    std::vector<uint8_t> rgbPalette(3 * 256, 0);
    CImagePalette palette;
    if (!rgb) {
        palette.m_entries = rgbPalette.data();
        palette.m_count = static_cast<int16_t>(entries);
    }
    if ((e = source->BeginRead(rgb ? nullptr : &palette)) != ERRORCODE_None)
        return e;
    // A source may leave the palette unfilled; a default one is then made from the image's layout.
    if (!rgb && !palette.m_filled)
        MakeDefaultPalette(info, &palette);
    // Less than 8 bits a pixel is written as an 8-bit image. Otherwise the planes are multiplied
    // in: 8 bits in 3 planes make 24.
    const int bits = info.m_bits < 8 ? 8 : info.m_bits * info.m_planes;
    const int32_t width = info.m_width, height = info.m_height;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and get a
    // stride of 16.
    const uint32_t stride = static_cast<uint32_t>(((width * bits + 7) / 8 + 3) & ~3);
    // File header, info header and 4 bytes for each palette entry: 256 entries put the pixels at
    // 54 + 1024 = 1078.
    const uint32_t bitsOffset = 14 + 40 + 4 * static_cast<uint32_t>(entries);
    // Added up in 64 bits, so that a picture too large is noticed before the sizes are cut to the
    // header's 32-bit fields.
    const uint64_t fileSize = bitsOffset + static_cast<uint64_t>(stride) * static_cast<uint32_t>(height);
    if (fileSize > 0x7FFFFFFF)
        return ERRORCODE_OutOfMemory;
    uint8_t head[54] = {'B', 'M'};
    PutLE32(head + 2, static_cast<uint32_t>(fileSize));
    PutLE32(head + 10, bitsOffset);
    PutLE32(head + 14, 40);
    PutLE32(head + 18, static_cast<uint32_t>(width));
    PutLE32(head + 22, static_cast<uint32_t>(height));
    PutLE16(head + 26, 1);
    PutLE16(head + 28, static_cast<uint16_t>(bits));
    PutLE32(head + 34, stride * static_cast<uint32_t>(height));
    std::vector<uint8_t> table(4 * static_cast<size_t>(entries), 0);
    for (int i = 0; i < entries; ++i) {
        // The palette has red first, while a BMP table wants blue, green, red and a zero byte; the
        // fourth byte keeps the zero it was created with.
        table[static_cast<size_t>(i) * 4] = rgbPalette[static_cast<size_t>(i) * 3 + 2];
        table[static_cast<size_t>(i) * 4 + 1] = rgbPalette[static_cast<size_t>(i) * 3 + 1];
        table[static_cast<size_t>(i) * 4 + 2] = rgbPalette[static_cast<size_t>(i) * 3];
    }
    std::vector<uint8_t> image, row;
    try {
        image.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
        row.assign((static_cast<size_t>(info.m_row_bytes) + 3) & ~size_t{3}, 0);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    // The smaller of the two lengths, so the copy neither reads past the source's row nor writes
    // past the output's.
    const size_t copy = std::min<size_t>(static_cast<size_t>(info.m_row_bytes), stride);
    for (int32_t y = 0; y < height; ++y) {
        if ((e = source->ReadRows(y, row.data(), 1)) != ERRORCODE_None)
            return e;
        // A positive height in the header means that the bottom row comes first. Rows of a
        // bottom-up source keep their index; otherwise row 0 of 100 goes to place 99.
        uint8_t* out = image.data() + static_cast<size_t>(info.m_bottom_up ? y : height - 1 - y) * stride;
        // Red at offset 0 is the reverse of the BMP order, so the outer two bytes of each pixel
        // change places. Other rows are copied as they are.
        if (rgb && info.m_red_offset == 0) {
            for (int32_t x = 0; x < width; ++x) {
                out[x * 3] = row[static_cast<size_t>(x) * 3 + 2];
                out[x * 3 + 1] = row[static_cast<size_t>(x) * 3 + 1];
                out[x * 3 + 2] = row[static_cast<size_t>(x) * 3];
            }
        } else {
            std::memcpy(out, row.data(), copy);
        }
    }
    source->EndRead();
    if ((e = device->WriteHuge(head, sizeof head)) == ERRORCODE_None && !table.empty())
        e = device->WriteHuge(table.data(), static_cast<uint32_t>(table.size()));
    if (e == ERRORCODE_None)
        e = device->WriteHuge(image.data(), static_cast<uint32_t>(image.size()));
    return e;
}
