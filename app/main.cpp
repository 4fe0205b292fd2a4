// orv: the desktop-publishing program. So far the platform layer and the storage core
// exist: the program starts the layer, finds its resources and says the rest is not
// built yet.
#include "app/core/resourcestring.h"
#include "platform/kernel/dosfs.h"
#include "platform/resources/resource.h"
#include "platform/user/messagebox.h"

#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    EnsureDriveRootExists('C');

    HINSTANCE resources = LoadResourceLibrary("orvres.dll");
    if (!resources) {
        std::fprintf(stderr, "orv: %s\n", LastResourceLibraryError().c_str());
        MessageBox(HWND(), "Can't find resource DLL", nullptr, MB_OK | MB_ICONSTOP);
        return 1;
    }
    SetResourceLibrary(resources);

    MessageBox(HWND(), "The platform layer started. The application itself is not built yet.", "orv",
               MB_OK | MB_ICONINFORMATION);

    SetResourceLibrary(HINSTANCE());
    FreeResourceLibrary(resources);
    return 0;
}
