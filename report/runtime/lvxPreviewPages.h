#pragma once
// The prepared pages of a report run: one XML document rooted
// "preparedreport" whose page elements hold every output object as its
// difference against a private copy of the template page it came from (a
// source page). Pages are read back as rebuilt page objects through a small
// most-recently-used cache; with the file cache on, page elements that are
// not needed are parked in a temporary file. The same document, with the
// source pages, aliases and pictures added, is the lp3 prepared report.
#include "report/model/lvxBands.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/Lists.h"
#include <QHash>
#include <QSet>
#include <memory>
#include <unordered_map>
#include <vector>

class TlvxXMLDocument;
class TlvxXMLItem;
class TlvxXMLSerializer;
class TlvxParsedAttributes;
class TlvxPictureCache;
class TlvxCustomIOTransport;
class TlvxEngineOptions;
class TlvxPreviewOptions;
class TlvxReportOptions;
class TlvxPreviewPages;
class TlvxGroupHeader;
class TlvxCustomPreview;
struct TlvxInteractiveEventsParams;

// Aliases of source objects (m1, b3, ...) and the source names they stand
// for ("Page" + source page index + "." + object name).
class TlvxDictionary {
public:
    TlvxDictionary();
    ~TlvxDictionary();
    void Add(const QString &Name, const QString &SourceName, TObject *Obj);
    // A new alias Base + the first free number; returns it.
    QString AddUnique(const QString &Base, const QString &SourceName, TObject *Obj);
    QString CreateUniqueName(const QString &Base);
    TObject *GetObject(const QString &Name) const;
    QString GetSourceName(const QString &Name) const;
    void Clear();
    // The aliases in sorted order.
    TStringList *Names() const;
    int Count() const { return m_aliases.size(); }
    // Changes whenever an alias is added or the dictionary is cleared.
    quint64 Generation() const { return m_generation; }

private:
    int SourceIndex(const QString &Name) const;
    void ForgetHits();
    // A run adds an alias for every object of its templates: kept in the
    // order added and sorted only when asked, so that adding one costs no
    // shift of all the others.
    QStringList m_aliases;
    QSet<QString> m_taken; // the aliases case-folded, as the sorted list compares them
    // Per case-folded base, the lowest number that may be free: aliases are
    // only ever removed all at once, so every number below it stays taken.
    QHash<QString, int> m_firstFree;
    mutable std::unique_ptr<TStringList> m_sorted; // nullptr when an alias came since
    QHash<QString, int> m_sourceIndex;          // alias -> index into m_sourceNames
    std::unique_ptr<TStringList> m_sourceNames; // object = the source object
    // Objects found lately, each by the very text it was asked with, held
    // so that nothing else can change that text: the stored elements of one
    // source share their name's text, so most lookups end here.
    struct THit {
        QString Name;
        TObject *Object = nullptr;
    };
    mutable THit m_hits[32]; // as many as the slot's five bits tell apart
    quint64 m_generation = 0;
};

// Bookmarks of the prepared pages: nested "item" elements with "text",
// "page" and "top" in the section "outline".
class TlvxOutline : public TlvxCustomOutline {
    QUIRAMOR_CLASS(TlvxOutline, TlvxCustomOutline)
public:
    explicit TlvxOutline(TlvxCustomPreviewPages *APreviewPages = nullptr) : TlvxCustomOutline(APreviewPages) {}
    int GetCount() override;
    void AddItem(const QString &Text, int Top) override;
    void DeleteItems(TlvxXMLItem *From) override;
    void LevelDown(int Index) override;
    void LevelRoot() override;
    void LevelUp() override;
    void GetItem(int Index, QString &Text, int &Page, int &Top) override;
    void ShiftItems(TlvxXMLItem *From, int NewTop) override;
    TlvxXMLItem *GetCurPosition() override;
    // The section "outline" of the prepared pages' document.
    TlvxXMLItem *Root();
};

// The answer of a hyperlink of kind URL: only web and mail addresses are
// handed to the desktop; anything else (a file, a program) is ignored.
bool lvxIsOpenableURL(const QString &Value);

