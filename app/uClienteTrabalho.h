#pragma once
// Steps the booklet and receipt windows share over the working client record
// (the first row of CLIENTES, edited through the main window's qClientes).
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class TReadOnlyQuery;

// The 27 state abbreviations, in list order, and "AC=Acre" ... "TO=Tocantins".
QStringList SiglasEstados();
QString EstadosPorExtenso();

// Fills the name list from the server connection; every failure is
// swallowed and leaves the list as far as it got.
void PreencheListaNomes(TReadOnlyQuery *busca, QComboBox *lista);
// Copies document, address and state of the client found by name.
void CopiaClienteEncontrado(TReadOnlyQuery *busca, const QString &nome);
// Puts the working record in edit mode (insert when the table is empty).
void EditaRegistroTrabalho();
// Empties the fields of the previous document's client, all but town and state.
void LimpaRegistroTrabalho();
// The CPF/CNPJ check on leaving the document field.
void VerificaDocumento(QLineEdit *campo, QLabel *status);
// Leaving the name copies the found client, leaving the document checks it;
// a failure is shown as the framework's default handler does.
class QObject;
void SaiCampoCliente(QObject *campo, QComboBox *nome, QLineEdit *documento, QLabel *status, TReadOnlyQuery *busca);
// "config.ini" beside the program: one integer read or written per call.
bool LeConfiguracao(const QString &secao, const QString &chave, int &valor);
void GravaConfiguracao(const QString &secao, const QString &chave, int valor);
// The technical-failure box: operation, two breaks, the error between quotes.
void MostraErroTecnico(QWidget *pai, const QString &operacao, const QString &mensagem);
// A warning box with caption "Mensagem", then the focus goes to the field.
void Avisa(QWidget *campo, const QString &texto);
