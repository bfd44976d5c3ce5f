#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxPreviewPagesPrivate.h"
#include "platform/core/CacheCheck.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/runtime/lvxPictureCache.h"
#include "report/runtime/lvxPrintPages.h"
#include "report/runtime/lvxPrinter.h"
#include <array>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

using lvxPreviewPagesPrivate::IntAttr;
using lvxPreviewPagesPrivate::RoundI;

namespace {

constexpr long double PixelsPerMM = 3.77953L;

bool IsWholePageName(const QString &Name)
{
    return Name.compare(QLatin1String("TlvxReportPage"), Qt::CaseInsensitive) == 0 ||
           Name.compare(QLatin1String("TlvxDMPPage"), Qt::CaseInsensitive) == 0;
}

// The report's own published values the lp3 document carries.
// A published property of an element, by name; 0 / empty when absent.
long double FloatProp(const TObject *Obj, const char *Name)
{
    const TPropInfo *p = Obj ? GetPropInfo(Obj, QLatin1String(Name)) : nullptr;
    if (!p)
        return 0;
    return p->IsOrdinal() ? (long double)p->GetOrd(Obj) : p->GetFloat(Obj);
}

TObject *ObjectProp(const TObject *Obj, const char *Name)
{
    const TPropInfo *p = Obj ? GetPropInfo(Obj, QLatin1String(Name)) : nullptr;
    return p && p->Kind() == tkClass ? p->GetObject(Obj) : nullptr;
}

} // namespace

namespace lvxPreviewPagesPrivate {

int IntAttr(const TlvxXMLItem *Item, const char *Name)
{
    const QString text = Item->Prop(QLatin1String(Name));
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
    return value;
}

int RoundI(long double X)
{
    const double r = std::nearbyint(double(X));
    return r > 2e9 ? 2000000000 : r < -2e9 ? -2000000000 : int(r);
}

} // namespace lvxPreviewPagesPrivate

