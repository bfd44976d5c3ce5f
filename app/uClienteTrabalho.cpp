/*
 * Works on the client record that the documents are filled from: the main window's qClientes,
 * always its first row. EditaRegistroTrabalho puts that row into insert or edit, and both the copy
 * of a found client and the document check call it first. A read-only query over the server
 * connection fills the name list; leaving the name field copies the found client's address fields
 * in. Leaving the document field strips, checks and formats the CPF or CNPJ. Single integer
 * settings are read from and written to config.ini beside the program.
 */
#include "app/uClienteTrabalho.h"
#include "app/uBanco.h"
#include "app/uControlesComuns.h"
#include "app/uProgramaGerador.h"
#include "app/funcaoCNPJCPF.h"
#include "app/funcaoSoNumeros.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/forms/Dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Abbreviation and name of each of the 27 states, in the order the lists show them; the names are
// UTF-8.
const char *const kEstados[][2] = {
    {"AC", "Acre"}, {"AL", "Alagoas"}, {"AP", "Amapá"}, {"AM", "Amazonas"}, {"BA", "Bahia"},
    {"CE", "Ceará"}, {"DF", "Distrito Federal"}, {"ES", "Espírito Santo"}, {"GO", "Goiás"},
    {"MA", "Maranhão"}, {"MT", "Mato Grosso"}, {"MS", "Mato Grosso do Sul"}, {"MG", "Minas Gerais"},
    {"PA", "Pará"}, {"PB", "Paraíba"}, {"PR", "Paraná"}, {"PE", "Pernambuco"}, {"PI", "Piauí"},
    {"RJ", "Rio de Janeiro"}, {"RN", "Rio Grande do Norte"}, {"RS", "Rio Grande do Sul"},
    {"RO", "Rondônia"}, {"RR", "Roraima"}, {"SC", "Santa Catarina"}, {"SP", "São Paulo"},
    {"SE", "Sergipe"}, {"TO", "Tocantins"},
};

// Copied from the found client into the working record; the name itself is not among them.
const char *const kCamposCopiados[] = {"CLI_DOC_FIN", "CLI_LOGADOURO", "CLI_NUMERO", "CLI_COMPLEMENTO",
                                       "CLI_BAIRRO", "CLI_CEP", "CLI_CIDADE", "CLI_ESTADO"};

// The identity document (IE) goes with the rest of the previous client's
// data: kept, it printed on the next client's note. Only the town and state,
// which most clients of a shop share, are kept.
const char *const kCamposLimpos[] = {"CLI_NOME",   "CLI_DOC_FIN", "CLI_DOC_ID", "CLI_LOGADOURO", "CLI_NUMERO",
                                     "CLI_COMPLEMENTO", "CLI_BAIRRO", "CLI_CEP", "CLI_AV1",    "CLI_AV2"};

// Dereferences the main window, so it must exist before any of these steps runs.
TQuery *Clientes() { return formProgramaGerador->qClientes; }

QString ArquivoConfig()
{
    return IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("config.ini");
}

// 11 digits as 000.000.000-00, 14 as 00.000.000/0000-00.
QString Formata(const QString &d)
{
    // Any length other than 14 takes the CPF layout, so callers pass only 11 or 14 digits.
    if (d.size() == 14)
        return d.mid(0, 2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-' + d.mid(12, 2);
    return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
}

} // namespace

QStringList SiglasEstados()
{
    QStringList siglas;
    for (const auto &e : kEstados)
        siglas << QLatin1String(e[0]);
    return siglas;
}

QString EstadosPorExtenso()
{
    QStringList linhas;
    for (const auto &e : kEstados)
        linhas << QLatin1String(e[0]) + u'=' + QString::fromUtf8(e[1]);
    return linhas.join(u'\n');
}

void PreencheListaNomes(TReadOnlyQuery *busca, QComboBox *lista)
{
    try {
        busca->Close();
        busca->SetConnection(formBanco->Banco);
        // Selects only clients with a non-zero CLI_STATUS, in name order. Names are appended after
        // whatever the list already holds.
        busca->SetSQL(QStringLiteral("SELECT * FROM \"CLIENTES\" WHERE \"CLI_STATUS\" != 0 ORDER BY \"CLI_NOME\""));
        busca->Open();
        TField *nome = busca->FieldByName(QStringLiteral("CLI_NOME"));
        for (busca->First(); !busca->Eof(); busca->Next())
            lista->addItem(nome->AsString());
    } catch (const Exception &) {
        // No server, no table: the list simply stays as far as it got.
    }
}

