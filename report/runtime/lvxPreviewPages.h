#pragma once
// The prepared pages of a report run: one XML document rooted
// "preparedreport" whose page elements hold every output object as its
// difference against a private copy of the template page it came from (a
// source page). Pages are read back as rebuilt page objects through a small
// most-recently-used cache; with the file cache on, page elements that are
// not needed are parked in a temporary file. The same document, with the
// source pages, aliases and pictures added, is the lp3 prepared report.
#include "report/model/lvxClass.h"
#include "platform/core/Lists.h"
#include <QHash>
#include <QPoint>
#include <memory>

class TlvxXMLDocument;
class TlvxXMLItem;
class TlvxXMLSerializer;
class TlvxPictureCache;
class TlvxCustomIOTransport;
class TlvxEngineOptions;
class TlvxPreviewOptions;
class TlvxReportOptions;
class TlvxPreviewPages;

// ---------------------------------------------------------------------------
// Stand-ins for the runtime service bases of the report component (engine
// state and post-processor) until those are merged in; the store uses only
// what is declared here.
class TlvxCustomEngine {
public:
    virtual ~TlvxCustomEngine() = default;
    virtual bool DoublePass() const { return m_doublePass; }
    void SetDoublePass(bool Value) { m_doublePass = Value; }
    long double CurY = 0;
    bool FinalPass = true;
    bool Running = false;
    int TotalPages = 0;

private:
    bool m_doublePass = false;
};

class TlvxPostProcessor {
public:
    virtual ~TlvxPostProcessor() = default;
    virtual void Clear() {}
    virtual bool LoadValue(TlvxComponent *) { return false; }
    virtual void ResetSuppressed() {}
    virtual void SaveToXML(TlvxXMLItem *) {}
    virtual void LoadFromXML(TlvxXMLItem *) {}
};
// ---------------------------------------------------------------------------

enum TlvxAddPageAction { apWriteOver, apAdd };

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
    TStringList *Names() const { return m_names.get(); }
    int Count() const { return m_names->Count(); }

private:
    int SourceIndex(const QString &Name) const;
    std::unique_ptr<TStringList> m_names;       // sorted, duplicates ignored
    QHash<QString, int> m_sourceIndex;          // alias -> index into m_sourceNames
    std::unique_ptr<TStringList> m_sourceNames; // object = the source object
};

// Bookmarks of the prepared pages: nested "item" elements with "text",
// "page" and "top" in the section "outline".
class TlvxOutline {
public:
    explicit TlvxOutline(TlvxPreviewPages *APreviewPages);
    virtual ~TlvxOutline() = default;
    virtual int Count() const;
    virtual void AddItem(const QString &Text, int Top);
    virtual void DeleteItems(TlvxXMLItem *From);
    virtual void LevelDown(int Index);
    virtual void LevelRoot();
    virtual void LevelUp();
    virtual void GetItem(int Index, QString &Text, int &Page, int &Top);
    virtual void ShiftItems(TlvxXMLItem *From, int NewTop);
    virtual TlvxXMLItem *GetCurPosition();
    TlvxXMLItem *Root();
    TlvxCustomEngine *Engine() const;

    TlvxXMLItem *CurItem = nullptr;
    TlvxPreviewPages *PreviewPages;
};

// The answer of a hyperlink of kind URL: only web and mail addresses are
// handed to the desktop; anything else (a file, a program) is ignored.
bool lvxIsOpenableURL(const QString &Value);

class TlvxPreviewPages {
public:
    explicit TlvxPreviewPages(TlvxComponent *AReport);
    virtual ~TlvxPreviewPages();
    TlvxPreviewPages(const TlvxPreviewPages &) = delete;
    TlvxPreviewPages &operator=(const TlvxPreviewPages &) = delete;

    // ----- what the base provides
    TlvxAddPageAction AddPageAction = apAdd;
    int CurPage = -1;
    int CurPreviewPage = 0;
    int FirstPage = 0;
    std::unique_ptr<TlvxOutline> Outline;
    TlvxComponent *Report;
    TlvxCustomEngine *Engine = nullptr;
    std::unique_ptr<TlvxPostProcessor> PostProcessor;