namespace {

long double FloatAttr(const TlvxXMLItem *Item, const char *Name)
{
    const QString text = Item->Prop(QLatin1String(Name));
    return text.isEmpty() ? 0 : lvxStrToFloat(text);
}

QString FloatText(long double Value)
{
    return FloatToStr(double(Value));
}

// The source page index of a page element "pageN"; -1 when the name is not
// of that form.
int SourcePageIndex(const QString &Name)
{
    if (!Name.startsWith(QLatin1String("page"), Qt::CaseInsensitive) || Name.size() == 4)
        return -1;
    bool ok = false;
    const int n = Name.mid(4).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

} // namespace

bool lvxIsOpenableURL(const QString &Value)
{
    const QUrl url(Value.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// --- dictionary --------------------------------------------------------------

TlvxDictionary::TlvxDictionary() : m_sourceNames(new TStringList) {}

TlvxDictionary::~TlvxDictionary() = default;

namespace {
// Equal for any two texts the case-insensitive comparison of string lists
// finds equal.
QString foldedAlias(const QString &Name)
{
    return Name.toCaseFolded();
}
} // namespace

void TlvxDictionary::Add(const QString &Name, const QString &SourceName, TObject *Obj)
{
    const QString folded = foldedAlias(Name);
    if (m_taken.contains(folded))
        return;
    m_taken.insert(folded);
    m_aliases.append(Name);
    m_sorted.reset();
    const QString lower = Name.toLower();
    // The index's key shares the folded text's memory when they agree, as
    // they do for every alias the run makes.
    m_sourceIndex.insert(lower == folded ? folded : lower, m_sourceNames->AddObject(SourceName, Obj));
    ForgetHits();
    ++m_generation;
}

QString TlvxDictionary::AddUnique(const QString &Base, const QString &SourceName, TObject *Obj)
{
    const QString name = CreateUniqueName(Base);
    Add(name, SourceName, Obj);
    return name;
}

QString TlvxDictionary::CreateUniqueName(const QString &Base)
{
    int &i = m_firstFree[foldedAlias(Base)];
    i = qMax(i, 1);
    while (m_taken.contains(foldedAlias(Base + QString::number(i))))
        ++i;
    return Base + QString::number(i);
}

TStringList *TlvxDictionary::Names() const
{
    if (!m_sorted) {
        auto sorted = std::make_unique<TStringList>();
        sorted->SetDuplicates(dupIgnore);
        for (const QString &alias : m_aliases)
            sorted->Add(alias);
        sorted->SetSorted(true);
        m_sorted = std::move(sorted);
    }
    return m_sorted.get();
}

int TlvxDictionary::SourceIndex(const QString &Name) const
{
    // Aliases are made lower case: most lookups need no lowered copy.
    const auto it = m_sourceIndex.constFind(Name);
    return it != m_sourceIndex.constEnd() ? *it : m_sourceIndex.value(Name.toLower(), -1);
}

TObject *TlvxDictionary::GetObject(const QString &Name) const
{
    // Only a text of its own memory is kept: one over another's memory
    // could change without being written to.
    const bool owned = Name.data_ptr().isMutable();
    THit &hit = m_hits[(quint64(quintptr(Name.constData())) * 0x9E3779B97F4A7C15ull) >> 59];
    if (owned && hit.Name.constData() == Name.constData() && hit.Name.size() == Name.size())
        return hit.Object;
    const int i = SourceIndex(Name);
    TObject *object = i < 0 ? nullptr : m_sourceNames->Objects(i);
    if (owned) {
        hit.Name = Name;
        hit.Object = object;
    }
    return object;
}

void TlvxDictionary::ForgetHits()
{
    for (THit &hit : m_hits)
        hit = THit();
}

QString TlvxDictionary::GetSourceName(const QString &Name) const
{
    const int i = SourceIndex(Name);
    return i < 0 ? QString() : m_sourceNames->Strings(i);
}

void TlvxDictionary::Clear()
{
    m_aliases.clear();
    m_taken.clear();
    m_firstFree.clear();
    m_sorted.reset();
    m_sourceNames->Clear();
    m_sourceIndex.clear();
    ForgetHits();
    ++m_generation;
}

// --- outline ------------------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TlvxOutline)

TlvxXMLItem *TlvxOutline::Root()
{
    return static_cast<TlvxPreviewPages *>(PreviewPages())->XMLDoc()->Root()->FindItem(QStringLiteral("outline"));
}

int TlvxOutline::GetCount()
{
    return FCurItem ? FCurItem->Count() : 0;
}

void TlvxOutline::AddItem(const QString &Text, int Top)
{
    if (!FCurItem)
        FCurItem = Root();
    TlvxXMLItem *item = FCurItem->Add(QStringLiteral("item"));
    item->SetText(QStringLiteral(" text=\"%1\" page=\"%2\" top=\"%3\"")
                      .arg(lvxXMLEscape(Text))
                      .arg(PreviewPages()->CurPage())
                      .arg(Top));
    FCurItem = item;
}

void TlvxOutline::DeleteItems(TlvxXMLItem *From)
{
    if (!From || !From->Parent())
        return;
    TlvxXMLItem *parent = From->Parent();
    const int from = parent->IndexOf(From);
    for (int i = parent->Count() - 1; i > from; --i)
        delete parent->Items(i);
}

void TlvxOutline::LevelDown(int Index)
{
    if (FCurItem && Index >= 0 && Index < FCurItem->Count())
        FCurItem = FCurItem->Items(Index);
}

void TlvxOutline::LevelRoot()
{
    FCurItem = Root();
}

void TlvxOutline::LevelUp()
{
    if (FCurItem && FCurItem != Root() && FCurItem->Parent())
        FCurItem = FCurItem->Parent();
}

void TlvxOutline::GetItem(int Index, QString &Text, int &Page, int &Top)
{
    if (!FCurItem || Index < 0 || Index >= FCurItem->Count())
        return;
    const TlvxXMLItem *item = FCurItem->Items(Index);
    Text = item->Prop(QStringLiteral("text"));
    if (!item->Prop(QStringLiteral("page")).isEmpty())
        Page = IntAttr(item, "page");
    if (!item->Prop(QStringLiteral("top")).isEmpty())
        Top = IntAttr(item, "top");
}

// The outline only grows at the end: items are added under the current item,
// which always lies on the path of last children from the root. So the items
// added after a position are exactly those that follow it in document order,
// whatever level they were added at.
void TlvxOutline::ShiftItems(TlvxXMLItem *From, int NewTop)
{
    if (!From)
        return;
    TlvxXMLItem *root = Root();
    QList<TlvxXMLItem *> moved;
    // The items after From: its children, then the later siblings of From
    // and of each of its ancestors below the root, each with its subtree.
    std::function<void(TlvxXMLItem *)> collect = [&](TlvxXMLItem *Item) {
        moved.append(Item);
        for (int i = 0; i < Item->Count(); ++i)
            collect(Item->Items(i));
    };
    for (int i = 0; i < From->Count(); ++i)
        collect(From->Items(i));
    for (TlvxXMLItem *item = From; item != root && item->Parent(); item = item->Parent()) {
        TlvxXMLItem *parent = item->Parent();
        for (int i = parent->IndexOf(item) + 1; i < parent->Count(); ++i)
            collect(parent->Items(i));
    }
    if (moved.isEmpty())
        return;
    // They now lie on the page being built (a new page or a new column of
    // the same one), the first at NewTop.
    const int delta = NewTop - IntAttr(moved.first(), "top");
    const QString page = QString::number(PreviewPages()->CurPage());
    for (TlvxXMLItem *item : moved) {
        item->SetProp(QStringLiteral("page"), page);
        item->SetProp(QStringLiteral("top"), QString::number(IntAttr(item, "top") + delta));
    }
}

// The position ShiftItems and the engine's keep blocks start from: the last
// item in document order under the current item, or the current item itself
// when it has none (the outline's root while it is empty).
TlvxXMLItem *TlvxOutline::GetCurPosition()
{
    TlvxXMLItem *item = FCurItem ? FCurItem : Root();
    while (item->Count() > 0)
        item = item->Items(item->Count() - 1);
    return item;
}

// --- the store: life cycle ----------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TlvxPreviewPages)

namespace {
// What a rebuilt object takes from its parent when it is made: the font.
struct TFontKey {
    QString Name;
    int Height, PixelsPerInch, Orientation;
    TFontStyles Style;
    TColor Color;
    TFontCharset Charset;
    TFontPitch Pitch;
    explicit TFontKey(const TFont *F)
        : Name(F->Name()), Height(F->Height()), PixelsPerInch(F->PixelsPerInch()), Orientation(F->Orientation()),
          Style(F->Style()), Color(F->Color()), Charset(F->Charset()), Pitch(F->Pitch())
    {
    }
    bool operator==(const TFontKey &) const = default;
};
} // namespace

struct TlvxPreviewPages::TSourceBase {
    explicit TSourceBase(TlvxComponent *Source);
    ~TSourceBase()
    {
        for (const TKept &k : Kept)
            delete k.Object;
    }
    TSourceBase(const TSourceBase &) = delete;
    TSourceBase &operator=(const TSourceBase &) = delete;
    TlvxParsedAttributes Attributes;
    bool IsPicture;
    bool IsMemo;
    // A plain memo or band: nothing but its place, size and text set apart
    // from its source's text leaves it as made.
    bool Reusable;
    bool IsBand;
    // Tells this parse from a later one of the same source.
    quint64 Serial;
    // The source's object read from its own text alone, unparented: the
    // place, size and text a kept object goes back to.
    std::unique_ptr<TlvxComponent> Pristine;
    // Objects of freed pages waiting for the next page, each with the font
    // its parent had when it was made.
    struct TKept {
        TlvxComponent *Object;
        TFontKey ParentFont;
    };
    std::vector<TKept> Kept;
};

TlvxPreviewPages::TlvxPreviewPages(TlvxComponent *AReport)
    : TlvxCustomPreviewPages(AReport), m_dictionary(new TlvxDictionary), m_pageCache(new TStringList),
      m_pictureCache(new TlvxPictureCache), m_xmlDoc(new TlvxXMLDocument)
{
    // The base made its own outline while this object was not yet built.
    InitOutline();
    m_xmlDoc->Root()->SetName(QStringLiteral("preparedreport"));
    FCurPage = -1;
}

TlvxCustomOutline *TlvxPreviewPages::CreateOutline()
{
    return new TlvxOutline(this);
}

TlvxPreviewPages::~TlvxPreviewPages()
{
    m_lockedPage = nullptr;
    ClearPageCache();
    ClearSourcePages();
}

void TlvxPreviewPages::ClearSourcePages()
{
    qDeleteAll(m_sourcePages);
    m_sourcePages.clear();
    m_parsedBases.clear();
    m_sourcePageTexts.clear();
}

void TlvxPreviewPages::Clear()
{
    m_lockedPage = nullptr;
    ClearPageCache();
    ClearSourcePages();
    m_xmlDoc->Clear();
    m_dictionary->Clear();
    PostProcessor()->Clear();
    m_pictureCache->Clear();
    Outline()->SetCurItem(nullptr);
    FCurPage = -1;
    FXMLSize = 0;
    m_lastY = 0;
    m_lastYOnPage = TLastYOnPage();
    m_lastObjectOver = nullptr;
    m_lastDrill = nullptr;
    m_pagesItem = nullptr;
    m_logicalPageN = 0;
    m_firstPageIndex = -1;
}

TlvxEngineOptions *TlvxPreviewPages::EngineOptions() const
{
    return Report() ? Report()->EngineOptions() : nullptr;
}

TlvxPreviewOptions *TlvxPreviewPages::PreviewOptions() const
{
    return Report() ? Report()->PreviewOptions() : nullptr;
}

TlvxReportOptions *TlvxPreviewPages::ReportOptions() const
{
    return dynamic_cast<TlvxReportOptions *>(ObjectProp(Report(), "ReportOptions"));
}

bool TlvxPreviewPages::UseFileCache() const
{
    TlvxEngineOptions *o = EngineOptions();
    return o && o->UseFileCache();
}

bool TlvxPreviewPages::FinalPassOfDoublePass() const
{
    return Engine() && Engine()->FinalPass() && Engine()->DoublePass();
}

void TlvxPreviewPages::Initialize()
{
    if (TlvxPreviewOptions *p = PreviewOptions())
        m_pictureCache->SetUseFileCache(p->PictureCacheInFile());
    if (TlvxEngineOptions *e = EngineOptions()) {
        m_pictureCache->SetTempDir(e->TempDir());
        m_xmlDoc->SetTempDir(e->TempDir());
    }
    if (Report())
        Report()->InternalOnProgressStart(ptRunning, 0);
}

TlvxXMLItem *TlvxPreviewPages::Section(const QString &Name)
{
    return m_xmlDoc->Root()->FindItem(Name);
}

TlvxXMLItem *TlvxPreviewPages::PagesItem()
{
    if (!m_pagesItem)
        m_pagesItem = Section(QStringLiteral("previewpages"));
    return m_pagesItem;
}

int TlvxPreviewPages::GetCount()
{
    return m_pagesItem ? m_pagesItem->Count() : 0;
}

TlvxXMLItem *TlvxPreviewPages::PageItem(int Index)
{
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    return m_pagesItem->Items(Index);
}

TlvxXMLItem *TlvxPreviewPages::CurPageItem()
{
    return PageItem(FCurPage);
}

TlvxComponent *TlvxPreviewPages::FindSourceObject(const QString &AliasName) const
{
    TObject *o = m_dictionary->GetObject(AliasName);
    return o && o->ClassType()->InheritsFrom(TlvxComponent::StaticClass()) ? static_cast<TlvxComponent *>(o) : nullptr;
}

// --- building -----------------------------------------------------------------

namespace {

// A copy of Src and of everything inside it that previews show. A copy that
// fails half-way (a name already taken, say) is freed with what it holds.
TlvxComponent *CopyTree(TlvxComponent *Src, TlvxComponent *Parent)
{
    std::unique_ptr<TlvxComponent> c(static_cast<TlvxComponent *>(Src->ClassType()->Create(Parent)));
    // A picture is stored once, in the picture cache: the copy holds none.
    if (auto *picture = dynamic_cast<TlvxPictureView *>(Src)) {
        picture->SetIsPictureStored(false);
        TScopeGuard stored([picture] { picture->SetIsPictureStored(true); });
        c->Assign(Src);
    } else {
        c->Assign(Src);
    }
    c->SetName(Src->Name());
    for (TlvxComponent *child : Src->Objects().List())
        if (child->lvComponentStyle().Contains(csPreviewVisible))
            CopyTree(child, c.get());
    return c.release();
}

} // namespace

void TlvxPreviewPages::AddSourcePage(TlvxReportPage *Page)
{
    TlvxXMLSerializer serializer;
    const int pageIndex = m_sourcePages.size();
    const QString prefix = QStringLiteral("Page%1.").arg(pageIndex);
    auto *page = static_cast<TlvxReportPage *>(CopyTree(Page, nullptr));
    page->SetOriginalComponent(Page);
    m_sourcePages.append(page);

    // Walk template and copy side by side (the copy skipped what the
    // template does not show in previews).
    std::function<void(TlvxComponent *, TlvxComponent *)> link = [&](TlvxComponent *Src, TlvxComponent *Dst) {
        int j = 0;
        for (TlvxComponent *s : Src->Objects().List()) {
            if (!s->lvComponentStyle().Contains(csPreviewVisible))
                continue;
            TlvxComponent *d = Dst->Objects().Items(j++);
            s->SetOriginalComponent(d);
            d->SetOriginalComponent(s);
            const QString base =
                dynamic_cast<TlvxBand *>(d) ? QStringLiteral("b") : d->BaseName().left(1).toLower();
            const QString alias = m_dictionary->AddUnique(base, prefix + d->Name(), d);
            if (auto *memo = dynamic_cast<TlvxCustomMemoView *>(d)) {
                memo->SetDataSet(nullptr);
                memo->SetDataField(QString());
            }
            d->SetBaseName(serializer.WriteComponentStr(d));
            s->SetAliasName(alias);
            d->SetAliasName(alias);
            link(s, d);
        }
    };
    link(Page, page);
}

void TlvxPreviewPages::AddToSourcePage(TlvxComponent *Obj)
{
    if (m_sourcePages.isEmpty())
        return;
    TlvxComponent *page = m_sourcePages.last();
    auto *c = static_cast<TlvxComponent *>(Obj->ClassType()->Create(page));
    c->Assign(Obj);
    c->CreateUniqueName(page);
    const QString base = c->BaseName().left(1).toLower();
    const QString alias =
        m_dictionary->AddUnique(base, QStringLiteral("Page%1.").arg(m_sourcePages.size() - 1) + c->Name(), c);
    if (c->lvComponentStyle().Contains(csDefaultDiff))
        c->SetBaseName(c->ClassName());
    else
        c->SetBaseName(TlvxXMLSerializer().WriteComponentStr(c));
    Obj->SetOriginalComponent(c);
    Obj->SetAliasName(alias);
    c->SetAliasName(alias);
}

namespace {

// A difference is built by appending, so its buffer has room to spare. The
// element, which lives as long as the report, keeps only the characters; the
// buffer goes back to the allocator, where the next object's difference finds
// it, so that a run touches little fresh memory.
QString exactText(QString Text)
{
    if (Text.capacity() > Text.size())
        return QString(Text.constData(), Text.size());
    return Text;
}

// The slot of a text in the table below: its size and its first, middle
// and last four characters, so that a long text costs no more than a short
// one. Texts that differ elsewhere only share a slot; equality is tested in
// full.
size_t sampleSlot(QStringView Text)
{
    constexpr quint64 kMul = 0x9E3779B97F4A7C15ull;
    const char16_t *p = Text.utf16();
    const qsizetype n = Text.size();
    quint64 h = quint64(n) * kMul;
    auto mix = [&h](quint64 v) { h = (h ^ v) * kMul; };
    if (n >= 4) {
        quint64 first, middle, last;
        std::memcpy(&first, p, 8);
        std::memcpy(&middle, p + (n - 4) / 2, 8);
        std::memcpy(&last, p + n - 4, 8);
        mix(first);
        mix(middle);
        mix(last);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            mix(p[i]);
    }
    return size_t(h ^ (h >> 31));
}

// Differences repeat from page to page (a band at the same place, a zero,
// the same city, a text that is the same on every row): an element whose
// text equals one written lately shares that one instead of holding a copy.
// The table is keyed on the whole text, so a miss costs a few characters'
// mix and at most one comparison.
constexpr size_t kSharedSlots = 1024;
std::array<QString, kSharedSlots> &recentTexts()
{
    thread_local std::array<QString, kSharedSlots> recent;
    return recent;
}

QString sharedText(QString Text)
{
    constexpr qsizetype kLongest = 1024;
    if (Text.size() > kLongest || Text.isEmpty())
        return exactText(std::move(Text));
    QString &slot = recentTexts()[sampleSlot(Text) & (kSharedSlots - 1)];
    if (slot == Text)
        return slot;
    slot = exactText(std::move(Text));
    return slot;
}

} // namespace

void lvxForgetSharedTexts()
{
    for (QString &text : recentTexts())
        text = QString();
}

void TlvxPreviewPages::WriteObject(TlvxComponent *Obj, TlvxXMLItem *Parent, bool WholePage)
{
    if (!Obj->Visible() || !Obj->lvComponentStyle().Contains(csPreviewVisible))
        return;
    if (Obj->Is<TlvxView>()) {
        auto *view = static_cast<TlvxView *>(Obj);
        if (view->IsPostProcessAllowed())
            view->SaveContentToDictionary(Report(), PostProcessor());
    }
    TlvxXMLItem *item = Parent->Add();
    TlvxComponent *source = Obj->OriginalComponent();
    if (!source || WholePage) {
        item->SetName(Obj->ClassName());
        item->SetText(sharedText(Obj->AllDiff(nullptr)));
    } else {
        item->SetName(Obj->AliasName());
        if (Engine() && !Engine()->FinalPass())
            item->SetText(sharedText(Obj->CompactDiff(source)));
        else if (Obj->lvComponentStyle().Contains(csDefaultDiff))
            item->SetText(sharedText(Obj->AllDiff(source)));
        else
            item->SetText(sharedText(Obj->Diff(source)));
    }
    // In bytes, as the element's own size and the limit are: a text takes
    // two bytes a character.
    FXMLSize += (item->Name().size() + item->Text().size()) * qint64(sizeof(QChar)) + qint64(sizeof(TlvxXMLItem)) + 16;
    for (TlvxComponent *child : Obj->Objects().List())
        WriteObject(child, item, WholePage);
}

void TlvxPreviewPages::AddObject(TlvxComponent *Obj)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return;
    const bool indexed = BandsOnPageHold(page);
    const bool lastY = LastYHolds(page);
    const int before = page->Count();
    WriteObject(Obj, page, IsWholePageName(page->Name()));
    // Appended only: the entries made so far still hold.
    if (lastY)
        m_lastYOnPage.PageGeneration = page->Generation();
    // The page gained at most this one element: the index follows it.
    if (indexed && m_dictionary->Generation() == m_bandsOnPage.DictionaryGeneration) {
        if (page->Count() > before)
            NoteOnPage(page->Items(page->Count() - 1));
        m_bandsOnPage.PageGeneration = page->Generation();
    }
}

void TlvxPreviewPages::AddPage(TlvxReportPage *Page)
{
    TlvxXMLItem *pages = PagesItem();
    TlvxEngineOptions *options = EngineOptions();
    if (options && options->UseFileCache() && FXMLSize > qint64(options->MaxMemSize()) * 1048576) {
        for (int i = pages->Count() - 2; i >= 0; --i) {
            TlvxXMLItem *item = pages->Items(i);
            if (!item->Loaded())
                break;
            m_xmlDoc->UnloadItem(item);
        }
        FXMLSize = 0;
    }
    ++FCurPage;
    if (FCurPage < GetCount() && FAddPageAction != apAdd)
        return;
    int source = -1;
    for (int i = 0; i < m_sourcePages.size(); ++i)
        if (m_sourcePages[i]->OriginalComponent() == Page) {
            source = i;
            break;
        }
    TlvxXMLItem *item = pages->Add(QStringLiteral("page") + QString::number(source));
    if (GetCount() > 2)
        item->SetUnloadable(true);
    if (Report())
        Report()->InternalOnProgress(ptRunning, FCurPage + 1);
    FAddPageAction = apWriteOver;
    FCurPage = GetCount() - 1;
    IncLogicalPageNumber();
}

int TlvxPreviewPages::GetCurPosition()
{
    TlvxXMLItem *page = CurPageItem();
    return page ? page->Count() : 0;
}

void TlvxPreviewPages::AddPicture(TlvxPictureView *Picture)
{
    m_pictureCache->AddPicture(Picture);
}

void TlvxPreviewPages::CutObjects(int APosition)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return;
    TlvxXMLItem *cutted = Section(QStringLiteral("cutted"));
    const bool lastY = LastYHolds(page);
    while (APosition >= 0 && APosition < page->Count())
        cutted->AddItem(page->Items(APosition));
    // Cut from the end: the entries before the position still hold.
    if (lastY && APosition >= 0) {
        TLastYOnPage &on = m_lastYOnPage;
        on.Entries.resize(qMin(on.Entries.size(), size_t(APosition)));
        for (TLastYOnPage::TColumn &c : on.Columns)
            c.Lowest.resize(qMin(c.Lowest.size(), on.Entries.size()));
        on.PageGeneration = page->Generation();
    }
}

void TlvxPreviewPages::PasteObjects(long double X, long double Y)
{
    PasteHeld(false, X, Y);
}

void TlvxPreviewPages::PasteObjectsMoved(long double DX, long double Y)
{
    PasteHeld(true, DX, Y);
}

// With Moved, X is the distance across; otherwise the first object goes to
// X, except that X = 0 never moves the objects left.
void TlvxPreviewPages::PasteHeld(bool Moved, long double X, long double Y)
{
    const int i = m_xmlDoc->Root()->Find(QStringLiteral("cutted"));
    if (i < 0)
        return;
    TlvxXMLItem *cutted = m_xmlDoc->Root()->Items(i);
    TlvxXMLItem *page = CurPageItem();
    if (cutted->Count() > 0 && page) {
        long double dx = Moved ? X : X - FloatAttr(cutted->Items(0), "l");
        if (!Moved && dx < 0 && X == 0)
            dx = 0;
        const long double dy = Y - FloatAttr(cutted->Items(0), "t");
        const bool lastY = LastYHolds(page);
        TScopeGuard appended([&] {
            if (lastY)
                m_lastYOnPage.PageGeneration = page->Generation();
        });
        while (cutted->Count() > 0) {
            TlvxXMLItem *item = cutted->Items(0);
            if (dx != 0) {
                long double l = FloatAttr(item, "l") + dx;
                // A column's X comes from millimetres: a move by the
                // difference of two columns leaves no rounding dust.
                if (Moved)
                    l = std::nearbyint(double(l) * 1e6) / 1e6;
                item->SetProp(QStringLiteral("l"), FloatText(l));
            }
            item->SetProp(QStringLiteral("t"), FloatText(FloatAttr(item, "t") + dy));
            page->AddItem(item);
        }
    }
    delete cutted;
}

void TlvxPreviewPages::DeleteObjects(int APosition)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return;
    for (int i = page->Count() - 1; i >= qMax(0, APosition); --i)
        delete page->Items(i);
}

