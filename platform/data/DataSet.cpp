/*
 * Implements a dataset that keeps query rows in a packed row store, with one TRecord (an id and a
 * start offset) per visible row and a cursor index m_cur into them. Opening either reads every row
 * at once or, in forward mode, holds only the two newest fetched rows in a three-store window and
 * fetches more on demand. ReadRest turns a forward run into a full read whenever code must go
 * back, search or edit. CreateFields maps fields to columns by name; computed and lookup fields
 * use a separate buffer filled by OnCalcFields. Edits go to m_editBuffer until Post writes them
 * through InternalPost, and changes reach attached data sources through DataEvent.
 */
#include "platform/data/DataSet.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/data/SqlValues.h"
#include <cstring>
#include <limits>

QUIRAMOR_IMPLEMENT_CLASS(TDataSet)

namespace {

// Splits a ';' list, trimming names and skipping blank ones: "a; ;b;" gives a and b.
QStringList SplitNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            out << n.trimmed();
    return out;
}

} // namespace

// ---------------------------------------------------------------- TFieldDefs

void TFieldDefs::Update()
{
    // An open dataset's columns are used as they are; a closed one is described without being
    // opened.
    const std::vector<TSqlColumn> columns = m_dataSet->Active() ? m_dataSet->m_columns : m_dataSet->InternalDescribe();
    m_defs.clear();
    int no = 0;
    for (const TSqlColumn &c : columns)
        m_defs.push_back(TFieldDef{c.Name, c.DataType, c.Size, c.NotNull, ++no});
    m_updated = true;
}

const TFieldDef &TFieldDefs::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(ListIndexErrorText(Index));
    return m_defs[size_t(Index)];
}

int TFieldDefs::IndexOf(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_defs[size_t(i)].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const TFieldDef *TFieldDefs::Find(const QString &Name) const
{
    const int i = IndexOf(Name);
    // Unlike IndexOf, an unknown name is reported through DatabaseError with this dataset.
    if (i < 0)
        DatabaseError(FieldNotFoundText(Name), m_dataSet);
    return &m_defs[size_t(i)];
}

// ---------------------------------------------------------------- life

TDataSet::TDataSet(TComponent *AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet()
{
    // No events while being destroyed: the handlers' owners may be gone.
    if (Active())
        CloseCursor(false);
    // The loop relies on SetDataSet(nullptr) removing the source from m_dataSources.
    while (!m_dataSources.empty())
        m_dataSources.back()->SetDataSet(nullptr);
    // Fields are only unlinked here, not deleted.
    for (TField *f : m_fields)
        f->m_dataSet = nullptr;
    m_fields.clear();
}

void TDataSet::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
}

void TDataSet::AddField(TField *Field)
{
    // There is no duplicate check; a field added twice is listed twice until RemoveField drops
    // every copy.
    m_fields.push_back(Field);
    Field->m_dataSet = this;
}

void TDataSet::RemoveField(TField *Field)
{
    m_fields.erase(std::remove(m_fields.begin(), m_fields.end(), Field), m_fields.end());
    Field->m_dataSet = nullptr;
}

void TDataSet::AddDataSource(TDataSource *Source) { m_dataSources.push_back(Source); }

void TDataSet::RemoveDataSource(TDataSource *Source)
{
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), Source), m_dataSources.end());
}

TField *TDataSet::Fields(int Index) const
{
    if (Index < 0 || Index >= FieldCount())
        throw EListError(ListIndexErrorText(Index));
    return m_fields[size_t(Index)];
}

// Names compare case-insensitively, and the first match wins.
TField *TDataSet::FindField(const QString &FieldName) const
{
    for (TField *f : m_fields)
        if (f->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &FieldName) const
{
    TField *f = FindField(FieldName);
    if (!f)
        DatabaseError(FieldNotFoundText(FieldName), this);
    return f;
}

QStringList TDataSet::GetFieldNames() const
{
    QStringList out;
    for (const TField *f : m_fields)
        out << f->FieldName();
    return out;
}

// Each name must exist; the result keeps the order of the names and repeats duplicates.
std::vector<TField *> TDataSet::GetFieldList(const QString &FieldNames) const
{
    std::vector<TField *> out;
    for (const QString &n : SplitNames(FieldNames))
        out.push_back(FieldByName(n));
    return out;
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("Não é possível fazer esta operação com o conjunto de dados fechado"), this);
}

// ---------------------------------------------------------------- open / close

void TDataSet::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

