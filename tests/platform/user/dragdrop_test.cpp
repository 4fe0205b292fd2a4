// The window manager's side of drag and drop: how a target's answer is fitted to what the
// source allows, and which registered window is under a point.
#include "platform/user/dragdrop.h"

#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

namespace {

// Two rules break the simple overlap of wanted and allowed effects. A forbidden move falls back to
// a copy when copying is allowed, while a forbidden copy or link gives nothing. The scroll bit
// passes through untouched.
TEST(DropEffectTest, AnAnswerIsFittedToTheEffectsTheSourceAllows)
{
    struct Case {
        const char* name;
        DROPEFFECT wanted;
        DROPEFFECT allowed;
        DROPEFFECT fitted;
    };
    // The scroll bit is left out, so the "scrolling alone" row shows that it needs no permission
    // from the source.
    const DROPEFFECT all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    const Case cases[] = {
        {"an allowed move", DROPEFFECT_MOVE, all, DROPEFFECT_MOVE},
        {"an allowed link", DROPEFFECT_LINK, DROPEFFECT_LINK, DROPEFFECT_LINK},
        {"a forbidden move copies", DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY},
        {"a forbidden move with no copy", DROPEFFECT_MOVE, DROPEFFECT_LINK, DROPEFFECT_NONE},
        {"a forbidden copy", DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {"a forbidden link", DROPEFFECT_LINK, DROPEFFECT_COPY, DROPEFFECT_NONE},
        {"several wanted: one of them", DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_LINK, DROPEFFECT_LINK},
        {"nothing wanted", DROPEFFECT_NONE, all, DROPEFFECT_NONE},
        {"scrolling is kept", DROPEFFECT_SCROLL | DROPEFFECT_MOVE, DROPEFFECT_COPY,
         DROPEFFECT_SCROLL | DROPEFFECT_COPY},
        {"scrolling alone", DROPEFFECT_SCROLL, all, DROPEFFECT_SCROLL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(user::FitDropEffect(c.wanted, c.allowed), c.fitted) << c.name;
}

// A target that refuses everything. The window lookup test only compares addresses and never
// drags, so the answers don't matter; registration just needs a target that isn't null.
class NullTarget : public user::DropTarget {
public:
    DROPEFFECT DragEnter(HWND, user::DragData&, DWORD, POINT, DROPEFFECT) override { return DROPEFFECT_NONE; }
    DROPEFFECT DragOver(HWND, user::DragData&, DWORD, POINT, DROPEFFECT) override { return DROPEFFECT_NONE; }
    void DragLeave(HWND) override {}
    DROPEFFECT Drop(HWND, user::DragData&, DWORD, POINT, DROPEFFECT) override { return DROPEFFECT_NONE; }
};

TEST(DropTargetTest, TheNearestRegisteredWindowUnderThePointIsTheTarget)
{
    TestDriver driver;
    HWND frame =
        CreateWindow("Static", "", WS_OVERLAPPED | WS_VISIBLE, 50, 50, 400, 300, HWND(), HMENU(), HINSTANCE(), nullptr);
    HWND child =
        CreateWindow("Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, frame, HMENU(), HINSTANCE(), nullptr);
    // Never registered itself, so a point on it makes the lookup climb its parents: first to the
    // frame, then to the child once that is registered too.
    HWND inner = CreateWindow("Static", "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, child, HMENU(), HINSTANCE(), nullptr);
    NullTarget t1, t2;
    POINT onInner = TestDriver::At(inner, 2, 2);
    EXPECT_EQ(user::DropTargetWindowAt(onInner), HWND());
    // A null target is refused and leaves no entry behind: the next lookup passes over the child
    // and finds the frame.
    EXPECT_FALSE(user::RegisterDropTarget(child, nullptr));
    ASSERT_TRUE(user::RegisterDropTarget(frame, &t1));
    EXPECT_EQ(user::DropTargetWindowAt(onInner), frame);
    ASSERT_TRUE(user::RegisterDropTarget(child, &t2));
    EXPECT_EQ(user::DropTargetWindowAt(onInner), child);
    // The child ends at 110, 110 inside the frame, so 300, 200 hits the frame alone.
    EXPECT_EQ(user::DropTargetWindowAt(TestDriver::At(frame, 300, 200)), frame);
    EXPECT_EQ(user::DropTargetWindowAt(POINT{900, 700}), HWND());
    // A frame disabled under a modal window takes nothing, nor do its children.
    EnableWindow(frame, FALSE);
    // The child is still enabled and registered here; its disabled parent is enough to rule it
    // out.
    EXPECT_EQ(user::DropTargetWindowAt(onInner), HWND());
    EXPECT_EQ(user::DropTargetWindowAt(TestDriver::At(frame, 300, 200)), HWND());
    EnableWindow(frame, TRUE);
    EXPECT_EQ(user::DropTargetWindowAt(onInner), child);
    // Destroying a window ends its registration; revoking ends the frame's.
    DestroyWindow(child);
    EXPECT_EQ(user::RegisteredDropTarget(child), nullptr);
    EXPECT_EQ(user::RegisteredDropTarget(frame), &t1);
    // The frame still exists and is visible afterwards, so the empty lookup at 20, 20 comes from
    // the revoked registration and not from a missing window.
    user::RevokeDropTarget(frame);
    EXPECT_EQ(user::DropTargetWindowAt(TestDriver::At(frame, 20, 20)), HWND());
    DestroyWindow(frame);
}

}  // namespace
