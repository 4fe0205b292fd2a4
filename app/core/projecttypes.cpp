/*
 * Turns project types into template resource ids and back through one table, whose ids must stay
 * distinct for the way back to find the right type.
 */
#include "app/core/projecttypes.h"

namespace {

// By project type, 1 to 14.
constexpr UINT kTemplateResources[PROJECT_LAST_TYPE] = {3, 4, 5, 6, 7, 8, 11, 13, 14, 12, 15, 9, 10, 16};

}  // namespace

UINT TemplateResourceOfProjectType(INT16 type) { return IsProjectType(type) ? kTemplateResources[type - 1] : 0; }

INT16 ProjectTypeOfTemplateResource(UINT id)
{
    for (INT16 type = PROJECT_FIRST_TYPE; type <= PROJECT_LAST_TYPE; ++type)
        if (kTemplateResources[type - 1] == id)
            return type;
    return 0;
}
