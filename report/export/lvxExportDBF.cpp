/*
 * Writes the grid of all pages as a dBASE III table. The header holds the record count, header
 * length and record length. After it come one 32-byte descriptor per grid column, each a 255-byte
 * character field, then one space-padded record per grid row and a closing end byte. Start makes
 * the output file unless a caller stream is given. WriteOutput writes the table, closes the file
 * and may open it in the shell. TableFieldNames picks unique field names from the listed names,
 * the prefix or the report's view names.
 */
#include "report/export/lvxExportDBF.h"
#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Shell.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include <QSet>

QUIRAMOR_IMPLEMENT_CLASS(TlvxDBFExport)

namespace {
constexpr int kFieldLength = 255;
// Names fill at most 10 bytes of the zeroed 11-byte name slot, so a zero byte always follows them.
constexpr int kNameLength = 10;

// Writes the low 16 bits little-endian at Offset. Out must already be long enough, as the header
// and descriptors are made at full size first.
void PutLE16(QByteArray &Out, int Offset, uint32_t Value)
{
    Out[Offset] = char(Value & 0xFF);
    Out[Offset + 1] = char((Value >> 8) & 0xFF);
}

void PutLE32(QByteArray &Out, int Offset, uint32_t Value)
{
    PutLE16(Out, Offset, Value & 0xFFFF);
    PutLE16(Out, Offset + 2, Value >> 16);
}

// The language driver byte of the code page the text is written in, so
// that readers need not be told: Windows ANSI (1252) or DOS Latin 1 (850).
constexpr char kDriverAnsi = 0x03;
constexpr char kDriverOem = 0x02;

// A name as a dBASE field name: only ASCII letters, digits and "_", a
// letter first, accents dropped ("Preço" is "Preco"); empty when nothing of
// it is left.
QByteArray DbfName(const QString &Name)
{
    QByteArray out;
    // Compatibility decomposition splits an accented letter into the letter and a combining mark.
    // The mark fails the test and is dropped. Digits and '_' before the first letter are dropped
    // too: "1_Total" gives "Total".
    for (const QChar c : Name.normalized(QString::NormalizationForm_KD)) {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (letter || (!out.isEmpty() && ((u >= '0' && u <= '9') || u == '_')))
            out += char(u);
    }
    // Cutting after filtering keeps up to 10 usable characters.
    return out.left(kNameLength);
}

// The name the report gives column x: that of the first view whose text
// starts in it, from the top.
QString ColumnViewName(TlvxIEMatrix &Matrix, int x)
{
    // Goes over the same rows that WriteTable writes as records.
    for (int y = 0; y < Matrix.Height() - 1; ++y) {
        const int id = Matrix.GetCell(x, y);
        if (id < 0)
            continue;
        int ox, oy, dx, dy;
        Matrix.GetObjectPos(id, ox, oy, dx, dy);
        const TlvxIEMObject *obj = Matrix.GetObjectById(id);
        // Only the object's top-left cell counts, so a view spanning in from an earlier column
        // never names this one. Views with blank text are passed over.
        if (ox != x || oy != y || !obj || obj->Memo()->Text().trimmed().isEmpty())
            continue;
        // An unnamed object takes its parent's name when it has a parent.
        const QString name = obj->Name.isEmpty() && obj->Parent ? obj->Parent->Name : obj->Name;
        if (!DbfName(name).isEmpty())
            return name;
    }
    return QString();
}
} // namespace

TlvxDBFExport::TlvxDBFExport(TComponent *AOwner)
    : TlvxMatrixExportFilter(AOwner), FFieldNames(std::make_unique<TStringList>())
{
    FSheetLayout = true;
    SetFilterDesc(lvxGet(9101));
    SetDefaultExt(lvxGet(9103));
}

TlvxDBFExport::~TlvxDBFExport() = default;

void TlvxDBFExport::Publish(TPublisher<TlvxDBFExport> &P)
{
    using T = TlvxDBFExport;
    P.Bool("OEMCodepage", &T::OEMCodepage, &T::SetOEMCodepage).Default(false);
    P.Bool("OpenAfterExport", &T::OpenAfterExport, &T::SetOpenAfterExport).Default(false);
    P.Object("FieldNames", &T::FieldNames, &T::SetFieldNames);
    P.String("FieldPrefix", &T::FieldPrefix, &T::SetFieldPrefix);
}

QString TlvxDBFExport::GetDescription() const
{
    return lvxGet(9102);
}

void TlvxDBFExport::SetFieldNames(TStringList *Value)
{
    // Passing the owned list itself changes nothing.
    if (Value && Value != FFieldNames.get())
        FFieldNames->Assign(Value);
    else if (!Value)
        FFieldNames->Clear();
}

void TlvxDBFExport::SetFieldPrefix(const QString &Value)
{
    FFieldPrefix = Value.left(6);
}

QByteArray TlvxDBFExport::FieldName(int k) const
{
    // FieldNames counts from 0 and k from 1, so line k-1 names field k. With fewer lines, the
    // prefix and k are used: prefix "COL" and k 3 give "COL3".
    const QByteArray name =
        DbfName(FFieldNames->Count() >= k ? FFieldNames->Get(k - 1) : FFieldPrefix + QString::number(k));
    // A name with no ASCII letter, such as an empty line, falls back to the fixed stem and k.
    return name.isEmpty() ? "CAMPO" + QByteArray::number(k) : name;
}

