/*
 * Checks the two modulo-11 check digits of a CPF or CNPJ: each public function hands its two
 * weight rows to Confere, which sums the body digits once for both rows and derives both check
 * digits.
 */
#include "app/funcaoCNPJCPF.h"
#include "platform/core/Exceptions.h"

namespace {

// Throws EConvertError for any character outside "0" to "9", including in the two check-digit
// positions.
int Digito(const QString &texto, int i)
{
    const QChar c = texto.at(i);
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido").arg(c));
    return c.unicode() - '0';
}

int DigitoVerificador(int soma)
{
    const int d = 11 - soma % 11;
    // A remainder of 0 or 1 gives d of 11 or 10, and both are written as 0.
    return d >= 10 ? 0 : d;
}

// Weighted sum of the first n digits plus, when given, the first check digit.
bool Confere(const QString &numero, const int *pesos1, const int *pesos2, int n)
{
    // A wrong length returns false before any character is read, so it never throws.
    if (numero.size() != n + 2)
        return false;
    int s1 = 0;
    int s2 = 0;
    for (int i = 0; i < n; ++i) {
        const int d = Digito(numero, i);
        s1 += pesos1[i] * d;
        s2 += pesos2[i] * d;
    }
    const int c1 = DigitoVerificador(s1);
    // The first check digit joins the second sum with weight 2. For "11144477735": s1 = 162, 162 %
    // 11 = 8, so c1 = 3; s2 = 198 + 2 * 3 = 204, 204 % 11 = 6, so c2 = 5.
    const int c2 = DigitoVerificador(s2 + 2 * c1);
    return c1 == Digito(numero, n) && c2 == Digito(numero, n + 1);
}

} // namespace

bool ValidaCPF(const QString &cpf)
{
    static const int p1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int p2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3};
    return Confere(cpf, p1, p2, 9);
}

bool ValidaCNPJ(const QString &cnpj)
{
    static const int p1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int p2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3};
    return Confere(cnpj, p1, p2, 12);
}
