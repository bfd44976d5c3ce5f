/*
 * Tests of the installment booklet generator window and its installment editor, driven over the
 * main window from the application fixture. Most tests fill the client and booklet fields through
 * Preenche, call the confirm handler, then check the rows written to RECEBER and CLIENTES through
 * Linhas, the message box texts collected in mensagens and the report calls listed by Entrega.
 * CarnesTest builds a fresh generator over the shown main window for each test and deletes it
 * before the base teardown. Tests that go on to open the editing window first stop the report's
 * timer with NaoPreparaDepois, so that no pending preparation runs underneath it.
 */
#include "AppFixture.h"
#include "app/uControlesComuns.h"
#include "app/uGeradorCarnes.h"
#include "app/uGeradorCarnesEditar.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/DBControls.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include "platform/forms/DateEdit.h"
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The generator is owned here through a raw pointer and deleted in TearDown before the base
// fixture tears down, while the main window it was built over still exists.
class CarnesTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The main window is shown first because the generator is built over it and works on its
        // client query.
        Mostra();
        carnes = new TformGeradorCarnes(janela);
        carnes->show();
        // Pending events run so that the checks on visibility and focus see the window as shown.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete carnes;
        AppTest::TearDown();
    }
    // Fills the fields a confirm reads. The name goes both into the combo's edit text and into
    // CLI_NOME of the client query, so the check and the stored row see the same name. The count
    // is taken as Latin-1, since it is digits only, and the name and total as UTF-8. An interval
    // of -1 leaves no interval chosen, which confirm refuses.
    void Preenche(const char *nome, const char *parcelas, const char *total, QDate primeiro, int intervalo)
    {
        carnes->ed_nome->setEditText(QString::fromUtf8(nome));
        // Edit is called only from browse; a record that is already being inserted or edited keeps
        // its state.
        if (janela->qClientes->State() == dsBrowse)
            janela->qClientes->Edit();
        janela->qClientes->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QString::fromUtf8(nome));
        carnes->ed_parcelas->setText(QLatin1String(parcelas));
        carnes->ed_valor_total->setText(QString::fromUtf8(total));
        carnes->vencimento->setDate(primeiro);
        carnes->SetIntervaloIndex(intervalo);
    }
    // The test's preview closes at once, before the report prepares on its
    // timer; left pending, the preparation would walk the installments
    // under the editing window the test opens next, at whatever moment the
    // machine's load lets the timer fire.
    void NaoPreparaDepois() { janela->LavrixProjeto->Timer()->stop(); }
    // Due dates in the order the installments were inserted, as Linhas returns them; an empty list
    // means nothing was stored.
    QStringList Vencimentos() { return Linhas("SELECT REC_DT_VENCIMENTO FROM RECEBER ORDER BY REC_CODIGO"); }
    // Tests that replace the window delete the old one and may leave this null, which the delete
    // in TearDown accepts.
    TformGeradorCarnes *carnes = nullptr;
};

} // namespace

TEST_F(CarnesTest, AberturaPreparaRegistroEControles)
{
    EXPECT_EQ(janela->qClientes->State(), dsInsert); // empty table: the working row is inserted
    EXPECT_EQ(carnes->ed_parcelas->text(), QStringLiteral("0"));
    // Index 4 steps one month per installment, as the due-date cases below show.
    EXPECT_EQ(carnes->IntervaloIndex(), 4);
    EXPECT_EQ(carnes->vencimento->date(), QDate(2027, 2, 28)); // a month after 31/01/2027
    EXPECT_EQ(carnes->ed_nome->count(), 0); // no server: the list stays empty, silently
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}

TEST_F(CarnesTest, VencimentosPorIntervalo)
{
    // Installment i falls due i-1 steps after the chosen first due date.
    const struct { int intervalo; QDate primeiro; int n; QStringList datas; QDate depois; } casos[] = {
        {4, {2026, 4, 15}, 3, {"2026-04-15", "2026-05-15", "2026-06-15"}, {2026, 4, 15}},
        {4, {2027, 1, 31}, 3, {"2027-01-31", "2027-02-28", "2027-03-31"}, {2027, 1, 31}},
        {6, {2026, 4, 15}, 2, {"2026-04-15", "2026-04-22"}, {2026, 4, 15}},
        {5, {2026, 4, 15}, 2, {"2026-04-15", "2026-04-29"}, {2026, 4, 15}},
        {0, {2026, 4, 15}, 2, {"2026-04-15", "2027-04-15"}, {2026, 4, 15}},
        {1, {2026, 8, 31}, 2, {"2026-08-31", "2027-02-28"}, {2026, 8, 31}},
    };
    // Month steps keep the day where the month has it and clamp it otherwise, always counted from
    // the first date: 31/01/2027 gives 28/02/2027 and then 31/03/2027, not 28/03. Index 6 steps a
    // week, 5 two weeks, 0 a year, and 1 six months, so 31/08/2026 gives 28/02/2027. Each confirm
    // replaces the previous case's installments, so only this case's dates are expected.
    for (const auto &c : casos) {
        // qPrintable's buffer lives only until the end of this full expression, which is long
        // enough for Preenche to copy it into the field.
        Preenche("ANA", qPrintable(QString::number(c.n)), "100", c.primeiro, c.intervalo);
        carnes->bntConfirmarClick();
        EXPECT_EQ(Vencimentos(), c.datas) << c.intervalo << " " << c.primeiro.toString().toStdString();
        // Confirming does not move the first-date field; it is back on the date that was chosen.
        EXPECT_EQ(carnes->vencimento->date(), c.depois);
        // Once confirm returns, the button has its normal caption again.
        EXPECT_EQ(carnes->bntConfirmar->text(), QStringLiteral("CONFIRMAR E IMPRIMIR"));
    }
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}

TEST_F(CarnesTest, ParcelasGravadasEImpressas)
{
    // 1000 over 3 installments is 333,33..., which is stored as 333,35, the installment rounded to
    // 0,05 as every installment is. That one amount is also written in words in REC_OBS.
    Preenche("JOSÉ DA SILVA", "3", "1000", QDate(2026, 4, 15), 4);
    carnes->ed_documento->setText(QStringLiteral("NF 123"));
    carnes->ed_modelo->setCurrentIndex(1);
    carnes->bntConfirmarClick();
    const QStringList cliente = Linhas("SELECT CLI_CODIGO, CLI_NOME FROM CLIENTES");
    ASSERT_EQ(cliente.size(), 1);
    // Linhas joins a row's columns with '|', so section splits the client code from the name.
    const QString codigo = cliente[0].section(u'|', 0, 0);
    EXPECT_EQ(cliente[0].section(u'|', 1), QStringLiteral("JOSÉ DA SILVA"));
    const QStringList parcelas = Linhas("SELECT REC_CONTA, REC_PARCELA, REC_DOCUMENTO, REC_CLIENTE, REC_VR_TOTAL, "
                                        "REC_VR_CUSTO, REC_FUNCIONARIO, REC_OBS FROM RECEBER ORDER BY REC_CODIGO");
    ASSERT_EQ(parcelas.size(), 3);
    // Every installment carries the same figures apart from its number, and REC_VR_CUSTO is 0.0
    // and REC_FUNCIONARIO 1 on each one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parcelas[i], QStringLiteral("COMPRA PARCELADA|%1/3|NF 123|%2|333.35|0.0|1|trezentos e trinta e três "
                                              "reais e trinta e cinco centavos").arg(i + 1).arg(codigo));
    // Model index 1 loads the promissory report file before showing it; with the default model the
    // booklet file is loaded instead, as later tests expect.
    EXPECT_EQ(Entrega(), QStringList({"Load Promissoria.lv3", "Show"}));

    // A second booklet replaces the installments and overwrites the same client row.
    EsqueceEntrega();
    // The client record is put back into edit so that the second confirm writes the new name into
    // the same row.
    janela->qClientes->Edit();
    Preenche("MARIA", "2", "50", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    // Two rows rather than five: the first booklet's three installments are gone.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECEBER"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(Linhas("SELECT CLI_NOME FROM CLIENTES"), QStringList{QStringLiteral("MARIA")});
}

