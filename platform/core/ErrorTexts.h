#pragma once
// Texts of errors that several units raise, each said here once.
#include <QString>

QString ListIndexErrorText(int Index);                                       // "Índice de lista fora dos limites (5)"
QString InvalidIntegerText(const QString &Text);                             // "'x' não é um número inteiro válido"
QString InvalidFloatText(const QString &Text);                               // "'x' não é um valor numérico válido"
QString ClassNotFoundText(const QString &Name);                              // "Classe X não encontrada"
QString PropertyMissingText(const QString &Name);                            // "A propriedade X não existe"
QString InvalidPropertyValueText();                                          // "Valor de propriedade inválido"
QString FieldNotFoundText(const QString &Name);                              // "Campo 'X' não encontrado"
QString OpenFileErrorText(const QString &FileName, const QString &Reason);   // "Não foi possível abrir o arquivo ..."
QString CreateFileErrorText(const QString &FileName, const QString &Reason); // "Não foi possível criar o arquivo ..."
QString InvalidMetafileText(const QString &What);                            // "Metarquivo inválido: ..."
QString OutOfRangeText();                                                    // "Valor fora do intervalo permitido"
QString InvalidVariantOperationText();                                       // "Operação inválida com variantes"
