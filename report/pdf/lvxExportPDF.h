#pragma once
// The PDF export filter: prepared pages into one PDF file (1.4 to 1.7,
// optionally encrypted), with embedded TrueType subsets and real text.
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/TypInfo.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TPDFObjectsHelper;
class TlvxPDFFont;
class TlvxCustomMemoView;
class TlvxCustomLineView;
class TlvxCheckBoxView;
class TVector_ExtTextOut;
class TlvxCustomIOTransport;
class TlvxPictureView;
class TlvxHyperlink;
class TStream;
class TZBlockCompressor;
class TPageDeflater;
class TPDFBufferedStream;
struct TPDFTextPiece;
struct TSlantTurn;

enum TPDFStandard { psNone, psPDFA_1a, psPDFA_1b, psPDFA_2a, psPDFA_2b, psPDFA_3a, psPDFA_3b };
enum TPDFVersion { pv14, pv15, pv16, pv17 };
enum TlvxPDFEncBit { ePrint, eModify, eCopy, eAnnot };
using TlvxPDFEncBits = TSet<TlvxPDFEncBit>;
const TEnumInfo &TPDFStandardInfo();
const TEnumInfo &TPDFVersionInfo();
const TEnumInfo &TlvxPDFEncBitInfo();

// "None", "PDF/A-1a" ... and "1.4" ... "1.7".
QString PDFStandardName(TPDFStandard Value);
QString PDFVersionName(TPDFVersion Value);
// The PDF/A part ("1", "2", "3") and conformance ("A", "B"); empty for psNone.
QString PDFStandardPart(TPDFStandard Value);
QString PDFStandardConformance(TPDFStandard Value);
// The value whose text is Text exactly; an exception names any other text.
TPDFStandard ParsePDFStandard(const QString &Text);
TPDFVersion ParsePDFVersion(const QString &Text);

// A link annotation captured on a page, written by Finish.
struct TlvxPDFAnnot {
    int Number = 0;       // reserved object number
    QByteArray Rect;      // left bottom right top
    QByteArray Hyperlink; // the URI as a PDF string; empty for a go-to link
    int DestPage = 0;     // 0-based
    int DestY = 0;        // points
};

// A bookmark; its siblings and children are owned through Next and First.
struct TlvxPDFOutlineNode {
    TlvxPDFOutlineNode() = default;
    ~TlvxPDFOutlineNode();
    TlvxPDFOutlineNode(const TlvxPDFOutlineNode &) = delete;
    TlvxPDFOutlineNode &operator=(const TlvxPDFOutlineNode &) = delete;
    int Number = 0;
    int Dest = -1;        // page index, -1 for none
    int Top = 0;          // pixels on that page
    int CountTree = 0;    // all descendants
    int Count = 0;        // direct children
    QString Title;
    TlvxPDFOutlineNode *First = nullptr, *Last = nullptr, *Next = nullptr, *Prev = nullptr, *Parent = nullptr;
};

enum TZUGFeRD_ConformanceLevel { clBASIC, clCOMFORT, clEXTENDED };
enum TEmbeddedRelation { erData, erSource, erAlternative, erSupplement, erUnspecified };
QString EmbeddedRelationName(TEmbeddedRelation Value);
QString ZUGFeRDConformanceName(TZUGFeRD_ConformanceLevel Value);

// A file attached to a PDF/A document; the stream is the caller's.
struct TEmbeddedFile {
    TEmbeddedFile();
    int FXRef = 0;
    QString FName;
    TZUGFeRD_ConformanceLevel FZUGFeRD_ConformanceLevel = clBASIC;
    TStream *FFileStream = nullptr;
    QString FDescription;
    TDateTime FModDate = 0;
    TEmbeddedRelation FRelation = erAlternative;
    QString FMIME = QStringLiteral("text/xml");
};

// One written page.
struct TlvxPDFPage {
    long double Height = 0; // points
    bool BackPictureVisible = false;
};

class TlvxPDFExport : public TlvxBaseDialogExportFilter {
    QUIRAMOR_CLASS(TlvxPDFExport, TlvxBaseDialogExportFilter)
public:
    explicit TlvxPDFExport(TComponent *AOwner = nullptr);
    ~TlvxPDFExport() override;

    bool Start() override;
    void Finish() override;
    QString GetDescription() const override;
    void ExportObject(TlvxComponent *Obj) override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    void FinishPage(TlvxReportPage *Page, int Index) override;
    void BeginClip(TlvxView *Obj) override;
    void EndClip() override;
    TlvxBaseExportDialog *CreateExportDialog() override;

