// A text server of fixed measures for the benchmarks and the fuzzing entry points: 10 units of
// advance, 20 of ascent and 5 of descent a point (sizes taken modulo 1024 points, so that a
// damaged size cannot overflow), and a 12-point default style without a style record.
#pragma once

#include "text/fonts/fontserver.h"
#include "text/model/textstyle.h"

class CFixedTextServer : public CFontServer {
public:
    void GetDefaultStyle(CTextStyle* style) override
    {
        style->m_size = style->m_nominalSize = 12 << 16;
        style->m_widthRatio = 1 << 16;
        style->m_lineSpacing = 1 << 16;
        ComputeMetrics(style);
    }
    void ComputeMetrics(CTextStyle* style) override
    {
        style->m_metrics[CTextStyle::Ascent] = Points(style) * 20;
        style->m_metrics[CTextStyle::Descent] = Points(style) * 5;
    }
    LONG GetCharacterAdvance(const CTextStyle* style, WORD) override { return Points(style) * 10; }

private:
    static LONG Points(const CTextStyle* style) { return (style->m_size >> 16) & 0x3FF; }
};
