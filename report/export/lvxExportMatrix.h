#pragma once
// The layout matrix of the table-like exports: positioned report objects in,
// a grid of rows and columns out. Column and row boundaries are the distinct
// edges of the objects; each object covers a rectangle of cells; cells get
// de-duplicated styles. Pictures are parked in a picture cache so that at
// most one of them is loaded while an export reads the grid.
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/runtime/lvxPrinter.h"
#include <QString>
#include <climits>
#include <memory>
#include <vector>

class TBitmap;
class TMetafile;
class TFont;
class TlvxFormat;
class TlvxFrameLine;
class TlvxWideStrings;
class TlvxPictureCache;
class TlvxProgressHandle;
class TlvxBand;
class TStringList;

// Text a cell shows as a number, in the given separators: an optional sign,
// digits (grouped by threes when grouped at all), an optional decimal part
// and exponent, blanks around. False for anything else ("", "-", "1.2.3").
bool lvxTextToNumber(const QString &Text, const QString &DecimalSeparator, const QString &ThousandSeparator,
                     double &Value);

// One piece of a date display format that a date cell can show: the day,
// month or year as digits (Kind 'd', 'm', 'y'; Digits 1 for as few as the
// number needs, 2 for two; 2 or 4 for the year), or text between them.
struct TlvxDatePart {
    char Kind = 0;
    int Digits = 0;
    QString Text;
};

// The pieces of a date display format ("mm/dd/yyyy"): the day, the month
// and the year once each, with text between. Empty for a format that shows
// anything else (names of days or months, times): a spreadsheet's date
// cell would not show what the report shows.
std::vector<TlvxDatePart> lvxDateFormatParts(const QString &Format);

// Text a cell shows as the calendar date that Format (a date display
// format) gives exactly, blanks around aside; false for anything else.
bool lvxTextToDate(const QString &Text, const QString &Format, TDateTime &Value);

// One candidate column or row boundary.
struct TlvxIEMPos {
    long double Value = 0;
};

// One closed page: where it ends in the stacked space and its paper.
struct TlvxIEMPage {
    long double Value = 0;
    TPrinterOrientation Orientation = poPortrait;
    long double Width = 0, Height = 0;
    long double LeftMargin = 0, TopMargin = 0, BottomMargin = 0, RightMargin = 0;
    bool MirrorMargin = false;
    bool PrintOnPreviousPage = false;
    QString PageName;
};

class TlvxIEMStyle {
public:
    TlvxIEMStyle();
    ~TlvxIEMStyle();
    TlvxIEMStyle(const TlvxIEMStyle &) = delete;
    TlvxIEMStyle &operator=(const TlvxIEMStyle &) = delete;
    // Every attribute, the font, the display format and the four lines.
    void Assign(const TlvxIEMStyle *Style);
    // The attributes the style lookup compares.
    bool SameAs(const TlvxIEMStyle &Other) const;

    TlvxFormat *DisplayFormat() const { return FDisplayFormat.get(); }
    void SetDisplayFormat(const TlvxFormat *Value);
    // A date display format that a date cell can show (lvxDateFormatParts).
    bool IsDate() const;

    std::unique_ptr<TFont> Font;
    long double LineSpacing = 0;
    TlvxVAlign VAlign = vaTop;
    TlvxHAlign HAlign = haLeft;
    TlvxFrameTypes FrameTyp;
    std::unique_ptr<TlvxFrameLine> LeftLine, TopLine, RightLine, BottomLine;
    TColor Color = clNone;
    int Rotation = 0;
    TBrushStyle BrushStyle = bsSolid;
    long double ParagraphGap = 0, GapX = 0, GapY = 0, CharSpacing = 0;
    bool WordBreak = false;
    int Charset = 0;
    bool WordWrap = false;

private:
    std::unique_ptr<TlvxFormat> FDisplayFormat;
};

class TlvxIEMObject {
public:
    explicit TlvxIEMObject(TlvxPictureCache *aPictureCache);
    ~TlvxIEMObject();
    TlvxIEMObject(const TlvxIEMObject &) = delete;
    TlvxIEMObject &operator=(const TlvxIEMObject &) = delete;

    // Parks the loaded picture in the cache (stored once) and frees it.
    void UnloadImage();

