#pragma once
// Report datasets: the cursor abstraction every data band, expression and
// aggregate reads through (record number, range, fields by name, a user
// name templates refer to), the datasets fed by host events, the base of
// database-backed datasets with field aliases, the link that walks an
// application dataset, and the process-wide list every dataset joins.
#include "report/model/lvxComponent.h"
#include "platform/core/Lists.h"
#include "platform/data/DataSet.h"
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TStrings;
class TStringList;
class TDataSource;
class TField;

// ---------------------------------------------------------------- dialog component

// The base of the non-visual elements of data pages.
class TlvxDialogComponent : public TlvxReportComponent {
    QUIRAMOR_CLASS(TlvxDialogComponent, TlvxReportComponent)
public:
    explicit TlvxDialogComponent(TComponent *AOwner = nullptr);
    // Frees the wrapped component first.
    ~TlvxDialogComponent() override;
    // Owned: freed with the element.
    TComponent *Component() const { return m_component; }
    void SetComponent(TComponent *Value) { m_component = Value; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int Value) { m_imageIndex = Value; }
    // The icon of a design surface at the element's own place (scale and
    // offset are not used): a raised box of 28 pixels with the picture of
    // the element's class and the name centred under it.
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    // Inside a report the stored form carries the position as "pLeft" and
    // "pTop", whole pixels.
    void DefineProperties(TFiler *Filer) override;

private:
    TComponent *m_component = nullptr;
    int m_imageIndex = 0;
};

// ---------------------------------------------------------------- dataset

enum TlvxRangeBegin { rbFirst, rbCurrent };
enum TlvxRangeEnd { reLast, reCurrent, reCount };
enum TlvxFieldType { fftNumeric, fftString, fftBoolean, fftDateTime };
const TEnumInfo &TlvxRangeBeginInfo();
const TEnumInfo &TlvxRangeEndInfo();
const TEnumInfo &TlvxFieldTypeInfo();

using TlvxCheckEOFEvent = std::function<void(TObject *Sender, bool &Eof)>;
using TlvxGetValueEvent = std::function<void(const QString &VarName, Variant &Value)>;
using TlvxNewGetValueEvent = std::function<void(TObject *Sender, const QString &VarName, Variant &Value)>;
using TlvxGetBlobValueEvent = std::function<void(TObject *Sender, const QString &FieldName, TObject *AssignTo)>;
using TlvxIsBlobFieldEvent = std::function<bool(TObject *Sender, const QString &FieldName)>;

// Releases the list's lock once a dataset's whole destruction is over: a
// base of TlvxDataSet placed first, so it is destroyed last.
class TlvxGlobalListHold {
protected:
    TlvxGlobalListHold() = default;
    ~TlvxGlobalListHold();
    void Hold();

private:
    bool m_held = false;
};

class TlvxDataSet : private TlvxGlobalListHold, public TlvxDialogComponent {
    QUIRAMOR_CLASS(TlvxDataSet, TlvxDialogComponent)
public:
    // Joins the process-wide list.
    explicit TlvxDataSet(TComponent *AOwner = nullptr);
    // Leaves it; the list stays locked until the destruction is over.
    ~TlvxDataSet() override;

    // Renaming gives a dataset without a user name the new name as one.
    void SetName(const QString &NewName) override;

    // ----- fields by name
    virtual QString GetDisplayText(const QString &Index);
    virtual int GetDisplayWidth(const QString &Index);
    virtual TlvxFieldType GetFieldType(const QString &Index);
    virtual Variant GetValue(const QString &Index);
    QString DisplayText(const QString &Index) { return GetDisplayText(Index); }
    int DisplayWidth(const QString &Index) { return GetDisplayWidth(Index); }
    TlvxFieldType FieldType(const QString &Index) { return GetFieldType(Index); }
    Variant Value(const QString &Index);