// The preview closed at once, before its report was built: no build is left
// pending, to run later over the installments that a window opened next is
// editing.
TEST_F(CarnesTest, PreviaFechadaAntesDeConstruirNaoDeixaConstrucaoPendente)
{
    // A small booklet is enough; what matters is that the preview closes before anything is built.
    Preenche("ANA", "2", "20", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    // The preview the fixture counts is opened and closed inside the confirm call.
    ASSERT_EQ(previasAbertas, 1);
    TlvxReport *r = janela->LavrixProjeto;
    // The report's timer must already be stopped when confirm returns, since an active timer would
    // start a build later.
    EXPECT_FALSE(r->Timer()->isActive());
    int construcoes = 0;
    // Only progress starts of type ptRunning, the build itself, are counted during the wait below.
    r->OnProgressStart = [&](TlvxReport *, TlvxProgressType tipo, int) { construcoes += tipo == ptRunning; };
    QTest::qWait(200);
    // The handler captures a local counter by reference, so it is cleared before the test ends.
    r->OnProgressStart = nullptr;
    EXPECT_EQ(construcoes, 0);
    // No prepared pages confirms that nothing was built behind the counter's back.
    EXPECT_EQ(r->PreviewPages()->Count(), 0);
}

TEST_F(CarnesTest, ValidacoesDoConfirmar)
{
    const struct { const char *nome, *parcelas, *total; const char *mensagem; QWidget *TformGeradorCarnes::*foco; } casos[] = {
        {"", "3", "10", "Informe o nome.", nullptr},
        {"ANA", "0", "10", "Informe a quantidade de parcelas!", nullptr},
        {"ANA", "3", "", "Informe o valor total!", nullptr},
        {"ANA", "121", "10", "Desculpe, mas 120 parcelas já dá 10 anos.\r\rTenho certeza que você não precisa mais que isso!", nullptr},
    };
    for (const auto &c : casos) {
        mensagens.clear();
        Preenche(c.nome, c.parcelas, c.total, QDate(2026, 4, 15), 4);
        carnes->bntConfirmarClick();
        // Exactly one warning per case: the first failing check ends confirm before anything is
        // stored or any report is requested.
        ASSERT_EQ(mensagens.size(), 1) << c.mensagem;
        EXPECT_EQ(mensagens[0], QStringLiteral("Mensagem|") + QString::fromUtf8(c.mensagem));
        // The mask keeps the icon part of the box flags, so only the icon is compared with the
        // warning constant, whatever the buttons.
        EXPECT_EQ(flagsMensagens.last() & 0xF0, unsigned(MB_ICONWARNING));
        EXPECT_TRUE(Vencimentos().isEmpty());
        EXPECT_TRUE(Entrega().isEmpty());
    }
    // 120 is allowed.
    mensagens.clear();
    Preenche("ANA", "120", "1200", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    // 1200 over 120 installments stores 120 rows, and the last one is numbered 120/120.
    EXPECT_EQ(Vencimentos().size(), 120);
    EXPECT_EQ(Linhas("SELECT REC_PARCELA FROM RECEBER ORDER BY REC_CODIGO DESC LIMIT 1"),
              QStringList{QStringLiteral("120/120")});
}

TEST_F(CarnesTest, EntradaIlegivelNaoApagaParcelasAnteriores)
{
    // Whatever the fields hold, nothing is written until the whole booklet
    // can be generated: the last booklet and its client stay as they were.
    Preenche("ANA", "3", "30", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    // Three stored installments for ANA are the baseline that every refused case below must leave
    // untouched.
    ASSERT_EQ(Vencimentos().size(), 3);
    // A zero total reads as a missing one and "00" as a zero count, while a text that cannot be
    // read at all is quoted back in the message.
    const struct { const char *parcelas, *total; int intervalo; const char *mensagem; } casos[] = {
        {"3", ",", 4, "Valor total inválido: \",\". Digite o valor em reais, com vírgula nos centavos."},
        {"3", "0,00", 4, "Informe o valor total!"},
        {"3", "-", 4, "Valor total inválido: \"-\". Digite o valor em reais, com vírgula nos centavos."},
        {"3", "-50", 4, "O valor total não pode ser negativo."},
        {"00", "30", 4, "Informe a quantidade de parcelas!"},
        {"1a", "30", 4, "Quantidade de parcelas inválida: \"1a\". Digite só números."},
        {"121", "30", 4, "Desculpe, mas 120 parcelas já dá 10 anos.\r\rTenho certeza que você não precisa mais que isso!"},
        // Digits beyond any count or amount the program keeps: too many, too large.
        {"1234567890123456789012345678901234567890", "30", 4,
         "Desculpe, mas 120 parcelas já dá 10 anos.\r\rTenho certeza que você não precisa mais que isso!"},
        {"3", "1000000000000000", 4,
         "Valor total grande demais: \"1000000000000000\". O maior valor aceito é R$ 9.999.999.999.999,99."},
        {"3", "30", -1, "Selecione um intervalo de geração das parcelas."},
    };
    for (const auto &c : casos) {
        mensagens.clear();
        // Recorded report calls are cleared so that the empty check below covers only this case.
        EsqueceEntrega();
        Preenche("MARIA", c.parcelas, c.total, QDate(2026, 4, 15), c.intervalo);
        carnes->bntConfirmarClick();
        EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|") + QString::fromUtf8(c.mensagem)})
            << c.parcelas << " " << c.total;
        EXPECT_EQ(Vencimentos().size(), 3) << c.parcelas << " " << c.total;
        // The client name is still ANA: MARIA is never written, because every check runs before
        // the first write.
        EXPECT_EQ(Linhas("SELECT CLI_NOME FROM CLIENTES"), QStringList{QStringLiteral("ANA")});
        EXPECT_TRUE(Entrega().isEmpty());
        // The caption is restored even when confirm stops at a check.
        EXPECT_EQ(carnes->bntConfirmar->text(), QStringLiteral("CONFIRMAR E IMPRIMIR"));
    }
}

TEST_F(CarnesTest, IntervaloInvalidoNaoGravaNemImprime)
{
    // An interval of -1 means no button of the interval group is chosen.
    Preenche("ANA", "3", "10", QDate(2026, 4, 15), -1);
    carnes->bntConfirmarClick();
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|Selecione um intervalo de geração das parcelas.")});
    EXPECT_TRUE(Vencimentos().isEmpty());
    EXPECT_TRUE(Entrega().isEmpty());
    // The first date stays as chosen even though confirm stopped at the interval check.
    EXPECT_EQ(carnes->vencimento->date(), QDate(2026, 4, 15));
    EXPECT_EQ(carnes->bntConfirmar->text(), QStringLiteral("CONFIRMAR E IMPRIMIR"));
}

TEST_F(CarnesTest, ModeloEscondeCampos)
{
    // isVisible is false whenever a parent is hidden, so these checks rely on SetUp having shown
    // the window.
    carnes->ed_modelo->setCurrentIndex(1);
    EXPECT_FALSE(carnes->ed_av1->isVisible());
    EXPECT_TRUE(carnes->ed_id->isVisible());
    carnes->ed_modelo->setCurrentIndex(2);
    EXPECT_TRUE(carnes->ed_av1->isVisible());
    EXPECT_FALSE(carnes->ed_id->isVisible());
    EXPECT_FALSE(carnes->lb_id->isVisible());
}

TEST_F(CarnesTest, ValorDaParcelaAoDigitar)
{
    carnes->ed_parcelas->setText(QStringLiteral("3"));
    carnes->ed_valor_total->setText(QStringLiteral("1000"));
    // The installment field follows the typing at once: 1000 over 3 shows 333,35, the rounded
    // installment with the prefix and grouped by thousands.
    EXPECT_EQ(carnes->ed_valor_parcela->text(), QStringLiteral("R$ 333,35"));
    carnes->ed_valor_total->setText(QStringLiteral("1234,5"));
    EXPECT_EQ(carnes->ed_valor_parcela->text(), QStringLiteral("R$ 411,50"));
    carnes->ed_parcelas->setText(QStringLiteral("0")); // left as it was
    EXPECT_EQ(carnes->ed_valor_parcela->text(), QStringLiteral("R$ 411,50"));
    // A total or count that is refused leaves no installment of other figures.
    carnes->ed_parcelas->setText(QStringLiteral("3"));
    // Each pair is refused for its own reason: too many digits for a total, two separators, a lone
    // sign, or a count far past any limit.
    const struct { const char *parcelas, *total; } recusados[] = {
        {"3", "12345678901234567890"}, {"3", "1.2.3"}, {"3", "-"}, {"99999999999", "1000"},
    };
    for (const auto &c : recusados) {
        // Before each refused pair a large valid installment is shown, so a field that merely kept
        // its old figure would be caught.
        carnes->ed_parcelas->setText(QStringLiteral("4"));
        carnes->ed_valor_total->setText(QStringLiteral("411577630041,00"));
        // 411577630041,00 over 4 is 102894407510,25, shown with dot groups; the ASSERT ends the
        // loop if this baseline is not reached.
        ASSERT_EQ(carnes->ed_valor_parcela->text(), QStringLiteral("R$ 102.894.407.510,25"));
        carnes->ed_parcelas->setText(QLatin1String(c.parcelas));
        carnes->ed_valor_total->setText(QLatin1String(c.total));
        // A refused input shows "0", without the prefix, instead of the last figure.
        EXPECT_EQ(carnes->ed_valor_parcela->text(), QStringLiteral("0")) << c.parcelas << " " << c.total;
    }
}

TEST_F(CarnesTest, ConfiguracaoLembraModeloEIntervalo)
{
    carnes->ed_modelo->setCurrentIndex(2);
    // Button id 6 of the interval group is the weekly step. Closing the window stores both
    // choices, and a new window built over the same main window reads them back.
    carnes->Intervalo->button(6)->click();
    carnes->close();
    // Built on the stack, so it is destroyed when the test body ends, before TearDown deletes the
    // first window.
    TformGeradorCarnes outra(janela);
    outra.show();
    EXPECT_EQ(outra.ed_modelo->currentIndex(), 2);
    EXPECT_EQ(outra.IntervaloIndex(), 6);
}

TEST_F(CarnesTest, VerificacaoDoDocumento)
{
    // Valid numbers are shown formatted and invalid ones keep the typed text and bring a message.
    // The status label reads CPF only for a valid CPF; everything else shows CNPJ, including an
    // eleven-digit number that fails and an empty field.
    const struct { const char *digitado, *mostrado, *status, *mensagem; } casos[] = {
        {"529.982.247-25", "529.982.247-25", "CPF", nullptr},
        {"11222333000181", "11.222.333/0001-81", "CNPJ", nullptr},
        {"11222333000182", "11222333000182", "CNPJ", "CNPJ inválido. Favor verificar..."},
        {"52998224724", "52998224724", "CNPJ", "CPF inválido. Favor verificar..."},
        {"123456789012", "123456789012", "CNPJ",
         "Se for CPF tem que ter 11 digitos e se for CNPJ tem que ter 14 digitos.\rPreencha todos os digitos usando "
         "apenas números ou deixe em branco!"},
        {"", "", "CNPJ", nullptr},
    };
    for (const auto &c : casos) {
        mensagens.clear();
        carnes->ed_doc_fin->setFocus();
        QApplication::processEvents();
        // The text is selected first so that each case types over the previous case's text.
        carnes->ed_doc_fin->selectAll();
        QTest::keyClicks(carnes->ed_doc_fin, QString::fromUtf8(c.digitado));
        // An empty case types nothing, so Backspace removes the selection and leaves the field
        // empty.
        if (!*c.digitado)
            QTest::keyClick(carnes->ed_doc_fin, Qt::Key_Backspace);
        // Moving the focus to another field is what runs the check.
        carnes->ed_documento->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(carnes->ed_doc_fin->text(), QString::fromUtf8(c.mostrado)) << c.digitado;
        // The bound CLI_DOC_FIN field receives the same text as the field shows, formatted or not.
        EXPECT_EQ(janela->qClientes->FieldByName(QStringLiteral("CLI_DOC_FIN"))->AsString(), QString::fromUtf8(c.mostrado));
        EXPECT_EQ(carnes->lb_status_doc_fin->text(), QString::fromUtf8(c.status)) << c.digitado;
        EXPECT_EQ(mensagens, c.mensagem ? QStringList{QStringLiteral("Mensagem|") + QString::fromUtf8(c.mensagem)}
                                        : QStringList{});
        // After a message the focus goes back to the document field so it can be corrected.
        if (c.mensagem) {
            EXPECT_TRUE(carnes->ed_doc_fin->hasFocus());
        }
    }
}

TEST_F(CarnesTest, FalhaAoGravarClienteOuEsvaziarDevolveLegenda)
{
    // Emptying fails first (the client is stored), then storing another
    // client (an unchanged one would write nothing).
    for (const char *tabela : {"RECEBER", "CLIENTES"}) {
        const QByteArray sql = QByteArray("DROP TABLE ") + tabela;
        mensagens.clear();
        Exec(sql.constData());
        // The table name doubles as the client name, so the second case brings a client different
        // from the one the first case stored, and storing it has to write.
        Preenche(tabela, "2", "20", QDate(2026, 4, 15), 4);
        carnes->bntConfirmarClick();
        ASSERT_EQ(mensagens.size(), 1) << sql.constData();
        // The database layer's own message, in the default handler's box.
        EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("ZI Duzira|Não foi possível "))) << mensagens[0].toStdString();
        EXPECT_TRUE(mensagens[0].contains(QString(QStringLiteral("no such table: ") + QLatin1String(tabela))))
            << mensagens[0].toStdString();
        // The caption is restored after a failure in the database layer as well.
        EXPECT_EQ(carnes->bntConfirmar->text(), QStringLiteral("CONFIRMAR E IMPRIMIR")) << tabela;
        EXPECT_TRUE(Entrega().isEmpty()) << tabela;
        // A record left in insert after the failure is cancelled so the next case starts from
        // browse or edit.
        if (janela->qClientes->State() == dsInsert)
            janela->qClientes->Cancel();
    }
}

TEST_F(CarnesTest, ParcelaRecusadaMostraErroESegue)
{
    // The trigger refuses only the second installment, so the rows that are stored show whether
    // one refused insert stops the others.
    Exec("CREATE TRIGGER recusa BEFORE INSERT ON RECEBER WHEN NEW.REC_PARCELA = '2/3' "
         "BEGIN SELECT RAISE(ABORT, 'parcela recusada'); END;");
    Preenche("ANA", "3", "30", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    ASSERT_EQ(mensagens.size(), 1);
    // The technical text follows a space inside the quotes, and the message ends with the closing
    // quote.
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral(
        "Mensagem|Erro ao gerar parcelas, verifique suas informações.\r\rDados técnicos do erro: \" ")))
        << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[0].contains(QStringLiteral("parcela recusada")));
    EXPECT_TRUE(mensagens[0].endsWith(u'"'));
    // A refused installment is reported with the error icon, not the warning one the input checks
    // use.
    EXPECT_EQ(flagsMensagens.last() & 0xF0, unsigned(MB_ICONERROR));
    // 1/3 and 3/3 are stored: the refused installment is reported, the loop goes on to the next
    // one, and the report still opens.
    EXPECT_EQ(Linhas("SELECT REC_PARCELA FROM RECEBER ORDER BY REC_CODIGO"), QStringList({"1/3", "3/3"}));
    EXPECT_EQ(Entrega(), QStringList({"Load Carne01.lv3", "Show"}));
}

