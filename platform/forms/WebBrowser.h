#pragma once
// The embedded web browser control: a panel that shows a local HTML file or
// a web page. Navigation failures show whatever the page view shows, never a
// message. The page view behind the panel is chosen when the panel is made:
// a full web engine where the program provides one, a simple HTML view
// otherwise, or a recording view in headless runs.
#include <QWidget>
#include <functional>

class QTextBrowser;
class QNetworkAccessManager;
class QNetworkReply;
class TWebBrowser;

// What a panel asks of its page view.
class TWebView {
public:
    virtual ~TWebView() = default;
    virtual QWidget *Widget() = 0;
    // Starts loading; the view calls the panel's NavigationComplete when the
    // page has loaded or failed.
    virtual void Load(const QString &address) = 0;
    // Shows an empty page in place of whatever the view shows.
    virtual void ShowBlank() = 0;
};

class TWebBrowser : public QWidget {
public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    void Navigate(const QString &address);
    QString LocationURL() const { return m_location; }
    // Number of navigations completed (loaded or failed), for callers that wait.
    int Completed() const { return m_completed; }
    void NavigationComplete(bool loaded);
    // A page that fails leaves the panel blank instead of showing the
    // view's own error page (a panel that is not the user's to browse).
    void SetBlankOnFailure(bool on) { m_blankOnFailure = on; }
    TWebView *View() const { return m_view; }

    // Makes the page view of each new panel; empty = the simple HTML view.
    using TViewFactory = std::function<TWebView *(TWebBrowser *)>;
    static void SetViewFactory(TViewFactory factory);

private:
    TWebView *m_view = nullptr;
    QString m_location;
    int m_completed = 0;
    bool m_blankOnFailure = false;
};

// The simple HTML view: local files and pages fetched over HTTP, rich text only.
class TTextWebView : public TWebView {
public:
    explicit TTextWebView(TWebBrowser *browser);
    ~TTextWebView() override;
    QWidget *Widget() override;
    void Load(const QString &address) override;
    void ShowBlank() override;

private:
    TWebBrowser *m_browser;
    QTextBrowser *m_text;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_pending = nullptr;
};

// Headless runs: remembers the addresses and loads nothing, so no test
// reaches the network.
class TRecordingWebView : public TWebView {
public:
    explicit TRecordingWebView(TWebBrowser *browser);
    QWidget *Widget() override { return m_widget; }
    void Load(const QString &address) override;
    void ShowBlank() override { ++Blanked; }
    QStringList Loaded;
    bool Fails = false; // every load reports a failure
    int Blanked = 0;

private:
    TWebBrowser *m_browser;
    QWidget *m_widget;
};
