// The tree of levels and items and the operations by which the owner fills and asks it.
#include "controls/treecombo/treecombobox.h"

#include "controls/common/dialogitem.h"
#include "platform/base/cp1252.h"
#include "storage/textutil.h"

#include <cstring>

// ---- items and levels ----

CTreeComboItem::CTreeComboItem(const char* text, DWORD data1, DWORD data2, CTreeComboLevel* owner)
    : m_text(text ? text : ""), m_data1(data1), m_data2(data2), m_pOwner(owner)
{}

CTreeComboItem::~CTreeComboItem() = default;

CTreeComboLevel* CTreeComboItem::SubLevel()
{
    // Asking alone creates an empty level, so a non-null m_pSubLevel doesn't mean there are
    // children; HasItems also tests the count. The new level lies one deeper than the level
    // holding this item.
    if (!m_pSubLevel)
        m_pSubLevel = std::make_unique<CTreeComboLevel>(m_pOwner, this, m_pOwner->m_depth + 1);
    return m_pSubLevel.get();
}

bool CTreeComboItem::HasItems() const { return m_pSubLevel && m_pSubLevel->Count() > 0; }

CTreeComboLevel::CTreeComboLevel(CTreeComboLevel* parent, CTreeComboItem* owner, int depth)
    : m_pParent(parent), m_pOwnerItem(owner), m_depth(depth)
{}

CTreeComboLevel::~CTreeComboLevel() { DeleteAll(); }

// Destroys the items and, through their unique_ptrs, the whole subtrees below them. List windows
// showing those levels must be closed first, since a list's destructor still writes to its level.
void CTreeComboLevel::DeleteAll()
{
    m_items.clear();
    m_nSel = -1;
    m_nTop = 0;
    m_bNeedSort = false;
}

int CTreeComboLevel::CompareKey(const char* key, int32_t index) const { return lstrcmpi(key, At(index)->m_text); }

int CTreeComboLevel::Compare(int32_t a, int32_t b) const { return lstrcmpi(At(a)->m_text, At(b)->m_text); }

void CTreeComboLevel::Swap(int32_t a, int32_t b)
{
    // Only the pointers change places, so item addresses, and the m_pOwnerItem of their
    // sub-levels, stay valid through a sort.
    std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
}

CTreeComboLevel* CTreeComboLevel::SelectedSubLevel() const
{
    CTreeComboItem* item = Selected();
    return item && item->HasItems() ? item->m_pSubLevel.get() : nullptr;
}

// ---- the control's tree operations ----

IMPLEMENT_DYNAMIC(CTreeComboBox, CWnd)

CTreeComboBox::CTreeComboBox() : m_root(nullptr, nullptr, 0), m_pSavedLevel(&m_root)
{
    // The entries follow the order of the colour enum. The values -1 and -2 mark plain white and
    // black, which are not asked of the system.
    static constexpr int kSystem[kColorCount] = {COLOR_WINDOW,    COLOR_WINDOW,       COLOR_WINDOWTEXT,
                                                 COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_BTNSHADOW,
                                                 COLOR_BTNHIGHLIGHT, -1,              -2,
                                                 COLOR_BTNFACE,   COLOR_WINDOWFRAME};
    for (int i = 0; i < kColorCount; ++i)
        m_colors[i] = kSystem[i] == -1 ? RGB(255, 255, 255) : kSystem[i] == -2 ? RGB(0, 0, 0) : ::GetSysColor(kSystem[i]);
}

CTreeComboBox::~CTreeComboBox()
{
    // The lists go before m_root is destroyed, because each list's destructor clears m_pListWnd in
    // its level.
    for (CTreeComboList* list : m_lists)
        DestroyList(list);
    m_lists.clear();
}

// Splits the client area inside its two-pixel frame into a nearly square button on the right and
// the text on the left. A client of 100 by 20 gives the button x 83 to 98, the text area 2 to 83
// and the text itself 4 to 81.
void CTreeComboBox::ComputeAreas()
{
    GetClientRect(&m_client);
    RECT inner = m_client;
    InflateRect(&inner, -2, -2);
    const int height = inner.bottom - inner.top;
    m_buttonRect = RECT{inner.right - height + 1, inner.top, inner.right, inner.bottom};
    m_textArea = RECT{inner.left, inner.top, m_buttonRect.left, inner.bottom};
    m_textRect = m_textArea;
    InflateRect(&m_textRect, -2, -2);
}

