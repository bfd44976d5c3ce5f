/*
 * Turns each prepared page's grid into delimited text lines. The matrix filter base fills FMatrix
 * and calls WritePage. WritePage walks the rows, passes each object's joined text to EncodeField
 * and sets the object's Counter, so a view spanning several cells is written once and plain
 * separators keep its other columns. EncodeField picks the bytes, strips control bytes when asked
 * and adds quotes; SeparatorByte gives the one separator byte that both of them use.
 */
#include "report/export/lvxExportCSV.h"
#include "report/model/lvxPage.h"
#include "platform/core/CodePages.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"

QUIRAMOR_IMPLEMENT_CLASS(TlvxCSVExport)

TlvxCSVExport::TlvxCSVExport(TComponent *AOwner) : TlvxMatrixExportFilter(AOwner)
{
    FPageByPage = true;
    FSeparator = QString(FormatSettings().ListSeparator);
    SetFilterDesc(lvxGet(8851));
    SetDefaultExt(lvxGet(8852));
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

char TlvxCSVExport::SeparatorByte() const
{
    const QString s = FSeparator.isEmpty() ? QString(FormatSettings().ListSeparator) : FSeparator;
    // Only the low 8 bits of the first character are kept. With no separator set and an empty list
    // separator, ';' is used.
    return s.isEmpty() ? ';' : char(s.at(0).unicode() & 0xFF);
}

QByteArray TlvxCSVExport::EncodeField(const QString &Text) const
{
    const char s = SeparatorByte();
    // Converting from the text straight to the chosen page keeps the
    // characters OEM has and ANSI lacks; UTF-8 bytes are never re-encoded.
    QByteArray bytes = FUTF8 ? Text.toUtf8() : UnicodeToCodePage(Text, FOEMCodepage ? CP_OEMCP : CP_ACP);
    // With NoSysSymbols off, a text ending in a line end would otherwise be quoted for its control
    // bytes.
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
    // An empty field is just the separator and is never quoted, not even with ForcedQuotes.
    if (bytes.isEmpty())
        return QByteArray(1, s);
    bool needsQuotes = false;
    for (const char c : bytes)
        if (c == s || uchar(c) < 32 || c == '"') {
            needsQuotes = true;
            break;
        }
    // Quotes inside are doubled: a"b with ';' becomes "a""b";.
    if (needsQuotes) {
        bytes.replace("\"", "\"\"");
        return '"' + bytes + '"' + s;
    }
    if (FForcedQuotes)
        return '"' + bytes + '"' + s;
    return bytes + s;
}

void TlvxCSVExport::WritePage(TlvxReportPage *)
{
    const char s = SeparatorByte();
    for (int y = 0; y < FMatrix->Height() - 1; ++y) {
        QByteArray line;
        for (int x = 0; x < FMatrix->Width(); ++x) {
            // An empty cell adds nothing, not even a separator, while a cell covered by a spanning
            // object adds one.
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
        FOutput->WriteBuffer(line);
    }
}
