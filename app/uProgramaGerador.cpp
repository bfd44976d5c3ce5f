/*
 * Builds and runs the program's main window, its start-up and its shutdown. The constructor first
 * makes the non-visual components under one parentless owner: an SQLite connection, four queries
 * with their data sources, lookup fields that carry client columns into RECEBER's rows, the report
 * component with its report datasets, and the export filters. It then makes the widgets, menus,
 * status panels and advertising timers. Each non-spontaneous show connects, opens and refreshes
 * the queries and fills the status bar, while buttons and menus open modal windows. The free
 * functions fix the order of a run: data folder, engines, windows, message loop, then teardown.
 */
#include "app/uProgramaGerador.h"
#include "app/uBanco.h"
#include "app/uGeradorCarnes.h"
#include "app/uGeradorEmpresa.h"
#include "app/uModuloAjuda.h"
#include "app/uModuloCalcularTroco.h"
#include "app/uModuloContato.h"
#include "app/uModuloRecibo.h"
#include "app/uModuloSobre.h"
#include "app/uModuloVariaveisGlobais.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/data/SqlDriver.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"
#include "platform/forms/WebBrowser.h"
#include "platform/forms/WebEngineView.h"
#include "platform/os/CalcAutomation.h"
#include "platform/os/Shell.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportImage.h"
#include "report/export/lvxExportMail.h"
#include "report/export/lvxExportXLS.h"
#include "report/export/lvxExportXML.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/pdf/lvxExportPDF.h"
#include "report/runtime/lvxGraphicUtils.h"
#include "report/runtime/lvxPrinter.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include "script/vp_iinterpreter.h"
#include "report/export/lvxExportRTF.h"
#include "report/export/lvxExportCSV.h"
#include "report/export/lvxExportDBF.h"
#include "report/export/lvxExportODF.h"
#include "report/export/lvxExportText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <cmath>

// Set by IniciaPrograma and cleared both by EncerraPrograma and by the window's destructor, so it
// is null whenever no main window exists.
TformProgramaGerador *formProgramaGerador = nullptr;

namespace {

// One lookup field added to qReceber: its name, size, optional label and edit mask, and the
// CLIENTES column it shows.
struct CampoConsulta {
    const char *nome;
    int tamanho;
    const char *rotulo;
    const char *mascara;
    const char *origem; // column of CLIENTES; nullptr = same name
};

// The client columns the templates print through RECEBER's rows.
const CampoConsulta kCamposConsulta[] = {
    {"ClienteNome", 100, "Nome do Cliente", "", "CLI_NOME"},
    {"CLI_DOC_FIN", 20, "CPF/CNPJ", "", nullptr},
    {"CLI_DOC_ID", 50, "", "", nullptr},
    {"CLI_LOGADOURO", 100, "", "", nullptr},
    {"CLI_NUMERO", 20, "", "", nullptr},
    {"CLI_COMPLEMENTO", 50, "", "", nullptr},
    {"CLI_BAIRRO", 50, "", "", nullptr},
    {"CLI_CEP", 15, "", "99.999-999;0;_", nullptr},
    {"CLI_CIDADE", 100, "", "", nullptr},
    {"CLI_ESTADO", 2, "", "", nullptr},
    {"CLI_AV1", 100, "", "", nullptr},
    {"CLI_AV2", 100, "", "", nullptr},
};

// Label, display format and edit mask for one column field; an empty string leaves that property
// as the dataset made it.
struct AjusteCampo {
    const char *nome;
    const char *rotulo;
    const char *formato; // display format
    const char *mascara; // edit mask
};

const AjusteCampo kAjustesClientes[] = {
    {"CLI_CODIGO", "Código", "0000", ""},
    {"CLI_NASCIMENTO", "", "", "!99/99/0000;1;_"},
    {"CLI_TELEFONE", "", "", "(99) 999999999;0;_"},
    {"CLI_FAX", "", "", "(99) 999999999;0;_"},
    {"CLI_CELULAR", "", "", "(99) 999999999;0;_"},
    {"CLI_GRUPO", "Grupo", "", ""},
    {"CLI_SALARIO", "", "#,##0.00", ""},
    {"CLI_LIMITE", "", "#,##0.00", ""},
    {"CLI_CEP", "", "", "99999-999;0;_"},
};

const AjusteCampo kAjustesReceber[] = {
    {"REC_CONTA", "Conta", "", ""},
    {"REC_PARCELA", "Parc.", "", ""},
    {"REC_DOCUMENTO", "Documento", "", ""},
    {"REC_DT_EMISSAO", "Dt. Emissão", "", ""},
    {"REC_HR_EMISSAO", "Hr. Emissão", "", ""},
    {"REC_DT_VENCIMENTO", "Dt. Vencimento", "", ""},
    {"REC_DT_RECEBIMENTO", "", "", "99/99/9999;1;_"},
    {"REC_VR_CUSTO", "", "#,##0.00", ""},
    {"REC_VR_TOTAL", "Vr. Total", "#,##0.00", ""},
    {"REC_VR_RECEBIDO", "", "#,##0.00", ""},
    {"REC_COMISSAO", "", "#,##0.00", ""},
};

const AjusteCampo kAjustesRecibos[] = {
    {"RECIBO_NUMERO", "Número", "", ""},
    {"RECIBO_VALOR", "", "#,##0.00", ""},
};

// Applies each entry to the dataset's field of that name; a name the dataset lacks is skipped
// without error, and within an entry only the non-empty strings are applied.
template <size_t N>
void Ajusta(TDataSet *ds, const AjusteCampo (&ajustes)[N])
{
    for (const AjusteCampo &a : ajustes) {
        TField *f = ds->FindField(QLatin1String(a.nome));
        if (!f)
            continue;
        if (*a.rotulo)
            f->SetDisplayLabel(QString::fromUtf8(a.rotulo));
        if (*a.formato)
            f->SetDisplayFormat(QString::fromUtf8(a.formato));
        if (*a.mascara)
            f->SetEditMask(QString::fromUtf8(a.mascara));
    }
}

// A push button with a 48-pixel minimum height, named after its member so it can be found by
// object name.
QPushButton *Botao(QWidget *pai, const char *nome, const QString &texto)
{
    auto *b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setMinimumHeight(48);
    return b;
}

} // namespace

