#pragma once
// Delivery through the software already on the user's desktop: the desktop's
// mail program (through xdg-email, the platform's stand-in for Simple MAPI)
// and the running mail client driven by automation.
#include "platform/core/Classes.h"
#include "platform/core/Lists.h"
#include <QString>
#include <functional>
#include <memory>

class TStrings;
class TStringList;

using TMapiErrEvent = std::function<void(TObject *Sender, int ErrCode)>;

class TMapiControl : public TComponent {
    QUIRAMOR_CLASS(TMapiControl, TComponent)
public:
    explicit TMapiControl(TComponent *AOwner = nullptr);
    ~TMapiControl() override;

    // Clears the texts and the lists.
    void Reset();
    // Opens a new message in the desktop's mail program with the recipients,
    // subject, text and attachments; empty on success, else the failure text.
    QString Sendmail(const QString &User, const QString &Passwd);

    QString Subject, Body, FromName, FromAdress;
    TStrings *Recipients() const;
    void SetRecipients(TStrings *Value);
    TStrings *CopyTo() const;
    void SetCopyTo(TStrings *Value);
    TStrings *BlindCopyTo() const;
    void SetBlindCopyTo(TStrings *Value);
    TStrings *AttachedFiles() const;
    void SetAttachedFiles(TStrings *Value);
    bool ShowDialog = false;
    bool UseAppHandle = false;
    int MAPISendFlag = 0;

    TNotifyEvent OnUserAbort;
    TNotifyEvent OnSuccess;
    TMapiErrEvent OnMapiError;

    // The mail program's command (tests put a recording one on the PATH).
    static QString MailProgram() { return QStringLiteral("xdg-email"); }
    // The folder below the user's cache folder that keeps copies of the
    // attachments until the mail program has read them.
    static QString AttachmentCacheFolder();

private:
    // A fresh folder in the cache with a copy of every attachment; the
    // copies' paths. Folders of earlier sends older than a day go first.
    QStringList CacheAttachments();

    std::unique_ptr<TStringList> m_recipients, m_copyTo, m_blindCopyTo, m_attachedFiles;
};

// The text before the first "<"; empty without "<".
QString GetName(const QString &MailAddress);
// The text between the last "<" and the last ">", else the whole text.
QString GetAddress(const QString &MailAddress);

// The result of sending through the running desktop mail client: no such
// client can be reached on this platform.
QString lvxSendThroughMailClient(const QString &Subject, const QString &Recipients, const QString &Body,
                                 TStrings *Files);
