#pragma once
// The HTML export: each page's objects become an HTML 4.01 table through
// the layout matrix, with one CSS class per cell style, spans for objects
// covering several cells, pictures written as files beside the document,
// and optionally one file per page and a frameset with a page navigator.
#include "report/model/lvxPage.h"
#include "report/export/lvxImageConverter.h"
#include "report/export/lvxMatrixExportFilter.h"
#include <QStringList>
#include <functional>
#include <memory>

class TBitmap;
class TGraphic;
class TlvxIEMObject;
class TlvxIEMStyle;
class TStream;

using TlvxExportImageEvent = std::function<void(TGraphic *Image, TlvxPictureType PicType, QString &FileName)>;
using TlvxGetToolbarTemplateEvent =
    std::function<void(int CurrentPage, int TotalPages, bool Multipage, bool Navigator, QString &Template)>;
using TlvxGetNavTemplateEvent = std::function<void(const QString &ReportName, bool Multipage, bool PicsInSameFolder,
                                                   const QString &Prefix, int TotalPages, QString &Template)>;
using TlvxGetMainTemplateEvent = std::function<void(const QString &Title, const QString &FrameFolder, bool Multipage,
                                                    bool Navigator, QString &Template)>;

class TlvxHTMLExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxHTMLExport, TlvxMatrixExportFilter)
public:
    explicit TlvxHTMLExport(TComponent *AOwner = nullptr);
    ~TlvxHTMLExport() override;

    QString GetDescription() const override;
    TlvxBaseExportDialog *CreateExportDialog() override;
    bool Start() override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    // Multipage: each page a document of its own.
    void FinishPage(TlvxReportPage *Page, int Index) override;
    // The document of every page (not multipage), and the navigator.
    void Finish() override;
    void OpenResult() override;

    // Where extra files go, how documents and the frameset refer to them.
    QString FilePrefix() const;
    QString LinkPrefix() const;
    QString FramePrefix() const;
    // Text (possibly tagged) as HTML runs; Paragraph encloses it in <p>.
    static QString TextToHTML(const QString &Text, const TFont &Font, bool Paragraph);
    // Text as HTML character data or attribute value.
    static QString Escape(const QString &Text);

    // ----- options
    bool ExportPictures = true;
    bool ExportStyles = true;
    bool FixedWidth = true;
    bool PicsInSameFolder = false;
    bool Navigator = false;
    bool Multipage = false;
    bool MozillaFrames = false;
    bool AbsLinks = false;
    bool Background = false;
    bool Centered = false;
    bool EmptyLines = true;
    bool Print = false;
    TlvxPictureType PictureType = gpPNG;
    QString URLTarget;
    QStringList HTMLDocumentBegin, HTMLDocumentBody, HTMLDocumentEnd;
    bool Server = false;
    bool UseTemplates = false;
    QString PrintLink, RefreshLink, ReportPath;
    TlvxGetMainTemplateEvent OnGetMainTemplate;
    TlvxGetToolbarTemplateEvent OnGetToolbarTemplate;
    TlvxGetNavTemplateEvent OnGetNavTemplate;
    TlvxExportImageEvent OnExportImage;

protected:
    void SetupMatrix(TlvxIEMatrix &Matrix) override;
    bool AcceptsView(TlvxView *View) override;
    void ViewAdded(TlvxView *View) override;

private:
    static void Publish(TPublisher<TlvxHTMLExport> &P);
    // Published accessors of the option fields.
    template <bool TlvxHTMLExport::*F> bool GetFlag() const { return this->*F; }
    template <bool TlvxHTMLExport::*F> void SetFlag(bool Value) { this->*F = Value; }
    TlvxPictureType GetPictureType() const { return PictureType; }
    void SetPictureType(TlvxPictureType Value) { PictureType = Value; }
    const QString &GetURLTarget() const { return URLTarget; }
    void SetURLTarget(const QString &Value) { URLTarget = Value; }

    TlvxCustomIOTransport *Transport();
    TStream *OpenFile(const QString &Name);
    void CloseFile(TStream *Stream);
    void WriteLn(TStream *S, const QString &Line);
    // One HTML document from the prepared matrix. The page hook of the
    // matrix filter stays visible beside it.
    using TlvxMatrixExportFilter::WritePage;
    void WritePage(TStream *S);
    void WriteStyles(TStream *S);
    QString StyleText(int Index, const TlvxIEMStyle &Style) const;
    QString TableHead(bool PageBreak) const;
    QString WidthRow() const;
    QString CellText(TlvxIEMObject *Obj, int dx, int dy);
    QString WritePicture(TGraphic *Graphic, const QString &Name);
    QString Title() const;
    void WriteNavigator();
    void WriteFrameset();
    QString NavigatorPage() const;
    QString BaseName() const;

    TStream *Exp = nullptr;
    int FCurrentPage = 0;
    int FPicturesCount = 0;
    std::unique_ptr<TBitmap> FBackImage;
    bool FBackImageExist = false;
    TlvxCustomIOTransport *FTransport = nullptr;
};

const TEnumInfo &TlvxPictureTypeInfo();