bool TlvxPreviewPages::BandsOnPageHold(const TlvxXMLItem *Page) const
{
    return m_bandsOnPage.Page == Page && m_bandsOnPage.PageGeneration == Page->Generation() &&
           m_bandsOnPage.DictionaryGeneration == m_dictionary->Generation();
}

const TlvxPreviewPages::TBandsOnPage &TlvxPreviewPages::BandsOnPage(TlvxXMLItem *Page)
{
    if (!BandsOnPageHold(Page)) {
        m_bandsOnPage = TBandsOnPage();
        m_bandsOnPage.Page = Page;
        m_bandsOnPage.PageGeneration = Page->Generation();
        m_bandsOnPage.DictionaryGeneration = m_dictionary->Generation();
        for (int i = 0; i < Page->Count(); ++i)
            NoteOnPage(Page->Items(i));
    }
    return m_bandsOnPage;
}

void TlvxPreviewPages::NoteOnPage(const TlvxXMLItem *Item)
{
    const TlvxComponent *source = FindSourceObject(Item->Name());
    if (!source)
        return;
    m_bandsOnPage.Originals.insert(source->OriginalComponent());
    m_bandsOnPage.PageFooter = m_bandsOnPage.PageFooter || dynamic_cast<const TlvxPageFooter *>(source);
    m_bandsOnPage.ColumnFooter = m_bandsOnPage.ColumnFooter || dynamic_cast<const TlvxColumnFooter *>(source);
}

// A band is on the page when an element there was made from it; one page
// footer and one column footer are enough, whichever band they came from.
bool TlvxPreviewPages::BandExists(TlvxBand *Band)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return false;
    const TBandsOnPage &on = BandsOnPage(page);
    return on.Originals.contains(Band) || (on.PageFooter && dynamic_cast<TlvxPageFooter *>(Band)) ||
           (on.ColumnFooter && dynamic_cast<TlvxColumnFooter *>(Band));
}