TEST_F(CarnesTest, JanelaPerdendoFocoNaoVerificaDocumento)
{
    // Another window (a message box, a drop-down list) taking the focus is
    // not leaving the field: no check, no message.
    carnes->ed_doc_fin->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(carnes->ed_doc_fin, QStringLiteral("123"));
    for (Qt::FocusReason motivo : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        // Focus-out events are sent by hand with the two reasons that come from another window or
        // a popup, neither of which counts as leaving the field.
        QFocusEvent saida(QEvent::FocusOut, motivo);
        QApplication::sendEvent(carnes->ed_doc_fin, &saida);
    }
    EXPECT_TRUE(mensagens.isEmpty());
    // The text is not reformatted either; only a real move to another field runs the check.
    EXPECT_EQ(carnes->ed_doc_fin->text(), QStringLiteral("123"));
}

TEST_F(CarnesTest, EdicaoReescreveExtensoDoValorGravado)
{
    Preenche("ANA", "2", "20", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    NaoPreparaDepois();
    TQuery *receber = janela->qReceber;
    receber->First();
    receber->Edit();
    // The amount is changed through the query, outside the editor, so the words in REC_OBS no
    // longer match it until the editor rewrites them.
    receber->FieldByName(QStringLiteral("REC_VR_TOTAL"))->SetAsFloat(33.33);
    receber->Post();
    // However the window closes, the words are those of the stored amount.
    for (bool peloBotao : {true, false}) {
        // A fresh editor on each pass, destroyed at the end of the loop body.
        TformGeradorCarnesEditar editar(carnes);
        editar.show();
        if (peloBotao)
            editar.bntConfirmarClick();
        else
            editar.close();
        EXPECT_FALSE(editar.isVisible());
        // The second row keeps 10.0, which is 20 over 2 installments.
        EXPECT_EQ(Linhas("SELECT REC_VR_TOTAL, REC_OBS FROM RECEBER ORDER BY REC_CODIGO"),
                  QStringList({"33.33|trinta e três reais e trinta e três centavos", "10.0|dez reais"}));
        // REC_OBS is spoiled and the query refreshed, so the next pass has to rewrite the words on
        // its own.
        Exec("UPDATE RECEBER SET REC_OBS = 'x'");
        receber->Refresh();
    }
}

TEST_F(CarnesTest, EdicaoQueNaoGravaAvisaEGuardaAlteracao)
{
    Preenche("ANA", "2", "20", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    NaoPreparaDepois();
    TQuery *receber = janela->qReceber;
    TformGeradorCarnesEditar editar(carnes);
    editar.show();
    QApplication::processEvents();
    receber->First();
    receber->Edit();
    receber->FieldByName(QStringLiteral("REC_VR_TOTAL"))->Clear(); // required
    mensagens.clear();
    // Confirm tries to post, fails on the required field, shows the error and keeps the editor
    // open.
    editar.bntConfirmarClick();
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], QStringLiteral("Mensagem|Erro ao gravar a parcela.\r\rDados técnicos do erro: "
                                           "\" O campo 'Vr. Total' precisa ter um valor\""));
    EXPECT_EQ(flagsMensagens.last() & 0xF0, unsigned(MB_ICONERROR));
    EXPECT_TRUE(editar.isVisible());
    EXPECT_EQ(receber->State(), dsEdit); // the user's change is still there to mend
    // Once the field has a value the same confirm posts and closes, storing 12 as 12.0 with its
    // words.
    receber->FieldByName(QStringLiteral("REC_VR_TOTAL"))->SetAsFloat(12);
    editar.bntConfirmarClick();
    EXPECT_FALSE(editar.isVisible());
    EXPECT_EQ(Linhas("SELECT REC_VR_TOTAL, REC_OBS FROM RECEBER ORDER BY REC_CODIGO"),
              QStringList({"12.0|doze reais", "10.0|dez reais"}));
}

