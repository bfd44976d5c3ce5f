#pragma once
// Habits shared by the program's data-entry windows.
#include <QColor>
#include <QString>
#include <initializer_list>

class QGridLayout;
class QKeyEvent;
class QLineEdit;
class QWidget;
class TDataSource;
class TDBComboBox;
class TDBEdit;

// Focused fields are light green, the others light yellow.
inline const QColor kCorCampoComFoco(210, 255, 210);
inline const QColor kCorCampoSemFoco(255, 255, 193);
void PintaCampo(QWidget *campo, bool comFoco);
// The background of an edit control.
void PintaFundo(QWidget *campo, const QColor &cor);
// The text colour of a label or an edit control.
void PintaTexto(QWidget *controle, const QColor &cor);
// Paints the fields light yellow now and green while each one holds the focus.
void InstalaCoresDeFoco(const std::initializer_list<QWidget *> &campos);

// Entering or leaving a field as the focus moves between the window's own
// controls. The window losing or regaining the focus as a whole (another
// window, a message box, a drop-down list) is neither.
class QEvent;
bool EntraNoCampo(const QEvent *event);
bool SaiDoCampo(const QEvent *event);

// Money typing: digits, backspace, one decimal comma, and "+" or "-" only at
// the start. Returns true when the key must be dropped. Keys that type no
// character (arrows, Tab, Delete) are never dropped.
bool TeclaMoedaRecusada(const QLineEdit *campo, const QKeyEvent *tecla);
// The field's text once the typed text replaces its selection, or is
// inserted at the caret when nothing is selected.
QString TextoComTecla(const QLineEdit *campo, const QString &digitado);
// Digits and backspace only.
bool TeclaDigitoRecusada(const QKeyEvent *tecla);

// The warning for a date field whose text is no date.
QString MensagemDataInvalida(const QString &texto);

// An amount as typed (digits, one decimal comma, a leading sign) or as
// pasted from a document ("R$ 1.500,00", thousands points in their places),
// rounded to centavos from its decimal digits, half to even. False for any
// other text.
bool LeMoeda(const QString &texto, double &valor);
// The largest amount LeMoeda reads: thirteen digits of reais, the most a
// double holds to the centavo.
inline constexpr int kDigitosDoMaiorValor = 13;
inline constexpr double kMaiorValor = 9999999999999.99;
// The warning for a money field whose text LeMoeda does not read, headed by
// the field's name ("Valor total"): an amount with more digits than that is
// said to be too large, any other text is no amount.
QString MensagemValorInvalido(const QString &campo, const QString &texto);
// An amount rounded to centavos from its shortest decimal text (0.995 as a
// double lies just below 0.995, yet is 1.00 here).
double ArredondaCentavos(double valor);
// Money fields keep what typing allows; a pasted amount ("R$ 1.500,00")
// becomes the digits typing would have given, other pasted text is refused.
// With a limit, only typed text (no thousands points) of at most that many
// characters is kept.
void FiltraColagemMoeda(QLineEdit *campo, int limite = 0);
// Digits only, pasted text included.
void FiltraColagemDigitos(QLineEdit *campo);

// "R$ " followed by the amount formatted "#,##0.00".
QString TextoMoeda(double valor);

// A data-aware edit or combo named as the windows name it, bound to a column,
// upper case unless told otherwise.
TDBEdit *CampoDados(QWidget *pai, const char *nome, TDataSource *fonte, const char *coluna, bool maiusculas = true);
TDBComboBox *ComboDados(QWidget *pai, const char *nome, TDataSource *fonte, const char *coluna);
// One labelled row of a form grid: label, control, and an optional companion.
void LinhaRotulada(QGridLayout *grade, int &linha, const QString &rotulo, QWidget *campo, QWidget *extra = nullptr);