void TDataSet::CreateFields()
{
    // Persistent data fields decide the columns; without any, every column
    // gets a field of its type, ahead of the computed fields.
    bool persistentData = false;
    // A single persistent data field suppresses all default fields, and every persistent data
    // field must then match a column.
    for (const TField *f : m_fields)
        persistentData = persistentData || f->m_fieldKind == fkData;
    std::vector<TField *> created;
    if (!persistentData) {
        for (const TSqlColumn &c : m_columns) {
            // DefaultFieldClass picks the class for the column type; the column's type replaces
            // the class's own only when it is known.
            auto *f = static_cast<TField *>(DefaultFieldClass(c.DataType)->Create(this));
            f->m_fieldName = c.Name;
            f->m_persistent = false;
            f->m_dataSet = this;
            if (c.DataType != ftUnknown)
                f->m_dataType = c.DataType;
            // Size is copied for sized columns, and for blobs even when it is zero.
            if (c.Size > 0 || f->IsBlob())
                f->m_size = c.Size;
            f->m_required = c.NotNull;
            if (auto *s = dynamic_cast<TStringField *>(f))
                s->SetFixedChar(c.FixedChar || c.DataType == ftFixedChar || c.DataType == ftFixedWideChar);
            created.push_back(f);
        }
        // Defaults go in front, so data columns come first: columns a and b plus a computed field
        // c give a, b, c.
        m_fields.insert(m_fields.begin(), created.begin(), created.end());
    }
    m_calcCount = 0;
    // Non-data fields get consecutive calc slots, and data fields find their column by
    // case-insensitive name. For example, fields a (data), x (calc) and b (data) over columns (b,
    // a) get fieldNo 1, calcIndex 0 and fieldNo 0.
    for (TField *f : m_fields) {
        f->m_fieldNo = -1;
        f->m_calcIndex = -1;
        if (f->m_fieldKind != fkData) {
            f->m_calcIndex = m_calcCount++;
            continue;
        }
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].Name.compare(f->m_fieldName, Qt::CaseInsensitive) == 0) {
                f->m_fieldNo = int(i);
                break;
            }
        }
        if (f->m_fieldNo < 0)
            DatabaseError(FieldNotFoundText(f->m_fieldName), this);
    }
    // One null value per computed field, indexed by m_calcIndex.
    m_calcBuffer.assign(size_t(m_calcCount), TSqlValue());
}

void TDataSet::DestroyDefaultFields()
{
    // Defaults are collected first because each delete changes m_fields, which a loop over it
    // would still be reading.
    std::vector<TField *> defaults;
    for (TField *f : m_fields)
        if (!f->m_persistent)
            defaults.push_back(f);
    for (TField *f : defaults)
        delete f; // leaves m_fields through RemoveField
}

void TDataSet::Open() { OpenRows(false); }

void TDataSet::OpenForward() { OpenRows(true); }

void TDataSet::OpenRows(bool Forward)
{
    if (Active())
        return;
    Fire(m_BeforeOpen);
    // While opening, FieldData returns null, so field setup reads no stale rows.
    m_state = dsOpening;
    try {
        std::vector<TSqlColumn> columns;
        if (Forward) {
            // In forward mode, row index i gets id m_idBase+i+1: with m_nextId 10, m_idBase is 9
            // and the first row gets id 10.
            InternalExecute(columns);
            m_columns = std::move(columns);
            m_records.clear();
            m_rows = TPackedRows();
            m_forward = true;
            m_fetchedAll = false;
            m_base = m_seenEnd = 0;
            // -1 means the row count has not been asked for yet.
            m_counted = -1;
            m_idBase = m_nextId - 1;
            FetchForward();
        } else {
            TPackedRows rows;
            ReadAll(columns, rows);
            m_columns = std::move(columns);
            TakeRows(std::move(rows));
        }
        m_fieldDefs.Clear();
        int no = 0;
        for (const TSqlColumn &c : m_columns)
            m_fieldDefs.Add(TFieldDef{c.Name, c.DataType, c.Size, c.NotNull, ++no});
        m_fieldDefs.SetUpdated(true);
        CreateFields();
    } catch (...) {
        m_state = dsInactive;
        DestroyDefaultFields();
        EndForward();
        m_records.clear();
        m_rows = TPackedRows();
        m_columns.clear();
        InternalClose();
        throw;
    }
    m_state = dsInactive;
    m_cur = m_records.empty() ? -1 : 0;
    // bof starts true even when there are rows; eof is set only when there are none.
    m_bof = true;
    m_eof = m_records.empty();
    m_editing = m_modified = false;
    SetState(dsBrowse);
    CalculateFields();
    Fire(m_AfterOpen);
    // AfterScroll fires only when there is a current record.
    if (!m_records.empty())
        Fire(m_AfterScroll);
}

