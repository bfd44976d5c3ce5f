#include "app/uGeradorCarnesEditar.h"
#include "app/funcaoMoedaExtenso.h"
#include "app/uClienteTrabalho.h"
#include "app/uControlesComuns.h"
#include "app/uProgramaGerador.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/forms/DBControls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kColunaValor = 2; // REC_VR_TOTAL among the grid's columns

// An amount typed below the grid or in it is read as the booklet window
// reads its total: text that is no amount, or more than the program keeps,
// is refused with the reason instead of reaching the installment.
bool ValorAceito(QWidget *pai, const QString &texto)
{
    double valor = 0;
    if (texto.trimmed().isEmpty() || LeMoeda(texto, valor))
        return true;
    MessageBox(pai, MensagemValorInvalido(QStringLiteral("Valor da parcela"), texto), QStringLiteral("Mensagem"),
               MB_OK | MB_ICONWARNING);
    return false;
}

// The grid's editor of an amount takes pasted text as the amount fields do.
class EditorDeValor : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *pai, const QStyleOptionViewItem &opcao, const QModelIndex &indice) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(pai, opcao, indice);
        if (auto *campo = qobject_cast<QLineEdit *>(editor))
            FiltraColagemMoeda(campo);
        return editor;
    }
    void setModelData(QWidget *editor, QAbstractItemModel *modelo, const QModelIndex &indice) const override
    {
        auto *campo = qobject_cast<QLineEdit *>(editor);
        if (!campo || ValorAceito(editor->window(), campo->text()))
            QStyledItemDelegate::setModelData(editor, modelo, indice);
    }
};

} // namespace

TformGeradorCarnesEditar::TformGeradorCarnesEditar(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("formGeradorCarnesEditar"));
    setWindowTitle(QStringLiteral(".:: Carnês Editar ::."));
    TDataSource *fonte = formProgramaGerador->dsReceber;
    Grade = new TDBGrid(this);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->SetDataSource(fonte);
    Grade->SetColumns({QStringLiteral("REC_PARCELA"), QStringLiteral("REC_DT_VENCIMENTO"), QStringLiteral("REC_VR_TOTAL")});
    Grade->setItemDelegateForColumn(kColunaValor, new EditorDeValor(Grade));
    ed_vencimento = new TDBEdit(this);
    ed_vencimento->SetDataSource(fonte);
    ed_vencimento->SetDataField(QStringLiteral("REC_DT_VENCIMENTO"));
    ed_valor = new TDBEdit(this);
    ed_valor->SetDataSource(fonte);
    ed_valor->SetDataField(QStringLiteral("REC_VR_TOTAL"));
    PintaCampo(ed_vencimento, false);
    PintaCampo(ed_valor, false);
    FiltraColagemMoeda(ed_valor);
    ed_valor->installEventFilter(this);
    Navegador = new TDBNavigator(this);
    Navegador->SetDataSource(fonte);
    Navegador->SetVisibleButtons({nbPrior, nbNext, nbEdit, nbPost});
    bntConfirmar = new QPushButton(QStringLiteral("FINALIZAR EDIÇÃO / IMPRIMIR"), this);
    bntConfirmar->setObjectName(QStringLiteral("bntConfirmar"));
    bntConfirmar->setAutoDefault(false);
    connect(bntConfirmar, &QPushButton::clicked, this, GuardSlot([this] { bntConfirmarClick(); }));

    auto *campos = new QFormLayout;
    campos->addRow(QStringLiteral("Dt. Vencimento"), ed_vencimento);
    campos->addRow(QStringLiteral("Vr. Total"), ed_valor);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Grade, 1);
    layout->addLayout(campos);
    layout->addWidget(Navegador);
    layout->addWidget(bntConfirmar);
    resize(520, 420);
}

void TformGeradorCarnesEditar::bntConfirmarClick()
{
    close();
}

bool TformGeradorCarnesEditar::FormKeyPress(QKeyEvent *event)
{
    // The amount is typed as in every money field, below the grid or in it.
    auto *campo = qobject_cast<QLineEdit *>(focusWidget());
    const bool editorDeValor = campo && campo->parentWidget() == Grade->viewport()
                               && Grade->currentIndex().column() == kColunaValor;
    return (campo == ed_valor || editorDeValor) && TeclaMoedaRecusada(campo, event);
}

bool TformGeradorCarnesEditar::eventFilter(QObject *watched, QEvent *event)
{
    return Guarded(false, [&]() -> bool {
        // A refused amount keeps the focus-out from the edit, which would
        // push the text into the installment and report it a second time.
        if (watched == ed_valor && SaiDoCampo(event) && !ValorAceito(this, ed_valor->text())) {
            QTimer::singleShot(0, ed_valor, GuardSlot([this] { ed_valor->setFocus(); }));
            return true;
        }
        return TForm::eventFilter(watched, event);
    });
}

void TformGeradorCarnesEditar::done(int resultado)
{
    Guarded([&] {
        TQuery *receber = formProgramaGerador->qReceber;
        try {
            receber->CheckBrowseMode(); // posts what the grid or the edits changed
        } catch (const Exception &e) {
            // The change is kept in the row being edited and the window stays
            // open, so the user can mend it instead of losing it.
            MostraErroTecnico(this, QStringLiteral("Erro ao gravar a parcela."), e.Message());
            return;
        }
        // However the window is closed, each installment's words are those of
        // the amount it stores.
        try {
            receber->First();
            while (!receber->Eof()) {
                receber->Edit();
                // An amount typed with more decimals than money has is stored,
                // printed and written in words as the same centavos.
                TField *total = receber->FieldByName(QStringLiteral("REC_VR_TOTAL"));
                const double valor = ArredondaCentavos(total->AsFloat());
                if (valor != total->AsFloat())
                    total->SetAsFloat(valor);
                receber->FieldByName(QStringLiteral("REC_OBS"))->SetAsString(MoedaExtenso(valor));
                receber->Post();
                receber->Next();
            }
        } catch (const Exception &) {
            // Ends the rewriting where it failed; printing goes on all the same,
            // so the failed row must not stay half-edited (its amount is stored).
            if (receber->State() == dsEdit)
                receber->Cancel();
        }
        TForm::done(resultado);
    });
}