TformProgramaGerador::TformProgramaGerador(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("formProgramaGerador"));
    // A window that cannot be made frees the components it made so far:
    // they are not its widgets' children.
    TScopeGuard solta([this] { delete Componentes; });
    CriaComponentes();
    CriaJanela();
    // Reached only when both steps succeed; from here only the destructor frees the components.
    solta.Dismiss();
}

TformProgramaGerador::~TformProgramaGerador()
{
    // The datasets close and the connection disconnects before the
    // process-wide layers go away.
    delete Componentes;
    // EncerraPrograma nulls the global before deleting, so this clears it only when the window is
    // deleted some other way.
    if (formProgramaGerador == this)
        formProgramaGerador = nullptr;
}

void TformProgramaGerador::CriaComponentes()
{
    // Parentless, so no widget frees it: only the destructor or the constructor's guard does.
    Componentes = new TComponent(nullptr);
    // Templates name the main window's datasets as "formProgramaGerador.<name>".
    Componentes->SetName(QStringLiteral("formProgramaGerador"));
    RegisterGlobalComponent(Componentes);
    Conexao = new TDBConnection(Componentes);
    Conexao->SetName(QStringLiteral("Conexao"));
    Conexao->SetProtocol(QStringLiteral("sqlite-3"));
    // A bare file name, resolved against the working folder, which PreparaPastaDados makes the
    // data folder.
    Conexao->SetDatabase(QStringLiteral("gerador_dados.db3"));
    Conexao->SetPort(0);
    Conexao->SetAutoCommit(true);

    // Each query is owned by Componentes and bound to the one connection; none is opened here, the
    // show step does that.
    auto consulta = [this](const char *nome, const char *sql) {
        auto *q = new TQuery(Componentes);
        q->SetName(QLatin1String(nome));
        q->SetConnection(Conexao);
        q->SetSQL(QLatin1String(sql));
        return q;
    };
    qEmpresa = consulta("qEmpresa", "SELECT * FROM EMPRESA");
    qClientes = consulta("qClientes", "SELECT * FROM CLIENTES");
    qReceber = consulta("qReceber", "SELECT * FROM RECEBER ORDER BY REC_CODIGO ASC");
    qRecibos = consulta("qRecibos", "SELECT * FROM RECIBOS ORDER BY RECIBO_CODIGO DESC");
    qExecuta = consulta("qExecuta", "");

    auto fonte = [this](const char *nome, TQuery *q) {
        auto *ds = new TDataSource(Componentes);
        ds->SetName(QLatin1String(nome));
        ds->SetDataSet(q);
        return ds;
    };
    dsEmpresa = fonte("dsEmpresa", qEmpresa);
    dsClientes = fonte("dsClientes", qClientes);
    dsReceber = fonte("dsReceber", qReceber);
    dsRecibos = fonte("dsRecibos", qRecibos);

    // Each pass adds a lookup field to qReceber: for a row with REC_CLIENTE = 7, the field shows
    // the value from the CLIENTES row whose CLI_CODIGO is 7. ClienteNome reads CLI_NOME, and every
    // other entry reads the column of its own name.
    for (const CampoConsulta &c : kCamposConsulta) {
        auto *f = new TWideStringField(Componentes);
        f->SetFieldName(QLatin1String(c.nome));
        f->SetFieldKind(fkLookup);
        f->SetSize(c.tamanho);
        if (*c.rotulo)
            f->SetDisplayLabel(QString::fromUtf8(c.rotulo));
        if (*c.mascara)
            f->SetEditMask(QLatin1String(c.mascara));
        f->SetLookupDataSet(qClientes);
        f->SetKeyFields(QStringLiteral("REC_CLIENTE"));
        f->SetLookupKeyFields(QStringLiteral("CLI_CODIGO"));
        f->SetLookupResultField(QLatin1String(c.origem ? c.origem : c.nome));
        f->SetDataSet(qReceber);
    }
    // Column fields are made anew at each open; dress them each time.
    qClientes->SetAfterOpen([](TDataSet *ds) { Ajusta(ds, kAjustesClientes); });
    qReceber->SetAfterOpen([](TDataSet *ds) { Ajusta(ds, kAjustesReceber); });
    qRecibos->SetAfterOpen([](TDataSet *ds) { Ajusta(ds, kAjustesRecibos); });

    // The report datasets wrap the data sources made above, so the report part must come after
    // them.
    CriaRelatorio();
    CriaExportacaoEmail();
    CriaExportacoesTabela();
    CriaExportacaoImagens();
    CriaExportacaoRTF();
    CriaExportacoesDocumento();
}

