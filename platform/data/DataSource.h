#pragma once
// The data source joins a dataset to data-aware controls. Each control
// holds a data link on the source; the dataset's notifications (scrolled,
// record changed, state changed, fetch the controls' pending edits) reach
// every link, so controls follow the cursor and the state machine.
#include "platform/data/DataSet.h"

class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(TObject *Sender, TField *Field)>;
using TNotifyEvent = std::function<void(TObject *Sender)>;

class TDataSource : public TComponent {
    QUIRAMOR_CLASS(TDataSource, TComponent)
public:
    explicit TDataSource(TComponent *AOwner = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *Value);
    // A disabled source tells its links that the dataset is inactive.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool Value);
    // Whether typing in a control puts a browsing dataset into edit state.
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool Value) { m_autoEdit = Value; }
    // The dataset's state as the links see it (inactive when disabled).
    TDataSetState State() const;
    // Puts the dataset into edit state when AutoEdit allows.
    void Edit();

    const TDataChangeEvent &OnDataChange() const { return m_onDataChange; }
    void SetOnDataChange(TDataChangeEvent Value) { m_onDataChange = std::move(Value); }
    const TNotifyEvent &OnStateChange() const { return m_onStateChange; }
    void SetOnStateChange(TNotifyEvent Value) { m_onStateChange = std::move(Value); }
    const TNotifyEvent &OnUpdateData() const { return m_onUpdateData; }
    void SetOnUpdateData(TNotifyEvent Value) { m_onUpdateData = std::move(Value); }

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent Event, TField *Field, int Info);
    void NotifyActiveChanged();

    TDataSet *m_dataSet = nullptr;
    std::vector<TDataLink *> m_links;
    TDataSetState m_state = dsInactive;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataChangeEvent m_onDataChange;
    TNotifyEvent m_onStateChange;
    TNotifyEvent m_onUpdateData;
};

// What a data-aware control holds. Override the notifications it needs.
class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *Value);
    TDataSet *DataSet() const;
    // The source is enabled and its dataset open.
    bool Active() const { return m_active; }
    // The dataset is in edit or insert state.
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool Value) { m_readOnly = Value; }
    // Puts the dataset into edit state (AutoEdit permitting); true when it is.
    bool Edit();
    // Asks the control to push its pending text (UpdateData), once.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*Distance*/) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    // Field is nullptr when the whole record changed.
    virtual void RecordChanged(TField * /*Field*/) {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent Event, TField *Field, int Info);
    void UpdateState();

    TDataSource *m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
};

// A link bound to one field by name: the usual base of an edit control.
class TFieldDataLink : public TDataLink {
public:
    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &Value);
    // The field of the open dataset, or nullptr.
    TField *Field() const { return m_field; }
    // Whether the control holds text not yet pushed into the field.
    bool IsModified() const { return m_modified; }
    // A control calls Modified when its text changes; Reset drops the change.
    void Modified() { m_modified = true; }
    void Reset();

    std::function<void()> OnDataChange;   // the field's value or the record changed
    std::function<void()> OnUpdateData;   // push the control's text into the field
    std::function<void()> OnActiveChange;
    std::function<void()> OnEditingChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField *Field) override;
    void LayoutChanged() override;
    void UpdateData() override;

private:
    void UpdateField();
    QString m_fieldName;
    TField *m_field = nullptr;
    bool m_modified = false;
};
