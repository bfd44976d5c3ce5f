#pragma once
#include <QString>

// The digits "0" to "9" of a text, in order.
QString SoNumeros(const QString &texto);