    TlvxWideStrings *Memo() const { return FMemo.get(); }
    // The lines and their objects, which tell how each line ends.
    void SetMemo(const TlvxWideStrings *Value);
    // How a line of Memo ends, kept as the line's object value: the text
    // itself, or a wrap (at a blank, inside a word, or with a hyphen the wrap
    // added).
    enum TLineEnd { leText = 0, leWrapAtBlank = 1, leWrap = 2, leWrapHyphen = 3 };
    // The lines as one text, each line followed by CR LF as in Memo's Text,
    // except where a wrap ended it: there the blank the wrap took comes back
    // (the hyphen it added goes), so words a wrap separated stay separated
    // and a word it cut is whole again.
    QString JoinedText() const;
    // A bitmap handed over becomes the object's; the getter reloads a parked
    // one from the cache.
    TBitmap *Image();
    void SetImage(TBitmap *Value);
    TMetafile *Metafile();
    void SetMetafile(TMetafile *Value);
    // True when the object holds or has parked a bitmap rather than a metafile.
    bool HasBitmap() const { return !FIsMetaFile; }
    int ImageIndex() const { return FImageIndex; }

    QString URL;
    int StyleIndex = 0;
    TlvxIEMStyle *Style = nullptr; // an entry of the matrix's style list
    bool IsText = true;
    bool IsRichText = false;
    bool IsDialogObject = false;
    long double Left = 0, Top = 0, Width = 0, Height = 0;
    TlvxIEMObject *Parent = nullptr;
    int Counter = 0;
    TObject *Link = nullptr;
    bool RTL = false;
    QString Anchor;
    bool Cached = false;
    bool Footer = false, Header = false;
    QString Name;
    bool HTMLTags = false;
    long double LineSpacing = 0;
    // The lines of Memo the report shows, from FirstShownLine on: a clipped
    // memo too low for its wrapped lines cuts the rest off. A format that
    // shows a cell as the report page does writes only these; one that
    // keeps the data keeps them all.
    int FirstShownLine = 0;
    int ShownLines = INT_MAX;

private:
    std::unique_ptr<TlvxWideStrings> FMemo;
    std::unique_ptr<TBitmap> FImage;
    std::unique_ptr<TMetafile> FMetafile;
    bool FIsMetaFile = true;
    int FImageIndex = -1;
    TlvxPictureCache *FPictureCache;
};

// One placed object and its cell rectangle.
class TlvxIEMObjectList {
public:
    TlvxIEMObjectList() = default;
    std::unique_ptr<TlvxIEMObject> Obj;
    int x = 0, y = 0, dx = 0, dy = 0;
    bool Exist = false;
};

class TlvxIEMatrix {
public:
    TlvxIEMatrix(bool UseFileCache, const QString &TempDir);
    ~TlvxIEMatrix();
    TlvxIEMatrix(const TlvxIEMatrix &) = delete;
    TlvxIEMatrix &operator=(const TlvxIEMatrix &) = delete;

    // ----- feeding
    void AddObject(TlvxView *aObj);
    void AddDialogObject(TlvxReportComponent *Obj);
    void AddPage(TPrinterOrientation Orientation, long double Width, long double Height, long double LeftMargin,
                 long double TopMargin, long double RightMargin, long double BottomMargin, bool MirrorMargins,
                 int Index);
    void SetPageHeader(TlvxBand *Band) { FHeader = Band; }
    void SetPageFooter(TlvxBand *Band) { FFooter = Band; }
    void Prepare();
    void Clear();

    // ----- reading (after Prepare)
    int GetCell(int x, int y) const;
    TlvxIEMObject *GetObject(int x, int y);
    TlvxIEMObject *GetObjectById(int ObjIndex);
    void GetObjectPos(int ObjIndex, int &x, int &y, int &dx, int &dy) const;
    static TlvxRect GetObjectBounds(const TlvxIEMObject *Obj);
    TlvxIEMStyle *GetStyle(int x, int y);
    TlvxIEMStyle *GetStyleById(int StyleIndex) const;
    long double GetXPosById(int PosIndex) const;
    long double GetYPosById(int PosIndex) const;
    long double GetCellXPos(int x) const { return GetXPosById(x); }
    long double GetCellYPos(int y) const { return GetYPosById(y); }
    int ObjectsCount() const { return int(FIEMObjectList.size()); }
    int StylesCount() const { return int(FIEMStyleList.size()); }
    int PagesCount() const { return int(FPages.size()); }
    long double GetPageBreak(int Page) const;
    long double GetPageWidth(int Page) const;
    long double GetPageHeight(int Page) const;
    long double GetPageTMargin(int Page) const;
    long double GetPageBMargin(int Page) const;
    long double GetPageLMargin(int Page) const;
    long double GetPageRMargin(int Page) const;
    TPrinterOrientation GetPageOrientation(int Page) const;
    bool GetPageMirrorMargin(int Page) const;
    TlvxIEMPage *IEPages(int Index) const;
    int GetFontCharset(const TFont *Font);
    void DeleteMatrixLine(int y);

