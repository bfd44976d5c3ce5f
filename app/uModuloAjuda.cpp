/*
 * Builds the help window as one web browser filling a resizable, maximizable dialog edge to edge,
 * and loads the help page on every show.
 */
#include "app/uModuloAjuda.h"
#include "platform/forms/WebBrowser.h"

#include "platform/core/Files.h"
#include <QVBoxLayout>

TformModuloAjuda::TformModuloAjuda(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formModuloAjuda"));
    setWindowTitle(QStringLiteral(".:: Índice de Ajuda ::."));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(792, 566);
    NavegaAjuda = new TWebBrowser(this);
    NavegaAjuda->setObjectName(QStringLiteral("NavegaAjuda"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NavegaAjuda);
}

void TformModuloAjuda::FormShow()
{
    // The page is looked up beside the program, whatever the working directory.
    NavegaAjuda->Navigate(IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("ajuda.html"));
}