void CopiaClienteEncontrado(TReadOnlyQuery *busca, const QString &nome)
{
    // An inactive query means the name list was never filled, so nothing is copied. The name match
    // ignores case, and no match leaves the record untouched.
    if (!busca->Active()
        || !busca->Locate(QStringLiteral("CLI_NOME"), Variant(nome), TLocateOptions{loCaseInsensitive}))
        return;
    EditaRegistroTrabalho();
    for (const char *campo : kCamposCopiados)
        Clientes()->FieldByName(QLatin1String(campo))->SetValue(busca->FieldByName(QLatin1String(campo))->Value());
}

void EditaRegistroTrabalho()
{
    TQuery *q = Clientes();
    if (!q->Active())
        q->Open();
    // When the row is already being edited or inserted, the pending changes stay as they are, so a
    // second call in a row changes nothing.
    if (q->State() == dsEdit || q->State() == dsInsert)
        return;
    // An empty table gets its first row here; otherwise the first row is edited.
    if (q->IsEmpty()) {
        q->Insert();
    } else {
        q->First();
        q->Edit();
    }
}

void LimpaRegistroTrabalho()
{
    for (const char *campo : kCamposLimpos)
        Clientes()->FieldByName(QLatin1String(campo))->Clear();
}

void VerificaDocumento(QLineEdit *campo, QLabel *status)
{
    EditaRegistroTrabalho();
    TField *doc = Clientes()->FieldByName(QStringLiteral("CLI_DOC_FIN"));
    const QString digitos = SoNumeros(campo->text());
    // The record and the field hold the bare digits first, so an empty or rejected entry stays
    // stored unformatted.
    doc->SetAsString(digitos);
    campo->setText(digitos);
    // An empty field is allowed and skips the check, which leaves the document blank.
    if (!digitos.isEmpty()) {
        const bool cnpj = digitos.size() == 14;
        if (cnpj || digitos.size() == 11) {
            // Only digit strings reach the validators, so they never throw here.
            if (cnpj ? ValidaCNPJ(digitos) : ValidaCPF(digitos)) {
                doc->SetAsString(Formata(digitos));
                campo->setText(Formata(digitos));
                status->setText(cnpj ? QStringLiteral("CNPJ") : QStringLiteral("CPF"));
            } else {
                Avisa(campo, cnpj ? QStringLiteral("CNPJ inválido. Favor verificar...")
                                  : QStringLiteral("CPF inválido. Favor verificar..."));
            }
        } else {
            Avisa(campo, QStringLiteral("Se for CPF tem que ter 11 digitos e se for CNPJ tem que ter 14 "
                                        "digitos.\rPreencha todos os digitos usando apenas números ou deixe em branco!"));
            campo->selectAll();
        }
    }
    PintaCampo(campo, false);
}

void SaiCampoCliente(QObject *campo, QComboBox *nome, QLineEdit *documento, QLabel *status, TReadOnlyQuery *busca)
{
    try {
        // Any other widget is ignored. Each branch may raise from the data layer, which the catch
        // below reports.
        if (campo == nome)
            CopiaClienteEncontrado(busca, nome->currentText());
        else if (campo == documento)
            VerificaDocumento(documento, status);
    } catch (const Exception &e) {
        ShowException(e.Message());
    }
}

bool LeConfiguracao(const QString &secao, const QString &chave, int &valor)
{
    try {
        // A missing, empty or non-numeric value makes StrToInt throw before the assignment. valor
        // then keeps what the caller had, and false is returned.
        valor = StrToInt(TIniFile(ArquivoConfig()).ReadString(secao, chave, QString()));
        return true;
    } catch (const Exception &) {
        return false;
    }
}

void GravaConfiguracao(const QString &secao, const QString &chave, int valor)
{
    try {
        TIniFile(ArquivoConfig()).WriteString(secao, chave, IntToStr(valor));
    } catch (const Exception &) {
        // A read-only program folder must not stop the user's work.
    }
}

void MostraErroTecnico(QWidget *pai, const QString &operacao, const QString &mensagem)
{
    MessageBox(pai, operacao + QStringLiteral("\r\rDados técnicos do erro: \" ") + mensagem + u'"',
               QStringLiteral("Mensagem"), MB_OK | MB_ICONERROR);
}

void Avisa(QWidget *campo, const QString &texto)
{
    // The box is parented to the field's window. The focus then returns to the field so the entry
    // can be corrected.
    MessageBox(campo->window(), texto, QStringLiteral("Mensagem"), MB_OK | MB_ICONWARNING);
    campo->setFocus();
}