TlvxPreviewPages::TLastYOnPage::TEntry TlvxPreviewPages::LastYEntry(const TlvxXMLItem *Item) const
{
    TLastYOnPage::TEntry e;
    TlvxComponent *source = FindSourceObject(Item->Name());
    if (!dynamic_cast<TlvxBand *>(source) || dynamic_cast<TlvxPageFooter *>(source) ||
        dynamic_cast<TlvxOverlay *>(source))
        return e;
    e.Kind = dynamic_cast<TlvxPageHeader *>(source) || dynamic_cast<TlvxReportTitle *>(source)
                 ? TLastYOnPage::kAcrossColumns
                 : TLastYOnPage::kBand;
    e.Left = Item->PropExists(QStringLiteral("l")) ? FloatAttr(Item, "l") : source->Left();
    const long double top = Item->PropExists(QStringLiteral("t")) ? FloatAttr(Item, "t") : source->Top();
    const long double h = Item->PropExists(QStringLiteral("h")) ? FloatAttr(Item, "h") : source->Height();
    e.Bottom = top + h;
    return e;
}

namespace {
bool inColumn(const TlvxPreviewPages::TLastYOnPage::TEntry &E, long double ColumnPosition)
{
    using T = TlvxPreviewPages::TLastYOnPage;
    return E.Kind == T::kAcrossColumns ||
           (E.Kind == T::kBand && (ColumnPosition == 0 || std::fabs(double(ColumnPosition - E.Left)) < 0.001));
}
} // namespace

long double TlvxPreviewPages::ScanLastY(TlvxXMLItem *Page, long double ColumnPosition)
{
    long double result = 0;
    for (int i = 0; Page && i < Page->Count(); ++i)
        if (const TLastYOnPage::TEntry e = LastYEntry(Page->Items(i)); inColumn(e, ColumnPosition))
            result = qMax(result, e.Bottom);
    return result;
}

bool TlvxPreviewPages::LastYHolds(const TlvxXMLItem *Page) const
{
    return m_lastYOnPage.Page == Page && m_lastYOnPage.PageGeneration == Page->Generation() &&
           m_lastYOnPage.DictionaryGeneration == m_dictionary->Generation();
}

TlvxPreviewPages::TLastYOnPage &TlvxPreviewPages::LastYOnPage(TlvxXMLItem *Page)
{
    TLastYOnPage &on = m_lastYOnPage;
    if (!LastYHolds(Page)) {
        on = TLastYOnPage();
        on.Page = Page;
        on.PageGeneration = Page->Generation();
        on.DictionaryGeneration = m_dictionary->Generation();
    }
    // The elements appended since the last question.
    for (int i = int(on.Entries.size()); i < Page->Count(); ++i) {
        TLastYOnPage::TEntry e = LastYEntry(Page->Items(i));
        e.Lowest = on.Entries.empty() ? 0 : on.Entries.back().Lowest;
        if (inColumn(e, 0))
            e.Lowest = qMax(e.Lowest, e.Bottom);
        on.Entries.push_back(e);
    }
    return on;
}

long double TlvxPreviewPages::ColumnLastY(TLastYOnPage &On, long double ColumnPosition)
{
    constexpr size_t kMaxColumns = 8;
    auto column = std::find_if(On.Columns.begin(), On.Columns.end(),
                               [&](const TLastYOnPage::TColumn &c) { return c.Position == ColumnPosition; });
    if (column == On.Columns.end()) {
        if (On.Columns.size() >= kMaxColumns)
            On.Columns.erase(std::min_element(On.Columns.begin(), On.Columns.end(),
                                              [](const auto &a, const auto &b) { return a.Asked < b.Asked; }));
        On.Columns.push_back({ColumnPosition, {}, 0});
        column = On.Columns.end() - 1;
    }
    column->Asked = ++On.Asks;
    std::vector<long double> &lowest = column->Lowest;
    for (size_t i = lowest.size(); i < On.Entries.size(); ++i) {
        const TLastYOnPage::TEntry &e = On.Entries[i];
        long double y = lowest.empty() ? 0 : lowest.back();
        if (inColumn(e, ColumnPosition))
            y = qMax(y, e.Bottom);
        lowest.push_back(y);
    }
    return lowest.empty() ? 0 : lowest.back();
}

long double TlvxPreviewPages::GetLastY(long double ColumnPosition)
{
    long double result = 0;
    if (TlvxXMLItem *page = CurPageItem()) {
        TLastYOnPage &on = LastYOnPage(page);
        if (ColumnPosition == 0)
            result = on.Entries.empty() ? 0 : on.Entries.back().Lowest;
        else
            result = ColumnLastY(on, ColumnPosition);
        if constexpr (kCheckCaches) {
            const long double scanned = ScanLastY(page, ColumnPosition);
            if (!(scanned == result || (std::isnan(double(scanned)) && std::isnan(double(result)))))
                CacheMismatch("o fim das bandas da página", FloatText(result) + QStringLiteral(" / ") + FloatText(scanned));
        }
    }
    if (result == 0 && m_lastY != 0)
        result = m_lastY;
    return result;
}

void TlvxPreviewPages::UpdatePageLastColumn(int aColumn, long double aColumnPos, bool aReset)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return;
    if (aReset || aColumn > 0)
        page->SetProp(QStringLiteral("c"), QString::number(aColumn));
    if (aReset || aColumnPos != 0)
        page->SetProp(QStringLiteral("cp"), FloatText(aColumnPos));
}

void TlvxPreviewPages::GetLastColumnPos(int &aColumn, long double &ColumnPos)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return;
    if (page->PropExists(QStringLiteral("c")))
        aColumn = IntAttr(page, "c");
    if (page->PropExists(QStringLiteral("cp")))
        ColumnPos = FloatAttr(page, "cp");
}

void TlvxPreviewPages::UpdatePageDimension(int Index, long double Width, long double Height, int)
{
    TlvxXMLItem *page = PageItem(Index);
    if (!page)
        return;
    page->SetProp(QStringLiteral("PaperSize"), QStringLiteral("256"));
    page->SetProp(QStringLiteral("PaperWidth"), lvxFloatToStr(Width));
    page->SetProp(QStringLiteral("PaperHeight"), lvxFloatToStr(Height));
}

void TlvxPreviewPages::UpdatePageDimensions(TlvxComponent *Page, long double Width, long double Height)
{
    for (TlvxReportPage *source : m_sourcePages) {
        if (source->OriginalComponent() != Page)
            continue;
        source->SetSizeAndDimensions(256, Width / PixelsPerMM, Height / PixelsPerMM);
        m_sourcePageTexts.erase(source);
        // The copy's stored text is the element name plus attributes.
        TlvxXMLItem text;
        const QString base = source->BaseName();
        const int blank = base.indexOf(QLatin1Char(' '));
        text.SetText(blank < 0 ? QString() : base.mid(blank));
        text.SetProp(QStringLiteral("PaperSize"), QStringLiteral("256"));
        text.SetProp(QStringLiteral("PaperWidth"), FloatText(Width / PixelsPerMM));
        text.SetProp(QStringLiteral("PaperHeight"), FloatText(Height / PixelsPerMM));
        source->SetBaseName((blank < 0 ? base : base.left(blank)) + text.Text());
        return;
    }
}

void TlvxPreviewPages::BeginPass()
{
    m_firstPageIndex = GetCount() - 1;
    if (m_firstPageIndex >= 0) {
        m_firstObjectIndex = PageItem(m_firstPageIndex)->Count();
        m_firstOutlineIndex = PagesOutline()->Root()->Count();
    }
    ResetLogicalPageNumber();
}

void TlvxPreviewPages::ClearFirstPassPages()
{
    if (m_firstPageIndex == -1) {
        TlvxXMLItem *root = m_xmlDoc->Root();
        for (int i = 0; i < root->Count(); ++i) {
            TlvxXMLItem *s = root->Items(i);
            if (s->Name().compare(QLatin1String("anchors"), Qt::CaseInsensitive) != 0 &&
                s->Name().compare(QLatin1String("logicalpagenumbers"), Qt::CaseInsensitive) != 0)
                s->Clear();
        }
    } else {
        TlvxXMLItem *first = PageItem(m_firstPageIndex);
        for (int i = first->Count() - 1; i >= m_firstObjectIndex; --i)
            delete first->Items(i);
        for (int i = GetCount() - 1; i > m_firstPageIndex; --i)
            delete m_pagesItem->Items(i);
        TlvxXMLItem *outline = PagesOutline()->Root();
        for (int i = outline->Count() - 1; i >= m_firstOutlineIndex; --i)
            delete outline->Items(i);
    }
    Outline()->SetCurItem(PagesOutline()->Root());
    ResetLogicalPageNumber();
    FCurPage = m_firstPageIndex;
    FXMLSize = 0;
}

void TlvxPreviewPages::Finish()
{
    m_lastY = 0;
    ClearPageCache();
    for (TlvxComponent *page : m_sourcePages)
        page->SetOriginalComponent(nullptr);
    if (Report())
        Report()->InternalOnProgressStop(ptRunning, 0);
}

void TlvxPreviewPages::AddFrom(TlvxComponent *AReport)
{
    auto *other = AReport ? dynamic_cast<TlvxPreviewPages *>(AReport->PreviewPages()) : nullptr;
    if (!other || other == this)
        return;
    const int before = GetCount();
    TlvxXMLItem *pages = PagesItem();
    for (int i = 0; i < other->GetCount(); ++i) {
        TlvxReportPage *page = other->GetPage(i);
        if (!page)
            continue;
        TlvxXMLItem *item = pages->Add();
        TlvxXMLSerializer().WriteRootComponent(page, true, item);
        item->SetUnloadable(false);
    }
    TlvxXMLItem *anchors = other->FindAnchorRoot();
    for (int i = 0; i < anchors->Count(); ++i) {
        TlvxXMLItem *a = FindAnchorRoot()->Add(QStringLiteral("item"));
        a->SetText(anchors->Items(i)->Text());
        a->SetProp(QStringLiteral("page"), QString::number(IntAttr(anchors->Items(i), "page") + before));
    }
    CopyOutline(other, before);
    if (other->GetCount() > 0) {
        const int saved = other->CurPage();
        other->SetCurPage(other->GetCount() - 1);
        m_lastY = other->GetLastY(0);
        other->SetCurPage(saved);
    }
    ClearPageCache();
}

