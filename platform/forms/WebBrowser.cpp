/*
 * Implements the browser panel and two of its page views. A panel asks the process-wide factory
 * for its view, falls back to the text view, and lays the view's widget edge to edge. Navigate
 * records the address and hands it to the view's Load. The view reports back through
 * NavigationComplete, which blanks the view on failure when asked and counts completions. The text
 * view reads local files directly and fetches other addresses over the network, keeping at most
 * one reply pending so that only the latest navigation reports; the recording view only logs
 * addresses and reports at once.
 */
#include "platform/forms/WebBrowser.h"
#include "platform/forms/EventGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A function-local static, so the factory exists on first use, whichever panel or setter reaches
// it first; it stays empty until SetViewFactory fills it.
TWebBrowser::TViewFactory &Factory()
{
    static TWebBrowser::TViewFactory factory;
    return factory;
}

} // namespace

// ------------------------------------------------------------ TWebBrowser

void TWebBrowser::SetViewFactory(TViewFactory factory)
{
    Factory() = std::move(factory);
}

TWebBrowser::TWebBrowser(QWidget *parent) : QWidget(parent)
{
    // A factory may still hand back no view, so the text view is the fallback in both cases.
    if (Factory())
        m_view = Factory()(this);
    if (!m_view)
        m_view = new TTextWebView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view->Widget());
}

TWebBrowser::~TWebBrowser()
{
    // The page widget goes while the panel is whole: a page that stops
    // loading as it dies still reports to the panel.
    QWidget *pagina = m_view->Widget();
    // Deleting the view first lets a text view abort its pending reply while the widget its
    // handler is tied to is still alive.
    delete m_view;
    delete pagina;
}

void TWebBrowser::NavigationComplete(bool loaded)
{
    if (!loaded && m_blankOnFailure)
        m_view->ShowBlank();
    // Counted for loads and failures alike, so a caller waiting for Completed to grow never hangs
    // on a failed page.
    ++m_completed;
}

void TWebBrowser::Navigate(const QString &address)
{
    m_location = address;
    m_view->Load(address);
}

// ----------------------------------------------------------- TTextWebView

TTextWebView::TTextWebView(TWebBrowser *browser) : m_browser(browser), m_text(new QTextBrowser(browser))
{
    m_text->setOpenLinks(false);
    QObject::connect(m_text, &QTextBrowser::anchorClicked, m_text, GuardSlot([this](const QUrl &url) {
        m_browser->Navigate(url.isRelative() ? QUrl(m_browser->LocationURL()).resolved(url).toString()
                                             : url.toString());
    }));
}

TTextWebView::~TTextWebView()
{
    if (QNetworkReply *pending = m_pending) {
        m_pending = nullptr;
        pending->abort();
    }
}

void TTextWebView::ShowBlank()
{
    m_text->clear();
}

QWidget *TTextWebView::Widget()
{
    return m_text;
}

void TTextWebView::Load(const QString &address)
{
    if (m_pending) {
        // Only the latest navigation counts; a slow older page must not
        // overwrite it when it finally arrives.
        QNetworkReply *old = m_pending;
        // Cleared before abort, because abort can finish the reply at once; its handler then sees
        // a reply other than m_pending and returns without reporting.
        m_pending = nullptr;
        old->abort();
    }
    const QUrl url = QUrl::fromUserInput(address);
    // Anything fromUserInput does not turn into a file URL, yet which has no scheme separator, is
    // opened as the raw address taken for a path.
    if (url.isLocalFile() || !address.contains(QLatin1String("://"))) {
        QFile file(url.isLocalFile() ? url.toLocalFile() : address);
        if (file.open(QIODevice::ReadOnly)) {
            // Relative image and style references in the file resolve against the file's own
            // folder.
            m_text->setSearchPaths({QFileInfo(file).absolutePath()});
            m_text->setHtml(QString::fromUtf8(file.readAll()));
            m_browser->NavigationComplete(true);
        } else {
            m_text->clear();
            m_browser->NavigationComplete(false);
        }
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(m_text);
    QNetworkRequest request(url);
    // 20 000 ms without data ends the transfer with an error, which the handler reports as a
    // failed load.
    request.setTransferTimeout(20000);
    QNetworkReply *reply = m_network->get(request);
    m_pending = reply;
    QObject::connect(reply, &QNetworkReply::finished, m_text, GuardSlot([this, reply] {
        // Every reply is released here, stale or current, so aborted replies do not pile up.
        reply->deleteLater();
        if (reply != m_pending)
            return;
        m_pending = nullptr;
        const bool loaded = reply->error() == QNetworkReply::NoError;
        if (loaded)
            m_text->setHtml(QString::fromUtf8(reply->readAll()));
        else
            m_text->clear();
        m_browser->NavigationComplete(loaded);
    }));
}

// ------------------------------------------------------ TRecordingWebView

TRecordingWebView::TRecordingWebView(TWebBrowser *browser) : m_browser(browser), m_widget(new QWidget(browser)) {}

void TRecordingWebView::Load(const QString &address)
{
    Loaded << address;
    m_browser->NavigationComplete(!Fails);
}
