#include "platform/data/DataFixture.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/forms/DBControls.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QTest>

TEST(DBControlsTest, EditMasksBecomeInputMasks)
{
    const struct { const char *editMask, *inputMask; } cases[] = {
        {"99999-999;0;_", "00000-000;_"},
        {"!99/99/0000;1;_", "00/00/9999;_"},
        {"(99) 999999999;0;_", "(00) 000000000;_"},
        {">LL<ll;1;*", ">AA<aa;*"},
        {"<>Cc#", "!Xx#;_"},
        // Literals that mean something to the line edit stay literals.
        {"\\A-0;1;_", "\\A-9;_"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtInputMask(QString::fromLatin1(c.editMask)), QString::fromLatin1(c.inputMask)) << c.editMask;
}

class DBEditTest : public DataFileTest {
protected:
    // A query on the test's data file, not yet open.
    void Liga(TQuery &q, const char *sql)
    {
        m_conn.SetProtocol(QStringLiteral("sqlite-3"));
        m_conn.SetDatabase(m_path);
        q.SetConnection(&m_conn);
        q.SetSQL(QLatin1String(sql));
    }
    TDBConnection m_conn;
};

TEST_F(DBEditTest, AMaskedFieldTakesOnlyItsPlaces)
{
    Exec("INSERT INTO CLIENTES (CLI_NOME, CLI_CEP, CLI_NASCIMENTO) VALUES ('Ana', '01310100', '1975-12-03')");
    TQuery q;
    Liga(q, "SELECT * FROM CLIENTES");
    q.SetAfterOpen([](TDataSet *ds) {
        ds->FieldByName(QStringLiteral("CLI_CEP"))->SetEditMask(QStringLiteral("99999-999;0;_"));
        ds->FieldByName(QStringLiteral("CLI_NASCIMENTO"))->SetEditMask(QStringLiteral("!99/99/0000;1;_"));
    });
    TDataSource source;
    source.SetDataSet(&q);
    TDBEdit cep, nascimento;
    cep.SetDataSource(&source);
    cep.SetDataField(QStringLiteral("CLI_CEP"));
    nascimento.SetDataSource(&source);
    nascimento.SetDataField(QStringLiteral("CLI_NASCIMENTO"));
    q.Open();
    EXPECT_EQ(cep.displayText(), QStringLiteral("01310-100"));
    EXPECT_EQ(nascimento.displayText(), QStringLiteral("03/12/1975"));

    // Typed separators are not places: the value keeps digits only.
    cep.show();
    cep.selectAll();
    QTest::keyClick(&cep, Qt::Key_Delete);
    cep.home(false);
    QTest::keyClicks(&cep, QStringLiteral("20040-002"));
    EXPECT_EQ(q.State(), dsEdit);
    nascimento.selectAll();
    QTest::keyClick(&nascimento, Qt::Key_Delete);
    q.Post();
    EXPECT_EQ(Scalar("SELECT CLI_CEP FROM CLIENTES"), QStringLiteral("20040002"));
    // A mask left with blanks only is an empty field.
    EXPECT_EQ(Scalar("SELECT coalesce(CLI_NASCIMENTO, 'nulo') FROM CLIENTES"), QStringLiteral("nulo"));
    EXPECT_EQ(cep.displayText(), QStringLiteral("20040-002"));
}

namespace {
// A column whose text cannot be made on one row, as a damaged value in the
// data file fails.
class TFailingField : public TStringField {
public:
    using TStringField::TStringField;
    int FailingRow = 0;
    QString GetText(bool ForDisplay) const override
    {
        if (DataSet()->RecNo() == FailingRow)
            throw EConvertError(QStringLiteral("valor ilegível"));
        return TStringField::GetText(ForDisplay);
    }
};
} // namespace

TEST_F(DBEditTest, AGridOutlivesARowThatCannotBeRead)
{
    Exec("INSERT INTO CLIENTES (CLI_NOME) VALUES ('Ana'), ('Bia'), ('Caio')");
    TQuery q;
    Liga(q, "SELECT CLI_NOME FROM CLIENTES ORDER BY CLI_NOME");
    auto *falha = new TFailingField(&q);
    falha->SetFieldName(QStringLiteral("FALHA"));
    falha->SetFieldKind(fkCalculated);
    falha->SetDataSet(&q);
    TDataSource source;
    source.SetDataSet(&q);
    TDBGrid grid;
    grid.SetDataSource(&source);
    q.Open();
    QAbstractItemModel *model = grid.model();
    ASSERT_EQ(model->rowCount(), 3);
    int resetsBegun = 0, resetsEnded = 0;
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++resetsBegun; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resetsEnded; });
    QStringList boxes;
    SetMessageBoxHook([&](const QString &text, const QString &, unsigned) {
        boxes << text;
        return 1;
    });

    // Qt's own calls get an answer, never the exception; the failure is
    // shown once, after the paint.
    q.SetRecNo(2);
    falha->FailingRow = 2;
    const QModelIndex cell = model->index(1, 1);
    QVariant answer;
    EXPECT_NO_THROW(answer = model->data(cell, Qt::EditRole));
    EXPECT_FALSE(answer.isValid());
    EXPECT_NO_THROW(model->data(cell, Qt::EditRole));
    EXPECT_NO_THROW(model->flags(cell));
    EXPECT_NO_THROW(model->headerData(1, Qt::Horizontal, Qt::DisplayRole));
    EXPECT_TRUE(boxes.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("valor ilegível")});

    // A walk over the rows that fails half-way leaves nothing switched off.
    EXPECT_THROW(q.Refresh(), EConvertError);
    EXPECT_FALSE(q.ControlsDisabled());
    EXPECT_EQ(resetsBegun, resetsEnded);
    EXPECT_EQ(q.RecNo(), 2);

    // Mended, the grid follows its dataset again.
    falha->FailingRow = 0;
    Exec("INSERT INTO CLIENTES (CLI_NOME) VALUES ('Davi')");
    q.Refresh();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->data(model->index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("Davi"));
    EXPECT_EQ(resetsBegun, resetsEnded);
    SetMessageBoxHook({});
}