class TlvxPreviewPages : public TlvxCustomPreviewPages {
    QUIRAMOR_CLASS(TlvxPreviewPages, TlvxCustomPreviewPages)
public:
    explicit TlvxPreviewPages(TlvxComponent *AReport = nullptr);
    ~TlvxPreviewPages() override;
    TlvxPreviewPages(const TlvxPreviewPages &) = delete;
    TlvxPreviewPages &operator=(const TlvxPreviewPages &) = delete;

    // ----- building (engine side)
    int GetCount() override;
    void Clear() override;
    void Initialize() override;
    void AddObject(TlvxComponent *Obj) override;
    void AddPage(TlvxReportPage *Page) override;
    void AddSourcePage(TlvxReportPage *Page) override;
    void AddToSourcePage(TlvxComponent *Obj) override;
    void BeginPass() override;
    void ClearFirstPassPages() override;
    void CutObjects(int APosition) override;
    void DeleteObjects(int APosition) override;
    void PasteObjects(long double X, long double Y) override;
    void PasteObjectsMoved(long double DX, long double Y) override;
    void Finish() override;
    void AddPicture(TlvxPictureView *Picture) override;
    bool BandExists(TlvxBand *Band) override;
    int GetCurPosition() override;
    long double GetLastY(long double ColumnPosition = 0) override;
    // Appends the prepared pages of another report.
    void AddFrom(TlvxComponent *AReport) override;

    // ----- anchors and logical page numbers
    void DeleteAnchors(int From) override;
    void ShiftAnchors(int From, int NewTop) override;
    int GetAnchorCurPosition() override;
    void IncLogicalPageNumber() override;
    void ResetLogicalPageNumber() override;
    int GetLogicalPageNo() override;
    int GetLogicalTotalPages() override;
    void AddAnchor(const QString &Text) override;
    TlvxXMLItem *FindAnchor(const QString &Text);
    TlvxXMLItem *FindAnchorRoot();
    int GetAnchorPage(const QString &Text) override;

    // ----- reading pages back
    // Nil out of range.
    TlvxReportPage *GetPage(int Index) override;
    TlvxPoint GetPageSize(int Index) override;
    void ClearPageCache() override;
    void LockPage();
    void UnlockPage();
    // The keys of the cache, most recently used first.
    QStringList CachedPageKeys() const;

    // ----- editing and drawing
    void AddEmptyPage(int Index) override;
    void DeletePage(int Index) override;
    void ModifyPage(int Index, TlvxReportPage *Page) override;
    void ModifyObject(TlvxComponent *Component) override;
    void DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                  long double OffsetY, bool bHighlightEditable = false) override;
    void ObjectOver(int Index, int X, int Y, int Button, quint32 Shift, long double Scale, long double OffsetX,
                    long double OffsetY, TlvxPreviewIntEventParams &EventParams) override;
    // Prints the pages on the current printer (the print run).
    bool Print() override;
    // Runs the export of the pages through Filter.
    bool Export(TlvxCustomExportFilter *Filter) override;

    // ----- the prepared report document
    void LoadFromStream(TStream *Stream, bool AllowPartialLoading = false) override;
    void SaveToStream(TStream *Stream) override;
    bool SaveToFilter(TlvxCustomIOTransport *Filter, const QString &FileName) override;
    bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false) override;
    void SaveToFile(const QString &FileName) override;

    // ----- columns and page sizes fixed at run time
    void UpdatePageDimension(int Index, long double Width, long double Height, int AOrientation = 0) override;
    void UpdatePageDimensions(TlvxComponent *Page, long double Width, long double Height) override;
    void UpdatePageLastColumn(int aColumn, long double aColumnPos, bool aReset) override;
    void GetLastColumnPos(int &aColumn, long double &ColumnPos) override;

    const QList<TlvxReportPage *> &SourcePages() const { return m_sourcePages; }
    TlvxOutline *PagesOutline() const { return static_cast<TlvxOutline *>(Outline()); }
    TlvxDictionary *Dictionary() const { return m_dictionary.get(); }
    TlvxPictureCache *PictureCache() const { return m_pictureCache.get(); }
    TlvxXMLDocument *XMLDoc() const { return m_xmlDoc.get(); }
    qint64 FXMLSize = 0; // memory added, roughly, since pages were last parked in the file cache
    int FCopyNo = 0;
    long double FPrintScale = 1;

