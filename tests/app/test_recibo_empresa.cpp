/*
 * Tests of the receipt window and the company-data window, driven through real key presses on the
 * fixture's database. ReciboTest shows the main window in SetUp and gives three helpers. Abre
 * opens a receipt window owned by the caller, Digita focuses a field and types over its whole
 * text, and Preenche fills name, amount and reference in that order. Results are read back three
 * ways: stored rows through Linhas, message boxes through mensagens as "title|text", and the
 * report calls Entrega lists, such as "Load Recibo01.lv3" and "Show". Several cases break the
 * database on purpose by dropping or renaming tables, or by pointing it at a server that never
 * answers, to check that failures keep the window usable and store or print nothing.
 */
#include "AppFixture.h"
#include "common/SilentServer.h"
#include "app/uGeradorEmpresa.h"
#include "app/uGeradorCarnes.h"
#include "app/uModuloRecibo.h"
#include "platform/data/SqlDriver.h"
#include "platform/forms/DBControls.h"

#include <QBuffer>
#include <QLabel>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace {

class ReciboTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Every receipt case starts with the main window shown and its connection open, which the
        // receipt window needs for its number and client lookups.
        Mostra();
    }
    TformModuloRecibo *Abre()
    {
        // The window is parented to the main window, and the caller takes ownership in a
        // unique_ptr. processEvents lets the events queued by show() run before the test reads any
        // field.
        auto *r = new TformModuloRecibo(janela);
        r->show();
        QApplication::processEvents();
        return r;
    }
    void Digita(QLineEdit *campo, const QString &texto)
    {
        // The field is focused and events are processed before the text is selected, so the typed
        // text replaces the whole content instead of being added to it.
        campo->setFocus();
        QApplication::processEvents();
        campo->selectAll();
        QTest::keyClicks(campo, texto);
    }
    void Preenche(TformModuloRecibo *r, const char *valor)
    {
        // The name box is a combo, so keys go to its line edit. Typed lowercase, the name is
        // stored upper-cased (see ConfirmarGravaEImprime).
        r->ed_nome->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(r->ed_nome->lineEdit(), QStringLiteral("ana"));
        Digita(r->ed_valor, QString::fromUtf8(valor));
        Digita(r->ed_referente, QStringLiteral("aluguel"));
        // Moving focus back to the name makes the reference field lose focus, so its text reaches
        // the record before any confirmation.
        r->ed_nome->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(ReciboTest, NumeroSeguinteEManual)
{
    std::unique_ptr<TformModuloRecibo> r(Abre());
    // With no receipts on file, the offered number is 1, and it cannot be edited.
    EXPECT_EQ(r->ed_numero->text(), QStringLiteral("1"));
    EXPECT_TRUE(r->ed_numero->isReadOnly());
    r.reset();
    Exec("INSERT INTO RECIBOS (RECIBO_NUMERO, RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_EXTENSO, RECIBO_DATA, RECIBO_REFERENTE) "
         "VALUES (41, 1, 1, 'x', '2026-01-01', 'x'), (7, 1, 1, 'x', '2026-01-01', 'x')");
    r.reset(Abre());
    // The next number is the largest on file plus one: with 41 and 7 stored, 42 is offered,
    // whatever order they were inserted in.
    EXPECT_EQ(r->ed_numero->text(), QStringLiteral("42"));
    // Ticking the manual box makes the number editable and focuses it.
    r->ChecaManual->setChecked(true);
    EXPECT_FALSE(r->ed_numero->isReadOnly());
    EXPECT_TRUE(r->ed_numero->hasFocus());
    Digita(r->ed_numero, QStringLiteral("500"));
    r->ChecaManual->setChecked(false);
    // Unticking throws away the typed 500, puts the computed number back and makes the field
    // read-only again.
    EXPECT_EQ(r->ed_numero->text(), QStringLiteral("42"));
    EXPECT_TRUE(r->ed_numero->isReadOnly());
}

TEST_F(ReciboTest, NumeroManualGrandeDemaisDizQueNaoCabe)
{
    // A number with more digits than the column holds is said to be out of
    // its range, not to be no number.
    std::unique_ptr<TformModuloRecibo> r(Abre());
    r->ChecaManual->setChecked(true);
    // Forty digits are far beyond a 64-bit integer, so the message must give the column's range
    // rather than call the text not a number.
    const QString digitos = QStringLiteral("1234567890123456789012345678901234567890");
    Digita(r->ed_numero, digitos);
    // Messages are cleared just before Tab, so only the focus-out validation counts.
    mensagens.clear();
    QTest::keyClick(r->ed_numero, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].endsWith(digitos + QStringLiteral(" não é um valor válido para o campo 'Número'. Os valores "
                                                               "permitidos vão de -9223372036854775808 a "
                                                               "9223372036854775807")))
        << mensagens[0].toStdString();
}