    // ----- attachments (PDF/A)
    void AddEmbeddedFile(const QString &Name, const QString &Description, TStream *FileStream,
                         const QString &MIME = QStringLiteral("text/xml"), TEmbeddedRelation Relation = erAlternative,
                         TDateTime ModDate = 0);
    void AddEmbeddedXML(const QString &Name, const QString &Description, TZUGFeRD_ConformanceLevel ConformanceLevel,
                        TStream *FileStream, TDateTime ModDate = 0);
    // "FEFF" and four hex digits per UTF-16 code unit.
    static QByteArray HexUtf16Text(const QString &Text);
    // A URI's bytes: characters beyond printable ASCII as percent-encoded
    // UTF-8.
    static QByteArray URIBytes(const QString &Text);
    // Those bytes as a PDF string: literal when the parentheses balance,
    // else hex; backslashes doubled.
    static QByteArray URIString(const QString &Text);

    bool IsPDFA() const;
    bool IsPDFA_1() const;

    // ----- options
    bool Compressed() const { return FCompressed; }
    void SetCompressed(bool Value) { FCompressed = Value; }
    bool EmbeddedFonts() const { return FEmbeddedFonts; }
    void SetEmbeddedFonts(bool Value);
    bool EmbedFontsIfProtected() const { return FEmbedFontsIfProtected; }
    void SetEmbedFontsIfProtected(bool Value) { FEmbedFontsIfProtected = Value; }
    bool PrintOptimized() const { return FPrintOptimized; }
    void SetPrintOptimized(bool Value) { FPrintOptimized = Value; }
    bool Outline() const { return FOutline; }
    void SetOutline(bool Value) { FOutline = Value; }
    bool Background() const { return FBackground; }
    void SetBackground(bool Value) { FBackground = Value; }
    bool HTMLTags() const { return FHTMLTags; }
    void SetHTMLTags(bool Value) { FHTMLTags = Value; }
    int Quality() const { return FQuality; }
    void SetQuality(int Value) { FQuality = Value; }
    bool Transparency() const { return FTransparency; }
    void SetTransparency(bool Value);
    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &Value) { FTitle = Value; }
    const QString &Author() const { return FAuthor; }
    void SetAuthor(const QString &Value) { FAuthor = Value; }
    const QString &Subject() const { return FSubject; }
    void SetSubject(const QString &Value) { FSubject = Value; }
    const QString &Keywords() const { return FKeywords; }
    void SetKeywords(const QString &Value) { FKeywords = Value; }
    const QString &Creator() const { return FCreator; }
    void SetCreator(const QString &Value) { FCreator = Value; }
    const QString &Producer() const { return FProducer; }
    void SetProducer(const QString &Value) { FProducer = Value; }
    const QByteArray &UserPassword() const { return FUserPassword; }
    void SetUserPassword(const QByteArray &Value) { FUserPassword = Value; }
    const QByteArray &OwnerPassword() const { return FOwnerPassword; }
    void SetOwnerPassword(const QByteArray &Value) { FOwnerPassword = Value; }
    TlvxPDFEncBits ProtectionFlags() const { return FProtectionFlags; }
    void SetProtectionFlags(TlvxPDFEncBits Value);
    // The permission value of the encryption dictionary.
    qint32 EncBits() const { return FEncBits; }
    bool HideToolbar() const { return FHideToolbar; }
    void SetHideToolbar(bool Value) { FHideToolbar = Value; }
    bool HideMenubar() const { return FHideMenubar; }
    void SetHideMenubar(bool Value) { FHideMenubar = Value; }
    bool HideWindowUI() const { return FHideWindowUI; }
    void SetHideWindowUI(bool Value) { FHideWindowUI = Value; }
    bool FitWindow() const { return FFitWindow; }
    void SetFitWindow(bool Value) { FFitWindow = Value; }
    bool CenterWindow() const { return FCenterWindow; }
    void SetCenterWindow(bool Value) { FCenterWindow = Value; }
    bool PrintScaling() const { return FPrintScaling; }
    void SetPrintScaling(bool Value) { FPrintScaling = Value; }
    bool PdfA() const { return FPdfA; }
    void SetPdfA(bool Value);
    TPDFStandard PDFStandard() const { return FPDFStandard; }
    void SetPDFStandard(TPDFStandard Value);
    TPDFVersion PDFVersion() const { return FPDFVersion; }
    void SetPDFVersion(TPDFVersion Value);
    bool SaveOriginalImages() const { return FSaveOriginalImages; }
    void SetSaveOriginalImages(bool Value) { FSaveOriginalImages = Value; }
    bool UsePNGAlpha() const { return FUsePNGAlpha; }
    void SetUsePNGAlpha(bool Value) { FUsePNGAlpha = Value; }

    // ----- security
    // A password cut to 32 bytes or completed with the standard padding.
    static QByteArray PadPassword(const QByteArray &Password);
    void PrepareEncryption();
    // The RC4 key of object ObjectNumber.
    QByteArray ObjectKey(int ObjectNumber) const;
    QByteArray EncryptString(const QByteArray &Bytes, int ObjectNumber) const;
    static QByteArray EscapeString(const QByteArray &Bytes);
    static QByteArray Utf16BEText(const QString &Text);
    // "(...)": the text as UTF-16 with its mark, encrypted when protected.
    QByteArray PdfString(const QString &Text, int ObjectNumber) const;
    QByteArray PdfAsciiString(const QByteArray &Text, int ObjectNumber) const;
    const QByteArray &OPass() const { return FOPass; }
    const QByteArray &UPass() const { return FUPass; }
    const QByteArray &EncKey() const { return FEncKey; }
    const QByteArray &FileID() const { return FFileID; }

    // ----- page content (points, origin at the lower left)
    long double PdfX(long double X) const;
    long double PdfY(long double Y) const;
    TlvxRect ViewRect(TlvxView *View) const;
    TlvxRect FrameRect(TlvxView *View, bool Inner) const;
    // The same for a view whose place on the page (AbsLeft, AbsTop) is known.
    TlvxRect ViewRect(TlvxView *View, long double AbsLeft, long double AbsTop) const;
    TlvxRect FrameRect(TlvxView *View, bool Inner, long double AbsLeft, long double AbsTop) const;
    QByteArray ColorText(TColor Color);
    static QByteArray FrameLineColorText(TColor Color);
    static QByteArray DashPattern(TlvxFrameStyle Style, long double Width);
    void Out(const QByteArray &Line);
    void Out(const char *Line);
    const QByteArray &PageContent() const { return FOut; }
    void DrawFill(TlvxView *View);
    void DrawFrame(TlvxFrame *Frame, const TlvxRect &Rect);
    void ClipToMemo(TlvxCustomMemoView *Memo);
    void ClipToMemo(TlvxCustomMemoView *Memo, long double AbsLeft, long double AbsTop);
    // The PDF font of a view's font, set up for this use.
    TlvxPDFFont *PageFont(const TFont &Font);
    TPDFObjectsHelper *ObjectsHelper() const { return FPOH.get(); }
    // A line of text cut where the view's font lacks characters: those are
    // taken from the face fontconfig offers for them, as a screen would.
    // Each piece is remapped in its font, set up for this use.
    // The pieces stay valid until the next call.
    const std::vector<TPDFTextPiece> &TextPieces(const TFont &Font, const QString &Text, bool RTL);
    // The same with the font's PDF font already set up for this use.
    const std::vector<TPDFTextPiece> &TextPieces(const TFont &Font, TlvxPDFFont *Primary, const QString &Text,
                                                 bool RTL);

