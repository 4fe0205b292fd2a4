/*
 * Asks for the orientation, fold or panel count of a new project and previews the choice. Two
 * tables indexed by project type drive it: one says which groups of buttons appear, the other
 * gives the parts of the preview's resource name, whose letters also decide the button labels. A
 * click on a choice rebuilds the name from the checked buttons and repaints the preview. OK moves
 * the buttons into the members, and the caller then uses StoreChoices to turn these into the paper
 * index and layout variant of the settings.
 */
#include "app/newproject/orientationdialog.h"

#include "app/core/newprojectsettings.h"
#include "app/newproject/projecttypedialog.h"
#include "platform/winframework/ddx.h"

#include <algorithm>

namespace {

// The groups each project type shows (types 0 to 15); the others are hidden and disabled.
struct Groups {
    bool orientation, fold, panels;
};
constexpr Groups kGroups[16] = {
    {false, false, false},  // 0
    {true, false, false},   // 1 poster
    {true, true, false},    // 2 card
    {false, false, false},  // 3 banner
    {true, false, false},   // 4 calendar
    {false, false, false},  // 5 labels
    {false, false, false},  // 6 envelope
    {true, false, false},   // 7 business cards
    {true, false, false},   // 8 certificate
    {true, true, false},    // 9 note card
    {true, false, false},   // 10 fax cover
    {true, false, false},   // 11 stationery
    {true, false, false},   // 12 newsletter
    {true, false, true},    // 13 brochure
    {true, false, false},   // 14 half-fold card
    {true, false, false},   // 15
};

// The previews' names by type (0 to 14): the base and the letter of each button
// (162, 163, 164, 165, 561, 562, 563).
struct PreviewRow {
    const char* base;
    const char* letters[7];
};
// One row fewer than kGroups: type 15 offers an orientation but has no preview. The methods that
// index this table therefore stop at 15, those that use kGroups at 16.
constexpr PreviewRow kPreviews[15] = {
    {"", {"", "", "", "", "", "", ""}},
    {"POSTER", {"P", "L", "", "", "", "", ""}},
    {"CARD", {"T", "W", "S", "T", "", "", ""}},
    {"BANNER", {"", "", "", "", "", "", ""}},
    {"CALENDAR", {"P", "L", "M", "M", "", "", ""}},
    {"", {"", "", "", "", "", "", ""}},
    {"ENVELOPE", {"", "", "", "", "", "", ""}},
    {"BIZCARD", {"P", "L", "", "", "", "", ""}},
    {"CERTIFICATE", {"P", "L", "", "", "", "", ""}},
    {"NOTECARD", {"T", "W", "S", "T", "", "", ""}},
    {"FAXCOVER", {"P", "L", "", "", "", "", ""}},
    {"STATIONERY", {"P", "L", "", "", "", "", ""}},
    {"NEWSLETTER", {"P", "L", "", "", "", "", ""}},
    {"BROCHURE", {"L", "P", "", "", "2", "3", "4"}},
    {"HCARD", {"T", "W", "", "", "", "", ""}},
};

// A calendar goes on to its date step after this dialog, so it gets Next; for the other types this
// is the last step.
constexpr WORD kCalendarButtons = 0x33;  // Back, Next, Cancel, Help
constexpr WORD kOtherButtons = 0x35;     // Back, Finish, Cancel, Help

}  // namespace

BEGIN_MESSAGE_MAP(COrientationDialog, CBackdropDialog)
ON_COMMAND(COrientationDialog::IDC_CHOOSE, OnOK)
ON_COMMAND(CBackdropDialog::IDC_BACK, OnBack)
ON_BN_CLICKED(COrientationDialog::IDC_FIRST_ORIENTATION, RefreshPreview)
ON_BN_CLICKED(COrientationDialog::IDC_SECOND_ORIENTATION, RefreshPreview)
ON_BN_CLICKED(COrientationDialog::IDC_FIRST_FOLD, RefreshPreview)
ON_BN_CLICKED(COrientationDialog::IDC_SECOND_FOLD, RefreshPreview)
ON_BN_CLICKED(COrientationDialog::IDC_TWO_PANELS, RefreshPreview)
ON_BN_CLICKED(COrientationDialog::IDC_THREE_PANELS, RefreshPreview)
ON_BN_CLICKED(COrientationDialog::IDC_FOUR_PANELS, RefreshPreview)
END_MESSAGE_MAP()