void TDataSet::ReadAll(std::vector<TSqlColumn> &Columns, TPackedRows &Rows)
{
    InternalExecute(Columns);
    // Fetches until InternalFetch reports no more rows, each call appending into Rows.
    while (InternalFetch(Rows)) {
    }
}

// Each row takes the next id from m_nextId, so bookmarks from an earlier load match no row of this
// one; ReadRest rewinds m_nextId first to reuse the run's ids.
void TDataSet::TakeRows(TPackedRows &&Rows)
{
    EndForward();
    m_rows = std::move(Rows);
    m_records.clear();
    m_records.reserve(size_t(m_rows.Count()));
    for (int i = 0; i < m_rows.Count(); ++i)
        m_records.push_back(TRecord{m_nextId++, m_rows.Start(i)});
}

void TDataSet::EndForward()
{
    if (!m_forward)
        return;
    // Ids of this open stay unused by the next one.
    m_nextId = std::max(m_nextId, m_idBase + quint64(m_seenEnd) + 1);
    m_forward = false;
    m_fetchedAll = true;
    m_base = 0;
    m_records.clear();
    // The window stores are only cleared, not freed.
    for (TPackedRows &w : m_window)
        w.Clear();
}

bool TDataSet::FetchForward()
{
    if (m_fetchedAll)
        return false;
    // The store of the row read three rows ago, no longer held.
    const quint64 id = m_idBase + quint64(HeldEnd()) + 1;
    // Ids rotate through the three stores, so the two held records and the one being read use
    // different stores: ids 10, 11 and 12 use stores 1, 2 and 0.
    TPackedRows &store = m_window[id % 3];
    store.Clear();
    bool got = false;
    try {
        got = InternalFetch(store);
    } catch (...) {
        // The run is broken: reading on would start it again unnoticed.
        m_fetchedAll = true;
        throw;
    }
    if (!got) {
        m_fetchedAll = true;
        return false;
    }
    m_records.push_back(TRecord{id, store.Start(0)});
    // Only the two newest rows stay held; dropping the oldest raises m_base, the index of the
    // first held row, by one.
    if (m_records.size() > 2) {
        m_records.erase(m_records.begin());
        ++m_base;
    }
    // m_seenEnd is the furthest row count reached, kept across restarts so IndexOfId still accepts
    // ids of rows read before a Restart.
    m_seenEnd = std::max(m_seenEnd, HeldEnd());
    return true;
}

int TDataSet::Reach(int Index)
{
    if (m_forward) {
        try {
            // Fetches until Index is held or the rows run out.
            while (HeldEnd() <= Index && FetchForward()) {
            }
        } catch (...) {
            // The cursor's record may have left the window on the way.
            if (m_cur >= 0)
                m_cur = std::clamp(m_cur, m_base, HeldEnd() - 1);
            throw;
        }
    }
    // Returns Index, or the last held row when Index lies past it, and -1 when no row is held:
    // Reach(7) on a 5-row full read gives 4.
    return std::min(Index, HeldEnd() - 1);
}

// Runs the query again from the start for a forward dataset whose window has moved past the wanted
// row; only the column count is compared with the first run.
void TDataSet::Restart()
{
    std::vector<TSqlColumn> columns;
    InternalExecute(columns);
    if (columns.size() != m_columns.size()) {
        InternalClose();
        m_fetchedAll = true;
        DatabaseError(QStringLiteral("As colunas mudaram; feche e abra o conjunto de dados"), this);
    }
    m_records.clear();
    m_base = 0;
    // m_cur stays -1 until the caller's ScrollTo sets it.
    m_cur = -1;
    m_fetchedAll = false;
    FetchForward();
}

void TDataSet::EndRun()
{
    // Only a forward run with rows left needs reading out; otherwise nothing happens.
    if (!m_forward || m_fetchedAll)
        return;
    // A read that fails ends the rows where the run stopped: reading on
    // would start the query again unnoticed.
    TScopeGuard stopHere([this] {
        InternalClose();
        m_fetchedAll = true;
    });
    // Read while the run's cursor is still open: the database keeps the
    // run's view of the data, so the rows keep their places.
    ReadRest();
    // Reached only when ReadRest succeeded, so the guard does not close the cursor.
    stopHere.Dismiss();
}

// Replaces the forward window with a full read by running the query again, so later moves,
// searches and edits see every row; without forward mode it does nothing.
void TDataSet::ReadRest()
{
    if (!m_forward)
        return;
    std::vector<TSqlColumn> columns;
    TPackedRows rows;
    ReadAll(columns, rows);
    if (columns.size() != m_columns.size())
        DatabaseError(QStringLiteral("As colunas mudaram; feche e abra o conjunto de dados"), this);
    // Records keep the ids they had, so bookmarks taken so far stay good.
    const quint64 idBase = m_idBase;
    EndForward();
    // Rewinding m_nextId makes TakeRows give row i the id m_idBase+i+1 it had in the run.
    m_nextId = idBase + 1;
    TakeRows(std::move(rows));
    // Row positions match the run, so the cursor index stays; it shrinks only if the new read has
    // fewer rows.
    m_cur = std::min(m_cur, int(m_records.size()) - 1);
    if (m_records.empty())
        m_bof = m_eof = true;
}

