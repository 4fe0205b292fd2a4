// What the text model asks of the font server: the document's default style, a style's derived
// metrics and the advance of one character. The font server derives from this base; a
// document without a server gives styles no metrics, advances of 0 and an empty default style.
#pragma once

#include "platform/base/windef.h"

class CDocumentDatabase;
class CTextStyle;

class CTextServer {
public:
    virtual ~CTextServer() = default;
    // Assigns the document's default style into the style.
    virtual void GetDefaultStyle(CTextStyle* style) = 0;
    // Writes the style's six derived metrics; leaves the style unchanged when it cannot.
    virtual void ComputeMetrics(CTextStyle* style) = 0;
    // The advance of the character in the style, in document units.
    virtual LONG GetCharacterAdvance(const CTextStyle* style, WORD code) = 0;
    // Between these (they nest), the document's faces and the installed fonts stay as they
    // are: a server may keep what it looked up for the styles it measures until the last end.
    virtual void BeginMeasuring() {}
    virtual void EndMeasuring() {}
};

// The server a document database holds (none when the database has none). The database knows
// it as the font server, which derives from this base; fontserver.cpp, which knows both, makes
// the one into the other, so the model learns of the fonts only through this base.
CTextServer* GetTextServer(CDocumentDatabase* database);
