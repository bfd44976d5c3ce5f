#include "app/uModuloVariaveisGlobais.h"

QString NomePrograma;
QString VersaoPrograma;
QString ExecutavelPrograma;
QString ArquivoDados;

QString EnderecoSite(const QString &caminho)
{
    return QStringLiteral("http://") + QLatin1String(kSiteFabricante) + caminho;
}

QString EnderecoPublicidade()
{
    return EnderecoSite(QStringLiteral("/softwares/quiramor/1.0/publicidade.html"));
}

QString EnderecoPaginaInicial()
{
    return EnderecoSite(QStringLiteral("/?pagina=softwares/quiramor/1.0/"));
}

QString EnderecoContato()
{
    // Appended as it stands, without URL encoding, as the contact form expects.
    return EnderecoSite(QStringLiteral("/softwares/formulario_contato.php?programa=")) + NomePrograma
        + QLatin1Char(' ') + VersaoPrograma;
}
