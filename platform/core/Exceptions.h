#pragma once
// The framework's exception family: every failure carries a message text;
// scripts and error boxes read the class name and the message back.
#include <QString>
#include <QByteArray>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString &message = QString());
    ~Exception() override;

    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message);
    virtual const char *ClassName() const { return "Exception"; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Declares an exception class deriving from another one, with its class name.
#define QUIRAMOR_EXCEPTION(Name, Base)                                      \
    class Name : public Base {                                              \
    public:                                                                 \
        using Base::Base;                                                   \
        const char *ClassName() const override { return #Name; }            \
    };

// The silent abort: ends the current user action without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    const char *ClassName() const override { return "EAbort"; }
};

QUIRAMOR_EXCEPTION(EConvertError, Exception)
QUIRAMOR_EXCEPTION(EStreamError, Exception)
QUIRAMOR_EXCEPTION(EFilerError, EStreamError)
QUIRAMOR_EXCEPTION(EReadError, EFilerError)
QUIRAMOR_EXCEPTION(EWriteError, EFilerError)
QUIRAMOR_EXCEPTION(EFCreateError, EStreamError)
QUIRAMOR_EXCEPTION(EFOpenError, EStreamError)
QUIRAMOR_EXCEPTION(EListError, Exception)
QUIRAMOR_EXCEPTION(EStringListError, Exception)
QUIRAMOR_EXCEPTION(EInvalidOperation, Exception)
QUIRAMOR_EXCEPTION(EInvalidCast, Exception)
QUIRAMOR_EXCEPTION(EComponentError, Exception)
QUIRAMOR_EXCEPTION(EPropertyError, Exception)
QUIRAMOR_EXCEPTION(EClassNotFound, EFilerError)
QUIRAMOR_EXCEPTION(EInvalidHandle, Exception)
QUIRAMOR_EXCEPTION(EOutOfMemory, Exception)
QUIRAMOR_EXCEPTION(EInOutError, Exception)
QUIRAMOR_EXCEPTION(EIniFileException, Exception)
QUIRAMOR_EXCEPTION(EAbstractError, Exception)
QUIRAMOR_EXCEPTION(EAssertionFailed, Exception)
QUIRAMOR_EXCEPTION(EVariantError, Exception)
QUIRAMOR_EXCEPTION(EVariantTypeCastError, EVariantError)
QUIRAMOR_EXCEPTION(EVariantInvalidOpError, EVariantError)
QUIRAMOR_EXCEPTION(EVariantBadIndexError, EVariantError)
QUIRAMOR_EXCEPTION(EVariantArrayCreateError, EVariantError)
QUIRAMOR_EXCEPTION(EVariantInvalidArgError, EVariantError)
QUIRAMOR_EXCEPTION(EMathError, Exception)
QUIRAMOR_EXCEPTION(EZeroDivide, EMathError)
QUIRAMOR_EXCEPTION(EOverflow, EMathError)
QUIRAMOR_EXCEPTION(EInvalidOp, EMathError)
QUIRAMOR_EXCEPTION(EIntError, Exception)
QUIRAMOR_EXCEPTION(EDivByZero, EIntError)
QUIRAMOR_EXCEPTION(ERangeError, EIntError)
QUIRAMOR_EXCEPTION(EIntOverflow, EIntError)
QUIRAMOR_EXCEPTION(EDatabaseError, Exception)

// Raised when an operation a base class leaves abstract is called.
[[noreturn]] void AbstractError();
