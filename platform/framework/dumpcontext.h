// CDumpContext: diagnostic text of objects (CObject::Dump), written to a file or, by
// default, to the debug output. Numbers are written in decimal, pointers as "$" and
// hexadecimal digits.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"

class CFile;
class CObject;

class CDumpContext {
public:
    // pFile null: the debug output (OutputDebugString).
    explicit CDumpContext(CFile* pFile = nullptr) : m_pFile(pFile) {}
    CDumpContext(const CDumpContext&) = delete;
    CDumpContext& operator=(const CDumpContext&) = delete;

    // Nesting depth for the dumps of contained objects (0: the object alone).
    int GetDepth() const { return m_nDepth; }
    void SetDepth(int nNewDepth) { m_nDepth = nNewDepth; }

    CDumpContext& operator<<(LPCSTR lpsz);
    CDumpContext& operator<<(const void* lp);
    CDumpContext& operator<<(const CObject* pOb);
    CDumpContext& operator<<(const CObject& ob);
    CDumpContext& operator<<(char ch);
    CDumpContext& operator<<(BYTE by);
    CDumpContext& operator<<(int16_t n);
    CDumpContext& operator<<(uint16_t w);
    CDumpContext& operator<<(int32_t n);
    CDumpContext& operator<<(uint32_t dw);

    // Lines of nWidth bytes in hexadecimal, each preceded by lpszLine.
    void HexDump(LPCSTR lpszLine, const BYTE* pby, int nBytes, int nWidth);
    void Flush();

private:
    void Output(LPCSTR lpsz);

    CFile* m_pFile;
    int m_nDepth = 0;
};

// The program's dump context on the debug output.
extern CDumpContext afxDump;
