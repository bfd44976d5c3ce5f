#pragma once
// The text of the prepared pages as delimited lines: each grid row of a page
// becomes one line whose fields are the texts met in that row, quoted when
// they need it, in ANSI, OEM or UTF-8 bytes.
#include "report/model/lvxClass.h"
#include "platform/core/TypInfo.h"
#include <QByteArray>
#include <memory>

class TlvxIEMatrix;
class TStream;

class TlvxCSVExport : public TlvxBaseDialogExportFilter {
    QUIRAMOR_CLASS(TlvxCSVExport, TlvxBaseDialogExportFilter)
public:
    explicit TlvxCSVExport(TComponent *AOwner = nullptr);
    ~TlvxCSVExport() override;

    QString GetDescription() const override;
    TlvxBaseExportDialog *CreateExportDialog() override;
    bool Start() override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    void ExportObject(TlvxComponent *Obj) override;
    void FinishPage(TlvxReportPage *Page, int Index) override;
    void Finish() override;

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

private:
    static void Publish(TPublisher<TlvxCSVExport> &P);
    char SeparatorByte() const;
    void WritePage();

    QString FSeparator;
    bool FOEMCodepage = false;
    bool FUTF8 = false;
    bool FNoSysSymbols = true;
    bool FForcedQuotes = false;

    std::unique_ptr<TlvxIEMatrix> FMatrix;
    TStream *FExp = nullptr;
    TlvxCustomIOTransport *FTransport = nullptr; // set when the transport gave FExp
    TlvxReportPage *FPage = nullptr;
};

// The output stream of a text-like export: the caller's stream, else the
// transport's stream for the file name; a file that cannot be made raises
// the transport's error.
// Transport is set when the stream must go back to it.
TStream *lvxOpenExportStream(TlvxCustomExportFilter *Filter, TlvxCustomIOTransport *&Transport);
// Saves and frees a stream lvxOpenExportStream took from a transport.
void lvxCloseExportStream(TStream *&Stream, TlvxCustomIOTransport *&Transport);
// The layout matrix of the plain exports (text, CSV): text only, no
// pictures or fills, frames merged.
std::unique_ptr<TlvxIEMatrix> lvxPlainExportMatrix(TlvxCustomExportFilter *Filter);
