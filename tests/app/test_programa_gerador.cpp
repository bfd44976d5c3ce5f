/*
 * Tests of the program's main window and its start-up, run against the AppTest fixture, plus a few
 * plain tests that need no window. The fixture supplies the main window as janela, Mostra() for
 * the display step that opens the data file, Exec() and Linhas() for SQL, and mensagens, which
 * collects every message box as "title|text". Most cases call Mostra() before checking anything
 * that needs the connected database. Cases that change process-wide state, such as the view
 * factory, the message box hook, environment variables or the current folder, put it back before
 * they end so later cases start clean.
 */
#include "AppFixture.h"
#include "common/Missing.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Connection.h"

#include "platform/forms/WebBrowser.h"
#include "report/export/lvxExportImage.h"
#include "report/export/lvxExportMail.h"
#include "report/runtime/lvxDsgnIntf.h"

#include <QAction>
#include <QLibraryInfo>
#include <QLocale>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

TEST(Round05, Tabela)
{
    // Each pair is an amount and its value rounded to five cents: 10.07 has 7 cents, remainder 2
    // over 5, so it goes up to 10.10; 10.06 has remainder 1 and drops to 10.05; 0.02 becomes 0.05.
    // Exact multiples such as 12.5 and 0 come back unchanged, and -3.33 comes back as given.
    const struct { double x, esperado; } casos[] = {
        {10.07, 10.10}, {10.06, 10.05}, {10.01, 10.00}, {10.079, 10.10}, {33.33, 33.35},
        {1000.0 / 3, 333.35}, {0, 0}, {-3.33, -3.33}, {12.5, 12.5}, {0.02, 0.05}, {0.57, 0.60},
    };
    // The 1e-9 tolerance absorbs binary floating-point error, since amounts like 10.10 have no
    // exact double.
    for (const auto &c : casos)
        EXPECT_NEAR(TformProgramaGerador::Round_05(c.x), c.esperado, 1e-9) << c.x;
    // Every exact cent up to R$ 10.000,00 follows the rule on whole cents.
    for (int64_t centavos = 1; centavos <= 1000000; ++centavos) {
        // The remainder of the cents over 5 picks the direction: 2, 3 or 4 go up to the next
        // multiple of five, 0 or 1 go down. For example, 1234 cents has r = 4 and becomes 1235,
        // while 1231 has r = 1 and becomes 1230.
        const int64_t r = centavos % 5;
        const int64_t esperado = r >= 2 ? centavos - r + 5 : centavos - r;
        // ASSERT stops at the first cent that breaks the rule, so a wrong rule gives one failure
        // instead of up to a million.
        ASSERT_NEAR(TformProgramaGerador::Round_05(double(centavos) / 100), double(esperado) / 100, 1e-9) << centavos;
    }
}

TEST_F(AppTest, InicioNaOrdemDoPrograma)
{
    // The fixture started the program as its main block does: the title,
    // the main window, then the database module, all before the first show.
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("ZI Duzira"));
    // The global main-window pointer and the fixture's window must be the same object, or code
    // reaching the window through the global would act on another one.
    EXPECT_EQ(formProgramaGerador, janela);
    ASSERT_NE(formBanco, nullptr);
    EXPECT_FALSE(janela->isVisible());
    // Nothing is connected before the display step: the main connection opens only in Mostra().
    EXPECT_FALSE(janela->Conexao->Connected());
    // The module read its settings while the global strings were still empty.
    EXPECT_EQ(formBanco->Banco->Database(), QString());
    EXPECT_FALSE(formBanco->Banco->Connected());
    // The display step fills in the data file name and connects the main connection. The database
    // module's own connection is separate and keeps the empty database it read at start-up.
    Mostra();
    EXPECT_EQ(ArquivoDados, QStringLiteral("gerador_dados.db3"));
    EXPECT_TRUE(janela->Conexao->Connected());
    EXPECT_EQ(formBanco->Banco->Database(), QString());
}

