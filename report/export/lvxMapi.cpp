/*
 * Opens a new message in the desktop's mail program by running xdg-email with options built from
 * the component's lists and texts, and keeps copies of the attachments in a per-user cache folder
 * because the program reads them only after Sendmail has returned. Addresses pass through
 * GetAddress, so the display-name form and the bare form both work. Sendmail's result is empty on
 * success, else a failure text, and it calls OnSuccess or OnMapiError as well.
 */
#include "report/export/lvxMapi.h"

#include "report/model/lvxUtils.h"
#include "report/runtime/lvxIOTransportIntf.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QUIRAMOR_IMPLEMENT_CLASS(TMapiControl)

namespace {
// xdg-email's exit status when no mail program could be started.
constexpr int kNoMailProgram = 3;
} // namespace

QString GetName(const QString &MailAddress)
{
    // For "Name <box@host>" the result is "Name " with its trailing space kept; "box@host" gives
    // an empty text.
    const qsizetype lt = MailAddress.indexOf(QLatin1Char('<'));
    return lt < 0 ? QString() : MailAddress.left(lt);
}

QString GetAddress(const QString &MailAddress)
{
    // The last "<" and ">" are used: "Name <box@host>" gives "box@host". With ">" before "<", or
    // either one missing, the whole text comes back unchanged.
    const qsizetype lt = MailAddress.lastIndexOf(QLatin1Char('<'));
    const qsizetype gt = MailAddress.lastIndexOf(QLatin1Char('>'));
    if (lt >= 0 && gt > lt)
        return MailAddress.mid(lt + 1, gt - lt - 1);
    return MailAddress;
}

TMapiControl::TMapiControl(TComponent *AOwner)
    : TComponent(AOwner), m_recipients(std::make_unique<TStringList>()), m_copyTo(std::make_unique<TStringList>()),
      m_blindCopyTo(std::make_unique<TStringList>()), m_attachedFiles(std::make_unique<TStringList>())
{
}

TMapiControl::~TMapiControl() = default;

TStrings *TMapiControl::Recipients() const { return m_recipients.get(); }
void TMapiControl::SetRecipients(TStrings *Value) { m_recipients->Assign(Value); }
TStrings *TMapiControl::CopyTo() const { return m_copyTo.get(); }
void TMapiControl::SetCopyTo(TStrings *Value) { m_copyTo->Assign(Value); }
TStrings *TMapiControl::BlindCopyTo() const { return m_blindCopyTo.get(); }
void TMapiControl::SetBlindCopyTo(TStrings *Value) { m_blindCopyTo->Assign(Value); }
TStrings *TMapiControl::AttachedFiles() const { return m_attachedFiles.get(); }
void TMapiControl::SetAttachedFiles(TStrings *Value) { m_attachedFiles->Assign(Value); }

void TMapiControl::Reset()
{
    Subject.clear();
    Body.clear();
    FromName.clear();
    FromAdress.clear();
    m_recipients->Clear();
    m_copyTo->Clear();
    m_blindCopyTo->Clear();
    m_attachedFiles->Clear();
}

QString TMapiControl::AttachmentCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/Corvane/anexos");
}

QStringList TMapiControl::CacheAttachments()
{
    QStringList copies;
    if (m_attachedFiles->Count() == 0)
        return copies;
    const QString root = AttachmentCacheFolder();
    QDir().mkpath(root);
    // Only the owner may read or enter the folder, since it holds copies of the user's
    // attachments.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The mail program reads the files after we return, and we are never
    // told when: a later send clears what is older than a day.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo &old : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (old.lastModified() < limit)
            DeleteFolderTree(old.absoluteFilePath());
    // Each send gets its own folder, so the age check above can remove a whole send at once.
    const QString folder = lvxCreateTempFolder(root);
    for (int i = 0; i < m_attachedFiles->Count(); ++i) {
        const QString path = m_attachedFiles->Get(i);
        QString copy = folder + QLatin1Char('/') + ExtractFileName(path);
        // Two attachments of one name keep both.
        for (int n = 2; FileExists(copy); ++n)
            copy = folder + QLatin1Char('/') + QString::number(n) + QLatin1Char('-') + ExtractFileName(path);
        // A file that cannot be copied is left out of the result and so is not attached, without
        // any error.
        if (!QFile::copy(path, copy))
            continue;
        copies << copy;
    }
    return copies;
}

QString TMapiControl::Sendmail(const QString &, const QString &)
{
    // Options first; an address that looks like an option is not passed,
    // so that no recipient text can steer the command.
    QStringList args;
    // Leading "-" is refused after trimming, so " -x" is dropped too.
    auto addresses = [](TStrings *List) {
        QStringList out;
        for (int i = 0; i < List->Count(); ++i) {
            const QString a = GetAddress(List->Get(i)).trimmed();
            if (!a.isEmpty() && !a.startsWith(QLatin1Char('-')))
                out << a;
        }
        return out;
    };
    for (const QString &a : addresses(m_copyTo.get()))
        args << QStringLiteral("--cc") << a;
    for (const QString &a : addresses(m_blindCopyTo.get()))
        args << QStringLiteral("--bcc") << a;
    args << QStringLiteral("--subject") << Subject << QStringLiteral("--body") << Body;
    for (const QString &file : CacheAttachments())
        args << QStringLiteral("--attach") << file;
    // Recipients go last as plain arguments, after every option.
    args << addresses(m_recipients.get());

    QProcess process;
    process.start(MailProgram(), args);
    // Starting at 3 makes a program that fails to start, or ends by crashing, count as having no
    // mail program. waitForFinished(-1) blocks until the program exits.
    int status = kNoMailProgram;
    if (process.waitForStarted() && process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit)
        status = process.exitCode();
    if (status == 0) {
        if (OnSuccess)
            OnSuccess(this);
        return QString();
    }
    // This case returns without calling OnMapiError; any other nonzero status, for example 1,
    // calls it and gives "MAPI error: 1".
    if (status == kNoMailProgram)
        return QStringLiteral("MAPI access denied");
    if (OnMapiError)
        OnMapiError(this, status);
    return QStringLiteral("MAPI error: ") + QString::number(status);
}

QString lvxSendThroughMailClient(const QString &, const QString &, const QString &, TStrings *)
{
    return QStringLiteral("Cannot access to Microsoft Outlook.");
}
