/*
 * Implements the report's data-set layer: non-visual design components drawn as 28-pixel icons, a
 * process-wide list that every data set joins so that a report can find one by its user name, a
 * base data set whose cursor is driven by events and a range setting, a user data set that gets
 * its values from handlers, and a link that reads a database dataset. Between Initialize and
 * Finalize the link chains its own after-open, after-refresh and before-close handlers onto the
 * dataset, keeping the application's handlers and giving them back at the end. Open reads the
 * dataset's field objects into a sorted, case-blind list, which value reads index through a
 * per-buffer cache, while First, Next and Eof walk the rows inside the range.
 */
#include "report/model/lvxDBSet.h"
#include "report/model/lvxComponent.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxRegistries.h"

#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>

QUIRAMOR_IMPLEMENT_CLASS(TlvxDialogComponent)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataSet)
QUIRAMOR_IMPLEMENT_CLASS(TlvxUserDataSet)
QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomDBDataSet)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDBComponents)
QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomDatabase)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGlobalDataSetList)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDBDataset)

namespace {

// Guards only the creation, lookup and freeing of the process-wide list pointer; the list's
// contents are guarded by the list's own recursive lock.
std::mutex g_listMade;
TlvxGlobalDataSetList *g_list = nullptr;

// Returns the list without creating it, so that destructors running after lvxFreeGlobalDataSetList
// find nothing and do not build a new list.
TlvxGlobalDataSetList *existingList()
{
    std::lock_guard<std::mutex> guard(g_listMade);
    return g_list;
}

// Locks the list for the lifetime of a scope and unlocks it on any exit, including an exception
// thrown while the list is walked.
class TListLock {
public:
    explicit TListLock(TlvxGlobalDataSetList *List) : m_list(List) { m_list->Lock(); }
    ~TListLock() { m_list->Unlock(); }
    TListLock(const TListLock &) = delete;
    TListLock &operator=(const TListLock &) = delete;

private:
    TlvxGlobalDataSetList *m_list;
};

QString text(const char *Key)
{
    return lvxResources()->Get(QLatin1String(Key));
}

// A blob holds UTF-16 text when it is declared as a wide string, a fixed wide char or a wide memo.
bool isWideBlob(const TBlobField *Field)
{
    const TFieldType t = Field->BlobType();
    return t == ftWideString || t == ftFixedWideChar || t == ftWideMemo;
}

} // namespace

// Built once, on first call, as a function-local static and shared by every caller.
const TEnumInfo &TlvxRangeBeginInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxRangeBegin"), {QStringLiteral("rbFirst"), QStringLiteral("rbCurrent")});
    return info;
}

const TEnumInfo &TlvxRangeEndInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxRangeEnd"),
                                {QStringLiteral("reLast"), QStringLiteral("reCurrent"), QStringLiteral("reCount")});
    return info;
}

const TEnumInfo &TlvxFieldTypeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFieldType"),
                                {QStringLiteral("fftNumeric"), QStringLiteral("fftString"),
                                 QStringLiteral("fftBoolean"), QStringLiteral("fftDateTime")});
    return info;
}

// ---------------------------------------------------------------- dialog component

TlvxDialogComponent::TlvxDialogComponent(TComponent *AOwner) : TlvxReportComponent(AOwner)
{
    // Never part of a prepared page.
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csPreviewVisible});
    // The size is fixed: Draw sets it again on every paint, so a resize in the designer does not
    // last.
    SetWidth(28);
    SetHeight(28);
}

TlvxDialogComponent::~TlvxDialogComponent()
{
    // The pointer is cleared before the delete, so that anything reached while the component is
    // being freed no longer finds it here.
    TComponent *component = m_component;
    m_component = nullptr;
    delete component;
}

// The scale and offset arguments are ignored: the icon is always painted at its own Left and Top,
// rounded to whole pixels.
void TlvxDialogComponent::Draw(TCanvas *Canvas, long double, long double, long double, long double)
{
    SetWidth(28);
    SetHeight(28);
    const auto px = [](long double V) { return int(std::nearbyint(V)); };
    const TRect box(px(Left()), px(Top()), px(Left() + 28), px(Top() + 28));
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(clBtnFace);
    Canvas->FillRect(box);
    // A raised edge: light above and left, shadow below and right.
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetColor(clBtnHighlight);
    Canvas->Polyline({{box.Left, box.Bottom - 1}, {box.Left, box.Top}, {box.Right - 1, box.Top}});
    Canvas->Pen()->SetColor(clBtnShadow);
    Canvas->Polyline({{box.Right - 1, box.Top}, {box.Right - 1, box.Bottom - 1}, {box.Left - 1, box.Bottom - 1}});

    // Takes the button image of the first registered entry whose class is exactly this one, drawn
    // at its own size 6 pixels inside the box.
    TlvxObjectCollection *objects = lvxRegisteredObjects();
    for (int i = 0; i < objects->Count(); ++i) {
        const TlvxObjectItem *item = objects->Items(i);
        if (item->ClassRef != ClassType())
            continue;
        const QImage image = lvxResources()->ObjectImages()->Image(item->ButtonImageIndex);
        if (!image.isNull())
            Canvas->StretchImage(TRect(box.Left + 6, box.Top + 6, box.Left + 6 + image.width(),
                                       box.Top + 6 + image.height()),
                                 image);
        break;
    }

    Canvas->Font()->SetName(QStringLiteral("Tahoma"));
    Canvas->Font()->SetSize(8);
    Canvas->Font()->SetColor(clBlack);
    Canvas->Font()->SetStyle({});
    Canvas->SetBkMode(OPAQUE);
    Canvas->SetBkColor(clWindow);
    const QString name = Name();
    // Centres the name under the box: for a text 48 pixels wide the text starts (48 - 28) / 2 = 10
    // pixels left of the box.
    Canvas->TextOut(box.Left - (Canvas->TextWidth(name) - 28) / 2, box.Bottom + 4, name);
}