TEST_F(AppTest, PortaNaoNumericaLeComoZero)
{
    // A settings file is written where the database module reads it. It has a [Banco_Dados]
    // section whose Port is not a number, to check how the constructor parses it.
    QFile f(TformBanco::ArquivoConfiguracao());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Banco_Dados]\nPort=abc\nHostName=servidor\n");
    f.close();
    TformBanco banco;
    // An unreadable port becomes 0 instead of failing, and the next key in the file is still read.
    EXPECT_EQ(banco.Banco->Port(), 0);
    EXPECT_EQ(banco.Banco->HostName(), QStringLiteral("servidor"));
    // Protocol and password are absent from the file yet come out set, so keys left out of the
    // file fall back to values built into the module.
    EXPECT_EQ(banco.Banco->Protocol(), QStringLiteral("firebird-2.5"));
    EXPECT_EQ(banco.Banco->Password(), QStringLiteral("quartzfog"));
    // The file is removed so that later cases, which construct the module again, do not read this
    // port.
    QFile::remove(TformBanco::ArquivoConfiguracao());
}

TEST_F(AppTest, PassoDeExibicao)
{
    // The nickname is changed before the display step because the status bar reads it only then.
    Exec("UPDATE EMPRESA SET EMP_APELIDO = 'PADARIA PÃO QUENTE'");
    Mostra();
    EXPECT_EQ(NomePrograma, QStringLiteral("Quiramor"));
    EXPECT_EQ(VersaoPrograma, QStringLiteral("1.0"));
    EXPECT_EQ(ArquivoDados, QStringLiteral("gerador_dados.db3"));
    // Panel 0 holds the program name and version, panel 1 the company nickname, and panel 2
    // today's date in long form.
    EXPECT_EQ(janela->PainelStatus[0]->text(), QStringLiteral("Quiramor 1.0"));
    EXPECT_EQ(janela->PainelStatus[1]->text(), QStringLiteral("PADARIA PÃO QUENTE"));
    // Today (fixed at 31/01/2027) in long form, then every short date reads dd/mm/yyyy.
    EXPECT_EQ(janela->PainelStatus[2]->text(), QStringLiteral("domingo, 31 de janeiro de 2027"));
    // The display step also sets the short date format, so DateToStr writes the day first,
    // zero-padded, then the month and the full year.
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(DateToStr(EncodeDate(2026, 4, 5)), QStringLiteral("05/04/2026"));
    // A normal start must raise no message box at all.
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}

TEST_F(AppTest, SemEmpresaPainelVazio)
{
    // With no company row, panel 1 is left empty and no error is shown.
    Exec("DELETE FROM EMPRESA");
    Mostra();
    EXPECT_EQ(janela->PainelStatus[1]->text(), QString());
}

TEST_F(AppTest, ArquivoAusenteMostraErroEMantemJanela)
{
    // Removing the data file makes the connection in the display step fail.
    QFile::remove(QString::fromUtf8(Caminho()));
    Mostra();
    // Exactly one box appears, titled with the application name. It names the file and gives both
    // likely causes.
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], QStringLiteral("ZI Duzira|Não foi possível abrir o banco de dados \"gerador_dados.db3\": "
                                           "o arquivo não existe ou não pode ser aberto (pasta ou permissão)"));
    // The failure does not close the main window.
    EXPECT_TRUE(janela->isVisible());
    // Opening without creating: no empty data file appears.
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(Caminho())));
}

