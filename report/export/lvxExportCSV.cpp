#include "report/export/lvxExportCSV.h"
#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/export/lvxExportCSVDialog.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"

QUIRAMOR_IMPLEMENT_CLASS(TlvxCSVExport)

TStream *lvxOpenExportStream(TlvxCustomExportFilter *Filter, TlvxCustomIOTransport *&Transport)
{
    Transport = nullptr;
    if (Filter->Stream())
        return Filter->Stream();
    TlvxCustomIOTransport *transport = Filter->IOTransport();
    if (!transport) {
        transport = Filter->DefaultIOTransport();
        transport->InitFromExport(Filter);
    }
    // A file that cannot be made fails the export with its reason.
    TStream *stream = transport->GetStream(Filter->FileName());
    if (stream)
        Transport = transport;
    return stream;
}

void lvxCloseExportStream(TStream *&Stream, TlvxCustomIOTransport *&Transport)
{
    if (Transport && Stream) {
        Transport->DoFilterSave(Stream);
        Transport->FreeStream(Stream);
    }
    Stream = nullptr;
    Transport = nullptr;
}

TlvxCSVExport::TlvxCSVExport(TComponent *AOwner) : TlvxBaseDialogExportFilter(AOwner)
{
    FSeparator = QString(FormatSettings().ListSeparator);
    SetFilterDesc(lvxGet(8851));
    SetDefaultExt(lvxGet(8852));
}

TlvxCSVExport::~TlvxCSVExport()
{
    lvxCloseExportStream(FExp, FTransport);
}

std::unique_ptr<TlvxIEMatrix> lvxPlainExportMatrix(TlvxCustomExportFilter *Filter)
{
    TlvxComponent *report = Filter->Report();
    const QString tempDir = report && report->EngineOptions() ? report->EngineOptions()->TempDir() : QString();
    auto m = std::make_unique<TlvxIEMatrix>(Filter->UseFileCache(), tempDir);
    m->Background = false;
    m->BackgroundImage = false;
    m->Printable = Filter->ExportNotPrintable();
    m->RichText = true;
    m->PlainRich = true;
    m->AreaFill = false;
    m->CropAreaFill = true;
    m->Inaccuracy = 0.5L;
    m->DeleteHTMLTags = true;
    m->Images = false;
    m->WrapText = true;
    m->ShowProgress = false;
    m->FramesOptimization = true;
    return m;
}

void TlvxCSVExport::Publish(TPublisher<TlvxCSVExport> &P)
{
    using T = TlvxCSVExport;
    P.String("Separator", &T::Separator, &T::SetSeparator);
    P.Bool("OEMCodepage", &T::OEMCodepage, &T::SetOEMCodepage).Default(false);
    P.Bool("UTF8", &T::UTF8, &T::SetUTF8).Default(false);
    P.Bool("NoSysSymbols", &T::NoSysSymbols, &T::SetNoSysSymbols).Default(true);
    P.Bool("ForcedQuotes", &T::ForcedQuotes, &T::SetForcedQuotes).Default(false);
}

QString TlvxCSVExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("CSVExport"));
}

TlvxBaseExportDialog *TlvxCSVExport::CreateExportDialog()
{
    return new TlvxCSVExportDialog();
}

bool TlvxCSVExport::Start()
{
    if (FName.isEmpty() && !FStream)
        return false;
    FMatrix = lvxPlainExportMatrix(this);
    FExp = lvxOpenExportStream(this, FTransport);
    if (!FExp) {
        FMatrix.reset();
        return false;
    }
    return true;
}

void TlvxCSVExport::StartPage(TlvxReportPage *, int)
{
    if (FMatrix)
        FMatrix->Clear();
}

void TlvxCSVExport::ExportObject(TlvxComponent *Obj)
{
    auto *view = dynamic_cast<TlvxView *>(Obj);
    if (FMatrix && view && view->Visibility().Contains(vsExport))
        FMatrix->AddObject(view);
}

void TlvxCSVExport::FinishPage(TlvxReportPage *Page, int)
{
    FPage = Page;
    if (FMatrix && FExp)
        WritePage();
}

void TlvxCSVExport::Finish()
{
    FMatrix.reset();
    lvxCloseExportStream(FExp, FTransport);
}

char TlvxCSVExport::SeparatorByte() const
{
    const QString s = FSeparator.isEmpty() ? QString(FormatSettings().ListSeparator) : FSeparator;
    return s.isEmpty() ? ';' : char(s.at(0).unicode() & 0xFF);
}

QByteArray TlvxCSVExport::EncodeField(const QString &Text) const
{
    const char s = SeparatorByte();
    // Converting from the text straight to the chosen page keeps the
    // characters OEM has and ANSI lacks; UTF-8 bytes are never re-encoded.
    QByteArray bytes = FUTF8 ? Text.toUtf8() : UnicodeToCodePage(Text, FOEMCodepage ? CP_OEMCP : CP_ACP);
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    if (FNoSysSymbols) {
        QByteArray kept;
        kept.reserve(bytes.size());
        for (const char c : bytes)
            if (uchar(c) >= 32)
                kept += c;
        bytes = kept;
    }
    if (bytes.isEmpty())
        return QByteArray(1, s);
    bool needsQuotes = false;
    for (const char c : bytes)
        if (c == s || uchar(c) < 32 || c == '"') {
            needsQuotes = true;
            break;
        }
    if (needsQuotes) {
        bytes.replace("\"", "\"\"");
        return '"' + bytes + '"' + s;
    }
    if (FForcedQuotes)
        return '"' + bytes + '"' + s;
    return bytes + s;
}

void TlvxCSVExport::WritePage()
{
    FMatrix->Prepare();
    const char s = SeparatorByte();
    for (int y = 0; y < FMatrix->Height() - 1; ++y) {
        QByteArray line;
        for (int x = 0; x < FMatrix->Width(); ++x) {
            if (FMatrix->GetCell(x, y) < 0)
                continue;
            TlvxIEMObject *obj = FMatrix->GetObject(x, y);
            if (!obj)
                continue;
            if (obj->Counter != 0) {
                // A spanning object keeps the later fields in their columns.
                line += s;
                continue;
            }
            line += EncodeField(obj->JoinedText());
            obj->Counter = 1;
        }
        if (!line.isEmpty())
            line.chop(1); // the line end takes the last separator's place
        line += "\r\n";
        FExp->WriteBuffer(line);
    }
}