void TlvxDialogComponent::DefineProperties(TFiler *Filer)
{
    TlvxReportComponent::DefineProperties(Filer);
    // Position is stored as rounded integers under pLeft and pTop, and only for a component that
    // belongs to a report.
    const bool inReport = Report() != nullptr;
    Filer->DefineProperty(
        QStringLiteral("pLeft"), [this](TReader *R) { SetLeft(R->ReadInteger()); },
        [this](TWriter *W) { W->WriteInteger(qint64(std::nearbyint(Left()))); }, inReport);
    Filer->DefineProperty(
        QStringLiteral("pTop"), [this](TReader *R) { SetTop(R->ReadInteger()); },
        [this](TWriter *W) { W->WriteInteger(qint64(std::nearbyint(Top()))); }, inReport);
}

// ---------------------------------------------------------------- global list

TlvxGlobalDataSetList::TlvxGlobalDataSetList() : FCriticalSection(std::make_unique<std::recursive_mutex>()) {}

TlvxGlobalDataSetList::~TlvxGlobalDataSetList() = default;

void TlvxGlobalDataSetList::Lock()
{
    if (FCriticalSection)
        FCriticalSection->lock();
}

void TlvxGlobalDataSetList::Unlock()
{
    if (FCriticalSection)
        FCriticalSection->unlock();
}

// Appends the item and maps it to its slot; a second add of the same pointer keeps the first slot
// in the map and sets m_repeats, so that Leave has to look for later copies.
int TlvxGlobalDataSetList::Add(void *Item)
{
    m_slots.push_back(Item);
    if (!m_slotOf.try_emplace(Item, m_slots.size() - 1).second)
        m_repeats = true;
    return Count() - 1;
}

// Leaves a hole instead of erasing, so removal costs no shift; holes are counted in m_empty and
// squeezed out by the next CloseUp. For [A, B, C], Leave(B) gives [A, null, C] with one hole. With
// repeats the map then points to the next later copy of the item, if there is one.
void TlvxGlobalDataSetList::Leave(void *Item)
{
    const auto it = m_slotOf.find(Item);
    if (it == m_slotOf.end())
        return;
    const size_t slot = it->second;
    m_slots[slot] = nullptr;
    ++m_empty;
    m_slotOf.erase(it);
    if (m_repeats)
        for (size_t i = slot + 1; i < m_slots.size(); ++i)
            if (m_slots[i] == Item) {
                m_slotOf.emplace(Item, i);
                break;
            }
}

// The index returned is the one after holes are closed up, taken before the item leaves.
int TlvxGlobalDataSetList::Remove(void *Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        Leave(Item);
    return index;
}

int TlvxGlobalDataSetList::IndexOf(void *Item) const
{
    // Map entries hold raw slot positions, which are right only once the holes are gone: for [A,
    // null, C], IndexOf(C) first compacts to [A, C] and then returns 1.
    CloseUp();
    const auto it = m_slotOf.find(Item);
    return it == m_slotOf.end() ? -1 : int(it->second);
}

void *TlvxGlobalDataSetList::Items(int Index) const
{
    // The bounds check runs against Count() before the compaction.
    if (Index < 0 || Index >= Count())
        throw EListError(ListIndexErrorText(Index));
    CloseUp();
    return m_slots[size_t(Index)];
}

// Const, yet it rewrites the slots and the map: every reader compacts lazily, so these members are
// mutable. It does nothing while no slot is empty.
void TlvxGlobalDataSetList::CloseUp() const
{
    if (m_empty == 0)
        return;
    m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), nullptr), m_slots.end());
    m_empty = 0;
    m_slotOf.clear();
    // try_emplace keeps the first position of a repeated item, as Add does.
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_slotOf.try_emplace(m_slots[i], i);
}

// Creates the list on first use under the pointer mutex; later calls return the same object until
// lvxFreeGlobalDataSetList.
TlvxGlobalDataSetList *lvxGlobalDataSetList()
{
    std::lock_guard<std::mutex> guard(g_listMade);
    if (!g_list)
        g_list = new TlvxGlobalDataSetList;
    return g_list;
}

void lvxFreeGlobalDataSetList()
{
    std::lock_guard<std::mutex> guard(g_listMade);
    delete g_list;
    g_list = nullptr;
}

// An empty name finds nothing, and without a report the caller's own data set comes back.
// Otherwise it returns the first listed data set whose user name matches case-blind, skipping one
// owned by a different report when Report is itself a report; with no match the caller's data set
// is returned.
TlvxDataSet *lvxFindGlobalDataSet(TlvxDataSet *ADataSet, const QString &Name, TlvxComponent *Report)
{
    if (Name.isEmpty())
        return nullptr;
    if (!Report)
        return ADataSet;
    TlvxGlobalDataSetList *list = lvxGlobalDataSetList();
    TListLock lock(list);
    for (int i = 0; i < list->Count(); ++i) {
        auto *ds = static_cast<TlvxDataSet *>(list->Items(i));
        if (!AnsiSameText(ds->UserName(), Name))
            continue;
        auto *owner = dynamic_cast<TlvxComponent *>(ds->Owner());
        if (Report->IsReport() && owner && owner->IsReport() && owner != Report)
            continue;
        return ds;
    }
    return ADataSet;
}

