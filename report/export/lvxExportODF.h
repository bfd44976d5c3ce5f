#pragma once
// The OpenDocument exports: the prepared pages as a spreadsheet (.ods) or a
// text document (.odt). Every page's objects go into the layout matrix; the
// grid becomes one table per page, or one table for the whole report, in a
// ZIP package with styles, metadata, a thumbnail and the pictures.
#include "report/model/lvxPage.h"
#include "report/export/lvxMatrixExportFilter.h"
#include "report/export/lvxImageConverter.h"
#include "platform/core/TypInfo.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TBitmap;
class TlvxIEMObject;
class TlvxIEMStyle;
class TlvxXMLItem;
class TStream;

// The character style of a run of tagged text.
struct TSpanStyle {
    TColor Color = 0;
    TFontStyles Style;
    QString Name;
};

class TlvxODFExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxODFExport, TlvxMatrixExportFilter)
public:
    explicit TlvxODFExport(TComponent *AOwner = nullptr);
    ~TlvxODFExport() override;

    QString GetDescription() const override { return QString(); }
    TlvxBaseExportDialog *CreateExportDialog() override;
    bool Start() override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    void FinishPage(TlvxReportPage *Page, int Index) override;

    // The steps of turning a text line into element text.
    static QString TextEscape(const QString &Text);
    static QString ProcessSpaces(const QString &Text);
    static QString ProcessTabs(const QString &Text);
    static QString ProcessControlSymbols(const QString &Text);
    // All four steps, in order.
    static QString ConvertText(const QString &Text);
    // The value of a number cell's line: sign, digits and "." for the
    // decimal separator (the process's or the display format's).
    static QString NumberValue(const QString &Line, const QString &FormatDecimalSeparator);
    // The decimal places and grouping of a display format string.
    static void NumberStyleOf(const QString &Format, int &DecimalPlaces, bool &Grouping);

    const QString &ExportType() const { return FExportType; }
    bool ExportPageBreaks() const { return FExportPageBreaks; }
    void SetExportPageBreaks(bool Value) { FExportPageBreaks = Value; }
    bool ExportStyles() const { return FExportStyles; }
    void SetExportStyles(bool Value) { FExportStyles = Value; }
    bool Wysiwyg() const { return FWysiwyg; }
    void SetWysiwyg(bool Value) { FWysiwyg = Value; }
    bool Background() const { return FBackground; }
    void SetBackground(bool Value) { FBackground = Value; }
    const QString &Creator() const { return FCreator; }
    void SetCreator(const QString &Value) { FCreator = Value; }
    bool EmptyLines() const { return FEmptyLines; }
    void SetEmptyLines(bool Value) { FEmptyLines = Value; }
    bool SingleSheet() const { return FSingleSheet; }
    void SetSingleSheet(bool Value) { FSingleSheet = Value; }
    const QString &Language() const { return FLanguage; }
    void SetLanguage(const QString &Value) { FLanguage = Value; }
    TlvxPictureType PictureType() const { return FPictureType; }
    void SetPictureType(TlvxPictureType Value) { FPictureType = Value; }

protected:
    void SetupMatrix(TlvxIEMatrix &Matrix) override;
    bool AcceptsView(TlvxView *View) override;
    void ViewAdded(TlvxView *View) override;
    // The package; the progress window shows while it is written.
    void WriteDocument(TStream *Out) override;
    void FreeState() override;

    QString FExportType;