void TformProgramaGerador::CriaRelatorio()
{
    LavrixProjeto = new TlvxReport(Componentes);
    LavrixProjeto->SetName(QStringLiteral("LavrixProjeto"));
    LavrixProjeto->IniFile = QStringLiteral("\\Software\\Corvane");
    LavrixProjeto->PreviewOptions()->SetButtons(TlvxPreviewButtons{
        pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, pbEdit, pbNavigator,
        pbExportQuick});
    LavrixProjeto->PreviewOptions()->SetZoom(1.0);
    LavrixProjeto->PrintOptions()->SetPrinter(QStringLiteral("Padrão"));
    LavrixProjeto->SetScriptLanguage(QStringLiteral("PascalScript"));

    // Each joins the process-wide dataset list as it is made, which is how
    // a template's dataset entries find it by user name.
    auto relatorioDados = [this](const char *nome, TDataSource *fonte) {
        auto *d = new TlvxDBDataset(Componentes);
        d->SetName(QLatin1String(nome));
        d->SetUserName(QLatin1String(nome));
        d->SetCloseDataSource(false);
        d->SetDataSource(fonte);
        return d;
    };
    Empresa = relatorioDados("Empresa", dsEmpresa);
    Receber = relatorioDados("Receber", dsReceber);
    Clientes = relatorioDados("Clientes", dsClientes);
    Recibos = relatorioDados("Recibos", dsRecibos);

    // One PDF filter with fixed settings: image quality 95, embedded font subsets, the four
    // protection flags listed, and no outline or background.
    lvxPDFExport1 = new TlvxPDFExport(Componentes);
    lvxPDFExport1->SetName(QStringLiteral("lvxPDFExport1"));
    lvxPDFExport1->SetUseFileCache(true);
    lvxPDFExport1->SetShowProgress(true);
    lvxPDFExport1->SetOverwritePrompt(false);
    lvxPDFExport1->SetDataOnly(false);
    lvxPDFExport1->SetOpenAfterExport(false);
    lvxPDFExport1->SetPrintOptimized(false);
    lvxPDFExport1->SetOutline(false);
    lvxPDFExport1->SetBackground(false);
    lvxPDFExport1->SetHTMLTags(true);
    lvxPDFExport1->SetQuality(95);
    lvxPDFExport1->SetTransparency(false);
    lvxPDFExport1->SetAuthor(QStringLiteral("Lavrix"));
    lvxPDFExport1->SetSubject(QStringLiteral("Lavrix PDF export"));
    lvxPDFExport1->SetProtectionFlags(TlvxPDFEncBits{ePrint, eModify, eCopy, eAnnot});
    lvxPDFExport1->SetPdfA(false);
    lvxPDFExport1->SetPDFStandard(psNone);
    lvxPDFExport1->SetPDFVersion(pv17);
    // A bill sent to a customer must read the same in any viewer: the fonts
    // travel with it, as subsets of the glyphs used.
    lvxPDFExport1->SetEmbeddedFonts(true);
}

