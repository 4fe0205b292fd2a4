/*
 * Keeps one context, built on the first call, and one word of open flags for the whole program;
 * the new-document choices read from that context fall back to 0 when none are set.
 */
#include "app/document/documentcontext.h"

#include "app/core/newprojectsettings.h"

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

int16_t NewPaperIndex()
{
    const CNewProjectSettings* chosen = GetDocumentContext().newProject;
    return chosen && chosen->m_paperIndex == 1 ? 1 : 0;
}

int16_t NewLayoutVariant()
{
    const CNewProjectSettings* chosen = GetDocumentContext().newProject;
    return chosen ? chosen->m_layoutVariant : 0;
}
