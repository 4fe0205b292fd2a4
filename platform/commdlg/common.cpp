// The shared pieces of the common dialogs.
#include "platform/commdlg/common.h"

#include "platform/kernel/memory.h"
#include "platform/resources/resource.h"
#include "platform/user/dialog.h"

#include <span>

namespace {

// Keeps the error code that CommDlgExtendedError answers, opens the bundle that the standard
// templates and strings come from, and chooses the template a dialog runs. ChooseTemplate hands
// its code back instead of storing it, so its caller must pass it on to SetExtendedError. There is
// one error slot for the process, and a later store replaces the earlier code.
DWORD& LastError()
{
    static DWORD error = 0;
    return error;
}

}  // namespace

DWORD CommDlgExtendedError() { return LastError(); }

namespace orv::commdlg {

void SetExtendedError(DWORD error) { LastError() = error; }

// A failed open is kept as well: the static is set once, so later calls answer null without
// another try.
HINSTANCE OwnBundle()
{
    // Opened once for the life of the process: dialogs and their strings come from it.
    static HINSTANCE bundle = LoadResourceLibrary("commdlg.res");
    return bundle;
}

std::string OwnString(UINT id)
{
    char buffer[512];
    HINSTANCE bundle = OwnBundle();
    if (!bundle || LoadString(bundle, id, buffer, sizeof buffer) <= 0)
        return {};
    return buffer;
}

std::string FormatWith(const std::string& format, const std::string& arg)
{
    std::string out = format;
    size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, arg);
    return out;
}

DWORD ChooseTemplate(bool byHandle, bool byName, HINSTANCE instance, LPCSTR name, WORD ownId, res::DialogTemplate& out,
                     HINSTANCE& from)
{
    if (byHandle) {
        HGLOBAL block(instance.value);
        auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
        if (!bytes)
            return CDERR_LOCKRESFAILURE;
        bool ok = res::DecodeDialogTemplate(std::span<const BYTE>(bytes, GlobalSize(block)), out);
        GlobalUnlock(block);
        // A block belongs to no library, so the dialog gets the layer's bundle as its instance.
        from = OwnBundle();
        return ok ? 0 : CDERR_LOADRESFAILURE;
    }
    if (byName) {
        if (!instance)
            return CDERR_NOHINSTANCE;
        if (!name)
            return CDERR_NOTEMPLATE;
        from = instance;
        return LoadDialogTemplate(instance, name, out) ? 0 : CDERR_FINDRESFAILURE;
    }
    from = OwnBundle();
    if (!from)
        return CDERR_LOADRESFAILURE;
    return LoadDialogTemplate(from, MAKEINTRESOURCE(ownId), out) ? 0 : CDERR_LOADRESFAILURE;
}

}  // namespace orv::commdlg
