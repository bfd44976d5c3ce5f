// The client-name lists of the booklet and receipt windows against a real
// Firebird server on loopback (started by tools/firebird-server.sh).
#include "common/Missing.h"
#include "app/AppFixture.h"
#include "app/uGeradorCarnes.h"
#include "app/uModuloRecibo.h"
#include "platform/data/Connection.h"
#include "platform/forms/DBControls.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QTextStream>

namespace {

QString Env(const char *name) { return qEnvironmentVariable(name); }

// Each test runs the application fixture's setup, skips when there is no server, refills CLIENTES,
// writes the configuration and rebuilds the database module, then calls Mostra, in that order.
class ListaNomesTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (Env("QUIRAMOR_FB_HOST").isEmpty())
            SKIP_MISSING("no Firebird server: start one with tools/firebird-server.sh start "
                         "and source its env file (tools/test.sh does both)");
        PreparaBanco();
        Reconfigura(Env("QUIRAMOR_FB_PASSWORD"), Env("QUIRAMOR_FB_PORT"), QString());
        Mostra();
    }
    void TearDown() override
    {
        // The configuration file written by Reconfigura is removed after the application fixture
        // has been torn down.
        AppTest::TearDown();
        QFile::remove(TformBanco::ArquivoConfiguracao());
    }
    // Writes "config-local.ini" and creates the database module anew from it.
    static void Reconfigura(const QString &senha, const QString &porta, const QString &biblioteca)
    {
        EscreveConfiguracao(senha, porta);
        // The global module is replaced, so that the new one reads the file just written; deleting
        // a null pointer does nothing.
        delete formBanco;
        formBanco = new TformBanco(nullptr);
        // An empty name is passed in most calls. A non-empty one points the module at that client
        // library.
        formBanco->Banco->SetClientLibrary(biblioteca);
    }
    static void EscreveConfiguracao(const QString &senha, const QString &porta)
    {
        QFile f(TformBanco::ArquivoConfiguracao());
        // Truncate replaces the previous settings. If the open fails, ASSERT_TRUE returns from
        // this void function before anything is written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QTextStream out(&f);
        out << "[Banco_Dados]\n"
            << "Database=" << Env("QUIRAMOR_FB_DATABASE") << "\n"
            << "HostName=" << Env("QUIRAMOR_FB_HOST") << "\n"
            << "Password=" << senha << "\n"
            << "Port=" << porta << "\n"
            << "Protocol=firebird-2.5\n"
            << "User=" << Env("QUIRAMOR_FB_USER") << "\n";
    }
    // A CLIENTES table of the server's own: inactive rows, names out of
    // order, accents.
    static void PreparaBanco()
    {
        // A connection of the test's own, separate from the application's module, used only to
        // build the table.
        TDBConnection c;
        c.SetProtocol(QStringLiteral("firebird-2.5"));
        c.SetHostName(Env("QUIRAMOR_FB_HOST"));
        c.SetPort(Env("QUIRAMOR_FB_PORT").toInt());
        c.SetDatabase(Env("QUIRAMOR_FB_DATABASE"));
        c.SetUser(Env("QUIRAMOR_FB_USER"));
        c.SetPassword(Env("QUIRAMOR_FB_PASSWORD"));
        c.ExecuteDirect(QStringLiteral("RECREATE TABLE CLIENTES (CLI_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                       "CLI_NOME VARCHAR(200), CLI_DOC_FIN VARCHAR(38), CLI_LOGADOURO VARCHAR(200), "
                                       "CLI_NUMERO VARCHAR(30), CLI_COMPLEMENTO VARCHAR(50), CLI_BAIRRO VARCHAR(200), "
                                       "CLI_CEP VARCHAR(22), CLI_CIDADE VARCHAR(200), CLI_ESTADO VARCHAR(4), "
                                       "CLI_STATUS INTEGER)"));
        // The CLI_STATUS values are 1, 0, 2, 1 and 0. The expected lists hold exactly the rows
        // whose status is not 0, sorted by name.
        const char *const linhas[] = {
            "1, 'ZÉLIA ANTÔNIA', '529.982.247-25', 'RUA DAS FLORES', '10', '', 'CENTRO', '01310-100', 'SÃO PAULO', 'SP', 1",
            "2, 'BRUNO LIMA', '', '', '', '', '', '', '', '', 0",
            "3, 'ANA SOUZA', '', 'AV. BRASIL', '200', 'AP 3', 'JARDIM', '20040-002', 'RIO DE JANEIRO', 'RJ', 2",
            "4, 'CÉSAR AUGUSTO', '', '', '', '', '', '', '', '', 1",
            "5, 'INATIVO', '', '', '', '', '', '', '', '', 0",
        };
        for (const char *l : linhas)
            c.ExecuteDirect(QStringLiteral("INSERT INTO CLIENTES VALUES (") + QString::fromUtf8(l) + u')');
    }
    // Stops or starts the test server through the script that started it
    // (its folder and port come with the environment it wrote).
    static int Servidor(const QString &acao)
    {
        QProcess p;
        // The script's output goes straight to the test's output.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        // The script is found from QUIRAMOR_TEST_DATA, two folders up and then in tools.
        p.start(QStringLiteral("bash"), {QDir::cleanPath(QStringLiteral(QUIRAMOR_TEST_DATA "/../../tools/firebird-server.sh")), acao});
        // Waits up to 120000 ms, that is two minutes. A timeout or a crash gives -1; otherwise the
        // script's exit code is returned.
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    static QStringList Itens(QComboBox *c)
    {
        QStringList itens;
        for (int i = 0; i < c->count(); ++i)
            itens << c->itemText(i);
        return itens;
    }
    static QStringList Esperados()
    {
        // The three clients whose status is not 0, in alphabetical order.
        return {QStringLiteral("ANA SOUZA"), QStringLiteral("CÉSAR AUGUSTO"), QStringLiteral("ZÉLIA ANTÔNIA")};
    }
};

} // namespace

