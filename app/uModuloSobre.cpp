/*
 * Builds the about window: a 96-pixel information icon from the current style beside a centred,
 * 29-pixel, dark-blue name label that takes the spare width, plus a progress bar kept hidden; Esc
 * closes it. Each show step fills the label and the title from the global program name and the
 * executable's version, so it reads NomePrograma as set at that moment.
 */
#include "app/uModuloSobre.h"
#include "app/funcaoVersaoExe.h"
#include "app/uModuloVariaveisGlobais.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

TformModuloSobre::TformModuloSobre(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formModuloSobre"));
    SetEscCloses(true);
    Imagem = new QLabel(this);
    Imagem->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(96, 96));
    lb_nome = new QLabel(this);
    lb_nome->setObjectName(QStringLiteral("lb_nome"));
    lb_nome->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(29);
    lb_nome->setFont(f);
    QPalette azul = lb_nome->palette();
    azul.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lb_nome->setPalette(azul);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->hide();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Imagem);
    layout->addWidget(lb_nome, 1);
    resize(520, 180);
}

void TformModuloSobre::FormShow()
{
    const QString versao = VersaoExe();
    lb_nome->setText(NomePrograma + QLatin1Char(' ') + versao);
    setWindowTitle(QStringLiteral(".:: ") + NomePrograma + QLatin1Char(' ') + versao
                   + QStringLiteral(" :: ") + QLatin1String(kSiteFabricante) + QStringLiteral(" ::."));
}
