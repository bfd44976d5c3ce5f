#include "platform/forms/DBControls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/MaskUtils.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Fields.h"
#include "platform/forms/DateEdit.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

QString ApplyCase(const QString &text, TEditCharCase c)
{
    switch (c) {
    case TEditCharCase::ecUpperCase: return text.toUpper();
    case TEditCharCase::ecLowerCase: return text.toLower();
    default: return text;
    }
}

} // namespace

QString QtInputMask(const QString &editMask)
{
    if (editMask.isEmpty())
        return QString();
    const TEditMask m = TEditMask::Parse(editMask);
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};");
    QString out;
    for (int i = 0; i < m.Mask.size(); ++i) {
        const QChar c = m.Mask[i];
        switch (MaskCharType(m.Mask, i)) {
        case TMaskCharType::Directive:
            // "<>" switches case conversion off; "!" only trims blanks.
            if (c == QLatin1Char('<') && i + 1 < m.Mask.size() && m.Mask[i + 1] == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
                out += c;
            }
            break;
        case TMaskCharType::Mask:
        case TMaskCharType::MaskOpt:
            switch (c.unicode()) {
            case '0': out += QLatin1Char('9'); break;
            case '9': out += QLatin1Char('0'); break;
            case '#': out += QLatin1Char('#'); break;
            case 'L': out += QLatin1Char('A'); break;
            case 'l': out += QLatin1Char('a'); break;
            case 'A': out += QLatin1Char('N'); break;
            case 'a': out += QLatin1Char('n'); break;
            case 'C': out += QLatin1Char('X'); break;
            default: out += QLatin1Char('x'); break;
            }
            break;
        case TMaskCharType::IntlLiteral:
        case TMaskCharType::Literal: {
            QChar lit = c;
            if (MaskCharType(m.Mask, i) == TMaskCharType::IntlLiteral)
                lit = c == QLatin1Char(':') ? FormatSettings().TimeSeparator : FormatSettings().DateSeparator;
            else if (c == QLatin1Char('_') && !(i > 0 && m.Mask[i - 1] == QLatin1Char('\\')))
                lit = QLatin1Char(' ');
            if (special.contains(lit))
                out += QLatin1Char('\\');
            out += lit;
            break;
        }
        }
    }
    return out + QLatin1Char(';') + m.Blank;
}

// ---------------------------------------------------------------- TDBEdit

namespace {

// A date without its time, typed as people type it.
bool IsTypedDate(const TField *f)
{
    return f->DataType() == ftDate && f->EditMask().isEmpty();
}

bool IsText(const TField *f)
{
    switch (f->DataType()) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar:
        return f->Size() > 0;
    default:
        return false;
    }
}

// Puts the control's row in edit mode as a key is typed. Doing so announces
// the record again; the text just typed (over a selection, too) must not
// give way to the field's old text, so the control shows nothing meanwhile.
bool EditKeepingText(TFieldDataLink &link, bool &showing)
{
    const auto quiet = ScopedValue(showing, true);
    return link.Field() && link.Edit();
}

} // namespace

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent)
{
    m_link.OnDataChange = [this] { ShowField(); };
    m_link.OnActiveChange = [this] { ShowField(); };
    m_link.OnUpdateData = [this] {
        if (TField *f = m_link.Field())
            f->SetText(IsTypedDate(f) ? NormalizeTypedDate(FieldText()) : FieldText());
    };
    connect(this, &QLineEdit::textEdited, this, GuardSlot([this](const QString &typed) {
        if (m_showing)
            return;
        if (!EditKeepingText(m_link, m_showing)) {
            ShowField(); // a read-only or closed dataset takes no typing
            return;
        }
        // A mask sets the case itself, place by place.
        const QString cased = m_editMask.isEmpty() ? ApplyCase(typed, m_charCase) : typed;
        if (cased != typed) {
            const int pos = cursorPosition();
            m_showing = true;
            setText(cased);
            setCursorPosition(pos);
            m_showing = false;
        }
        m_link.Modified();
    }));
}