TEST_F(ReciboTest, ConfirmarGravaEImprime)
{
    std::unique_ptr<TformModuloRecibo> r(Abre());
    // The date starts at today, taken from the fixture's fixed clock.
    EXPECT_EQ(r->ed_data->text(), QStringLiteral("31/01/2027")); // today
    Preenche(r.get(), "1234,56");
    // The amount in words follows the typed amount once focus has left it.
    EXPECT_EQ(r->DBEdit9->text(),
              QStringLiteral("um mil, duzentos e trinta e quatro reais e cinquenta e seis centavos"));
    // Model index 1 prints with Recibo02.lv3, as Entrega shows below; the default index 0 uses
    // Recibo01.lv3.
    r->ed_modelo->setCurrentIndex(1);
    r->bntConfirmarClick();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    // Confirming creates the client from the typed name. Its generated code is then expected in
    // RECIBO_CLIENTE.
    const QStringList cliente = Linhas("SELECT CLI_CODIGO, CLI_NOME FROM CLIENTES");
    ASSERT_EQ(cliente.size(), 1);
    EXPECT_EQ(cliente[0].section(u'|', 1), QStringLiteral("ANA"));
    // The amount typed with a decimal comma is stored as 1234.56, and the reference is upper-cased
    // like the name.
    EXPECT_EQ(Linhas("SELECT RECIBO_NUMERO, RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_REFERENTE FROM RECIBOS"),
              QStringList{QStringLiteral("1|1234.56|%1|ALUGUEL").arg(cliente[0].section(u'|', 0, 0))});
    EXPECT_EQ(Entrega(), QStringList({"Load Recibo02.lv3", "Show"}));
    // A second confirmation stores the same row again.
    r->bntConfirmarClick();
    // The second confirmation rewrites the same receipt, so the count stays at 1.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECIBOS"), QStringList{QStringLiteral("1")});
    r->close();
    // The model is remembered.
    r.reset(Abre());
    // The model chosen in the last window is offered again when a new one opens.
    EXPECT_EQ(r->ed_modelo->currentIndex(), 1);
}

TEST_F(ReciboTest, FecharSemConfirmarNaoGrava)
{
    std::unique_ptr<TformModuloRecibo> r(Abre());
    Preenche(r.get(), "10");
    r->close();
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECIBOS"), QStringList{QStringLiteral("0")});
    // Closing without confirming stores no row and sends nothing to the report.
    EXPECT_TRUE(Entrega().isEmpty());
}

TEST_F(ReciboTest, Validacoes)
{
    std::unique_ptr<TformModuloRecibo> r(Abre());
    // Validation checks name, amount, sign, date and reference in that order, stops at the first
    // problem, and shows one message for it.
    r->bntConfirmarClick();
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|Informe o nome.")});
    // Focus moves to the field that failed.
    EXPECT_TRUE(r->ed_nome->hasFocus());
    QTest::keyClicks(r->ed_nome->lineEdit(), QStringLiteral("ana"));
    mensagens.clear();
    r->bntConfirmarClick();
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|Informe o valor do recibo")});
    Digita(r->ed_valor, QStringLiteral("-5"));
    mensagens.clear();
    r->bntConfirmarClick();
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|O valor do recibo não pode ser negativo.")});
    Digita(r->ed_valor, QStringLiteral("5"));
    // Typing nothing leaves the date selected, and Backspace then deletes the selection, leaving
    // the field empty.
    Digita(r->ed_data, QString());
    QTest::keyClick(r->ed_data, Qt::Key_Backspace);
    mensagens.clear();
    r->bntConfirmarClick();
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|Informe a data.")});
    EXPECT_TRUE(r->ed_data->hasFocus());
    // Once a date is typed, focus moves away so the date reaches the record before the next
    // confirmation.
    QTest::keyClicks(r->ed_data, QStringLiteral("01/02/2026"));
    r->ed_nome->setFocus();
    QApplication::processEvents();
    mensagens.clear();
    r->bntConfirmarClick();
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|Informe o campo Referente.")});
    // None of the refused confirmations stored a row.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECIBOS"), QStringList{QStringLiteral("0")});
}