void TlvxPreviewPages::CopyOutline(TlvxPreviewPages *Other, int PagesBefore)
{
    const int savedCur = FCurPage;
    std::function<void()> copyLevel = [&]() {
        for (int i = 0; i < Other->Outline()->Count(); ++i) {
            QString text;
            int page = 0, top = 0;
            Other->Outline()->GetItem(i, text, page, top);
            FCurPage = PagesBefore + page;
            Outline()->AddItem(text, top);
            Other->Outline()->LevelDown(i);
            copyLevel();
            Other->Outline()->LevelUp();
            Outline()->LevelUp();
        }
    };
    Outline()->LevelRoot();
    Other->Outline()->LevelRoot();
    copyLevel();
    FCurPage = savedCur;
}

// --- anchors and logical page numbers ---------------------------------------

TlvxXMLItem *TlvxPreviewPages::FindAnchorRoot()
{
    return Section(QStringLiteral("anchors"));
}

void TlvxPreviewPages::AddAnchor(const QString &Text)
{
    const long double y = Engine() ? Engine()->CurY() : 0;
    FindAnchorRoot()
        ->Add(QStringLiteral("item"))
        ->SetText(QStringLiteral(" text=\"%1\" page=\"%2\" top=\"%3\"")
                      .arg(lvxXMLEscape(Text))
                      .arg(FCurPage)
                      .arg(qint64(std::nearbyint(double(y)))));
}

TlvxXMLItem *TlvxPreviewPages::FindAnchor(const QString &Text)
{
    TlvxXMLItem *root = FindAnchorRoot();
    // Every hyperlink to an anchor asks: a search of a long list for each
    // would cost the square of the anchors. Anchors are only added and
    // taken out, never renamed, so the list's generation tells when the
    // index is old.
    TAnchorIndex &index = m_anchorIndex;
    if (index.Root != root || index.Generation != root->Generation()) {
        index.Root = root;
        index.Generation = root->Generation();
        index.Last.clear();
        for (int i = 0; i < root->Count(); ++i)
            index.Last.insert(root->Items(i)->Prop(QStringLiteral("text")).toCaseFolded(), i);
    }
    const int i = index.Last.value(Text.toCaseFolded(), -1);
    return i >= 0 && i < root->Count() ? root->Items(i) : nullptr;
}

int TlvxPreviewPages::GetAnchorPage(const QString &Text)
{
    TlvxXMLItem *item = FindAnchor(Text);
    return item ? IntAttr(item, "page") + 1 : 1;
}

int TlvxPreviewPages::GetAnchorCurPosition()
{
    return FindAnchorRoot()->Count() - 1;
}

void TlvxPreviewPages::ShiftAnchors(int From, int NewTop)
{
    TlvxXMLItem *root = FindAnchorRoot();
    if (From + 1 < 0 || From + 1 >= root->Count())
        return;
    const int base = IntAttr(root->Items(From + 1), "top");
    // They lie where the moved block now is: the page being built, which is
    // the next page after a page break but the same one when the block only
    // moved down it (a repeated child's rows) or to another column.
    const QString page = QString::number(FCurPage);
    for (int i = From + 1; i < root->Count(); ++i) {
        TlvxXMLItem *item = root->Items(i);
        item->SetProp(QStringLiteral("page"), page);
        item->SetProp(QStringLiteral("top"), QString::number(NewTop + IntAttr(item, "top") - base));
    }
}

void TlvxPreviewPages::DeleteAnchors(int From)
{
    TlvxXMLItem *root = FindAnchorRoot();
    if (From + 1 < 0 || From + 1 >= root->Count())
        return;
    for (int i = root->Count() - 1; i > From; --i)
        delete root->Items(i);
}

void TlvxPreviewPages::IncLogicalPageNumber()
{
    if (FinalPassOfDoublePass())
        return;
    ++m_logicalPageN;
    Section(QStringLiteral("logicalpagenumbers"))
        ->Add(QStringLiteral("page"))
        ->SetText(QStringLiteral(" n=\"%1\"").arg(m_logicalPageN));
}

void TlvxPreviewPages::ResetLogicalPageNumber()
{
    if (FinalPassOfDoublePass())
        return;
    TlvxXMLItem *numbers = Section(QStringLiteral("logicalpagenumbers"));
    for (int i = FCurPage; i > m_firstPageIndex; --i) {
        if (i < 0 || i >= numbers->Count())
            continue;
        TlvxXMLItem *item = numbers->Items(i);
        item->SetProp(QStringLiteral("t"), QString::number(m_logicalPageN));
        if (item->Prop(QStringLiteral("n")) == QLatin1String("1"))
            break;
    }
    m_logicalPageN = 0;
}

int TlvxPreviewPages::GetLogicalPageNo()
{
    TlvxXMLItem *numbers = Section(QStringLiteral("logicalpagenumbers"));
    if (FCurPage >= 0 && FCurPage < numbers->Count())
        return IntAttr(numbers->Items(FCurPage), "n");
    return FCurPage - FFirstPage + 1;
}

int TlvxPreviewPages::GetLogicalTotalPages()
{
    TlvxXMLItem *numbers = Section(QStringLiteral("logicalpagenumbers"));
    if (FCurPage >= 0 && FCurPage < numbers->Count())
        return IntAttr(numbers->Items(FCurPage), "t");
    return (Engine() ? Engine()->TotalPages() : 0) - FFirstPage;
}

// --- reading pages back ---------------------------------------------------------

QStringList TlvxPreviewPages::CachedPageKeys() const
{
    QStringList keys;
    for (int i = 0; i < m_pageCache->Count(); ++i)
        keys.append(m_pageCache->Strings(i));
    return keys;
}

void TlvxPreviewPages::UnloadIfCached(TlvxXMLItem *Item)
{
    if (Item && Item->Unloadable() && Item->Loaded() && UseFileCache())
        m_xmlDoc->UnloadItem(Item);
}

void TlvxPreviewPages::DropPage(int CachePos)
{
    bool ok = false;
    const int index = m_pageCache->Strings(CachePos).toInt(&ok);
    TObject *page = m_pageCache->Objects(CachePos);
    m_pageCache->Delete(CachePos);
    if (m_reuse && page)
        KeepReusable(static_cast<TlvxReportPage *>(page));
    // Another instance of the same page may still be cached while building.
    if (ok && m_pageCache->IndexOf(QString::number(index)) < 0)
        UnloadIfCached(PageItem(index));
    delete page;
    m_lastObjectOver = nullptr;
    m_lastDrill = nullptr;
}

void TlvxPreviewPages::ClearPageCache()
{
    for (int i = m_pageCache->Count() - 1; i >= 0; --i)
        if (m_pageCache->Objects(i) != m_lockedPage)
            DropPage(i);
    m_lastObjectOver = nullptr;
    m_lastDrill = nullptr;
}

void TlvxPreviewPages::LockPage()
{
    if (m_pageCache->Count() > 0)
        m_lockedPage = static_cast<TlvxReportPage *>(m_pageCache->Objects(0));
}

void TlvxPreviewPages::UnlockPage()
{
    m_lockedPage = nullptr;
}

TlvxReportPage *TlvxPreviewPages::GetPage(int Index)
{
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    const int front = m_lockedPage ? 1 : 0;
    const bool running = Engine() && Engine()->Running();
    if (!running) {
        const int i = m_pageCache->IndexOf(QString::number(Index));
        if (i >= 0) {
            auto *page = static_cast<TlvxReportPage *>(m_pageCache->Objects(i));
            if (m_pageCache->Count() > 1 && page != m_lockedPage)
                m_pageCache->Move(i, qMin(front, m_pageCache->Count() - 1));
            return page;
        }
    }
    TlvxReportPage *page = RebuildPage(Index);
    if (!page)
        return nullptr;
    m_pageCache->InsertObject(qMin(front, m_pageCache->Count()), QString::number(Index), page);
    PostProcessor()->ResetSuppressed();
    TlvxPreviewOptions *options = PreviewOptions();
    const int limit = options ? options->PagesInCache() : 50;
    if (m_pageCache->Count() > 1 && m_pageCache->Count() > limit) {
        int last = m_pageCache->Count() - 1;
        if (m_pageCache->Objects(last) == m_lockedPage)
            --last;
        if (last >= 0 && m_pageCache->Objects(last) != page)
            DropPage(last);
    }
    return page;
}

TlvxReportPage *TlvxPreviewPages::CreatePage(TClass PageClass)
{
    if (PageClass == TlvxReportPage::StaticClass())
        return TlvxReportPage::CreateInPreview(nullptr, Report());
    auto *page = static_cast<TlvxReportPage *>(PageClass->Create(nullptr));
    page->SetParentReport(Report());
    return page;
}

