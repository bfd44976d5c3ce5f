#pragma once
#include "platform/forms/Forms.h"

class QLabel;
class QProgressBar;

// The about window: the program's name and file version.
class TformModuloSobre : public TForm {
public:
    explicit TformModuloSobre(QWidget *parent = nullptr);
    QLabel *Imagem;
    QLabel *lb_nome;
    QProgressBar *ProgressBar1;

protected:
    void FormShow() override;
};
