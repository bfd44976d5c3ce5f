#pragma once
// The print run of prepared pages: the report's print options, the print
// dialog, and the pages sent to the current printer of the printer layer in
// one of four modes (as they are, scaled to the sheet, split over several
// sheets, several joined on one sheet), with copies, collation, page lists,
// odd or even pages, reverse order, duplex and paper bins.
#include "report/model/lvxReportOptions.h"

class TlvxComponent;
class TlvxCustomPreviewPages;

// Prints Pages. CopyNo and PrintScale are the prepared pages' copy number
// and page-to-sheet scale handed to memos while they draw (0 and 1 outside
// a run). False when there is no printer, the dialog was cancelled, the
// printer is not valid or the print system failed the job (each but the
// cancel reported in an error box); True otherwise, also after the user
// stopped the job. The report's print options are as before afterwards.
bool lvxPrintPages(TlvxCustomPreviewPages *Pages, int &CopyNo, long double &PrintScale);

// Sheets along one side: a / b rounded when the remainder is under 11 mm,
// else rounded up.
int lvxSheetCount(long double A, long double B);
// Columns and rows of B sheets that cover A; Rotated when the sheet turned
// takes strictly fewer.
void lvxSheetCounts(long double A1, long double A2, long double B1, long double B2, int &Columns, int &Rows,
                    bool &Rotated);

// The print dialog of Report, modally over the active window (it lives with
// the dialog). False when cancelled; otherwise the choices are in the
// report's print options and Duplex holds the mode chosen.
bool lvxExecutePrintDialog(TlvxComponent *Report, TlvxDuplexMode &Duplex);
