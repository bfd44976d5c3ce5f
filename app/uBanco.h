#pragma once
// The database module: holds the server connection Banco, configured from
// "config-local.ini" beside the program, never connected until a client-name
// list is read through it.
#include "platform/core/Classes.h"

class TDBConnection;

class TformBanco : public TComponent {
public:
    explicit TformBanco(TComponent *AOwner = nullptr);
    TDBConnection *Banco;

    static QString ArquivoConfiguracao();
};

// The process's database module, created at start-up after the main window.
extern TformBanco *formBanco;