COrientationDialog::COrientationDialog(const CNewProjectSettings& settings, UINT templateId, UINT helpId, CWnd* parent)
    : CBackdropDialog(templateId ? templateId : IDD, parent, kNewProjectBackdrop, FALSE),
      // Remembered settings outside the choices keep the nearest one.
      m_fold((settings.m_type == PROJECT_CARD || settings.m_type == PROJECT_NOTE_CARD) && settings.m_layoutVariant == 2
                 ? 1
                 : 0),
      m_orientation(std::clamp<int>(settings.m_paperIndex, 0, 1)),
      m_panels(settings.m_type == PROJECT_BROCHURE ? std::clamp<int>(settings.m_layoutVariant - 2, 0, 2) : 0),
      m_type(settings.m_type)
{
    // Zero selects the dialog's usual number here, as it does for the template above; File New
    // passes zero for both.
    m_id = helpId ? helpId : IDD;
}

BOOL COrientationDialog::OnInitDialog()
{
    // Attached before the rest of the set-up so that the preview's draw requests reach m_preview
    // from the first painting on.
    m_preview.SubclassDlgItem(IDC_PREVIEW, this);
    CBackdropDialog::OnInitDialog();
    ShowGroups();
    NameChoices();
    CreateWizardButtons();
    SetWizardButtons(m_type == PROJECT_CALENDAR ? kCalendarButtons : kOtherButtons);
    // Needs the buttons in their initial state, since the preview's name is built from what is
    // checked and not from the members.
    RefreshPreview();
    // With no choice shown the focus would fall on Back, and Enter would go back.
    const Groups shown = m_type >= 0 && m_type < 16 ? kGroups[m_type] : Groups{false, false, false};
    if (!shown.orientation && !shown.fold && !shown.panels) {
        // Needs the wizard buttons created above. Returning FALSE keeps Windows from moving the
        // focus to the first control again.
        GotoDlgCtrl(&GetButton(1));
        return FALSE;
    }
    return TRUE;
}

void COrientationDialog::ShowGroups()
{
    // A type outside the table shows no group at all.
    const Groups shown = m_type >= 0 && m_type < 16 ? kGroups[m_type] : Groups{false, false, false};
    struct Group {
        bool shown;
        std::initializer_list<int> ids;
    };
    for (const Group& g :
         {Group{shown.orientation, {IDC_ORIENTATION_LABEL, IDC_FIRST_ORIENTATION, IDC_SECOND_ORIENTATION}},
          Group{shown.fold, {IDC_FOLD_LABEL, IDC_FIRST_FOLD, IDC_SECOND_FOLD}},
          Group{shown.panels, {IDC_PANELS_LABEL, IDC_TWO_PANELS, IDC_THREE_PANELS, IDC_FOUR_PANELS}}})
        for (int id : g.ids)
            if (HWND control = ::GetDlgItem(m_hWnd, id)) {
                ::ShowWindow(control, g.shown ? SW_SHOW : SW_HIDE);
                ::EnableWindow(control, g.shown);
            }
}

