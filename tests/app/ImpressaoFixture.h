#pragma once
// The program with a company on file and its main window shown, ready
// to print: the booklet window's confirmation and the report's pages.
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "app/AppFixture.h"
#include "app/uGeradorCarnes.h"
#include "app/uModuloRecibo.h"
#include "platform/core/Streams.h"
#include "platform/forms/DBControls.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxDBSet.h"
#include "report/runtime/lvxPreviewPages.h"

#include <QBuffer>
#include <QComboBox>
#include "platform/forms/DateEdit.h"
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// A logo small enough to read in a test, big enough to be seen on paper.
inline QByteArray Logotipo()
{
    QImage img(120, 90, QImage::Format_RGB32);
    img.fill(QColor(20, 90, 160));
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return jpeg;
}

class ImpressaoTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The data file comes with the company's one row.
        Exec("UPDATE EMPRESA SET EMP_NOME = 'COMERCIAL BOA VISTA LTDA', EMP_APELIDO = 'BOA VISTA', "
             "EMP_DOC_FIN = '12.345.678/0001-95', EMP_TELEFONE = '(11) 3456-7890', EMP_LOGADOURO = 'RUA DAS FLORES', "
             "EMP_NUMERO = '120', EMP_BAIRRO = 'CENTRO', EMP_CEP = '01234-000', EMP_CIDADE = 'SÃO PAULO', "
             "EMP_ESTADO = 'SP', EMP_SLOGAN = 'Qualidade e bom preço desde 1990'");
        const QByteArray logo = "UPDATE EMPRESA SET EMP_IMAGEM = X'" + Logotipo().toHex() + "'";
        Exec(logo.constData());
        Mostra();
    }
    TlvxReport *Relatorio() const { return janela->LavrixProjeto; }
    // Lets the report's deferred build run, as the preview's loop would; the
    // fixture's preview closes at once, before the build (which then does
    // not run), so the build it would have shown runs here.
    void Constroi()
    {
        if (Paginas() == 0 && !Relatorio()->Timer()->isActive() && !Relatorio()->Engine()->Running())
            Relatorio()->DoTimer();
        QElapsedTimer t;
        t.start();
        while ((Relatorio()->Timer()->isActive() || Relatorio()->Engine()->Running()) && t.elapsed() < 60000)
            QTest::qWait(10);
        ASSERT_FALSE(Relatorio()->Timer()->isActive());
    }
    int Paginas() const { return Relatorio()->PreviewPages()->Count(); }
    // The texts of a prepared page's memos, in page order.
    QStringList Textos(int pagina) const
    {
        QStringList out;
        TlvxReportPage *p = Relatorio()->PreviewPages()->GetPage(pagina);
        if (!p)
            return out;
        for (TlvxComponent *c : p->AllObjects())
            if (auto *m = dynamic_cast<TlvxCustomMemoView *>(c))
                out << m->Text();
        return out;
    }
    QString TodoTexto() const
    {
        QStringList all;
        for (int i = 0; i < Paginas(); ++i)
            all << Textos(i);
        return all.join(u'\n');
    }
    // Every page as a picture in the build folder, for people to look at.
    void Desenha(const QString &nome) const
    {
        const QString pasta = ProgramFolder() + QStringLiteral("impressao/");
        QDir().mkpath(pasta);
        for (int i = 0; i < Paginas(); ++i) {
            const TlvxPoint tam = Relatorio()->PreviewPages()->GetPageSize(i);
            const long double escala = 1.5;
            TBitmap bmp;
            bmp.SetSize(int(tam.X * escala), int(tam.Y * escala));
            bmp.Canvas()->Brush()->SetColor(clWhite);
            bmp.Canvas()->FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
            Relatorio()->PreviewPages()->DrawPage(i, bmp.Canvas(), escala, escala, 0, 0, false);
            bmp.ToImage().save(pasta + QStringLiteral("%1-%2.png").arg(nome).arg(i + 1));
        }
    }
};

class CarneImpressoTest : public ImpressaoTest {
protected:
    void SetUp() override
    {
        ImpressaoTest::SetUp();
        carnes = std::make_unique<TformGeradorCarnes>(janela);
        carnes->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        carnes.reset();
        ImpressaoTest::TearDown();
    }
    // Installments of R$ 1.234,55 (ten unless told) for one client, monthly
    // from 10/03/2027, with the guarantors and CEP given (null: as the window
    // holds them).
    void Confirma(int modelo, int parcelas = 10, const char *av1 = "MARIA DOS SANTOS - CPF 987.654.321-00",
                  const char *av2 = "", const char *cep = "04567-000")
    {
        TQuery *c = janela->qClientes;
        if (c->State() == dsBrowse)
            c->Edit();
        carnes->ed_nome->setEditText(QStringLiteral("JOÃO PEREIRA DOS SANTOS"));
        const struct { const char *campo, *valor; } campos[] = {
            {"CLI_NOME", "JOÃO PEREIRA DOS SANTOS"}, {"CLI_DOC_FIN", "123.456.789-09"},
            {"CLI_LOGADOURO", "AVENIDA BRASIL"},     {"CLI_NUMERO", "1500"},
            {"CLI_BAIRRO", "JARDIM AMÉRICA"},        {"CLI_CEP", cep},
            {"CLI_CIDADE", "SÃO PAULO"},             {"CLI_ESTADO", "SP"},
            {"CLI_AV1", av1},                        {"CLI_AV2", av2},
        };
        for (const auto &f : campos)
            if (f.valor)
                c->FieldByName(QLatin1String(f.campo))->SetAsString(QString::fromUtf8(f.valor));
        carnes->ed_documento->setText(QStringLiteral("NF 4521"));
        const int centavos = parcelas * 123455;
        carnes->ed_parcelas->setText(QString::number(parcelas));
        carnes->ed_valor_total->setText(QString::number(centavos / 100) + u',' +
                                        QString::number(centavos % 100).rightJustified(2, u'0'));
        carnes->vencimento->setDate(QDate(2027, 3, 10));
        carnes->SetIntervaloIndex(4);
        carnes->ed_modelo->setCurrentIndex(modelo);
        carnes->bntConfirmarClick();
    }
    std::unique_ptr<TformGeradorCarnes> carnes;
};