protected:
    void ExportView(TlvxView *View);
    bool HasTags(TlvxCustomMemoView *Memo) const;
    bool UseEMF(TlvxView *View) const;
    void ExportLine(TlvxCustomLineView *Line);
    void DrawArrow(TlvxCustomLineView *Line, const TlvxPoint &Tip, const TlvxPoint &Other);
    void ExportShape(TlvxShapeView *Shape);
    QByteArray ShapePath(TlvxView *View) const;
    void FillShape(TlvxView *View, TColor Color);
    void DrawGradientFill(TlvxView *View);
    void DrawGlassFill(TlvxView *View);
    void DrawHatch(TlvxView *View, TColor Color, TBrushStyle Style);
    void ClipToShape(TlvxView *View);
    void DrawFrameLine(TlvxFrameLine *Line, TlvxFrameType Side, const TlvxRect &Rect);
    void ExportCheckBox(TlvxCheckBoxView *Box);
    void ExportViaEMF(TlvxView *View);
    void ExportMemo(TlvxCustomMemoView *Memo);
    void ExportMemoLines(TlvxCustomMemoView *Memo, long double AbsLeft, long double AbsTop);
    void ExportVectorText(TlvxCustomMemoView *Memo);
    void ExportTextRecord(TlvxCustomMemoView *Memo, const TVector_ExtTextOut &Record);
    // The glyph operators of a line's pieces into Out, each after its font
    // when that changes; with Justify the spaces get Adjustment (thousandths
    // of an em). A piece whose font simulates another weight than the one
    // before it turns the weight in Out; another slant, it is a turn in
    // Turns, the pen placed by the glyphs' widths and CharSpacing (the
    // text's Tc) before it.
    void OutPieces(const std::vector<TPDFTextPiece> &Pieces, const TlvxPDFFont *Head, bool Justify,
                   long double Adjustment, long double CharSpacing, QByteArray &Out, std::vector<TSlantTurn> &Turns);
    void ExportPicture(TlvxView *View);
    QByteArray BuildColorMask(TlvxView *View, TColor Color, int Width, int Height, long double Scale,
                              const TlvxPoint &Origin);
    QByteArray BuildAlphaMask(TlvxPictureView *View, int Width, int Height, long double Scale,
                              const TlvxPoint &Origin);

    // ----- links, outline and PDF/A objects
    void CaptureHyperlink(TlvxHyperlink *Hyperlink);
    void CaptureURL(const QString &Text);
    void CaptureAnchor(const QString &Name);
    void AddURIAnnot(const QString &Text);
    void AddDestAnnot(int Page, long double Top);
    void WriteAnnots();
    // The outline's object number, 0 when nothing was written.
    int BuildOutline();
    void WriteOutlineNode(TlvxPDFOutlineNode *Node);
    void WriteEmbeddedFiles();
    void WriteEmbeddedFile(TEmbeddedFile &File);
    void WriteMetadata();
    void WriteOutputIntent();

    // ----- file
    void PdfWrite(const QByteArray &Bytes);
    void PdfWriteLn(const QByteArray &Bytes);
    void PdfWriteLnW(const QString &Text);
    void PdfWriteW(const QString &Text);
    // The end of a stream object's dictionary, the stream and "endobj".
    void WriteStream(const QByteArray &Data, bool OpenDictionary, bool Protect, bool Compress, int ObjectNumber);
    // The same for Bytes deflated already (Compressed) or plain.
    void WriteStreamBytes(const QByteArray &Bytes, bool OpenDictionary, bool Protect, bool Compressed,
                          int ObjectNumber);
    void WriteFont(TlvxPDFFont *Font);
    void WriteSimpleFont(TlvxPDFFont *Font);
    void WriteCompositeFont(TlvxPDFFont *Font, int Reference);
    // Returns its number; the composite form adds the CIDSet PDF/A-1 asks.
    int WriteFontDescriptor(TlvxPDFFont *Font, const QByteArray &Name, int FontFile, bool Composite);
    QByteArray DateText() const;
    void ClearExportState();

