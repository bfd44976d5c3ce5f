#pragma once
// The bases the runtime implements: the engine, the prepared pages, the
// outline, the compressor and crypter; the expression cache and the
// post-processor.
#include "report/model/lvxComponent.h"
#include "platform/core/DateUtils.h"
#include <map>

// ---------------------------------------------------------------------------
// Runtime service bases, export filter protocol, expression cache and
// post-processor
// ---------------------------------------------------------------------------

class TlvxBand;
class TlvxPage;
class TlvxReportPage;
class TlvxDialogPage;
class TlvxPictureView;
class TlvxCustomIOTransport;
class TlvxSaveToCompressedFilter;
class TlvxCustomExportFilter;
class TlvxCustomOutline;
class TlvxPostProcessor;
class TlvxCustomPreviewPages;
class TList;
class TvpScript;
class TvpCustomVariable;

// ----------------------------------------------------------------- engine

using TlvxRunDialogEvent = std::function<void(TlvxDialogPage *Page)>;

// The building engine as the report drives it; the runtime's engine
// implements every operation the base leaves abstract (those raise the
// abstract-call error here).
class TlvxCustomEngine : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomEngine, TPersistent)
public:
    // Stores the report (not owned) and creates NotifyList.
    explicit TlvxCustomEngine(TlvxComponent *AReport = nullptr);
    ~TlvxCustomEngine() override;

    virtual long double GetPageHeight() const { return m_pageHeight; }
    // Finishes the current page (column footer, summary, page footer, overlay).
    virtual void EndPage();
    // Drops every open keep-together state (nothing in the base).
    virtual void BreakAllKeep() {}
    virtual void NewColumn();
    virtual void NewPage();
    virtual void PrepareShiftTree(TlvxReportComponent *Container);
    // Outputs a band and its child band; the band itself when its child
    // repeats over rows, else nullptr. A nil band outputs nothing.
    virtual TlvxBand *ShowBand(TlvxBand *Band);
    // Outputs the current page's band of that class.
    virtual void ShowBand(TClass BandClass);
    virtual void Stretch(TlvxReportComponent *Band);
    virtual void UnStretch(TlvxReportComponent *Band);
    virtual long double HeaderHeight();
    virtual long double FooterHeight();
    virtual long double FreeSpace();
    virtual Variant GetAggregateValue(const QString &Name, const QString &Expression, TlvxBand *Band, int Flags);
    virtual void ProcessObject(TlvxView *ReportObject);
    // Builds the prepared pages of the whole report (or of APage); false
    // when the build did not start or a dialog page cancelled it.
    virtual bool Run(bool ARunDialogs, bool AClearLast = false, TlvxPage *APage = nullptr);

    // ShowBand with whatever the report's FindObject(BandName) yields.
    void ShowBandByName(const QString &BandName);
    // Sets the report's Terminated.
    void StopReport();

    int CurColumn() const { return FCurColumn; }
    void SetCurColumn(int Value) { FCurColumn = Value; }
    int CurVColumn() const { return FCurVColumn; }
    void SetCurVColumn(int Value) { FCurVColumn = Value; }
    int CurLine() const { return FCurLine; }
    void SetCurLine(int Value) { FCurLine = Value; }
    int CurLineThrough() const { return FCurLineThrough; }
    void SetCurLineThrough(int Value) { FCurLineThrough = Value; }
    int CurTableRow() const { return FCurTableRow; }
    void SetCurTableRow(int Value) { FCurTableRow = Value; }
    int CurTableColumn() const { return FCurTableColumn; }
    void SetCurTableColumn(int Value) { FCurTableColumn = Value; }
    long double CurX() const { return FCurX; }
    void SetCurX(long double Value) { FCurX = Value; }
    long double CurY() const { return FCurY; }
    void SetCurY(long double Value) { FCurY = Value; }
    // The report's engine option DoublePass (false without a report).
    bool DoublePass() const;
    bool FinalPass() const { return FFinalPass; }
    void SetFinalPass(bool Value) { FFinalPass = Value; }
    long double PageHeight() const { return GetPageHeight(); }
    void SetPageHeight(long double Value) { m_pageHeight = Value; }
    long double PageWidth() const { return FPageWidth; }
    void SetPageWidth(long double Value) { FPageWidth = Value; }
    TDateTime StartDate() const { return FStartDate; }
    void SetStartDate(TDateTime Value) { FStartDate = Value; }
    TDateTime StartTime() const { return FStartTime; }
    void SetStartTime(TDateTime Value) { FStartTime = Value; }
    int TotalPages() const { return FTotalPages; }
    void SetTotalPages(int Value) { FTotalPages = Value; }
    bool SecondScriptCall() const { return FSecondScriptCall; }
    void SetSecondScriptCall(bool Value) { FSecondScriptCall = Value; }
    // The objects told of engine events; the report clears it before a run.
    TList *NotifyList() const { return m_notifyList.get(); }
    TlvxCustomPreviewPages *PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(TlvxCustomPreviewPages *Value) { m_previewPages = Value; }
    TlvxComponent *Report() const { return m_report; }
    bool Running() const { return FRunning; }
    void SetRunning(bool Value) { FRunning = Value; }
    TlvxRunDialogEvent OnRunDialog;

