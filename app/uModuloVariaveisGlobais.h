#pragma once
// Process-wide strings of the program, empty until the main window's first show.
#include <QString>

extern QString NomePrograma;
extern QString VersaoPrograma;
extern QString ExecutavelPrograma;
extern QString ArquivoDados;

// The maker's web host, telephone and the addresses built on them.
inline constexpr const char *kSiteFabricante = "www.corvane.com.br";
inline constexpr const char *kTelefoneFabricante = "(11) 3456-7800";
QString EnderecoSite(const QString &caminho);
QString EnderecoPublicidade();
QString EnderecoPaginaInicial();
QString EnderecoContato();
