// Product texts, add-on mode and number formatting.
//
// Resource texts may hold the marker "@@" and one code character; the product-text
// object replaces the three characters by the product's text for that code ('T' is the
// product title, also the caption of the program's message boxes). Dialogs get the
// substitution on their caption and direct children as they open.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "winkit/dialogtexts.h"

#include <map>

class CProductTexts : public CDialogTexts {
public:
    // Starts with the built-in texts (at least 'T').
    CProductTexts();

    // The text of a code; an unknown code gives an empty text.
    CString GetText(char code) const;
    void SetText(char code, LPCSTR text);

    // The string by id (the fallback text when it is missing) with the codes replaced.
    CString& LoadString(UINT id, CString& text) const;
    // Replaces every marker with its code's text; TRUE when anything was replaced. A marker
    // at the very end stays, and the inserted texts are not scanned again, so a text that
    // holds the marker itself cannot make the work endless.
    BOOL Substitute(CString& text) const;
    // Writes the window's text back only when something was replaced.
    BOOL SubstituteWindowText(HWND window) const;
    // The window, then each direct child in z-order.
    void SubstituteWindowTree(HWND window) const override;
    // The loaded text and caption (the product title when captionId is 0) in a message box
    // with the modeless windows disabled; IDABORT when the box could not be shown.
    int MessageBox(UINT textId, UINT captionId, UINT style) const;

    // The Open dialogs' filters: strings 306 to 309 and 35, 36, joined.
    void GetProjectFileFilter(CString& filter) const;
    void GetPictureFileFilter(CString& filter) const;

private:
    std::map<char, CString> m_texts;
};

// The program-wide product-text object, or none; while there is none, LoadResourceString
// substitutes nothing. Setting it also hands it to the dialog base.
CProductTexts* GetProductTexts();
void SetProductTexts(CProductTexts* texts);

// "ADDON.INI" beside the program; computed once.
const CString& GetAddOnIniPath();
// Whether the program runs as the hub's add-on: decided on the first call (the add-on INI
// exists) and kept for the whole run.
BOOL IsAddOnMode();
// Tests start a fresh run.
void ResetAddOnState();
// The hub's resource library: [HUB] HubResource16 of the add-on INI in add-on mode (no
// default), else "hubres.dll"; empty when there is none.
CString GetHubResourceDll();

// value as text with at most `decimals` decimals, rounded half up, trailing zeros cut.
void FormatDecimal(double value, int decimals, CString& text);
