/*
 * Keeps one gallery list and one warp list for the whole program and fills each from files whose
 * paths the path manager resolves.
 */
#include "controls/definitions/shapelists.h"

#include "app/core/pathmanager.h"

CGalleryShapeList& GetGalleryShapeList()
{
    static CGalleryShapeList list;
    return list;
}

CWarpShapeList& GetWarpShapeList()
{
    static CWarpShapeList list;
    return list;
}

void LoadShapeFile()
{
    CGalleryShapeList& list = GetGalleryShapeList();
    // An empty list stands for not loaded, so a load that yields no shapes is tried again on the
    // next call.
    if (list.GetSize() != 0)
        return;
    char definition[CPathManager::kPath], compiled[CPathManager::kPath];
    GetPathManager().ResolvePath(kShapeFileName, definition, FALSE, FALSE, nullptr);
    GetPathManager().ResolvePath(kCompiledShapeFileName, compiled, FALSE, FALSE, nullptr);
    list.CompileShapeFile(definition, compiled);
}

void LoadWarpShapeFile()
{
    CWarpShapeList& list = GetWarpShapeList();
    if (list.GetSize() != 0)
        return;
    char path[CPathManager::kPath];
    GetPathManager().ResolvePath(kWarpShapeFileName, path, FALSE, FALSE, nullptr);
    list.ReadWarpShapes(path);
}
