#include "script/vp_ibind.h"
#include "platform/core/Exceptions.h"

void vpRaiseReadOnlyMember(const QString &MemberName)
{
    throw Exception(QStringLiteral("Cannot assign to read-only property %1").arg(MemberName));
}