void TDBEdit::ShowField()
{
    if (m_showing)
        return;
    m_showing = true;
    TField *f = m_link.Field();
    const QString mask = f ? f->EditMask() : QString();
    const bool maskChanged = mask != m_editMask;
    if (maskChanged) {
        m_editMask = mask;
        setInputMask(QtInputMask(mask));
    }
    if (f && (f != m_fieldShown || maskChanged)) {
        // The typing rules follow the field and its mask, which may come
        // after the field is first shown (set when the dataset opens).
        m_fieldShown = f;
        if (IsTypedDate(f)) {
            InstallDateTyping(this);
        } else {
            RemoveDateTyping(this);
            if (m_editMask.isEmpty())
                setMaxLength(IsText(f) ? f->Size() : 32767); // no more than the column holds
        }
    }
    // A masked value is laid into the mask's places (its literals, when
    // stored, land on the mask's own).
    if (!m_editMask.isEmpty())
        setText(f->IsNull() ? QString() : f->AsString());
    else
        setText(f ? (hasFocus() ? f->Text() : f->DisplayText()) : QString());
    m_showing = false;
}

QString TDBEdit::FieldText() const
{
    if (m_editMask.isEmpty())
        return text();
    const TEditMask m = TEditMask::Parse(m_editMask);
    const QString shown = displayText();
    QString value;
    bool typed = false;
    int pos = 0;
    for (int i = 0; i < m.Mask.size() && pos < shown.size(); ++i) {
        const TMaskCharType t = MaskCharType(m.Mask, i);
        if (t == TMaskCharType::Directive)
            continue;
        const QChar c = shown[pos++];
        if (t == TMaskCharType::Mask || t == TMaskCharType::MaskOpt) {
            const bool blank = c == m.Blank;
            typed = typed || !blank;
            value += blank ? QLatin1Char(' ') : c;
        } else if (m.SaveLiterals) {
            value += c;
        }
    }
    // Nothing typed in any place: the field is empty.
    if (!typed)
        return QString();
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value;
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    if (!m_link.IsModified())
        ShowField();
    QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_link.IsModified() && !Guarded([this] { m_link.UpdateRecord(); })) {
        QTimer::singleShot(0, this, GuardSlot([this] { setFocus(); }));
        return;
    }
    ShowField();
}

// ------------------------------------------------------------ TDBComboBox

TDBComboBox::TDBComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_link.OnDataChange = [this] { ShowField(); };
    m_link.OnActiveChange = [this] { ShowField(); };
    m_link.OnUpdateData = [this] {
        if (TField *f = m_link.Field())
            f->SetText(currentText());
    };
    connect(lineEdit(), &QLineEdit::textEdited, this, GuardSlot([this](const QString &t) { Typed(t); }));
    connect(this, &QComboBox::textActivated, this, GuardSlot([this](const QString &t) { Typed(t); }));
    // An empty list given its first item makes it the current one, whatever
    // the field holds: the list shows its field's value again whenever its
    // items change. These run after the combo's own handlers of the model.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            GuardSlot([this](const QModelIndex &, int first, int last) { ItemsInserted(first, last); }));
    auto showAgain = GuardSlot([this] { ShowField(); });
    connect(model(), &QAbstractItemModel::rowsRemoved, this, showAgain);
    connect(model(), &QAbstractItemModel::modelReset, this, showAgain);
}

void TDBComboBox::ItemsInserted(int first, int last)
{
    // Lists are filled an item at a time: only the new items and what is
    // shown are compared, so that filling stays linear.
    TField *f = m_link.Field();
    const QString text = f ? f->Text() : QString();
    const int current = currentIndex();
    bool stale = isEditable() ? currentText() != text
                              : current >= 0 && itemText(current).compare(text, Qt::CaseInsensitive) != 0;
    for (int i = first; !stale && i <= last; ++i)
        stale = i != current && itemText(i).compare(text, Qt::CaseInsensitive) == 0;
    if (stale)
        ShowField();
}