    // ----- building (engine side)
    virtual int Count() const;
    virtual void Clear();
    virtual void Initialize();
    virtual void AddObject(TlvxComponent *Obj);
    virtual void AddPage(TlvxComponent *Page);
    virtual void AddSourcePage(TlvxComponent *Page);
    virtual void AddToSourcePage(TlvxComponent *Obj);
    virtual void BeginPass();
    virtual void ClearFirstPassPages();
    virtual void CutObjects(int APosition);
    virtual void DeleteObjects(int APosition);
    virtual void PasteObjects(long double X, long double Y);
    virtual void Finish();
    virtual void AddPicture(TlvxComponent *Picture);
    virtual bool BandExists(TlvxComponent *Band);
    virtual int GetCurPosition();
    virtual long double GetLastY(long double ColumnPosition = 0);
    virtual void AddFrom(TlvxPreviewPages *Other);

    // ----- anchors and logical page numbers
    virtual void DeleteAnchors(int From);
    virtual void ShiftAnchors(int From, int NewTop);
    virtual int GetAnchorCurPosition();
    virtual void IncLogicalPageNumber();
    virtual void ResetLogicalPageNumber();
    virtual int GetLogicalPageNo();
    virtual int GetLogicalTotalPages();
    void AddAnchor(const QString &Text);
    TlvxXMLItem *FindAnchor(const QString &Text);
    TlvxXMLItem *FindAnchorRoot();
    int GetAnchorPage(const QString &Text);

    // ----- reading pages back
    virtual TlvxComponent *GetPage(int Index);
    virtual QPoint GetPageSize(int Index);
    void LockPage();
    void UnlockPage();
    // The keys of the cache, most recently used first.
    QStringList CachedPageKeys() const;

    // ----- editing and drawing
    virtual void AddEmptyPage(int Index);
    virtual void DeletePage(int Index);
    virtual void ModifyPage(int Index, TlvxComponent *Page);
    virtual void ModifyObject(TlvxComponent *Component);
    virtual void DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                          long double OffsetY, bool bHighlightEditable);

    // ----- the prepared report document
    virtual void LoadFromStream(TStream *Stream, bool AllowPartialLoading = false);
    virtual void SaveToStream(TStream *Stream);
    virtual bool SaveToFilter(TlvxCustomIOTransport *Filter, const QString &FileName);
    virtual bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false);
    virtual void SaveToFile(const QString &FileName);

    // ----- columns and page sizes fixed at run time
    void UpdatePageDimension(int Index, long double Width, long double Height, int AOrientation = 0);
    void UpdatePageDimensions(TlvxComponent *Page, long double Width, long double Height);
    void UpdatePageLastColumn(int aColumn, long double aColumnPos, bool aReset);
    void GetLastColumnPos(int &aColumn, long double &ColumnPos);

    const QList<TlvxComponent *> &SourcePages() const { return m_sourcePages; }
    TlvxDictionary *Dictionary() const { return m_dictionary.get(); }
    TlvxPictureCache *PictureCache() const { return m_pictureCache.get(); }
    TlvxXMLDocument *XMLDoc() const { return m_xmlDoc.get(); }
    int FXMLSize = 0;
    int FCopyNo = 0;
    long double FPrintScale = 1;

private:
    TlvxXMLItem *Section(const QString &Name);
    TlvxXMLItem *PagesItem();
    TlvxXMLItem *CurPageItem();
    TlvxXMLItem *PageItem(int Index);
    TlvxComponent *FindSourceObject(const QString &AliasName) const;
    void ClearPageCache();
    void ClearSourcePages();
    void DropPage(int CachePos);
    void UnloadIfCached(TlvxXMLItem *Item);
    bool UseFileCache() const;
    TlvxEngineOptions *EngineOptions() const;
    TlvxPreviewOptions *PreviewOptions() const;
    TlvxReportOptions *ReportOptions() const;
    bool FinalPassOfDoublePass() const;
    void WriteObject(TlvxComponent *Obj, TlvxXMLItem *Parent, bool WholePage);
    TlvxComponent *RebuildPage(int Index);
    void RebuildChildren(TlvxXMLItem *Item, TlvxComponent *Parent, TlvxXMLSerializer &Serializer);
    void CopyOutline(TlvxPreviewPages *Other, int PagesBefore);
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
    QList<TlvxComponent *> m_sourcePages; // owned
    std::unique_ptr<TlvxXMLDocument> m_xmlDoc;
    long double m_lastY = 0;
    TlvxComponent *m_lastObjectOver = nullptr;
    TlvxComponent *m_lastDrill = nullptr;
    TlvxComponent *m_lockedPage = nullptr;
};
