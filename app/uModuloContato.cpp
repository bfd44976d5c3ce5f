/*
 * Builds the contact window: a clickable label above a web browser. Every show fetches the contact
 * address afresh, keeps it in endereco_html and loads it in the browser. A click on the label
 * opens that same stored address outside the program.
 */
#include "app/uModuloContato.h"
#include "app/uModuloVariaveisGlobais.h"
#include "platform/forms/EventGuard.h"
#include "platform/forms/WebBrowser.h"
#include "platform/os/Shell.h"

#include <QLabel>
#include <QVBoxLayout>

TformModuloContato::TformModuloContato(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formModuloContato"));
    setWindowTitle(QStringLiteral(".:: Opções de Contato ::."));
    SetEscCloses(true);
    lb_link = new QLabel(QStringLiteral("Acessar Página de Contato Online"), this);
    lb_link->setObjectName(QStringLiteral("lb_link"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(21);
    f.setBold(true);
    lb_link->setFont(f);
    lb_link->setCursor(Qt::PointingHandCursor);
    // Without mouse link access, the anchor set below would never emit linkActivated.
    lb_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lb_link->setAlignment(Qt::AlignCenter);
    // A click hands the address to the default browser; failures are ignored.
    connect(lb_link, &QLabel::linkActivated, this, GuardSlot([this] { ShellOpen(endereco_html); }));
    // The href is never read: the slot opens endereco_html instead.
    lb_link->setText(QStringLiteral("<a href=\"#\" style=\"color:#0000FF;text-decoration:none\">"
                                    "Acessar Página de Contato Online</a>"));
    NavegaAjuda = new TWebBrowser(this);
    NavegaAjuda->setObjectName(QStringLiteral("NavegaAjuda"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lb_link);
    // Stretch factor 1 gives the browser all the spare height, leaving the label at its natural
    // size.
    layout->addWidget(NavegaAjuda, 1);
    resize(640, 480);
}

void TformModuloContato::FormShow()
{
    endereco_html = EnderecoContato();
    NavegaAjuda->Navigate(endereco_html);
}