// FireEvents chooses between SetState, which tells the data sources, and a silent state change.
void TDataSet::CloseCursor(bool FireEvents)
{
    m_editing = m_modified = false;
    if (FireEvents)
        SetState(dsInactive);
    else
        m_state = dsInactive;
    InternalClose();
    EndForward();
    m_records.clear();
    m_rows = TPackedRows();
    m_columns.clear();
    m_calcBuffer.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    // Default fields go last, after the data they read has been cleared.
    DestroyDefaultFields();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    if (IsDestroying()) {
        // The handlers' owners may be gone already.
        CloseCursor(false);
        return;
    }
    Fire(m_BeforeClose);
    CloseCursor(true);
    Fire(m_AfterClose);
}

// Keeps the current record by primary key when columns are flagged PrimaryKey, otherwise by
// position.
void TDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    Fire(m_BeforeRefresh);
    // Stay on the record with the same key (or the same position).
    TSqlRow key;
    std::vector<int> keyCols;
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].PrimaryKey)
            keyCols.push_back(int(i));
    // Key values are read from the current record before the reload replaces it.
    if (m_cur >= 0)
        for (int c : keyCols)
            key.push_back(Record(m_cur).Value(this, c));
    const int oldCur = m_cur;

    std::vector<TSqlColumn> columns;
    TPackedRows rows;
    ReadAll(columns, rows);
    if (columns.size() != m_columns.size())
        DatabaseError(QStringLiteral("As colunas mudaram; feche e abra o conjunto de dados"), this);
    m_columns = std::move(columns);
    TakeRows(std::move(rows));

    // The position fallback clamps the old index, so an old cursor of 7 with 5 new rows gives 4; a
    // key match below overrides it.
    int cur = m_records.empty() ? -1 : std::min(std::max(oldCur, 0), int(m_records.size()) - 1);
    if (!key.empty() && !keyCols.empty()) {
        for (size_t r = 0; r < m_records.size(); ++r) {
            bool same = true;
            for (size_t k = 0; k < keyCols.size() && same; ++k)
                same = m_records[r].Value(this, keyCols[k]) == key[k];
            if (same) {
                cur = int(r);
                break;
            }
        }
    }
    m_cur = cur;
    // bof is set on the first row or when there are no rows.
    m_bof = cur <= 0;
    m_eof = m_records.empty();
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(m_AfterRefresh);
}

// ---------------------------------------------------------------- state

void TDataSet::SetState(TDataSetState Value)
{
    // A repeated state sends nothing; a real change also clears m_modified.
    if (m_state == Value)
        return;
    m_state = Value;
    m_modified = false;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent Event, TField *Field, int Info)
{
    // A data field change recomputes computed fields even while controls are disabled, but not
    // from inside OnCalcFields.
    if (Event == deFieldChange && Field && m_calcCount > 0 && !m_calculating && Field->m_fieldKind == fkData)
        CalculateFields();
    if (m_disableCount > 0)
        return;
    // Copy: a handler may detach a source.
    const std::vector<TDataSource *> sources = m_dataSources;
    for (TDataSource *s : sources)
        s->DataEvent(Event, Field, Info);
}

void TDataSet::DisableControls()
{
    // Only the outermost call records the state, so EnableControls can tell whether it changed.
    if (m_disableCount++ == 0)
        m_disabledState = m_state;
}