void TDBComboBox::Typed(const QString &typed)
{
    if (m_showing)
        return;
    if (!EditKeepingText(m_link, m_showing)) {
        ShowField();
        return;
    }
    const QString cased = ApplyCase(typed, m_charCase);
    if (cased != currentText() && isEditable()) {
        m_showing = true;
        const int pos = lineEdit()->cursorPosition();
        setEditText(cased);
        lineEdit()->setCursorPosition(pos);
        m_showing = false;
    }
    SelectItemOf(cased);
    m_link.Modified();
}

void TDBComboBox::SelectItemOf(const QString &text)
{
    const int item = findText(text, Qt::MatchFixedString);
    if (item < 0 || item == currentIndex())
        return;
    const bool showing = m_showing;
    m_showing = true;
    const int pos = isEditable() ? lineEdit()->cursorPosition() : 0;
    setCurrentIndex(item);
    if (isEditable()) {
        setEditText(text);
        lineEdit()->setCursorPosition(pos);
    }
    m_showing = showing;
}

void TDBComboBox::SetDropDownList()
{
    setEditable(false);
    ShowField();
}

void TDBComboBox::ShowField()
{
    if (m_showing)
        return;
    m_showing = true;
    TField *f = m_link.Field();
    const QString text = f ? f->Text() : QString();
    if (f && isEditable() && IsText(f))
        lineEdit()->setMaxLength(f->Size()); // no more than the column holds
    if (isEditable()) {
        setEditText(text);
        SelectItemOf(text);
    } else {
        setCurrentIndex(findText(text, Qt::MatchFixedString));
    }
    m_showing = false;
}

void TDBComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (m_link.IsModified() && !Guarded([this] { m_link.UpdateRecord(); }))
        QTimer::singleShot(0, this, GuardSlot([this] { setFocus(); }));
}

// ---------------------------------------------------------------- TDBGrid

// Keeps the display texts of every row; rebuilt when the dataset changes,
// the current row refreshed when only its record changes.
class TDBGridModel : public QAbstractTableModel {
public:
    explicit TDBGridModel(TDBGrid *grid) : m_grid(grid), m_link(this) {}

