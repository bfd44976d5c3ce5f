#pragma once
// The main window: holds the connection, the datasets, the report component
// and the advertising panel for the whole run, and opens every other window.
#include "report/model/lvxReport.h"
#include <QMainWindow>

class QLabel;
class QPushButton;
class QTimer;
class TComponent;
class TDBConnection;
class TDataSource;
class TQuery;
class TWebBrowser;
class TlvxMailExport;
class TlvxReport;
class TlvxDBDataset;
class TlvxPDFExport;
class TlvxHTMLExport;
class TlvxXLSExport;
class TlvxXMLExport;
class TlvxGIFExport;
class TlvxTIFFExport;
class TlvxJPEGExport;
class TlvxBMPExport;
class TlvxRTFExport;
class TlvxODTExport;
class TlvxODSExport;
class TlvxCSVExport;
class TlvxSimpleTextExport;
class TlvxDBFExport;

class TformProgramaGerador : public QMainWindow {
public:
    explicit TformProgramaGerador(QWidget *parent = nullptr);
    ~TformProgramaGerador() override;

    // Rounds money to multiples of 0.05: cents with remainder 0 or 1 go down,
    // 2 to 4 go up; digits below the cent are dropped first, on whole cents.
    static double Round_05(double valor);

    // The show step: global strings, connection, datasets, status bar.
    void FormShow();
    // The company's short name in the status bar, as the data file has it.
    void MostraApelidoEmpresa();
    // "*** Limpar Tudo ***": empties RECEBER, CLIENTES and RECIBOS.
    void LimparTudo1Click();
    void AtualizaPropaganda();

    // The folder of the templates, with its trailing separator.
    static QString PastaRelatorios();
    // Loads a template and shows it through the report component.
    void Imprime(const QString &modelo);

    TComponent *Componentes = nullptr; // owner of the non-visual components
    TDBConnection *Conexao;
    TQuery *qEmpresa, *qClientes, *qReceber, *qRecibos, *qExecuta;
    TDataSource *dsEmpresa, *dsClientes, *dsReceber, *dsRecibos;
    // The report component the booklet and receipt windows print through,
    // and the report datasets its templates name.
    TlvxReport *LavrixProjeto;
    TlvxDBDataset *Empresa, *Receber, *Clientes, *Recibos;
    TlvxPDFExport *lvxPDFExport1;

    // ----- mail export (its format appears in the preview's export menu)
    TlvxMailExport *lvxMailExport1;

    // ----- table exports (HTML, spreadsheet through automation, spreadsheet XML)
    TlvxHTMLExport *lvxHTMLExport1;
    TlvxXLSExport *lvxXLSExport1;
    TlvxXMLExport *lvxXMLExport1;

    // ----- picture exports (their formats appear in the preview's export menu)
    TlvxGIFExport *lvxGIFExport1;
    TlvxTIFFExport *lvxTIFFExport1;
    TlvxJPEGExport *lvxJPEGExport1;
    TlvxBMPExport *lvxBMPExport1;
    TlvxRTFExport *lvxRTFExport1;
    TlvxODTExport *lvxODTExport1;
    TlvxODSExport *lvxODSExport1;
    TlvxCSVExport *lvxCSVExport1;
    TlvxSimpleTextExport *lvxSimpleTextExport1;
    TlvxDBFExport *lvxDBFExport1;

    QLabel *PainelStatus[3];
    QLabel *lb_programa, *lb_descricao;
    QPushButton *bntGerarCarne, *bntRecibo, *btnCalcularTroco, *bntConfigurar, *bntAtualizarPropaganda;
    TWebBrowser *WebBrowser1;
    QTimer *TimerIniciaPropaganda, *TimerAtualizaPropaganda;

    void AbreGeradorCarnes();
    void AbreRecibo();
    void AbreCalcularTroco();
    void AbreEmpresa();
    void AbreAjuda();
    void AbreContato();
    void AbreSobre();
    void AbrePaginaInicial();
    // "Calculadora...": the system calculator, or a message when there is none.
    void AbreCalculadora();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CriaComponentes();
    void CriaExportacaoEmail();
    void CriaExportacoesTabela();
    void CriaExportacaoImagens();
    void CriaExportacaoRTF();
    void CriaExportacoesDocumento();
    void CriaJanela();
    void ConfiguraCampos();
    void CriaRelatorio();
};

// The process's main window.
extern TformProgramaGerador *formProgramaGerador;

// The program's start-up up to its message loop: the application title, the
// main window, then the database module (which reads its settings before the
// main window's show step has set the global strings). Returns the main
// window, not yet shown; the caller owns it and formBanco.
TformProgramaGerador *IniciaPrograma();
// The end of the run: the windows, the database module's connection after
// them, then the engines' process-wide parts. What start-up left half made
// goes too.
void EncerraPrograma();
// The run after the application object is made: start-up, the message loop,
// shutdown. A failure at either end is shown in the error box, as inside
// the loop; a start-up that failed ends the run with 1.
int ExecutaPrograma();
// Qt's own texts (file dialogs, standard buttons, context menus) in
// Brazilian Portuguese, from the translations the system installs; false
// when they are not installed (the texts then stay in English).
bool CarregaTraducoesQt();
// The user's data folder ($XDG_DATA_HOME/Quiramor), where the data file
// lives whatever folder the program is started from.
QString PastaDados();
// Makes the data folder the working folder, where the connection finds
// "gerador_dados.db3" by that name; a folder without it gets one made from
// the schema beside the program.
void PreparaPastaDados();
// The process-wide parts of the report and script engines, set up once
// before the first window, and released after the last window is gone.
void IniciaMotores();
void FinalizaMotores();