TEST_F(AppTest, LimparTudoApagaEReleDados)
{
    // One row goes into each table the clearing must empty, so a count of 0 proves each table was
    // cleared.
    Exec("INSERT INTO CLIENTES (CLI_NOME) VALUES ('ANA');"
         "INSERT INTO RECEBER (REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL) VALUES ('2026-01-01', '10:00:00', 5);"
         "INSERT INTO RECIBOS (RECIBO_VALOR, RECIBO_CLIENTE, RECIBO_EXTENSO, RECIBO_DATA, RECIBO_REFERENTE) "
         "VALUES (1, 1, 'um real', '2026-01-01', 'X');");
    Mostra();
    // The global is overwritten with a marker so the check below shows that clearing does not run
    // the once-only global setup again.
    NomePrograma = QStringLiteral("mantido");
    // The handler is called directly because its menu action is hidden (see the end of
    // CadaJanelaAbrePeloBotaoEPeloMenu).
    janela->LimparTudo1Click();
    for (const char *t : {"CLIENTES", "RECEBER", "RECIBOS"})
        EXPECT_EQ(Linhas(qPrintable(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t)))),
                  QStringList{QStringLiteral("0")}) << t;
    // The company row survives the clearing.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM EMPRESA"), QStringList{QStringLiteral("1")});
    // The clients query is read again after the deletes, so its rows reflect the emptied table.
    EXPECT_TRUE(janela->qClientes->IsEmpty());
    EXPECT_EQ(NomePrograma, QStringLiteral("mantido")); // globals are set only once
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], QStringLiteral("ZI Duzira|Dados apagados com sucesso!"));
}

namespace {

// The action of the main window's menus with this text.
QAction *ItemDeMenu(QMainWindow *janela, const QString &texto)
{
    // Actions owned anywhere under the menu bar are searched first. findChildren searches
    // recursively.
    for (QAction *a : janela->menuBar()->findChildren<QAction *>())
        if (a->text() == texto)
            return a;
    // The actions listed in each menu are searched next, which also finds actions added to a menu
    // but owned outside the menu bar.
    for (QMenu *m : janela->menuBar()->findChildren<QMenu *>())
        for (QAction *a : m->actions())
            if (a->text() == texto)
                return a;
    // A null result lets the caller's ASSERT report the menu text that was not found.
    return nullptr;
}

} // namespace

TEST_F(AppTest, CadaJanelaAbrePeloBotaoEPeloMenu)
{
    Mostra();
    // Each case gives the button's object name, the menu text, the dialog's object name and its
    // title. A null button or menu means there is no such way to open that dialog; a null title
    // means the title is not compared.
    const struct { const char *botao, *menu, *janela, *legenda; } casos[] = {
        {"bntGerarCarne", "Carnê / Promissória / Duplicata...", "formGeradorCarnes",
         ".:: Carnês, Promissórias e Duplicatas ::."},
        {"bntRecibo", "Recibo de Pagamento...", "formModuloRecibo", ".:: Recibo de Pagamento ::."},
        {"btnCalcularTroco", nullptr, "formModuloCalcularTroco", ".:: CALCULAR TROCO ::."},
        {"bntConfigurar", "Configurações...", "formGeradorEmpresa", ".:: Dados da Empresa ::."},
        {nullptr, "Índice de Ajuda...", "formModuloAjuda", ".:: Índice de Ajuda ::."},
        {nullptr, "Dúvidas/Sugestões/Críticas/Elogios...", "formModuloContato", ".:: Opções de Contato ::."},
        {nullptr, "Sobre o Programa...", "formModuloSobre", nullptr},
    };
    for (const auto &c : casos) {
        QStringList abertas;
        // A dialog's modal loop blocks click() and trigger(). The zero-delay timer fires inside
        // that loop, records the dialog as "objectName|title" and closes it so the call returns.
        // singleShot fires once, so the timer is armed again before each open.
        auto fechaAoAbrir = [&abertas] {
            QTimer::singleShot(0, [&abertas] {
                QWidget *modal = QApplication::activeModalWidget();
                // If no modal dialog is active when the timer fires, nothing is recorded, and the
                // size check below fails.
                if (!modal)
                    return;
                abertas << modal->objectName() + u'|' + modal->windowTitle();
                modal->close();
            });
        };
        QStringList esperadas;
        // Only the object-name prefix is expected here; the title after the bar is checked
        // separately.
        const QString esperada = QLatin1String(c.janela) + u'|';
        if (c.botao) {
            fechaAoAbrir();
            janela->findChild<QPushButton *>(QLatin1String(c.botao))->click();
            esperadas << esperada;
        }
        if (c.menu) {
            QAction *item = ItemDeMenu(janela, QString::fromUtf8(c.menu));
            ASSERT_NE(item, nullptr) << c.menu;
            fechaAoAbrir();
            item->trigger();
            esperadas << esperada;
        }
        // Each path tried adds one expected entry, so equal sizes mean each path opened exactly
        // one modal dialog.
        ASSERT_EQ(abertas.size(), esperadas.size()) << c.janela;
        for (int i = 0; i < abertas.size(); ++i) {
            EXPECT_TRUE(abertas[i].startsWith(esperadas[i])) << abertas[i].toStdString();
            if (c.legenda) {
                // section(u'|', 1) takes everything after the first bar, which is the title.
                EXPECT_EQ(abertas[i].section(u'|', 1), QString::fromUtf8(c.legenda));
            }
        }
        // Closed windows are freed: none is left behind under the main window.
        EXPECT_EQ(janela->findChild<QDialog *>(), nullptr) << c.janela;
    }
    // The clearing action is there but never shown.
    QAction *limpar = janela->findChild<QAction *>(QStringLiteral("LimparTudo1"));
    ASSERT_NE(limpar, nullptr);
    // The clear-all action exists but is hidden, so users cannot reach it from the menu.
    EXPECT_FALSE(limpar->isVisible());
    EXPECT_EQ(limpar->text(), QStringLiteral("*** Limpar Tudo ***"));
}

