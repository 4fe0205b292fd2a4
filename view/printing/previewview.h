// Threads: one thread only, the message loop's.
// The program's print preview: the framework's preview shows the pages, and for each page the
// document view maps it into the printing context and asks, by a draw request, for its
// drawing. This view queues the requests and draws them when the program is idle, through the
// printing context into its own window, stopping between objects as soon as input waits, as
// the document view's background drawing does; a request that stopped is drawn on from where
// it stopped at the next idle step.
#pragma once

#include "app/document/orvdoc.h"
#include "platform/winframework/afxprint.h"
#include "view/print/printcontext.h"

#include <deque>

class COrvView;

class COrvPreviewView : public CPreviewView, public CBackgroundDrawing {
    DECLARE_DYNCREATE(COrvPreviewView)
public:
    COrvPreviewView() = default;
    ~COrvPreviewView() override;

    // Hint 6 queues the request; the preview ignores every other hint.
    void OnUpdate(CView* sender, LPARAM hint, CObject* pHint) override;
    // The background step: TRUE when it stopped with work left.
    BOOL DrawPending();
    BOOL DrawPendingUpdates() override { return DrawPending(); }
    BOOL IsPreview() const override { return TRUE; }

    struct Request {
        RECT source{};
        UINT page = 1;
        CPreviewMapping mapping;
        CDrawRequest drawing;  // the document's drawing state of the request
    };
    const std::deque<Request>& Pending() const { return m_pending; }
    // The view whose pages show, and the printer they are previewed for.
    CView* GetPrintView() const { return PrintView(); }
    HDC GetPrinterDC() const { return m_hPrinterDC; }

protected:
    void RemoveHead();
    std::deque<Request> m_pending;
};

// The preview of a view's project: the framework's preview with the program's preview view
// and the bar of one page or of several. FALSE, with the framework's message, when it could
// not start.
BOOL StartPrintPreview(COrvView* view);