// Lists only enabled data sets that have a user name, each paired with its object.
void lvxGetGlobalDataSetList(TStrings *List)
{
    TlvxGlobalDataSetList *list = lvxGlobalDataSetList();
    TListLock lock(list);
    List->Clear();
    for (int i = 0; i < list->Count(); ++i) {
        auto *ds = static_cast<TlvxDataSet *>(list->Items(i));
        if (!ds->UserName().isEmpty() && ds->Enabled())
            List->AddObject(ds->UserName(), ds);
    }
}

// Releases the lock taken in TlvxDataSet's destructor, provided Hold was called and the list still
// exists.
TlvxGlobalListHold::~TlvxGlobalListHold()
{
    if (m_held)
        if (TlvxGlobalDataSetList *list = existingList())
            list->Unlock();
}

void TlvxGlobalListHold::Hold()
{
    m_held = true;
}

// ---------------------------------------------------------------- dataset

TlvxDataSet::TlvxDataSet(TComponent *AOwner) : TlvxDialogComponent(AOwner)
{
    m_enabled = true;
    m_openDataSource = true;
    m_rangeBegin = rbFirst;
    m_rangeEnd = reLast;
    // Every data set joins the process-wide list under its lock, as soon as it is built.
    TlvxGlobalDataSetList *list = lvxGlobalDataSetList();
    TListLock lock(list);
    list->Add(this);
}

TlvxDataSet::~TlvxDataSet()
{
    // The lock is held until the bases are gone too (released by the hold).
    if (TlvxGlobalDataSetList *list = existingList()) {
        // The lock is taken before leaving and held until the hold is destroyed, so that no other
        // thread reaches this object through the list while its bases are torn down.
        list->Lock();
        Hold();
        list->Leave(this);
    }
}

void TlvxDataSet::Publish(TPublisher<TlvxDataSet> &P)
{
    // Defaults given here are the values the publisher treats as unchanged: enabled, whole range,
    // a count of 0.
    P.Bool("Enabled", &TlvxDataSet::Enabled, &TlvxDataSet::SetEnabled).Default(true);
    P.Enum("RangeBegin", TlvxRangeBeginInfo(), &TlvxDataSet::RangeBegin, &TlvxDataSet::SetRangeBegin).Default(rbFirst);
    P.Enum("RangeEnd", TlvxRangeEndInfo(), &TlvxDataSet::RangeEnd, &TlvxDataSet::SetRangeEnd).Default(reLast);
    P.Integer("RangeEndCount", &TlvxDataSet::RangeEndCount, &TlvxDataSet::SetRangeEndCount).Default(0);
    P.String("UserName", &TlvxDataSet::UserName, &TlvxDataSet::SetUserName);
    P.Event("OnCheckEOF", QStringLiteral("TlvxCheckEOFEvent"), &TlvxDataSet::OnCheckEOF, &TlvxDataSet::OnCheckEOF);
    P.Event("OnFirst", QStringLiteral("TNotifyEvent"), &TlvxDataSet::OnFirst, &TlvxDataSet::OnFirst);
    P.Event("OnNext", QStringLiteral("TNotifyEvent"), &TlvxDataSet::OnNext, &TlvxDataSet::OnNext);
    P.Event("OnPrior", QStringLiteral("TNotifyEvent"), &TlvxDataSet::OnPrior, &TlvxDataSet::OnPrior);
}

void TlvxDataSet::SetName(const QString &NewName)
{
    TlvxDialogComponent::SetName(NewName);
    // The user name follows the component name only until it is set; later renames leave it as it
    // is.
    if (!NewName.isEmpty() && m_userName.isEmpty())
        SetUserName(NewName);
}

void TlvxDataSet::SetUserName(const QString &Value)
{
    // A name that is empty or only whitespace is refused with an exception, and the old name
    // stays.
    if (Trim(Value).isEmpty())
        throw Exception(text("prInvProp"));
    // Other threads read the names of the process-wide list under its lock.
    TlvxGlobalDataSetList *list = lvxGlobalDataSetList();
    TListLock lock(list);
    m_userName = Value;
}

void TlvxDataSet::SetReportRef(TlvxComponent *Value)
{
    m_reportRef = Value;
    // A report freed before the next run must not leave a dangling reference.
    if (Value)
        FreeNotification(Value);
}

void TlvxDataSet::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxDialogComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_reportRef)
        m_reportRef = nullptr;
}

// The base data set has no fields: empty text, a width of 10, a numeric type and a Null value, for
// subclasses to replace.
QString TlvxDataSet::GetDisplayText(const QString &)
{
    return QString();
}

int TlvxDataSet::GetDisplayWidth(const QString &)
{
    return 10;
}

TlvxFieldType TlvxDataSet::GetFieldType(const QString &)
{
    return fftNumeric;
}

Variant TlvxDataSet::GetValue(const QString &)
{
    return Variant::Null();
}

Variant TlvxDataSet::Value(const QString &Index)
{
    return GetValue(Index);
}

void TlvxDataSet::Open()
{
    if (OnOpen)
        OnOpen(this);
}

void TlvxDataSet::Close()
{
    if (OnClose)
        OnClose(this);
}

void TlvxDataSet::First()
{
    // Record numbers count from 0 at the first row of the range.
    m_recNo = 0;
    m_eof = false;
    if (OnFirst)
        OnFirst(this);
}

// With a count range the cursor stops on the last counted row: for RangeEndCount 3 the record
// number goes 0, 1, 2, and the next call keeps it at 2 and sets the end flag without calling
// OnNext.
void TlvxDataSet::Next()
{
    m_eof = false;
    ++m_recNo;
    if (m_rangeEnd == reCount && m_recNo >= m_rangeEndCount) {
        m_recNo = m_rangeEndCount - 1;
        m_eof = true;
    } else if (OnNext) {
        OnNext(this);
    }
}

void TlvxDataSet::Prior()
{
    --m_recNo;
    if (OnPrior)
        OnPrior(this);
}

