/*
 * Keeps each message with a UTF-8 copy that what() returns; the constructor and SetMessage refresh
 * both together.
 */
#include "platform/core/Exceptions.h"

Exception::Exception(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString &message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}

void AbstractError()
{
    throw EAbstractError(QStringLiteral("Erro de método abstrato"));
}