void TDataSet::EnableControls()
{
    // Extra calls at zero are ignored, and only the call that brings the count back to zero sends
    // events.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_disabledState != m_state)
        DataEvent(deUpdateState);
    if (Active() || m_disabledState != dsInactive)
        DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------- values

TSqlValue TDataSet::FieldData(const TField *Field) const
{
    // Values come from the calc buffer (lookups are computed on each read), then the edit buffer,
    // then the current record.
    if (m_state == dsInactive || m_state == dsOpening)
        return TSqlValue();
    if (Field->m_calcIndex >= 0) {
        if (Field->m_fieldKind == fkLookup)
            return Field->FromVariantOrNull(LookupFieldValue(Field));
        return m_calcBuffer[size_t(Field->m_calcIndex)];
    }
    if (Field->m_fieldNo < 0)
        return TSqlValue();
    if (m_editing)
        return m_editBuffer[size_t(Field->m_fieldNo)];
    if (m_cur < 0)
        return TSqlValue();
    return Record(m_cur).Value(this, Field->m_fieldNo);
}

bool TDataSet::FieldIsNull(const TField *Field) const
{
    if (Field->m_fieldNo >= 0 && !m_editing && m_cur >= 0 && m_state != dsInactive && m_state != dsOpening)
        return Record(m_cur).Store(this).IsNull(Record(m_cur).Start, Field->m_fieldNo);
    return SqlIsNull(FieldData(Field));
}

void TDataSet::SetFieldData(TField *Field, TSqlValue Value)
{
    // Computed fields can be set only while CalculateFields runs the handler.
    if (Field->m_calcIndex >= 0) {
        if (!m_calculating)
            DatabaseError(QStringLiteral("O campo '") + Field->DisplayName() + QStringLiteral("' não pode ser alterado"), this);
        m_calcBuffer[size_t(Field->m_calcIndex)] = std::move(Value);
        return;
    }
    CheckEditing();
    if (!CanModify())
        DatabaseError(QStringLiteral("Não é possível alterar um conjunto de dados somente leitura"), this);
    // Only the edit buffer changes; the stored record changes at Post.
    m_editBuffer[size_t(Field->m_fieldNo)] = std::move(Value);
    m_modified = true;
    DataEvent(deFieldChange, Field);
}

Variant TDataSet::RecordValue(const TField *Field, int Index) const
{
    // Reads row Index directly without moving the cursor; Field must be a data field.
    const TSqlValue v = Record(Index).Value(this, Field->m_fieldNo);
    return SqlIsNull(v) ? Variant::Null() : Field->ToVariant(v);
}

// Finds the row of the lookup dataset whose LookupKeyFields equal this dataset's KeyFields in the
// current row. A null key, no match, an inactive lookup dataset or a non-data result field all
// give Null.
Variant TDataSet::LookupFieldValue(const TField *Field) const
{
    TDataSet *other = Field->m_lookupDataSet;
    if (!other || !other->Active() || Field->m_keyFields.isEmpty())
        return Variant::Null();
    const std::vector<TField *> keys = GetFieldList(Field->m_keyFields);
    std::vector<Variant> values;
    for (const TField *k : keys) {
        if (k->IsNull())
            return Variant::Null();
        values.push_back(k->Value());
    }
    const std::vector<TField *> otherKeys = other->GetFieldList(Field->m_lookupKeyFields);
    if (otherKeys.size() != keys.size())
        DatabaseError(QStringLiteral("Campo '") + Field->DisplayName() + QStringLiteral("': as listas de campos-chave têm tamanhos diferentes"), this);
    // One key is passed as a plain value and several as an array, the forms FindRecord takes;
    // FindRecord reads the rest of a forward lookup dataset.
    const int row = other->FindRecord(otherKeys, values.size() == 1 ? values[0] : VarArrayOf(values), {});
    if (row < 0)
        return Variant::Null();
    const TField *result = other->FieldByName(Field->m_lookupResultField);
    if (result->m_fieldNo < 0)
        return Variant::Null();
    return other->RecordValue(result, row);
}

void TDataSet::CalculateFields()
{
    if (m_calcCount == 0 || m_state == dsInactive)
        return;
    // Values reset to null before each calculation, so nothing from the previous record remains
    // unless the handler sets it again.
    for (TSqlValue &v : m_calcBuffer)
        v = TSqlValue();
    if (!m_OnCalcFields || (m_cur < 0 && !m_editing))
        return;
    auto calc = RestoreOnExit(m_calculating);
    auto state = RestoreOnExit(m_state);
    // While the handler runs, m_calculating lets SetFieldData write computed fields, and the state
    // reads dsCalcFields.
    m_calculating = true;
    m_state = dsCalcFields;
    m_OnCalcFields(this);
}

// ---------------------------------------------------------------- cursor

int TDataSet::RecNo() const
{
    // Returns 0 during an insert; otherwise the position is 1-based, and 0 when there is no
    // current record.
    if (m_state == dsInsert)
        return 0;
    return m_cur + 1;
}

// For a forward run not yet read to the end, the count comes once from InternalCountRows and stays
// cached until the next open.
int TDataSet::RecordCount()
{
    if (!m_forward)
        return int(m_records.size());
    if (m_fetchedAll)
        return HeldEnd();
    if (m_counted < 0)
        m_counted = InternalCountRows();
    return m_counted;
}

void TDataSet::SetRecNo(int Value)
{
    CheckActive();
    CheckBrowseMode();
    // Values below 1 and the current row are ignored. A value beyond the count is ignored too,
    // after ReadRest when the row lay behind the window.
    if (Value < 1 || Value == m_cur + 1)
        return;
    // A row before the window can be reached only through a full read.
    if (Value - 1 < m_base)
        ReadRest();
    if (Value > RecordCount())
        return;
    Fire(m_BeforeScroll);
    const int at = Reach(Value - 1);
    ScrollTo(at, at < 0, at < 0);
}

void TDataSet::ScrollTo(int Index, bool Bof, bool Eof)
{
    // The distance goes to data sources as the event's Info: moving from index 2 to 5 sends 3.
    const int distance = Index - m_cur;
    m_cur = Index;
    m_bof = Bof;
    m_eof = Eof;
    CalculateFields();
    DataEvent(deDataSetScroll, nullptr, distance);
    Fire(m_AfterScroll);
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    Fire(m_BeforeScroll);
    // A forward window that has moved off row 0 must run the query again to get it back.
    if (m_forward && m_base > 0)
        Restart();
    ScrollTo(m_records.empty() ? -1 : 0, true, m_records.empty());
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    Fire(m_BeforeScroll);
    // Reach with MaxInt reads a forward run to its last row.
    const int last = Reach(std::numeric_limits<int>::max());
    ScrollTo(last, m_records.empty(), m_records.empty());
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int Distance)
{
    CheckActive();
    CheckBrowseMode();
    if (Distance == 0)
        return 0;
    Fire(m_BeforeScroll);
    // Saturating: MoveBy(MaxInt) is a way to say "to the end".
    const int wanted = int(std::clamp<qint64>(qint64(m_cur) + Distance, -1, std::numeric_limits<int>::max()));
    // Going back before the window forces a full read; max treats a wanted -1 as row 0.
    if (Distance < 0 && std::max(wanted, 0) < m_base)
        ReadRest();
    const int last = Distance > 0 ? Reach(wanted) : HeldEnd() - 1;
    // With 5 rows and the cursor on index 3, MoveBy(4) gives wanted 7, target 4, moved 1 and eof,
    // and MoveBy(-10) gives target 0, moved -3 and bof. With no rows, last is -1 and so is the
    // target.
    const int target = std::clamp(wanted, std::min(0, last), last);
    const int moved = target - m_cur;
    const bool eof = Distance > 0 && (moved < Distance);
    const bool bof = Distance < 0 && (moved > Distance);
    if (moved == 0) {
        // Ran into an end without moving: only the flags change.
        m_eof = m_eof || eof || m_records.empty();
        m_bof = m_bof || bof || m_records.empty();
        DataEvent(deDataSetChange);
        return 0;
    }
    ScrollTo(target, bof, eof);
    return moved;
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const
{
    // The bookmark is empty when there is no current record or during an insert.
    if (!Active() || m_cur < 0 || m_state == dsInsert)
        return TBookmark();
    const quint64 id = Record(m_cur).Id;
    // The bookmark is the record id's raw bytes, which BookmarkId reads back.
    return TBookmark(reinterpret_cast<const char *>(&id), sizeof id);
}

// In forward mode ids map straight to positions: with m_idBase 9, id 12 is index 2 once at least 3
// rows have been seen.
int TDataSet::IndexOfId(quint64 Id) const
{
    // Reading forward, every row reached so far can be gone back to.
    if (m_forward)
        return Id > m_idBase && Id - m_idBase <= quint64(m_seenEnd) ? int(Id - m_idBase - 1) : -1;
    // Full reads search for the id, since inserts and deletes move rows out of id order.
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].Id == Id)
            return int(i);
    return -1;
}

