// Printing: printer contexts, documents and pages, the printer escapes, device modes
// and the driver's capability query.
//
// A printer context is made by CreateDC(driver, device, port, DEVMODE*) with the names
// of a printer that gdi::EnumPrinters lists (platform/gdi/printers.h): "CUPS" queues of
// the print scheduler and the "print to PDF file" printer of driver "PDFFILE", which is
// always there. Pages are drawn at the printer's resolution into a page buffer (or one
// band of it at a time) and written to a PDF document; EndDoc hands the finished
// document to the queue as one job, or moves it into place as the chosen file. A failed
// or aborted document leaves no job behind and no file.
#pragma once

#include "platform/gdi/wingdi.h"

// ---- Device modes ----

constexpr DWORD DM_ORIENTATION = 0x0001, DM_PAPERSIZE = 0x0002, DM_PAPERLENGTH = 0x0004, DM_PAPERWIDTH = 0x0008,
                DM_SCALE = 0x0010, DM_COPIES = 0x0100, DM_DEFAULTSOURCE = 0x0200, DM_PRINTQUALITY = 0x0400,
                DM_COLOR = 0x0800, DM_DUPLEX = 0x1000, DM_YRESOLUTION = 0x2000, DM_TTOPTION = 0x4000;
constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMPAPER_LETTER = 1, DMPAPER_TABLOID = 3, DMPAPER_LEDGER = 4, DMPAPER_LEGAL = 5, DMPAPER_STATEMENT = 6,
                  DMPAPER_EXECUTIVE = 7, DMPAPER_A3 = 8, DMPAPER_A4 = 9, DMPAPER_A5 = 11, DMPAPER_B4 = 12,
                  DMPAPER_B5 = 13, DMPAPER_ENV_10 = 20, DMPAPER_ENV_DL = 27, DMPAPER_ENV_C5 = 28,
                  DMPAPER_ENV_MONARCH = 37, DMPAPER_USER = 256;
constexpr int16_t DMBIN_UPPER = 1, DMBIN_LOWER = 2, DMBIN_MANUAL = 4, DMBIN_AUTO = 7, DMBIN_TRACTOR = 8;
constexpr int16_t DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
constexpr int16_t DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;
constexpr int16_t DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4;

// The device mode of the 3.1 printing interface, without driver-private bytes.
// Paper length and width are in tenths of a millimetre; a positive print quality is
// the horizontal resolution in dots per inch and dmYResolution the vertical one.
struct DEVMODE {
    char dmDeviceName[32] = {};
    UINT dmSpecVersion = 0x30A;
    UINT dmDriverVersion = 0x100;
    UINT dmSize = 0;  // set by the layer to sizeof(DEVMODE)
    UINT dmDriverExtra = 0;
    DWORD dmFields = 0;
    int16_t dmOrientation = DMORIENT_PORTRAIT;
    int16_t dmPaperSize = DMPAPER_LETTER;
    int16_t dmPaperLength = 0;
    int16_t dmPaperWidth = 0;
    int16_t dmScale = 100;
    int16_t dmCopies = 1;
    int16_t dmDefaultSource = DMBIN_AUTO;
    int16_t dmPrintQuality = 300;
    int16_t dmColor = DMCOLOR_COLOR;
    int16_t dmDuplex = DMDUP_SIMPLEX;
    int16_t dmYResolution = 300;
    int16_t dmTTOption = 0;
};

// Offsets of the three strings in a DEVNAMES block, counted in bytes from its start;
// the strings follow the header in the same block.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;  // DN_DEFAULTPRN when these are the default printer's names
};
constexpr WORD DN_DEFAULTPRN = 0x0001;

// ---- Documents and pages ----

struct DOCINFO {
    int16_t cbSize = sizeof(DOCINFO);
    LPCSTR lpszDocName = nullptr;
    LPCSTR lpszOutput = nullptr;  // a file name: the document goes there instead of the printer
};

// Results below zero: SP_ERROR general failure, SP_APPABORT the abort procedure said
// stop, SP_USERABORT, SP_OUTOFDISK, SP_OUTOFMEMORY.
constexpr int SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3, SP_OUTOFDISK = -4, SP_OUTOFMEMORY = -5;

// Called while a document is produced, between bands and pages and before the
// document is handed on; FALSE cancels the job (the document is then aborted).
using ABORTPROC = BOOL (*)(HDC hdc, int code);

int StartDoc(HDC hdc, const DOCINFO* info);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int SetAbortProc(HDC hdc, ABORTPROC proc);
// A new device mode for a printer context between pages (orientation, paper, copies);
// the context itself on success, null otherwise.
HDC ResetDC(HDC hdc, const DEVMODE* mode);

// Input and output of the BANDINFO escape.
struct BANDINFOSTRUCT {
    BOOL fGraphics;
    BOOL fText;
    RECT rcGraphics;
};

// ---- The driver's capabilities ----

constexpr WORD DC_FIELDS = 1, DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_MINEXTENT = 4, DC_MAXEXTENT = 5, DC_BINS = 6,
               DC_DUPLEX = 7, DC_SIZE = 8, DC_EXTRA = 9, DC_VERSION = 10, DC_DRIVER = 11, DC_BINNAMES = 12,
               DC_ENUMRESOLUTIONS = 13, DC_PAPERNAMES = 16, DC_ORIENTATION = 17, DC_COPIES = 18;

// The driver's answer for one printer (device, port). Lists go to output when it is
// not null (DC_PAPERS and DC_BINS WORDs, DC_PAPERSIZE POINTs in tenths of a millimetre,
// DC_BINNAMES 24 and DC_PAPERNAMES 64 characters each, DC_ENUMRESOLUTIONS LONG pairs);
// the result is the count, or the value asked for. -1 for an unknown printer or index.
// The drivers' modules ("CUPS.DRV", "PDFFILE.DRV") offer it as "DeviceCapabilities".
DWORD DeviceCapabilities(LPCSTR device, LPCSTR port, WORD index, LPSTR output, const DEVMODE* mode);
