// The record and page-object types of the layers above storage, registered once for the
// entry points that open documents.
#pragma once

#include "pageobjects/objecttypes.h"
#include "pageobjects/warprecord.h"

namespace fuzz {

inline void RegisterDocumentTypes()
{
    static const bool registered = [] {
        RegisterPageObjectTypes();
        RegisterWarpRecordType();
        return true;
    }();
    (void)registered;
}

}  // namespace fuzz