    int rowCount(const QModelIndex &) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex &) const override { return int(m_fields.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid()
            || index.row() >= int(m_rows.size()))
            return {};
        return Answer(QVariant(), [&]() -> QVariant {
            // The cell being edited is on the current row: its edit text, not
            // its display text (money without thousands separators).
            TDataSet *ds = m_link.DataSet();
            if (role == Qt::EditRole && ds && index.row() + 1 == ds->RecNo())
                return m_fields[index.column()]->Text();
            return m_rows[index.row()][index.column()];
        });
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags f = QAbstractTableModel::flags(index);
        return Answer(f, [&] {
            if (index.isValid() && !m_link.ReadOnly() && !m_fields[index.column()]->ReadOnly()
                && m_fields[index.column()]->FieldKind() == fkData)
                return f | Qt::ItemIsEditable;
            return f;
        });
    }
    // A typed cell goes into its row's field; the row stays in edit mode
    // until it is posted or left, as with the data-aware edits.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        TDataSet *ds = m_link.DataSet();
        if (role != Qt::EditRole || !ds || !m_link.Active() || !index.isValid())
            return false;
        return Guarded([&] {
            if (index.row() + 1 != ds->RecNo()) {
                ds->CheckBrowseMode();
                ds->SetRecNo(index.row() + 1);
            }
            ds->Edit();
            TField *f = m_fields[index.column()];
            f->SetText(IsTypedDate(f) ? NormalizeTypedDate(value.toString()) : value.toString());
        });
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        return Answer(QVariant(), [&]() -> QVariant {
            if (o == Qt::Horizontal && role == Qt::DisplayRole && section < int(m_fields.size()))
                return m_fields[section]->DisplayName();
            if (o == Qt::Horizontal && role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            return QAbstractTableModel::headerData(section, o, role);
        });
    }

    void SetColumns(const QStringList &names)
    {
        m_names = names;
        Rebuild();
    }
    TDataLink &Link() { return m_link; }

    // Every step is undone however the walk ends: a row that cannot be read
    // must not leave the grid deaf to its dataset, the dataset's controls
    // off or the view waiting for a reset that never ends.
    void Rebuild()
    {
        if (m_reading)
            return; // our own walk over the rows announces itself when it ends
        m_failureShown = false;
        beginResetModel();
        {
            TScopeGuard endReset([this] { endResetModel(); });
            m_rows.clear();
            m_fields.clear();
            ReadRows();
        }
        SelectCurrent();
    }

    void RefreshCurrent(bool notify = true)
    {
        TDataSet *ds = m_link.DataSet();
        if (!ds || m_reading)
            return;
        m_failureShown = false;
        const int row = ds->RecNo() - 1;
        if (row < 0 || row >= int(m_rows.size()))
            return;
        m_rows[row] = CurrentTexts();
        if (notify)
            emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
    }

    void SelectCurrent()
    {
        TDataSet *ds = m_link.DataSet();
        if (!ds || !m_link.Active() || m_reading)
            return;
        // The column keeps its place, across a rebuild too: a cell clicked on
        // another row is the one that typing then edits, not the row's first.
        m_selecting = true;
        m_grid->selectionModel()->setCurrentIndex(index(ds->RecNo() - 1, std::min(m_column, columnCount({}) - 1)),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_selecting = false;
    }

    void ColumnChosen(int column)
    {
        if (!m_selecting && column >= 0)
            m_column = column;
    }

    void RowChosen(int row)
    {
        TDataSet *ds = m_link.DataSet();
        if (m_selecting || m_reading || !ds || !m_link.Active() || row + 1 == ds->RecNo())
            return;
        Guarded([&] {
            ds->CheckBrowseMode();
            ds->SetRecNo(row + 1);
        });
    }

private:
    class GridLink : public TDataLink {
    public:
        explicit GridLink(TDBGridModel *m) : m_model(m) {}
    protected:
        void ActiveChanged() override { m_model->Rebuild(); }
        void DataSetChanged() override { m_model->Rebuild(); }
        void DataSetScrolled(int) override { m_model->SelectCurrent(); }
        void RecordChanged(TField *) override { m_model->RefreshCurrent(); }
    private:
        TDBGridModel *m_model;
    };

    void ReadRows()
    {
        TDataSet *ds = m_link.DataSet();
        if (!m_link.Active() || !ds)
            return;
        if (m_names.isEmpty()) {
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i)->Visible())
                    m_fields.push_back(ds->Fields(i));
        } else {
            for (const QString &n : m_names)
                if (TField *f = ds->FindField(n))
                    m_fields.push_back(f);
        }
        if (ds->State() != dsBrowse) {
            m_rows.assign(std::max(ds->RecordCount(), ds->RecNo()), QVector<QString>(int(m_fields.size())));
            RefreshCurrent(false);
            return;
        }
        // Undone in the reverse order: back to the row the user was on while
        // the controls are still off, then the controls, then the flag.
        auto reading = ScopedValue(m_reading, true);
        const int current = ds->RecNo();
        ds->DisableControls();
        TScopeGuard enable([ds] { ds->EnableControls(); });
        TScopeGuard back([ds, current] {
            if (current > 0)
                ds->SetRecNo(current);
        });
        for (ds->First(); !ds->Eof(); ds->Next())
            m_rows.push_back(CurrentTexts());
    }

    // Qt asks for cells and headers while it paints, through frames that
    // must not be unwound: a failure is answered with the fallback and shown
    // once, after the paint, until the rows are read again (a box per cell
    // would come back with every repaint).
    template <typename R, typename F>
    R Answer(R Fallback, F &&Step) const noexcept
    {
        try {
            return std::forward<F>(Step)();
        } catch (...) {
            if (!m_failureShown) {
                m_failureShown = true;
                Guarded([&] {
                    QTimer::singleShot(0, m_grid, [e = std::current_exception()] { HandleException(e); });
                });
            }
            return Fallback;
        }
    }

    QVector<QString> CurrentTexts() const
    {
        QVector<QString> texts;
        texts.reserve(int(m_fields.size()));
        for (TField *f : m_fields)
            texts << f->DisplayText();
        return texts;
    }

    TDBGrid *m_grid;
    GridLink m_link;
    QStringList m_names;
    std::vector<TField *> m_fields;
    std::vector<QVector<QString>> m_rows;
    bool m_reading = false;
    bool m_selecting = false;
    int m_column = 0; // the column of the cell the user chose last
    mutable bool m_failureShown = false;
};

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), m_model(new TDBGridModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // A column is never narrower than its title ("Dt. Vencimento" is wider
    // than the default column); wider ones, and the user's widths, stay.
    connect(m_model, &QAbstractItemModel::modelReset, this, GuardSlot([this] {
        QHeaderView *titles = horizontalHeader();
        for (int c = 0; c < m_model->columnCount({}); ++c)
            if (titles->sectionSize(c) < titles->sectionSizeHint(c))
                titles->resizeSection(c, titles->sectionSizeHint(c));
    }));
    // Told before the row: choosing the row may rebuild the grid.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            GuardSlot([this](const QModelIndex &current) { m_model->ColumnChosen(current.column()); }));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            GuardSlot([this](const QModelIndex &current) { m_model->RowChosen(current.row()); }));
}