protected:
    int FCurColumn = 0, FCurVColumn = 0, FCurLine = 0, FCurLineThrough = 0;
    bool FFinalPass = false;
    long double FPageWidth = 0;
    bool FRunning = false;
    TDateTime FStartDate = 0, FStartTime = 0;
    int FTotalPages = 0;
    bool FSecondScriptCall = false;
    int FCurTableRow = 0, FCurTableColumn = 0;
    long double FCurX = 0, FCurY = 0;

private:
    static void Publish(TPublisher<TlvxCustomEngine> &P);
    std::unique_ptr<TList> m_notifyList;
    long double m_pageHeight = 0;
    TlvxCustomPreviewPages *m_previewPages = nullptr;
    TlvxComponent *m_report;
};

// ----------------------------------------------------------------- prepared pages

enum TlvxAddPageAction { apWriteOver, apAdd };

enum TlvxMouseEventType { meClick, meDbClick, meMouseMove, meMouseUp, meMouseDown, meDragOver, meDragDrop, meMouseWheel };

// What ObjectOver passes about a mouse event over a prepared page.
struct TlvxPreviewIntEventParams {
    TlvxMouseEventType MouseEventType = meClick;
    TObject *Sender = nullptr;
    qint16 Cursor = 0;
    TlvxDesignTool EditMode = dtSelect;
    TlvxDragState State = dsDragEnter;
    bool Accept = false;
    int WheelDelta = 0;
    QPoint MousePos;
    bool RetResult = false;
};

// The built pages as the report and the engine see them; every operation
// but the constructor is the runtime's (abstract here).
class TlvxCustomPreviewPages : public TObject {
    QUIRAMOR_CLASS(TlvxCustomPreviewPages, TObject)
public:
    // Stores the report (not owned), creates the outline through
    // CreateOutline and the post-processor.
    explicit TlvxCustomPreviewPages(TlvxComponent *AReport = nullptr);
    // Frees the outline, then the post-processor.
    ~TlvxCustomPreviewPages() override;