TEST_F(CarnesTest, TeclasDosCampos)
{
    // The count keeps only digits; the total keeps digits, one comma and a sign only as the first
    // character; the document field takes any text.
    const struct { QLineEdit *TformGeradorCarnes::*campo; const char *digitado, *fica; } casos[] = {
        {&TformGeradorCarnes::ed_parcelas, "1a2,-3", "123"},
        {&TformGeradorCarnes::ed_valor_total, "-12a,3,4", "-12,34"},
        {&TformGeradorCarnes::ed_valor_total, "5-+", "5"},
        {&TformGeradorCarnes::ed_documento, "NF-1,a", "NF-1,a"},
    };
    for (const auto &c : casos) {
        QLineEdit *campo = carnes->*c.campo;
        campo->setFocus();
        QApplication::processEvents();
        // Everything is selected so the keys replace the previous case's text.
        campo->selectAll();
        QTest::keyClicks(campo, QString::fromUtf8(c.digitado));
        EXPECT_EQ(campo->text(), QString::fromUtf8(c.fica)) << c.digitado;
    }
    // Enter moves on and is swallowed; Esc does not close this window.
    carnes->ed_documento->setFocus();
    QApplication::processEvents();
    // Return is sent to the document field, the field just above the count.
    QTest::keyClick(carnes->ed_documento, Qt::Key_Return);
    EXPECT_TRUE(carnes->ed_parcelas->hasFocus());
    QTest::keyClick(carnes->ed_parcelas, Qt::Key_Escape);
    EXPECT_TRUE(carnes->isVisible());
    // The focused field is light green, the others light yellow.
    EXPECT_EQ(carnes->ed_parcelas->palette().color(QPalette::Base), QColor(210, 255, 210));
    EXPECT_EQ(carnes->ed_documento->palette().color(QPalette::Base), QColor(255, 255, 193));
}