    // ----- the run
    virtual void Initialize() {}
    virtual void Finalize() {}
    virtual void Open();
    virtual void Close();
    virtual void First();
    virtual void Next();
    virtual void Prior();
    virtual bool Eof();
    virtual int FieldsCount() { return 0; }
    virtual bool IsBlobField(const QString &) { return false; }
    virtual bool IsWideMemoBlobField(const QString &) { return false; }
    virtual bool IsHasMaster() { return false; }
    virtual int RecordCount();
    virtual void AssignBlobTo(const QString &, TObject *) {}
    // The names of the dataset's fields (the base has none).
    virtual void GetFieldList(TStrings *List);
    bool HasField(const QString &FieldName);

    // ----- properties
    const QString &UserName() const { return m_userName; }
    // A name that is blank once trimmed raises "prInvProp"; the value is
    // kept as given, blanks included.
    virtual void SetUserName(const QString &Value);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool Value) { m_enabled = Value; }
    bool CloseDataSource() const { return m_closeDataSource; }
    void SetCloseDataSource(bool Value) { m_closeDataSource = Value; }
    bool OpenDataSource() const { return m_openDataSource; }
    void SetOpenDataSource(bool Value) { m_openDataSource = Value; }
    TlvxRangeBegin RangeBegin() const { return m_rangeBegin; }
    void SetRangeBegin(TlvxRangeBegin Value) { m_rangeBegin = Value; }
    TlvxRangeEnd RangeEnd() const { return m_rangeEnd; }
    void SetRangeEnd(TlvxRangeEnd Value) { m_rangeEnd = Value; }
    int RangeEndCount() const { return m_rangeEndCount; }
    void SetRangeEndCount(int Value) { m_rangeEndCount = Value; }
    int RecNo() const { return m_recNo; }
    // The report of the current run; field errors go to its error list.
    TlvxComponent *ReportRef() const { return m_reportRef; }
    void SetReportRef(TlvxComponent *Value);

    TlvxCheckEOFEvent OnCheckEOF;
    TNotifyEvent OnFirst, OnNext, OnPrior, OnOpen, OnClose;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

    bool m_initialized = false;
    int m_recNo = 0;

private:
    static void Publish(TPublisher<TlvxDataSet> &P);

    bool m_closeDataSource = false;
    bool m_enabled = true;
    bool m_eof = false;
    bool m_openDataSource = true;
    TlvxRangeBegin m_rangeBegin = rbFirst;
    TlvxRangeEnd m_rangeEnd = reLast;
    int m_rangeEndCount = 0;
    TlvxComponent *m_reportRef = nullptr;
    QString m_userName;
};

// ---------------------------------------------------------------- user dataset

// Fields and values come from the host's events; navigation is the base's.
class TlvxUserDataSet : public TlvxDataSet {
    QUIRAMOR_CLASS(TlvxUserDataSet, TlvxDataSet)
public:
    explicit TlvxUserDataSet(TComponent *AOwner = nullptr);
    ~TlvxUserDataSet() override;

    TStringList *Fields() const { return m_fields.get(); }
    // Copies the given lines.
    void SetFields(TStringList *Value);

    Variant GetValue(const QString &Index) override;
    QString GetDisplayText(const QString &Index) override;
    int FieldsCount() override;
    bool IsBlobField(const QString &FieldName) override;
    void AssignBlobTo(const QString &FieldName, TObject *Obj) override;
    void GetFieldList(TStrings *List) override;

    TlvxGetValueEvent OnGetValue;
    TlvxNewGetValueEvent OnNewGetValue;
    TlvxGetBlobValueEvent OnGetBlobValue;
    TlvxIsBlobFieldEvent OnIsBlobField;

private:
    static void Publish(TPublisher<TlvxUserDataSet> &P);
    std::unique_ptr<TStringList> m_fields;
};

// ---------------------------------------------------------------- database datasets

