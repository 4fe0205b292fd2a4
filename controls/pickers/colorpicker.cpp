/*
 * Routes a combo box's owner-draw messages to objects stored as its entries' data, and builds the
 * colour picker on that. OnChildNotify takes the messages, and the virtual handlers turn the item
 * data back into an object and pass the work to it. The picker's items point at colour records
 * they do not own: those of the list given to FillColors, which has to outlive the entries, and
 * the one in m_customEntry. FillColors comes first, then SelectColor, which keeps m_customIndex in
 * step with the single custom entry.
 */
#include "controls/pickers/colorpicker.h"

#include "app/core/resourcestring.h"
#include "platform/gdi/text.h"
#include "storage/color.h"
#include "view/palette/apppalette.h"

#include <new>

namespace {

constexpr LRESULT kNoData = static_cast<LRESULT>(CB_ERR);

COwnerDrawComboItem* ItemOf(LPARAM data)
{
    return data == 0 || data == kNoData ? nullptr : reinterpret_cast<COwnerDrawComboItem*>(data);
}

}  // namespace

// ---- the owner-drawn combo box ----

BOOL COwnerDrawComboBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); break;
    // The comparison's own answer has to reach the system, so this case returns before the shared
    // line that sets the result to TRUE.
    case WM_COMPAREITEM: *result = CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)); return TRUE;
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam)); break;
    default: return FALSE;
    }
    *result = TRUE;
    return TRUE;
}

void COwnerDrawComboBox::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item->itemID == static_cast<UINT>(-1))
        return;
    if (COwnerDrawComboItem* object = ItemOf(item->itemData))
        object->Draw(this, item);
}

void COwnerDrawComboBox::MeasureItem(MEASUREITEMSTRUCT* item)
{
    item->itemWidth = item->itemHeight = 0;
    // Without the variable style the entries share one height, so entry 0 is asked whatever itemID
    // says. With it the message's data is used; the 0 that RemeasureItems passes for the selection
    // field leads to the font fallback below.
    const LPARAM data = (GetStyle() & CBS_OWNERDRAWVARIABLE) ? item->itemData : SendMessage(CB_GETITEMDATA, 0);
    if (data != kNoData && data != 0) {
        reinterpret_cast<COwnerDrawComboItem*>(data)->Measure(this, item);
        return;
    }
    TEXTMETRIC tm{};
    if (!GetFontMetrics(&tm))
        return;
    RECT client{};
    GetClientRect(&client);
    item->itemWidth = static_cast<UINT>(client.right - client.left);
    item->itemHeight = static_cast<UINT>(tm.tmHeight + 2);
}

int COwnerDrawComboBox::CompareItem(COMPAREITEMSTRUCT* item)
{
    COwnerDrawComboItem* first = ItemOf(item->itemData1);
    return first ? first->Compare(this, item) : 0;
}

void COwnerDrawComboBox::DeleteItem(DELETEITEMSTRUCT* item)
{
    if (COwnerDrawComboItem* object = ItemOf(item->itemData))
        object->OnDelete(this, item);
}