protected:
    TlvxCustomOutline *CreateOutline() override;

private:
    TlvxXMLItem *Section(const QString &Name);
    TlvxXMLItem *PagesItem();
    TlvxXMLItem *CurPageItem();
    TlvxXMLItem *PageItem(int Index);
    TlvxComponent *FindSourceObject(const QString &AliasName) const;
    void ClearSourcePages();
    void PasteHeld(bool Moved, long double X, long double Y);
    void DropPage(int CachePos);
    void UnloadIfCached(TlvxXMLItem *Item);
    bool UseFileCache() const;
    TlvxEngineOptions *EngineOptions() const;
    TlvxPreviewOptions *PreviewOptions() const;
    TlvxReportOptions *ReportOptions() const;
    // The preview's hint emptied and hidden; the object left.
    void MouseLeave(int X, int Y, TlvxView *Next, TlvxInteractiveEventsParams &Params);
    void FollowHyperlink(TlvxView *View, TlvxCustomPreview *Preview, TlvxInteractiveEventsParams &Params);
    void ToggleDrill(TlvxGroupHeader *Header, TlvxCustomPreview *Preview);
    bool FinalPassOfDoublePass() const;
    void WriteObject(TlvxComponent *Obj, TlvxXMLItem *Parent, bool WholePage);
    // What BandExists asks of the current page, which the engine does for
    // every band it prints again at the top of a page: a search of the page
    // each time would cost the square of its bands. Made from the page's
    // elements and kept while neither they nor the aliases change.
    struct TBandsOnPage {
        const TlvxXMLItem *Page = nullptr;
        quint64 PageGeneration = 0;
        quint64 DictionaryGeneration = 0;
        QSet<const TlvxComponent *> Originals; // the template objects placed
        bool PageFooter = false;
        bool ColumnFooter = false;
    };
    TBandsOnPage m_bandsOnPage;
    // The anchors by text (case folded), each to the position of the last
    // of that text, as FindAnchor's search from the end finds it. Made when
    // asked and kept while the anchor list is the same.
    struct TAnchorIndex {
        const TlvxXMLItem *Root = nullptr;
        quint64 Generation = 0;
        QHash<QString, int> Last;
    };
    TAnchorIndex m_anchorIndex;
    // What GetLastY asks of the current page, which the engine does three
    // times for every row of a band whose child repeats: a scan of the page
    // each time would cost the square of its bands. One entry per element,
    // in the page's order, with the lowest bottom of the bands so far; kept
    // while the page changes only by the appends and cuts made here (any
    // other change of its elements or of the aliases makes it again).
public:
    struct TLastYOnPage {
        const TlvxXMLItem *Page = nullptr;
        quint64 PageGeneration = 0;
        quint64 DictionaryGeneration = 0;
        enum TKind : quint8 { kNotABand, kBand, kAcrossColumns };
        struct TEntry {
            long double Left = 0, Bottom = 0;
            long double Lowest = 0; // of every band up to this element
            TKind Kind = kNotABand;
        };
        std::vector<TEntry> Entries;
        // The same for the bands of one column; a few positions are kept,
        // the one asked longest ago goes first.
        struct TColumn {
            long double Position = 0;
            std::vector<long double> Lowest;
            quint64 Asked = 0;
        };
        std::vector<TColumn> Columns;
        quint64 Asks = 0;
    };