// Datasets backed by a database cursor. FieldAliases holds lines
// "FIELD=Alias"; a field name beginning with "-" hides the field.
class TlvxCustomDBDataSet : public TlvxDataSet {
    QUIRAMOR_CLASS(TlvxCustomDBDataSet, TlvxDataSet)
public:
    explicit TlvxCustomDBDataSet(TComponent *AOwner = nullptr);
    ~TlvxCustomDBDataSet() override;

    TStringList *FieldAliases() const { return m_aliases.get(); }
    // Copies the given lines.
    void SetFieldAliases(TStringList *Value);
    // The alias of a field name, and the field name of an alias (any case);
    // a name without a line comes back unchanged.
    QString GetAlias(const QString &FieldName) const;
    QString ConvertAlias(const QString &Alias) const;
    int FieldsCount() override;

protected:
    // The names offered, sorted, each once (any case), each carrying its
    // field object or nil. Read only: the names change through
    // ReadFieldNames alone, which tells FieldNamesChanged.
    const TStringList *FieldsList() const { return m_fieldsList.get(); }
    // The names read anew from GetFieldList, each carrying the field object
    // FieldOf gives for it.
    void ReadFieldNames(const std::function<TObject *(const QString &Name)> &FieldOf);
    // The field objects dropped, the names kept (the fields were freed).
    void ForgetFieldObjects();
    // The names have changed: positions found in the list before may now
    // name other fields.
    virtual void FieldNamesChanged() {}

private:
    static void Publish(TPublisher<TlvxCustomDBDataSet> &P);
    std::unique_ptr<TStringList> m_aliases;
    std::unique_ptr<TStringList> m_fieldsList;
};

// Declared bases of database connections for data pages; nothing derives
// from them.
class TlvxDBComponents : public TComponent {
    QUIRAMOR_CLASS(TlvxDBComponents, TComponent)
public:
    explicit TlvxDBComponents(TComponent *AOwner = nullptr) : TComponent(AOwner) {}
    virtual QString GetDescription() { return QString(); }
};

class TlvxCustomDatabase : public TlvxDialogComponent {
    QUIRAMOR_CLASS(TlvxCustomDatabase, TlvxDialogComponent)
public:
    explicit TlvxCustomDatabase(TComponent *AOwner = nullptr) : TlvxDialogComponent(AOwner) {}
    virtual void SetConnected(bool) {}
    virtual void SetDatabaseName(const QString &) {}
    virtual void SetLoginPrompt(bool) {}
    virtual void SetParams(TStrings *) {}
    virtual bool GetConnected() const { return false; }
    virtual QString GetDatabaseName() const { return QString(); }
    virtual bool GetLoginPrompt() const { return false; }
    virtual TStrings *GetParams() const { return nullptr; }
    virtual QString ToString() const { return QString(); }
    virtual void FromString(const QString &) {}
    virtual void SetLogin(const QString &, const QString &) {}
};

// ---------------------------------------------------------------- global list

// Every dataset of the process, in creation order, under one lock.
//
// The list keeps its items itself, in place of the plain list's storage, so
// that a dataset leaves in constant time: Leave empties its slot and the
// list closes up when it is next read by position. Freeing a large template
// frees one dataset for each data band, and finding and moving each one out
// of a plain list cost the square of them.
class TlvxGlobalDataSetList : public TList {
    QUIRAMOR_CLASS(TlvxGlobalDataSetList, TList)
public:
    TlvxGlobalDataSetList();
    ~TlvxGlobalDataSetList() override;
    void Lock();
    void Unlock();
    int Add(void *Item);
    // As the plain list's: the first occurrence, its former index or -1.
    int Remove(void *Item);
    // The first occurrence taken out, without its index.
    void Leave(void *Item);
    int IndexOf(void *Item) const;
    int Count() const { return int(m_slots.size() - m_empty); }
    // Raises EListError for a bad index.
    void *Items(int Index) const;
    std::unique_ptr<std::recursive_mutex> FCriticalSection;

private:
    void CloseUp() const;
    mutable std::vector<void *> m_slots;                  // nullptr: left
    mutable std::unordered_map<void *, size_t> m_slotOf; // of each item's first occurrence
    mutable size_t m_empty = 0;
    bool m_repeats = false; // an item was added twice
};

