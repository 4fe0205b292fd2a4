/*
 * Turns values into short texts and sends them all through Output, which picks the file or the
 * debug output. Objects write a heading line and then their own Dump into the same context, so
 * nested dumps land in order.
 */
#include "platform/framework/dumpcontext.h"

#include <cstdio>
#include <cstring>

#include "platform/framework/cfile.h"
#include "platform/framework/object.h"
#include "platform/kernel/debug.h"

CDumpContext afxDump;

void CDumpContext::Output(LPCSTR lpsz)
{
    if (m_pFile)
        m_pFile->Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
    else
        OutputDebugString(lpsz);
}

CDumpContext& CDumpContext::operator<<(LPCSTR lpsz)
{
    Output(lpsz ? lpsz : "(NULL)");
    return *this;
}

CDumpContext& CDumpContext::operator<<(const void* lp)
{
    char text[24];
    std::snprintf(text, sizeof text, "$%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(lp)));
    Output(text);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject* pOb)
{
    if (pOb == nullptr)
        return *this << "NULL";
    return *this << *pOb;
}

CDumpContext& CDumpContext::operator<<(const CObject& ob)
{
    *this << "a " << ob.GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void*>(&ob) << "\n";
    ob.Dump(*this);
    return *this;
}

CDumpContext& CDumpContext::operator<<(char ch)
{
    char text[2] = {ch, '\0'};
    Output(text);
    return *this;
}

// Widening step by step to 32 bits makes a byte print as a number: 65 gives "65", not "A".
CDumpContext& CDumpContext::operator<<(BYTE by) { return *this << static_cast<uint16_t>(by); }

CDumpContext& CDumpContext::operator<<(int16_t n) { return *this << static_cast<int32_t>(n); }

CDumpContext& CDumpContext::operator<<(uint16_t w) { return *this << static_cast<uint32_t>(w); }

CDumpContext& CDumpContext::operator<<(int32_t n)
{
    // The longest value, -2147483648, takes 11 characters and the zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(n));
    Output(text);
    return *this;
}

CDumpContext& CDumpContext::operator<<(uint32_t dw)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(dw));
    Output(text);
    return *this;
}

void CDumpContext::HexDump(LPCSTR lpszLine, const BYTE* pby, int nBytes, int nWidth)
{
    // A width of zero or less would keep the outer loop from advancing.
    if (nWidth <= 0)
        nWidth = 16;
    for (int i = 0; i < nBytes; i += nWidth) {
        *this << lpszLine;
        // The second bound ends the last line early: 20 bytes at width 16 give lines of 16 and 4.
        for (int j = i; j < i + nWidth && j < nBytes; ++j) {
            // Holds a space, two digits and the zero.
            char text[4];
            std::snprintf(text, sizeof text, " %02X", pby[j]);
            Output(text);
        }
        Output("\n");
    }
}

void CDumpContext::Flush()
{
    if (m_pFile)
        m_pFile->Flush();
}
