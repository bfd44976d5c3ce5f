#include "platform/forms/WebEngineView.h"

#ifdef QUIRAMOR_WEBENGINE
#include "platform/forms/WebBrowser.h"

#include <QGuiApplication>
#include <QUrl>
#include <QWebEngineView>
#include <unistd.h>

namespace {

class TWebEngineView : public TWebView {
public:
    explicit TWebEngineView(TWebBrowser *browser) : m_view(new QWebEngineView(browser))
    {
        // A page that fails shows the engine's own error page, never a message.
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [browser](bool) {
            browser->NavigationComplete();
        });
    }
    QWidget *Widget() override { return m_view; }
    void Load(const QString &address) override { m_view->setUrl(QUrl::fromUserInput(address)); }

private:
    QWebEngineView *m_view;
};

} // namespace

bool UseWebEngineViews()
{
    const QString plataforma = QGuiApplication::platformName();
    if (plataforma == QLatin1String("offscreen") || plataforma == QLatin1String("minimal"))
        return false;
    // The engine's process sandbox refuses to start for the superuser.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine's own pages (a site that cannot be reached) speak the
    // program's language.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--lang=pt-BR");
    TWebBrowser::SetViewFactory([](TWebBrowser *browser) { return new TWebEngineView(browser); });
    return true;
}

#else

bool UseWebEngineViews()
{
    return false;
}

#endif