TEST_F(AppTest, EmpresaSalvaEFecha)
{
    // Four bytes that are not a JPEG must leave the window without a logo and without any message.
    Exec("UPDATE EMPRESA SET EMP_IMAGEM = x'00112233'"); // not a JPEG: no logo, no message
    Mostra();
    TformGeradorEmpresa empresa(janela);
    empresa.show();
    QApplication::processEvents();
    // Opening the company window puts the company query into edit mode.
    EXPECT_EQ(janela->qEmpresa->State(), dsEdit);
    empresa.ed_razao_social->setFocus();
    QApplication::processEvents();
    DigitaTexto(empresa.ed_razao_social, QStringLiteral("Padaria Pão Quente Ltda"));
    empresa.ed_nome_fantasia->setFocus();
    // Selecting all first makes the typed nickname replace the old one.
    empresa.ed_nome_fantasia->selectAll();
    DigitaTexto(empresa.ed_nome_fantasia, QStringLiteral("Pão Quente"));
    empresa.bntSalvarCadastroClick();
    // On success the window closes and the name is saved.
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Mensagem|Parabéns! Seus dados foram atualizado com sucesso!")});
    EXPECT_FALSE(empresa.isVisible());
    EXPECT_EQ(Linhas("SELECT EMP_NOME FROM EMPRESA"), QStringList{QStringLiteral("Padaria Pão Quente Ltda")});
    // The status bar follows the save, not only the next start.
    EXPECT_EQ(janela->PainelStatus[1]->text(), QStringLiteral("Pão Quente"));
}

TEST_F(ReciboTest, ValorAceitaSoDinheiro)
{
    std::unique_ptr<TformModuloRecibo> r(Abre());
    const struct { const char *digitado, *fica; } casos[] = {
        {"12a,3,4", "12,34"},
        {"-5", "-5"},
        {"5-", "5"},
        {"+1.000", "+1000"},
    };
    for (const auto &c : casos) {
        Digita(r->ed_valor, QString::fromUtf8(c.digitado));
        EXPECT_EQ(r->ed_valor->text(), QString::fromUtf8(c.fica)) << c.digitado;
    }
}

TEST_F(AppTest, EmpresaCancelarDescartaAlteracoes)
{
    Exec("UPDATE EMPRESA SET EMP_NOME = 'ORIGINAL', EMP_APELIDO = 'ORIG'");
    Mostra();
    // Cancelling is tried both through the button and by closing the window.
    for (bool peloBotao : {true, false}) {
        TformGeradorEmpresa empresa(janela);
        empresa.show();
        QApplication::processEvents();
        empresa.ed_razao_social->setFocus();
        QApplication::processEvents();
        empresa.ed_razao_social->selectAll();
        DigitaTexto(empresa.ed_razao_social, QStringLiteral("OUTRO NOME"));
        empresa.ed_nome_fantasia->setFocus(); // the typed name reaches the record
        QApplication::processEvents();
        if (peloBotao)
            empresa.bntCancelarEdicao->click();
        else
            empresa.close();
        EXPECT_FALSE(empresa.isVisible());
        // After a cancel the query is back in browse mode with the original value. Refresh, then
        // the direct read, proves nothing was posted to the table.
        EXPECT_EQ(janela->qEmpresa->State(), dsBrowse);
        EXPECT_EQ(janela->qEmpresa->FieldByName(QStringLiteral("EMP_NOME"))->AsString(), QStringLiteral("ORIGINAL"));
        janela->qEmpresa->Refresh();
        EXPECT_EQ(Linhas("SELECT EMP_NOME FROM EMPRESA"), QStringList{QStringLiteral("ORIGINAL")});
    }
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(AppTest, EmpresaMostraLogoJpeg)
{
    // A real JPEG in EMP_IMAGEM becomes the window's logo picture.
    QImage imagem(8, 6, QImage::Format_RGB32);
    // An 8×6 image is encoded to JPEG in memory to act as a real logo.
    imagem.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(imagem.save(&buffer, "JPEG"));
    Mostra();
    // The bytes are written through the query's edit and post, the same record the company window
    // reads when it opens.
    janela->qEmpresa->Edit();
    auto *logo = dynamic_cast<TBlobField *>(janela->qEmpresa->FieldByName(QStringLiteral("EMP_IMAGEM")));
    ASSERT_NE(logo, nullptr);
    logo->SetAsBytes(jpeg);
    janela->qEmpresa->Post();
    TformGeradorEmpresa empresa(janela);
    empresa.show();
    QApplication::processEvents();
    // The logo is shown at the image's own size, 8×6, not scaled.
    EXPECT_EQ(empresa.foto->pixmap().size(), QSize(8, 6));
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(ReciboTest, EnterPassaDeCampoEConfirmaNoBotao)
{
    // Enter walks the fields in order; on the focused button it confirms.
    std::unique_ptr<TformModuloRecibo> r(Abre());
    r->ed_nome->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(r->ed_nome->lineEdit(), QStringLiteral("ana"));
    // These are the fields expected to take focus after each Return, starting from the name.
    QWidget *esperados[] = {r->ed_doc_fin, r->ed_valor, r->ed_data, r->ed_referente, r->ed_modelo};
    for (QWidget *esperado : esperados) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), esperado) << esperado->objectName().toStdString();
        // The amount and reference are typed when they are reached, so the final confirmation has
        // valid data.
        if (esperado == r->ed_valor)
            QTest::keyClicks(r->ed_valor, QStringLiteral("10"));
        if (esperado == r->ed_referente)
            QTest::keyClicks(r->ed_referente, QStringLiteral("aluguel"));
    }
    r->bntConfirmar->setFocus();
    QApplication::processEvents();
    // Return on the focused button confirms, just as a click does.
    QTest::keyClick(r->bntConfirmar, Qt::Key_Return);
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    EXPECT_EQ(Linhas("SELECT RECIBO_VALOR, RECIBO_EXTENSO, RECIBO_REFERENTE FROM RECIBOS"),
              QStringList{QStringLiteral("10.0|dez reais|ALUGUEL")});
    EXPECT_EQ(Entrega(), QStringList({"Load Recibo01.lv3", "Show"}));
}

