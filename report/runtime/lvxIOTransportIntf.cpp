/*
 * Finds an extension's media type by asking Qt's MIME database about a made-up name: .xml is
 * looked up as x.xml, and no match gives an empty string.
 */
#include "report/runtime/lvxIOTransportIntf.h"
#include <QMimeDatabase>

QString GetExtensionContentType(const QString &Key)
{
    const QString ext = Key.startsWith(QLatin1Char('.')) ? Key.mid(1) : Key;
    if (ext.isEmpty())
        return QString();
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + ext);
    return types.isEmpty() ? QString() : types.first().name();
}
