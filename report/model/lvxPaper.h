#pragma once
// Paper and orientation as report pages store them. Paper ids are the
// classic device-mode ids: 256 is a size of the user's own. What a page asks
// of the printers (the current one's default paper, making a named one
// current) goes through hooks the runtime's start-up installs.
#include "platform/core/TypInfo.h"

#include <QString>
#include <functional>
#include <span>

enum TPrinterOrientation { poPortrait, poLandscape };
const TEnumInfo &TPrinterOrientationInfo();

// Paper id 256 is a size of the user's own.
constexpr int DMPAPER_USER = 256;
// Id 9 (A4, 210 x 297 mm) is the default paper.
constexpr int DMPAPER_A4 = 9;

struct TlvxPaperRow {
    int Id;
    int Width, Height; // tenths of a millimetre
    const char16_t *Name;
};
// The platform's standard paper ids 1 to 68 without 48 and 49, sorted by id.
// The names are what a printer without papers of its own offers; each is
// unique, so that a paper chosen by name finds its own id again.
std::span<const TlvxPaperRow> lvxPaperTable();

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

struct TlvxPrinterHooks {
    std::function<TlvxPrinterDefaults()> Defaults;
    // Makes the printer of that name current; an unknown name changes nothing.
    std::function<void(const QString &Name)> Select;
};
void lvxSetPrinterHooks(TlvxPrinterHooks Hooks);
// A4 portrait before the hooks are installed.
TlvxPrinterDefaults lvxCurrentPrinterDefaults();
void lvxSelectPrinter(const QString &Name);
