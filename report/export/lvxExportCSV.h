#pragma once
// The text of the prepared pages as delimited lines: each grid row of a page
// becomes one line whose fields are the texts met in that row, quoted when
// they need it, in ANSI, OEM or UTF-8 bytes.
#include "report/model/lvxPage.h"
#include "report/export/lvxMatrixExportFilter.h"
#include "platform/core/TypInfo.h"
#include <QByteArray>

class TlvxCSVExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxCSVExport, TlvxMatrixExportFilter)
public:
    explicit TlvxCSVExport(TComponent *AOwner = nullptr);

    QString GetDescription() const override;
    TlvxBaseExportDialog *CreateExportDialog() override;

    // One field's bytes followed by the separator byte, quoted when needed.
    QByteArray EncodeField(const QString &Text) const;

    const QString &Separator() const { return FSeparator; }
    void SetSeparator(const QString &Value) { FSeparator = Value; }
    bool OEMCodepage() const { return FOEMCodepage; }
    void SetOEMCodepage(bool Value) { FOEMCodepage = Value; }
    bool UTF8() const { return FUTF8; }
    void SetUTF8(bool Value) { FUTF8 = Value; }
    bool NoSysSymbols() const { return FNoSysSymbols; }
    void SetNoSysSymbols(bool Value) { FNoSysSymbols = Value; }
    bool ForcedQuotes() const { return FForcedQuotes; }
    void SetForcedQuotes(bool Value) { FForcedQuotes = Value; }

protected:
    void WritePage(TlvxReportPage *Page) override;

private:
    static void Publish(TPublisher<TlvxCSVExport> &P);
    char SeparatorByte() const;

    QString FSeparator;
    bool FOEMCodepage = false;
    bool FUTF8 = false;
    bool FNoSysSymbols = true;
    bool FForcedQuotes = false;
};
