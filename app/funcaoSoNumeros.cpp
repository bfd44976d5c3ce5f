/*
 * Keeps only the ASCII digits of a text, so other scripts' digits and all punctuation are dropped.
 */
#include "app/funcaoSoNumeros.h"

QString SoNumeros(const QString &texto)
{
    QString digitos;
    digitos.reserve(texto.size());
    for (QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    return digitos;
}