TEST_F(AppTest, PropagandaCarregaSemMensagem)
{
    // One second after start-up, then every 30 seconds, the panel loads the
    // advertising page; a failure to load says nothing.
    EXPECT_EQ(janela->TimerIniciaPropaganda->interval(), 1000);
    // Timer intervals are in milliseconds: the first load comes after 1 s, and the refresh comes
    // every 30 s.
    EXPECT_EQ(janela->TimerAtualizaPropaganda->interval(), 30000);
    const QString pagina = EnderecoPublicidade();
    EXPECT_TRUE(pagina.endsWith(QStringLiteral("/softwares/quiramor/1.0/publicidade.html")));
    // The start timer is shortened to 1 ms so the case does not wait a second. QTRY polls for up
    // to 2000 ms.
    janela->TimerIniciaPropaganda->setInterval(1);
    janela->TimerIniciaPropaganda->start();
    QTRY_COMPARE_WITH_TIMEOUT(janela->WebBrowser1->LocationURL(), pagina, 2000);
    EXPECT_FALSE(janela->TimerIniciaPropaganda->isActive()); // it stops itself
    // Navigating to an empty address resets LocationURL, so the next comparison proves a fresh
    // load happened.
    janela->WebBrowser1->Navigate(QString());
    janela->bntAtualizarPropaganda->click();
    EXPECT_EQ(janela->WebBrowser1->LocationURL(), pagina);
    janela->WebBrowser1->Navigate(QString());
    janela->TimerAtualizaPropaganda->setInterval(1);
    janela->TimerAtualizaPropaganda->start();
    QTRY_COMPARE_WITH_TIMEOUT(janela->WebBrowser1->LocationURL(), pagina, 2000);
    // Unlike the start timer, the refresh timer stays active after it fires.
    EXPECT_TRUE(janela->TimerAtualizaPropaganda->isActive()); // it keeps retrying
    // A page that cannot be loaded leaves the panel blank, not an error page.
    auto *vista = dynamic_cast<TRecordingWebView *>(janela->WebBrowser1->View());
    // The fixture's view factory builds a TRecordingWebView; a null result here means some other
    // view is in use.
    ASSERT_NE(vista, nullptr);
    EXPECT_EQ(vista->Blanked, 0);
    // Fails makes the next load fail. The panel is then blanked once (Blanked goes from 0 to 1)
    // and no box is raised.
    vista->Fails = true;
    janela->bntAtualizarPropaganda->click();
    EXPECT_EQ(vista->Blanked, 1);
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_TRUE(EnderecoPaginaInicial().endsWith(QStringLiteral("/?pagina=softwares/quiramor/1.0/")));
}