// Only a count range can end by itself; for the other range ends the base reports no end, and
// OnCheckEOF is handed the computed result.
bool TlvxDataSet::Eof()
{
    bool result = m_rangeEnd == reCount && (m_recNo >= m_rangeEndCount || m_eof);
    if (OnCheckEOF)
        OnCheckEOF(this, result);
    return result;
}

// A count is known only when the range runs from the first row for a fixed count; any other range
// gives 0.
int TlvxDataSet::RecordCount()
{
    return m_rangeBegin == rbFirst && m_rangeEnd == reCount ? m_rangeEndCount : 0;
}

void TlvxDataSet::GetFieldList(TStrings *List)
{
    List->Clear();
}

// Builds the whole field list for each question, so its cost follows that of GetFieldList.
bool TlvxDataSet::HasField(const QString &FieldName)
{
    TStringList list;
    GetFieldList(&list);
    return list.IndexOf(FieldName) >= 0;
}

// ---------------------------------------------------------------- user dataset

TlvxUserDataSet::TlvxUserDataSet(TComponent *AOwner) : TlvxDataSet(AOwner), m_fields(std::make_unique<TStringList>()) {}

TlvxUserDataSet::~TlvxUserDataSet() = default;

void TlvxUserDataSet::Publish(TPublisher<TlvxUserDataSet> &P)
{
    P.Object("Fields", &TlvxUserDataSet::Fields, &TlvxUserDataSet::SetFields);
    P.Event("OnGetValue", QStringLiteral("TlvxGetValueEvent"), &TlvxUserDataSet::OnGetValue, &TlvxUserDataSet::OnGetValue);
    P.Event("OnNewGetValue", QStringLiteral("TlvxNewGetValueEvent"), &TlvxUserDataSet::OnNewGetValue,
            &TlvxUserDataSet::OnNewGetValue);
    P.Event("OnGetBlobValue", QStringLiteral("TlvxGetBlobValueEvent"), &TlvxUserDataSet::OnGetBlobValue,
            &TlvxUserDataSet::OnGetBlobValue);
    P.Event("OnIsBlobField", QStringLiteral("TlvxIsBlobFieldEvent"), &TlvxUserDataSet::OnIsBlobField,
            &TlvxUserDataSet::OnIsBlobField);
}

void TlvxUserDataSet::SetFields(TStringList *Value)
{
    m_fields->Assign(Value);
}

// Both handlers run when set, the old one first; the new one starts from the old one's value and
// may replace it.
Variant TlvxUserDataSet::GetValue(const QString &Index)
{
    Variant result = Variant::Null();
    if (OnGetValue)
        OnGetValue(Index, result);
    if (OnNewGetValue)
        OnNewGetValue(this, Index, result);
    return result;
}

// Unlike GetValue, the new handler starts again from Null, and when both are set its text is the
// one returned.
QString TlvxUserDataSet::GetDisplayText(const QString &Index)
{
    QString result;
    if (OnGetValue) {
        Variant v = Variant::Null();
        OnGetValue(Index, v);
        result = VarToStr(v);
    }
    if (OnNewGetValue) {
        Variant v = Variant::Null();
        OnNewGetValue(this, Index, v);
        result = VarToStr(v);
    }
    return result;
}

int TlvxUserDataSet::FieldsCount()
{
    return m_fields->Count();
}

bool TlvxUserDataSet::IsBlobField(const QString &FieldName)
{
    // Without a handler no field counts as a blob.
    return OnIsBlobField ? OnIsBlobField(this, FieldName) : false;
}

void TlvxUserDataSet::AssignBlobTo(const QString &FieldName, TObject *Obj)
{
    if (OnGetBlobValue)
        OnGetBlobValue(this, FieldName, Obj);
}

void TlvxUserDataSet::GetFieldList(TStrings *List)
{
    List->Assign(m_fields.get());
}

// ---------------------------------------------------------------- database datasets

TlvxCustomDBDataSet::TlvxCustomDBDataSet(TComponent *AOwner)
    : TlvxDataSet(AOwner), m_aliases(std::make_unique<TStringList>()), m_fieldsList(std::make_unique<TStringList>())
{
    // Sorted, duplicates dropped and case-blind: a field's position in this list is its place in
    // sorted order, not its position in the dataset.
    m_fieldsList->SetSorted(true);
    m_fieldsList->SetDuplicates(dupIgnore);
    m_fieldsList->SetCaseSensitive(false);
}

TlvxCustomDBDataSet::~TlvxCustomDBDataSet() = default;

// Refills the field list and pairs each name with the object FieldOf gives for it, which may be
// null.
void TlvxCustomDBDataSet::ReadFieldNames(const std::function<TObject *(const QString &Name)> &FieldOf)
{
    TStringList *fields = m_fieldsList.get();
    // Told however the reading ends: a list emptied and not read again has
    // changed too.
    TScopeGuard changed([this] { FieldNamesChanged(); });
    GetFieldList(fields);
    for (int i = 0; i < fields->Count(); ++i)
        fields->PutObject(i, FieldOf(fields->Get(i)));
}

// Keeps the names and drops only the object pointers, so that no freed field object stays
// reachable through the list.
void TlvxCustomDBDataSet::ForgetFieldObjects()
{
    for (int i = 0; i < m_fieldsList->Count(); ++i)
        m_fieldsList->PutObject(i, nullptr);
}