namespace {
bool BookmarkId(const TBookmark &b, quint64 &id)
{
    // Any size other than that of an id is rejected.
    if (b.size() != qsizetype(sizeof id))
        return false;
    std::memcpy(&id, b.constData(), sizeof id);
    return true;
}
} // namespace

bool TDataSet::BookmarkValid(const TBookmark &Bookmark) const
{
    quint64 id = 0;
    return Active() && BookmarkId(Bookmark, id) && IndexOfId(id) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark &Bookmark)
{
    CheckActive();
    CheckBrowseMode();
    quint64 id = 0;
    // Wrong-size and unknown bookmarks both go to DatabaseError.
    const int index = BookmarkId(Bookmark, id) ? IndexOfId(id) : -1;
    if (index < 0)
        DatabaseError(QStringLiteral("Registro não encontrado"), this);
    Fire(m_BeforeScroll);
    // A row behind the forward window is reached by running the query again and reading up to it.
    if (m_forward && index < m_base)
        Restart();
    const int at = Reach(index);
    ScrollTo(at, at < 0, at < 0);
}

int TDataSet::CompareBookmarks(const TBookmark &A, const TBookmark &B) const
{
    quint64 a = 0, b = 0;
    const int ia = BookmarkId(A, a) ? IndexOfId(a) : -1;
    const int ib = BookmarkId(B, b) ? IndexOfId(b) : -1;
    // Unknown bookmarks count as -1, so they sort before every valid one, and two unknown ones
    // compare equal.
    return ia < ib ? -1 : ia > ib ? 1 : 0;
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckEditing() const
{
    if (!m_editing)
        DatabaseError(QStringLiteral("O conjunto de dados não está em edição nem em inclusão"), this);
}

// An insert starts from all-null values and remembers where the row will go; an edit starts from
// an unpacked copy of the current row. m_savedCur lets Cancel return after an insert.
void TDataSet::BeginEditing(bool Inserting, int Position)
{
    m_savedCur = m_cur;
    m_editing = true;
    if (Inserting) {
        m_editBuffer.assign(m_columns.size(), TSqlValue());
        m_insertPos = Position;
        m_eof = m_bof = false;
    } else {
        m_editBuffer = m_rows.Unpack(Record(m_cur).Start, int(m_columns.size()));
    }
}

void TDataSet::EndEditing()
{
    m_editing = false;
    m_editBuffer.clear();
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // Editing an empty dataset becomes an append.
    if (m_records.empty()) {
        Append();
        return;
    }
    if (!CanModify())
        DatabaseError(QStringLiteral("Não é possível alterar um conjunto de dados somente leitura"), this);
    // Editing works on m_rows, which a forward run leaves empty, so the rest is read first.
    ReadRest();
    Fire(m_BeforeEdit);
    BeginEditing(false, m_cur);
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(m_AfterEdit);
}

void TDataSet::Insert() { InsertAt(false); }
void TDataSet::Append() { InsertAt(true); }

void TDataSet::InsertAt(bool AtEnd)
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(QStringLiteral("Não é possível alterar um conjunto de dados somente leitura"), this);
    ReadRest();
    Fire(m_BeforeInsert);
    Fire(m_BeforeScroll);
    // Insert places the row before the current one, or at 0 when there is none; Append places it
    // after the last.
    BeginEditing(true, AtEnd ? int(m_records.size()) : std::max(m_cur, 0));
    SetState(dsInsert);
    try {
        // An OnNewRecord failure drops the new record and returns to browsing.
        Fire(m_OnNewRecord);
    } catch (...) {
        EndEditing();
        SetState(dsBrowse);
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels, rather than
    // posts, a new record left untouched afterwards.
    m_modified = false;
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(m_AfterInsert);
    Fire(m_AfterScroll);
}

void TDataSet::UpdateRecord()
{
    CheckEditing();
    // deUpdateRecord reaches every data source before the buffer is checked or posted.
    DataEvent(deUpdateRecord);
}

void TDataSet::CheckRequiredFields()
{
    // Only writable data fields are checked, and the first empty one stops the post.
    for (TField *f : m_fields)
        if (f->m_required && f->m_fieldKind == fkData && !f->m_readOnly && f->IsNull())
            DatabaseError(QStringLiteral("O campo '") + f->DisplayName() + QStringLiteral("' precisa ter um valor"));
}

void TDataSet::Post()
{
    CheckActive();
    UpdateRecord();
    Fire(m_BeforePost);
    CheckRequiredFields();
    const bool inserting = m_state == dsInsert;
    TSqlRow row = m_editBuffer;
    // The database is written first; the buffer changes only when it took it.
    if (inserting) {
        InternalPost(true, nullptr, row);
    } else {
        const TSqlRow old = m_rows.Unpack(m_records[size_t(m_cur)].Start, int(m_columns.size()));
        InternalPost(false, &old, row);
    }
    if (inserting) {
        // The saved position is clamped to the current row count; the new row takes a fresh id.
        const int pos = std::clamp(m_insertPos, 0, int(m_records.size()));
        m_records.insert(m_records.begin() + pos, TRecord{m_nextId++, m_rows.Append(row)});
        m_cur = pos;
    } else {
        // The old packed copy stays unused in the buffer until the close.
        m_records[size_t(m_cur)].Start = m_rows.Append(row);
    }
    EndEditing();
    m_bof = m_eof = false;
    SetState(dsBrowse);
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(m_AfterPost);
}

void TDataSet::Cancel()
{
    if (!m_editing)
        return;
    Fire(m_BeforeCancel);
    const bool inserting = m_state == dsInsert;
    EndEditing();
    if (inserting) {
        // Cancelling an insert returns to the row that was current before it, clamped to the rows
        // that exist.
        m_cur = m_records.empty() ? -1 : std::clamp(m_savedCur, 0, int(m_records.size()) - 1);
        m_eof = m_records.empty();
        m_bof = m_records.empty();
    }
    SetState(dsBrowse);
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(m_AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting an insert that was never posted only cancels it.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_records.empty())
        DatabaseError(QStringLiteral("Não é possível fazer esta operação com o conjunto de dados vazio"), this);
    if (!CanModify())
        DatabaseError(QStringLiteral("Não é possível alterar um conjunto de dados somente leitura"), this);
    ReadRest();
    // Pending edits are posted or cancelled before the row is removed.
    CheckBrowseMode();
    Fire(m_BeforeDelete);
    Fire(m_BeforeScroll);
    // The database delete comes first; the row leaves m_records only if that call returns.
    InternalDelete(m_rows.Unpack(m_records[size_t(m_cur)].Start, int(m_columns.size())));
    m_records.erase(m_records.begin() + m_cur);
    // The cursor keeps its index, which now holds the next row, or moves to the new last row.
    if (m_cur >= int(m_records.size()))
        m_cur = int(m_records.size()) - 1;
    m_eof = m_records.empty();
    m_bof = m_records.empty();
    SetState(dsBrowse);
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(m_AfterDelete);
    Fire(m_AfterScroll);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (!m_editing)
        return;
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

// ---------------------------------------------------------------- searching

namespace {
// A null or empty key matches only null values. Text comparison is used when the options ask for
// it or the key is a string, so with loPartialKey "Ana" matches "Anabela"; other values compare
// with VarEquals.
bool KeyMatches(const Variant &value, const Variant &key, TLocateOptions options)
{
    if (key.IsNull() || key.IsEmpty())
        return value.IsNull();
    if (value.IsNull())
        return false;
    if (options.Contains(loCaseInsensitive) || options.Contains(loPartialKey) || key.IsString()) {
        const QString v = VarToStr(value), k = VarToStr(key);
        const Qt::CaseSensitivity cs = options.Contains(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return options.Contains(loPartialKey) ? v.startsWith(k, cs) : v.compare(k, cs) == 0;
    }
    return VarEquals(value, key);
}
} // namespace

int TDataSet::FindRecord(const std::vector<TField *> &Keys, const Variant &KeyValues, TLocateOptions Options)
{
    std::vector<Variant> keys;
    if (Keys.size() == 1) {
        // A single key takes the array's first element when it is given an array.
        keys.push_back(KeyValues.IsArray() ? VarArrayGet(KeyValues, {VarArrayLowBound(KeyValues, 1)}) : KeyValues);
    } else {
        if (!KeyValues.IsArray())
            DatabaseError(QStringLiteral("Vários campos-chave pedem uma lista de valores"), this);
        const int low = VarArrayLowBound(KeyValues, 1);
        // Values are read from the array's low bound on, one per key field; extra elements are
        // ignored.
        for (size_t i = 0; i < Keys.size(); ++i)
            keys.push_back(VarArrayGet(KeyValues, {low + int(i)}));
    }
    for (const TField *k : Keys)
        if (k->m_fieldNo < 0)
            DatabaseError(QStringLiteral("O campo '") + k->DisplayName() + QStringLiteral("' não é um campo de dados"), this);
    // Searches need every row, so forward runs are read out first.
    ReadRest();
    // The scan is linear, and the first matching row wins.
    for (size_t r = 0; r < m_records.size(); ++r) {
        bool match = true;
        for (size_t i = 0; i < Keys.size() && match; ++i)
            match = KeyMatches(RecordValue(Keys[i], int(r)), keys[i], Options);
        if (match)
            return int(r);
    }
    return -1;
}

bool TDataSet::Locate(const QString &KeyFields, const Variant &KeyValues, TLocateOptions Options)
{
    CheckActive();
    CheckBrowseMode();
    const int row = FindRecord(GetFieldList(KeyFields), KeyValues, Options);
    if (row < 0)
        return false;
    Fire(m_BeforeScroll);
    // Locate moves only when a row matches, and it clears both bof and eof.
    ScrollTo(row, false, false);
    return true;
}

// Returns values without moving the cursor. One result field gives a value and several give an
// array in name order, with Null for non-data fields.
Variant TDataSet::Lookup(const QString &KeyFields, const Variant &KeyValues, const QString &ResultFields)
{
    CheckActive();
    const int row = FindRecord(GetFieldList(KeyFields), KeyValues, {});
    if (row < 0)
        return Variant::Null();
    const std::vector<TField *> results = GetFieldList(ResultFields);
    std::vector<Variant> values;
    for (const TField *f : results)
        values.push_back(f->m_fieldNo >= 0 ? RecordValue(f, row) : Variant::Null());
    return values.size() == 1 ? values[0] : VarArrayOf(values);
}