TEST_F(CarnesTest, RotuloEstadoListaOsEstados)
{
    // A click on the state label opens a single box with one "code=name" entry per line.
    QTest::mouseClick(carnes->lb_estado, Qt::LeftButton);
    ASSERT_EQ(mensagens.size(), 1);
    // section from index 1 to the end keeps any later '|' inside the text.
    const QStringList linhas = mensagens[0].section(u'|', 1).split(u'\n');
    EXPECT_EQ(mensagens[0].section(u'|', 0, 0), QStringLiteral("ZI Duzira"));
    // The list holds 27 entries, from AC to TO.
    ASSERT_EQ(linhas.size(), 27);
    EXPECT_EQ(linhas.first(), QStringLiteral("AC=Acre"));
    EXPECT_EQ(linhas.last(), QStringLiteral("TO=Tocantins"));
}

// A failure reading config.ini ends the reading at that key: modelo_selecionado=abc leaves the
// model at 0 and the interval at its default 4, with the 1 in the file left as it was. An
// unreadable interval also keeps 4, and 9 lies beyond the list, so it is clamped to 6, the last
// index, and written back.
TEST_F(AppTest, GeradorLeConfiguracaoAoAbrir)
{
    // A failure reading "config.ini" ends the step where it failed; an
    // interval outside the list is clamped and written back.
    const struct { const char *conteudo; int modelo, intervalo; const char *intervaloGravado; } casos[] = {
        {nullptr, 0, 4, nullptr},
        {"[Carnes]\nmodelo_selecionado=abc\nIntervalo=1\n", 0, 4, "1"},
        {"[Carnes]\nmodelo_selecionado=2\nIntervalo=x\n", 2, 4, "x"},
        {"[Carnes]\nmodelo_selecionado=1\nIntervalo=9\n", 1, 6, "6"},
        {"[Carnes]\nmodelo_selecionado=0\nIntervalo=5\n", 0, 5, "5"},
    };
    // This test uses the base fixture, so the main window is shown here and each case builds its
    // own generator.
    Mostra();
    // config.ini sits in the program folder; it is removed before each case, which makes the first
    // case the one with no file at all.
    const QString arquivo = IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("config.ini");
    for (const auto &c : casos) {
        QFile::remove(arquivo);
        if (c.conteudo) {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.conteudo);
        }
        {
            // The inner scope destroys the window before the file is read back, so whatever
            // closing writes is already on disk.
            TformGeradorCarnes carnes(janela);
            carnes.show();
            QApplication::processEvents();
            EXPECT_EQ(carnes.ed_modelo->currentIndex(), c.modelo) << c.conteudo;
            EXPECT_EQ(carnes.IntervaloIndex(), c.intervalo) << c.conteudo;
            if (c.intervaloGravado) {
                EXPECT_EQ(TIniFile(arquivo).ReadString(QStringLiteral("Carnes"), QStringLiteral("Intervalo"), QString()),
                          QLatin1String(c.intervaloGravado));
            }
            // Closing is explicit, since closing is what writes the model's index.
            carnes.close();
        }
        // Closing writes the model's index.
        EXPECT_EQ(TIniFile(arquivo).ReadString(QStringLiteral("Carnes"), QStringLiteral("modelo_selecionado"), QString()),
                  IntToStr(c.modelo));
        // The working record the window inserted is cancelled so the next window opens over the
        // same empty table.
        janela->qClientes->Cancel();
    }
}

TEST_F(CarnesTest, EditarAntesDeImprimirAbreAEdicao)
{
    // Ticked, the editing window opens on the new installments before the
    // report is requested; its words follow the amounts it stores.
    Preenche("ANA", "2", "20", QDate(2026, 4, 15), 4);
    carnes->checkEditar->setChecked(true);
    QString aberta;
    QStringList chamadasAoAbrir;
    // The editor opens modal inside bntConfirmarClick, so a zero-delay timer runs this body from
    // within its event loop. If no modal editor is active, the body returns and the expectations
    // below fail.
    QTimer::singleShot(0, [&] {
        auto *editar = dynamic_cast<TformGeradorCarnesEditar *>(QApplication::activeModalWidget());
        if (!editar)
            return;
        aberta = editar->windowTitle();
        // Report calls listed while the editor is open must be none.
        chamadasAoAbrir = Entrega();
        TQuery *receber = janela->qReceber;
        // Last is the second installment, which is changed to 12,5 before the editor is confirmed.
        receber->Last();
        receber->Edit();
        receber->FieldByName(QStringLiteral("REC_VR_TOTAL"))->SetAsFloat(12.5);
        editar->bntConfirmar->click();
    });
    carnes->bntConfirmarClick();
    EXPECT_EQ(aberta, QStringLiteral(".:: Carnês Editar ::."));
    EXPECT_TRUE(chamadasAoAbrir.isEmpty());
    EXPECT_EQ(Linhas("SELECT REC_VR_TOTAL, REC_OBS FROM RECEBER ORDER BY REC_CODIGO"),
              QStringList({"10.0|dez reais", "12.5|doze reais e cinquenta centavos"}));
    // The report is requested only after the editor closes, with the default model's file.
    EXPECT_EQ(Entrega(), QStringList({"Load Carne01.lv3", "Show"}));
}