// The process-wide list, made on first use (the engine's start-up asks for
// it), and its release at the engine's shutdown.
TlvxGlobalDataSetList *lvxGlobalDataSetList();
void lvxFreeGlobalDataSetList();
// The dataset of that user name (any case) not owned by another report;
// nil for an empty name; the default when nothing matches or no report is
// given.
TlvxDataSet *lvxFindGlobalDataSet(TlvxDataSet *ADataSet, const QString &Name, TlvxComponent *Report);
// The user names of the enabled, named datasets, each carrying its dataset.
void lvxGetGlobalDataSetList(TStrings *List);

// ---------------------------------------------------------------- link

// A report dataset over an application dataset, bound directly or through
// a data source. During a run it walks the application's own cursor, keeps
// the dataset's field objects current through the dataset's after-open,
// after-refresh and before-close handlers (chaining the application's), and
// gives the cursor and the handlers back at the end.
class TlvxDBDataset : public TlvxCustomDBDataSet {
    QUIRAMOR_CLASS(TlvxDBDataset, TlvxCustomDBDataSet)
public:
    explicit TlvxDBDataset(TComponent *AOwner = nullptr);
    // Gives the application its handlers back if a run is still going.
    ~TlvxDBDataset() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *Value);
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *Value);
    bool BCDToCurrency() const { return m_bcdToCurrency; }
    void SetBCDToCurrency(bool Value) { m_bcdToCurrency = Value; }
    // DataSet, else the data source's dataset, else nil.
    TDataSet *GetDataSet() const;

    QString GetDisplayText(const QString &Index) override;
    int GetDisplayWidth(const QString &Index) override;
    TlvxFieldType GetFieldType(const QString &Index) override;
    Variant GetValue(const QString &Index) override;
    void Initialize() override;
    void Finalize() override;
    void Open() override;
    void Close() override;
    void First() override;
    void Next() override;
    void Prior() override;
    bool Eof() override;
    bool IsBlobField(const QString &FieldName) override;
    bool IsWideMemoBlobField(const QString &FieldName) override;
    bool IsHasMaster() override;
    int RecordCount() override;
    void AssignBlobTo(const QString &FieldName, TObject *Obj) override;
    void GetFieldList(TStrings *List) override;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TlvxDBDataset> &P);
    void SetEffectiveDataSet(TDataSet *Value);
    TDataSet *CheckedDataSet() const;
    void OpenIfNeeded()
    {
        if (!m_initialized)
            Open();
    }
    void RefreshFieldObjects();
    void FieldNamesChanged() override;
    // The position of a field's name in the fields list, looked up once per
    // name text (see GetValue).
    int FieldIndex(const QString &Index);
    void BeforeCloseWork(TDataSet *DataSet);
    void RestoreHandlers();
    // UserName."Name", the form a template uses.
    QString ReferenceText(const QString &Name) const;
    void AddError(const QString &Text);
    bool IsStoredLink() const;

    TBookmark m_bookmark;
    TDataSet *m_dataSet = nullptr;
    TDataSource *m_dataSource = nullptr;
    TDataSet *m_ds = nullptr;
    bool m_eof = false;
    bool m_bcdToCurrency = false;
    // The dataset holding the link's handlers, and the application's
    // handlers they stand in for.
    TDataSet *m_chained = nullptr;
    TDataSetNotifyEvent m_saveOpenEvent, m_saveCloseEvent, m_saveAfterRefresh;
    // Name texts already looked up in the fields list, with their position;
    // emptied whenever the list's names are read anew.
    struct TFieldSlot {
        QString Name;
        int Index = -1;
    };
    std::array<TFieldSlot, 32> m_fieldSlots;
    std::array<uint8_t, 8> m_fieldSlotNext{};
};
