#pragma once
// Data-aware controls: each follows one field (or a dataset) through a data
// source, puts the dataset in edit state when the user types, and pushes its
// text into the field when the record is updated or the control is left.
#include "platform/data/DataSource.h"
#include "platform/forms/Controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QWidget>

class QPushButton;
class TDBGridModel;


class TDBEdit : public QLineEdit {
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    TField *Field() const { return m_link.Field(); }
    void SetCharCase(TEditCharCase c) { m_charCase = c; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void ShowField();
    // The text the field receives: with the field's edit mask, its places
    // (blanks as spaces) and, when the mask saves them, its literals.
    QString FieldText() const;
    TFieldDataLink m_link;
    TEditCharCase m_charCase = TEditCharCase::ecNormal;
    QString m_editMask; // the field's edit mask now in force
    const TField *m_fieldShown = nullptr; // whose typing rules are in force
    bool m_showing = false;
};

// The field edit mask ("mask;save-literals;blank") as the line edit's input
// mask: the same places, literals and case switches.
QString QtInputMask(const QString &editMask);

class TDBComboBox : public QComboBox {
public:
    explicit TDBComboBox(QWidget *parent = nullptr);
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    TField *Field() const { return m_link.Field(); }
    void SetCharCase(TEditCharCase c) { m_charCase = c; }
    // A list without a text of its own: typed letters pick the item they
    // begin, arrows move to the neighbouring item.
    void SetDropDownList();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void ShowField();
    // What the list shows once items are added: the field's value still.
    void ItemsInserted(int first, int last);
    void Typed(const QString &text);
    // The list's current item follows the text, so arrows start from it.
    void SelectItemOf(const QString &text);
    TFieldDataLink m_link;
    TEditCharCase m_charCase = TEditCharCase::ecNormal;
    bool m_showing = false;
};

// A grid of the dataset's rows; the selected row is the dataset's cursor.
class TDBGrid : public QTableView {
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;
    void SetDataSource(TDataSource *source);
    // The columns shown, by field name; empty = every visible field.
    void SetColumns(const QStringList &fieldNames);

private:
    TDBGridModel *m_model;
};

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class TDBNavigator : public QWidget {
public:
    explicit TDBNavigator(QWidget *parent = nullptr);
    ~TDBNavigator() override;
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    void SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons);
    void BtnClick(TNavigateBtn button);
    QPushButton *Button(TNavigateBtn button) const { return m_buttons[button]; }

private:
    class Link : public TDataLink {
    public:
        explicit Link(TDBNavigator *nav) : m_nav(nav) {}
    protected:
        void ActiveChanged() override { m_nav->UpdateButtons(); }
        void EditingChanged() override { m_nav->UpdateButtons(); }
        void DataSetChanged() override { m_nav->UpdateButtons(); }
    private:
        TDBNavigator *m_nav;
    };
    void UpdateButtons();
    Link m_link;
    QPushButton *m_buttons[nbRefresh + 1];
};