TEST_F(CarnesTest, GradeDaEdicaoMudaValorEData)
{
    Preenche("ANA", "2", "20", QDate(2026, 4, 15), 4);
    carnes->bntConfirmarClick();
    TformGeradorCarnesEditar editar(carnes);
    editar.show();
    QApplication::processEvents();
    QAbstractItemModel *grade = editar.Grade->model();
    ASSERT_EQ(grade->rowCount(), 2);
    // Column 2 holds the amount and column 1 the due date.
    EXPECT_EQ(grade->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Vr. Total"));
    // Every column title shows whole ("Dt. Vencimento" is the widest).
    QHeaderView *titulos = editar.Grade->horizontalHeader();
    ASSERT_EQ(titulos->count(), 3);
    for (int c = 0; c < titulos->count(); ++c)
        EXPECT_GE(titulos->sectionSize(c), titulos->sectionSizeHint(c))
            << grade->headerData(c, Qt::Horizontal).toString().toStdString();
    EXPECT_TRUE(grade->flags(grade->index(1, 2)) & Qt::ItemIsEditable);
    // Text in the comma form is accepted and read back unchanged in the edit role.
    EXPECT_TRUE(grade->setData(grade->index(1, 2), QStringLiteral("1234,5")));
    EXPECT_EQ(grade->data(grade->index(1, 2), Qt::EditRole).toString(), QStringLiteral("1234,5"));
    EXPECT_TRUE(grade->setData(grade->index(0, 1), QStringLiteral("20/04/2026"))); // moving posts row 2
    editar.bntConfirmarClick();
    // Row 1 keeps its 10.0 with the new date, and row 2 has the typed amount with its words
    // rewritten.
    EXPECT_EQ(Linhas("SELECT REC_DT_VENCIMENTO, REC_VR_TOTAL, REC_OBS FROM RECEBER ORDER BY REC_CODIGO"),
              QStringList({"2026-04-20|10.0|dez reais",
                           "2026-05-15|1234.5|um mil, duzentos e trinta e quatro reais e cinquenta centavos"}));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}

TEST_F(CarnesTest, VencimentoDigitadoTeclaATecla)
{
    // Typed as people type it: after Enter from the field above (the whole
    // date selected), with or without the slashes, or over the date shown
    // from wherever the caret was put. A text that is no date is refused.
    carnes->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(carnes));
    // A caret of -1 means the whole date is selected after Enter and typed over. A position places
    // the caret first, and each key overwrites the character under it, so at 0 "15" replaces the
    // day of 28/02/2027. A six-digit entry such as 150727 reads its two-digit year 27 as 2027.
    const struct { int caret; const char *digitado, *mostrado, *primeira; } casos[] = {
        {-1, "13/04/2027", "13/04/2027", "2027-04-13"},
        {-1, "31052027", "31/05/2027", "2027-05-31"},
        {-1, "1/6/2027", "01/06/2027", "2027-06-01"},
        {-1, "150727", "15/07/2027", "2027-07-15"},
        {0, "15", "15/02/2027", "2027-02-15"},       // over the day of 28/02/2027
        {3, "07", "28/07/2027", "2027-07-28"},       // over the month
        {2, "/04/2028", "28/04/2028", "2028-04-28"}, // the slash steps past the slash
        {0, "10042027", "10/04/2027", "2027-04-10"},
    };
    for (const auto &c : casos) {
        mensagens.clear();
        // The preview of the last booklet took the focus away.
        carnes->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(carnes));
        Preenche("ANA", "2", "100", QDate(2027, 2, 28), 4);
        carnes->ed_valor_parcela->setFocus();
        QApplication::processEvents();
        // Enter from the installment field moves the focus into the date and selects all of it.
        QTest::keyClick(carnes->ed_valor_parcela, Qt::Key_Return);
        ASSERT_TRUE(carnes->vencimento->hasFocus());
        if (c.caret < 0) {
            EXPECT_EQ(carnes->vencimento->selectedText(), QStringLiteral("28/02/2027"));
        } else {
            carnes->vencimento->setCursorPosition(c.caret);
        }
        QTest::keyClicks(carnes->vencimento, QLatin1String(c.digitado));
        QTest::keyClick(carnes->vencimento, Qt::Key_Return);
        EXPECT_EQ(carnes->vencimento->text(), QLatin1String(c.mostrado)) << c.digitado;
        carnes->bntConfirmarClick();
        // value(0) gives an empty string when nothing was stored, so the comparison fails instead
        // of reading past the list.
        EXPECT_EQ(Vencimentos().value(0), QLatin1String(c.primeira)) << c.digitado;
        EXPECT_TRUE(mensagens.isEmpty()) << c.digitado << mensagens.join(u'\n').toStdString();
    }
    // No date: refused on leaving and on confirming; nothing is stored.
    for (const char *digitado : {"31/02/2027", "13/13/2027", "1304", "//"}) {
        mensagens.clear();
        carnes->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(carnes));
        // Rows are deleted so that an empty list after confirm shows this confirm stored nothing.
        Exec("DELETE FROM RECEBER");
        Preenche("ANA", "2", "100", QDate(2027, 2, 28), 4);
        carnes->vencimento->setFocus();
        QApplication::processEvents();
        carnes->vencimento->selectAll();
        QTest::keyClicks(carnes->vencimento, QLatin1String(digitado));
        QTest::keyClick(carnes->vencimento, Qt::Key_Return);
        ASSERT_EQ(mensagens.size(), 1) << digitado;
        EXPECT_EQ(mensagens[0], QStringLiteral("Mensagem|Data inválida: \"%1\". Digite dia, mês e ano: dd/mm/aaaa.")
                                    .arg(QLatin1String(digitado)));
        carnes->bntConfirmarClick();
        // Confirm shows a message of its own, the second one, and stores nothing.
        EXPECT_EQ(mensagens.size(), 2);
        EXPECT_TRUE(Vencimentos().isEmpty()) << digitado;
        // The focus stays in the date so it can be corrected.
        EXPECT_TRUE(carnes->vencimento->hasFocus());
    }
}

TEST_F(CarnesTest, ValoresArredondadosAoCentavoUmaVez)
{
    // The amount is read once, to the centavo; the installment, its words and
    // what is stored are that one amount. A total below zero is refused.
    const struct { const char *total, *gravado, *extenso; } casos[] = {
        {"0,995", "1.0", "um real"},
        {"10,0050995", "10.0", "dez reais"}, // 10,01 then rounded to 0,05 as every installment is
        {"33,33", "33.35", "trinta e três reais e trinta e cinco centavos"},
    };
    for (const auto &c : casos) {
        mensagens.clear();
        Preenche("ANA", "1", c.total, QDate(2027, 3, 10), 4);
        // With a single installment the total is rounded as an installment: 0,995 reads as 1,00
        // and is stored as 1.0.
        carnes->bntConfirmarClick();
        EXPECT_EQ(Linhas("SELECT REC_VR_TOTAL, REC_OBS FROM RECEBER"),
                  QStringList{QLatin1String(c.gravado) + u'|' + QString::fromUtf8(c.extenso)})
            << c.total;
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    }
    mensagens.clear();
    EsqueceEntrega();
    // A negative total is refused on its sign, whatever the count.
    Preenche("ANA", "120", "-1234567890,995", QDate(2027, 3, 10), 4);
    carnes->bntConfirmarClick();
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|O valor total não pode ser negativo.")});
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECEBER"), QStringList{QStringLiteral("1")}); // the last booklet stays
    EXPECT_TRUE(Entrega().isEmpty());

    // The comma is the decimal mark, dots are only thousands groups of three, and R$ and one minus
    // may come in either order. At the half centavo, 0,985 and 0,975 both read as 0,98 while 0,995
    // reads as 1,00. A dot used as the decimal mark, bad grouping, a lone sign, comma or prefix,
    // letters and a double minus are all refused.
    const struct { const char *texto; bool lido; double valor; } leituras[] = {
        {"0,995", true, 1.0},          {"0,985", true, 0.98},       {"0,975", true, 0.98},
        {"10,0050995", true, 10.01},   {"R$ 1.500,00", true, 1500}, {"-R$ 2,5", true, -2.5},
        {"R$ -2,5", true, -2.5},       {"1500", true, 1500},        {",5", true, 0.5},
        {"1.50,00", false, 0},         {"1500.00", false, 0},       {",", false, 0},
        {"-", false, 0},               {"R$", false, 0},            {"12a", false, 0},
        {"--1", false, 0},
    };
    for (const auto &l : leituras) {
        // v starts at -99 so that a read returning true without writing a value would show.
        double v = -99;
        EXPECT_EQ(LeMoeda(QString::fromUtf8(l.texto), v), l.lido) << l.texto;
        if (l.lido) {
            EXPECT_EQ(v, l.valor) << l.texto;
        }
    }
    EXPECT_EQ(ArredondaCentavos(0.995), 1.0);
    EXPECT_EQ(ArredondaCentavos(1234567.005), 1234567.0);
    EXPECT_EQ(ArredondaCentavos(-0.995), -1.0);
}