void COwnerDrawComboBox::RemeasureItems()
{
    // The request goes to the parent, as the system's own does, and relies on the parent passing
    // it back to OnChildNotify. Where the answer is 0 the present height stays.
    CWnd* parent = GetParent();
    if (!parent)
        return;
    const UINT id = static_cast<UINT>(GetDlgCtrlID());
    MEASUREITEMSTRUCT m{ODT_COMBOBOX, id, static_cast<UINT>(-1), 0, 0, 0};
    if (parent->SendMessage(WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&m))) {
        SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), static_cast<LPARAM>(m.itemHeight));
        RECT window{};
        GetWindowRect(&window);
        // The window is read after the first height was applied. If it is no taller than that
        // height, 6 more pixels are added: 23 in a window 23 high becomes 29.
        if (window.bottom - window.top <= static_cast<LONG>(m.itemHeight))
            SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), static_cast<LPARAM>(m.itemHeight + 6));
    }
    const DWORD style = GetStyle();
    if (style & CBS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT f{ODT_COMBOBOX, id, 0, 0, 0, 0};
        if (parent->SendMessage(WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&f)))
            SendMessage(CB_SETITEMHEIGHT, 0, static_cast<LPARAM>(f.itemHeight));
    } else if (style & CBS_OWNERDRAWVARIABLE) {
        const LRESULT count = SendMessage(CB_GETCOUNT);
        for (LRESULT i = 0; i < count; ++i) {
            // MeasureItem reads the object from the message in this style, so the entry's data has
            // to be sent along.
            MEASUREITEMSTRUCT v{ODT_COMBOBOX, id, static_cast<UINT>(i), 0, 0,
                                SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))};
            if (parent->SendMessage(WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&v)))
                SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(i), static_cast<LPARAM>(v.itemHeight));
        }
    }
}

BOOL COwnerDrawComboBox::GetFontMetrics(TEXTMETRIC* metrics)
{
    HFONT font(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
    // WM_GETFONT answers null for a control that uses the system font.
    if (!font)
        return FALSE;
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), font);
    const BOOL ok = dc.GetTextMetrics(metrics);
    ::SelectObject(dc.GetSafeHdc(), old);
    return ok;
}

// ---- the standard item ----

void CPickerComboItem::Measure(COwnerDrawComboBox* combo, MEASUREITEMSTRUCT* item)
{
    TEXTMETRIC tm{};
    if (!combo->GetFontMetrics(&tm))
        return;
    RECT client{};
    combo->GetClientRect(&client);
    item->itemWidth = static_cast<UINT>(client.right - client.left);
    item->itemHeight = static_cast<UINT>(tm.tmHeight);
    // The selection field is 7 pixels taller than an entry: with a font 16 high, 23 against 16.
    if (item->itemID == static_cast<UINT>(-1))
        item->itemHeight = static_cast<UINT>(tm.tmHeight + 7);
}

// ---- the colour picker ----

CColorPicker::CColorPicker() = default;

CColorPicker::~CColorPicker() = default;

void CColorPicker::FillColors(const CSystemColorList* list, LPCSTR noneText)
{
    if (!list)
        list = &GetSystemColorList();
    SendMessage(WM_SETREDRAW, FALSE);
    // Emptying the list sends WM_DELETEITEM for the old entries, which brings them to DeleteItem,
    // and leaves the old custom index without meaning.
    SendMessage(CB_RESETCONTENT);
    m_customIndex = -1;
    m_noneText.Empty();
    auto add = [this](const CSystemColor* entry) {
        auto* item = new (std::nothrow) CColorPickerItem(entry);
        // A negative answer means the list did not take the pointer, so the item is freed here.
        if (item && SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)) < 0)
            delete item;
    };
    if (noneText) {
        m_noneText = noneText;
        add(nullptr);
    }
    for (const CSystemColor& entry : *list)
        add(&entry);
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(TRUE);
}

