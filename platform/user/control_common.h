// What the standard controls share: their procedures, the font each one draws with,
// notifications to the parent, the brush the parent gives through WM_CTLCOLOR and
// the 3-D edges.
#pragma once

#include "platform/gdi/font.h"
#include "platform/gdi/text.h"
#include "platform/user/dialog.h"

#include <map>
#include <string>

namespace user::ctl {

// The per-window state of one control class, kept by handle.
template <typename State>
class StateTable {
public:
    State* Find(HWND hwnd)
    {
        auto it = Map().find(hwnd.value);
        return it == Map().end() ? nullptr : &it->second;
    }
    State& Make(HWND hwnd) { return Map()[hwnd.value] = State{}; }
    State& Get(HWND hwnd) { return Map()[hwnd.value]; }
    void Erase(HWND hwnd) { Map().erase(hwnd.value); }

private:
    std::map<uint16_t, State>& Map()
    {
        // Never destroyed: windows may still be torn down at exit.
        static auto* states = new std::map<uint16_t, State>;
        return *states;
    }
};

// The messages every control answers alike: no separate erase, painting through
// `paint`, WM_SETFONT (redrawn when asked), WM_GETFONT and WM_ENABLE. True when the
// message was one of them; its answer is in `result`.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, void (*paint)(HWND, HDC), LRESULT& result);

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The list of a drop-down combo box: a list box that is a popup of the screen.
LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr const char* kComboListClassName = "ComboLBox";

// A click of a button as the mouse or the space bar gives it: auto buttons change
// their check, then the parent hears BN_CLICKED.
void ClickButton(HWND hwnd);

// The list of a combo box: attached after creation; while the list is dropped it
// takes the mouse and tells the combo box when a choice is made or cancelled.
void ListBoxAttachCombo(HWND list, HWND combo);
void ListBoxTrackForCombo(HWND list, bool on);
void ComboListChosen(HWND combo, bool accept);

// Where a control's notifications go: the parent of a child, the owner of a popup.
HWND NotifyTarget(HWND hwnd);
void Notify(HWND hwnd, WORD code);
// The brush for the control's background, with the DC's colours set by the parent.
HBRUSH ControlColor(HWND hwnd, HDC dc, WORD type);

// The font set by WM_SETFONT (null: the system font) and its selection.
HFONT ControlFont(HWND hwnd);
void SetControlFont(HWND hwnd, HFONT font);
void ForgetControl(HWND hwnd);
// Selects the control's font into the DC and answers the old one.
HGDIOBJ SelectControlFont(HWND hwnd, HDC dc);
// Height of a line of the control's font (tmHeight) and its average width.
int LineHeight(HWND hwnd);

std::string WindowText(HWND hwnd);
DWORD Style(HWND hwnd);
RECT Client(HWND hwnd);
POINT PointOf(LPARAM lParam);

// Edges of the 3-D look: raised (highlight top-left, shadow bottom-right) or sunken.
void DrawEdge3D(HDC dc, const RECT& r, bool raised);
// A sunken field with a frame: the look of edits, lists and combo boxes.
void DrawSunkenField(HDC dc, const RECT& r);
void FillSolid(HDC dc, const RECT& r, COLORREF color);
void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color);
// A small filled triangle pointing the way named, centred in r.
enum class Arrow { Up, Down, Left, Right };
void DrawArrow(HDC dc, const RECT& r, Arrow direction, COLORREF color);

// The mnemonic of a control text: the character after the first single '&',
// lower-cased; 0 when none.
char Mnemonic(const std::string& text);

}  // namespace user::ctl