TEST_F(CarnesTest, ColarPassaPeloMesmoFiltroDaDigitacao)
{
    // Pasted through the clipboard: an amount as documents write it is read
    // as that amount; letters never get into the count or the total.
    carnes->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(carnes));
    // Pastes over the whole selection with Ctrl+V, the path a user takes, so the field's own
    // filter judges the pasted text.
    auto cola = [](QLineEdit *campo, const QString &texto) {
        QApplication::clipboard()->setText(texto);
        campo->setFocus();
        QApplication::processEvents();
        campo->selectAll();
        QTest::keyClick(campo, Qt::Key_V, Qt::ControlModifier);
    };
    cola(carnes->ed_parcelas, QStringLiteral("10"));
    // The grouped amount with its prefix is kept as plain digits and a comma, and 10 installments
    // make R$ 150,00.
    cola(carnes->ed_valor_total, QStringLiteral("R$ 1.500,00"));
    EXPECT_EQ(carnes->ed_valor_total->text(), QStringLiteral("1500,00"));
    EXPECT_EQ(carnes->ed_valor_parcela->text(), QStringLiteral("R$ 150,00"));
    // A refused paste leaves the field as it was, not partly filled.
    cola(carnes->ed_parcelas, QStringLiteral("1a"));
    EXPECT_EQ(carnes->ed_parcelas->text(), QStringLiteral("10"));
    cola(carnes->ed_valor_total, QStringLiteral("mil reais"));
    EXPECT_EQ(carnes->ed_valor_total->text(), QStringLiteral("1500,00"));

    // Only the name is filled in directly; the count and the total stay as pasted.
    carnes->ed_nome->setEditText(QStringLiteral("ANA"));
    janela->qClientes->FieldByName(QStringLiteral("CLI_NOME"))->SetAsString(QStringLiteral("ANA"));
    carnes->bntConfirmarClick();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    // DISTINCT leaves a single value, so every installment was stored at 150.0.
    EXPECT_EQ(Linhas("SELECT DISTINCT REC_VR_TOTAL FROM RECEBER"), QStringList{QStringLiteral("150.0")});

    // What is wrong with what is there, not "fill it in".
    const struct { const char *parcelas, *total, *mensagem; } casos[] = {
        {"2", ",", "Valor total inválido: \",\". Digite o valor em reais, com vírgula nos centavos."},
        {"1a", "10", "Quantidade de parcelas inválida: \"1a\". Digite só números."},
        {"2", "0,00", "Informe o valor total!"},
    };
    for (const auto &c : casos) {
        mensagens.clear();
        Preenche("ANA", c.parcelas, c.total, QDate(2027, 3, 10), 4);
        carnes->bntConfirmarClick();
        // Each case brings one message naming what is wrong with the text the field holds.
        EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|") + QString::fromUtf8(c.mensagem)}) << c.total;
    }
}

TEST_F(CarnesTest, DigitadoSobreSelecaoSubstituiOValor)
{
    // Ctrl+A then keys, as a user corrects an amount: the keys replace the
    // selection and each one is judged by the text it leaves.
    carnes->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(carnes));
    // Each key is judged on the text it would leave: after "-5,5" a second comma is refused, "+1-"
    // keeps the leading plus but not a later minus, and ",995" stays whole while typing, since
    // rounding happens only when the amount is read.
    const struct { QLineEdit *TformGeradorCarnes::*campo; const char *antes, *digitado, *fica; } casos[] = {
        {&TformGeradorCarnes::ed_valor_total, "1234,56", ",995", ",995"},
        {&TformGeradorCarnes::ed_valor_total, "1234,56", "-5,5,", "-5,5"},
        {&TformGeradorCarnes::ed_valor_total, "-12,5", "+1-", "+1"},
        {&TformGeradorCarnes::ed_parcelas, "12", "3a", "3"},
    };
    for (const auto &c : casos) {
        QLineEdit *campo = carnes->*c.campo;
        campo->setText(QString::fromUtf8(c.antes));
        campo->setFocus();
        QApplication::processEvents();
        // The field already holds the old value, which must be replaced rather than added to.
        DigitaSobreTudo(campo, QString::fromUtf8(c.digitado));
        EXPECT_EQ(campo->text(), QString::fromUtf8(c.fica)) << c.antes << " <- " << c.digitado;
    }
}

TEST_F(CarnesTest, EdicaoDasParcelasSubstituiOValorSelecionado)
{
    // Installments of 100 corrected to 99,99 in the amount field below the
    // grid and in the grid's editor, each with its text selected.
    Preenche("ANA", "3", "300", QDate(2027, 3, 10), 4);
    carnes->bntConfirmarClick();
    ASSERT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    NaoPreparaDepois();
    TformGeradorCarnesEditar editar(carnes);
    editar.show();
    editar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editar));
    // The editor opens on the last installment generated, so the amount field below the grid edits
    // 3/3 first.
    ASSERT_EQ(janela->qReceber->RecNo(), 3); // the last one generated
    editar.ed_valor->setFocus();
    QApplication::processEvents();
    // Of "99,9,9a" the second comma and the letter are refused, leaving 99,99.
    DigitaSobreTudo(editar.ed_valor, QStringLiteral("99,9,9a"));
    EXPECT_EQ(editar.ed_valor->text(), QStringLiteral("99,99"));
    // Posted; then the first installment's amount clicked in the grid and
    // typed over.
    for (QPushButton *b : editar.Navegador->findChildren<QPushButton *>())
        if (b->toolTip() == QStringLiteral("Gravar"))
            b->click();
    TDBGrid *grade = editar.Grade;
    const QModelIndex celula = grade->model()->index(0, 2);
    // The grid lays itself out again after the post on a timer of its own.
    QTRY_VERIFY(grade->visualRect(celula).isValid());
    // A click at the centre of the cell selects row 0, column 2, which should move the query to
    // record 1.
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, grade->visualRect(celula).center());
    QTRY_COMPARE(grade->currentIndex(), celula);
    // The QTRY_ macros keep running events until the grid and the query have followed the click.
    QTRY_COMPARE(janela->qReceber->RecNo(), 1);
    ASSERT_TRUE(grade->hasFocus());
    DigitaSobreTudo(grade, QStringLiteral("99,9,9a"));
    // Typing opened the grid's line editor, which then holds the focus inside the grid.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor && grade->isAncestorOf(editor));
    EXPECT_EQ(editor->text(), QStringLiteral("99,99"));
    // Enter commits the editor; the query stays on record 1.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(janela->qReceber->RecNo(), 1);
    editar.bntConfirmarClick();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    const QString palavras = QStringLiteral("noventa e nove reais e noventa e nove centavos");
    // 2/3 was never touched and keeps 100.0 with its words.
    EXPECT_EQ(Linhas("SELECT REC_PARCELA, REC_VR_TOTAL, REC_OBS FROM RECEBER ORDER BY REC_CODIGO"),
              QStringList({QStringLiteral("1/3|99.99|") + palavras, QStringLiteral("2/3|100.0|cem reais"),
                           QStringLiteral("3/3|99.99|") + palavras}));
}



TEST_F(CarnesTest, EdicaoDasParcelasRecusaValorGrandeDemaisDizendoPorque)
{
    // An amount beyond what the program keeps, typed below the grid and in
    // it: the message says it is too large, and the installment keeps its
    // amount.
    Preenche("ANA", "2", "200", QDate(2027, 3, 10), 4);
    carnes->bntConfirmarClick();
    ASSERT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    NaoPreparaDepois();
    TformGeradorCarnesEditar editar(carnes);
    editar.show();
    editar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editar));
    const QString grande = QStringLiteral("Mensagem|Valor da parcela grande demais: \"1000000000000000\". O maior "
                                          "valor aceito é R$ 9.999.999.999.999,99.");
    editar.ed_valor->setFocus();
    QApplication::processEvents();
    // 1000000000000000 is above the largest accepted amount, R$ 9.999.999.999.999,99; Tab then
    // leaves the field, and leaving is what runs the check.
    DigitaSobreTudo(editar.ed_valor, QStringLiteral("1000000000000000"));
    QTest::keyClick(editar.ed_valor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(mensagens, QStringList{grande});
    editar.ed_valor->setFocus();
    QApplication::processEvents();
    // A valid 100 is typed back before the grid is used, and its messages are cleared so that only
    // the grid's message is counted next.
    DigitaSobreTudo(editar.ed_valor, QStringLiteral("100"));
    mensagens.clear();

    TDBGrid *grade = editar.Grade;
    const QModelIndex celula = grade->model()->index(0, 2);
    QTRY_VERIFY(grade->visualRect(celula).isValid());
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, grade->visualRect(celula).center());
    QTRY_COMPARE(grade->currentIndex(), celula);
    DigitaSobreTudo(grade, QStringLiteral("1000000000000000"));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor && grade->isAncestorOf(editor));
    // Enter commits the grid editor, where the same limit gives the same message.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(mensagens, QStringList{grande});
    mensagens.clear();
    editar.bntConfirmarClick();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    // Both installments keep 100.0: 200 over 2, with neither refused amount stored.
    EXPECT_EQ(Linhas("SELECT REC_VR_TOTAL, REC_OBS FROM RECEBER ORDER BY REC_CODIGO"),
              QStringList({"100.0|cem reais", "100.0|cem reais"}));
}

