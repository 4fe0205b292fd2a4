/*
 * Keeps merge fields and a merge selection as records and converts both to and from their stored
 * form. A field list owns its items through plain pointers; reading appends them one at a time,
 * and writing follows list order. The counted list holds its count in element 0 with the numbers
 * behind it. GetStoredSize has to make the same choices as Write, above all on an item's version.
 * Changes made through the list itself do not mark the record changed; AddField and RemoveField
 * do.
 */
#include "storage/fieldlist.h"

#include <cstring>

#include "platform/base/cp1252.h"
#include "storage/byteorder.h"
#include "storage/memorymanager.h"
#include "storage/namedrecord.h"
#include "storage/storagedevice.h"

// ---- one field -------------------------------------------------------------------------------------

ERRORCODE CSmartField::CopyFrom(const CSmartField& source)
{
    // Nothing is rolled back: when a text cannot be set, the members before it already hold the
    // source's values.
    m_flag = source.m_flag;
    m_reserved = source.m_reserved;
    if (ERRORCODE error = m_name.Set(source.m_name.Get()))
        return error;
    if (ERRORCODE error = m_secondText.Set(source.m_secondText.Get()))
        return error;
    return m_category.Set(source.m_category.Get());
}

ERRORCODE CSmartField::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    m_flag = static_cast<int16_t>(GetWord(block + kFlagOffset));
    m_id = static_cast<int16_t>(GetWord(block + kIdOffset));
    m_reserved = static_cast<int16_t>(GetWord(block + kReservedOffset));
    m_version = static_cast<int16_t>(GetWord(block + kVersionOffset));
    if (ERRORCODE error = m_name.Read(device))
        return error;
    if (ERRORCODE error = m_secondText.Read(device))
        return error;
    // Raising the version makes Write and GetStoredSize include the category set here; with
    // version 2 kept, it would be dropped on the next write.
    if (m_version == 2) {
        // Version 2 fields were all address fields; the category came with version 3.
        m_version = 3;
        return m_category.Set("Address");
    }
    if (m_version == 3)
        return m_category.Read(device);
    return m_category.Set(nullptr);
}

ERRORCODE CSmartField::Write(CStorageDevice* device) const
{
    BYTE block[kBlockSize];
    PutWord(block + kFlagOffset, static_cast<WORD>(m_flag));
    PutWord(block + kIdOffset, static_cast<WORD>(m_id));
    PutWord(block + kReservedOffset, static_cast<WORD>(m_reserved));
    PutWord(block + kVersionOffset, static_cast<WORD>(m_version));
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    if (ERRORCODE error = m_name.Write(device))
        return error;
    if (ERRORCODE error = m_secondText.Write(device))
        return error;
    // Read expects a category only behind version 3; a text too many or too few would shift the
    // items that follow.
    return m_version == 3 ? m_category.Write(device) : ERRORCODE_None;
}

LONG CSmartField::GetStoredSize(CStorageDevice* device) const
{
    LONG size = device->SizeOfSized(kBlockSize) + m_name.GetStoredSize(device) + m_secondText.GetStoredSize(device);
    if (m_version == 3)
        size += m_category.GetStoredSize(device);
    return size;
}

// ---- the list -----------------------------------------------------------------------------------------

CSmartField* CSmartFieldList::FindById(int16_t id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->m_id == id)
            return GetAt(i);
    return nullptr;
}

CSmartField* CSmartFieldList::FindByName(const char* name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (lstrcmp(GetAt(i)->m_name.Get(), name) == 0)
            return GetAt(i);
    return nullptr;
}

int16_t CSmartFieldList::NewId() const
{
    // The lowest gap wins: with ids 1, 2 and 4 in use the answer is 3, so the id of a removed
    // field is given out again. The counter is an int because an int16_t can never pass 0x7FFF and
    // the loop would not end.
    for (int id = 1; id <= 0x7FFF; ++id)
        if (!FindById(static_cast<int16_t>(id)))
            return static_cast<int16_t>(id);
    return 0;
}

CSmartField* CSmartFieldList::InsertAt(int index, const char* name, const char* secondText)
{
    if (CSmartField* existing = FindByName(name))
        return existing;
    const int16_t id = NewId();
    if (id == 0)
        return nullptr;
    auto* item = new (std::nothrow) CSmartField;
    if (!item)
        return nullptr;
    item->m_id = id;
    if (item->m_name.Set(name) || item->m_secondText.Set(secondText)) {
        delete item;
        return nullptr;
    }
    // An index outside the list appends: with three items, -1 and 7 both become 3. The array can
    // throw while growing, and the list does not own the item yet, so the handler deletes it.
    TRY { m_items.InsertAt(index < 0 || index > GetCount() ? GetCount() : index, item); }
    CATCH_ALL(e)
    {
        delete item;
        item = nullptr;
    }
    END_CATCH_ALL
    return item;
}

