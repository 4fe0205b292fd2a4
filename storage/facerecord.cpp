#include "storage/facerecord.h"

#include "storage/byteorder.h"
#include "storage/memorymanager.h"
#include "storage/storagedevice.h"

CFaceRecord::CFaceRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{
}

CFaceRecord::~CFaceRecord() { ProgramFree(m_name); }

ERRORCODE CreateFaceRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                           CDatabaseRecord** record)
{
    auto* face = new (std::nothrow) CFaceRecord(number, database, type, slot, argument);
    *record = face;
    if (!face)
        return ERRORCODE_OutOfMemory;
    if (const char* name = reinterpret_cast<const char*>(argument)) {
        ERRORCODE error = 0;
        face->m_name = DuplicateName(name, &error);
        if (error) {
            delete face;
            *record = nullptr;
            return error;
        }
    }
    return 0;
}

ERRORCODE CFaceRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    char* name = nullptr;
    if (ERRORCODE error = device->ReadStringAlloc(&name))
        return error;
    m_firstUses = GetLong(block);
    m_secondUses = GetLong(block + 4);
    m_fontIndex = static_cast<int16_t>(GetWord(block + 8));
    ProgramFree(m_name);
    m_name = name;
    return 0;
}

ERRORCODE CFaceRecord::Write(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    PutLong(block, m_firstUses);
    PutLong(block + 4, m_secondUses);
    PutWord(block + 8, static_cast<WORD>(m_fontIndex));
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    return device->WriteString(m_name);
}

LONG CFaceRecord::GetStoredSize(CStorageDevice* device)
{
    return device->SizeOfSized(kBlockSize) + device->SizeOfString(m_name);
}

LONG CFaceRecord::AddRef(int16_t useKind)
{
    ::MarkRecordChanged(this);
    ++(useKind ? m_secondUses : m_firstUses);
    return m_firstUses + m_secondUses;
}

LONG CFaceRecord::Release(int16_t useKind)
{
    ::MarkRecordChanged(this);
    LONG& count = useKind ? m_secondUses : m_firstUses;
    if (count > 0)
        --count;
    return m_firstUses + m_secondUses;
}

ERRORCODE CFaceRecord::SetName(const char* text)
{
    ERRORCODE error = 0;
    char* copy = DuplicateName(text, &error);
    if (error)
        return error;
    ProgramFree(m_name);
    m_name = copy;
    ::MarkRecordChanged(this);
    return 0;
}
