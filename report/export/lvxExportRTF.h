#pragma once
// The RTF export: every page's objects go into the layout matrix, and each
// grid row becomes an RTF table row whose cells carry the objects' text,
// pictures or converted rich text. Page headers and footers stay in the
// flow, become the document's header and footer, or are dropped.
#include "report/model/lvxPage.h"
#include "report/export/lvxImageConverter.h"
#include "report/export/lvxMatrixExportFilter.h"
#include "platform/core/TypInfo.h"
#include <QStringList>
#include <memory>
#include <vector>

class TlvxIEMObject;
class TlvxIEMStyle;

enum TlvxHeaderFooterMode { hfText, hfPrint, hfNone };
const TEnumInfo &TlvxHeaderFooterModeInfo();

class TlvxRTFExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxRTFExport, TlvxMatrixExportFilter)
public:
    explicit TlvxRTFExport(TComponent *AOwner = nullptr);

    QString GetDescription() const override;
    TlvxBaseExportDialog *CreateExportDialog() override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    // Page header and footer bands are kept for the document's own.
    void ExportObject(TlvxComponent *Obj) override;

    // Text as RTF: backslash and braces escaped, CR LF as LineWord, and
    // every UTF-16 unit from 128 up as "\u" (signed 16-bit) + "\'3f".
    static QString TextToRTF(const QString &Text, const QString &LineWord);
    // A rich-text memo (RTF source) as a group for a table cell, its fonts
    // and colours renumbered into this document's tables; a text that cannot
    // be converted becomes "{" + the reason + "}".
    QString ConvertRichText(const QString &Source);
    // Index from 0; a name registered again keeps its first character set.
    int RegisterFont(const QString &Name, int Charset);
    // Index from 1 (0 is the automatic colour).
    int RegisterColor(const QString &Entry);
    int RegisterColor(TColor Color);
    const QStringList &Fonts() const { return FFonts; }
    const QStringList &Colors() const { return FColors; }

    bool ExportPageBreaks() const { return FExportPageBreaks; }
    void SetExportPageBreaks(bool Value) { FExportPageBreaks = Value; }
    bool ExportPictures() const { return FExportPictures; }
    void SetExportPictures(bool Value) { FExportPictures = Value; }
    bool Wysiwyg() const { return FWysiwyg; }
    void SetWysiwyg(bool Value) { FWysiwyg = Value; }
    TlvxHeaderFooterMode HeaderFooterMode() const { return FHeaderFooterMode; }
    void SetHeaderFooterMode(TlvxHeaderFooterMode Value) { FHeaderFooterMode = Value; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }
    TlvxPictureType PictureType() const { return FPictureType; }
    void SetPictureType(TlvxPictureType Value) { FPictureType = Value; }
    const QString &Creator() const { return FCreator; }
    void SetCreator(const QString &Value) { FCreator = Value; }

protected:
    void SetupMatrix(TlvxIEMatrix &Matrix) override;
    bool AcceptsView(TlvxView *View) override;
    void WriteDocument(TStream *Out) override;
    void FreeState() override;

private:
    static void Publish(TPublisher<TlvxRTFExport> &P);
    void WriteLn(const QString &Line);
    void RegisterTables();
    void WriteTable(const QString &Start, const QStringList &Entries);
    void WriteSection(int Page);
    void WriteRows(int Pass);
    QString TextCell(TlvxIEMObject *Obj, bool &Produced);
    QString TaggedText(const QString &Text, TlvxIEMStyle *Style);
    void WritePicture(TlvxIEMObject *Obj, const QString &FieldPrefix);
    void WriteBitmapPicture(TlvxIEMObject *Obj, long double W, long double H);
    void WriteHexLines(const QByteArray &Bytes);
    QString Borders(TlvxIEMStyle *Style);
    int ColorIndex(TColor Color) const;

    bool FExportPageBreaks = true;
    bool FExportPictures = true;
    bool FWysiwyg = true;
    TlvxHeaderFooterMode FHeaderFooterMode = hfText;
    bool FAutoSize = false;
    TlvxPictureType FPictureType = gpPNG;
    QString FCreator;

    QStringList FFonts;
    std::vector<int> FCharsets;
    QStringList FColors;
    int FCurrentPage = 0;
    bool FFirstPage = true;
    long double FRowFactor = 15;
    // Pending cell lines of the row being written.
    QStringList FCells;
};