std::vector<QByteArray> TlvxDBFExport::TableFieldNames(int Fields) const
{
    std::vector<QByteArray> names;
    QSet<QByteArray> taken; // upper case: readers ignore the case of names
    for (int k = 1; k <= Fields; ++k) {
        QByteArray name;
        // The view's name is tried only for fields beyond the listed names, and only when no
        // prefix is set.
        if (FFieldNames->Count() < k && FFieldPrefix.isEmpty() && FMatrix)
            name = DbfName(ColumnViewName(*FMatrix, k - 1));
        if (name.isEmpty())
            name = FieldName(k);
        // "Assinatura1" and "Assinatura2" both cut to "Assinatura".
        const QByteArray base = name;
        // Clashes are found case-insensitively and get a numbered suffix that takes room from the
        // base. A second name cutting to "Assinatura" becomes "Assinatu_2".
        for (int n = 2; taken.contains(name.toUpper()); ++n) {
            const QByteArray suffix = '_' + QByteArray::number(n);
            name = base.left(kNameLength - suffix.size()) + suffix;
        }
        taken.insert(name.toUpper());
        names.push_back(name);
    }
    return names;
}

TlvxCustomIOTransport *TlvxDBFExport::CreateDefaultIOTransport()
{
    return static_cast<TlvxCustomIOTransport *>(lvxDefaultIOTransportClass->Create(nullptr));
}

bool TlvxDBFExport::Start()
{
    if (!TlvxMatrixExportFilter::Start())
        return false;
    // A caller stream is written to directly, and no file is made.
    if (FStream) {
        FOutput = FStream;
        return true;
    }
    // If the file cannot be created, the grid made by the base Start is dropped before the
    // exception leaves.
    TScopeGuard dropMatrix([this] { FMatrix.reset(); });
    FFile = std::make_unique<TFileStream>(FName, fmCreate);
    dropMatrix.Dismiss();
    FOutput = FFile.get();
    return true;
}

void TlvxDBFExport::SetupMatrix(TlvxIEMatrix &Matrix)
{
    TlvxMatrixExportFilter::SetupMatrix(Matrix);
    Matrix.Inaccuracy = 5;
    Matrix.DeleteHTMLTags = false;
    Matrix.WrapText = false;
}

void TlvxDBFExport::WriteOutput()
{
    WriteTable();
    // Closing the file first means the whole table is written before the shell opens it.
    FFile.reset();
    if (FOpenAfterExport && !FStream)
        ShellOpen(FName);
}

void TlvxDBFExport::FreeState()
{
    TlvxMatrixExportFilter::FreeState();
    // Drops the file handle after a run that did not finish.
    FFile.reset();
}

void TlvxDBFExport::WriteTable()
{
    // An empty grid has no boundary column or row at all; it is a table of
    // no fields and no records, never a negative count in the header.
    const int fields = std::max(0, FMatrix->Width() - 1);
    const int records = std::max(0, FMatrix->Height() - 1);
    // The header length field has 16 bits: 2046 fields at most.
    if (32 * fields + 33 > 0xFFFF || kFieldLength * fields + 1 > 0xFFFF)
        throw Exception(QStringLiteral("Colunas demais para uma tabela dBASE: ") + QString::number(fields));
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(FCreationTime, year, month, day);
    QByteArray header(32, '\0');
    // 3 in the first byte marks a dBASE III file without memo.
    header[0] = 3;
    header[29] = FOEMCodepage ? kDriverOem : kDriverAnsi;
    // Readers count the year from 1900.
    header[1] = char((year - 1900) & 0xFF);
    header[2] = char(month);
    header[3] = char(day);
    // Offsets 4, 8 and 10 hold the record count, header length and record length, all
    // little-endian.
    PutLE32(header, 4, uint32_t(records));
    PutLE16(header, 8, uint32_t(32 * fields + 33));
    PutLE16(header, 10, uint32_t(kFieldLength * fields + 1));
    FOutput->WriteBuffer(header);
    const std::vector<QByteArray> names = TableFieldNames(fields);
    for (int k = 1; k <= fields; ++k) {
        // Each descriptor holds the zero-padded name at 0, type 'C' at 11, the field's byte offset
        // within a record (after the flag byte) at 12 and the length at 16.
        QByteArray d(32, '\0');
        const QByteArray &name = names[size_t(k - 1)];
        for (int i = 0; i < name.size(); ++i)
            d[i] = name[i];
        d[11] = 'C';
        PutLE32(d, 12, uint32_t(kFieldLength * (k - 1) + 1));
        d[16] = char(kFieldLength);
        d[23] = 1;
        FOutput->WriteBuffer(d);
    }
    // 0x0D ends the field descriptors.
    FOutput->WriteBuffer(QByteArray(1, '\x0D'));
    for (int y = 0; y < records; ++y) {
        // A record starts as all spaces, with a space deletion flag, so empty cells and short
        // texts are blank-padded.
        QByteArray record(1 + kFieldLength * fields, ' ');
        for (int x = 0; x < fields; ++x) {
            TlvxIEMObject *obj = FMatrix->GetObject(x, y);
            // An object already written for an earlier cell of its span leaves this field blank.
            if (!obj || obj->Counter != 0)
                continue;
            QString text = obj->Memo()->Text();
            if (text.endsWith(QLatin1String("\r\n")))
                text.chop(2);
            const QByteArray bytes =
                UnicodeToCodePage(text, FOEMCodepage ? CP_OEMCP : CP_ACP).left(kFieldLength);
            // Field x starts at 1 + 255 * x: field 0 right after the flag byte, field 2 at 511.
            record.replace(1 + kFieldLength * x, bytes.size(), bytes);
            obj->Counter = 1;
        }
        FOutput->WriteBuffer(record);
    }
    // 0x1A marks the end of the file.
    FOutput->WriteBuffer(QByteArray(1, '\x1A'));
}
