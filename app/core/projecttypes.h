// The project types: kept in each document template, in the document's project description
// and in the application's new-project settings.
#pragma once

#include "platform/base/windef.h"

enum ProjectType : INT16 {
    PROJECT_POSTER = 1,
    PROJECT_CARD = 2,  // greeting card, quarter fold
    PROJECT_BANNER = 3,
    PROJECT_CALENDAR = 4,
    PROJECT_LABELS = 5,
    PROJECT_ENVELOPE = 6,
    PROJECT_BUSINESS_CARDS = 7,
    PROJECT_CERTIFICATE = 8,
    PROJECT_NOTE_CARD = 9,
    PROJECT_FAX_COVER = 10,
    PROJECT_STATIONERY = 11,
    PROJECT_NEWSLETTER = 12,
    PROJECT_BROCHURE = 13,
    PROJECT_HALF_FOLD_CARD = 14,
};

constexpr INT16 PROJECT_FIRST_TYPE = PROJECT_POSTER;
constexpr INT16 PROJECT_LAST_TYPE = PROJECT_HALF_FOLD_CARD;

constexpr bool IsProjectType(INT16 type) { return type >= PROJECT_FIRST_TYPE && type <= PROJECT_LAST_TYPE; }
// The resource id of a project type's document template (its strings, menu and icon), and
// back; 0 for what is not a project type or not such an id.
UINT TemplateResourceOfProjectType(INT16 type);
INT16 ProjectTypeOfTemplateResource(UINT id);

// The cards that have two fold variants (layout variant 1 or 2).
constexpr bool IsFoldedCardType(INT16 type)
{
    return type == PROJECT_CARD || type == PROJECT_NOTE_CARD || type == PROJECT_HALF_FOLD_CARD;
}