private:
    static void Publish(TPublisher<TlvxPDFExport> &P);
    QString UserPasswordText() const { return QString::fromLatin1(FUserPassword); }
    void SetUserPasswordText(const QString &Value) { FUserPassword = Value.toLatin1(); }
    QString OwnerPasswordText() const { return QString::fromLatin1(FOwnerPassword); }
    void SetOwnerPasswordText(const QString &Value) { FOwnerPassword = Value.toLatin1(); }
    // stLeft ... stBottom of the view being exported, made when first asked:
    // most views never need them.
    void NeedViewRectTexts();

    bool FCompressed = true;
    bool FEmbeddedFonts = false;
    bool FEmbedFontsIfProtected = true;
    bool FPrintOptimized = false;
    bool FOutline = false;
    bool FBackground = false;
    bool FHTMLTags = true;
    int FQuality = 95;
    bool FTransparency = false;
    QString FTitle, FAuthor, FSubject, FKeywords, FCreator, FProducer;
    QByteArray FUserPassword, FOwnerPassword;
    TlvxPDFEncBits FProtectionFlags;
    qint32 FEncBits = -4;
    bool FHideToolbar = false, FHideMenubar = false, FHideWindowUI = false, FFitWindow = false,
         FCenterWindow = false, FPrintScaling = false;
    bool FPdfA = false;
    TPDFStandard FPDFStandard = psNone;
    TPDFVersion FPDFVersion = pv17;
    bool FSaveOriginalImages = false;
    bool FUsePNGAlpha = true;
    int FMetafileMode = 1;

    // One export's state.
    TStream *FOutStream = nullptr;
    TlvxCustomIOTransport *FTransport = nullptr;
    std::unique_ptr<TPDFObjectsHelper> FPOH;
    std::unique_ptr<TPDFBufferedStream> FBuffered; // between FOutStream and the caller's or transport's stream
    std::unique_ptr<TZBlockCompressor> FCompressor; // made by the first compressed stream
    QByteArray FZipped; // a stream's deflated bytes, its room kept from stream to stream
    std::vector<TlvxPDFPage> FPages;
    QStringList FPagesRef;
    QByteArray FOut;
    std::vector<TPDFTextPiece> FPieces; // of the line being written, reused
    std::vector<TPDFTextPiece> FSimplePieces; // their cuts by encoding, reused
    QByteArray FRecordOps;                     // a recorded text's glyph operators, reused
    std::vector<TSlantTurn> FRecordTurns;      // and their turns
    long double FWidth = 0, FHeight = 0, FMarginLeft = 0, FMarginTop = 0;
    TlvxRect FPageRect;
    QByteArray stLeft, stTop, stRight, stBottom;
    TlvxView *FRectView = nullptr;
    bool FRectTextsReady = false;
    bool FProtection = false;
    QByteArray FEncKey, FOPass, FUPass;
    QByteArray FFileID;
    TColor FLastColor = clNone;
    // The font PageFont found last, by the report font's name and style.
    TlvxPDFFont *FLastPageFont = nullptr;
    QString FLastPageFontName;
    TFontStyles FLastPageFontStyle;
    QByteArray FLastColorText;
    TDateTime FCreationDateTime = 0;

    // Links and PDF/A objects of one export.
    QByteArray FAnnotsRef; // the page's annotation references, one per line
    std::vector<TlvxPDFAnnot> FAnnots;
    std::vector<TEmbeddedFile> FEmbeddedFiles;
    QString FZUGFeRDDescription;
    int FMetaFileId = 0, FColorProfileId = 0, FIntentId = 0, FAttachmentsNamesId = 0,
        FAttachmentsListId = 0;
    // The report's page numbers ("1"-based text) in export order; empty when
    // the pages are not known.
    QStringList FExportedPages;
    // Where a report page (0-based) sits among the exported pages; -1 when
    // it is not exported.
    int ExportedPosition(int ReportPage) const;

    // A finished page's content is deflated on a worker while the next page
    // is fetched; its objects are written, in the same order and with the
    // same numbers, when the writer is next used (StartPage or Finish).
    void WritePageObjects(const QByteArray &Content, bool Deflated);
    void CompletePage();
    // Waits for the worker and drops its page: the export is being cleared.
    void AbandonPage() noexcept;
    bool FPagePending = false;
    // The text drawer of the memos of one parent, asked once per parent and
    // page: finding it walks up to the report.
    TlvxComponent *FDrawerParent = nullptr;
    TlvxDrawText *FDrawer = nullptr;
    // The parent's parent, when the parent was neither a report nor a
    // report page: the drawer then follows from it alone (a band after band
    // of one page asks no more).
    TlvxComponent *FDrawerGrandParent = nullptr;
    // Memo texts as laid out and remapped, by everything that went into them.
    struct TMemoLayoutInput;
    struct TMemoHeadInput;
    struct TMemoText;
    struct TMemoTexts;
    std::unique_ptr<TMemoTexts> FMemoTexts;
    // The memo's layout input, filled in the kept texts' own place.
    TMemoLayoutInput &FillMemoInput(TlvxCustomMemoView *Memo, TlvxDrawText *Drawer, long double Width,
                                    int BoxWidth);
    // Fills Text's layout from its input alone; the answer is the PDF font
    // set up for this use.
    TlvxPDFFont *LayMemoText(TMemoText &Text);
    // The head a text object of the memo's lines starts with, the last one
    // taken again for the same input.
    const QByteArray &MemoHead(const TMemoHeadInput &In);
    QByteArray MakeMemoHead(const TMemoHeadInput &In);
    void CheckKeptMemoText(const TMemoText &Kept);
    // Last: it reads FOut until it is destroyed.
    std::unique_ptr<TPageDeflater> FDeflater;
};
