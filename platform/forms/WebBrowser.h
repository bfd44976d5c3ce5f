#pragma once
// The embedded web browser control: shows a local HTML file or a page fetched
// over HTTP. Navigation failures show an empty page, never a message.
#include <QTextBrowser>

class QNetworkAccessManager;
class QNetworkReply;

class TWebBrowser : public QTextBrowser {
public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    void Navigate(const QString &address);
    QString LocationURL() const { return m_location; }
    // Number of navigations completed (loaded or failed), for callers that wait.
    int Completed() const { return m_completed; }

private:
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_pending = nullptr;
    QString m_location;
    int m_completed = 0;
};