TEST_F(ReciboTest, FalhaAoGravarNaoImprime)
{
    std::unique_ptr<TformModuloRecibo> r(Abre());
    Preenche(r.get(), "10");
    // The table is dropped after filling, so only the save itself can fail.
    Exec("DROP TABLE RECIBOS");
    r->bntConfirmarClick();
    ASSERT_EQ(mensagens.size(), 1);
    // The message carries the driver's own error text, and nothing is printed.
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("ZI Duzira|Não foi possível "))) << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[0].contains(QStringLiteral("no such table: RECIBOS"))) << mensagens[0].toStdString();
    EXPECT_TRUE(Entrega().isEmpty());
}

TEST_F(AppTest, EmpresaFalhaAoSalvarFicaAberta)
{
    Mostra();
    TformGeradorEmpresa empresa(janela);
    empresa.show();
    QApplication::processEvents();
    empresa.ed_razao_social->setFocus();
    QApplication::processEvents();
    DigitaTexto(empresa.ed_razao_social, QStringLiteral("X"));
    // The table is dropped under the open window, so saving it fails.
    Exec("DROP TABLE EMPRESA");
    empresa.bntSalvarCadastroClick();
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(
        QStringLiteral("Mensagem|Erro ao salvar cadastro.\r\rDados técnicos do erro: \" ")))
        << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[0].endsWith(u'"'));
    // The mask 0xF0 keeps the icon bits of the box flags, which must be the error icon.
    EXPECT_EQ(flagsMensagens.last() & 0xF0, unsigned(MB_ICONERROR));
    // A failed save leaves the window open with the typed data.
    EXPECT_TRUE(empresa.isVisible());
}

