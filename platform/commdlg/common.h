// What the common dialogs share: the layer's own template bundle and its strings,
// template choice (own, by name from a library, or from a block), and hook calls.
#pragma once

#include "platform/commdlg/commdlg.h"
#include "platform/resources/bundle.h"

#include <string>

namespace orv::commdlg {

// The layer's bundle "commdlg.res"; null when it cannot be opened.
HINSTANCE OwnBundle();
// A string of the bundle ("" when missing).
std::string OwnString(UINT id);
// `format` with its one %s replaced by `arg`.
std::string FormatWith(const std::string& format, const std::string& arg);

// The template a dialog runs: from a block (byHandle: `instance` is the HGLOBAL), by
// name from `instance` (byName), or the bundle's `ownId`. 0 or the CDERR_ code.
DWORD ChooseTemplate(bool byHandle, bool byName, HINSTANCE instance, LPCSTR name, WORD ownId, res::DialogTemplate& out,
                     HINSTANCE& from);

// Answers the hook's verdict, 0 without a hook.
inline UINT CallHook(LPOFNHOOKPROC hook, HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return hook ? hook(dlg, msg, wParam, lParam) : 0;
}

}  // namespace orv::commdlg