TlvxReportPage *TlvxPreviewPages::RebuildPage(int Index)
{
    TlvxXMLItem *item = PageItem(Index);
    if (!item)
        return nullptr;
    if (!item->Loaded())
        m_xmlDoc->LoadItem(item);
    TlvxXMLSerializer serializer;
    serializer.SetOldFormat(m_xmlDoc->OldVersion());
    std::unique_ptr<TlvxReportPage> page;
    if (IsWholePageName(item->Name())) {
        TClass cls = GetClass(item->Name());
        if (!cls || !cls->InheritsFrom(TlvxReportPage::StaticClass()))
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        page.reset(CreatePage(cls));
        serializer.SetOwner(page.get());
        serializer.ReadRootComponent(page.get(), item);
    } else {
        const int n = SourcePageIndex(item->Name());
        if (n < 0 || n >= m_sourcePages.size())
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        TlvxReportPage *source = m_sourcePages[n];
        page.reset(CreatePage(source->ClassType()));
        // What Assign does, with the source's side written once.
        TSourcePageText &text = m_sourcePageTexts[source];
        if (text.Bytes.isEmpty() || text.Original != source->OriginalComponent()) {
            TMemoryStream out;
            source->SaveToStream(&out, false, true, false);
            text.Bytes = out.Bytes();
            text.Original = source->OriginalComponent();
            text.Document.reset();
            text.Attributes.reset();
        }
        LoadSourcePage(page.get(), text);
        page->SetName(source->Name());
        if (item->Text().size() > 10)
            serializer.XMLToObj(item->Text(), page.get());
        try {
            RebuildChildren(item, page.get(), serializer);
        } catch (...) {
            // The page's objects go with it: none of them may stay marked.
            m_reusable.clear();
            throw;
        }
    }
    page->AlignChildren(false, int(page->MirrorMode().Bits()));
    return page.release();
}

TlvxPreviewPages::TSourcePageText::TSourcePageText() = default;
TlvxPreviewPages::TSourcePageText::~TSourcePageText() = default;
TlvxPreviewPages::TSourcePageText::TSourcePageText(TSourcePageText &&) noexcept = default;

void TlvxPreviewPages::LoadSourcePage(TlvxReportPage *Page, TSourcePageText &Text)
{
    TlvxComponent *report = Page->Report();
    // Loading under the unit's lock is the page's own business.
    if (report && report->EnableThreadSafe()) {
        TMemoryStream in;
        in.Write(Text.Bytes.constData(), Text.Bytes.size());
        in.SetPosition(0);
        Page->LoadFromStream(&in);
        return;
    }
    if (!Text.Document) {
        TMemoryStream in;
        in.Write(Text.Bytes.constData(), Text.Bytes.size());
        in.SetPosition(0);
        auto document = std::make_unique<TlvxXMLDocument>();
        document->LoadFromStream(&in, false);
        TlvxXMLItem *root = document->Root();
        Text.Attributes = std::make_unique<TlvxParsedAttributes>(root->Name() + QLatin1Char(' ') + root->Text());
        Text.Document = std::move(document);
    }
    TlvxXMLSerializer reader;
    reader.SetHandleNestedProperties(true);
    reader.SetOwner(report);
    reader.SetOldFormat(Text.Document->OldVersion());
    if (report)
        reader.OnGetCustomDataEvent = report->GetCustomDataEvent();
    TScopeGuard lend([report] {
        if (report)
            report->SetCurrentSerializer(nullptr);
    });
    if (report)
        report->SetCurrentSerializer(&reader);
    TScopeGuard errors([&] {
        if (report && report->ReportErrors())
            report->ReportErrors()->append(reader.Errors());
    });
    reader.ReadRootComponent(Page, Text.Document->Root(), *Text.Attributes);
}

namespace {
// The bands whose rebuilt object holds nothing of a page but its place,
// size and children. An overlay or the container of free objects is left
// out: they are few and drawn their own way.
bool isPlainBand(TClass Class)
{
    static const TClass plain[] = {
        TlvxMasterData::StaticClass(),    TlvxDetailData::StaticClass(),    TlvxSubdetailData::StaticClass(),
        TlvxDataBand4::StaticClass(),     TlvxDataBand5::StaticClass(),     TlvxDataBand6::StaticClass(),
        TlvxPageHeader::StaticClass(),    TlvxPageFooter::StaticClass(),    TlvxHeader::StaticClass(),
        TlvxFooter::StaticClass(),        TlvxGroupHeader::StaticClass(),   TlvxGroupFooter::StaticClass(),
        TlvxReportTitle::StaticClass(),   TlvxReportSummary::StaticClass(), TlvxChild::StaticClass(),
        TlvxColumnHeader::StaticClass(),  TlvxColumnFooter::StaticClass(),
    };
    return std::find(std::begin(plain), std::end(plain), Class) != std::end(plain);
}
} // namespace

namespace {
// A reused object against one made anew from the same source and item, as
// the page would have made it: every stored value must be the same.
[[maybe_unused]] void checkReused(TlvxComponent *Reused, TlvxParsedAttributes &Attributes, TlvxComponent *Source,
                                  TlvxComponent *Parent, TlvxXMLItem *Item, TlvxXMLSerializer &Serializer)
{
    std::unique_ptr<TComponent> made(Serializer.ReadComponentStr(nullptr, Attributes, Item->Text(), true));
    auto *fresh = dynamic_cast<TlvxComponent *>(made.get());
    if (!fresh)
        CacheMismatch("o objeto reaproveitado da página", Source->Name());
    fresh->SetName(Source->Name());
    fresh->SetParent(Parent);
    TScopeGuard unparent([fresh] { fresh->SetParent(nullptr); });
    const QString kept = Reused->AllDiff(nullptr), anew = fresh->AllDiff(nullptr);
    if (kept != anew || Reused->ClassType() != fresh->ClassType())
        CacheMismatch("o objeto reaproveitado da página", Source->Name() + QStringLiteral(": ") + kept
                                                              + QStringLiteral(" / ") + anew);
}
} // namespace

TlvxPreviewPages::TSourceBase::TSourceBase(TlvxComponent *Source)
    : Attributes(Source->BaseName()),
      IsPicture(Source->ClassType()->InheritsFrom(TlvxPictureView::StaticClass())),
      IsMemo(Source->ClassType()->InheritsFrom(TlvxCustomMemoView::StaticClass())),
      Reusable(Source->ClassType() == TlvxMemoView::StaticClass() || isPlainBand(Source->ClassType())),
      IsBand(isPlainBand(Source->ClassType()))
{
    // Reports may be built and exported on several threads at once.
    static std::atomic<quint64> serials{0};
    Serial = ++serials;
}

TlvxComponent *TlvxPreviewPages::ReuseObject(TSourceBase &Base, TlvxComponent *Parent, TlvxXMLItem *Item,
                                             TlvxXMLSerializer &Serializer)
{
    if (Base.Kept.empty())
        return nullptr;
    const TFontKey parentFont(Parent->Font());
    if (!(Base.Kept.back().ParentFont == parentFont))
        return nullptr;
    // Split once here and applied below from the parts.
    TlvxXMLSerializer::TPlacement placement;
    if (!TlvxXMLSerializer::SplitPlacement(Item->Text(), placement))
        return nullptr;
    if (!Base.Pristine) {
        TComponent *made = Serializer.ReadComponentStr(nullptr, Base.Attributes, QString(), true);
        if (!made || made->ClassType() != Base.Kept.back().Object->ClassType()) {
            delete made;
            Base.Reusable = false;
            return nullptr;
        }
        Base.Pristine.reset(static_cast<TlvxComponent *>(made));
    }
    TlvxComponent *c = Base.Kept.back().Object;
    Base.Kept.pop_back();
    TlvxComponent *p = Base.Pristine.get();
    // In the order a new object gets them: parent, source values, difference.
    // Only objects whose difference is their place, size and text are kept,
    // so those are all that can differ from the source's values as read;
    // the page's export changes nothing else of a plain memo or band (the
    // test build checks every reuse against an object made anew).
    c->SetParent(Parent);
    c->SetIsLoading(true);
    c->SetBounds(p->Left(), p->Top(), p->Width(), p->Height());
    if (!placement.SetsText && c->SerializedLines())
        c->SerializedLines()->Assign(p->SerializedLines());
    Serializer.ApplyPlacement(placement, c);
    c->SetIsLoading(false);
    c->Loaded();
    return c;
}

void TlvxPreviewPages::KeepReusable(TlvxComponent *Parent)
{
    const QList<TlvxComponent *> children = Parent->Objects().List();
    for (TlvxComponent *c : children) {
        const auto it = m_reusable.find(c);
        if (it == m_reusable.end()) {
            KeepReusable(c);
            continue;
        }
        const TReusable mark = it.value();
        m_reusable.erase(it);
        // A band goes only once its own reusable objects are out and
        // nothing else is left in it.
        if (c->Objects().Count() > 0) {
            KeepReusable(c);
            if (c->Objects().Count() > 0)
                continue;
        }
        const auto base = m_parsedBases.find(mark.Source);
        // A source read again since: its older objects are not as the new
        // parse would make them.
        if (base == m_parsedBases.end() || base->second->Serial != mark.Serial)
            continue;
        base->second->Kept.push_back({c, TFontKey(Parent->Font())});
        c->SetParent(nullptr);
    }
}

void TlvxPreviewPages::EndReuse()
{
    m_reuse = false;
    m_reusable.clear();
    for (auto &[source, base] : m_parsedBases) {
        for (const TSourceBase::TKept &k : base->Kept)
            delete k.Object;
        base->Kept.clear();
    }
}

namespace {
// Far more sources than a page of a real document shows.
constexpr size_t kMaxParsedBases = 4096;
} // namespace

