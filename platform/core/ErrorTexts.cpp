/*
 * Builds the Portuguese texts of errors raised across the program, each a fixed sentence with the
 * given index, name, text or reason put in by QString::arg; none of these functions raises or
 * keeps state.
 */
#include "platform/core/ErrorTexts.h"

QString ListIndexErrorText(int Index)
{
    return QStringLiteral("Índice de lista fora dos limites (%1)").arg(Index);
}

QString InvalidIntegerText(const QString &Text)
{
    return QStringLiteral("'%1' não é um número inteiro válido").arg(Text);
}

QString InvalidFloatText(const QString &Text)
{
    return QStringLiteral("'%1' não é um valor numérico válido").arg(Text);
}

QString ClassNotFoundText(const QString &Name)
{
    return QStringLiteral("Classe %1 não encontrada").arg(Name);
}

QString PropertyMissingText(const QString &Name)
{
    return QStringLiteral("A propriedade %1 não existe").arg(Name);
}

QString InvalidPropertyValueText()
{
    return QStringLiteral("Valor de propriedade inválido");
}

QString FieldNotFoundText(const QString &Name)
{
    return QStringLiteral("Campo '%1' não encontrado").arg(Name);
}

// A reason that is empty leaves no blank at the end.
QString OpenFileErrorText(const QString &FileName, const QString &Reason)
{
    // The two-argument arg fills %1 and %2 in one pass, so a "%2" inside the file name stays as
    // written; trimmed also drops blanks at the end of the reason itself.
    return QStringLiteral("Não foi possível abrir o arquivo \"%1\". %2").arg(FileName, Reason).trimmed();
}

QString CreateFileErrorText(const QString &FileName, const QString &Reason)
{
    // Same rules as OpenFileErrorText.
    return QStringLiteral("Não foi possível criar o arquivo \"%1\". %2").arg(FileName, Reason).trimmed();
}

QString InvalidMetafileText(const QString &What)
{
    return QStringLiteral("Metarquivo inválido: %1").arg(What);
}

QString OutOfRangeText()
{
    return QStringLiteral("Valor fora do intervalo permitido");
}

QString InvalidVariantOperationText()
{
    return QStringLiteral("Operação inválida com variantes");
}
