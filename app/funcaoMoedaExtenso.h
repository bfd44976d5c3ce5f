#pragma once
#include <QString>

// The amount in Brazilian Portuguese words, in reais and centavos
// ("um mil, duzentos e trinta e quatro reais e cinquenta e seis centavos").
QString MoedaExtenso(double valor);