void TlvxPreviewPages::RebuildChildren(TlvxXMLItem *Item, TlvxComponent *Parent, TlvxXMLSerializer &Serializer)
{
    for (int i = 0; i < Item->Count(); ++i) {
        TlvxXMLItem *child = Item->Items(i);
        TlvxComponent *source = FindSourceObject(child->Name());
        TComponent *made = nullptr;
        const TSourceBase *known = nullptr;
        // Only a childless plain memo may be kept for the next page.
        bool reusable = false;
        // The parse's serial, taken now: the children below may let it go.
        quint64 serial = 0;
        if (source) {
            // The parses are kept for the pages to come, up to a bound: a
            // template of very many objects would otherwise keep one for
            // each. Past it they are let go, with any objects waiting in
            // them, and made again as they are needed.
            if (m_parsedBases.size() >= kMaxParsedBases && m_parsedBases.find(source) == m_parsedBases.end())
                m_parsedBases.clear();
            std::unique_ptr<TSourceBase> &base = m_parsedBases[source];
            if (!base || base->Attributes.Source() != source->BaseName())
                base = std::make_unique<TSourceBase>(source);
            serial = base->Serial;
            reusable = m_reuse && base->Reusable && (base->IsBand || child->Count() == 0);
            if (reusable)
                if (TlvxComponent *kept = ReuseObject(*base, Parent, child, Serializer)) {
                    if constexpr (kCheckCaches)
                        checkReused(kept, base->Attributes, source, Parent, child, Serializer);
                    kept->SetSerializedItem(child);
                    if (base->IsBand)
                        RebuildChildren(child, kept, Serializer);
                    kept->UpdateBounds();
                    m_reusable[kept] = {source, serial};
                    continue;
                }
            made = Serializer.ReadComponentStr(Parent, base->Attributes, child->Text(), true);
            // Made from the source's own text, so of the source's class.
            if (made && made->ClassType() == source->ClassType())
                known = base.get();
        } else {
            // A name that is neither an alias nor an element class is a
            // damaged document.
            TClass cls = GetClass(child->Name());
            if (!cls || !cls->InheritsFrom(TlvxComponent::StaticClass())
                || TlvxXMLSerializer::IsAbstractElementClass(cls) || TlvxXMLSerializer::IsRootOnlyClass(cls))
                throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
            made = Serializer.ReadComponentStr(Parent, child->Name() + QLatin1Char(' ') + child->Text(), true);
        }
        auto *c = known ? static_cast<TlvxComponent *>(made) : dynamic_cast<TlvxComponent *>(made);
        if (!c) {
            delete made;
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        }
        if (source)
            c->SetName(source->Name());
        auto *picture = known ? (known->IsPicture ? static_cast<TlvxPictureView *>(c) : nullptr)
                              : dynamic_cast<TlvxPictureView *>(c);
        if (picture && (!picture->Picture()->Graphic() || picture->Picture()->Graphic()->Empty()))
            m_pictureCache->GetPicture(picture);
        auto *memo = known ? (known->IsMemo ? static_cast<TlvxCustomMemoView *>(c) : nullptr)
                           : dynamic_cast<TlvxCustomMemoView *>(c);
        if (memo)
            memo->ApplyPreviewHighlight();
        // A hidden duplicate is consumed: it is freed here, as its maker.
        if (PostProcessor()->LoadValue(c)) {
            if (m_reuse)
                m_reusable.remove(c);
            delete c;
            continue;
        }
        c->SetParent(Parent);
        c->SetSerializedItem(child);
        RebuildChildren(child, c, Serializer);
        c->UpdateBounds();
        // Kept later only if nothing set here but place, size and text: no
        // highlight, no value of the post-processor.
        const bool plain = c->ClassType() == TlvxMemoView::StaticClass()
            ? static_cast<TlvxCustomMemoView *>(c)->Highlights()->Count() == 0
            : isPlainBand(c->ClassType());
        if (reusable && plain && !PostProcessor()->GetItem(c->Name())) {
            bool setsText = false;
            if (TlvxXMLSerializer::IsPlacementText(child->Text(), setsText)) {
                m_reusable[c] = {source, serial};
                continue;
            }
        }
        // A freed object's address may come back: no mark of it may stay.
        if (m_reuse)
            m_reusable.remove(c);
    }
}

TlvxPoint TlvxPreviewPages::GetPageSize(int Index)
{
    TlvxXMLItem *item = PageItem(Index);
    if (!item)
        return TlvxPoint{0, 0};
    TlvxComponent *page = nullptr;
    if (IsWholePageName(item->Name())) {
        page = GetPage(Index);
    } else {
        const int n = SourcePageIndex(item->Name());
        if (n >= 0 && n < m_sourcePages.size())
            page = m_sourcePages[n];
    }
    if (!page)
        return TlvxPoint{0, 0};
    TlvxPoint result{std::nearbyint(page->Width()), std::nearbyint(page->Height())};
    if (item->Text().size() > 10) {
        if (!item->Prop(QStringLiteral("PaperWidth")).isEmpty())
            result.X = std::nearbyint(FloatAttr(item, "PaperWidth") * PixelsPerMM);
        if (!item->Prop(QStringLiteral("PaperHeight")).isEmpty())
            result.Y = std::nearbyint(FloatAttr(item, "PaperHeight") * PixelsPerMM);
    }
    return result;
}

// --- editing and drawing ---------------------------------------------------------

void TlvxPreviewPages::ModifyObject(TlvxComponent *Component)
{
    TlvxXMLItem *item = Component ? Component->SerializedItem() : nullptr;
    if (!item)
        return;
    TlvxComponent *source = FindSourceObject(item->Name());
    if (!source || Component->lvComponentStyle().Contains(csDefaultDiff) || dynamic_cast<TlvxPictureView *>(Component))
        item->SetText(Component->AllDiff(source));
    else
        item->SetText(Component->Diff(source));
    m_lastYOnPage = TLastYOnPage();
    // The edit stays in memory: the page element is no longer unloadable.
    TlvxXMLItem *pageItem = item;
    while (pageItem->Parent() && pageItem->Parent() != m_pagesItem)
        pageItem = pageItem->Parent();
    if (pageItem->Parent() == m_pagesItem)
        pageItem->SetUnloadable(false);
}

void TlvxPreviewPages::ModifyPage(int Index, TlvxReportPage *Page)
{
    TlvxXMLItem *item = PageItem(Index);
    if (!item || !Page)
        return;
    if (!item->Loaded())
        m_xmlDoc->LoadItem(item);
    item->Clear();
    item->SetText(QString());
    TlvxXMLSerializer().WriteRootComponent(Page, true, item);
    item->SetUnloadable(false);
    ClearPageCache();
}

void TlvxPreviewPages::AddEmptyPage(int Index)
{
    TlvxXMLItem *item = PageItem(Index);
    if (!item)
        return;
    auto *page = new TlvxXMLItem;
    page->SetName(item->Name());
    m_pagesItem->InsertItem(Index, page);
    ClearPageCache();
}

void TlvxPreviewPages::DeletePage(int Index)
{
    if (GetCount() < 2 || !PageItem(Index))
        return;
    delete PageItem(Index);
    ClearPageCache();
}

void TlvxPreviewPages::DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double ScaleY,
                                long double OffsetX, long double OffsetY, bool bHighlightEditable)
{
    TlvxReportPage *page = GetPage(Index);
    if (!page || !Canvas)
        return;
    const bool mirror = page->MirrorMargins() && Index % 2 == 1;
    const long double left = page->LeftMargin(), right = page->RightMargin();
    if (mirror) {
        page->SetLeftMargin(right);
        page->SetRightMargin(left);
    }
    // On the printer the sheet is the clip (the split mode sets its own);
    // print-only objects show and memos keep the job's print scale.
    const bool printing = dynamic_cast<TlvxPrinterCanvas *>(Canvas) != nullptr;
    const bool hadClip = Canvas->HasClip();
    const TRegion savedClip = Canvas->ClipRegion();
    if (!printing)
        Canvas->IntersectClipRect(TRect(RoundI(OffsetX), RoundI(OffsetY),
                                        RoundI(page->PaperWidth() * PixelsPerMM * ScaleX + OffsetX) - 1,
                                        RoundI(page->PaperHeight() * PixelsPerMM * ScaleY + OffsetY) - 1));
    page->SetIsPrinting(printing);
    page->Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    OffsetX += page->LeftMargin() * PixelsPerMM * ScaleX;
    OffsetY += page->TopMargin() * PixelsPerMM * ScaleY;
    const int pageCount = GetCount();
    auto setDrawValues = [&](TlvxCustomMemoView *Memo) {
        Memo->FTotalPages = pageCount;
        Memo->FCopyNo = FCopyNo;
        Memo->FPrintScale = FPrintScale;
    };
    for (TlvxComponent *c : page->AllObjects()) {
        auto *view = dynamic_cast<TlvxView *>(c);
        if (!view)
            continue;
        auto *memo = dynamic_cast<TlvxCustomMemoView *>(view);
        const long double h = memo && !memo->Clipped() ? memo->CalcHeight() : view->Height();
        const TRect area(RoundI(view->AbsLeft() * ScaleX) - 20 + RoundI(OffsetX),
                         RoundI(view->AbsTop() * ScaleY) - 20 + RoundI(OffsetY),
                         RoundI((view->AbsLeft() + view->Width()) * ScaleX + 20) + RoundI(OffsetX),
                         RoundI((view->AbsTop() + h) * ScaleY + 20) + RoundI(OffsetY));
        if (!Canvas->RectVisible(area) || !view->Visibility().Contains(printing ? vsPrint : vsPreview))
            continue;
        view->SetIsPrinting(printing);
        if (memo)
            setDrawValues(memo);
        if (view->IsOwnerDraw())
            continue;
        for (TlvxComponent *inner : view->AllObjects())
            if (auto *m = dynamic_cast<TlvxCustomMemoView *>(inner))
                setDrawValues(m);
        view->InteractiveDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY,
                              bHighlightEditable && !view->Restrictions().Contains(rfDontEditInPreview), clNone);
        view->SetIsPrinting(false);
    }
    if (mirror) {
        page->SetLeftMargin(left);
        page->SetRightMargin(right);
    }
    if (printing)
        return;
    if (hadClip)
        Canvas->SelectClipRegion(savedClip, RGN_COPY);
    else
        Canvas->ClearClip();
}

// --- the prepared report document ------------------------------------------------

