// Settings carried in a control's window text: "caption|item|item|...". The caption runs
// to the first "|"; the option items follow, each trimmed of blanks and tabs, empty items
// kept ("a||b" has three items, an empty option string one).
#pragma once

#include "platform/framework/collections.h"
#include "platform/framework/cstring.h"
#include "platform/gdi/wingdi.h"

class CTextOptions : public CStringArray {
public:
    ~CTextOptions() override = default;
    // Cuts the text at its first "|" and parses the rest; FALSE (text untouched, no items)
    // without one.
    virtual BOOL SplitText(CString& text);
    virtual BOOL Parse(const CString& options);
    virtual int GetCount() const { return GetSize(); }
    // The item (or the default, empty without one), upper-cased when asked; whether it existed.
    virtual BOOL GetString(int index, CString& result, LPCSTR defaultText = nullptr, BOOL upper = FALSE) const;
    // The item's decimal value as atoi reads it, or the default; whether it existed.
    virtual BOOL GetInt(int index, int& result, int defaultValue) const;
    // A colour name ("Olive"), a system colour name ("BtnFace") or "$RRGGBB"; TRUE only
    // when a colour was taken from the item, else the default stays.
    virtual BOOL GetColor(int index, COLORREF& result, COLORREF defaultColor) const;
};

// The system colour index of a name such as "BtnFace" (case ignored), or -1.
int SystemColorIndexOfName(const char* name);