private:
    TLastYOnPage m_lastYOnPage;
    // What one element tells: a band's kind, left and bottom.
    TLastYOnPage::TEntry LastYEntry(const TlvxXMLItem *Item) const;
    bool LastYHolds(const TlvxXMLItem *Page) const;
    TLastYOnPage &LastYOnPage(TlvxXMLItem *Page);
    long double ColumnLastY(TLastYOnPage &On, long double ColumnPosition);
    // The page scanned anew, as the kept entries must give it.
    long double ScanLastY(TlvxXMLItem *Page, long double ColumnPosition);
    bool BandsOnPageHold(const TlvxXMLItem *Page) const;
    const TBandsOnPage &BandsOnPage(TlvxXMLItem *Page);
    void NoteOnPage(const TlvxXMLItem *Item);
    TlvxReportPage *RebuildPage(int Index);
    void RebuildChildren(TlvxXMLItem *Item, TlvxComponent *Parent, TlvxXMLSerializer &Serializer);
    struct TSourceBase;
    // A kept object of Base's source made ready for the difference text
    // Diff, or nullptr when none is kept or Diff asks for a new one.
    TlvxComponent *ReuseObject(TSourceBase &Base, TlvxComponent *Parent, TlvxXMLItem *Item,
                               TlvxXMLSerializer &Serializer);
    // The reusable objects of a page about to be freed, taken out of it.
    void KeepReusable(TlvxComponent *Parent);
    void EndReuse();
    void CopyOutline(TlvxPreviewPages *Other, int PagesBefore);
    TlvxReportPage *CreatePage(TClass PageClass);
    void SaveDocument(TStream *Stream);
    void LoadDocument(TStream *Stream);
    void SaveSections();
    void LoadSections();

    bool m_allowPartialLoading = false;
    std::unique_ptr<TlvxDictionary> m_dictionary;
    int m_firstObjectIndex = 0;
    int m_firstPageIndex = -1;
    int m_firstOutlineIndex = 0;
    int m_logicalPageN = 0;
    std::unique_ptr<TStringList> m_pageCache; // objects owned here
    TlvxXMLItem *m_pagesItem = nullptr;
    std::unique_ptr<TlvxPictureCache> m_pictureCache;
    QList<TlvxReportPage *> m_sourcePages; // owned
    // Each source object's full attribute text, read once for every object
    // rebuilt from it, and what its class is among those a rebuilt object
    // is treated as.
    std::unordered_map<const TlvxComponent *, std::unique_ptr<TSourceBase>> m_parsedBases;
    // While pages are exported one after another, the memos and bands of a
    // page that is freed wait for the next page instead of being freed and
    // made anew: only those whose difference was place, size and text, and
    // bands left empty once their own are out, so that putting these back
    // to their source's values makes them as new. The rebuilt
    // objects that qualify, with their source and its parse.
    bool m_reuse = false;
    struct TReusable {
        const TlvxComponent *Source;
        quint64 Serial;
    };
    // Marked and unmarked for every object of every page: a table that keeps
    // its room after a removal, so that page after page allocates nothing.
    QHash<const TlvxComponent *, TReusable> m_reusable;
    // Each source page's own properties as a page copies them (Assign
    // writes them all, for every rebuilt page otherwise), with the template
    // page linked when written: the link decides whether the name is in.
    struct TSourcePageText {
        TSourcePageText();
        ~TSourcePageText();
        TSourcePageText(TSourcePageText &&) noexcept;
        const TlvxComponent *Original = nullptr;
        QByteArray Bytes;
        // Bytes read as a document once, and its page's attributes parsed
        // once, for every page rebuilt from it.
        std::unique_ptr<TlvxXMLDocument> Document;
        std::unique_ptr<TlvxParsedAttributes> Attributes;
    };
    // Source's own properties into Page, as Page->LoadFromStream(Bytes) sets them.
    void LoadSourcePage(TlvxReportPage *Page, TSourcePageText &Text);
    std::unordered_map<const TlvxComponent *, TSourcePageText> m_sourcePageTexts;
    std::unique_ptr<TlvxXMLDocument> m_xmlDoc;
    long double m_lastY = 0;
    TlvxView *m_lastObjectOver = nullptr;
    TlvxGroupHeader *m_lastDrill = nullptr;
    TlvxReportPage *m_lockedPage = nullptr;
};

// Forgets the texts this thread's prepared pages shared lately: pages
// written after it hold copies of their own until texts repeat again.
void lvxForgetSharedTexts();