TEST_F(AppTest, ReceberMostraClientePorConsulta)
{
    // The templates print the client through RECEBER's lookup fields; a
    // row whose client is gone reads them as empty.
    Exec("INSERT INTO CLIENTES (CLI_CODIGO, CLI_NOME, CLI_CEP, CLI_AV1) VALUES (7, 'ANA', '01234-567', 'JOÃO');"
         "INSERT INTO RECEBER (REC_CLIENTE, REC_DT_EMISSAO, REC_HR_EMISSAO, REC_VR_TOTAL) VALUES "
         "(7, '2026-01-01', '10:00:00', 5), (8, '2026-01-01', '10:00:00', 5);");
    Mostra();
    TQuery *receber = janela->qReceber;
    const char *campos[] = {"ClienteNome", "CLI_DOC_FIN", "CLI_DOC_ID", "CLI_LOGADOURO", "CLI_NUMERO",
                            "CLI_COMPLEMENTO", "CLI_BAIRRO", "CLI_CEP", "CLI_CIDADE", "CLI_ESTADO", "CLI_AV1", "CLI_AV2"};
    // FindField returns null for an absent field, so each lookup field the templates use must be
    // defined on the query.
    for (const char *c : campos)
        ASSERT_NE(receber->FindField(QLatin1String(c)), nullptr) << c;
    // The checks assume the query returns the row for client 7 first.
    receber->First();
    EXPECT_EQ(receber->FieldByName(QStringLiteral("ClienteNome"))->AsString(), QStringLiteral("ANA"));
    EXPECT_EQ(receber->FieldByName(QStringLiteral("CLI_AV1"))->AsString(), QStringLiteral("JOÃO"));
    // The lookup field carries its own caption, the one the templates show.
    EXPECT_EQ(receber->FieldByName(QStringLiteral("ClienteNome"))->DisplayLabel(), QStringLiteral("Nome do Cliente"));
    receber->Next();
    // For the row whose client is missing, each lookup reads as an empty string instead of raising
    // an error.
    EXPECT_EQ(receber->FieldByName(QStringLiteral("ClienteNome"))->AsString(), QString());
    EXPECT_EQ(receber->FieldByName(QStringLiteral("CLI_CEP"))->AsString(), QString());
}

TEST_F(AppTest, ExportacaoEmailNaJanelaPrincipal)
{
    TlvxMailExport *mail = janela->lvxMailExport1;
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->Name(), QStringLiteral("lvxMailExport1"));
    EXPECT_TRUE(mail->UseFileCache());
    EXPECT_TRUE(mail->ShowProgress());
    EXPECT_FALSE(mail->OverwritePrompt());
    EXPECT_FALSE(mail->DataOnly());
    EXPECT_TRUE(mail->ShowExportDialog);
    EXPECT_EQ(mail->SmtpPort, 25);
    EXPECT_TRUE(mail->UseIniFile);
    EXPECT_EQ(mail->TimeOut, 60);
    // Mail goes out through SMTP rather than MAPI.
    EXPECT_EQ(mail->UseMAPI, SMTP);
    bool registrado = false;
    // The filter must be in the global export registry. The loop ORs over every entry so any
    // position counts.
    for (int i = 0; i < lvxRegisteredExportFilters()->Count(); ++i)
        registrado = registrado || lvxRegisteredExportFilters()->Items(i)->Filter == mail;
    EXPECT_TRUE(registrado);
}