    // ----- extents
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    long double MaxWidth() const { return FMaxWidth; }
    long double MaxHeight() const { return FMaxHeight; }
    long double MinLeft() const { return FMinLeft; }
    long double MinTop() const { return FMinTop; }
    long double Left() const { return FLeft; }
    long double Top() const { return FTop; }

    // ----- options
    bool ShowProgress = true;
    long double MaxCellHeight = 0;
    long double MaxCellWidth = 0;
    long double Inaccuracy = 0;
    bool RotatedAsImage = false;
    bool PlainRich = true;
    bool RichText = false;
    bool CropAreaFill = false;
    bool AreaFill = false;
    bool FramesOptimization = false;
    bool DeleteHTMLTags = false;
    bool BackgroundImage = false;
    bool Background = false;
    bool Printable = true;
    bool Images = true;
    bool WrapText = false;
    bool EmptyLines = true;
    bool BrushAsBitmap = true;
    bool EMFPictures = false;
    bool DotMatrix = false;
    // Text cells without a date display format that show a day-first date
    // (a date field's text) take that date format, so that spreadsheets can
    // write them as dates; a view's own date format is kept.
    bool DateCells = false;
    // With WrapText, text objects with HTML tags come in their wrapped lines
    // too, which carry no tags; off, they keep their tagged memo lines for a
    // format that writes the tags' styles.
    bool WrapTaggedText = true;
    TlvxComponent *Report = nullptr;

private:
    void PlaceView(TlvxView *View);
    void PlaceShadowed(TlvxCustomMemoView *Memo);
    void PlaceRectangle(TlvxShapeView *Shape);
    void PlaceTemporaryLine(TlvxShapeView *Shape, long double X, long double Y, long double W, long double H);
    void ClassifyText(TlvxIEMObject *Obj, TlvxCustomMemoView *Memo);
    void ClassifyLine(TlvxIEMObject *Obj);
    void DrawPicture(TlvxIEMObject *Obj, TlvxView *View);
    void ResolveURL(TlvxIEMObject *Obj, TlvxView *View);
    // Extents, boundaries and the record of a placed object.
    void Register(std::unique_ptr<TlvxIEMObject> Obj);
    void AddPos(std::vector<std::unique_ptr<TlvxIEMPos>> &List, long double Value);
    // Index of the first equal style, else of the style appended (owned).
    int AddStyle(std::unique_ptr<TlvxIEMStyle> Style);
    // The object takes the style changed by Change, through the lookup.
    template <class F> void Restyle(TlvxIEMObject *Obj, F Change);
    std::unique_ptr<TlvxIEMStyle> MakeStyle(TlvxView *View);

    void AddAreaFill();
    void PrepareBoundaries(std::vector<std::unique_ptr<TlvxIEMPos>> &List, long double MaxCell);
    void PlaceRecords();
    void PaintGrid();
    void DeleteEmptyLines();
    void CutObjects();
    void CutPiece(int RecIndex, int x, int y, int dx, int dy);
    void OptimizeFrames();
    void TypeDateCells();
    void Tick();
    void UnloadPrevious(TlvxIEMObject *Next);

    std::vector<std::unique_ptr<TlvxIEMObjectList>> FIEMObjectList;
    std::vector<std::unique_ptr<TlvxIEMStyle>> FIEMStyleList;
    std::vector<std::unique_ptr<TlvxIEMPos>> FXPos, FYPos;
    std::vector<std::unique_ptr<TlvxIEMPage>> FPages;
    int FWidth = 0, FHeight = 0;
    long double FMaxWidth = 0, FMaxHeight = 0;
    long double FMinLeft = 99999, FMinTop = 99999;
    std::vector<int> FMatrix;
    long double FDeltaY = 0;
    long double FLeft = 0, FTop = 0;
    TlvxBand *FHeader = nullptr, *FFooter = nullptr;
    std::unique_ptr<TStringList> FFontList;
    TlvxIEMObject *FPrevObject = nullptr;
    std::unique_ptr<TlvxPictureCache> FPictureCache;
    std::unique_ptr<TlvxProgressHandle> FProgress;
};