    virtual int GetCount();
    virtual TlvxReportPage *GetPage(int Index);
    virtual TlvxPoint GetPageSize(int Index);
    virtual void Clear();
    virtual void Initialize();
    virtual void AddObject(TlvxComponent *Obj);
    virtual void AddPage(TlvxReportPage *Page);
    virtual void AddSourcePage(TlvxReportPage *Page);
    virtual void AddToSourcePage(TlvxComponent *Obj);
    virtual void BeginPass();
    virtual void ClearFirstPassPages();
    virtual void CutObjects(int APosition);
    virtual void DeleteObjects(int APosition);
    virtual void DeleteAnchors(int From);
    virtual void Finish();
    virtual void IncLogicalPageNumber();
    virtual void ResetLogicalPageNumber();
    virtual void PasteObjects(long double X, long double Y);
    // Pastes what CutObjects took moved across by exactly DX, the first
    // object at Y (the engine's kept blocks, which land in the column the
    // engine goes on in).
    virtual void PasteObjectsMoved(long double DX, long double Y);
    virtual void ShiftAnchors(int From, int NewTop);
    // Named places of the prepared pages, for scripts (none in the base:
    // nothing is kept and every name is on page 0).
    virtual void AddAnchor(const QString &) {}
    virtual int GetAnchorPage(const QString &) { return 0; }
    virtual void AddPicture(TlvxPictureView *Picture);
    virtual bool BandExists(TlvxBand *Band);
    virtual int GetCurPosition();
    virtual int GetAnchorCurPosition();
    virtual long double GetLastY(long double ColumnPosition = 0);
    virtual int GetLogicalPageNo();
    virtual int GetLogicalTotalPages();
    virtual void AddEmptyPage(int Index);
    virtual void DeletePage(int Index);
    virtual void ModifyPage(int Index, TlvxReportPage *Page);
    virtual void ModifyObject(TlvxComponent *Component);
    virtual void DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                          long double OffsetY, bool bHighlightEditable = false);
    virtual void ObjectOver(int Index, int X, int Y, int Button, quint32 Shift, long double Scale,
                            long double OffsetX, long double OffsetY, TlvxPreviewIntEventParams &EventParams);
    virtual void AddFrom(TlvxComponent *Report);
    virtual void LoadFromStream(TStream *Stream, bool AllowPartialLoading = false);
    virtual void SaveToStream(TStream *Stream);
    virtual bool SaveToFilter(TlvxCustomIOTransport *Filter, const QString &FileName);
    virtual bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false);
    virtual void SaveToFile(const QString &FileName);
    virtual bool Print();
    // Runs an export filter over the pages (the runtime calls
    // lvxExportPages).
    virtual bool Export(TlvxCustomExportFilter *Filter);
    // Drops the rebuilt pages kept for reuse (the export run calls it after
    // each page when no preview shows them; nothing in the base).
    virtual void ClearPageCache();
    // What the engine sets on pages it has built: a page's size (pixels for
    // UpdatePageDimensions, millimetres for UpdatePageDimension) and the last
    // column of the last page (nothing in the base).
    virtual void UpdatePageDimension(int, long double, long double, int = 0) {}
    virtual void UpdatePageDimensions(TlvxComponent *, long double, long double) {}
    virtual void UpdatePageLastColumn(int, long double, bool) {}
    virtual void GetLastColumnPos(int &aColumn, long double &ColumnPos)
    {
        aColumn = 0;
        ColumnPos = 0;
    }

    int Count() { return GetCount(); }
    TlvxReportPage *Page(int Index) { return GetPage(Index); }
    TlvxPoint PageSize(int Index) { return GetPageSize(Index); }
    TlvxAddPageAction AddPageAction() const { return FAddPageAction; }
    void SetAddPageAction(TlvxAddPageAction Value) { FAddPageAction = Value; }
    int CurPage() const { return FCurPage; }
    void SetCurPage(int Value) { FCurPage = Value; }
    // The page shown in the preview (the export of the current page uses it).
    int CurPreviewPage() const { return FCurPreviewPage; }
    void SetCurPreviewPage(int Value) { FCurPreviewPage = Value; }
    int FirstPage() const { return FFirstPage; }
    void SetFirstPage(int Value) { FFirstPage = Value; }
    TlvxCustomEngine *Engine() const { return m_engine; }
    void SetEngine(TlvxCustomEngine *Value) { m_engine = Value; }
    TlvxCustomOutline *Outline() const { return m_outline.get(); }
    TlvxComponent *Report() const { return m_report; }
    TlvxPostProcessor *PostProcessor() const { return FPostProcessor.get(); }

protected:
    // The outline over these pages (the runtime's outline class); the
    // base makes the abstract outline.
    virtual TlvxCustomOutline *CreateOutline();
    // Creates the outline; the runtime's constructor calls it again after
    // its own setup to replace the base's outline with its own.
    void InitOutline();

    TlvxAddPageAction FAddPageAction = apWriteOver;
    int FCurPage = 0, FCurPreviewPage = 0, FFirstPage = 0;
    std::unique_ptr<TlvxPostProcessor> FPostProcessor;

private:
    std::unique_ptr<TlvxCustomOutline> m_outline;
    TlvxComponent *m_report;
    TlvxCustomEngine *m_engine = nullptr;
};

// ----------------------------------------------------------------- outline

// The outline of prepared pages: XML items of the prepared document.
class TlvxCustomOutline : public TPersistent {
    QUIRAMOR_CLASS(TlvxCustomOutline, TPersistent)
public:
    explicit TlvxCustomOutline(TlvxCustomPreviewPages *APreviewPages = nullptr) : m_previewPages(APreviewPages) {}

    virtual int GetCount();
    // Adds a child of the current item on the current page, made current.
    virtual void AddItem(const QString &Text, int Top);
    virtual void DeleteItems(TlvxXMLItem *From);
    virtual void LevelDown(int Index);
    virtual void LevelRoot();
    virtual void LevelUp();
    virtual void GetItem(int Index, QString &Text, int &Page, int &Top);
    virtual void ShiftItems(TlvxXMLItem *From, int NewTop);
    // The deepest last child of the current item, else of the root; the
    // item itself when it has no children. Never null.
    virtual TlvxXMLItem *GetCurPosition();