TEST_F(AppTest, ExportacoesDeImagemNaJanelaPrincipal)
{
    // The four image filters share every setting and differ only in component name and default
    // extension.
    const struct {
        TlvxCustomImageExport *filtro;
        const char *nome;
        const char *extensao;
    } casos[] = {
        {janela->lvxGIFExport1, "lvxGIFExport1", ".gif"},
        {janela->lvxTIFFExport1, "lvxTIFFExport1", ".tif"},
        {janela->lvxJPEGExport1, "lvxJPEGExport1", ".jpg"},
        {janela->lvxBMPExport1, "lvxBMPExport1", ".bmp"},
    };
    for (const auto &c : casos) {
        ASSERT_NE(c.filtro, nullptr) << c.nome;
        EXPECT_EQ(c.filtro->Name(), QLatin1String(c.nome));
        EXPECT_EQ(c.filtro->DefaultExt(), QLatin1String(c.extensao));
        EXPECT_TRUE(c.filtro->UseFileCache());
        EXPECT_TRUE(c.filtro->ShowProgress());
        EXPECT_FALSE(c.filtro->OverwritePrompt());
        EXPECT_FALSE(c.filtro->DataOnly());
        EXPECT_EQ(c.filtro->JPEGQuality(), 90);
        EXPECT_EQ(c.filtro->Resolution(), 96);
        EXPECT_TRUE(c.filtro->SeparateFiles());
        bool registrado = false;
        for (int i = 0; i < lvxRegisteredExportFilters()->Count(); ++i)
            registrado = registrado || lvxRegisteredExportFilters()->Items(i)->Filter == c.filtro;
        EXPECT_TRUE(registrado) << c.nome;
    }
}

TEST(ArquivoDados, ComecaDeQualquerPastaNaPastaDeDadosDoUsuario)
{
    // Started from any folder, the program works in the user's data folder,
    // making the data file from the schema beside it the first time.
    QTemporaryDir dados, outra;
    // One temporary folder stands in for the user's data home; the other is an unrelated current
    // folder, to show that the start folder does not matter.
    ASSERT_TRUE(dados.isValid() && outra.isValid());
    // The variable and the current folder are saved so they can be restored at the end. qgetenv
    // returns a null array when the variable is unset, and that choice decides between unsetting
    // and restoring it.
    const QByteArray antes = qgetenv("XDG_DATA_HOME");
    const QString cwd = QDir::currentPath();
    qputenv("XDG_DATA_HOME", dados.path().toUtf8());
    const QString esquema = IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("gerador_dados.sql");
    // QFile::copy does not overwrite, so any schema left behind is removed first.
    QFile::remove(esquema);
    ASSERT_TRUE(QFile::copy(QDir::cleanPath(QStringLiteral(QUIRAMOR_TEST_DATA "/../../resources/gerador_dados.sql")),
                            esquema));
    QDir::setCurrent(outra.path());
    // The data file is expected under the data home, in the program's own subfolder.
    const QString arquivo = dados.path() + QStringLiteral("/Quiramor/gerador_dados.db3");
    EXPECT_NO_THROW(PreparaPastaDados());
    // Preparing the folder also makes it current, so the relative file name opened below resolves
    // there.
    EXPECT_EQ(QDir::currentPath(), QDir(dados.path() + QStringLiteral("/Quiramor")).absolutePath());
    ASSERT_TRUE(QFile::exists(arquivo));
    {
        TDBConnection c;
        c.SetProtocol(QStringLiteral("sqlite-3"));
        c.SetDatabase(QStringLiteral("gerador_dados.db3"));
        c.Connect();
        TQuery q;
        q.SetConnection(&c);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM EMPRESA"));
        q.Open();
        // Building from the schema leaves exactly one company row.
        EXPECT_EQ(q.FieldByName(QStringLiteral("N"))->AsInteger(), 1);
        // Later starts keep what is there.
        q.Close();
        // A marker is stored so the second preparation can be shown to keep the existing file
        // rather than rebuild it.
        c.ExecuteDirect(QStringLiteral("UPDATE EMPRESA SET EMP_APELIDO = 'GUARDADO'"));
    }
    QDir::setCurrent(outra.path());
    EXPECT_NO_THROW(PreparaPastaDados());
    {
        TDBConnection c;
        c.SetProtocol(QStringLiteral("sqlite-3"));
        // The absolute path is used here, so the check does not depend on where the second
        // preparation left the current folder.
        c.SetDatabase(arquivo);
        c.Connect();
        TQuery q;
        q.SetConnection(&c);
        q.SetSQL(QStringLiteral("SELECT EMP_APELIDO FROM EMPRESA"));
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("EMP_APELIDO"))->AsString(), QStringLiteral("GUARDADO"));
    }
    QDir::setCurrent(cwd);
    // The environment is restored exactly as it was, unset if it was unset.
    if (antes.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", antes);
    // The copied schema is removed so that later cases do not find it beside the program.
    QFile::remove(esquema);
}

