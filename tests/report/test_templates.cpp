// The report templates that ship beside the program, read with the report's
// own XML model and checked against the data file's schema: a misspelt
// field, a dataset the report does not list or a class name the engine does
// not know would otherwise only show up when a user prints.
#include "report/model/lvxXML.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString sourcePath(const QString &relative)
{
    // The test data folder need not exist, so the path is resolved as text.
    return QDir::cleanPath(QStringLiteral(QUIRAMOR_TEST_DATA "/../../") + relative);
}

// Column names per table, from the script that creates the data file.
QMap<QString, QSet<QString>> schemaColumns()
{
    QFile file(sourcePath(QStringLiteral("resources/gerador_dados.sql")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString sql = QString::fromUtf8(file.readAll());
    QMap<QString, QSet<QString>> tables;
    static const QRegularExpression table(QStringLiteral("CREATE TABLE (\\w+) \\((.*?)\\);"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression column(QStringLiteral("^\\s+(\\w+)\\s"),
                                           QRegularExpression::MultilineOption);
    for (auto t = table.globalMatch(sql); t.hasNext();) {
        const auto m = t.next();
        QSet<QString> &cols = tables[m.captured(1)];
        for (auto c = column.globalMatch(m.captured(2)); c.hasNext();)
            cols.insert(c.next().captured(1));
    }
    return tables;
}

// The fields each report dataset offers, by its user name.
QMap<QString, QSet<QString>> datasetFields()
{
    const auto tables = schemaColumns();
    QMap<QString, QSet<QString>> fields;
    fields[QStringLiteral("Empresa")] = tables.value(QStringLiteral("EMPRESA"));
    fields[QStringLiteral("Clientes")] = tables.value(QStringLiteral("CLIENTES"));
    fields[QStringLiteral("Recibos")] = tables.value(QStringLiteral("RECIBOS"));
    QSet<QString> receber = tables.value(QStringLiteral("RECEBER"));
    // The lookup fields that bring the client into each installment row.
    for (const char *f : {"ClienteNome", "CLI_DOC_FIN", "CLI_DOC_ID", "CLI_LOGADOURO", "CLI_NUMERO",
                          "CLI_COMPLEMENTO", "CLI_BAIRRO", "CLI_CEP", "CLI_CIDADE", "CLI_ESTADO", "CLI_AV1",
                          "CLI_AV2"})
        receber.insert(QString::fromLatin1(f));
    fields[QStringLiteral("Receber")] = receber;
    return fields;
}

// The text between each outer pair of brackets; brackets inside quotes do
// not count, as the memo's own scan treats them.
QStringList bracketedExpressions(const QString &text)
{
    QStringList out;
    int depth = 0, start = -1;
    bool inDouble = false, inSingle = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!inDouble && !inSingle) {
            if (c == u'[') {
                if (depth++ == 0)
                    start = i + 1;
            } else if (c == u']' && depth > 0 && --depth == 0) {
                out << text.mid(start, i - start);
            }
        }
        if (c == u'"' && !inSingle)
            inDouble = !inDouble;
        else if (c == u'\'' && !inDouble)
            inSingle = !inSingle;
    }
    return out;
}

struct TemplateCase {
    const char *file;
    // The dataset the data band walks; empty when the band prints a fixed
    // number of rows (a receipt prints the one just stored, not every
    // receipt ever issued).
    const char *bandDataSet;
};

class TemplateTest : public ::testing::TestWithParam<TemplateCase> {
protected:
    void SetUp() override
    {
        fields = datasetFields();
        ASSERT_FALSE(fields.value(QStringLiteral("Receber")).isEmpty()) << "schema not found";
        doc = std::make_unique<TlvxXMLDocument>();
        doc->LoadFromFile(sourcePath(QStringLiteral("resources/relatorios/gerador/")
                                     + QString::fromLatin1(GetParam().file)));
    }

    // Checks one dataset and field pair and records the dataset as used.
    void checkField(const QString &where, const QString &dataSet, const QString &field)
    {
        used.insert(dataSet);
        EXPECT_TRUE(fields.contains(dataSet)) << qPrintable(where) << ": unknown dataset " << qPrintable(dataSet);
        EXPECT_TRUE(fields.value(dataSet).contains(field))
            << qPrintable(where) << ": " << qPrintable(dataSet) << " has no field " << qPrintable(field);
    }

    // The reader leaves a property unchanged, without a message, for an
    // enumeration name it does not know; sets and numbers must be decimal.
    void checkEncodings(const QString &where, TlvxXMLItem *item)
    {
        static const QMap<QString, QStringList> names{
            {QStringLiteral("HAlign"), {"haLeft", "haRight", "haCenter", "haBlock"}},
            {QStringLiteral("VAlign"), {"vaTop", "vaBottom", "vaCenter"}},
            {QStringLiteral("Frame.Style"),
             {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble", "fsAltDot", "fsSquare"}},
            {QStringLiteral("DisplayFormat.Kind"), {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"}},
            {QStringLiteral("ParentFont"), {"True", "False"}},
            {QStringLiteral("WordWrap"), {"True", "False"}},
            {QStringLiteral("Center"), {"True", "False"}},
            {QStringLiteral("HightQuality"), {"True", "False"}},
        };
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (item->PropExists(it.key())) {
                EXPECT_TRUE(it.value().contains(item->Prop(it.key())))
                    << qPrintable(where) << ": " << qPrintable(it.key()) << "=" << qPrintable(item->Prop(it.key()));
            }
        }
        for (const char *set : {"Frame.Typ", "Font.Style"}) {
            const QString key = QString::fromLatin1(set);
            bool ok = true;
            const int v = item->PropExists(key) ? item->Prop(key).toInt(&ok) : 0;
            EXPECT_TRUE(ok && v >= 0 && v <= 15) << qPrintable(where) << ": " << set;
        }
        for (const char *number : {"Left", "Top", "Width", "Height", "Font.Height", "Font.Color", "RowCount"}) {
            const QString key = QString::fromLatin1(number);
            bool ok = true;
            if (item->PropExists(key))
                item->Prop(key).toDouble(&ok);
            EXPECT_TRUE(ok) << qPrintable(where) << ": " << number;
        }
    }

    // A view reaching past its band would be cut off on paper.
    static void checkInside(const QString &where, TlvxXMLItem *view, TlvxXMLItem *band)
    {
        auto num = [](TlvxXMLItem *i, const char *key) { return i->Prop(QString::fromLatin1(key)).toDouble(); };
        EXPECT_GE(num(view, "Left"), 0) << qPrintable(where);
        EXPECT_GE(num(view, "Top"), 0) << qPrintable(where);
        EXPECT_LE(num(view, "Left") + num(view, "Width"), num(band, "Width") + 0.01) << qPrintable(where);
        EXPECT_LE(num(view, "Top") + num(view, "Height"), num(band, "Height")) << qPrintable(where);
    }

    void walk(TlvxXMLItem *item)
    {
        static const QSet<QString> classes{
            QStringLiteral("TlvxDataPage"), QStringLiteral("TlvxReportPage"), QStringLiteral("TlvxMasterData"),
            QStringLiteral("TlvxMemoView"), QStringLiteral("TlvxLineView"), QStringLiteral("TlvxPictureView"),
            QStringLiteral("TlvxPageFooter")};
        // A field reference, optionally followed by an inline display format.
        static const QRegularExpression fieldRef(QStringLiteral("^(\\w+)\\.\"(\\w+)\"(?: #.+)?$"));
        static const QSet<QString> systemVariables{QStringLiteral("Page#"), QStringLiteral("TotalPages#"),
                                                   QStringLiteral("Line#"), QStringLiteral("Date")};
        for (int i = 0; i < item->Count(); ++i) {
            TlvxXMLItem *child = item->Items(i);
            if (child->Name().compare(QStringLiteral("Datasets"), Qt::CaseInsensitive) == 0)
                continue;
            const QString name = child->Prop(QStringLiteral("Name"));
            const QString where = child->Name() + u' ' + name;
            EXPECT_TRUE(classes.contains(child->Name())) << "unexpected element " << qPrintable(child->Name());
            EXPECT_FALSE(name.isEmpty()) << qPrintable(child->Name()) << " without a name";
            EXPECT_FALSE(names.contains(name.toLower())) << "duplicate name " << qPrintable(name);
            names.insert(name.toLower());

            const QString dataSet = child->Prop(QStringLiteral("DataSetName"));
            const QString dataField = child->Prop(QStringLiteral("DataField"));
            if (!dataSet.isEmpty() && !dataField.isEmpty()) {
                checkField(where, dataSet, dataField);
            } else if (!dataSet.isEmpty()) {
                EXPECT_TRUE(fields.contains(dataSet)) << qPrintable(where) << ": " << qPrintable(dataSet);
            }
            if (child->Name() == QStringLiteral("TlvxMasterData")) {
                ++bands;
                EXPECT_EQ(dataSet, QString::fromLatin1(GetParam().bandDataSet)) << qPrintable(where);
            }

            checkEncodings(where, child);
            if (item->Name() == QStringLiteral("TlvxMasterData"))
                checkInside(where, child, item);

            for (const QString &expr : bracketedExpressions(child->Prop(QStringLiteral("Text")))) {
                const auto m = fieldRef.match(expr);
                if (m.hasMatch()) {
                    checkField(where, m.captured(1), m.captured(2));
                    continue;
                }
                if (systemVariables.contains(expr))
                    continue;
                // An expression: every field it reads must exist.
                static const QRegularExpression inner(QStringLiteral("<(\\w+)\\.\"(\\w+)\">"));
                int reads = 0;
                for (auto it = inner.globalMatch(expr); it.hasNext(); ++reads) {
                    const auto f = it.next();
                    checkField(where, f.captured(1), f.captured(2));
                }
                EXPECT_GT(reads, 0) << qPrintable(where) << ": neither a field, a variable nor an expression over fields: "
                                    << qPrintable(expr);
            }
            walk(child);
        }
    }

    QMap<QString, QSet<QString>> fields;
    std::unique_ptr<TlvxXMLDocument> doc;
    QSet<QString> used;
    QSet<QString> names;
    int bands = 0;
};

TEST_P(TemplateTest, ReadsAndNamesOnlyKnownDatasetsAndFields)
{
    TlvxXMLItem *root = doc->Root();
    ASSERT_EQ(root->Name(), QStringLiteral("TlvxReport"));
    EXPECT_FALSE(root->PropExists(QStringLiteral("Name")));

    // The report resolves a field reference only through the datasets it
    // lists, so every dataset used must be listed.
    QSet<QString> listed;
    const int list = root->Find(QStringLiteral("Datasets"));
    ASSERT_GE(list, 0);
    for (int i = 0; i < root->Items(list)->Count(); ++i) {
        TlvxXMLItem *item = root->Items(list)->Items(i);
        EXPECT_EQ(item->Name(), QStringLiteral("item"));
        listed.insert(item->Prop(QStringLiteral("DataSetName")));
    }

    walk(root);
    EXPECT_EQ(bands, 1);
    for (const QString &ds : used)
        EXPECT_TRUE(listed.contains(ds)) << qPrintable(ds) << " is used but not in the report's datasets";
    for (const QString &ds : listed)
        EXPECT_TRUE(fields.contains(ds)) << "listed dataset " << qPrintable(ds) << " is not one of the four";
}

INSTANTIATE_TEST_SUITE_P(Gerador, TemplateTest,
                         ::testing::Values(TemplateCase{"Carne01.lv3", "Receber"},
                                           TemplateCase{"Promissoria.lv3", "Receber"},
                                           TemplateCase{"Duplicata.lv3", "Receber"},
                                           TemplateCase{"Recibo01.lv3", ""},
                                           TemplateCase{"Recibo02.lv3", ""}),
                         [](const auto &info) {
                             QString n = QString::fromLatin1(info.param.file);
                             return n.left(n.indexOf(u'.')).toStdString();
                         });

} // namespace
