#pragma once
// The spreadsheet application's automation server on this platform: it
// answers the calls a spreadsheet export makes ("Excel.Application":
// workbooks, sheets, ranges, styles, borders, row and column sizes, page
// setup, pasted pictures), keeps the workbook in memory and, on SaveAs,
// writes it as a flat OpenDocument spreadsheet that LibreOffice Calc
// (headless) converts to the asked file.
#include <QString>

// The Calc program, or an empty text when LibreOffice is not installed.
QString CalcProgram();
// Serves "Excel.Application"; without LibreOffice creating the application
// fails with "O LibreOffice não está instalado.".
void RegisterCalcAutomationProvider();