TEST(TraducoesQt, DialogosDoQtEmPortugues)
{
    // The case is skipped when Qt's pt_BR catalog is absent, because loading would then have
    // nothing to install.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pt_BR.qm")))
        SKIP_MISSING("Qt's translations (qt6-translations-l10n) are not installed");
    ASSERT_TRUE(CarregaTraducoesQt());
    // A known Qt string coming back translated proves the qtbase catalog is installed. The file
    // dialog label only has to differ from the English text.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
    // Loading the translations also makes pt_BR the default locale.
    EXPECT_EQ(QLocale().name(), QStringLiteral("pt_BR"));
}

TEST_F(AppTest, CalculadoraAusenteAvisa)
{
    Mostra();
    QTemporaryDir vazio;
    const QByteArray path = qgetenv("PATH");
    // PATH points at an empty folder, so no calculator can be found. It is restored right after
    // the call, before any assertion can end the case early.
    qputenv("PATH", vazio.path().toUtf8());
    janela->AbreCalculadora();
    qputenv("PATH", path);
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_TRUE(mensagens[0].startsWith(QStringLiteral("Mensagem|Nenhuma calculadora foi encontrada"))) << mensagens[0].toStdString();
}

// A failure while the main window is made ends the run with the error box,
// not with the program aborted, and leaves nothing half made behind.
TEST(InicioDoPrograma, FalhaAoCriarAJanelaMostraOErroEEncerra)
{
    QStringList caixas;
    // The hook records each box as "title|text" and answers OK, so no box blocks the run.
    SetMessageBoxHook([&](const QString &texto, const QString &titulo, unsigned) {
        caixas << titulo + u'|' + texto;
        return IDOK;
    });
    // Every browser panel built from here on throws, so building the main window fails partway
    // through.
    TWebBrowser::SetViewFactory([](TWebBrowser *) -> TWebView * {
        throw EInvalidOperation(QStringLiteral("Painel de propaganda indisponível"));
    });
    // The program run returns 1 instead of letting the exception escape.
    EXPECT_EQ(ExecutaPrograma(), 1);
    // The factory and the hook are put back before the assertions, so a failed check cannot leave
    // later cases with a factory that throws.
    TWebBrowser::SetViewFactory([](TWebBrowser *b) { return new TRecordingWebView(b); });
    SetMessageBoxHook({});
    IniciaMotores(); // for the cases after this one
    EXPECT_EQ(caixas, QStringList{QStringLiteral("ZI Duzira|Painel de propaganda indisponível")});
    // Both globals end up null: a half-built window or module is not left reachable.
    EXPECT_EQ(formProgramaGerador, nullptr);
    EXPECT_EQ(formBanco, nullptr);
}
