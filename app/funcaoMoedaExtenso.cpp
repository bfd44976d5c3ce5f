/*
 * Spells an amount of money in Portuguese words. MoedaExtenso splits the whole reais into groups
 * of three digits from the right, GrupoPorExtenso spells each group from the word tables, and the
 * scale word for the group's position is appended. CentavosPorExtenso then adds the fraction.
 * Amounts of fifteen or more whole digits get an error text instead of words.
 */
#include "app/funcaoMoedaExtenso.h"
#include "platform/core/SysUtils.h"

#include <cmath>
#include <cstdint>

namespace {

const char16_t *const kUnidades[] = {u"", u"um", u"dois", u"três", u"quatro", u"cinco", u"seis",
    u"sete", u"oito", u"nove", u"dez", u"onze", u"doze", u"treze", u"quatorze", u"quinze",
    u"dezesseis", u"dezessete", u"dezoito", u"dezenove"};
const char16_t *const kDezenas[] = {u"", u"", u"vinte", u"trinta", u"quarenta", u"cinquenta",
    u"sessenta", u"setenta", u"oitenta", u"noventa"};
const char16_t *const kCentenas[] = {u"", u"cento", u"duzentos", u"trezentos", u"quatrocentos",
    u"quinhentos", u"seiscentos", u"setecentos", u"oitocentos", u"novecentos"};
// Indexed by group position: 0 for units, up to 4 for trillions. Five positions hold at most
// fifteen digits.
const char16_t *const kEscalaSingular[] = {u"", u"mil", u"milhão", u"bilhão", u"trilhão"};
const char16_t *const kEscalaPlural[] = {u"", u"mil", u"milhões", u"bilhões", u"trilhões"};

QString Palavra(const char16_t *p) { return QString::fromUtf16(p); }

// n is 1 to 999, because "000" groups never arrive here. For 115 the parts "cento" and "quinze"
// are joined as "cento e quinze".
QString GrupoPorExtenso(int n)
{
    if (n == 100)
        return QStringLiteral("cem");
    QStringList partes;
    if (n / 100 != 0)
        partes << Palavra(kCentenas[n / 100]);
    const int resto = n % 100;
    if (resto != 0) {
        if (resto <= 19) {
            partes << Palavra(kUnidades[resto]);
        } else {
            partes << Palavra(kDezenas[resto / 10]);
            if (resto % 10 != 0)
                partes << Palavra(kUnidades[resto % 10]);
        }
    }
    return partes.join(QStringLiteral(" e "));
}

// c is 1 to 99.
QString CentavosPorExtenso(int c)
{
    if (c == 1)
        return QStringLiteral("um centavo");
    QString t;
    if (c <= 19) {
        t = Palavra(kUnidades[c]);
    } else {
        t = Palavra(kDezenas[c / 10]);
        if (c % 10 != 0)
            t += QStringLiteral(" e ") + Palavra(kUnidades[c % 10]);
    }
    return t + QStringLiteral(" centavos");
}

} // namespace

QString MoedaExtenso(double valor)
{
    if (valor == 0)
        return QStringLiteral("zero");
    // Negative amounts (a receipt can carry one) are written as their
    // magnitude after "menos", rather than falling off the word tables.
    if (valor < 0)
        return QStringLiteral("menos ") + MoedaExtenso(-valor);
    if (!std::isfinite(valor) || valor >= 1e15)
        return QStringLiteral("Erro: valor superior a 999 trilhões.");

    auto inteiro = static_cast<int64_t>(std::trunc(valor));
    // nearbyint rounds in the current mode, which is to nearest by default. For 1234.56 the
    // fraction is 0.5599..., and times 100 it rounds to 56.
    int centavos = static_cast<int>(std::nearbyint((valor - static_cast<double>(inteiro)) * 100));
    // A fraction of 0,995 or more rounds to a whole real: carry it.
    if (centavos >= 100) {
        inteiro += 1;
        centavos -= 100;
    }
    const QString digitos = IntToStr(inteiro);
    // The carry can push a value just under 10^15 to sixteen digits.
    if (digitos.size() > 15)
        return QStringLiteral("Erro: valor superior a 999 trilhões.");

    QString resultado;
    bool singular = false;
    bool plural = false;
    QString restante = digitos;
    // A whole part of "0" (only centavos) skips the loop. resultado stays empty, so the centavos
    // text stands alone.
    for (int i = 0; restante != QLatin1String("0") && !restante.isEmpty(); ++i) {
        QString grupo;
        if (restante.size() > 3) {
            grupo = restante.right(3);
            restante.chop(3);
        } else {
            grupo = restante;
            restante.clear();
        }
        if (grupo != QLatin1String("000")) {
            QString texto = GrupoPorExtenso(grupo.toInt());
            // A units group of one sets singular, which gives the ending " real". A one in a
            // higher group takes the singular scale word, as in "um milhão".
            if (grupo == QLatin1String("1") || grupo == QLatin1String("001")) {
                if (i == 0)
                    singular = true;
                else
                    texto += QLatin1Char(' ') + Palavra(kEscalaSingular[i]);
            } else if (i >= 1) {
                texto += QLatin1Char(' ') + Palavra(kEscalaPlural[i]);
            }
            // Higher groups go in front, joined by ", ". For example, 1234 gives "um mil, duzentos
            // e trinta e quatro".
            resultado = resultado.isEmpty() ? texto : texto + QStringLiteral(", ") + resultado;
        }
        // Only a non-zero units or thousands group sets plural. When both are zero, as in 2000000,
        // the text ends "dois milhões de reais".
        if (i <= 1 && !resultado.isEmpty())
            plural = true;
    }
    if (!resultado.isEmpty()) {
        if (singular)
            resultado += QStringLiteral(" real");
        else if (plural)
            resultado += QStringLiteral(" reais");
        else
            resultado += QStringLiteral(" de reais");
    }
    if (centavos != 0) {
        if (!resultado.isEmpty())
            resultado += QStringLiteral(" e ");
        resultado += CentavosPorExtenso(centavos);
    }
    return resultado;
}
