#include "platform/forms/WebEngineView.h"

#ifdef QUIRAMOR_WEBENGINE
#include "platform/forms/EventGuard.h"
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
        // A page that fails shows the engine's own error page, never a
        // message, unless the panel asks for a blank instead. The flag lives
        // on the page widget, which may still report while the panel dies.
        QWebEngineView *view = m_view;
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, GuardSlot([view, browser](bool loaded) {
            if (view->property(kBlanking).toBool()) {
                view->setProperty(kBlanking, false); // the empty page, no navigation of the panel's
                return;
            }
            browser->NavigationComplete(loaded);
        }));
    }
    QWidget *Widget() override { return m_view; }
    void Load(const QString &address) override { m_view->setUrl(QUrl::fromUserInput(address)); }
    void ShowBlank() override
    {
        m_view->setProperty(kBlanking, true);
        m_view->setHtml(QString());
    }

private:
    static constexpr const char *kBlanking = "quiramorBlanking";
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
