/*
 * Holds the program-wide cache pointer without owning it; replacing it deletes nothing.
 */
#include "storage/graphiccachebase.h"

namespace {

CGraphicCacheBase* g_cache = nullptr;

}  // namespace

CGraphicCacheBase* GetProgramGraphicCache() { return g_cache; }

void SetProgramGraphicCache(CGraphicCacheBase* cache) { g_cache = cache; }