// Neither the name nor the id is checked for duplicates. If the array throws, the item still
// belongs to the caller, which has to delete it.
void CSmartFieldList::Append(CSmartField* item) { m_items.Add(item); }

void CSmartFieldList::RemoveByName(const char* name)
{
    for (int i = 0; i < GetCount(); ++i)
        if (lstrcmp(GetAt(i)->m_name.Get(), name) == 0) {
            RemoveAt(i);
            return;
        }
}

void CSmartFieldList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    delete GetAt(index);
    m_items.RemoveAt(index);
}

void CSmartFieldList::RemoveAll()
{
    for (int i = 0; i < GetCount(); ++i)
        delete GetAt(i);
    m_items.RemoveAll();
}

void CSmartFieldList::Copy(const CSmartFieldList& other)
{
    // The other list must not be this one, which would be emptied before anything is copied.
    RemoveAll();
    for (int i = 0; i < other.GetCount(); ++i) {
        const CSmartField* source = other.GetAt(i);
        auto* item = new (std::nothrow) CSmartField;
        if (!item)
            return;
        // Text names its fields by id, so the copy has to keep the same one; CopyFrom does not
        // carry it over.
        item->m_id = source->m_id;
        item->m_version = source->m_version;
        // Tells who owns the item: CopyFrom fails with a code and Append by throwing, and both
        // ways must reach the delete below.
        BOOL appended = FALSE;
        TRY
        {
            if (item->CopyFrom(*source) == 0) {
                Append(item);
                appended = TRUE;
            }
        }
        CATCH_ALL(e) {}
        END_CATCH_ALL
        if (!appended) {
            delete item;
            return;  // the copy ends quietly
        }
    }
}

// Fields are matched by name: id 3 in one list maps to id 1 in the other when that is where the
// same name stands.
int16_t CSmartFieldList::MapFieldId(int16_t id, const CSmartFieldList& from, CSmartFieldList& to)
{
    const CSmartField* source = from.FindById(id);
    if (!source)
        return 0;
    CSmartField* target = to.FindByName(source->m_name.Get());
    if (!target) {
        target = to.Add(source->m_name.Get(), "");
        if (!target)
            return 0;
        // Fills in the remaining members but keeps the id that Add found free in the target list.
        target->CopyFrom(*source);
    }
    return target->m_id;
}

// ---- field-list record -----------------------------------------------------------------------------

CSmartFieldListRecord::CSmartFieldListRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{}

ERRORCODE CSmartFieldListRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    const int16_t count = static_cast<int16_t>(GetWord(block + kCountOffset));
    m_reserved = static_cast<int16_t>(GetWord(block + kReservedOffset));
    m_version = static_cast<int16_t>(GetWord(block + kVersionOffset));
    // Checked before the old items go, so a refused count leaves the list as it was; a failure
    // later on leaves the items read so far.
    if (count < 0)
        return ERRORCODE_OutOfRange;
    m_list.RemoveAll();
    for (int16_t i = 0; i < count; ++i) {
        auto* item = new (std::nothrow) CSmartField;
        if (!item)
            return ERRORCODE_OutOfMemory;
        if (ERRORCODE error = item->Read(device)) {
            delete item;
            return error;
        }
        ERRORCODE error = 0;
        TRY { m_list.Append(item); }
        CATCH_ALL(e)
        {
            delete item;
            error = ErrorcodeFromException(e);
        }
        END_CATCH_ALL
        if (error)
            return error;
    }
    return 0;
}

ERRORCODE CSmartFieldListRecord::Write(CStorageDevice* device)
{
    m_version = 3;
    BYTE block[kBlockSize];
    PutWord(block + kCountOffset, static_cast<WORD>(m_list.GetCount()));
    PutWord(block + kReservedOffset, static_cast<WORD>(m_reserved));
    PutWord(block + kVersionOffset, static_cast<WORD>(m_version));
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        const CSmartField* item = m_list.GetAt(i);
        if (!item)
            return ERRORCODE_Unexpected;
        if (ERRORCODE error = item->Write(device))
            return error;
    }
    return 0;
}

LONG CSmartFieldListRecord::GetStoredSize(CStorageDevice* device)
{
    LONG size = device->SizeOfSized(kBlockSize);
    for (int i = 0; i < m_list.GetCount(); ++i)
        size += m_list.GetAt(i)->GetStoredSize(device);
    return size;
}

CSmartField* CSmartFieldListRecord::AddField(const char* name, const char* secondText)
{
    ::MarkRecordChanged(this);
    // The mark is set before the outcome is known, so the record counts as changed even when a
    // known name or null comes back.
    return m_list.Add(name, secondText);
}

