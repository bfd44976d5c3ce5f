#pragma once
// The dataset: a buffered cursor over the rows of a result set, with field
// objects, the browse / edit / insert state machine, bookmarks, locate and
// lookup, calculated and lookup fields, events, and the notifications that
// keep data sources and their controls in step. Subclasses run the query,
// hand over its rows one at a time and write changes back (TQuery).
#include "platform/core/Classes.h"
#include "platform/data/SqlDriver.h"
#include <QByteArray>
#include <QStringList>
#include <functional>

class TDataSet;
class TField;
class TDataSource;
class Variant;

enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
    dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode
};

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

// Identifies a record of the buffer for as long as the dataset stays open.
using TBookmark = QByteArray;

// A replaceable handler: read it, chain a new one that calls it, put it back.
using TDataSetNotifyEvent = std::function<void(TDataSet *DataSet)>;

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int FieldNo = 0; // from 1
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet *DataSet) : m_dataSet(DataSet) {}
    bool Updated() const { return m_updated; }
    void SetUpdated(bool Value) { m_updated = Value; }
    // Reads the definitions from the database without opening the dataset.
    void Update();
    int Count() const { return int(m_defs.size()); }
    const TFieldDef &Items(int Index) const;
    int IndexOf(const QString &Name) const; // any case; -1 when absent
    const TFieldDef *Find(const QString &Name) const; // "Field '%s' not found"
    void Clear() { m_defs.clear(); m_updated = false; }
    void Add(const TFieldDef &Def) { m_defs.push_back(Def); }

private:
    TDataSet *m_dataSet;
    std::vector<TFieldDef> m_defs;
    bool m_updated = false;
};