TEST_F(ReciboTest, ValorIlegivelAvisaEFicaNoCampo)
{
    // Typed or pasted text that is no amount, or more than the program
    // keeps: the message saying which, the focus kept, the text kept for
    // mending, nothing stored; a readable amount then goes on.
    std::unique_ptr<TformModuloRecibo> r(Abre());
    // A valid amount is filled first, so only the amount under test can stop the later
    // confirmation.
    Preenche(r.get(), "1");
    // There are two messages, one for text that is not an amount and one for amounts above the
    // limit. The %1 receives the field's text.
    const QString naoEValor = QStringLiteral("Valor do recibo inválido: \"%1\". Digite o valor em reais, com vírgula "
                                             "nos centavos.");
    const QString grande = QStringLiteral("Valor do recibo grande demais: \"%1\". O maior valor aceito é "
                                          "R$ 9.999.999.999.999,99.");
    // What is typed or pasted (as a paste lands: over the selection at
    // once), and what the field then holds.
    const struct { const char *texto; bool digitado; const char *fica; const QString &mensagem; } casos[] = {
        {"-", true, "-", naoEValor},
        {"+", true, "+", naoEValor},
        {",", true, ",", naoEValor},
        {"1.23,56", false, "1.23,56", naoEValor},
        {"1000000000000000", true, "1000000000000000", grande},
        {"99999999999999,99", true, "99999999999999,99", grande},
        {"R$ 10.000.000.000.000,00", false, "10000000000000,00", grande},
    };
    // Each case gives the text, whether it is typed key by key or inserted at once like a paste,
    // and what the field keeps. A pasted "R$ 10.000.000.000.000,00" keeps only
    // "10000000000000,00", while an inserted "1.23,56" is kept as it is.
    for (const auto &c : casos) {
        // The message quotes what the field holds after filtering, not what was entered.
        const char *texto = c.fica;
        mensagens.clear();
        r->ed_valor->setFocus();
        QApplication::processEvents();
        r->ed_valor->selectAll();
        if (c.digitado)
            QTest::keyClicks(r->ed_valor, QString::fromLatin1(c.texto));
        else
            r->ed_valor->insert(QString::fromUtf8(c.texto));
        // Tab runs the focus-out check. The field refuses to give up focus and keeps its text for
        // correction.
        QTest::keyClick(r->ed_valor, Qt::Key_Tab);
        QApplication::processEvents();
        const QString invalido = QStringLiteral("Mensagem|") + c.mensagem.arg(QString::fromUtf8(texto));
        EXPECT_EQ(mensagens, QStringList{invalido}) << texto;
        EXPECT_TRUE(r->ed_valor->hasFocus()) << texto;
        EXPECT_EQ(r->ed_valor->text(), QString::fromUtf8(texto));
        mensagens.clear();
        // Confirming with the same text repeats the same message and stores nothing.
        r->bntConfirmarClick();
        EXPECT_EQ(mensagens, QStringList{invalido}) << texto;
        EXPECT_EQ(Linhas("SELECT COUNT(*) FROM RECIBOS"), QStringList{QStringLiteral("0")});
    }
    mensagens.clear();
    // "12,5" is accepted once typed over the bad text, written in words, and stored as 12.5.
    Digita(r->ed_valor, QStringLiteral("12,5"));
    QTest::keyClick(r->ed_valor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    EXPECT_EQ(r->DBEdit9->text(), QStringLiteral("doze reais e cinquenta centavos"));
    r->bntConfirmarClick();
    EXPECT_EQ(Linhas("SELECT RECIBO_VALOR FROM RECIBOS"), QStringList{QStringLiteral("12.5")});
}

TEST_F(ReciboTest, FalhaNoNumeroAvisaENaoGravaSemNumero)
{
    // The look-up fails when the window opens: the user is told, and the
    // receipt is not stored without a number while it keeps failing.
    Exec("ALTER TABLE RECIBOS RENAME TO RECIBOS_GUARDADOS");
    // With the table renamed, the number lookup fails as soon as the window opens.
    std::unique_ptr<TformModuloRecibo> r(Abre());
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(
        QStringLiteral("Mensagem|Erro ao obter o número do recibo.\r\rDados técnicos do erro: \" ")))
        << mensagens[0].toStdString();
    EXPECT_TRUE(mensagens[0].endsWith(u'"'));
    EXPECT_EQ(flagsMensagens.last() & 0xF0, unsigned(MB_ICONERROR));
    // No number is shown after the failure.
    EXPECT_TRUE(r->ed_numero->text().isEmpty());
    Preenche(r.get(), "10");
    mensagens.clear();
    r->bntConfirmarClick();
    ASSERT_EQ(mensagens.size(), 1);
    // Confirming runs the lookup again, fails again, and stops before storing or printing.
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("Mensagem|Erro ao obter o número do recibo.")));
    EXPECT_TRUE(Entrega().isEmpty());
    // The filled fields are kept, so the same receipt can be confirmed later.
    EXPECT_EQ(r->ed_referente->text(), QStringLiteral("ALUGUEL"));
    // Once the table answers again the same receipt is stored, numbered.
    Exec("ALTER TABLE RECIBOS_GUARDADOS RENAME TO RECIBOS");
    mensagens.clear();
    // With the table back and empty, the same window's confirmation stores the receipt with number
    // 1.
    r->bntConfirmarClick();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    EXPECT_EQ(Linhas("SELECT RECIBO_NUMERO, RECIBO_VALOR, RECIBO_REFERENTE FROM RECIBOS"),
              QStringList{QStringLiteral("1|10.0|ALUGUEL")});
}

