/*
 * Connects one dataset to any number of data links and relays the dataset's notifications to them.
 * A source registers itself in its dataset's source list and asks to be told when the dataset is
 * freed. Each link adds itself to its source's m_links vector and works out its active and editing
 * flags from the source's State. DataEvent sends each event to every link before running the
 * source's own handlers. TFieldDataLink resolves its field by name whenever it activates and keeps
 * a flag for control text that has not yet been pushed into the field.
 */
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"

QUIRAMOR_IMPLEMENT_CLASS(TDataSource)

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TComponent *AOwner) : TComponent(AOwner) {}

// Each SetDataSource(nullptr) call erases the link from m_links, so the loop shrinks the list
// until it is empty.
TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    while (!m_links.empty())
        m_links.back()->SetDataSource(nullptr);
}

// The source leaves the old dataset before it joins the new one. Links then recompute their state
// even when the new dataset's state is the same.
void TDataSource::SetDataSet(TDataSet *Value)
{
    if (Value == m_dataSet)
        return;
    if (m_dataSet) {
        m_dataSet->RemoveDataSource(this);
        RemoveFreeNotification(m_dataSet);
    }
    m_dataSet = Value;
    if (m_dataSet) {
        m_dataSet->AddDataSource(this);
        FreeNotification(m_dataSet);
    }
    NotifyActiveChanged();
}

// Only the pointer is cleared here. Calling RemoveDataSource on a dataset that is being destroyed
// would touch a dying object.
void TDataSource::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_dataSet) {
        // The dataset's destructor has already let go of this source.
        m_dataSet = nullptr;
        NotifyActiveChanged();
    }
}

void TDataSource::SetEnabled(bool Value)
{
    if (Value == m_enabled)
        return;
    m_enabled = Value;
    NotifyActiveChanged();
}

// A disabled source, or one with no dataset, reports dsInactive, so every link turns inactive.
TDataSetState TDataSource::State() const
{
    return m_enabled && m_dataSet ? m_dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    if (m_autoEdit && State() == dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::NotifyActiveChanged()
{
    const TDataSetState state = State();
    const bool changed = state != m_state;
    m_state = state;
    // The list is copied because a link's handler may attach or detach links, and that would
    // invalidate an iterator over m_links.
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *l : links)
        l->UpdateState();
    if (changed && m_onStateChange)
        m_onStateChange(this);
}

// deUpdateState gets through even while the source is disabled, so links learn that they are
// inactive. Every other event is dropped while disabled.
void TDataSource::DataEvent(TDataEvent Event, TField *Field, int Info)
{
    if (Event == deUpdateState) {
        NotifyActiveChanged();
        return;
    }
    if (!m_enabled)
        return;
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *l : links)
        l->DataEvent(Event, Field, Info);
    switch (Event) {
    case deFieldChange: case deRecordChange: case deDataSetChange: case deDataSetScroll: case deLayoutChange:
        if (m_onDataChange)
            m_onDataChange(this, Event == deFieldChange ? Field : nullptr);
        break;
    case deUpdateRecord:
        if (m_onUpdateData)
            m_onUpdateData(this);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    if (m_dataSource)
        m_dataSource->m_links.erase(std::remove(m_dataSource->m_links.begin(), m_dataSource->m_links.end(), this),
                                    m_dataSource->m_links.end());
}

void TDataLink::SetDataSource(TDataSource *Value)
{
    if (Value == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->m_links.erase(std::remove(m_dataSource->m_links.begin(), m_dataSource->m_links.end(), this),
                                    m_dataSource->m_links.end());
    m_dataSource = Value;
    if (m_dataSource)
        m_dataSource->m_links.push_back(this);
    UpdateState();
}

TDataSet *TDataLink::DataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }

// A change in active wins over a change in editing. For example, going from inactive to dsEdit
// sets m_editing quietly and calls only ActiveChanged, not EditingChanged.
void TDataLink::UpdateState()
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    const bool active = state != dsInactive;
    const bool editing = state == dsEdit || state == dsInsert;
    if (active != m_active) {
        m_active = active;
        m_editing = editing && !m_readOnly;
        ActiveChanged();
        return;
    }
    if ((editing && !m_readOnly) != m_editing) {
        m_editing = editing && !m_readOnly;
        EditingChanged();
    }
}

bool TDataLink::Edit()
{
    if (!m_readOnly && m_dataSource)
        m_dataSource->Edit();
    return m_editing;
}

void TDataLink::UpdateRecord()
{
    // The flag blocks reentry while UpdateData runs. It is reset on an exception too, so later
    // calls are not locked out for good.
    if (m_updating)
        return;
    m_updating = true;
    try {
        UpdateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
}

void TDataLink::DataEvent(TDataEvent Event, TField *Field, int Info)
{
    // Inactive links ignore every event here. Activation still reaches them, because
    // NotifyActiveChanged calls UpdateState directly.
    if (!m_active)
        return;
    switch (Event) {
    case deFieldChange: RecordChanged(Field); break;
    case deRecordChange: RecordChanged(nullptr); break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(Info); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deUpdateState: UpdateState(); break;
    }
}

// ---------------------------------------------------------------- TFieldDataLink

void TFieldDataLink::SetFieldName(const QString &Value)
{
    if (Value == m_fieldName)
        return;
    m_fieldName = Value;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    TDataSet *ds = DataSet();
    // FindField is used rather than FieldByName, so an unknown name leaves m_field null instead of
    // raising an error.
    m_field = Active() && ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::Reset()
{
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::EditingChanged()
{
    // Leaving edit or insert state throws away any pending control text.
    if (!Editing())
        m_modified = false;
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField *Field)
{
    // A change to another field is ignored. nullptr means the whole record changed.
    if (Field && Field != m_field)
        return;
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateData()
{
    // m_modified is cleared only after OnUpdateData returns, so a handler that throws leaves the
    // text still marked as pending.
    if (m_modified && m_field && OnUpdateData) {
        OnUpdateData();
        m_modified = false;
    }
}
