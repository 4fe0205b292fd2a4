// File New: a new project of the type the new-project choices name, on the paper of their
// orientation.
#include "app/orvapp.h"

#include "app/docframe.h"

BOOL COrvApp::DoFileNew()
{
    CNewProjectSettings& settings = m_newProject;
    COrvDocTemplate* tpl = GetTemplate(settings.m_type);
    if (settings.m_pTemplate)
        tpl = static_cast<COrvDocTemplate*>(settings.m_pTemplate);
    if (!tpl)
        return FALSE;
    const INT16 type = tpl->m_projectType;
    // The page of the project is the paper of its orientation (labels, envelopes and
    // business cards keep the sheet their dialogs chose).
    if (type != PROJECT_CALENDAR && type != PROJECT_LABELS && type != PROJECT_ENVELOPE &&
        type != PROJECT_BUSINESS_CARDS)
        settings.m_sheetLayout = *GetPaperInfo(settings.m_paperIndex);
    // Brochures, business cards and half-fold cards lie across the sheet of the other
    // orientation; a half-fold card keeps it for the next File New.
    const BOOL turned = type == PROJECT_BROCHURE || type == PROJECT_BUSINESS_CARDS || type == PROJECT_HALF_FOLD_CARD;
    if (turned)
        settings.m_paperIndex = settings.m_paperIndex ? 0 : 1;
    CDocument* doc = tpl->OpenDocumentFile(nullptr, TRUE);
    if (turned && type != PROJECT_HALF_FOLD_CARD)
        settings.m_paperIndex = settings.m_paperIndex ? 0 : 1;
    return doc != nullptr;
}