TEST_F(ReciboTest, ServidorMudoNaoSeguraAsJanelas)
{
    // A server that takes the connection and never answers: both windows
    // open at once, with their name lists empty and no message.
    SilentServer servidor;
    // Port 0 would mean the silent server did not start listening.
    ASSERT_NE(servidor.Port(), 0);
    QFile ini(TformBanco::ArquivoConfiguracao());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The settings point the database module at the silent server. The module is rebuilt so that
    // its constructor reads them, and the file is removed at once so later cases do not.
    ini.write(QStringLiteral("[Banco_Dados]\nHostName=127.0.0.1\nPort=%1\nDatabase=/tmp/x.fdb\n")
                  .arg(servidor.Port()).toUtf8());
    ini.close();
    delete formBanco;
    formBanco = new TformBanco(nullptr);
    QFile::remove(TformBanco::ArquivoConfiguracao());

    // Each window gives the server its 800 ms and no more. The bound leaves
    // room for a loaded machine under the address checker; a window that
    // waits on the server for good (the client library does not give up on
    // its own) meets the server closing at the bound, and fails.
    constexpr qint64 limite = 10000;
    QElapsedTimer relogio;
    // The server is told to close when the time bound ends. A window still waiting then gets its
    // error and fails the elapsed-time check instead of hanging the run.
    servidor.CloseAfter(limite);
    relogio.start();
    std::unique_ptr<TformModuloRecibo> r(Abre());
    EXPECT_LT(relogio.elapsed(), limite);
    // StopWatch cancels the scheduled close once the window is open in time.
    servidor.StopWatch();
    // The server never answered, so the name list stays empty.
    EXPECT_EQ(r->ed_nome->count(), 0);
    r.reset();
    servidor.CloseAfter(limite);
    relogio.restart();
    {
        // The carnê window does the same client lookup and gets the same time bound.
        TformGeradorCarnes carnes(janela);
        carnes.show();
        QApplication::processEvents();
        EXPECT_LT(relogio.elapsed(), limite);
        servidor.StopWatch();
        EXPECT_EQ(carnes.ed_nome->count(), 0);
    }
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    // Closing the server ends the abandoned attempts.
    servidor.Close();
    // Polls every 50 ms, up to 200 times (10 s), for the background attach attempts to finish
    // after the server closes.
    for (int i = 0; i < 200 && PendingFirebirdAttaches() > 0; ++i)
        QThread::msleep(50);
    EXPECT_EQ(PendingFirebirdAttaches(), 0);
}

TEST_F(ReciboTest, ValorLidoAoCentavoColadoEDataDigitada)
{
    // The amount is read once, to the centavo: stored, shown and written in
    // words as that one amount, typed or pasted as documents write it.
    const struct { const char *digitado; bool colado; const char *gravado, *extenso; } casos[] = {
        {"0,995", false, "1.0", "um real"},
        {"10,0050995", false, "10.01", "dez reais e um centavo"},
        {"R$ 1.500,00", true, "1500.0", "um mil, quinhentos reais"},
    };
    // Each case is an amount as entered, whether it is pasted, how it is stored, and how it reads
    // in words. "0,995" rounds to the cent and becomes 1.00; "10,0050995" becomes 10.01; the
    // pasted "R$ 1.500,00" becomes 1500.
    for (const auto &c : casos) {
        Exec("DELETE FROM RECIBOS");
        mensagens.clear();
        std::unique_ptr<TformModuloRecibo> r(Abre());
        r->activateWindow();
        // The window must be active so that Ctrl+V and typed keys reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(r.get()));
        Preenche(r.get(), "1");
        r->ed_valor->setFocus();
        QApplication::processEvents();
        r->ed_valor->selectAll();
        if (c.colado) {
            // The paste goes through the clipboard and Ctrl+V, replacing the selected amount.
            QApplication::clipboard()->setText(QString::fromUtf8(c.digitado));
            QTest::keyClick(r->ed_valor, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(r->ed_valor, QString::fromUtf8(c.digitado));
        }
        // The date typed without its slashes, over the one shown.
        r->ed_data->setFocus();
        QApplication::processEvents();
        r->ed_data->selectAll();
        // Eight digits typed without slashes are read as day, month and year, and stored as
        // 2027-03-05.
        QTest::keyClicks(r->ed_data, QStringLiteral("05032027"));
        QTest::keyClick(r->ed_data, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(r->DBEdit9->text(), QString::fromUtf8(c.extenso)) << c.digitado;
        r->bntConfirmarClick();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        // The stored amount, the words and the date must all come from the one rounded amount.
        EXPECT_EQ(Linhas("SELECT RECIBO_VALOR, RECIBO_EXTENSO, RECIBO_DATA FROM RECIBOS"),
                  QStringList{QLatin1String(c.gravado) + u'|' + QString::fromUtf8(c.extenso) + QStringLiteral("|2027-03-05")})
            << c.digitado;
        r->close();
    }
}

TEST_F(AppTest, EmpresaEstadoPelasLetrasESetas)
{
    // The state list takes typed letters and moves to the neighbour.
    Mostra();
    TformGeradorEmpresa empresa(janela);
    empresa.show();
    empresa.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&empresa));
    empresa.ed_estado->setFocus();
    QApplication::processEvents();
    // Typed letters select the matching state.
    QTest::keyClicks(empresa.ed_estado, QStringLiteral("RJ"));
    EXPECT_EQ(empresa.ed_estado->currentText(), QStringLiteral("RJ"));
    QTest::keyClick(empresa.ed_estado, Qt::Key_Down);
    // Down moves to the list's next entry after the state found by typing.
    EXPECT_EQ(empresa.ed_estado->currentText(), QStringLiteral("RN"));
    QTest::qWait(1100); // a new search after the typing pause
    QTest::keyClicks(empresa.ed_estado, QStringLiteral("sp"));
    // Lowercase letters match the uppercase state codes.
    EXPECT_EQ(empresa.ed_estado->currentText(), QStringLiteral("SP"));
    QTest::keyClick(empresa.ed_estado, Qt::Key_Down);
    EXPECT_EQ(empresa.ed_estado->currentText(), QStringLiteral("SE"));
    QTest::keyClick(empresa.ed_estado, Qt::Key_Up);
    EXPECT_EQ(empresa.ed_estado->currentText(), QStringLiteral("SP"));
    // Clicking the save button writes the state chosen by the arrows.
    empresa.bntSalvarCadastro->click();
    EXPECT_EQ(Linhas("SELECT EMP_ESTADO FROM EMPRESA"), QStringList{QStringLiteral("SP")});

    // A state on file is where the arrows start from.
    TformGeradorEmpresa outra(janela);
    outra.show();
    QApplication::processEvents();
    // A new window starts at the state on file, so the arrows move from there.
    EXPECT_EQ(outra.ed_estado->currentText(), QStringLiteral("SP"));
    outra.ed_estado->setFocus();
    QTest::keyClick(outra.ed_estado, Qt::Key_Down);
    EXPECT_EQ(outra.ed_estado->currentText(), QStringLiteral("SE"));
}

