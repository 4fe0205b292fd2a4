// Dialog data exchange: DDX_ functions move a member into its control (loading) or
// read it back (saving); DDV_ functions check a saved value. A failure shows the
// framework's message, gives the focus back to the control (an edit's text is
// selected) and throws a CUserException that UpdateData catches.
#pragma once

#include "platform/winframework/afxdlg.h"
#include "platform/framework/cstring.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl;
    BOOL m_bEditLastControl = FALSE;

    // The control of the id (the last control from now on); a missing control is a
    // fault of the caller's template and fails the exchange.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, DWORD& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// id is the first radio button of its group; the value is the index of the checked
// one, -1 when none is.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
// Subclasses the control into the object the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal);
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minVal, double maxVal);
// Saving checks the length; loading limits the edit to it.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);

// The framework's messages for failed exchanges ("%1" and "%2" stand for the limits).
inline constexpr const char* kDdxParseInt = "Please enter an integer.";
inline constexpr const char* kDdxParseReal = "Please enter a number.";
inline constexpr const char* kDdxParseUInt = "Please enter a positive integer.";
inline constexpr const char* kDdxRangeInt = "Please enter an integer between %1 and %2.";
inline constexpr const char* kDdxRangeReal = "Please enter a number between %1 and %2.";
inline constexpr const char* kDdxRangeUInt = "Please enter a positive integer between %1 and %2.";
inline constexpr const char* kDdxMaxChars = "Please enter no more than %1 characters.";