void TlvxCustomDBDataSet::Publish(TPublisher<TlvxCustomDBDataSet> &P)
{
    P.Bool("CloseDataSource", &TlvxDataSet::CloseDataSource, &TlvxDataSet::SetCloseDataSource);
    P.Object("FieldAliases", &TlvxCustomDBDataSet::FieldAliases, &TlvxCustomDBDataSet::SetFieldAliases);
    P.Bool("OpenDataSource", &TlvxDataSet::OpenDataSource, &TlvxDataSet::SetOpenDataSource).Default(true);
    P.Event("OnClose", QStringLiteral("TNotifyEvent"), &TlvxDataSet::OnClose, &TlvxDataSet::OnClose);
    P.Event("OnOpen", QStringLiteral("TNotifyEvent"), &TlvxDataSet::OnOpen, &TlvxDataSet::OnOpen);
}

void TlvxCustomDBDataSet::SetFieldAliases(TStringList *Value)
{
    m_aliases->Assign(Value);
}

// Alias entries are Name=Value pairs of field name and alias. With "CUST_NM=Customer",
// GetAlias("cust_nm") gives "Customer" and ConvertAlias("customer") gives "CUST_NM". Either lookup
// returns its input unchanged when nothing matches.
QString TlvxCustomDBDataSet::GetAlias(const QString &FieldName) const
{
    for (int i = 0; i < m_aliases->Count(); ++i)
        if (AnsiSameText(m_aliases->Names(i), FieldName))
            return m_aliases->ValueFromIndex(i);
    return FieldName;
}

QString TlvxCustomDBDataSet::ConvertAlias(const QString &Alias) const
{
    for (int i = 0; i < m_aliases->Count(); ++i)
        if (AnsiSameText(m_aliases->ValueFromIndex(i), Alias))
            return m_aliases->Names(i);
    return Alias;
}

// Counts by building the list each time, so for a link this reads the aliases or the dataset's
// field names.
int TlvxCustomDBDataSet::FieldsCount()
{
    TStringList list;
    GetFieldList(&list);
    return list.Count();
}

// ---------------------------------------------------------------- link

TlvxDBDataset::TlvxDBDataset(TComponent *AOwner) : TlvxCustomDBDataSet(AOwner) {}

TlvxDBDataset::~TlvxDBDataset()
{
    // Handlers that call into a freed link would crash the application's
    // next open or close.
    RestoreHandlers();
}

void TlvxDBDataset::Publish(TPublisher<TlvxDBDataset> &P)
{
    // The dataset and source references are stored only outside a report.
    P.Reference("DataSet", &TlvxDBDataset::DataSet, &TlvxDBDataset::SetDataSet).Stored(&TlvxDBDataset::IsStoredLink);
    P.Reference("DataSource", &TlvxDBDataset::DataSource, &TlvxDBDataset::SetDataSource)
        .Stored(&TlvxDBDataset::IsStoredLink);
    P.Bool("BCDToCurrency", &TlvxDBDataset::BCDToCurrency, &TlvxDBDataset::SetBCDToCurrency);
}

bool TlvxDBDataset::IsStoredLink() const
{
    return Report() == nullptr;
}

// A directly set dataset wins over the one behind a data source.
TDataSet *TlvxDBDataset::GetDataSet() const
{
    if (m_dataSet)
        return m_dataSet;
    if (m_dataSource && m_dataSource->DataSet())
        return m_dataSource->DataSet();
    return nullptr;
}

// Setting a dataset drops the data source, and setting a source drops the dataset, so only one of
// the two is ever set; either way the effective dataset is worked out again.
void TlvxDBDataset::SetDataSet(TDataSet *Value)
{
    m_dataSet = Value;
    if (Value) {
        m_dataSource = nullptr;
        FreeNotification(Value);
    }
    SetEffectiveDataSet(GetDataSet());
}

void TlvxDBDataset::SetDataSource(TDataSource *Value)
{
    m_dataSource = Value;
    if (Value) {
        m_dataSet = nullptr;
        FreeNotification(Value);
    }
    SetEffectiveDataSet(GetDataSet());
}

void TlvxDBDataset::SetEffectiveDataSet(TDataSet *Value)
{
    m_ds = Value;
    // The data source's dataset may be freed while the source lives on.
    if (Value)
        FreeNotification(Value);
}

void TlvxDBDataset::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxCustomDBDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // Going through the setters also recomputes the effective dataset.
    if (AComponent == m_dataSource)
        SetDataSource(nullptr);
    else if (AComponent == m_dataSet)
        SetDataSet(nullptr);
    if (AComponent == m_ds)
        m_ds = nullptr;
    // The dataset is being freed, so the saved handlers are dropped instead of being written back
    // to it.
    if (AComponent == m_chained) {
        // The handlers go with the dataset.
        m_chained = nullptr;
        m_saveOpenEvent = m_saveCloseEvent = m_saveAfterRefresh = nullptr;
    }
}

// Throws with the link's component name when no dataset is reachable.
TDataSet *TlvxDBDataset::CheckedDataSet() const
{
    if (!m_ds)
        throw Exception(Format(text("dbNotConn"), {Name()}));
    return m_ds;
}

// For a user name Orders and a field Total this gives Orders."Total".
QString TlvxDBDataset::ReferenceText(const QString &Name) const
{
    return UserName() + QStringLiteral(".\"") + Name + QLatin1Char('"');
}

// Errors go to the report's error list, prefixed with the object the report is working on; without
// a report or a list they are dropped.
void TlvxDBDataset::AddError(const QString &Text)
{
    TlvxComponent *report = ReportRef();
    if (!report)
        return;
    if (QStringList *errors = report->ReportErrors())
        errors->append(report->CurObject() + QStringLiteral(": ") + Text);
}

