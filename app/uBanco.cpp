#include "app/uBanco.h"
#include "app/uModuloVariaveisGlobais.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Connection.h"


TformBanco *formBanco = nullptr;

QString TformBanco::ArquivoConfiguracao()
{
    return IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("config-local.ini");
}

TformBanco::TformBanco(TComponent *AOwner) : TComponent(AOwner), Banco(new TDBConnection(this))
{
    // Reports reach its components as "formBanco.<name>".
    SetName(QStringLiteral("formBanco"));
    RegisterGlobalComponent(this);
    TIniFile ini(ArquivoConfiguracao());
    const QString secao = QStringLiteral("Banco_Dados");
    // A key that is missing or empty takes its default.
    auto le = [&](const char *chave, const QString &padrao) {
        const QString valor = ini.ReadString(secao, QLatin1String(chave), QString());
        return valor.isEmpty() ? padrao : valor;
    };
    Banco->SetDatabase(le("Database", ArquivoDados));
    Banco->SetHostName(le("HostName", QStringLiteral("localhost")));
    Banco->SetPassword(le("Password", QStringLiteral("quartzfog")));
    // A port that is not a number reads as 0 rather than ending the program.
    Banco->SetPort(StrToIntDef(le("Port", QStringLiteral("0")), 0));
    Banco->SetProtocol(le("Protocol", QStringLiteral("firebird-2.5")));
    Banco->SetUser(le("User", QStringLiteral("SYSDBA")));
    // The server only feeds the name lists: a window must not wait for a
    // server that accepts and then keeps silent.
    Banco->SetConnectTimeout(800);
}
