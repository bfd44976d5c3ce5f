/*
 * Raises the error for a script writing a read-only indexed member.
 */
#include "script/vp_ibind.h"
#include "platform/core/Exceptions.h"

void vpRaiseReadOnlyMember(const QString &MemberName)
{
    throw Exception(QStringLiteral("A propriedade %1 é somente leitura").arg(MemberName));
}
