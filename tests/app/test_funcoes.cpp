/*
 * Table tests for the helper functions: money amounts written out in Portuguese words, CPF and
 * CNPJ check digits, digit extraction, and reading the version section of the running test
 * executable itself.
 */
#include "app/funcaoCNPJCPF.h"
#include "app/funcaoMoedaExtenso.h"
#include "app/funcaoSoNumeros.h"
#include "app/funcaoVersaoExe.h"
#include "platform/core/Exceptions.h"
#include "platform/os/VersionInfo.h"
#include <gtest/gtest.h>

// The test program carries the same version as the real one, so the reader
// is exercised on a real executable.
QUIRAMOR_FILE_VERSION(1, 0, 7618, 11859)

TEST(MoedaExtenso, Table)
{
    // Each case pairs a value with its words; 1e15 is the first value past the supported range and
    // gives the error text, while 999999999999999 is the largest one written out in full.
    const struct { double valor; const char *texto; } casos[] = {
        {0, "zero"},
        {1, "um real"},
        {2, "dois reais"},
        {21, "vinte e um reais"},
        {100, "cem reais"},
        {101, "cento e um reais"},
        {1000, "um mil reais"},
        {1001, "um mil, um real"},
        {1234.56, "um mil, duzentos e trinta e quatro reais e cinquenta e seis centavos"},
        {2000000, "dois milhões de reais"},
        {1000000, "um milhão de reais"},
        {1000001, "um milhão, um real"},
        {3000100, "três milhões, cem reais"},
        {0.50, "cinquenta centavos"},
        {0.01, "um centavo"},
        {0.21, "vinte e um centavos"},
        {1e15, "Erro: valor superior a 999 trilhões."},
        {999999999999999.0, "novecentos e noventa e nove trilhões, novecentos e noventa e nove bilhões, "
                            "novecentos e noventa e nove milhões, novecentos e noventa e nove mil, "
                            "novecentos e noventa e nove reais"},
        // Beyond the word tables: handled soundly instead of indexing past them.
        {-2.5, "menos dois reais e cinquenta centavos"},
        {0.996, "um real"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(MoedaExtenso(c.valor), QString::fromUtf8(c.texto)) << c.valor;
}

TEST(ValidaDocumentos, CpfECnpj)
{
    // The middle flag picks which validator the number goes to; the last one is the expected
    // verdict.
    const struct { const char *numero; bool cpf; bool valido; } casos[] = {
        {"52998224725", true, true},
        {"52998224724", true, false},
        {"11111111111", true, true}, // all-equal digits pass the arithmetic rule
        {"12345678909", true, true},
        {"11222333000181", false, true},
        {"11222333000182", false, false},
        {"1122233300018", false, false}, // wrong length is simply invalid
    };
    for (const auto &c : casos) {
        const QString n = QString::fromLatin1(c.numero);
        EXPECT_EQ(c.cpf ? ValidaCPF(n) : ValidaCNPJ(n), c.valido) << c.numero;
    }
    // A non-digit inside the CPF text raises EConvertError instead of returning false.
    EXPECT_THROW(ValidaCPF(QStringLiteral("5299822472a")), EConvertError);
}

TEST(SoNumeros, KeepsDigitsInOrder)
{
    EXPECT_EQ(SoNumeros(QStringLiteral("529.982.247-25")), QStringLiteral("52998224725"));
    EXPECT_EQ(SoNumeros(QStringLiteral("11.222.333/0001-81")), QStringLiteral("11222333000181"));
    // With no digit in the input the result is an empty string.
    EXPECT_EQ(SoNumeros(QStringLiteral("abc")), QString());
}

TEST(VersaoExe, ReadsOwnExecutableSection)
{
    // The expected text is the version declared above with the macro, read back from this
    // executable's own section.
    EXPECT_EQ(VersaoExe(), QStringLiteral("1.0.7618.11859"));
    TFileVersion v;
    // A file with no version section and a path that does not exist both make the reader return
    // false.
    EXPECT_FALSE(GetFileVersion(QStringLiteral("/bin/sh"), v));
    EXPECT_FALSE(GetFileVersion(QStringLiteral("/nonexistent/file"), v));
}
