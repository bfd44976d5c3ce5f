#pragma once
// The program as the user starts it: a fresh data file in the working
// folder, the templates beside the program, the database module, the main
// window shown; message boxes are recorded instead of shown.
#include "app/uBanco.h"
#include "app/uModuloVariaveisGlobais.h"
#include "app/uProgramaGerador.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Files.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/WebBrowser.h"
#include "report/model/lvxClass.h"
#include "report/runtime/lvxPreviewForm.h"

#include <QApplication>
#include <QTimer>
#include <QTest>
#include "platform/data/Query.h"
#include "platform/data/Fields.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "common/QtPrint.h"
#include <sqlite3.h>

// No test reaches the network: every browser panel only records where it
// was sent.
struct SemRede : ::testing::Environment {
    void SetUp() override
    {
        TWebBrowser::SetViewFactory([](TWebBrowser *b) { return new TRecordingWebView(b); });
    }
    void TearDown() override { TWebBrowser::SetViewFactory({}); }
};
inline ::testing::Environment *const semRede = ::testing::AddGlobalTestEnvironment(new SemRede);


// Types text as key presses, accents included (QTest's key tables are ASCII only).
inline void DigitaTexto(QWidget *w, const QString &texto)
{
    for (QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Ctrl+A, then the text typed over what it selected; each key goes where
// the focus is then (a grid hands the keys after the first to its editor).
inline void DigitaSobreTudo(QWidget *w, const QString &texto)
{
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (QChar c : texto) {
        QWidget *foco = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Click, foco ? foco : w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Every window reads one fixed day: the last of a month, whose
        // next month is shorter.
        SetFixedNow(EncodeDateTime(2027, 1, 31, 10, 30, 0, 0));
        m_cwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QFile::remove(IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("config.ini"));
        // A server configuration left by an interrupted run must not leak in.
        QFile::remove(TformBanco::ArquivoConfiguracao());
        CriaArquivoDados();
        CopiaModelos();
        SetMessageBoxHook([this](const QString &texto, const QString &titulo, unsigned flags) {
            mensagens << titulo + u'|' + texto;
            flagsMensagens << flags;
            return IDOK;
        });
        janela = IniciaPrograma();
        // The real preview window opens as the user would see it; the test
        // closes it once it is up, as the user would.
        lvxSetPreviewFormMaker([this](TlvxReport *r) -> QWidget * {
            QWidget *form = lvxPreviewFormMaker()(r);
            ++previasAbertas;
            QTimer::singleShot(0, form, [form] { form->close(); });
            return form;
        });
        janela->TimerIniciaPropaganda->stop();
        janela->TimerAtualizaPropaganda->stop();
    }
    void TearDown() override
    {
        delete janela;
        lvxRegisterPreviewForm();
        delete formBanco;
        formBanco = nullptr;
        SetMessageBoxHook({});
        SetFixedNow(0);
        NomePrograma.clear();
        VersaoPrograma.clear();
        ExecutavelPrograma.clear();
        ArquivoDados.clear();
        QFile::remove(IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("config.ini"));
        QDir::setCurrent(m_cwd);
    }
    // The program closed and started again on the same data file, its
    // main window shown.
    void Reinicia()
    {
        delete janela;
        delete formBanco;
        formBanco = nullptr;
        janela = IniciaPrograma();
        janela->TimerIniciaPropaganda->stop();
        janela->TimerAtualizaPropaganda->stop();
        Mostra();
    }
    void Mostra()
    {
        janela->show();
        QApplication::processEvents();
    }
    // The program looks for its templates in its own folder; a fresh copy
    // each time undoes what a test removed or spoiled.
    static void CopiaModelos()
    {
        const QDir origem(QDir::cleanPath(QStringLiteral(QUIRAMOR_TEST_DATA "/../../resources/relatorios/gerador")));
        const QString destino = TformProgramaGerador::PastaRelatorios();
        QDir().mkpath(destino);
        for (const QString &nome : origem.entryList({QStringLiteral("*.lv3")}, QDir::Files)) {
            QFile::remove(destino + nome);
            ASSERT_TRUE(QFile::copy(origem.filePath(nome), destino + nome)) << qPrintable(nome);
        }
    }
    // What the report component was handed: the template it loaded and
    // whether it was asked to show the report.
    QStringList Entrega() const
    {
        QStringList r;
        TlvxReport *rel = janela->LavrixProjeto;
        if (!rel->FileName.isEmpty())
            r << QStringLiteral("Load ") + QFileInfo(rel->FileName).fileName();
        if (previasAbertas > previasEsquecidas || rel->PreviewPages()->Count() > 0)
            r << QStringLiteral("Show");
        return r;
    }
    void EsqueceEntrega()
    {
        TlvxReport *rel = janela->LavrixProjeto;
        previasEsquecidas = previasAbertas;
        rel->Timer()->stop();
        rel->PreviewPages()->Clear();
        rel->Clear();
        rel->FileName.clear();
    }
    void CriaArquivoDados()
    {
        QFile schema(QDir::cleanPath(QStringLiteral(QUIRAMOR_TEST_DATA "/../../resources/gerador_dados.sql")));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        Exec(schema.readAll().constData(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    }
    void Exec(const char *sql, int flags = SQLITE_OPEN_READWRITE)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(Caminho().constData(), &db, flags, nullptr), SQLITE_OK);
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        const std::string msg = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << msg;
    }
    // Each row's columns joined with "|", rows in order.
    QStringList Linhas(const char *sql)
    {
        QStringList out;
        sqlite3 *db = nullptr;
        sqlite3_open_v2(Caminho().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList cols;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    cols << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
                out << cols.join(u'|');
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    QByteArray Caminho() const { return m_dir.filePath(QStringLiteral("gerador_dados.db3")).toUtf8(); }

    QTemporaryDir m_dir;
    QString m_cwd;
    TformProgramaGerador *janela = nullptr;
    QStringList mensagens;
    int previasAbertas = 0; // preview windows the report opened
    int previasEsquecidas = 0; // of which EsqueceEntrega left behind
    QList<unsigned> flagsMensagens;
};
