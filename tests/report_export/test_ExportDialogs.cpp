/*
 * Creates each export dialog in turn, shows it and checks with ExpectCaptionsFit that every
 * caption is drawn whole. Each maker returns a new dialog owned by a unique_ptr, so only one
 * dialog exists at a time and it is destroyed before the next one is built.
 */
#include "common/CaptionsFit.h"
#include "report/export/lvxExportCSVDialog.h"
#include "report/export/lvxExportDBF.h"
#include "report/export/lvxExportDBFDialog.h"
#include "report/export/lvxExportHTMLDialog.h"
#include "report/export/lvxExportImageDialog.h"
#include "report/export/lvxExportMail.h"
#include "report/export/lvxExportMailDialog.h"
#include "report/export/lvxExportODFDialog.h"
#include "report/export/lvxExportRTFDialog.h"
#include "report/export/lvxExportTextDialog.h"
#include "report/export/lvxExportXLSDialog.h"
#include "report/export/lvxExportXMLDialog.h"
#include <QApplication>
#include <functional>
#include <memory>

TEST(ExportDialogs, EveryCaptionShowsWhole)
{
    // The forms were laid out for a narrower font than any found here.
    const std::vector<std::function<QWidget *()>> makers = {
        [] { return new TlvxCSVExportDialog; },        [] { return new TlvxDBFExportDialog; },
        [] { return new TlvxHTMLExportDialog; },       [] { return new TlvxIMGExportDialog; },
        [] { return new TlvxMailExportDialog; },       [] { return new TlvxODFExportDialog; },
        [] { return new TlvxRTFExportDialog; },        [] { return new TlvxSimpleTextExportDialog; },
        [] { return new TlvxXLSExportDialog; },        [] { return new TlvxXMLExportDialog; },
    };
    for (const auto &make : makers) {
        std::unique_ptr<QWidget> dialog(make());
        dialog->show();
        // Lets the events queued by show() run, so the dialog has its final layout before its
        // captions are measured.
        QApplication::processEvents();
        ExpectCaptionsFit(dialog.get());
    }
}