void TlvxDBDataset::GetFieldList(TStrings *List)
{
    List->Clear();
    TStringList *aliases = FieldAliases();
    // When aliases are set they alone make up the list: each alias is offered, except those whose
    // field name starts with '-'.
    if (aliases->Count() > 0) {
        for (int i = 0; i < aliases->Count(); ++i)
            if (!aliases->Names(i).startsWith(QLatin1Char('-')))
                List->Add(aliases->ValueFromIndex(i));
    } else if (m_ds) {
        try {
            for (const QString &name : m_ds->GetFieldNames())
                List->Add(name);
        } catch (const Exception &) {
            // A list that cannot be read is offered as far as it got.
        }
    }
}

void TlvxDBDataset::RefreshFieldObjects()
{
    // The list holds aliases, so each one is turned back into its field name before the dataset is
    // searched.
    ReadFieldNames([this](const QString &Name) -> TObject * {
        return m_ds ? m_ds->FindField(ConvertAlias(Name)) : nullptr;
    });
}

// A refill may move names to other positions, so every cached index is wiped.
void TlvxDBDataset::FieldNamesChanged() { m_fieldSlots.fill(TFieldSlot()); }

void TlvxDBDataset::BeforeCloseWork(TDataSet *DataSet)
{
    // The application's own before-close handler runs first; a null DataSet, as passed by Close,
    // skips it.
    if (m_saveCloseEvent && DataSet)
        m_saveCloseEvent(DataSet);
    m_bookmark.clear();
    m_initialized = false;
    // Closing frees the dataset's own fields: keep no pointer to them.
    ForgetFieldObjects();
}

// Writes the saved handlers back to the chained dataset, if any, and then forgets them.
void TlvxDBDataset::RestoreHandlers()
{
    if (m_chained) {
        m_chained->SetAfterOpen(m_saveOpenEvent);
        m_chained->SetBeforeClose(m_saveCloseEvent);
        m_chained->SetAfterRefresh(m_saveAfterRefresh);
        m_chained = nullptr;
    }
    m_saveOpenEvent = m_saveCloseEvent = m_saveAfterRefresh = nullptr;
}

void TlvxDBDataset::Initialize()
{
    // Works out the effective dataset again in case the source changed since it was set, and
    // throws when there is none.
    SetEffectiveDataSet(GetDataSet());
    TDataSet *ds = CheckedDataSet();
    // A second start without an end keeps the application's handlers
    // saved, instead of saving the link's own in their place.
    if (m_chained && m_chained != ds)
        RestoreHandlers();
    // The link's handlers close over this object, so they must come off before the link is freed,
    // which Finalize and the destructor see to.
    if (!m_chained) {
        m_saveOpenEvent = ds->AfterOpen();
        m_saveCloseEvent = ds->BeforeClose();
        m_saveAfterRefresh = ds->AfterRefresh();
        ds->SetAfterOpen([this](TDataSet *DataSet) {
            RefreshFieldObjects();
            if (m_saveOpenEvent && DataSet)
                m_saveOpenEvent(DataSet);
        });
        ds->SetAfterRefresh([this](TDataSet *DataSet) {
            RefreshFieldObjects();
            if (m_saveAfterRefresh && DataSet)
                m_saveAfterRefresh(DataSet);
        });
        ds->SetBeforeClose([this](TDataSet *DataSet) { BeforeCloseWork(DataSet); });
        m_chained = ds;
    }
    // Setting the flag to false here makes the next read open the link again.
    m_eof = false;
    m_initialized = false;
}

void TlvxDBDataset::Finalize()
{
    // Nothing was started without a dataset, so there is nothing to undo.
    TDataSet *ds = m_ds;
    if (!ds)
        return;
    try {
        // Takes the cursor back to the row it was on at Open, when a row was kept.
        if (!m_bookmark.isEmpty()) {
            ds->GotoBookmark(m_bookmark);
            ds->FreeBookmark(m_bookmark);
        }
        m_bookmark.clear();
        // A run that stopped early (a page limit, a cancel) leaves the
        // dataset open where it stopped, but not its query's run, and
        // without reading the rows it never reached.
        if (CloseDataSource())
            Close();
        else if (ds->Active())
            ds->EndRun();
    } catch (...) {
        // The application gets its handlers back even when the cursor
        // cannot return.
        m_bookmark.clear();
        RestoreHandlers();
        m_initialized = false;
        throw;
    }
    // Handlers are restored on both paths, so the next Initialize saves the application's handlers
    // and not the link's own.
    RestoreHandlers();
    m_initialized = false;
}

void TlvxDBDataset::Open()
{
    // Opens only once per run; Close and Finalize clear the flag.
    if (m_initialized)
        return;
    TDataSet *ds = CheckedDataSet();
    m_initialized = true;
    try {
        // A dataset the run opens itself is read forward: a report walks it
        // from first to last, so its rows need not all be held at once.
        if (!ds->Active())
            ds->OpenForward();
    } catch (...) {
        // Not open: the next reading tries again rather than reading the
        // fields of a closed dataset.
        m_initialized = false;
        throw;
    }
    // The field objects are paired only after the dataset is active, since before that it may have
    // no field objects.
    RefreshFieldObjects();
    // The starting row is kept when the range begins or ends on the current row, for First and
    // Next to refer to and for Finalize to return to.
    if (RangeBegin() == rbCurrent || RangeEnd() == reCurrent)
        m_bookmark = ds->GetBookmark();
    else
        m_bookmark.clear();
    TlvxCustomDBDataSet::Open();
}

void TlvxDBDataset::Close()
{
    // The base fires OnClose first; BeforeCloseWork with no dataset skips the saved handler, and
    // closing the dataset runs the chained before-close handler if it is still in place.
    TlvxCustomDBDataSet::Close();
    BeforeCloseWork(nullptr);
    if (m_ds)
        m_ds->Close();
}

