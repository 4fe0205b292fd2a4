#include "app/document/documentcontext.h"

namespace {

WORD g_openFlags = 0;

}  // namespace

CDocumentContext& GetDocumentContext()
{
    static CDocumentContext context;
    return context;
}

WORD GetDocumentOpenFlags() { return g_openFlags; }

void SetDocumentOpenFlags(WORD flags) { g_openFlags = flags; }