BOOL CTreeComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create(kTreeComboBoxClass, "", style, rect, parent, id))
        return FALSE;
    ComputeAreas();
    m_bSorted = (style & kTreeComboSortStyle) != 0;
    return TRUE;
}

BOOL CTreeComboBox::ReplaceDlgItem(DWORD style, CWnd* dialog, UINT id)
{
    DialogItemPlace place;
    if (!FindDialogItemPlace(dialog, id, &place))
        return FALSE;
    if (!Create(style | (place.style & kTreeComboSortStyle), place.rect, dialog, id)) {
        if (m_hWnd)
            DestroyWindow();
        return FALSE;
    }
    // The font also sets m_itemHeight in OnSetFont; without one no text is drawn and the items
    // have no height.
    SendMessage(WM_SETFONT, ::SendMessage(place.item, WM_GETFONT, 0, 0), TRUE);
    TakeDialogItemPlace(this, place.item);
    return TRUE;
}

BOOL CTreeComboBox::LoadBitmapInto(Bitmap& b, UINT id)
{
    b.bitmap.DeleteObject();
    b.valid = false;
    b.size = SIZE{};
    if (!b.bitmap.Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(id)))))
        return FALSE;
    BITMAP info{};
    b.bitmap.GetObject(sizeof info, &info);
    b.size = SIZE{info.bmWidth, info.bmHeight};
    b.valid = info.bmWidth > 0 && info.bmHeight > 0;
    return b.valid;
}

BOOL CTreeComboBox::SetButtonBitmap(UINT id) { return LoadBitmapInto(m_button, id); }
BOOL CTreeComboBox::SetArrowBitmap(UINT id) { return LoadBitmapInto(m_arrow, id); }
BOOL CTreeComboBox::SetSelectedArrowBitmap(UINT id) { return LoadBitmapInto(m_selectedArrow, id); }