    int Count() { return GetCount(); }
    TlvxXMLItem *CurItem() const { return FCurItem; }
    void SetCurItem(TlvxXMLItem *Value) { FCurItem = Value; }
    TlvxCustomPreviewPages *PreviewPages() const { return m_previewPages; }
    // The engine of the outline's prepared pages.
    TlvxCustomEngine *Engine() const;

protected:
    TlvxXMLItem *FCurItem = nullptr;

private:
    TlvxCustomPreviewPages *m_previewPages;
};

// ----------------------------------------------------------------- compressor, crypter

// A stream compressor. Creating one makes its class the registered
// compressor class; destroying it puts the class registered before back.
class TlvxCustomCompressor : public TComponent {
    QUIRAMOR_CLASS(TlvxCustomCompressor, TComponent)
public:
    explicit TlvxCustomCompressor(TComponent *AOwner = nullptr)
        : TlvxCustomCompressor(AOwner, StaticClass())
    {
    }
    ~TlvxCustomCompressor() override;

    virtual bool Decompress(TStream *Source);
    virtual void Compress(TStream *Dest);
    // A memory stream for templates or without the report's file cache;
    // otherwise a new "lv" file in the report's TempDir.
    void CreateStream();

    bool IsLV3File() const { return m_isLV3File; }
    void SetIsLV3File(bool Value);
    TlvxComponent *Report() const { return m_report; }
    void SetReport(TlvxComponent *Value) { m_report = Value; }
    TStream *Stream() const { return m_stream.get(); }
    TlvxSaveToCompressedFilter *Filter() const { return m_filter.get(); }
    const QString &TempFile() const { return m_tempFile; }

private:
    bool m_isLV3File = false;
    TClass m_oldCompressor;
    TlvxComponent *m_report = nullptr;
    std::unique_ptr<TStream> m_stream;
    QString m_tempFile;
    std::unique_ptr<TlvxSaveToCompressedFilter> m_filter;

protected:
    // A constructor cannot see the class being built: a descendant names
    // its own class, which becomes the registered one.
    TlvxCustomCompressor(TComponent *AOwner, TClass AClass);
};

// A stream crypter. Creating one makes its class the registered crypter
// class (for good).
class TlvxCustomCrypter : public TComponent {
    QUIRAMOR_CLASS(TlvxCustomCrypter, TComponent)
public:
    explicit TlvxCustomCrypter(TComponent *AOwner = nullptr) : TlvxCustomCrypter(AOwner, StaticClass()) {}
    ~TlvxCustomCrypter() override;

    virtual bool Decrypt(TStream *Source, const QByteArray &Key);
    virtual void Crypt(TStream *Dest, const QByteArray &Key);
    // A memory stream.
    void CreateStream();
    TStream *Stream() const { return m_stream.get(); }

protected:
    // A descendant names its own class (see the compressor).
    TlvxCustomCrypter(TComponent *AOwner, TClass AClass);

private:
    std::unique_ptr<TStream> m_stream;
};

// The registered compressor and crypter classes (none at start-up).
extern TClass lvxCompressorClass;
extern TClass lvxCrypterClass;

// ----------------------------------------------------------------- expression cache

// Every distinct expression a report cannot answer directly becomes a
// generated function "lv3fN" of a script of its own (whose parent is the
// report's main script), compiled once per run and then called.
class TlvxExpressionCache {
public:
    explicit TlvxExpressionCache(TvpScript *AScript);
    ~TlvxExpressionCache();
    TlvxExpressionCache(const TlvxExpressionCache &) = delete;
    TlvxExpressionCache &operator=(const TlvxExpressionCache &) = delete;

    // Forgets every key and generated function.
    void Clear();
    // The expression's value in the scope of AScript. ErrorMsg is set when
    // it did not compile (the result is then Null) or its evaluation
    // failed with a framework exception; other errors pass on.
    Variant Calc(const QString &Expression, QString &ErrorMsg, TvpScript *AScript);

    bool CaseSensitive() const { return m_keys.key_comp().CaseSensitive; }
    void SetCaseSensitive(bool Value);
    const QString &ScriptLanguage() const { return FScriptLanguage; }
    void SetScriptLanguage(const QString &Value) { FScriptLanguage = Value; }
    // The cache's own script (for tests and the report's bookkeeping).
    TvpScript *Script() const { return FScript.get(); }
    int Count() const { return int(m_keys.size()); }