// ----- mail export
void TformProgramaGerador::CriaExportacaoEmail()
{
    // Made with the window, so it registers and the preview offers e-mail.
    lvxMailExport1 = new TlvxMailExport(Componentes);
    lvxMailExport1->SetName(QStringLiteral("lvxMailExport1"));
    lvxMailExport1->SetUseFileCache(true);
    lvxMailExport1->SetShowProgress(true);
    lvxMailExport1->SetOverwritePrompt(false);
    lvxMailExport1->SetDataOnly(false);
    lvxMailExport1->ShowExportDialog = true;
    lvxMailExport1->SmtpPort = 25;
    lvxMailExport1->UseIniFile = true;
    lvxMailExport1->TimeOut = 60;
    lvxMailExport1->UseMAPI = SMTP;
}

// ----- table exports: the preview's export menu lists every filter made here.
void TformProgramaGerador::CriaExportacoesTabela()
{
    lvxHTMLExport1 = new TlvxHTMLExport(Componentes);
    lvxHTMLExport1->SetName(QStringLiteral("lvxHTMLExport1"));
    lvxHTMLExport1->FixedWidth = true;
    lvxHTMLExport1->Background = false;
    lvxHTMLExport1->Centered = false;
    lvxHTMLExport1->EmptyLines = true;
    lvxHTMLExport1->Print = false;
    lvxHTMLExport1->PictureType = gpPNG;

    // The spreadsheet application's automation server on this platform.
    RegisterCalcAutomationProvider();
    lvxXLSExport1 = new TlvxXLSExport(Componentes);
    lvxXLSExport1->SetName(QStringLiteral("lvxXLSExport1"));
    lvxXLSExport1->ExportEMF = true;
    lvxXLSExport1->AsText = false;
    lvxXLSExport1->Background = true;
    lvxXLSExport1->FastExport = true;
    lvxXLSExport1->PageBreaks = true;
    lvxXLSExport1->EmptyLines = true;

    lvxXMLExport1 = new TlvxXMLExport(Componentes);
    lvxXMLExport1->SetName(QStringLiteral("lvxXMLExport1"));
    lvxXMLExport1->SetBackground(true);
    lvxXMLExport1->SetCreator(QStringLiteral("Lavrix"));
    lvxXMLExport1->SetEmptyLines(true);
    lvxXMLExport1->SetRowsCount(0);
    lvxXMLExport1->SetSplit(ssNotSplit);
}

// ----- picture exports
void TformProgramaGerador::CriaExportacaoImagens()
{
    // Made with the window, so each registers and the preview offers its
    // format; they keep their own defaults beyond the common settings.
    auto comum = [](TlvxCustomExportFilter *f, const char *nome) {
        f->SetName(QLatin1String(nome));
        f->SetUseFileCache(true);
        f->SetShowProgress(true);
        f->SetOverwritePrompt(false);
        f->SetDataOnly(false);
    };
    lvxGIFExport1 = new TlvxGIFExport(Componentes);
    comum(lvxGIFExport1, "lvxGIFExport1");
    lvxTIFFExport1 = new TlvxTIFFExport(Componentes);
    comum(lvxTIFFExport1, "lvxTIFFExport1");
    lvxJPEGExport1 = new TlvxJPEGExport(Componentes);
    comum(lvxJPEGExport1, "lvxJPEGExport1");
    lvxBMPExport1 = new TlvxBMPExport(Componentes);
    comum(lvxBMPExport1, "lvxBMPExport1");
}

// ----- document export: RTF, listed in the preview's export menu like the tables.
void TformProgramaGerador::CriaExportacaoRTF()
{
    lvxRTFExport1 = new TlvxRTFExport(Componentes);
    lvxRTFExport1->SetName(QStringLiteral("lvxRTFExport1"));
    lvxRTFExport1->SetPictureType(gpPNG);
    lvxRTFExport1->SetWysiwyg(true);
    lvxRTFExport1->SetCreator(QStringLiteral("Lavrix"));
    lvxRTFExport1->SetHeaderFooterMode(hfText);
    lvxRTFExport1->SetAutoSize(false);
}