int CColorPicker::SelectColor(DWORD color, BOOL isColor)
{
    if (color == 0xFFFFFFFF)
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1)));
    if (color == 0xFFFFFFFE)
        isColor = FALSE;
    // Colours are also compared as RGB, so one stored in another form still finds its entry
    // instead of becoming a custom one.
    const COLORREF rgb = ColorToRgb(color);
    for (LRESULT i = 0;; ++i) {
        const LRESULT count = SendMessage(CB_GETCOUNT);
        if (count == CB_ERR || i >= count)
            break;
        auto* item = static_cast<CColorPickerItem*>(ItemOf(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))));
        if (!item)
            continue;
        const CSystemColor* entry = item->GetEntry();
        // Without a colour the item with no entry matches; with one that item is passed over. The
        // custom item is searched too, so choosing its colour again reuses it.
        const bool match = !isColor ? entry == nullptr
                                    : entry && (entry->color == color || ColorToRgb(entry->color) == rgb);
        if (match)
            return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i)));
    }
    if (!isColor)
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1)));
    // The old item goes first because it points at the record that the reset below destroys.
    if (m_customIndex != -1) {
        SendMessage(CB_DELETESTRING, static_cast<WPARAM>(m_customIndex));
        m_customIndex = -1;
    }
    m_customEntry.reset(new (std::nothrow) CSystemColor);
    if (m_customEntry) {
        m_customEntry->color = color;
        LoadResourceString(IDS_CUSTOM_COLOR, m_customEntry->name);
        auto* item = new (std::nothrow) CColorPickerItem(m_customEntry.get());
        const LRESULT index = item ? SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)) : -1;
        if (index >= 0)
            m_customIndex = static_cast<INT16>(index);
        else
            delete item;
    }
    // After a failed allocation or insertion the index is still -1, which clears the selection.
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_customIndex)));
}

BOOL CColorPicker::GetSelectedColor(DWORD& color)
{
    const LRESULT index = SendMessage(CB_GETCURSEL);
    // Both FALSE returns leave color untouched; ChooseCustomColor relies on that for its starting
    // value.
    if (index == CB_ERR || index < 0)
        return FALSE;
    auto* item = static_cast<CColorPickerItem*>(ItemOf(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))));
    if (!item || !item->GetEntry())
        return FALSE;
    color = item->GetEntry()->color;
    return TRUE;
}

BOOL CColorPicker::ChooseCustomColor()
{
    DWORD start = 0xFF000000;
    GetSelectedColor(start);
    CCustomColorDialog dialog(ColorToRgb(start), CC_FULLOPEN, nullptr);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    SelectColor(RgbToColor(dialog.GetColor()), TRUE);
    return TRUE;
}

// ---- the colour item ----

CString CColorPickerItem::ShownName(const CString& name)
{
    // The first dash decides: "12-Sky-Blue" gives "Sky-Blue".
    const int dash = name.Find('-');
    return dash < 0 ? name : name.Mid(dash + 1);
}

void CColorPickerItem::DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect,
                                   COLORREF text, COLORREF)
{
    // RestoreDC at the end undoes the palette, brush, pen and text settings together. A result of
    // 0 means the state was not saved, so nothing is drawn.
    const int saved = dc->SaveDC();
    if (!saved)
        return;
    TEXTMETRIC tm{};
    auto* picker = static_cast<CColorPicker*>(combo);
    if (picker->GetFontMetrics(&tm)) {
        if (m_entry) {
            if ((dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) && GetAppPalette()) {
                dc->SelectPalette(GetAppPalette(), FALSE);
                dc->RealizePalette();
                picker->SwatchBrush().SetDither(1);
            } else {
                picker->SwatchBrush().SetDither(0);
            }
            if (picker->SwatchBrush().GetBrush(ColorToRgb(m_entry->color))) {
                ::SelectObject(dc->GetSafeHdc(), picker->SwatchBrush().GetHandle());
                // Without a pen the rectangle has no border and ends one pixel short at right and
                // bottom.
                dc->SelectStockObject(NULL_PEN);
                dc->Rectangle(rect.left + 1, rect.top, rect.left + 1 + 4 * tm.tmAveCharWidth, rect.bottom);
            }
        }
        dc->SetTextColor(text);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        const CString shown = m_entry ? ShownName(m_entry->name) : picker->GetNoneText();
        // With an average character width of 6 the swatch is given left + 1 to left + 25 and the
        // name starts at left + 27. The item without a colour has no swatch to clear.
        const int x = m_entry ? rect.left + (9 * tm.tmAveCharWidth) / 2 : rect.left + 2;
        dc->ExtTextOut(x, rect.top, ETO_CLIPPED, &item->rcItem, shown, static_cast<UINT>(shown.GetLength()), nullptr);
    }
    dc->RestoreDC(saved);
}