void TlvxPreviewPages::SaveSections()
{
    m_pagesItem = Section(QStringLiteral("previewpages"));
    TlvxXMLItem *report = Section(QStringLiteral("report"));
    report->Clear();
    if (Report()) {
        TlvxXMLItem *r = report->Add(Report()->ClassName());
        TlvxPreviewOptions *p = PreviewOptions();
        TlvxReportOptions *o = ReportOptions();
        r->SetText(QStringLiteral(" DotMatrixReport=\"%1\" PreviewOptions.OutlineVisible=\"%2\" "
                                  "PreviewOptions.OutlineWidth=\"%3\" ReportOptions.Name=\"%4\"")
                       .arg(FloatProp(Report(), "DotMatrixReport") != 0 ? 1 : 0)
                       .arg(p && p->OutlineVisible() ? 1 : 0)
                       .arg(p ? p->OutlineWidth() : 120)
                       .arg(lvxXMLEscape(o ? o->Name() : QString())));
    }
    TlvxXMLItem *sources = Section(QStringLiteral("sourcepages"));
    sources->Clear();
    for (TlvxComponent *page : m_sourcePages)
        TlvxXMLSerializer().WriteRootComponent(page, true, sources->Add());
    TlvxXMLItem *dictionary = Section(QStringLiteral("dictionary"));
    dictionary->Clear();
    for (int i = 0; i < m_dictionary->Count(); ++i) {
        const QString alias = m_dictionary->Names()->Strings(i);
        dictionary->Add(alias)->SetText(QStringLiteral(" name=\"") +
                                        lvxXMLEscape(m_dictionary->GetSourceName(alias)) + QLatin1Char('"'));
    }
    m_pictureCache->SaveToXML(Section(QStringLiteral("picturecache")));
    TlvxXMLItem *post = Section(QStringLiteral("postprocessing"));
    post->Clear();
    PostProcessor()->SaveToXML(post);
}

namespace {
// A fresh instance of the registered compressor class for a prepared
// document of Report; nullptr when none is registered.
std::unique_ptr<TlvxCustomCompressor> newCompressor(TlvxComponent *Report)
{
    if (!lvxCompressorClass)
        return nullptr;
    std::unique_ptr<TlvxCustomCompressor> c(static_cast<TlvxCustomCompressor *>(lvxCompressorClass->Create(nullptr)));
    c->SetReport(Report);
    c->SetIsLV3File(false);
    c->CreateStream();
    return c;
}

// The report option Compressed, read where the template reader and the
// compressed-save transport reach it: the published option group.
bool reportCompressed(TlvxComponent *Report)
{
    const TPropInfo *options = Report ? GetPropInfo(Report, QStringLiteral("ReportOptions")) : nullptr;
    TObject *group = options && options->Kind() == tkClass ? options->GetObject(Report) : nullptr;
    const TPropInfo *compressed = group ? GetPropInfo(group, QStringLiteral("Compressed")) : nullptr;
    return compressed && compressed->GetOrd(group) != 0;
}
} // namespace

void TlvxPreviewPages::SaveDocument(TStream *Stream)
{
    std::unique_ptr<TlvxCustomCompressor> compressor;
    if (reportCompressed(Report()))
        compressor = newCompressor(Report());
    SaveSections();
    m_xmlDoc->SaveToStream(compressor ? compressor->Stream() : Stream);
    if (compressor)
        compressor->Compress(Stream);
}

void TlvxPreviewPages::SaveToStream(TStream *Stream)
{
    SaveDocument(Stream);
}

void TlvxPreviewPages::LoadSections()
{
    m_pagesItem = Section(QStringLiteral("previewpages"));
    TlvxXMLSerializer serializer;
    serializer.SetOldFormat(m_xmlDoc->OldVersion());

    TlvxXMLItem *report = Section(QStringLiteral("report"));
    if (report->Count() > 0 && Report()) {
        TlvxXMLItem *r = report->Items(0);
        TlvxXMLItem attributes;
        attributes.SetName(Report()->ClassName());
        // Only the four attributes the writer puts there reach the report.
        for (const char *name : {"DotMatrixReport", "PreviewOptions.OutlineVisible", "PreviewOptions.OutlineWidth",
                                 "ReportOptions.Name"})
            if (r->PropExists(QLatin1String(name)))
                attributes.SetProp(QLatin1String(name), r->Prop(QLatin1String(name)));
        serializer.XMLToObj(attributes.Text(), Report());
    }

    ClearSourcePages();
    TlvxXMLItem *sources = Section(QStringLiteral("sourcepages"));
    for (int i = 0; i < sources->Count(); ++i) {
        TlvxXMLItem *item = sources->Items(i);
        const bool dmp = item->Name().compare(QLatin1String("TlvxDMPPage"), Qt::CaseInsensitive) == 0;
        TClass cls = GetClass(dmp ? QStringLiteral("TlvxDMPPage") : item->Name());
        if (!cls || !cls->InheritsFrom(TlvxReportPage::StaticClass()))
            cls = TlvxReportPage::StaticClass();
        TlvxReportPage *page = CreatePage(cls);
        m_sourcePages.append(page);
        TlvxXMLSerializer pageReader;
        pageReader.SetOldFormat(m_xmlDoc->OldVersion());
        pageReader.SetOwner(page);
        pageReader.ReadRootComponent(page, item);
        for (TlvxComponent *c : page->AllObjects())
            c->SetBaseName(pageReader.WriteComponentStr(c));
    }
    sources->Clear();

    m_dictionary->Clear();
    TlvxXMLItem *dictionary = Section(QStringLiteral("dictionary"));
    for (int i = 0; i < dictionary->Count(); ++i) {
        TlvxXMLItem *item = dictionary->Items(i);
        const QString sourceName = item->Prop(QStringLiteral("name"));
        // "Page" + index + "." + object name; anything else is damage.
        const int dot = sourceName.indexOf(QLatin1Char('.'));
        bool ok = false;
        const int n = dot > 4 && sourceName.startsWith(QLatin1String("Page")) ? sourceName.mid(4, dot - 4).toInt(&ok)
                                                                             : -1;
        if (!ok || n < 0 || n >= m_sourcePages.size() || item->Name().isEmpty())
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        m_dictionary->Add(item->Name(), sourceName, m_sourcePages[n]->FindObject(sourceName.mid(dot + 1, 255)));
    }

    m_pictureCache->LoadFromXML(Section(QStringLiteral("picturecache")));
    TlvxXMLItem *post = Section(QStringLiteral("postprocessing"));
    PostProcessor()->LoadFromXML(post);
    delete post;

    // Every page element must name a source page or be a whole page, so
    // that reading pages later cannot meet a dangling index.
    for (int i = 0; i < m_pagesItem->Count(); ++i) {
        const QString name = m_pagesItem->Items(i)->Name();
        const int n = SourcePageIndex(name);
        if (!IsWholePageName(name) && (n < 0 || n >= m_sourcePages.size()))
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
    }
    FCurPage = GetCount() > 0 ? 0 : -1;
}

void TlvxPreviewPages::LoadDocument(TStream *Stream)
{
    std::unique_ptr<TlvxCustomCompressor> compressor;
    TStream *source = Stream;
    if (lvxCompressorClass) {
        // The compressor's stream is gone with it: nothing is read later.
        m_allowPartialLoading = false;
        try {
            compressor = newCompressor(Report());
            if (compressor->Decompress(Stream)) {
                source = compressor->Stream();
                source->SetPosition(0);
            }
        } catch (const Exception &) {
            compressor.reset();
            QStringList scratch;
            QStringList &errors = Report() && Report()->ReportErrors() ? *Report()->ReportErrors() : scratch;
            errors.append(lvxResources()->Get(QStringLiteral("clDecompressError")));
            QString text = lvxResources()->Get(QStringLiteral("clErrors")) + QStringLiteral("\r\n");
            for (const QString &line : errors)
                text += line + QStringLiteral("\r\n");
            lvxReportError(Report(), text);
            return;
        }
    }
    m_xmlDoc->LoadFromStream(source, m_allowPartialLoading);
    m_xmlDoc->Root()->SetName(QStringLiteral("preparedreport"));
    LoadSections();
}

void TlvxPreviewPages::LoadFromStream(TStream *Stream, bool AllowPartialLoading)
{
    Clear();
    m_allowPartialLoading = AllowPartialLoading;
    try {
        LoadDocument(Stream);
    } catch (const EConvertError &) {
        // A number or character reference that is no number: damaged file.
        Clear();
        throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
    } catch (...) {
        // A document that could not be read leaves no half-built store.
        Clear();
        throw;
    }
}

bool TlvxPreviewPages::SaveToFilter(TlvxCustomIOTransport *Filter, const QString &FileName)
{
    Filter->SetFilterAccess(faWrite);
    if (FileName.isEmpty() && Filter->FileName().isEmpty() && Report())
        Filter->SetFileName(ExtractFileName(Report()->ReportFileName()));
    Filter->SetReport(Report());
    bool result = false;
    try {
        result = Filter->OpenFilter();
        if (result) {
            if (TStream *stream = Filter->GetStream(FileName)) {
                if (!Filter->DoFilterSave(stream))
                    SaveToStream(stream);
                Filter->FreeStream(stream);
            }
        }
    } catch (...) {
        Filter->CloseFilter();
        throw;
    }
    Filter->CloseFilter();
    return result;
}

void TlvxPreviewPages::SaveToFile(const QString &FileName)
{
    std::unique_ptr<TlvxIOTransportFile> filter(TlvxCustomIOTransport::CreateNoRegister<TlvxIOTransportFile>());
    filter->SetBasePath(ExtractFilePath(FileName));
    SaveToFilter(filter.get(), FileName);
}

bool TlvxPreviewPages::LoadFromFile(const QString &FileName, bool ExceptionIfNotFound)
{
    const bool result = FileExists(FileName);
    if (result || ExceptionIfNotFound) {
        TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
        LoadFromStream(&stream, false);
    }
    return result;
}

bool TlvxPreviewPages::Print()
{
    return lvxPrintPages(this, FCopyNo, FPrintScale);
}

bool TlvxPreviewPages::Export(TlvxCustomExportFilter *Filter)
{
    // The export reads each page once, in order: the objects of one page
    // serve the next. Drawing and printing keep pages of their own.
    m_reuse = true;
    TScopeGuard endReuse([this] { EndReuse(); });
    return lvxExportPages(this, Filter);
}