// ----- document and data exports, listed in the preview's export menu too.
void TformProgramaGerador::CriaExportacoesDocumento()
{
    lvxODTExport1 = new TlvxODTExport(Componentes);
    lvxODSExport1 = new TlvxODSExport(Componentes);
    lvxODTExport1->SetName(QStringLiteral("lvxODTExport1"));
    lvxODSExport1->SetName(QStringLiteral("lvxODSExport1"));
    // The two open-document filters share one base class, so one loop sets their common options.
    for (TlvxODFExport *odf : {static_cast<TlvxODFExport *>(lvxODTExport1), static_cast<TlvxODFExport *>(lvxODSExport1)}) {
        odf->SetPictureType(gpPNG);
        odf->SetBackground(true);
        odf->SetCreator(QStringLiteral("Lavrix"));
        odf->SetSingleSheet(false);
        odf->SetLanguage(QStringLiteral("en"));
    }

    lvxCSVExport1 = new TlvxCSVExport(Componentes);
    lvxCSVExport1->SetName(QStringLiteral("lvxCSVExport1"));
    lvxCSVExport1->SetSeparator(QStringLiteral(";"));
    lvxCSVExport1->SetOEMCodepage(false);
    lvxCSVExport1->SetUTF8(false);
    lvxCSVExport1->SetNoSysSymbols(true);
    lvxCSVExport1->SetForcedQuotes(false);

    lvxSimpleTextExport1 = new TlvxSimpleTextExport(Componentes);
    lvxSimpleTextExport1->SetName(QStringLiteral("lvxSimpleTextExport1"));
    lvxSimpleTextExport1->SetFrames(false);
    lvxSimpleTextExport1->SetEmptyLines(false);
    lvxSimpleTextExport1->SetOEMCodepage(false);
    lvxSimpleTextExport1->SetDeleteEmptyColumns(true);

    lvxDBFExport1 = new TlvxDBFExport(Componentes);
    lvxDBFExport1->SetName(QStringLiteral("lvxDBFExport1"));
    lvxDBFExport1->SetOEMCodepage(false);

    // Only these five get the common filter settings here; the HTML, spreadsheet, XML and RTF
    // filters keep their own defaults for them.
    for (TlvxCustomExportFilter *f : std::initializer_list<TlvxCustomExportFilter *>{
             lvxODTExport1, lvxODSExport1, lvxCSVExport1, lvxSimpleTextExport1, lvxDBFExport1}) {
        f->SetUseFileCache(true);
        f->SetShowProgress(true);
        f->SetOverwritePrompt(false);
        f->SetDataOnly(false);
    }
}

