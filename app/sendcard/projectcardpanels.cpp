#include "app/sendcard/projectcardpanels.h"

#include "app/document/orvdoc.h"
#include "app/document/projectdocs.h"
#include "app/projectsources.h"

#include <algorithm>
#include <cstring>

BOOL CProjectCardPanels::GetPanelBounds(int panel, RECT& bounds)
{
    if (panel < 0 || panel > 0x7FFF || !m_document.GetProjectInfo().Panel(static_cast<int16_t>(panel)))
        return FALSE;
    m_document.GetPanelBounds(&bounds, static_cast<int16_t>(panel));
    return TRUE;
}

std::vector<uint8_t> CProjectCardPanels::RenderPanel(int panel, int width, int height)
{
    RECT bounds{};
    if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF || !GetPanelBounds(panel, bounds))
        return {};
    // A card's face is drawn the card's way: its own objects, turned upright.
    const BOOL card = dynamic_cast<CCardDoc*>(&m_document) != nullptr;
    const int16_t former = m_document.m_currentPanel;
    int drawn = 0;
    CHugeBuffer buffer;
    {
        CCardPanelScope face(&m_document, static_cast<int16_t>(panel));
        if (!card)
            m_document.m_currentPanel = static_cast<int16_t>(panel);
        CProjectSnapshotSource source(m_document);
        drawn = RenderPanelSnapshot(&buffer, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)), source);
        if (!card)
            m_document.m_currentPanel = former;
    }
    if (drawn != 1)
        return {};
    // The snapshot keeps the panel's shape and may come out a pixel short of the size asked:
    // it goes into a bitmap of exactly that size, the rest white.
    const auto* got = reinterpret_cast<const BITMAPINFOHEADER*>(buffer.GetBlock());
    const size_t gotStride = (static_cast<size_t>(got->biWidth) + 3) & ~size_t(3);
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
    std::vector<uint8_t> dib(kSnapshotHeaderSize + stride * static_cast<size_t>(height), 0);
    std::memcpy(dib.data(), buffer.GetBlock(), kSnapshotHeaderSize);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biWidth = width;
    header->biHeight = height;
    header->biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(height));
    // The built-in table's white.
    uint8_t white = 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* q = dib.data() + 40 + 4 * i;
        if (q[0] == 255 && q[1] == 255 && q[2] == 255) {
            white = static_cast<uint8_t>(i);
            break;
        }
    }
    std::fill(dib.begin() + kSnapshotHeaderSize, dib.end(), white);
    const int rows = std::min<int>(height, got->biHeight), columns = std::min<int>(width, got->biWidth);
    for (int y = 0; y < rows; ++y) {
        // Bottom-up rows: the top rows line up.
        const uint8_t* from = buffer.GetData() + gotStride * static_cast<size_t>(got->biHeight - 1 - y);
        uint8_t* to = dib.data() + kSnapshotHeaderSize + stride * static_cast<size_t>(height - 1 - y);
        std::memcpy(to, from, static_cast<size_t>(columns));
    }
    return dib;
}
