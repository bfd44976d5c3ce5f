#pragma once
#include <QString>

// Check digits of the Brazilian tax numbers by their modulo-11 rules.
// Callers pass digits only (SoNumeros); another character raises EConvertError.
bool ValidaCPF(const QString &cpf);   // exactly 11 digits
bool ValidaCNPJ(const QString &cnpj); // exactly 14 digits