TEST_F(ReciboTest, ValorSelecionadoESubstituidoPeloQueSeDigita)
{
    // The shown amount selected with Ctrl+A and typed over, before and after
    // a first confirmation: what is typed replaces it, every key counted.
    for (bool jaConfirmado : {false, true}) {
        // The same edit is checked before and after a first confirmation, since confirming and
        // returning from the preview could otherwise leave the field in another state.
        SCOPED_TRACE(jaConfirmado ? "after a confirmation" : "before confirming");
        Exec("DELETE FROM RECIBOS");
        mensagens.clear();
        std::unique_ptr<TformModuloRecibo> r(Abre());
        r->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(r.get()));
        Preenche(r.get(), "1234,56");
        if (jaConfirmado) {
            r->bntConfirmarClick();
            r->activateWindow(); // back from the preview
            ASSERT_TRUE(QTest::qWaitForWindowActive(r.get()));
        }
        // Once focus has left it, the amount is shown with a thousands dot.
        EXPECT_EQ(r->ed_valor->text(), QStringLiteral("1.234,56"));
        r->ed_valor->setFocus();
        QApplication::processEvents();
        // Typed over the selected amount, ",995" must replace every character rather than merge
        // with the old text.
        DigitaSobreTudo(r->ed_valor, QStringLiteral(",995"));
        EXPECT_EQ(r->ed_valor->text(), QStringLiteral(",995"));
        QTest::keyClick(r->ed_valor, Qt::Key_Tab);
        QApplication::processEvents();
        // ",995" rounds to 1.00 and reads "um real".
        EXPECT_EQ(r->DBEdit9->text(), QStringLiteral("um real"));
        r->bntConfirmarClick();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
        // Even after an earlier confirmation, a single row holds the new amount.
        EXPECT_EQ(Linhas("SELECT RECIBO_VALOR, RECIBO_EXTENSO FROM RECIBOS"), QStringList{QStringLiteral("1.0|um real")});
        r->close();
    }
}

TEST_F(AppTest, EmpresaMostraOEstadoGuardadoEmCadaAbertura)
{
    // The company's state list shows the kept state on every opening, before
    // and after a restart, and saving without touching it keeps it.
    Exec("UPDATE EMPRESA SET EMP_ESTADO = 'RJ'");
    for (bool reiniciado : {false, true}) {
        // Reinicia restarts the program; the first round uses the plain display step.
        if (reiniciado)
            Reinicia();
        else
            Mostra();
        for (int vez : {1, 2}) {
            TformGeradorEmpresa empresa(janela);
            empresa.show();
            QApplication::processEvents();
            // Each opening must show the kept state, not the first entry of the list.
            EXPECT_EQ(empresa.ed_estado->currentText(), QStringLiteral("RJ")) << reiniciado << vez;
            // Saving without touching the list must not overwrite the state.
            empresa.bntSalvarCadastro->click();
        }
        EXPECT_EQ(Linhas("SELECT EMP_ESTADO FROM EMPRESA"), QStringList{QStringLiteral("RJ")});
    }
}