void TlvxDBDataset::First()
{
    OpenIfNeeded();
    TDataSet *ds = CheckedDataSet();
    // A range that begins at the current row goes back to the row kept at Open, not to the first
    // row.
    if (RangeBegin() == rbCurrent) {
        // No record was current (an empty dataset): nothing to go back to.
        if (!m_bookmark.isEmpty())
            ds->GotoBookmark(m_bookmark);
    } else {
        ds->First();
    }
    m_eof = false;
    TlvxCustomDBDataSet::First();
}

void TlvxDBDataset::Next()
{
    OpenIfNeeded();
    TDataSet *ds = CheckedDataSet();
    m_eof = false;
    // A range that ends at the current row ends when the cursor stands on the row kept at Open.
    if (RangeEnd() == reCurrent) {
        TBookmark current = ds->GetBookmark();
        if (ds->CompareBookmarks(current, m_bookmark) == 0)
            m_eof = true;
        ds->FreeBookmark(current);
    }
    // The dataset does not move past the last counted row: with RangeEndCount 3 and RecNo 2, 2 + 1
    // >= 3, so only the base moves on and sets the end. A range that both begins and ends at the
    // current row never moves at all.
    const bool countEnds = RangeEnd() == reCount && RecNo() + 1 >= RangeEndCount();
    const bool single = RangeEnd() == reCurrent && RangeBegin() == rbCurrent;
    if (!countEnds && !single)
        ds->Next();
    TlvxCustomDBDataSet::Next();
}

void TlvxDBDataset::Prior()
{
    OpenIfNeeded();
    CheckedDataSet()->Prior();
    TlvxCustomDBDataSet::Prior();
}

bool TlvxDBDataset::Eof()
{
    OpenIfNeeded();
    TDataSet *ds = CheckedDataSet();
    // Any one of the count range, the dataset's own end or the current-row end stops the walk.
    return TlvxCustomDBDataSet::Eof() || ds->Eof() || m_eof;
}

int TlvxDBDataset::RecordCount()
{
    OpenIfNeeded();
    return CheckedDataSet()->RecordCount();
}

int TlvxDBDataset::FieldIndex(const QString &Index)
{
    // Every row asks for the same few names, mostly through the very same
    // text (a template's field reference). A slot holds that text's buffer,
    // so it can be neither freed nor changed while kept: the same buffer is
    // the same name. A case-blind search of the list costs several times
    // more than this look. Eight slots share a set, so that the names of a
    // row (a report reads some ten) never push each other out on every row,
    // wherever their buffers happen to lie.
    if (!Index.isSharedWith(Index)) // raw data or a literal: no buffer to hold
        return FieldsList()->IndexOf(Index);
    // Slots are grouped into sets of eight ways; the set is picked by multiplying the buffer
    // address by a fixed constant, taking the upper 32 bits and reducing them modulo the number of
    // sets.
    constexpr size_t kWays = 8;
    constexpr size_t kSets = std::tuple_size_v<decltype(m_fieldSlots)> / kWays;
    static_assert(kSets <= std::tuple_size_v<decltype(m_fieldSlotNext)>);
    const size_t set = size_t((quint64(quintptr(Index.constData())) * 0x9E3779B97F4A7C15ull) >> 32) % kSets;
    TFieldSlot *ways = m_fieldSlots.data() + set * kWays;
    // A hit needs the same shared buffer, the same data pointer and the same length, so a text
    // that was changed since it was cached does not match.
    for (size_t w = 0; w < kWays; ++w)
        if (ways[w].Name.isSharedWith(Index) && ways[w].Name.constData() == Index.constData()
            && ways[w].Name.size() == Index.size())
            return ways[w].Index;
    // The way a new name takes, in turn.
    uint8_t &next = m_fieldSlotNext[set];
    TFieldSlot &slot = ways[next];
    next = uint8_t((next + 1) % kWays);
    slot.Name = Index;
    slot.Index = FieldsList()->IndexOf(Index);
    return slot.Index;
}

Variant TlvxDBDataset::GetValue(const QString &Index)
{
    OpenIfNeeded();
    const TStringList *fields = FieldsList();
    const int i = FieldIndex(Index);
    // A name not in the list is reported with the text as asked.
    if (i < 0) {
        AddError(text("dbFldNotFound") + QLatin1Char(' ') + ReferenceText(Index));
        return Variant::Null();
    }
    // Read for every field of every row: the field's class information
    // tells its kind without a dynamic_cast per question.
    TObject *object = fields->Objects(i);
    auto *field = object && object->Is<TField>() ? static_cast<TField *>(object) : nullptr;
    // A name with no field object, such as a field the dataset lacks, is reported under its real
    // field name.
    if (!field) {
        AddError(text("dbFldNotFound") + QLatin1Char(' ') + ReferenceText(ConvertAlias(Index)));
        return Variant::Null();
    }
    // The order of these checks decides the kind: a field of more than one of these classes takes
    // the first branch it matches.
    const TClass kind = field->ClassType();
    if (kind->InheritsFrom(TFMTBCDField::StaticClass())) {
        if (field->IsNull())
            return Variant::Null();
        // BCD values come as currency or as a float, as BCDToCurrency says, and Null stays Null.
        return m_bcdToCurrency ? Variant(field->AsCurrency()) : Variant(field->AsFloat());
    }
    if (kind->InheritsFrom(TLargeintField::StaticClass()))
        return field->IsNull() ? Variant::Null() : Variant(int64_t(field->AsLargeInt()));
    if (kind->InheritsFrom(TSQLTimeStampField::StaticClass()))
        return field->IsNull() ? Variant::Null() : Variant::FromDate(field->AsDateTime());
    // A blob's text: wide memos decode their UTF-16, other blobs their
    // bytes; never Null.
    if (kind->InheritsFrom(TBlobField::StaticClass()))
        return Variant(field->AsString());
    return field->AsVariant();
}

