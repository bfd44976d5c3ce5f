#pragma once
// The printer layer: paper orientation, the table of the standard paper
// sizes, and the defaults of the current printer that new report pages
// take.
#include "platform/core/TypInfo.h"

enum TPrinterOrientation { poPortrait, poLandscape };
const TEnumInfo &TPrinterOrientationInfo();

// Paper id 256 is a size of the user's own.
constexpr int DMPAPER_USER = 256;
// Id 9 (A4, 210 x 297 mm) is the default paper.
constexpr int DMPAPER_A4 = 9;

// True with the paper's width and height in millimetres for an id of the
// table; false, leaving both untouched, for any other id.
bool lvxLookupPaperSize(int PaperSize, long double &Width, long double &Height);

// The current printer's default paper: id, size in millimetres and
// orientation.
struct TlvxPrinterDefaults {
    int DefPaper = DMPAPER_A4;
    long double DefPaperWidth = 210;
    long double DefPaperHeight = 297;
    TPrinterOrientation DefOrientation = poPortrait;
};
// The printer list itself is not built yet: until it is, this answers what
// a machine without printers gives (the virtual printer: A4 portrait).
TlvxPrinterDefaults lvxCurrentPrinterDefaults();
