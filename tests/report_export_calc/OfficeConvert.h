#pragma once
// Exported files converted by LibreOffice headless, with a private profile in
// the test's folder and an English C locale, so that what the office shows
// does not depend on the machine.
#include "platform/os/CalcAutomation.h"
#include "report_export/ExportFixture.h"
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QUrl>

namespace officeconvert {

// The pages exported by a filter of class F into File, without dialogs.
template <class F> QString ExportTo(exportfixture::Pages &p, const QString &File)
{
    std::unique_ptr<F> filter(TlvxCustomExportFilter::CreateNoRegister<F>());
    filter->SetShowProgress(false);
    filter->SetShowDialog(false);
    filter->SetFileName(File);
    EXPECT_TRUE(p.Export(filter.get()));
    return File;
}

#define REQUIRE_OFFICE()                                                                                              \
    if (CalcProgram().isEmpty())                                                                                      \
    SKIP_MISSING("no LibreOffice (tools/install-deps.sh installs it)")

// The office's private profile inside Folder, as the URL it takes (a folder
// whose path holds a space is no URL as it stands).
inline QString ProfileArg(const QString &Folder)
{
    return QStringLiteral("-env:UserInstallation=")
        + QUrl::fromLocalFile(Folder + QStringLiteral("/profile")).toString(QUrl::FullyEncoded);
}

// The converted file's path, or empty (a failed expectation) when the office
// could not convert. InFilter names the import filter when the office's own
// choice is not the one to test.
inline QString ConvertedFile(const QString &Path, const QString &Filter, const QString &Ext, const QString &Folder,
                             const QString &InFilter = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{ProfileArg(Folder), QStringLiteral("--headless")};
    if (!InFilter.isEmpty())
        args << QStringLiteral("--infilter=") + InFilter;
    p.start(CalcProgram(), args + QStringList{QStringLiteral("--convert-to"), Filter, QStringLiteral("--outdir"),
                                              Folder + QStringLiteral("/out"), Path});
    p.waitForFinished(180000);
    const QString out = Folder + QStringLiteral("/out/") + QFileInfo(Path).completeBaseName() + QLatin1Char('.') + Ext;
    const bool made = QFileInfo::exists(out) && QFileInfo(out).size() > 0;
    EXPECT_TRUE(made) << p.readAll().toStdString();
    return made ? out : QString();
}

// The converted file's bytes, or empty when the office could not convert.
inline QByteArray Convert(const QString &Path, const QString &Filter, const QString &Ext, const QString &Folder)
{
    const QString out = ConvertedFile(Path, Filter, Ext, Folder);
    return out.isEmpty() ? QByteArray() : exportfixture::ReadFile(out);
}

} // namespace officeconvert