private:
    static void Publish(TPublisher<TlvxODFExport> &P);
    bool IsText() const { return FExportType == QLatin1String("text"); }
    // Writes one package member as a file of the temporary container.
    template <class F> void WriteMember(const QString &Name, F Write);
    void WriteThumbnail();
    void WriteMeta();
    void WriteManifest();
    void WriteStyles();
    QString JoinedText(bool Header);
    int LayoutIndex(int PageIndex);
    // The content document.
    void WriteContent();
    void WriteAutomaticStyles(TlvxXMLItem *Styles);
    // The cell style of matrix style Index under Name, showing values
    // through the data style DataStyle when one is given.
    void WriteCellStyle(TlvxXMLItem *Styles, int Index, const QString &Name, const QString &DataStyle);
    void WriteNumberStyle(TlvxXMLItem *Styles, const QString &Name, const TlvxIEMStyle *Style, const QString &Prefix,
                          const QString &Suffix);
    // The cell style of matrix style Index whose number shows with a text
    // before or after it, declared on first use.
    QString AffixedCellStyle(int Index, const QString &Prefix, const QString &Suffix);
    void WriteParagraphStyle(TlvxXMLItem *Styles, int Index);
    void WriteBody(TlvxXMLItem *Body);
    void WriteTable(TlvxXMLItem *Body, int Page, int From, int To);
    void WriteRow(TlvxXMLItem *Table, int Row, bool PageBreak);
    void WriteCell(TlvxXMLItem *Row, TlvxIEMObject *Obj, int ObjIndex);
    void WritePicture(TlvxXMLItem *Cell, TlvxIEMObject *Obj);
    void WriteNumber(TlvxXMLItem *Cell, TlvxIEMObject *Obj);
    void WriteDate(TlvxXMLItem *Cell, TlvxIEMObject *Obj, TDateTime Date);
    void WriteText(TlvxXMLItem *Cell, TlvxIEMObject *Obj);
    // In a row that grows, a cell with no text holds a paragraph too small
    // to make it grow.
    void AddEmptyParagraph(TlvxXMLItem *Cell);
    void WriteSpans(TlvxXMLItem *Parent, const QString &Line, TlvxIEMObject *Obj);
    QString SpanStyleName(TColor Color, TFontStyles Style);
    QString ColumnWidth(int Column) const;
    QString RowHeight(int Row) const;
    // A spreadsheet's row heights in pixels, grown so that Calc shows every
    // line of the texts that end in them; empty for a text document.
    void LayOutRowsForReader();
    bool RowEmpty(int Row);
    // Whether a text that wraps has its last row at Row.
    bool EndsWrappedText(int Row);

    bool FExportPageBreaks = true;
    bool FExportStyles = true;
    bool FWysiwyg = true;
    bool FBackground = true;
    QString FCreator;
    bool FEmptyLines = true;
    bool FSingleSheet = false;
    QString FLanguage;
    TlvxPictureType FPictureType = gpPNG;

    std::unique_ptr<TBitmap> FThumbImage;
    // Page-layout keys sorted without regard to case, each with the index of
    // the matrix page record that first had it.
    std::vector<std::pair<QString, int>> FPageStyle;
    QStringList FRowStyleNames;
    // Cell styles of numbers with a text around them, by style and texts.
    QHash<QString, QString> FAffixStyles;
    bool FEmptyParagraphStyle = false; // "pe" declared
    bool FGrowingRow = false;          // the row being written grows
    std::vector<long double> FRowHeights; // a spreadsheet's, in pixels
    std::vector<TSpanStyle> FStyles;
    TlvxXMLItem *FStyleNode = nullptr;
    TlvxCustomIOTransport *FTempFilter = nullptr; // the temporary container
    QString FTempFolder;
    int FPicCount = 0;
    bool FFirstPage = false;
    long double FPageWidth = 0, FPageHeight = 0;
    int FPageIndex = 0;
    bool FCancelled = false;
};

class TlvxODSExport : public TlvxODFExport {
    QUIRAMOR_CLASS(TlvxODSExport, TlvxODFExport)
public:
    explicit TlvxODSExport(TComponent *AOwner = nullptr);
    QString GetDescription() const override;
};

class TlvxODTExport : public TlvxODFExport {
    QUIRAMOR_CLASS(TlvxODTExport, TlvxODFExport)
public:
    explicit TlvxODTExport(TComponent *AOwner = nullptr);
    QString GetDescription() const override;
};