#define QUIRAMOR_DATASET_EVENT(Name)                                              \
public:                                                                           \
    const TDataSetNotifyEvent &Name() const { return m_##Name; }                  \
    void Set##Name(TDataSetNotifyEvent Value) { m_##Name = std::move(Value); }    \
private:                                                                          \
    TDataSetNotifyEvent m_##Name;

class TDataSet : public TComponent {
    QUIRAMOR_CLASS(TDataSet, TComponent)
public:
    explicit TDataSet(TComponent *AOwner = nullptr);
    ~TDataSet() override;

    // ---- opening and closing
    void Open();
    // Opens for one reader walking forward (a report): rows are read from the
    // database as the cursor moves on and only the current and the previous
    // one are held, so memory stays flat however long the result. First
    // starts a new pass over the rows, and so does a bookmark of a row
    // already left behind. Anything else that needs those rows (going back
    // more than one, RecNo backwards, Locate, Lookup, editing, Refresh)
    // first reads the whole result as Open does, and the dataset stays so
    // until it closes.
    void OpenForward();
    // Opened forward and still reading so.
    bool Forward() const { return m_forward; }
    // Reading forward, a query's run stopped before its end keeps the data
    // file's read lock, which holds up every writer: the rest of the rows are
    // read at once, as Open reads them, and the run is over. The dataset
    // stays on its record with the rows the run saw. Read later, after the
    // run's lock was gone, rows changed meanwhile would take other places,
    // and the current record and bookmarks would name other rows.
    void EndRun();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool Value);
    // Reads the rows again, staying on the same record when it still exists.
    void Refresh();
    TDataSetState State() const { return m_state; }

    // ---- cursor. Eof is true only after Next on the last record or on an
    // empty dataset; Bof after First, or Prior on the first record.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int Distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_records.empty() && m_state != dsInsert; }
    // Reading forward before the end of the rows, another run of the query
    // counts them (once per open).
    int RecordCount();
    // Position of the current record from 1; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int Value);

    // ---- bookmarks
    TBookmark GetBookmark() const;
    // "Record not found" when the bookmark names no record of the buffer.
    void GotoBookmark(const TBookmark &Bookmark);
    bool BookmarkValid(const TBookmark &Bookmark) const;
    // -1, 0 or 1 by the records' order; an empty bookmark sorts first.
    int CompareBookmarks(const TBookmark &A, const TBookmark &B) const;
    void FreeBookmark(TBookmark &Bookmark) const { Bookmark.clear(); }

    // ---- fields
    int FieldCount() const { return int(m_fields.size()); }
    TField *Fields(int Index) const;
    TField *FindField(const QString &FieldName) const;
    // "Field '%s' not found" when absent.
    TField *FieldByName(const QString &FieldName) const;
    QStringList GetFieldNames() const;
    TFieldDefs &FieldDefs() { return m_fieldDefs; }
    // The "A;B" list as field objects; every name must exist.
    std::vector<TField *> GetFieldList(const QString &FieldNames) const;

    // ---- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Pushes the controls' pending text into the fields.
    void UpdateRecord();
    // Posts a modified record and cancels an untouched one.
    void CheckBrowseMode();
    bool Modified() const { return m_modified; }
    virtual bool CanModify() const { return true; }

    // ---- searching. Keys are one value, or an array of values for
    // several ";"-separated key fields.
    bool Locate(const QString &KeyFields, const Variant &KeyValues, TLocateOptions Options = {});
    // The result fields' value (array for several) of the first record
    // matching the keys, or Null; the cursor does not move.
    Variant Lookup(const QString &KeyFields, const Variant &KeyValues, const QString &ResultFields);

    // ---- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // The master data source; this layer has no master/detail links.
    virtual TDataSource *MasterSource() const { return nullptr; }

    QUIRAMOR_DATASET_EVENT(BeforeOpen)
    QUIRAMOR_DATASET_EVENT(AfterOpen)
    QUIRAMOR_DATASET_EVENT(BeforeClose)
    QUIRAMOR_DATASET_EVENT(AfterClose)
    QUIRAMOR_DATASET_EVENT(BeforeInsert)
    QUIRAMOR_DATASET_EVENT(AfterInsert)
    QUIRAMOR_DATASET_EVENT(BeforeEdit)
    QUIRAMOR_DATASET_EVENT(AfterEdit)
    QUIRAMOR_DATASET_EVENT(BeforePost)
    QUIRAMOR_DATASET_EVENT(AfterPost)
    QUIRAMOR_DATASET_EVENT(BeforeCancel)
    QUIRAMOR_DATASET_EVENT(AfterCancel)
    QUIRAMOR_DATASET_EVENT(BeforeDelete)
    QUIRAMOR_DATASET_EVENT(AfterDelete)
    QUIRAMOR_DATASET_EVENT(BeforeScroll)
    QUIRAMOR_DATASET_EVENT(AfterScroll)
    QUIRAMOR_DATASET_EVENT(BeforeRefresh)
    QUIRAMOR_DATASET_EVENT(AfterRefresh)
    QUIRAMOR_DATASET_EVENT(OnCalcFields)
    QUIRAMOR_DATASET_EVENT(OnNewRecord)

public:
    // ---- for fields and data sources
    TSqlValue FieldData(const TField *Field) const;
    bool FieldIsNull(const TField *Field) const;
    void SetFieldData(TField *Field, TSqlValue Value);
    void DataEvent(TDataEvent Event, TField *Field = nullptr, int Info = 0);

protected:
    // Subclasses: run the query, leaving its rows to be fetched, and hand
    // over its columns. A run replaces the one before.
    virtual void InternalExecute(std::vector<TSqlColumn> &Columns) = 0;
    // Appends the running query's next row to `Rows`; false after the last
    // one, when the run is over.
    virtual bool InternalFetch(TPackedRows &Rows) = 0;
    // The rows of a separate run of the query, counted without keeping them.
    virtual int InternalCountRows() = 0;
    // Ends the running query.
    virtual void InternalClose() {}
    // The columns without fetching rows (for FieldDefs.Update).
    virtual std::vector<TSqlColumn> InternalDescribe() = 0;
    // Writes an edited or inserted record; may complete `Row` (generated keys).
    virtual void InternalPost(bool Inserting, const TSqlRow *OldRow, TSqlRow &Row) = 0;
    virtual void InternalDelete(const TSqlRow &Row) = 0;
    // The columns of the open result.
    const std::vector<TSqlColumn> &Columns() const { return m_columns; }
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // "Cannot perform this operation on a closed dataset" and the like.
    void CheckActive() const;

private:
    friend class TField;
    friend class TFieldDefs;
    friend class TDataSource;
    struct TRecord {
        quint64 Id;
        quint64 Start; // in its store
        const TPackedRows &Store(const TDataSet *ds) const { return ds->m_forward ? ds->m_window[Id % 3] : ds->m_rows; }
        TSqlValue Value(const TDataSet *ds, int column) const { return Store(ds).Value(Start, column); }
    };
    // The record at position `Index` of the result; it must be held.
    const TRecord &Record(int Index) const { return m_records[size_t(Index - m_base)]; }
    // One past the position of the last record held.
    int HeldEnd() const { return m_base + int(m_records.size()); }

    void AddField(TField *Field);
    void RemoveField(TField *Field);
    void AddDataSource(TDataSource *Source);
    void RemoveDataSource(TDataSource *Source);
    void CreateFields();
    void DestroyDefaultFields();
    void SetState(TDataSetState Value);
    void CheckEditing() const;
    void CheckRequiredFields();
    void CalculateFields();
    void ScrollTo(int Index, bool Bof, bool Eof);
    void BeginEditing(bool Inserting, int Position);
    void EndEditing();
    int IndexOfId(quint64 Id) const;
    int FindRecord(const std::vector<TField *> &Keys, const Variant &KeyValues, TLocateOptions Options);
    Variant LookupFieldValue(const TField *Field) const;
    Variant RecordValue(const TField *Field, int Index) const;
    void Fire(const TDataSetNotifyEvent &Event) { if (Event) Event(this); }
    void CloseCursor(bool FireEvents);
    void InsertAt(bool AtEnd);
    void TakeRows(TPackedRows &&Rows);
    void OpenRows(bool Forward);
    void ReadAll(std::vector<TSqlColumn> &Columns, TPackedRows &Rows);
    // Forward reading: the next row into the window; false at the end.
    bool FetchForward();
    // Makes the record at `Index` held, reading forward as far as needed;
    // the position of the last record up to it (-1 when there is none).
    int Reach(int Index);
    // Forward reading: a new pass from the first row.
    void Restart();
    // Ends forward reading: the whole result into the buffer, the cursor
    // staying at its position.
    void ReadRest();
    void EndForward();

    TDataSetState m_state = dsInactive;
    std::vector<TField *> m_fields;
    std::vector<TDataSource *> m_dataSources;
    TFieldDefs m_fieldDefs{this};
    std::vector<TSqlColumn> m_columns;
    // The records held: every one, or when reading forward the last two read
    // (m_base is the first one's position). m_cur is a position in the result.
    std::vector<TRecord> m_records;
    TPackedRows m_rows;
    quint64 m_nextId = 1;
    int m_base = 0;
    bool m_forward = false;
    // Forward reading: the query's run has ended; rows ever reached (bookmarks
    // up to there stay valid); the count of a separate run (-1: not asked);
    // the record ids are m_idBase + position + 1, and record i lives in
    // m_window[id % 3] (the two held and the one being read).
    bool m_fetchedAll = true;
    int m_seenEnd = 0;
    int m_counted = -1;
    quint64 m_idBase = 0;
    TPackedRows m_window[3] = {TPackedRows(4096), TPackedRows(4096), TPackedRows(4096)};
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    // Editing: the record being edited or inserted, where an insert goes.
    bool m_editing = false;
    bool m_modified = false;
    TSqlRow m_editBuffer;
    int m_insertPos = 0;
    int m_savedCur = -1;
    // Values of calculated and lookup fields for the current record.
    TSqlRow m_calcBuffer;
    int m_calcCount = 0;
    int m_disableCount = 0;
    TDataSetState m_disabledState = dsInactive;
    bool m_calculating = false;
};