TDBGrid::~TDBGrid()
{
    m_model->Link().SetDataSource(nullptr);
    setModel(nullptr);
    delete m_model;
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    m_model->Link().SetDataSource(source);
    m_model->Rebuild();
}

void TDBGrid::SetColumns(const QStringList &fieldNames)
{
    m_model->SetColumns(fieldNames);
}

// ----------------------------------------------------------- TDBNavigator

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent), m_link(this)
{
    static const char16_t *const captions[] = {u"|◀", u"◀", u"▶", u"▶|", u"+", u"−", u"✎", u"✔", u"✖", u"↻"};
    static const char16_t *const hints[] = {u"Primeiro", u"Anterior", u"Próximo", u"Último", u"Inserir",
                                            u"Excluir", u"Editar", u"Gravar", u"Cancelar", u"Atualizar"};
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int b = nbFirst; b <= nbRefresh; ++b) {
        auto *button = new QPushButton(QString::fromUtf16(captions[b]), this);
        button->setToolTip(QString::fromUtf16(hints[b]));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, GuardSlot([this, b] { BtnClick(TNavigateBtn(b)); }));
        layout->addWidget(button);
        m_buttons[b] = button;
    }
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons)
{
    for (QPushButton *b : m_buttons)
        b->hide();
    for (TNavigateBtn b : buttons)
        m_buttons[b]->show();
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet *ds = m_link.DataSet();
    if (!ds || !m_link.Active())
        return;
    Guarded([&] {
        switch (button) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->CheckBrowseMode(); ds->Prior(); break;
        case nbNext: ds->CheckBrowseMode(); ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbDelete: ds->Delete(); break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->Refresh(); break;
        }
    });
    UpdateButtons();
}

void TDBNavigator::UpdateButtons()
{
    TDataSet *ds = m_link.DataSet();
    const bool active = ds && m_link.Active();
    const bool editing = active && m_link.Editing();
    const bool browsing = active && !editing;
    m_buttons[nbFirst]->setEnabled(browsing && !ds->Bof());
    m_buttons[nbPrior]->setEnabled(browsing && !ds->Bof());
    m_buttons[nbNext]->setEnabled(browsing && !ds->Eof());
    m_buttons[nbLast]->setEnabled(browsing && !ds->Eof());
    m_buttons[nbInsert]->setEnabled(browsing);
    m_buttons[nbDelete]->setEnabled(browsing && !ds->IsEmpty());
    m_buttons[nbEdit]->setEnabled(browsing && !ds->IsEmpty());
    m_buttons[nbPost]->setEnabled(editing);
    m_buttons[nbCancel]->setEnabled(editing);
    m_buttons[nbRefresh]->setEnabled(active);
}