TEST_F(ReciboTest, SemNumeroDepoisDoMaiorPedeONumeroAMao)
{
    // After a receipt numbered with the largest number the column keeps, no
    // next number exists: the window says so and asks for one by hand,
    // before and after a restart; nothing negative is offered or stored.
    Exec("INSERT INTO RECIBOS (RECIBO_NUMERO, RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_EXTENSO, RECIBO_DATA, "
         "RECIBO_REFERENTE) VALUES (9223372036854775807, 1, 1, 'x', '2026-01-01', 'x')");
    // With the largest 64-bit number on file, adding one would overflow, so no next number exists.
    const QString semSeguinte = QStringLiteral("Mensagem|Não há número de recibo depois de 9223372036854775807, o maior "
                                               "que o programa guarda.\r\rInforme o número do recibo à mão.");
    for (bool reiniciado : {false, true}) {
        SCOPED_TRACE(reiniciado ? "after a restart" : "first run");
        if (reiniciado)
            Reinicia();
        mensagens.clear();
        std::unique_ptr<TformModuloRecibo> r(Abre());
        EXPECT_EQ(mensagens, QStringList{semSeguinte});
        EXPECT_TRUE(r->ed_numero->text().isEmpty());
        // The window ticks the manual box itself, makes the number editable and focuses it.
        EXPECT_TRUE(r->ChecaManual->isChecked());
        EXPECT_FALSE(r->ed_numero->isReadOnly());
        EXPECT_TRUE(r->ed_numero->hasFocus());
        Preenche(r.get(), "10");
        // An empty number, a negative one and zero are each refused with their own message, and
        // focus stays on the number.
        const struct { const char *numero, *aviso; } casos[] = {
            {"", "Mensagem|Informe o número do recibo."},
            {"-5", "Mensagem|O número do recibo deve ser maior que zero."},
            {"0", "Mensagem|O número do recibo deve ser maior que zero."},
        };
        for (const auto &c : casos) {
            Digita(r->ed_numero, QLatin1String(c.numero));
            // For the empty case, Backspace deletes the selected old number.
            if (!*c.numero)
                QTest::keyClick(r->ed_numero, Qt::Key_Backspace);
            r->ed_nome->setFocus();
            QApplication::processEvents();
            mensagens.clear();
            r->bntConfirmarClick();
            EXPECT_EQ(mensagens, QStringList{QString::fromUtf8(c.aviso)}) << c.numero;
            EXPECT_TRUE(r->ed_numero->hasFocus()) << c.numero;
        }
        // Unticked, the next number is looked for again, and again there is none.
        mensagens.clear();
        // Unticking runs the lookup again; it fails again, so the box ends up ticked once more.
        r->ChecaManual->setChecked(false);
        EXPECT_EQ(mensagens, QStringList{semSeguinte});
        EXPECT_TRUE(r->ChecaManual->isChecked());
        EXPECT_TRUE(Entrega().isEmpty());
        r->close();
    }
    // Nothing was stored in either round; only the original row remains.
    EXPECT_EQ(Linhas("SELECT RECIBO_NUMERO FROM RECIBOS"), QStringList{QStringLiteral("9223372036854775807")});

    // A number typed by hand is stored as typed.
    std::unique_ptr<TformModuloRecibo> r(Abre());
    Preenche(r.get(), "10");
    // The window opens with the manual box ticked again, so the typed 77 is taken as the receipt
    // number.
    Digita(r->ed_numero, QStringLiteral("77"));
    r->ed_nome->setFocus();
    QApplication::processEvents();
    mensagens.clear();
    r->bntConfirmarClick();
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
    EXPECT_EQ(Linhas("SELECT RECIBO_NUMERO FROM RECIBOS ORDER BY RECIBO_NUMERO"),
              QStringList({QStringLiteral("77"), QStringLiteral("9223372036854775807")}));
    r.reset();

    // Only numbers below 1 on file (typed by another version): 1 is offered.
    Exec("UPDATE RECIBOS SET RECIBO_NUMERO = -3 - RECIBO_CODIGO");
    // All numbers on file are now below 1 (for codes 1 and 2 they are -4 and -5), so the offer is
    // 1, not the largest plus one.
    r.reset(Abre());
    EXPECT_EQ(r->ed_numero->text(), QStringLiteral("1"));
}