void COrientationDialog::NameChoices()
{
    if (m_type < 0 || m_type >= 15)
        return;
    // The buttons say what their preview letter stands for.
    struct Meaning {
        const char* letter;
        const char* orientation;
        const char* fold;
    };
    static constexpr Meaning kMeanings[] = {
        {"P", "&Portrait", nullptr}, {"L", "&Landscape", nullptr}, {"T", "&Tall", "&Top fold"},
        {"W", "&Wide", nullptr},     {"S", nullptr, "&Side fold"},
    };
    // The same letter can mean two things: T is Tall on an orientation button but Top fold on a
    // fold button. A letter without a meaning of the wanted sort gives null, and the button keeps
    // the text of its template.
    auto text = [](const char* letter, bool fold) -> const char* {
        for (const Meaning& m : kMeanings)
            if (CString(letter) == m.letter)
                return fold ? m.fold : m.orientation;
        return nullptr;
    };
    const PreviewRow& row = kPreviews[m_type];
    const int ids[4] = {IDC_FIRST_ORIENTATION, IDC_SECOND_ORIENTATION, IDC_FIRST_FOLD, IDC_SECOND_FOLD};
    // The first two letters of a row belong to the orientation and the next two to the fold. A
    // brochure's row begins L, P, so its first button reads Landscape, where a poster's reads
    // Portrait.
    for (int i = 0; i < 4; ++i)
        if (const char* label = text(row.letters[i], i >= 2))
            SetDlgItemText(ids[i], label);
}

void COrientationDialog::DoDataExchange(CDataExchange* dx)
{
    CBackdropDialog::DoDataExchange(dx);
    // Hidden groups are exchanged as well. That does no harm, as StoreChoices picks the members
    // that count for the type.
    DDX_Radio(dx, IDC_FIRST_ORIENTATION, m_orientation);
    DDX_Radio(dx, IDC_FIRST_FOLD, m_fold);
    DDX_Radio(dx, IDC_TWO_PANELS, m_panels);
}

void COrientationDialog::OnOK()
{
    // A failed exchange leaves the dialog open. The members must be filled before it closes,
    // because StoreChoices reads them when the controls are gone.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

CString COrientationDialog::PreviewName() const
{
    if (m_type < 0 || m_type >= 15)
        return CString();
    const PreviewRow& row = kPreviews[m_type];
    auto checked = [this](int id) { return IsDlgButtonChecked(id) == BST_CHECKED; };
    CString name = row.base;
    // The parts follow in a fixed order: base, orientation, fold, panels, then WMF. A card with
    // the first orientation and the first fold takes T and then S after CARD. If the first button
    // of a pair is not checked, the second is assumed.
    name += checked(IDC_FIRST_ORIENTATION) ? row.letters[0] : row.letters[1];
    name += checked(IDC_FIRST_FOLD) ? row.letters[2] : row.letters[3];
    // Relies on the three panel buttons having consecutive ids.
    for (int i = 0; i < 3; ++i)
        if (checked(IDC_TWO_PANELS + i)) {
            name += row.letters[4 + i];
            break;
        }
    name += "WMF";
    return name;
}

void COrientationDialog::RefreshPreview()
{
    if (m_type < 0 || m_type >= 15)
        return;
    m_preview.SetMetafileName(PreviewName());
    // No erasing is asked for, since the preview paints its whole rectangle itself and erasing
    // would only flicker.
    m_preview.Invalidate(FALSE);
}

// Reverses what the constructor did with the remembered settings, so a choice comes back the same
// the next time. A brochure of variant 3 opens with m_panels = 1 and is stored as 2 + 1 = 3 again.
void COrientationDialog::StoreChoices(CNewProjectSettings& settings) const
{
    // Set first because the cases below build on it or replace it: banners and envelopes force
    // index 1, labels index 0.
    settings.m_paperIndex = static_cast<INT16>(m_orientation);
    switch (settings.m_type) {
    case PROJECT_CARD:
    case PROJECT_NOTE_CARD: settings.m_layoutVariant = m_fold == 1 ? 2 : 1; break;
    case PROJECT_BANNER:
    case PROJECT_ENVELOPE: settings.m_paperIndex = 1; break;
    case PROJECT_LABELS: settings.m_paperIndex = 0; break;
    case PROJECT_BROCHURE: settings.m_layoutVariant = static_cast<INT16>(2 + m_panels); break;
    // A half-fold card has no fold buttons, so its variant follows from the orientation: paper
    // index 1 gives 2, index 0 gives 1.
    case PROJECT_HALF_FOLD_CARD: settings.m_layoutVariant = settings.m_paperIndex == 1 ? 2 : 1; break;
    default: break;
    }
}
