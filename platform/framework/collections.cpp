/*
 * Defines the run-time class data of the concrete collections and the non-template helpers their
 * templates call: the bad-index exception and the key hashes, which Map reduces modulo its number
 * of buckets.
 */
#include "platform/framework/collections.h"

IMPLEMENT_DYNAMIC(CByteArray, CObject)
IMPLEMENT_DYNAMIC(CWordArray, CObject)
IMPLEMENT_DYNAMIC(CDWordArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_DYNAMIC(CObList, CObject)
IMPLEMENT_DYNAMIC(CStringList, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToOb, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToOb, CObject)
IMPLEMENT_DYNAMIC(CMapStringToString, CObject)

namespace afx_detail {

void ThrowBadIndex() { AfxThrowNotSupportedException(); }

// 16-bit hashes, as the platform's UINT computed them.
UINT HashKey(WORD key) { return static_cast<UINT>(key >> 4); }

UINT HashKey(const void* key) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4); }

// A null key hashes to 0, like an empty string. AB gives 65 * 33 + 66 = 2211, which is bucket 1 of
// 17.
UINT HashKey(LPCSTR key)
{
    UINT hash = 0;
    for (; key && *key; ++key)
        hash = static_cast<UINT>((hash << 5) + hash + static_cast<UINT>(static_cast<BYTE>(*key)));
    return hash;
}

}  // namespace afx_detail