void TformProgramaGerador::CriaJanela()
{
    setWindowTitle(QStringLiteral(".:: Quiramor ::. ") + QLatin1String(kSiteFabricante)
                   + QStringLiteral(" - Fone: ") + QLatin1String(kTelefoneFabricante));
    // No maximize button; together with the fixed size set at the end, the window cannot be
    // resized.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    lb_programa = new QLabel(QStringLiteral("Quiramor 1.0"), central);
    lb_programa->setObjectName(QStringLiteral("lb_programa"));
    QFont negrito = lb_programa->font();
    negrito.setBold(true);
    negrito.setPointSize(negrito.pointSize() + 6);
    lb_programa->setFont(negrito);
    lb_descricao = new QLabel(QStringLiteral("Programa GRATUITO para emissão de Carnês, Promissórias, "
                                             "Duplicatas e Recibos de Pagamento."),
                              central);
    lb_descricao->setObjectName(QStringLiteral("lb_descricao"));
    layout->addWidget(lb_programa);
    layout->addWidget(lb_descricao);

    auto *botoes = new QHBoxLayout;
    bntGerarCarne = Botao(central, "bntGerarCarne", QStringLiteral("Gerar Carnê"));
    bntRecibo = Botao(central, "bntRecibo", QStringLiteral("Gerar Recibo"));
    btnCalcularTroco = Botao(central, "btnCalcularTroco", QStringLiteral("Calcular Troco"));
    bntConfigurar = Botao(central, "bntConfigurar", QStringLiteral("Configurar"));
    // Kept hidden and out of the layout; its click would reload the advertising page, the same as
    // the timers.
    bntAtualizarPropaganda = Botao(central, "bntAtualizarPropaganda", QString());
    bntAtualizarPropaganda->hide();
    for (QPushButton *b : {bntGerarCarne, bntRecibo, btnCalcularTroco, bntConfigurar})
        botoes->addWidget(b);
    layout->addLayout(botoes);
    // Tab moves through the four visible buttons from left to right.
    setTabOrder(bntGerarCarne, bntRecibo);
    setTabOrder(bntRecibo, btnCalcularTroco);
    setTabOrder(btnCalcularTroco, bntConfigurar);
    // The buttons and the menu items below call the same Abre* methods, so each window opens the
    // same way from either.
    connect(bntGerarCarne, &QPushButton::clicked, this, GuardSlot([this] { AbreGeradorCarnes(); }));
    connect(bntRecibo, &QPushButton::clicked, this, GuardSlot([this] { AbreRecibo(); }));
    connect(btnCalcularTroco, &QPushButton::clicked, this, GuardSlot([this] { AbreCalcularTroco(); }));
    connect(bntConfigurar, &QPushButton::clicked, this, GuardSlot([this] { AbreEmpresa(); }));
    connect(bntAtualizarPropaganda, &QPushButton::clicked, this, GuardSlot([this] { AtualizaPropaganda(); }));

    WebBrowser1 = new TWebBrowser(central);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Fixed at 631 by 150 pixels and centred, so the advertising page always gets the same area.
    WebBrowser1->setFixedSize(631, 150);
    // Failures are silent: an unreachable page leaves the panel blank.
    WebBrowser1->SetBlankOnFailure(true);
    layout->addWidget(WebBrowser1, 0, Qt::AlignHCenter);
    setCentralWidget(central);

    QMenu *documentos = menuBar()->addMenu(QStringLiteral("Documentos"));
    documentos->addAction(QStringLiteral("Carnê / Promissória / Duplicata..."), this, GuardSlot([this] { AbreGeradorCarnes(); }));
    documentos->addAction(QStringLiteral("Recibo de Pagamento..."), this, GuardSlot([this] { AbreRecibo(); }));
    documentos->addSeparator();
    documentos->addAction(QStringLiteral("Sair"), this, GuardSlot([this] { close(); }));
    QMenu *ferramentas = menuBar()->addMenu(QStringLiteral("Ferramentas"));
    ferramentas->addAction(QStringLiteral("Configurações..."), this, GuardSlot([this] { AbreEmpresa(); }));
    ferramentas->addAction(QStringLiteral("Calculadora..."), this, GuardSlot([this] { AbreCalculadora(); }));
    // Never shown to the user: a maintenance action.
    auto *limpar = new QAction(QStringLiteral("*** Limpar Tudo ***"), this);
    limpar->setObjectName(QStringLiteral("LimparTudo1"));
    limpar->setVisible(false);
    connect(limpar, &QAction::triggered, this, GuardSlot([this] { LimparTudo1Click(); }));
    ferramentas->addAction(limpar);
    QMenu *ajuda = menuBar()->addMenu(QStringLiteral("Ajuda?"));
    ajuda->addAction(QStringLiteral("Índice de Ajuda..."), this, GuardSlot([this] { AbreAjuda(); }));
    ajuda->addAction(QStringLiteral("Página Inicial do Programa..."), this, GuardSlot([this] { AbrePaginaInicial(); }));
    ajuda->addAction(QStringLiteral("Dúvidas/Sugestões/Críticas/Elogios..."), this, GuardSlot([this] { AbreContato(); }));
    ajuda->addAction(QStringLiteral("Sobre o Programa..."), this, GuardSlot([this] { AbreSobre(); }));

    // Panel 0 holds the program label, panel 1 the company's short name and panel 2 the long date;
    // the show step fills the last two.
    static const int larguras[3] = {150, 200, 350};
    for (int i = 0; i < 3; ++i) {
        PainelStatus[i] = new QLabel(this);
        PainelStatus[i]->setFixedWidth(larguras[i]);
        PainelStatus[i]->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(PainelStatus[i]);
    }
    PainelStatus[0]->setText(QStringLiteral("Quiramor 1.0"));

    // The first timer fires once after a second and stops itself, while the second fires every 30
    // seconds, so the page loads at about 1 s, then at 30 s, 60 s and so on.
    TimerIniciaPropaganda = new QTimer(this);
    TimerIniciaPropaganda->setInterval(1000);
    connect(TimerIniciaPropaganda, &QTimer::timeout, this, GuardSlot([this] {
        TimerIniciaPropaganda->stop();
        AtualizaPropaganda();
    }));
    TimerAtualizaPropaganda = new QTimer(this);
    TimerAtualizaPropaganda->setInterval(30000);
    connect(TimerAtualizaPropaganda, &QTimer::timeout, this, GuardSlot([this] { AtualizaPropaganda(); }));
    TimerIniciaPropaganda->start();
    TimerAtualizaPropaganda->start();

    adjustSize();
    // The layout's preferred size, but never smaller than 700 by 380: a hint of 640 by 400 gives a
    // 700 by 400 window.
    setFixedSize(sizeHint().expandedTo(QSize(700, 380)));
    // Centred on the part of the primary screen left free by panels; with no screen, the window
    // stays where Qt puts it.
    if (QScreen *tela = QApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

double TformProgramaGerador::Round_05(double valor)
{
    // Zero, negatives and NaN come back unchanged, since every comparison with NaN is false.
    if (!(valor > 0))
        return valor;
    // Whole cents: x*100 in binary lands just below an exact cent about once
    // in a hundred (0.57 * 100 = 56.999...), so allow for that before
    // dropping the digits below the cent.
    const double c = valor * 100 + 1e-6;
    // Values whose cents would not fit a signed 64-bit integer, infinity included, are returned
    // unchanged rather than cast.
    if (!(c < 9.2e18))
        return valor;
    int64_t centavos = static_cast<int64_t>(std::trunc(c));
    // Remainders 2, 3 and 4 are pushed past the next multiple of five, and the line below cuts
    // back down. For example, 58 cents becomes 61, then 60, and 56 cents has remainder 1 and
    // becomes 55. The value 0.57 arrives as 57.000001 cents, truncates to 57, and ends as 0.60.
    if (centavos % 5 >= 2)
        centavos += 3;
    centavos = centavos / 5 * 5;
    return static_cast<double>(centavos) / 100;
}

void TformProgramaGerador::showEvent(QShowEvent *event)
{
    // Inside Guarded, like the program's other entry points, so a failure in the show step goes
    // through the same handling.
    Guarded([&] {
        QMainWindow::showEvent(event);
        // Only shows the program itself asks for run the show step; a spontaneous one from the
        // window system, such as a restore from minimized, does not reload the data.
        if (!event->spontaneous())
            FormShow();
    });
}

void TformProgramaGerador::FormShow()
{
    // The global strings are set only on the first show, while NomePrograma is still empty; later
    // shows keep them.
    if (NomePrograma.isEmpty()) {
        NomePrograma = QStringLiteral("Quiramor");
        VersaoPrograma = QStringLiteral("1.0");
        ExecutavelPrograma = QStringLiteral("Quiramor.exe");
        ArquivoDados = QStringLiteral("gerador_dados.db3");
    }
    try {
        // Any Exception from connecting, opening or refreshing skips the rest of the step and is
        // shown in a message, so the status panels keep their old text.
        Conexao->Connect();
        for (TQuery *q : {qEmpresa, qReceber, qClientes, qRecibos})
            q->Open();
        for (TQuery *q : {qEmpresa, qReceber, qClientes, qRecibos})
            q->Refresh();
        TFormatSettings &fs = FormatSettings();
        // The short date format becomes the long, written-out form just for the status panel's
        // date, then goes back to day/month/year for the rest of the program.
        fs.ShortDateFormat = QStringLiteral("dddd\", \"dd\" de \"mmmm\" de \"yyyy");
        PainelStatus[2]->setText(DateToStr(Date()));
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        MostraApelidoEmpresa();
    } catch (const Exception &e) {
        ShowException(e.Message());
    }
}

void TformProgramaGerador::MostraApelidoEmpresa()
{
    // Empty when EMPRESA has no row; otherwise the value from the query's current row.
    PainelStatus[1]->setText(qEmpresa->IsEmpty() ? QString()
                                                 : qEmpresa->FieldByName(QStringLiteral("EMP_APELIDO"))->AsString());
}

void TformProgramaGerador::LimparTudo1Click()
{
    try {
        // One query on the stack, reused for each statement and freed at return.
        TQuery consulta;
        consulta.SetConnection(Conexao);
        // RECEBER is emptied first, before the clients its rows refer to; with autocommit on, a
        // failure midway leaves the tables already emptied empty.
        for (const char *sql : {"DELETE FROM RECEBER", "DELETE FROM CLIENTES", "DELETE FROM RECIBOS"}) {
            consulta.Close();
            consulta.SetSQL(QLatin1String(sql));
            consulta.ExecSQL();
        }
    } catch (const Exception &e) {
        ShowException(e.Message());
        return;
    }
    // The show step reloads the datasets and the status bar, so the window reflects the emptied
    // tables.
    FormShow();
    ShowMessage(QStringLiteral("Dados apagados com sucesso!"));
}

void TformProgramaGerador::AtualizaPropaganda()
{
    // Called at each timer tick, so the page is loaded again each time; an unreachable page only
    // blanks the panel.
    WebBrowser1->Navigate(EnderecoPublicidade());
}

QString TformProgramaGerador::PastaRelatorios()
{
    // Built from the program's folder, not the data folder, so templates are looked up beside the
    // program.
    return IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("relatorios/gerador/");
}

void TformProgramaGerador::Imprime(const QString &modelo)
{
    // Cleared first, so each print starts from an empty report before the template loads.
    LavrixProjeto->Clear();
    LavrixProjeto->LoadFromFile(PastaRelatorios() + modelo);
    LavrixProjeto->ShowReport(true);
}

// The window lives on the stack with this window as parent and is destroyed when this returns,
// after ShowModal.
template <typename Janela>
static void AbreModal(QWidget *pai)
{
    Janela janela(pai);
    janela.ShowModal();
}

void TformProgramaGerador::AbreGeradorCarnes() { AbreModal<TformGeradorCarnes>(this); }
void TformProgramaGerador::AbreRecibo() { AbreModal<TformModuloRecibo>(this); }
void TformProgramaGerador::AbreCalcularTroco() { AbreModal<TformModuloCalcularTroco>(this); }
void TformProgramaGerador::AbreEmpresa() { AbreModal<TformGeradorEmpresa>(this); }
void TformProgramaGerador::AbreAjuda() { AbreModal<TformModuloAjuda>(this); }
void TformProgramaGerador::AbreContato() { AbreModal<TformModuloContato>(this); }
void TformProgramaGerador::AbreSobre() { AbreModal<TformModuloSobre>(this); }
void TformProgramaGerador::AbreCalculadora()
{
    // The system's calculator; where none is installed the user is told
    // instead of the menu doing nothing.
    if (!StartCalculator())
        MessageBox(this,
                   QStringLiteral("Nenhuma calculadora foi encontrada neste computador.\r\rInstale uma (por exemplo, "
                                  "gnome-calculator ou kcalc) ou use a janela \"Calcular Troco\"."),
                   QStringLiteral("Mensagem"), MB_OK | MB_ICONINFORMATION);
}

void TformProgramaGerador::AbrePaginaInicial() { ShellOpen(EnderecoPaginaInicial()); }

void IniciaMotores()
{
    // In the engines' order: the string table and the shared text drawer,
    // then the script binding modules, then the report runtime and the model
    // under it (its dataset list, global variables, the class names templates
    // may use, the engine and preview makers). Every
    // report made afterwards takes the binding modules registered by now.
    lvxResources();
    lvxGlobalDrawText();
    vpRegisterBindingModules(nullptr, nullptr);
    lvxRuntimeStartup();
}

void FinalizaMotores()
{
    // Runs once every window, and with it every report and report dataset,
    // is gone; the text drawer is freed at exit.
    lvxRuntimeShutdown();
    lvxSetInstalledPrinters(nullptr);
    lvxFreeResources();
}

TformProgramaGerador *IniciaPrograma()
{
    // Engines first: the constructor below makes the report component and the export filters,
    // which need them in place.
    IniciaMotores();
    QApplication::setApplicationName(QStringLiteral("ZI Duzira"));
    UseWebEngineViews();
    formProgramaGerador = new TformProgramaGerador;
    // If this throws, the main window already made is still freed by EncerraPrograma, which
    // ExecutaPrograma always runs.
    formBanco = new TformBanco(nullptr);
    return formProgramaGerador;
}

void EncerraPrograma()
{
    // std::exchange nulls each global before its delete, so the destructor's check finds it
    // already null, and a second call deletes nothing.
    delete std::exchange(formProgramaGerador, nullptr);
    delete std::exchange(formBanco, nullptr);
    FinalizaMotores();
}

int ExecutaPrograma()
{
    // Stays 1 when start-up fails; otherwise the message loop's exit code is returned.
    int resultado = 1;
    if (Guarded([] { IniciaPrograma()->show(); }))
        resultado = QApplication::exec();
    // Shutdown runs whether start-up worked or not, so a half-made start-up is still torn down.
    Guarded(EncerraPrograma);
    return resultado;
}

QString PastaDados()
{
    // The generic data location plus a program subfolder; nothing is created here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quiramor");
}

void PreparaPastaDados()
{
    const QString pasta = PastaDados();
    // mkpath also succeeds when the folder already exists; it fails only when the folder cannot be
    // made.
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta de dados \"") + pasta + u'"');
    const QString arquivo = pasta + QStringLiteral("/gerador_dados.db3");
    // The schema is read only when the data file is missing; an existing file is used as it is,
    // whatever its tables.
    if (!QFile::exists(arquivo)) {
        QFile esquema(IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("gerador_dados.sql"));
        if (!esquema.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Não foi possível ler o esquema do banco de dados \"")
                              + esquema.fileName() + u'"');
        // The schema file's bytes are read as UTF-8 and passed whole to CreateSqliteDatabase.
        CreateSqliteDatabase(arquivo, QString::fromUtf8(esquema.readAll()));
    }
    // Changed last, so a failure above leaves the working folder as it was.
    QDir::setCurrent(pasta);
}

bool CarregaTraducoesQt()
{
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    // The default locale is set on every call, even when the translator is already installed.
    QLocale::setDefault(brasil);
    // Made once for the whole run: the application keeps a pointer to it.
    static QTranslator *traducao = nullptr;
    // A second call after a successful load returns at once; after a failed load the pointer is
    // still null, so the next call tries again.
    if (traducao)
        return true;
    // Parented to qApp, so the application frees it when it is destroyed.
    auto *t = new QTranslator(qApp);
    // Looks in Qt's translations folder for a qtbase_ file named after the Brazilian locale.
    if (!t->load(brasil, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that found no file is deleted rather than installed.
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    traducao = t;
    return true;
}