void CSmartFieldListRecord::RemoveField(int index)
{
    ::MarkRecordChanged(this);
    // Deletes the item, so pointers to it from AddField or GetList end here.
    m_list.RemoveAt(index);
}

// ---- counted-list record ---------------------------------------------------------------------------

CCountedListRecord::CCountedListRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{}

ERRORCODE CCountedListRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    const int16_t n = static_cast<int16_t>(GetWord(block + kCountOffset));
    if (n < 0)
        return ERRORCODE_OutOfRange;
    // The largest n is 16382: (16382 + 1) * 4 = 65532 still fits 16 bits, while 16383 would give
    // 65536 and wrap to 0.
    if (n > kMaxNumbers)
        return ERRORCODE_Full;
    const uint16_t bytes = static_cast<uint16_t>((n + 1) * kNumberSize);
    std::vector<BYTE> data(bytes);
    if (ERRORCODE error = device->Read(data.data(), bytes))
        return error;
    if (ERRORCODE error = m_path.Read(device))
        return error;
    if (ERRORCODE error = m_fieldName.Read(device))
        return error;
    // Block values and numbers are taken over only after the last read succeeded; a failure before
    // this keeps the old numbers.
    m_reserved[0] = static_cast<int16_t>(GetWord(block + kReservedOffset));
    m_reserved[1] = static_cast<int16_t>(GetWord(block + kReservedOffset + 2));
    m_version = static_cast<int16_t>(GetWord(block + kVersionOffset));
    m_elements.assign(static_cast<size_t>(n) + 1, 0);
    for (LONG i = 1; i <= n; ++i)
        m_elements[static_cast<size_t>(i)] = GetLong(data.data() + kNumberSize * i);
    m_elements[0] = n;  // the count the block gives, whatever a damaged element 0 says
    return 0;
}

ERRORCODE CCountedListRecord::Write(CStorageDevice* device)
{
    const LONG n = GetCount();
    if (n > kMaxNumbers)
        return ERRORCODE_Full;
    // The vector is public, so element 0 is brought in line with its real length before it is
    // stored. The vector must never be empty: GetCount would be -1.
    m_elements[0] = n;
    m_version = 3;
    BYTE block[kBlockSize];
    PutWord(block + kCountOffset, static_cast<WORD>(n));
    PutWord(block + kReservedOffset, static_cast<WORD>(m_reserved[0]));
    PutWord(block + kReservedOffset + 2, static_cast<WORD>(m_reserved[1]));
    PutWord(block + kVersionOffset, static_cast<WORD>(m_version));
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    std::vector<BYTE> data(m_elements.size() * kNumberSize);
    for (size_t i = 0; i < m_elements.size(); ++i)
        PutLong(data.data() + kNumberSize * i, m_elements[i]);
    // These bytes have no length word of their own; Read works the length out from the block's
    // count.
    if (ERRORCODE error = device->Write(data.data(), static_cast<uint16_t>(data.size())))
        return error;
    if (ERRORCODE error = m_path.Write(device))
        return error;
    return m_fieldName.Write(device);
}

LONG CCountedListRecord::GetStoredSize(CStorageDevice* device)
{
    return device->SizeOfSized(kBlockSize) + 4 * static_cast<LONG>(m_elements.size()) + m_path.GetStoredSize(device) +
           m_fieldName.GetStoredSize(device);
}

ERRORCODE CCountedListRecord::SetNumbers(const LONG* numbers, LONG n)
{
    if (n < 0 || n > kMaxNumbers)
        return ERRORCODE_Full;
    ::MarkRecordChanged(this);
    // The source must not lie inside m_elements, which is overwritten here before the numbers are
    // copied. Numbers 7 and 9 end up as 2, 7, 9.
    m_elements.assign(static_cast<size_t>(n) + 1, 0);
    m_elements[0] = n;
    for (LONG i = 0; i < n; ++i)
        m_elements[static_cast<size_t>(i) + 1] = numbers[i];
    return 0;
}

void CCountedListRecord::Reset()
{
    ::MarkRecordChanged(this);
    m_elements.assign(1, 0);
}

void CCountedListRecord::RemoveAt(LONG index)
{
    // Find answers -1 for no match, so its result can be passed on unchecked.
    if (index == -1)
        return;
    if (index < 0 || index >= GetCount())
        return;
    ::MarkRecordChanged(this);
    // The extra 1 skips the count: RemoveAt(0) turns 2, 7, 9 into 2, 9, and element 0 then becomes
    // 1.
    m_elements.erase(m_elements.begin() + index + 1);
    m_elements[0] = GetCount();
}

LONG CCountedListRecord::Find(LONG number) const
{
    for (LONG i = 0; i < GetCount(); ++i)
        if (GetNumber(i) == number)
            return i;
    return -1;
}
