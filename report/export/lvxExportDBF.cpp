#include "report/export/lvxExportDBF.h"
#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"
#include "platform/os/Shell.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxChm.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

QUIRAMOR_IMPLEMENT_CLASS(TlvxDBFExport)

namespace {
constexpr int kFieldLength = 255;
constexpr int kNameLength = 10;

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
    for (const QChar c : Name.normalized(QString::NormalizationForm_KD)) {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (letter || (!out.isEmpty() && ((u >= '0' && u <= '9') || u == '_')))
            out += char(u);
    }
    return out.left(kNameLength);
}

// The name the report gives column x: that of the first view whose text
// starts in it, from the top.
QString ColumnViewName(TlvxIEMatrix &Matrix, int x)
{
    for (int y = 0; y < Matrix.Height() - 1; ++y) {
        const int id = Matrix.GetCell(x, y);
        if (id < 0)
            continue;
        int ox, oy, dx, dy;
        Matrix.GetObjectPos(id, ox, oy, dx, dy);
        const TlvxIEMObject *obj = Matrix.GetObjectById(id);
        if (ox != x || oy != y || !obj || obj->Memo()->Text().trimmed().isEmpty())
            continue;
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
    const QByteArray name =
        DbfName(FFieldNames->Count() >= k ? FFieldNames->Get(k - 1) : FFieldPrefix + QString::number(k));
    return name.isEmpty() ? "CAMPO" + QByteArray::number(k) : name;
}

std::vector<QByteArray> TlvxDBFExport::TableFieldNames(int Fields) const
{
    std::vector<QByteArray> names;
    QSet<QByteArray> taken; // upper case: readers ignore the case of names
    for (int k = 1; k <= Fields; ++k) {
        QByteArray name;
        if (FFieldNames->Count() < k && FFieldPrefix.isEmpty() && FMatrix)
            name = DbfName(ColumnViewName(*FMatrix, k - 1));
        if (name.isEmpty())
            name = FieldName(k);
        // "Assinatura1" and "Assinatura2" both cut to "Assinatura".
        const QByteArray base = name;
        for (int n = 2; taken.contains(name.toUpper()); ++n) {
            const QByteArray suffix = '_' + QByteArray::number(n);
            name = base.left(kNameLength - suffix.size()) + suffix;
        }
        taken.insert(name.toUpper());
        names.push_back(name);
    }
    return names;
}

int TlvxDBFExport::ShowModal()
{
    if (FStream)
        return mrOk;
    TlvxDBFExportDialog form;
    if (FSlaveExport) {
        form.OpenCB->hide();
        FOpenAfterExport = false;
    }
    if (FOverwritePrompt)
        form.sd->Options.Include(ofOverwritePrompt);
    QString name = FName;
    if (name.isEmpty() && !FSlaveExport && FReport)
        name = ChangeFileExt(ExtractFileName(FReport->ReportFileName().replace(QLatin1Char('\\'), QLatin1Char('/'))),
                             form.sd->DefaultExt);
    form.sd->FileName = name;
    form.OpenCB->setChecked(FOpenAfterExport);
    form.OEMCB->setChecked(FOEMCodepage);
    if (!FPageNumbers.isEmpty()) {
        form.PageNumbersE->setText(FPageNumbers);
        form.PageNumbersRB->setChecked(true);
    }
    if (FFieldNames->Count() > 0) {
        QStringList lines;
        for (int i = 0; i < FFieldNames->Count(); ++i)
            lines << FFieldNames->Get(i);
        form.mmFN->setPlainText(lines.join(QLatin1Char('\n')));
        form.rbFNManual->setChecked(true);
    }
    const int result = form.ShowModal();
    if (result != mrOk)
        return result;
    FPageNumbers.clear();
    FCurPage = false;
    if (form.CurPageRB->isChecked())
        FCurPage = true;
    else if (form.PageNumbersRB->isChecked())
        FPageNumbers = form.PageNumbersE->text();
    FOpenAfterExport = form.OpenCB->isChecked();
    FOEMCodepage = form.OEMCB->isChecked();
    FFieldNames->Clear();
    const QString names = form.mmFN->toPlainText();
    if (!names.isEmpty())
        for (const QString &line : names.split(QLatin1Char('\n')))
            FFieldNames->Add(line);
    if (!FSlaveExport) {
        if (!FDefaultPath.isEmpty())
            form.sd->InitialDir = FDefaultPath;
        if (!form.sd->Execute())
            return mrCancel;
        FName = form.sd->FileName;
    }
    return mrOk;
}

TlvxCustomIOTransport *TlvxDBFExport::CreateDefaultIOTransport()
{
    return static_cast<TlvxCustomIOTransport *>(lvxDefaultIOTransportClass->Create(nullptr));
}

bool TlvxDBFExport::Start()
{
    if (!TlvxMatrixExportFilter::Start())
        return false;
    if (FStream) {
        FOutput = FStream;
        return true;
    }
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
    FFile.reset();
    if (FOpenAfterExport && !FStream)
        ShellOpen(FName);
}

void TlvxDBFExport::FreeState()
{
    TlvxMatrixExportFilter::FreeState();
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
        throw Exception(QStringLiteral("Too many columns for a dBASE table: ") + QString::number(fields));
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(FCreationTime, year, month, day);
    QByteArray header(32, '\0');
    header[0] = 3;
    header[29] = FOEMCodepage ? kDriverOem : kDriverAnsi;
    // Readers count the year from 1900.
    header[1] = char((year - 1900) & 0xFF);
    header[2] = char(month);
    header[3] = char(day);
    PutLE32(header, 4, uint32_t(records));
    PutLE16(header, 8, uint32_t(32 * fields + 33));
    PutLE16(header, 10, uint32_t(kFieldLength * fields + 1));
    FOutput->WriteBuffer(header);
    const std::vector<QByteArray> names = TableFieldNames(fields);
    for (int k = 1; k <= fields; ++k) {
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
    FOutput->WriteBuffer(QByteArray(1, '\x0D'));
    for (int y = 0; y < records; ++y) {
        QByteArray record(1 + kFieldLength * fields, ' ');
        for (int x = 0; x < fields; ++x) {
            TlvxIEMObject *obj = FMatrix->GetObject(x, y);
            if (!obj || obj->Counter != 0)
                continue;
            QString text = obj->Memo()->Text();
            if (text.endsWith(QLatin1String("\r\n")))
                text.chop(2);
            const QByteArray bytes =
                UnicodeToCodePage(text, FOEMCodepage ? CP_OEMCP : CP_ACP).left(kFieldLength);
            record.replace(1 + kFieldLength * x, bytes.size(), bytes);
            obj->Counter = 1;
        }
        FOutput->WriteBuffer(record);
    }
    FOutput->WriteBuffer(QByteArray(1, '\x1A'));
}

// ----------------------------------------------------------------- the form

TlvxDBFExportDialog::TlvxDBFExportDialog(QWidget *Parent)
    : TForm(Parent), odFN(std::make_unique<TOpenDialog>()), sd(std::make_unique<TSaveDialog>())
{
    setObjectName(QStringLiteral("lvxDBFExportDialog"));
    setFixedSize(292, 440);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    GroupPageRange = lvxMakeControl<QGroupBox>(this, "GroupPageRange", 7, 8, 8, 276, 120);
    AllRB = lvxMakeControl<QRadioButton>(GroupPageRange, "AllRB", 3, 12, 20, 152, 17);
    AllRB->setChecked(true);
    CurPageRB = lvxMakeControl<QRadioButton>(GroupPageRange, "CurPageRB", 4, 12, 40, 152, 17);
    PageNumbersRB = lvxMakeControl<QRadioButton>(GroupPageRange, "PageNumbersRB", 5, 12, 60, 92, 17);
    PageNumbersE = lvxMakeControl<QLineEdit>(GroupPageRange, "PageNumbersE", 0, 108, 58, 156, 21);
    DescrL = lvxMakeControl<QLabel>(GroupPageRange, "DescrL", 9, 12, 82, 252, 32);
    DescrL->setWordWrap(true);
    GroupQuality = lvxMakeControl<QGroupBox>(this, "GroupQuality", 8302, 8, 132, 276, 232);
    OEMCB = lvxMakeControl<QCheckBox>(GroupQuality, "OEMCB", 8304, 12, 20, 252, 17);
    OEMCB->setChecked(true);
    gbFNames = lvxMakeControl<QGroupBox>(GroupQuality, "gbFNames", 9106, 8, 42, 260, 182);
    rbFNAuto = lvxMakeControl<QRadioButton>(gbFNames, "rbFNAuto", 9107, 12, 20, 120, 17);
    rbFNAuto->setChecked(true);
    rbFNManual = lvxMakeControl<QRadioButton>(gbFNames, "rbFNManual", 9108, 136, 20, 120, 17);
    btFNLoad = lvxMakeControl<QPushButton>(gbFNames, "btFNLoad", 9109, 12, 42, 236, 25);
    mmFN = lvxMakeControl<QPlainTextEdit>(gbFNames, "mmFN", 0, 12, 72, 236, 100);
    OpenCB = lvxMakeControl<QCheckBox>(this, "OpenCB", 8706, 12, 372, 264, 17);
    OpenCB->setChecked(true);
    OkB = lvxMakeControl<QPushButton>(this, "OkB", 1, 128, 404, 75, 25);
    OkB->setDefault(true);
    CancelB = lvxMakeControl<QPushButton>(this, "CancelB", 2, 209, 404, 75, 25);
    connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    connect(PageNumbersE, &QLineEdit::textEdited, this, GuardSlot([this] { PageNumbersRB->setChecked(true); }));
    connect(btFNLoad, &QPushButton::clicked, this, GuardSlot([this] { btFNLoadClick(); }));
    PageNumbersE->installEventFilter(this);

    odFN->Filter = lvxGet(9110);
    sd->DefaultExt = QStringLiteral(".dbf");
    sd->Filter = lvxGet(9111);
    for (QWidget *w : findChildren<QWidget *>()) {
        const int tag = lvxControlTag(w);
        if (tag <= 0)
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(lvxGet(tag));
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(lvxGet(tag));
        else if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(lvxGet(tag));
    }
    setWindowTitle(lvxGet(9101));
    if (layoutDirection() == Qt::RightToLeft)
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->move(width() - child->x() - child->width(), child->y());
}

TlvxDBFExportDialog::~TlvxDBFExportDialog() = default;

int TlvxDBFExportDialog::ShowModal()
{
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

bool TlvxDBFExportDialog::LoadFieldNames(const QString &FileName)
{
    TStringList lines;
    try {
        lines.LoadFromFile(FileName);
    } catch (const Exception &) {
        return false;
    }
    QStringList text;
    for (int i = 0; i < lines.Count(); ++i)
        text << lines.Get(i);
    mmFN->setPlainText(text.join(QLatin1Char('\n')));
    return true;
}

void TlvxDBFExportDialog::btFNLoadClick()
{
    if (!odFN->Execute())
        return;
    if (!LoadFieldNames(odFN->FileName))
        MessageBox(this, lvxGet(9104), lvxGet(9105), MB_OK | MB_ICONERROR);
}

bool TlvxDBFExportDialog::FormKeyPress(QKeyEvent *Event)
{
    if (Event->key() != Qt::Key_F1)
        return false;
    lvxShowHelpTopic(this, lvxResources()->HelpPath(QStringLiteral("TlvxDBFExportDialog")));
    return true;
}

bool TlvxDBFExportDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PageNumbersE && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        const QChar c = key->text().isEmpty() ? QChar() : key->text().at(0);
        if (key->key() != Qt::Key_Backspace && c.isPrint() && c != QLatin1Char(',') && c != QLatin1Char('-')
            && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return true;
    }
    return TForm::eventFilter(Watched, Event);
}