    QString FScriptLanguage;

private:
    // Keys in the list's case sensitivity; equal keys (met when it changes)
    // stay in their order, the first one found.
    struct KeyOrder {
        bool CaseSensitive = true;
        bool operator()(const QString &A, const QString &B) const
        {
            return QString::compare(A, B, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) < 0;
        }
    };
    using Keys = std::multimap<QString, TvpCustomVariable *, KeyOrder>;
    QString FunctionText(int N, const QString &Expression) const;

    // A tree, not a sorted list: a memo of thousands of distinct
    // expressions would move the list's tail for each one.
    Keys m_keys;
    TvpScript *FMainScript;
    std::unique_ptr<TvpScript> FScript;
    // Each expression adds a function of its own, found through the keys:
    // its name goes into the script's unsorted tail, not into its sorted
    // place, for the cache's whole life.
    struct TBulk;
    std::unique_ptr<TBulk> m_bulk;
};

// ----------------------------------------------------------------- post-processor

// The recorded values of one object, completed later.
class TlvxMacrosItem : public TObject {
    QUIRAMOR_CLASS(TlvxMacrosItem, TObject)
public:
    TlvxMacrosItem();
    ~TlvxMacrosItem() override;
    // The object a final value carries (any non-null one marks it).
    TObject *FinalFlag() { return this; }

    // Appends S with its final flag (the last index again for a suppressed
    // repeat of the last value).
    int AddObject(const QString &S, bool Final, bool bSupressed);
    int Count() const;
    // A value reads empty until it is final, except while its
    // post-processor completes values.
    QString Item(int Index) const;
    // While completing, the value also becomes final.
    void SetItem(int Index, const QString &Value);
    bool IsFinal(int Index) const;

    std::unique_ptr<TlvxWideStrings> FItems;
    int FLastIndex = -1;
    TComponent *FComponent = nullptr;
    TComponent *FBaseComponent = nullptr;
    QString FBandName;
    bool FNeedReset = false;
    TlvxProcessAtMode FProcessAt = paDefault;
    int FGroupLevel = 0;
    int FDataLevel = 0;
    TlvxPostProcessor *FParent = nullptr;
};

// Values of objects completed after their page was built (group totals in
// headers, page totals, hidden repeats); travels in the prepared document
// under "postprocessing".
class TlvxPostProcessor : public TPersistent {
    QUIRAMOR_CLASS(TlvxPostProcessor, TPersistent)
public:
    TlvxPostProcessor();
    ~TlvxPostProcessor() override;

    void Clear();
    // Records Content under Name; the index of the value.
    int Add(const QString &BandName, const QString &Name, const QString &Content, TlvxProcessAtMode ProcessMode,
            TComponent *aComponent, bool bSupressed = false, bool bEmpty = false);
    void EnterGroup() { ++FGroupLevel; }
    void EnterData() { ++FDataLevel; }
    void LeaveGroup();
    void LeaveData();
    // The values of that name; nullptr when none were recorded.
    TlvxWideStrings *GetMacroList(const QString &MacroName) const;
    TlvxMacrosItem *GetItem(const QString &MacroName) const;
    // Always empty (kept for callers of the old interface).
    QString GetValue(int MacroIndex, int MacroLine) const;
    // Gives a view of a rebuilt page its value back. True: the view is a
    // hidden duplicate that must not appear; its caller, which owns it,
    // frees it.
    bool LoadValue(TlvxComponent *aComponent);
    void SaveToXML(TlvxXMLItem *Item) const;
    void LoadFromXML(TlvxXMLItem *Item);
    void ResetSuppressed();
    void ResetDuplicates(const QString &BandName = QString());
    // Completes every waiting item of that moment (ABand is not consulted).
    void ProcessExpressions(TlvxComponent *AReport, TlvxBand *ABand, TlvxProcessAtMode ProcessMode);
    // Completes the first waiting item of aComponent.
    void ProcessObject(TlvxComponent *AReport, TComponent *aComponent);

    // Name -> item, sorted, names any case.
    const TStringList *Macroses() const { return FMacroses.get(); }
    int GroupLevel() const { return FGroupLevel; }
    int DataLevel() const { return FDataLevel; }
    bool Processing() const { return FProcessing; }
    int WaitingCount() const { return int(FProcessList.size()); }

private:
    friend class TlvxMacrosItem;
    TlvxMacrosItem *ItemAt(int Index) const;
    void Complete(TlvxMacrosItem *Item, TlvxComponent *AReport);

    std::unique_ptr<TStringList> FMacroses; // objects: TlvxMacrosItem, owned here
    QList<TlvxMacrosItem *> FProcessList;
    int FGroupLevel = 0;
    int FDataLevel = 0;
    bool FProcessing = false;
};
