// The dialogs of sending a card: the two texts that go with it (offered again the next time
// in the same run), the information shown before it goes, and the progress window while the
// send-files plug-in works, which tells the plug-in's stages.
// Threads: one thread only, the message loop's.
#pragma once

#include "controls/progress/progressmeter.h"
#include "winkit/basedialog.h"

class CSendCardDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 355;
    static constexpr int IDC_FIRST = 517, IDC_SECOND = 518;
    static constexpr int kMaxText = 64;

    explicit CSendCardDialog(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    CString m_first, m_second;
    // What was typed last in the run (the next dialog starts with it).
    static CString s_first, s_second;
    static void ForgetTexts();

protected:
    // OK only while both texts hold more than blanks.
    void UpdateOk();
    DECLARE_MESSAGE_MAP()
};

class CSendCardConfirmDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 374;
    static constexpr int IDC_TEXT = 614;
    static constexpr UINT kTextResource = 375;  // of type "TEXT"

    explicit CSendCardConfirmDialog(CWnd* parent = nullptr) : CBaseDialog(IDD, parent) {}
    BOOL OnInitDialog() override;
};

class CSendProgressWindow : public CDialog {
public:
    static constexpr UINT IDD = 401;
    static constexpr int IDC_METER = 521, IDC_STATUS = 622;
    static constexpr UINT IDS_FIRST_STAGE = 327;  // stages 0 to 5: strings 327 to 332

    CSendProgressWindow() = default;
    ~CSendProgressWindow() override;
    // Shows the window over the owner, which is disabled until Close.
    BOOL Open(CWnd* owner);
    void SetStatus(UINT stringId, double position);
    void Close();
    // The plug-in's progress callback; data is the window.
    static void Progress(int16_t stage, void* data);

    BOOL OnInitDialog() override;
    const CProgressMeter& Meter() const { return m_meter; }

private:
    CWnd* m_owner = nullptr;
    CProgressMeter m_meter;
};
