// Files dropped from the desktop arrive as WM_DROPFILES with a drop block, or at a
// registered drop target as drag data offering the same block.
#include "platform/shell/shellapi.h"

#include "platform/display/display.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/dragdrop.h"

#include <cstring>
#include <deque>

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kMaxName = 259;

void Receive(POINT screen, const std::vector<std::string>& files) { orv::shell::DeliverDroppedFiles(screen, files); }

struct View {
    const BYTE* bytes = nullptr;
    size_t size = 0;
};

// The block's names; empty for a damaged block.
std::vector<std::string> NamesOf(const View& v)
{
    std::vector<std::string> names;
    if (v.size < kHeader)
        return names;
    size_t at = static_cast<size_t>(v.bytes[0] | (v.bytes[1] << 8));
    while (at < v.size && v.bytes[at] != 0) {
        const void* end = std::memchr(v.bytes + at, 0, v.size - at);
        if (!end)
            return {};
        size_t n = static_cast<size_t>(static_cast<const BYTE*>(end) - (v.bytes + at));
        names.emplace_back(reinterpret_cast<const char*>(v.bytes + at), n);
        at += n + 1;
    }
    return names;
}

class Locked {
public:
    explicit Locked(HDROP drop) : m_block(drop.value)
    {
        m_view.bytes = static_cast<const BYTE*>(GlobalLock(m_block));
        m_view.size = m_view.bytes ? GlobalSize(m_block) : 0;
    }
    ~Locked()
    {
        if (m_view.bytes)
            GlobalUnlock(m_block);
    }
    const View& view() const { return m_view; }

private:
    HGLOBAL m_block;
    View m_view;
};

// The desktop's files as drag data: CF_HDROP only, each reader getting its own copy.
class DroppedFiles : public user::DragData {
public:
    explicit DroppedFiles(HDROP drop) : m_drop(drop) {}
    ~DroppedFiles() override { DragFinish(m_drop); }
    DroppedFiles(const DroppedFiles&) = delete;
    DroppedFiles& operator=(const DroppedFiles&) = delete;
    std::vector<UINT> Formats() override { return {CF_HDROP}; }
    HGLOBAL GetData(UINT format) override
    {
        return format == CF_HDROP ? user::CopyGlobalBlock(HGLOBAL(m_drop.value)) : HGLOBAL();
    }

private:
    HDROP m_drop;
};

// Drops for drop targets waiting for their message, oldest first.
struct PendingDrop {
    UINT id = 0;
    HWND target;
    POINT screen;
    HDROP drop;
};
std::deque<PendingDrop>& Pending()
{
    static std::deque<PendingDrop> pending;
    return pending;
}
// Numbers far above those of the window manager's own timers, which a KillTimer of one
// of them could otherwise take for ours.
constexpr UINT kFirstPending = 0xC000;
UINT g_lastPending = kFirstPending;

void DeliverPending(HWND, UINT, UINT id, DWORD)
{
    // Older drops whose messages were lost (a queue reset) go unheard.
    auto& pending = Pending();
    while (!pending.empty() && pending.front().id != id) {
        DragFinish(pending.front().drop);
        pending.pop_front();
    }
    if (pending.empty())
        return;
    PendingDrop p = pending.front();
    pending.pop_front();
    DroppedFiles data(p.drop);
    // The block's point belongs to the window it was made for.
    if (user::DropTargetWindowAt(p.screen) != p.target)
        return;
    // The desktop lets us copy its files, never take them away.
    user::DropFromOutside(data, user::DragKeyState(), p.screen, DROPEFFECT_COPY);
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    if (!IsWindow(hwnd))
        return;
    orv::shell::ListenForDesktopDrops();
    LONG ex = GetWindowLong(hwnd, GWL_EXSTYLE);
    SetWindowLong(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES)));
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    Locked l(drop);
    std::vector<std::string> names = NamesOf(l.view());
    if (index == 0xFFFF)
        return static_cast<UINT>(names.size());
    if (index >= names.size())
        return 0;
    const std::string& name = names[index];
    if (!buffer)
        return static_cast<UINT>(name.size());
    if (size == 0)
        return 0;
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point)
{
    Locked l(drop);
    const View& v = l.view();
    if (v.size < kHeader || !point)
        return FALSE;
    point->x = static_cast<int16_t>(v.bytes[2] | (v.bytes[3] << 8));
    point->y = static_cast<int16_t>(v.bytes[4] | (v.bytes[5] << 8));
    return (v.bytes[6] | (v.bytes[7] << 8)) == 0;
}

void DragFinish(HDROP drop) { GlobalFree(HGLOBAL(drop.value)); }

namespace orv::shell {

HDROP MakeDrop(const std::vector<std::string>& dosPaths, POINT point, bool nonClient)
{
    std::vector<BYTE> bytes(kHeader);
    auto put16 = [&](size_t at, uint16_t v) {
        bytes[at] = static_cast<BYTE>(v & 0xFF);
        bytes[at + 1] = static_cast<BYTE>(v >> 8);
    };
    put16(0, static_cast<uint16_t>(kHeader));
    put16(2, static_cast<uint16_t>(static_cast<int16_t>(point.x)));
    put16(4, static_cast<uint16_t>(static_cast<int16_t>(point.y)));
    put16(6, nonClient ? 1 : 0);
    for (const std::string& p : dosPaths) {
        if (p.empty() || p.size() > kMaxName || p.find('\0') != std::string::npos)
            return HDROP();
        bytes.insert(bytes.end(), p.begin(), p.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(bytes.size()));
    void* at = GlobalLock(block);
    if (!at)
        return HDROP();
    std::memcpy(at, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return HDROP(block.value);
}

void ListenForDesktopDrops() { display::SetDropReceiver(Receive); }

bool DeliverDroppedFiles(POINT screen, const std::vector<std::string>& hostPaths)
{
    // The nearest window that takes drops in either way decides; a drop target wins over
    // accepting files, so a window doing both hears of the drop once.
    HWND target = WindowFromPoint(screen);
    while (target && !user::RegisteredDropTarget(target) && !(GetWindowLong(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        target = GetParent(target);
    if (!target)
        return false;
    std::vector<std::string> names;
    for (const std::string& h : hostPaths)
        names.push_back(HostPathToDos(h));
    POINT client = screen;
    ScreenToClient(target, &client);
    RECT r;
    GetClientRect(target, &r);
    bool outside = client.x < r.left || client.y < r.top || client.x >= r.right || client.y >= r.bottom;
    HDROP drop = MakeDrop(names, client, outside);
    if (!drop)
        return false;
    if (user::RegisteredDropTarget(target)) {
        if (user::DropTargetWindowAt(screen) != target) {  // under a modal window
            DragFinish(drop);
            return false;
        }
        // As WM_DROPFILES, the drop waits for the queue: the display reports it from
        // inside PeekMessage, where no handler may run (a drawing pass asking whether
        // input waits, say).
        UINT id = g_lastPending = g_lastPending == 0xFFFF ? kFirstPending : g_lastPending + 1;
        Pending().push_back(PendingDrop{id, target, screen, drop});
        PostMessage(HWND(), WM_TIMER, id, reinterpret_cast<LPARAM>(&DeliverPending));
        return true;
    }
    if (!PostMessage(target, WM_DROPFILES, drop.value, 0)) {
        DragFinish(drop);
        return false;
    }
    return true;
}

}  // namespace orv::shell
