#include "platform/forms/WebBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

TWebBrowser::TWebBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        Navigate(url.isRelative() ? QUrl(m_location).resolved(url).toString() : url.toString());
    });
}

TWebBrowser::~TWebBrowser()
{
    if (m_pending)
        m_pending->abort();
}

void TWebBrowser::Navigate(const QString &address)
{
    m_location = address;
    if (m_pending) {
        // Only the latest navigation counts; a slow older page must not
        // overwrite it when it finally arrives.
        QNetworkReply *old = m_pending;
        m_pending = nullptr;
        old->abort();
    }
    const QUrl url = QUrl::fromUserInput(address);
    if (url.isLocalFile() || !address.contains(QLatin1String("://"))) {
        QFile file(url.isLocalFile() ? url.toLocalFile() : address);
        if (file.open(QIODevice::ReadOnly)) {
            setSearchPaths({QFileInfo(file).absolutePath()});
            setHtml(QString::fromUtf8(file.readAll()));
        } else {
            clear();
        }
        ++m_completed;
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(20000);
    QNetworkReply *reply = m_network->get(request);
    m_pending = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_pending)
            return;
        m_pending = nullptr;
        if (reply->error() == QNetworkReply::NoError)
            setHtml(QString::fromUtf8(reply->readAll()));
        else
            clear();
        ++m_completed;
    });
}