QString TlvxDBDataset::GetDisplayText(const QString &Index)
{
    OpenIfNeeded();
    // While not connected or not active the field's reference text is shown in place of a value.
    if (!m_ds || !m_ds->Active())
        return ReferenceText(Index);
    const TStringList *fields = FieldsList();
    // With an empty field list the dataset is asked by name directly.
    if (fields->Count() == 0)
        return m_ds->FieldByName(Index)->DisplayText();
    const int i = fields->IndexOf(Index);
    auto *field = i < 0 ? nullptr : dynamic_cast<TField *>(fields->Objects(i));
    if (!field) {
        const QString result =
            text("dbFldNotFound") + QLatin1Char(' ') + ReferenceText(i < 0 ? Index : ConvertAlias(Index));
        AddError(result);
        return result;
    }
    // Wide string fields go through their variant value rather than DisplayText.
    if (dynamic_cast<TWideStringField *>(field))
        return VarToStr(field->AsVariant());
    return field->DisplayText();
}

TlvxFieldType TlvxDBDataset::GetFieldType(const QString &Index)
{
    // Without a dataset, or when a field is neither found nor defined, the type is numeric, since
    // the type starts as integer.
    if (!m_ds)
        return fftNumeric;
    const QString name = ConvertAlias(Index);
    TFieldType type = ftInteger;
    // A live field object is preferred, and the field definitions are read only when the dataset
    // has no such field.
    if (TField *field = m_ds->FindField(name)) {
        type = field->DataType();
    } else {
        try {
            TFieldDefs &defs = m_ds->FieldDefs();
            if (!defs.Updated())
                defs.Update();
            const int i = defs.IndexOf(name);
            if (i >= 0)
                type = defs.Items(i).DataType;
        } catch (const Exception &) {
            // No definitions to be had: the integer type stands.
        }
    }
    switch (type) {
    case ftString:
    case ftMemo:
    case ftWideString:
        return fftString;
    case ftBoolean:
        return fftBoolean;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return fftDateTime;
    default:
        return fftNumeric;
    }
}

int TlvxDBDataset::GetDisplayWidth(const QString &Index)
{
    const QString name = ConvertAlias(Index);
    // Without a dataset this raises a field-not-found error for the real field name.
    if (!m_ds)
        DatabaseError(FieldNotFoundText(name), this);
    if (TField *field = m_ds->FindField(name))
        return field->DisplayWidth();
    TFieldDefs &defs = m_ds->FieldDefs();
    if (!defs.Updated()) {
        try {
            defs.Update();
        } catch (const Exception &) {
            // The lookup below reports the missing field.
        }
    }
    const TFieldDef *def = defs.Find(name);
    // Strings take their declared size, date-times 20, large integers 15 and all other types 10.
    switch (def->DataType) {
    case ftString:
    case ftWideString:
        return def->Size;
    case ftDateTime:
        return 20;
    case ftLargeint:
        return 15;
    default:
        return 10;
    }
}

bool TlvxDBDataset::IsBlobField(const QString &FieldName)
{
    OpenIfNeeded();
    const TStringList *fields = FieldsList();
    // Only fields in the list and with a field object paired by the last read count as blobs.
    const int i = fields->IndexOf(FieldName);
    if (i < 0)
        return false;
    auto *field = dynamic_cast<TField *>(fields->Objects(i));
    return field && field->IsBlob();
}

bool TlvxDBDataset::IsWideMemoBlobField(const QString &FieldName)
{
    const TStringList *fields = FieldsList();
    const int i = fields->IndexOf(FieldName);
    if (i < 0 || !m_ds)
        return false;
    // This check does not open the link, so the kept field object may be
    // one the dataset freed when it was last closed: trust it only while
    // the dataset still has it.
    TObject *kept = fields->Objects(i);
    for (int k = 0; k < m_ds->FieldCount(); ++k) {
        if (m_ds->Fields(k) == kept) {
            auto *blob = dynamic_cast<TBlobField *>(m_ds->Fields(k));
            return blob && isWideBlob(blob);
        }
    }
    return false;
}

bool TlvxDBDataset::IsHasMaster()
{
    // True only when the dataset reports a master source.
    return m_ds && m_ds->MasterSource() != nullptr;
}

void TlvxDBDataset::AssignBlobTo(const QString &FieldName, TObject *Obj)
{
    OpenIfNeeded();
    const TStringList *fields = FieldsList();
    // Anything other than a blob field object is ignored and Obj is left untouched.
    auto *field = dynamic_cast<TBlobField *>(fields->Objects(fields->IndexOf(FieldName)));
    if (!field || !field->IsBlob())
        return;
    const bool wideMemo = dynamic_cast<TWideMemoField *>(field) != nullptr;
    // A wide-string list receives the blob's text: a wide memo is read as UTF-16, and any other
    // blob is read through a plain string list.
    if (auto *lines = dynamic_cast<TlvxWideStrings *>(Obj)) {
        TMemoryStream stream;
        field->SaveToStream(&stream);
        stream.SetPosition(0);
        if (wideMemo) {
            lines->LoadFromWStream(&stream);
        } else {
            TStringList plain;
            plain.LoadFromStream(&stream);
            lines->Assign(&plain);
        }
    } else if (auto *stream = dynamic_cast<TStream *>(Obj)) {
        // A string stream receives a wide memo as text, and any other stream gets the raw blob
        // bytes; the stream is rewound to 0 for the caller either way.
        if (auto *textStream = dynamic_cast<TStringStream *>(stream); textStream && wideMemo)
            textStream->WriteString(field->AsString());
        else
            field->SaveToStream(stream);
        stream->SetPosition(0);
    }
}