TEST_F(ListaNomesTest, CarnesERecibosListamClientesAtivos)
{
    {
        // This block closes the booklet window before the receipt window opens.
        TformGeradorCarnes carnes(janela);
        carnes.show();
        EXPECT_EQ(Itens(carnes.ed_nome), Esperados());
        // Leaving the name copies the chosen client's document and address.
        carnes.activateWindow();
        carnes.ed_nome->setFocus();
        QApplication::processEvents();
        // The name is typed in lower case, and leaving the box still selects the stored client.
        carnes.ed_nome->setEditText(QStringLiteral("zélia antônia"));
        // Moving the focus to the document box is what makes the name box lose focus. The
        // processEvents calls let the focus changes take effect before the checks.
        carnes.ed_documento->setFocus();
        QApplication::processEvents();
        // The values are read from the main window's client query, which leaving the name box
        // positioned on that client.
        EXPECT_EQ(janela->qClientes->FieldByName(QStringLiteral("CLI_CIDADE"))->AsString(), QStringLiteral("SÃO PAULO"));
        EXPECT_EQ(janela->qClientes->FieldByName(QStringLiteral("CLI_DOC_FIN"))->AsString(), QStringLiteral("529.982.247-25"));
    }
    TformModuloRecibo recibo(janela);
    recibo.show();
    EXPECT_EQ(Itens(recibo.ed_nome), Esperados());
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'\n').toStdString();
}

TEST_F(ListaNomesTest, FalhasDeixamListaVaziaSemMensagem)
{
    // Clears the collected messages, then opens both windows. Each must show an empty name list,
    // and no message may be raised.
    auto listasVazias = [&](const char *caso) {
        mensagens.clear();
        TformGeradorCarnes carnes(janela);
        carnes.show();
        EXPECT_EQ(carnes.ed_nome->count(), 0) << caso;
        TformModuloRecibo recibo(janela);
        recibo.show();
        EXPECT_EQ(recibo.ed_nome->count(), 0) << caso;
        recibo.close();
        EXPECT_EQ(mensagens, QStringList()) << caso;
    };
    Reconfigura(QStringLiteral("senha-errada"), Env("QUIRAMOR_FB_PORT"), QString());
    listasVazias("senha errada");
    // A client library name that cannot be loaded, with otherwise correct settings.
    Reconfigura(Env("QUIRAMOR_FB_PASSWORD"), Env("QUIRAMOR_FB_PORT"), QStringLiteral("libfbclient-ausente.so.2"));
    listasVazias("biblioteca ausente");

    // The server itself stops; the same settings then reach nothing.
    Reconfigura(Env("QUIRAMOR_FB_PASSWORD"), Env("QUIRAMOR_FB_PORT"), QString());
    // Stops the real server, so the unchanged settings reach nothing.
    ASSERT_EQ(Servidor(QStringLiteral("stop")), 0);
    listasVazias("servidor parado");
    // Started again for whatever runs next.
    ASSERT_EQ(Servidor(QStringLiteral("start")), 0);
}