TEST_F(DBEditTest, AListFilledAfterBindingShowsItsFieldsValue)
{
    // A list bound to an open record and filled afterwards, an item at a
    // time, as windows fill their lists: it shows the field's value (not the
    // first item), the arrows start from it, it follows the record, and
    // nothing is written that the user did not choose.
    Exec("INSERT INTO CLIENTES (CLI_NOME, CLI_ESTADO) VALUES ('Ana', 'SP'), ('Bia', 'XX'), ('Caio', NULL)");
    TQuery q;
    Liga(q, "SELECT * FROM CLIENTES ORDER BY CLI_NOME");
    TDataSource source;
    source.SetDataSet(&q);
    q.Open();
    for (bool lista : {false, true}) {
        SCOPED_TRACE(lista ? "drop-down list" : "editable");
        q.First();
        TDBComboBox estado;
        estado.SetDataSource(&source);
        estado.SetDataField(QStringLiteral("CLI_ESTADO"));
        if (lista)
            estado.SetDropDownList();
        for (const char *sigla : {"AC", "RJ", "SP", "TO"})
            estado.addItem(QLatin1String(sigla));
        EXPECT_EQ(estado.currentText(), QStringLiteral("SP"));
        EXPECT_EQ(estado.currentIndex(), 2);
        q.Next(); // a state the list does not hold
        EXPECT_EQ(estado.currentText(), lista ? QString() : QStringLiteral("XX"));
        q.Next();
        EXPECT_EQ(estado.currentText(), QString());
        q.First();
        EXPECT_EQ(estado.currentText(), QStringLiteral("SP"));
        estado.clear();
        estado.addItems({QStringLiteral("RJ"), QStringLiteral("SP")});
        EXPECT_EQ(estado.currentText(), QStringLiteral("SP"));
        estado.show();
        estado.setFocus();
        QTest::keyClick(&estado, Qt::Key_Up);
        EXPECT_EQ(estado.currentText(), QStringLiteral("RJ"));
        if (q.State() != dsBrowse)
            q.Cancel();
    }
    EXPECT_EQ(Scalar("SELECT group_concat(COALESCE(CLI_ESTADO, '-'), ',') FROM CLIENTES"), QStringLiteral("SP,XX,-"));
}