int CTreeComboBox::AddItem(const char* text, DWORD data1, DWORD data2, CTreeComboLevel* level)
{
    // Indexes are about to shift, and open lists were laid out for the old items.
    ShowDropDown(FALSE);
    CTreeComboLevel* l = LevelOf(level);
    // The root has depth 0, so depths 0 to 31 take items: 32 levels in all.
    if (l->m_depth >= kTreeComboMaxDepth)
        return -1;
    try {
        auto item = std::make_unique<CTreeComboItem>(text, data1, data2, l);
        if (m_bSorted) {
            // InsertItem, or adding before the sort style was known, can leave the level
            // unordered, and BinarySearch needs it ordered.
            if (l->m_bNeedSort) {
                l->Sort();
                l->m_bNeedSort = false;
            }
            int32_t at = 0;
            // The result is ignored since either way the position keeps the order; a text equal to
            // an existing one goes in just before the match found.
            l->BinarySearch(item->m_text, &at);
            l->m_items.insert(l->m_items.begin() + at, std::move(item));
            return at;
        }
        l->m_items.push_back(std::move(item));
        l->m_bNeedSort = true;
        return l->Count() - 1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int CTreeComboBox::InsertItem(int index, const char* text, DWORD data1, DWORD data2, CTreeComboLevel* level)
{
    ShowDropDown(FALSE);
    CTreeComboLevel* l = LevelOf(level);
    if (index < 0 || index > l->Count() || l->m_depth >= kTreeComboMaxDepth)
        return -1;
    try {
        l->m_items.insert(l->m_items.begin() + index, std::make_unique<CTreeComboItem>(text, data1, data2, l));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The selection keeps its item.
    if (l->m_nSel >= index)
        ++l->m_nSel;
    // A freely chosen place can break the order, so the next sorted AddItem sorts the level, which
    // may move this item.
    l->m_bNeedSort = true;
    return l->Count() - 1;
}

void CTreeComboBox::ResetContent(CTreeComboLevel* level)
{
    ShowDropDown(FALSE);
    CTreeComboLevel* l = LevelOf(level);
    // The saved path may lie in what goes.
    for (CTreeComboLevel* s = m_pSavedLevel; s; s = s->m_pParent)
        if (s == l) {
            // The level itself survives, emptied, so it can stand for the saved path. This must
            // happen before DeleteAll, as the walk reads m_pParent of levels that it would free.
            m_pSavedLevel = l;
            m_nSavedSel = -1;
            break;
        }
    l->DeleteAll();
}

int CTreeComboBox::GetCount(CTreeComboLevel* level) const { return LevelOf(level)->Count(); }

int CTreeComboBox::GetCurSel(CTreeComboLevel* level) const { return LevelOf(level)->m_nSel; }

DWORD CTreeComboBox::GetItemData(int index, CTreeComboLevel* level) const
{
    const CTreeComboItem* item = LevelOf(level)->At(index);
    return item ? item->m_data1 : static_cast<DWORD>(-1);
}

int CTreeComboBox::GetItemText(int index, CString& text, CTreeComboLevel* level) const
{
    const CTreeComboItem* item = LevelOf(level)->At(index);
    if (!item)
        return -1;
    text = item->m_text;
    return text.GetLength();
}

CTreeComboLevel* CTreeComboBox::GetSubList(int index, CTreeComboLevel* level)
{
    CTreeComboItem* item = LevelOf(level)->At(index);
    return item ? item->SubLevel() : nullptr;
}

void CTreeComboBox::SelectParentChain(CTreeComboLevel* level)
{
    // Each level above selects the item this level belongs to.
    for (CTreeComboLevel* l = level; l->m_pParent; l = l->m_pParent) {
        CTreeComboLevel* parent = l->m_pParent;
        for (int32_t i = 0; i < parent->Count(); ++i)
            if (parent->At(i) == l->m_pOwnerItem) {
                if (parent->m_nSel != i) {
                    RepaintItem(parent, parent->m_nSel);
                    parent->m_nSel = i;
                    RepaintItem(parent, i);
                }
                break;
            }
    }
}

int CTreeComboBox::SetCurSel(int index, CTreeComboLevel* level, BOOL update)
{
    CTreeComboLevel* l = LevelOf(level);
    // An index of -1 is allowed and clears the selection, so a return of -1 can mean either that
    // or a refused index.
    if (index < -1 || index >= l->Count())
        return -1;
    const int32_t before = l->m_nSel;
    const CString shown = m_text;
    SelectInLevel(l, index, true);
    // Without update the selection changes silently: the shown text and the saved path stay, so a
    // later CloseUp selects the old path again.
    if (update && (before != l->m_nSel || shown != m_text)) {
        RebuildText(TRUE);
        if (m_hWnd)
            Invalidate(FALSE);
    }
    return index;
}

int CTreeComboBox::SelectPath(const char* path)
{
    const CString text = path ? path : "";
    std::vector<CString> parts;
    const char* p = text;
    for (;;) {
        const char* sep = std::strchr(p, m_sepChar);
        // With a separator of '\0' strchr finds the end of the string, so sep is not null; without
        // this test p would step past the terminator.
        if (!sep || m_sepChar == '\0') {
            parts.emplace_back(p);
            break;
        }
        parts.emplace_back(p, static_cast<int>(sep - p));
        p = sep + 1;
    }
    CTreeComboLevel* level = &m_root;
    for (size_t part = 0; part < parts.size(); ++part) {
        int32_t found = -1;
        for (int32_t i = 0; i < level->Count(); ++i)
            if (lstrcmpi(level->At(i)->m_text, parts[part]) == 0) {
                found = i;
                break;
            }
        // Parts matched before the miss stay selected; nothing is rolled back.
        if (found < 0)
            return -1;
        SetCurSel(found, level, TRUE);
        if (part + 1 == parts.size())
            return 0;
        level = level->At(found)->SubLevel();
    }
    return -1;
}

// Reads the live selection, which can run ahead of m_text while the lists are open, as m_text
// changes only in RebuildText.
int CTreeComboBox::GetSelectedPath(CString& path) const
{
    path.Empty();
    for (const CTreeComboLevel* l = &m_root; l;) {
        const CTreeComboItem* item = l->Selected();
        if (!item)
            break;
        if (l != &m_root)
            path += m_sepText;
        path += item->m_text;
        l = item->m_pSubLevel.get();
    }
    return m_root.m_nSel < 0 ? -1 : path.GetLength();
}

void CTreeComboBox::SetSeparatorChar(char c)
{
    m_sepChar = c;
    m_sepText = " ";
    m_sepText += c;
    m_sepText += " ";
}

namespace {

int FindIn(const CTreeComboLevel* level, int start, const char* text, bool exact)
{
    const int32_t n = level->Count();
    if (n == 0 || !text)
        return -1;
    const size_t length = std::strlen(text);
    int32_t from = start < -1 || start >= n ? -1 : start;
    for (int32_t step = 1; step <= n; ++step) {
        // Starts after `from`, wraps round and looks at the start item last. With 4 items and
        // start 2 the order is 3, 0, 1, 2.
        const int32_t i = (from + step) % n;
        const CString& t = level->At(i)->m_text;
        const bool match = exact ? lstrcmpi(t, text) == 0
                                 : static_cast<size_t>(t.GetLength()) >= length &&
                                       _fstricmp(CString(static_cast<LPCSTR>(t), static_cast<int>(length)), text) == 0;
        if (match)
            return i;
    }
    return -1;
}

}  // namespace

int CTreeComboBox::FindString(int start, const char* text, CTreeComboLevel* level) const
{
    return FindIn(LevelOf(level), start, text, false);
}

int CTreeComboBox::FindStringExact(int start, const char* text, CTreeComboLevel* level) const
{
    return FindIn(LevelOf(level), start, text, true);
}

// Joins the selected texts from the root down and remembers the deepest selected level with its
// index, from which CloseUp restores the path. With item 2 "Fruit" selected in the root and item 0
// "Apple" below it, the text is "Fruit / Apple" and the saved pair is the lower level and 0.
void CTreeComboBox::RebuildText(BOOL notify)
{
    m_text.Empty();
    m_pSavedLevel = &m_root;
    m_nSavedSel = -1;
    for (CTreeComboLevel* l = &m_root; l;) {
        CTreeComboItem* item = l->Selected();
        if (!item)
            break;
        m_pSavedLevel = l;
        m_nSavedSel = l->m_nSel;
        if (!m_text.IsEmpty())
            m_text += m_sepText;
        m_text += item->m_text;
        l = item->m_pSubLevel.get();
    }
    if (notify)
        Notify();
}

void CTreeComboBox::Notify()
{
    if (!m_hWnd)
        return;
    HWND parent = ::GetParent(m_hWnd);
    ::SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), MAKELPARAM(m_hWnd.value, CBN_SELCHANGE));
}

CTreeComboLevel* CTreeComboBox::DeepestSelectedLevel()
{
    CTreeComboLevel* l = &m_root;
    while (CTreeComboItem* item = l->Selected()) {
        // A sub-level that is open but has no selection does not count, so keys go on working in
        // the level that holds the highlight.
        if (!item->m_pSubLevel || item->m_pSubLevel->m_nSel < 0)
            return l;
        l = item->m_pSubLevel.get();
    }
    return l;
}

// A level is on the path when each level above it selects the item leading down to it; its own
// selection does not matter. The root always is.
bool CTreeComboBox::IsOnPath(const CTreeComboLevel* level) const
{
    if (!level->m_pParent)
        return true;
    return level->m_pParent->Selected() == level->m_pOwnerItem && IsOnPath(level->m_pParent);
}

// ---- registration ----

BOOL RegisterTreeComboClasses()
{
    WNDCLASS wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.lpszClassName = kTreeComboBoxClass;
    if (!::RegisterClass(&wc))
        return FALSE;
    // The second class takes over the other fields of wc. CS_SAVEBITS lets the system keep the
    // screen under a list and put it back when the list closes.
    wc.style = CS_SAVEBITS;
    wc.lpszClassName = kTreeComboListClass;
    return ::RegisterClass(&wc) != 0;
}

void UnregisterTreeComboClasses()
{
    ::UnregisterClass(kTreeComboBoxClass, AfxGetInstanceHandle());
    ::UnregisterClass(kTreeComboListClass, AfxGetInstanceHandle());
}