TEST(ArredondaCentavos, CadaValorQueOsCamposAceitamFicaOMesmo)
{
    // Every amount a money field reads, rounded to centavos again (as the
    // installment editor does before storing and writing it in words),
    // stays that amount: at the largest one, one centavo below it and
    // around each power of ten, of either sign.
    QList<int64_t> centavos = {1, 99, 999999999999999, 999999999999998};
    // Amounts are built as whole centavos, where 999999999999999 centavos is R$
    // 9.999.999.999.999,99, the largest accepted amount. p runs from 1 to 10^14 centavos, adding
    // p-1, p, p+1 and 5p-1 around each power; p-1 is 0 when p is 1, and that value is skipped
    // below.
    for (int64_t p = 1; p <= 100000000000000; p *= 10)
        centavos << p - 1 << p << p + 1 << 5 * p - 1;
    for (int64_t c : centavos) {
        if (c == 0)
            continue;
        for (int sinal : {1, -1}) {
            // The text is built from the integer, so it holds no floating error: 12345 centavos
            // gives "123,45", and the sign is added in front because c is always positive.
            const QString texto = (sinal < 0 ? QStringLiteral("-") : QString()) + QString::number(c / 100) + u','
                                  + QString::number(c % 100).rightJustified(2, u'0');
            double lido = 0;
            ASSERT_TRUE(LeMoeda(texto, lido)) << texto.toStdString();
            const double arredondado = ArredondaCentavos(lido);
            EXPECT_EQ(arredondado, lido) << texto.toStdString();
            // FormatFloat with "0.00" is compared with the comma text, so the rounded double has
            // to print exactly as it was typed.
            EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), arredondado), texto)
                << texto.toStdString();
        }
    }
    // Digits below the centavo that carry into a fourteenth digit of reais.
    EXPECT_EQ(ArredondaCentavos(9999999999999.996), 1e13);
    // The negative case mirrors the positive one: rounding keeps the sign and carries to -1e13.
    EXPECT_EQ(ArredondaCentavos(-9999999999999.996), -1e13);
}

TEST_F(CarnesTest, EdicaoGuardaOMaiorValorDigitado)
{
    // The largest amounts typed in the editor are stored and written in
    // words as typed, not as zero.
    Preenche("ANA", "2", "20", QDate(2027, 3, 10), 4);
    carnes->bntConfirmarClick();
    NaoPreparaDepois();
    TformGeradorCarnesEditar editar(carnes);
    editar.show();
    editar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editar));
    TQuery *receber = janela->qReceber;
    // The query starts on installment 1, and each pass moves on with Next so the two amounts land
    // on different rows.
    receber->First();
    for (const char *valor : {"9999999999999,99", "9999999999999,98"}) {
        editar.ed_valor->setFocus();
        QApplication::processEvents();
        DigitaSobreTudo(editar.ed_valor, QLatin1String(valor));
        // The typed amount is taken when the field is left.
        QTest::keyClick(editar.ed_valor, Qt::Key_Tab);
        QApplication::processEvents();
        receber->Next();
    }
    editar.bntConfirmarClick();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    // The two amounts differ only in the last centavo, which arg fills in.
    const QString trilhoes = QStringLiteral("nove trilhões, novecentos e noventa e nove bilhões, novecentos e noventa e "
                                            "nove milhões, novecentos e noventa e nove mil, novecentos e noventa e "
                                            "nove reais e noventa e %1 centavos");
    EXPECT_EQ(Linhas("SELECT REC_VR_TOTAL, REC_OBS FROM RECEBER ORDER BY REC_CODIGO"),
              QStringList({QStringLiteral("9999999999999.99|") + trilhoes.arg(QStringLiteral("nove")),
                           QStringLiteral("9999999999999.98|") + trilhoes.arg(QStringLiteral("oito"))}));
}

TEST_F(CarnesTest, EstadoMostraOGuardadoEmCadaAbertura)
{
    // The state list shows the working record's state on every opening:
    // after a confirmed document, on a second opening with the client query
    // already open, and after a restart. Confirming without touching the
    // list keeps that state.
    auto abre = [&] {
        // Reopening deletes the current window first, so only one generator exists over the main
        // window at a time.
        delete carnes;
        carnes = new TformGeradorCarnes(janela);
        carnes->show();
        QApplication::processEvents();
    };
    // Joins the list's text with the stored field, so one comparison checks both the window and
    // the record.
    auto estado = [&] {
        return carnes->ed_estado->currentText() + u'|'
               + janela->qClientes->FieldByName(QStringLiteral("CLI_ESTADO"))->AsString();
    };
    // City and state are set on the record directly, which the list must then reflect.
    Preenche("ANA", "1", "10", QDate(2027, 3, 10), 4);
    janela->qClientes->FieldByName(QStringLiteral("CLI_CIDADE"))->SetAsString(QStringLiteral("SÃO PAULO"));
    janela->qClientes->FieldByName(QStringLiteral("CLI_ESTADO"))->SetAsString(QStringLiteral("SP"));
    EXPECT_EQ(estado(), QStringLiteral("SP|SP"));
    carnes->bntConfirmarClick();
    // The report timer is stopped before the window is reopened over the stored installments.
    NaoPreparaDepois();
    for (int vez : {1, 2}) {
        abre();
        EXPECT_EQ(carnes->ed_cidade->text(), QStringLiteral("SÃO PAULO")) << vez;
        EXPECT_EQ(estado(), QStringLiteral("SP|SP")) << vez;
    }
    // The state list is not touched this time, so SP has to survive the confirm into the stored
    // row.
    Preenche("BIA", "1", "10", QDate(2027, 3, 10), 4);
    carnes->bntConfirmarClick();
    NaoPreparaDepois();
    EXPECT_EQ(Linhas("SELECT CLI_NOME, CLI_ESTADO FROM CLIENTES"), QStringList{QStringLiteral("BIA|SP")});

    // Set to null so that the delete in TearDown does nothing if the checks below stop before a
    // window is reopened.
    delete carnes;
    carnes = nullptr;
    // The stored state is changed directly in the table, so after Reinicia the windows must show
    // RJ read from the row, not anything the program kept.
    Exec("UPDATE CLIENTES SET CLI_ESTADO = 'RJ'");
    Reinicia();
    for (int vez : {1, 2}) {
        abre();
        EXPECT_EQ(estado(), QStringLiteral("RJ|RJ")) << vez;
    }
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}
