#include "report/runtime/lvxPreviewPages.h"
#include "platform/core/Files.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/runtime/lvxPictureCache.h"
#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace {

constexpr long double PixelsPerMM = 3.77953L;

// Element classes are asked by their registered names: the store works on
// any tree of report elements and needs only to tell a few kinds apart.
bool IsKind(const TObject *Obj, const char *ClassName)
{
    if (!Obj)
        return false;
    for (TClass c = Obj->ClassType(); c; c = c->ClassParent())
        if (c->ClassName() == QLatin1String(ClassName))
            return true;
    return false;
}

bool IsBand(const TObject *Obj)
{
    return IsKind(Obj, "TlvxBand");
}

bool IsWholePageName(const QString &Name)
{
    return Name.compare(QLatin1String("TlvxReportPage"), Qt::CaseInsensitive) == 0 ||
           Name.compare(QLatin1String("TlvxDMPPage"), Qt::CaseInsensitive) == 0;
}

// A published property of an element, by name; 0 / empty when absent.
long double FloatProp(const TObject *Obj, const char *Name)
{
    const TPropInfo *p = Obj ? GetPropInfo(Obj, QLatin1String(Name)) : nullptr;
    if (!p)
        return 0;
    return p->IsOrdinal() ? (long double)p->GetOrd(Obj) : p->GetFloat(Obj);
}

void SetFloatProp(TObject *Obj, const char *Name, long double Value)
{
    const TPropInfo *p = Obj ? GetPropInfo(Obj, QLatin1String(Name)) : nullptr;
    if (!p || p->IsReadOnly())
        return;
    if (p->IsOrdinal())
        p->SetOrd(Obj, qint64(Value));
    else
        p->SetFloat(Obj, Value);
}

TObject *ObjectProp(const TObject *Obj, const char *Name)
{
    const TPropInfo *p = Obj ? GetPropInfo(Obj, QLatin1String(Name)) : nullptr;
    return p && p->Kind() == tkClass ? p->GetObject(Obj) : nullptr;
}

// An attribute that must be an integer; anything else is a damaged file.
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

TlvxDictionary::TlvxDictionary() : m_names(new TStringList), m_sourceNames(new TStringList)
{
    m_names->SetSorted(true);
    m_names->SetDuplicates(dupIgnore);
}

TlvxDictionary::~TlvxDictionary() = default;

void TlvxDictionary::Add(const QString &Name, const QString &SourceName, TObject *Obj)
{
    int i = 0;
    if (m_names->Find(Name, i))
        return;
    m_names->Add(Name);
    m_sourceIndex.insert(Name.toLower(), m_sourceNames->AddObject(SourceName, Obj));
}

QString TlvxDictionary::AddUnique(const QString &Base, const QString &SourceName, TObject *Obj)
{
    const QString name = CreateUniqueName(Base);
    Add(name, SourceName, Obj);
    return name;
}

QString TlvxDictionary::CreateUniqueName(const QString &Base)
{
    int i = 1;
    if (m_names->Count() >= 4) {
        // The numbers of one base are always 1..k: k is the count of aliases
        // that sort between Base+"0" and Base+"A".
        int lo = 0, hi = 0;
        m_names->Find(Base + QLatin1Char('0'), lo);
        m_names->Find(Base + QLatin1Char('A'), hi);
        i = qMax(1, hi - lo);
        int dummy = 0;
        while (i > 1 && !m_names->Find(Base + QString::number(i), dummy))
            --i;
    }
    int dummy = 0;
    while (m_names->Find(Base + QString::number(i), dummy))
        ++i;
    return Base + QString::number(i);
}

int TlvxDictionary::SourceIndex(const QString &Name) const
{
    return m_sourceIndex.value(Name.toLower(), -1);
}

TObject *TlvxDictionary::GetObject(const QString &Name) const
{
    const int i = SourceIndex(Name);
    return i < 0 ? nullptr : m_sourceNames->Objects(i);
}

QString TlvxDictionary::GetSourceName(const QString &Name) const
{
    const int i = SourceIndex(Name);
    return i < 0 ? QString() : m_sourceNames->Strings(i);
}

void TlvxDictionary::Clear()
{
    m_names->Clear();
    m_sourceNames->Clear();
    m_sourceIndex.clear();
}

// --- outline ------------------------------------------------------------------

TlvxOutline::TlvxOutline(TlvxPreviewPages *APreviewPages) : PreviewPages(APreviewPages) {}

TlvxCustomEngine *TlvxOutline::Engine() const
{
    return PreviewPages->Engine;
}

TlvxXMLItem *TlvxOutline::Root()
{
    return PreviewPages->XMLDoc()->Root()->FindItem(QStringLiteral("outline"));
}

int TlvxOutline::Count() const
{
    return CurItem ? CurItem->Count() : 0;
}

void TlvxOutline::AddItem(const QString &Text, int Top)
{
    if (!CurItem)
        CurItem = Root();
    TlvxXMLItem *item = CurItem->Add(QStringLiteral("item"));
    item->SetText(QStringLiteral(" text=\"%1\" page=\"%2\" top=\"%3\"")
                      .arg(lvxXMLEscape(Text))
                      .arg(PreviewPages->CurPage)
                      .arg(Top));
    CurItem = item;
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
    if (CurItem && Index >= 0 && Index < CurItem->Count())
        CurItem = CurItem->Items(Index);
}

void TlvxOutline::LevelRoot()
{
    CurItem = Root();
}

void TlvxOutline::LevelUp()
{
    if (CurItem && CurItem != Root() && CurItem->Parent())
        CurItem = CurItem->Parent();
}

void TlvxOutline::GetItem(int Index, QString &Text, int &Page, int &Top)
{
    if (!CurItem || Index < 0 || Index >= CurItem->Count())
        return;
    const TlvxXMLItem *item = CurItem->Items(Index);
    Text = item->Prop(QStringLiteral("text"));
    if (!item->Prop(QStringLiteral("page")).isEmpty())
        Page = IntAttr(item, "page");
    if (!item->Prop(QStringLiteral("top")).isEmpty())
        Top = IntAttr(item, "top");
}

void TlvxOutline::ShiftItems(TlvxXMLItem *From, int NewTop)
{
    if (!From || !From->Parent())
        return;
    TlvxXMLItem *parent = From->Parent();
    const int next = parent->IndexOf(From) + 1;
    if (next >= parent->Count())
        return;
    TlvxXMLItem *first = parent->Items(next);
    const int delta = NewTop - IntAttr(first, "top");
    std::function<void(TlvxXMLItem *)> shift = [&](TlvxXMLItem *item) {
        item->SetProp(QStringLiteral("page"), QString::number(IntAttr(item, "page") + 1));
        item->SetProp(QStringLiteral("top"), QString::number(IntAttr(item, "top") + delta));
        for (int i = 0; i < item->Count(); ++i)
            shift(item->Items(i));
    };
    shift(first);
}

TlvxXMLItem *TlvxOutline::GetCurPosition()
{
    if (!CurItem || CurItem->Count() == 0)
        return nullptr;
    return CurItem->Items(CurItem->Count() - 1);
}

// --- the store: life cycle ----------------------------------------------------

TlvxPreviewPages::TlvxPreviewPages(TlvxComponent *AReport)
    : Outline(new TlvxOutline(this)), Report(AReport), PostProcessor(new TlvxPostProcessor),
      m_dictionary(new TlvxDictionary), m_pageCache(new TStringList), m_pictureCache(new TlvxPictureCache),
      m_xmlDoc(new TlvxXMLDocument)
{
    m_xmlDoc->Root()->SetName(QStringLiteral("preparedreport"));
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
}

void TlvxPreviewPages::Clear()
{
    m_lockedPage = nullptr;
    ClearPageCache();
    ClearSourcePages();
    m_xmlDoc->Clear();
    m_dictionary->Clear();
    PostProcessor->Clear();
    m_pictureCache->Clear();
    Outline->CurItem = nullptr;
    CurPage = -1;
    FXMLSize = 0;
    m_lastY = 0;
    m_lastObjectOver = nullptr;
    m_lastDrill = nullptr;
    m_pagesItem = nullptr;
    m_logicalPageN = 0;
    m_firstPageIndex = -1;
}

TlvxEngineOptions *TlvxPreviewPages::EngineOptions() const
{
    return dynamic_cast<TlvxEngineOptions *>(ObjectProp(Report, "EngineOptions"));
}

TlvxPreviewOptions *TlvxPreviewPages::PreviewOptions() const
{
    return dynamic_cast<TlvxPreviewOptions *>(ObjectProp(Report, "PreviewOptions"));
}

TlvxReportOptions *TlvxPreviewPages::ReportOptions() const
{
    return dynamic_cast<TlvxReportOptions *>(ObjectProp(Report, "ReportOptions"));
}

bool TlvxPreviewPages::UseFileCache() const
{
    TlvxEngineOptions *o = EngineOptions();
    return o && o->UseFileCache();
}

bool TlvxPreviewPages::FinalPassOfDoublePass() const
{
    return Engine && Engine->FinalPass && Engine->DoublePass();
}

void TlvxPreviewPages::Initialize()
{
    if (TlvxPreviewOptions *p = PreviewOptions())
        m_pictureCache->SetUseFileCache(p->PictureCacheInFile());
    if (TlvxEngineOptions *e = EngineOptions()) {
        m_pictureCache->SetTempDir(e->TempDir());
        m_xmlDoc->SetTempDir(e->TempDir());
    }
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

int TlvxPreviewPages::Count() const
{
    return m_pagesItem ? m_pagesItem->Count() : 0;
}

TlvxXMLItem *TlvxPreviewPages::PageItem(int Index)
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return m_pagesItem->Items(Index);
}

TlvxXMLItem *TlvxPreviewPages::CurPageItem()
{
    return PageItem(CurPage);
}

TlvxComponent *TlvxPreviewPages::FindSourceObject(const QString &AliasName) const
{
    return dynamic_cast<TlvxComponent *>(m_dictionary->GetObject(AliasName));
}

// --- building -----------------------------------------------------------------

void TlvxPreviewPages::AddSourcePage(TlvxComponent *Page)
{
    TlvxXMLSerializer serializer;
    const int pageIndex = m_sourcePages.size();
    const QString prefix = QStringLiteral("Page%1.").arg(pageIndex);
    std::function<TlvxComponent *(TlvxComponent *, TlvxComponent *)> copy = [&](TlvxComponent *Src,
                                                                                TlvxComponent *Parent) {
        auto *c = static_cast<TlvxComponent *>(Src->ClassType()->Create(Parent));
        c->Assign(Src);
        c->SetName(Src->Name());
        for (TlvxComponent *child : Src->Objects().List())
            if (child->lvComponentStyle().Contains(csPreviewVisible))
                copy(child, c);
        return c;
    };
    TlvxComponent *page = copy(Page, nullptr);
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
            const QString base = IsBand(d) ? QStringLiteral("b") : d->BaseName().left(1).toLower();
            const QString alias = m_dictionary->AddUnique(base, prefix + d->Name(), d);
            if (IsKind(d, "TlvxCustomMemoView")) {
                auto *v = static_cast<TlvxView *>(d);
                v->SetDataSet(nullptr);
                v->SetDataField(QString());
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

void TlvxPreviewPages::WriteObject(TlvxComponent *Obj, TlvxXMLItem *Parent, bool WholePage)
{
    if (!Obj->Visible() || !Obj->lvComponentStyle().Contains(csPreviewVisible))
        return;
    if (auto *view = dynamic_cast<TlvxView *>(Obj))
        if (view->IsPostProcessAllowed())
            view->SaveContentToDictionary(Report, nullptr);
    TlvxXMLItem *item = Parent->Add();
    TlvxComponent *source = Obj->OriginalComponent();
    if (!source || WholePage) {
        item->SetName(Obj->ClassName());
        item->SetText(Obj->AllDiff(nullptr));
    } else {
        item->SetName(Obj->AliasName());
        if (Engine && !Engine->FinalPass)
            item->SetText(Obj->CompactDiff(source));
        else if (Obj->lvComponentStyle().Contains(csDefaultDiff))
            item->SetText(Obj->AllDiff(source));
        else
            item->SetText(Obj->Diff(source));
    }
    FXMLSize += item->Name().size() + item->Text().size() + int(sizeof(TlvxXMLItem)) + 16;
    for (TlvxComponent *child : Obj->Objects().List())
        WriteObject(child, item, WholePage);
}

void TlvxPreviewPages::AddObject(TlvxComponent *Obj)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return;
    WriteObject(Obj, page, IsWholePageName(page->Name()));
}

void TlvxPreviewPages::AddPage(TlvxComponent *Page)
{
    TlvxXMLItem *pages = PagesItem();
    TlvxEngineOptions *options = EngineOptions();
    if (options && options->UseFileCache() && qint64(FXMLSize) > qint64(options->MaxMemSize()) * 1048576) {
        for (int i = pages->Count() - 2; i >= 0; --i) {
            TlvxXMLItem *item = pages->Items(i);
            if (!item->Loaded())
                break;
            m_xmlDoc->UnloadItem(item);
        }
        FXMLSize = 0;
    }
    ++CurPage;
    if (CurPage < Count() && AddPageAction != apAdd)
        return;
    int source = -1;
    for (int i = 0; i < m_sourcePages.size(); ++i)
        if (m_sourcePages[i]->OriginalComponent() == Page) {
            source = i;
            break;
        }
    TlvxXMLItem *item = pages->Add(QStringLiteral("page") + QString::number(source));
    if (Count() > 2)
        item->SetUnloadable(true);
    AddPageAction = apWriteOver;
    CurPage = Count() - 1;
    IncLogicalPageNumber();
}

int TlvxPreviewPages::GetCurPosition()
{
    TlvxXMLItem *page = CurPageItem();
    return page ? page->Count() : 0;
}

void TlvxPreviewPages::AddPicture(TlvxComponent *Picture)
{
    auto *picture = dynamic_cast<TPicture *>(ObjectProp(Picture, "Picture"));
    int index = 0;
    if (picture && picture->Graphic())
        index = m_pictureCache->AddBytes(picture->Graphic()->SaveToData());
    SetFloatProp(Picture, "ImageIndex", index);
}

void TlvxPreviewPages::CutObjects(int APosition)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return;
    TlvxXMLItem *cutted = Section(QStringLiteral("cutted"));
    while (APosition >= 0 && APosition < page->Count())
        cutted->AddItem(page->Items(APosition));
}

void TlvxPreviewPages::PasteObjects(long double X, long double Y)
{
    const int i = m_xmlDoc->Root()->Find(QStringLiteral("cutted"));
    if (i < 0)
        return;
    TlvxXMLItem *cutted = m_xmlDoc->Root()->Items(i);
    TlvxXMLItem *page = CurPageItem();
    if (cutted->Count() > 0 && page) {
        long double dx = X - FloatAttr(cutted->Items(0), "l");
        const long double dy = Y - FloatAttr(cutted->Items(0), "t");
        if (dx < 0 && X == 0)
            dx = 0;
        while (cutted->Count() > 0) {
            TlvxXMLItem *item = cutted->Items(0);
            if (dx != 0)
                item->SetProp(QStringLiteral("l"), FloatText(FloatAttr(item, "l") + dx));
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

bool TlvxPreviewPages::BandExists(TlvxComponent *Band)
{
    TlvxXMLItem *page = CurPageItem();
    if (!page)
        return false;
    for (int i = 0; i < page->Count(); ++i) {
        TlvxComponent *source = FindSourceObject(page->Items(i)->Name());
        if (!source)
            continue;
        if (source->OriginalComponent() == Band)
            return true;
        for (const char *kind : {"TlvxPageFooter", "TlvxColumnFooter"})
            if (IsKind(Band, kind) && IsKind(source, kind))
                return true;
    }
    return false;
}

long double TlvxPreviewPages::GetLastY(long double ColumnPosition)
{
    long double result = 0;
    TlvxXMLItem *page = CurPageItem();
    for (int i = 0; page && i < page->Count(); ++i) {
        TlvxXMLItem *item = page->Items(i);
        TlvxComponent *source = FindSourceObject(item->Name());
        if (!source || !IsBand(source) || IsKind(source, "TlvxPageFooter") || IsKind(source, "TlvxOverlay"))
            continue;
        const long double left = item->PropExists(QStringLiteral("l")) ? FloatAttr(item, "l") : source->Left();
        if (!(ColumnPosition == 0 || std::fabs(double(ColumnPosition - left)) < 0.001 ||
              IsKind(source, "TlvxPageHeader") || IsKind(source, "TlvxReportTitle")))
            continue;
        const long double top = item->PropExists(QStringLiteral("t")) ? FloatAttr(item, "t") : source->Top();
        const long double h = item->PropExists(QStringLiteral("h")) ? FloatAttr(item, "h") : source->Height();
        result = qMax(result, top + h);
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
    for (TlvxComponent *source : m_sourcePages) {
        if (source->OriginalComponent() != Page)
            continue;
        SetFloatProp(source, "PaperSize", 256);
        SetFloatProp(source, "PaperWidth", Width / PixelsPerMM);
        SetFloatProp(source, "PaperHeight", Height / PixelsPerMM);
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
    m_firstPageIndex = Count() - 1;
    if (m_firstPageIndex >= 0) {
        m_firstObjectIndex = PageItem(m_firstPageIndex)->Count();
        m_firstOutlineIndex = Outline->Root()->Count();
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
        for (int i = Count() - 1; i > m_firstPageIndex; --i)
            delete m_pagesItem->Items(i);
        TlvxXMLItem *outline = Outline->Root();
        for (int i = outline->Count() - 1; i >= m_firstOutlineIndex; --i)
            delete outline->Items(i);
    }
    Outline->CurItem = Outline->Root();
    ResetLogicalPageNumber();
    CurPage = m_firstPageIndex;
    FXMLSize = 0;
}

void TlvxPreviewPages::Finish()
{
    m_lastY = 0;
    ClearPageCache();
    for (TlvxComponent *page : m_sourcePages)
        page->SetOriginalComponent(nullptr);
}

void TlvxPreviewPages::AddFrom(TlvxPreviewPages *Other)
{
    const int before = Count();
    TlvxXMLItem *pages = PagesItem();
    for (int i = 0; i < Other->Count(); ++i) {
        TlvxComponent *page = Other->GetPage(i);
        if (!page)
            continue;
        TlvxXMLItem *item = pages->Add();
        TlvxXMLSerializer().WriteRootComponent(page, true, item);
        item->SetUnloadable(false);
    }
    TlvxXMLItem *anchors = Other->FindAnchorRoot();
    for (int i = 0; i < anchors->Count(); ++i) {
        TlvxXMLItem *a = FindAnchorRoot()->Add(QStringLiteral("item"));
        a->SetText(anchors->Items(i)->Text());
        a->SetProp(QStringLiteral("page"), QString::number(IntAttr(anchors->Items(i), "page") + before));
    }
    CopyOutline(Other, before);
    if (Other->Count() > 0) {
        const int saved = Other->CurPage;
        Other->CurPage = Other->Count() - 1;
        m_lastY = Other->GetLastY(0);
        Other->CurPage = saved;
    }
    ClearPageCache();
}

void TlvxPreviewPages::CopyOutline(TlvxPreviewPages *Other, int PagesBefore)
{
    const int savedCur = CurPage;
    std::function<void()> copyLevel = [&]() {
        for (int i = 0; i < Other->Outline->Count(); ++i) {
            QString text;
            int page = 0, top = 0;
            Other->Outline->GetItem(i, text, page, top);
            CurPage = PagesBefore + page;
            Outline->AddItem(text, top);
            Other->Outline->LevelDown(i);
            copyLevel();
            Other->Outline->LevelUp();
            Outline->LevelUp();
        }
    };
    Outline->LevelRoot();
    Other->Outline->LevelRoot();
    copyLevel();
    CurPage = savedCur;
}

// --- anchors and logical page numbers ---------------------------------------

TlvxXMLItem *TlvxPreviewPages::FindAnchorRoot()
{
    return Section(QStringLiteral("anchors"));
}

void TlvxPreviewPages::AddAnchor(const QString &Text)
{
    const long double y = Engine ? Engine->CurY : 0;
    FindAnchorRoot()
        ->Add(QStringLiteral("item"))
        ->SetText(QStringLiteral(" text=\"%1\" page=\"%2\" top=\"%3\"")
                      .arg(lvxXMLEscape(Text))
                      .arg(CurPage)
                      .arg(qint64(std::nearbyint(double(y)))));
}

TlvxXMLItem *TlvxPreviewPages::FindAnchor(const QString &Text)
{
    TlvxXMLItem *root = FindAnchorRoot();
    for (int i = root->Count() - 1; i >= 0; --i)
        if (root->Items(i)->Prop(QStringLiteral("text")).compare(Text, Qt::CaseInsensitive) == 0)
            return root->Items(i);
    return nullptr;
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
    for (int i = From + 1; i < root->Count(); ++i) {
        TlvxXMLItem *item = root->Items(i);
        item->SetProp(QStringLiteral("page"), QString::number(IntAttr(item, "page") + 1));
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
    for (int i = CurPage; i > m_firstPageIndex; --i) {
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
    if (CurPage >= 0 && CurPage < numbers->Count())
        return IntAttr(numbers->Items(CurPage), "n");
    return CurPage - FirstPage + 1;
}

int TlvxPreviewPages::GetLogicalTotalPages()
{
    TlvxXMLItem *numbers = Section(QStringLiteral("logicalpagenumbers"));
    if (CurPage >= 0 && CurPage < numbers->Count())
        return IntAttr(numbers->Items(CurPage), "t");
    return (Engine ? Engine->TotalPages : 0) - FirstPage;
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
        m_lockedPage = static_cast<TlvxComponent *>(m_pageCache->Objects(0));
}

void TlvxPreviewPages::UnlockPage()
{
    m_lockedPage = nullptr;
}

TlvxComponent *TlvxPreviewPages::GetPage(int Index)
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    const int front = m_lockedPage ? 1 : 0;
    const bool running = Engine && Engine->Running;
    if (!running) {
        const int i = m_pageCache->IndexOf(QString::number(Index));
        if (i >= 0) {
            auto *page = static_cast<TlvxComponent *>(m_pageCache->Objects(i));
            if (m_pageCache->Count() > 1 && page != m_lockedPage)
                m_pageCache->Move(i, qMin(front, m_pageCache->Count() - 1));
            return page;
        }
    }
    TlvxComponent *page = RebuildPage(Index);
    if (!page)
        return nullptr;
    m_pageCache->InsertObject(qMin(front, m_pageCache->Count()), QString::number(Index), page);
    PostProcessor->ResetSuppressed();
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

TlvxComponent *TlvxPreviewPages::RebuildPage(int Index)
{
    TlvxXMLItem *item = PageItem(Index);
    if (!item)
        return nullptr;
    if (!item->Loaded())
        m_xmlDoc->LoadItem(item);
    TlvxXMLSerializer serializer;
    serializer.SetOldFormat(m_xmlDoc->OldVersion());
    std::unique_ptr<TlvxComponent> page;
    if (IsWholePageName(item->Name())) {
        TClass cls = GetClass(item->Name());
        if (!cls || !cls->InheritsFrom(TlvxComponent::StaticClass()))
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        page.reset(static_cast<TlvxComponent *>(cls->Create(nullptr)));
        serializer.SetOwner(page.get());
        serializer.ReadRootComponent(page.get(), item);
    } else {
        const int n = SourcePageIndex(item->Name());
        if (n < 0 || n >= m_sourcePages.size())
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        TlvxComponent *source = m_sourcePages[n];
        page.reset(static_cast<TlvxComponent *>(source->ClassType()->Create(nullptr)));
        page->Assign(source);
        page->SetName(source->Name());
        if (item->Text().size() > 10)
            serializer.XMLToObj(item->Text(), page.get());
        RebuildChildren(item, page.get(), serializer);
    }
    const TPropInfo *mirror = GetPropInfo(page.get(), QStringLiteral("MirrorMode"));
    page->AlignChildren(false, mirror && mirror->IsOrdinal() ? int(mirror->GetOrd(page.get())) : 0);
    return page.release();
}

void TlvxPreviewPages::RebuildChildren(TlvxXMLItem *Item, TlvxComponent *Parent, TlvxXMLSerializer &Serializer)
{
    for (int i = 0; i < Item->Count(); ++i) {
        TlvxXMLItem *child = Item->Items(i);
        TlvxComponent *source = FindSourceObject(child->Name());
        TComponent *made = nullptr;
        if (source) {
            made = Serializer.ReadComponentStr(Parent, source->BaseName() + QLatin1Char(' ') + child->Text(), true);
        } else {
            // A name that is neither an alias nor an element class is a
            // damaged document.
            TClass cls = GetClass(child->Name());
            if (!cls || !cls->InheritsFrom(TlvxComponent::StaticClass()))
                throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
            made = Serializer.ReadComponentStr(Parent, child->Name() + QLatin1Char(' ') + child->Text(), true);
        }
        auto *c = dynamic_cast<TlvxComponent *>(made);
        if (!c) {
            delete made;
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        }
        if (source)
            c->SetName(source->Name());
        if (auto *picture = dynamic_cast<TPicture *>(ObjectProp(c, "Picture")))
            if (!picture->Graphic() || picture->Graphic()->Empty()) {
                const QByteArray bytes = m_pictureCache->PictureBytes(int(FloatProp(c, "ImageIndex")));
                if (!bytes.isEmpty())
                    picture->LoadFromData(bytes);
            }
        if (PostProcessor->LoadValue(c))
            continue;
        c->SetParent(Parent);
        c->SetSerializedItem(child);
        RebuildChildren(child, c, Serializer);
        c->UpdateBounds();
    }
}

QPoint TlvxPreviewPages::GetPageSize(int Index)
{
    TlvxXMLItem *item = PageItem(Index);
    if (!item)
        return QPoint(0, 0);
    TlvxComponent *page = nullptr;
    if (IsWholePageName(item->Name())) {
        page = GetPage(Index);
    } else {
        const int n = SourcePageIndex(item->Name());
        if (n >= 0 && n < m_sourcePages.size())
            page = m_sourcePages[n];
    }
    if (!page)
        return QPoint(0, 0);
    QPoint result(int(std::nearbyint(double(page->Width()))), int(std::nearbyint(double(page->Height()))));
    if (item->Text().size() > 10) {
        if (!item->Prop(QStringLiteral("PaperWidth")).isEmpty())
            result.setX(int(std::nearbyint(double(FloatAttr(item, "PaperWidth") * PixelsPerMM))));
        if (!item->Prop(QStringLiteral("PaperHeight")).isEmpty())
            result.setY(int(std::nearbyint(double(FloatAttr(item, "PaperHeight") * PixelsPerMM))));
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
    if (!source || Component->lvComponentStyle().Contains(csDefaultDiff) || IsKind(Component, "TlvxPictureView"))
        item->SetText(Component->AllDiff(source));
    else
        item->SetText(Component->Diff(source));
    // The edit stays in memory: the page element is no longer unloadable.
    TlvxXMLItem *pageItem = item;
    while (pageItem->Parent() && pageItem->Parent() != m_pagesItem)
        pageItem = pageItem->Parent();
    if (pageItem->Parent() == m_pagesItem)
        pageItem->SetUnloadable(false);
}

void TlvxPreviewPages::ModifyPage(int Index, TlvxComponent *Page)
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
    if (Count() < 2 || !PageItem(Index))
        return;
    delete PageItem(Index);
    ClearPageCache();
}

namespace {

int RoundI(long double X)
{
    const double r = std::nearbyint(double(X));
    return r > 2e9 ? 2000000000 : r < -2e9 ? -2000000000 : int(r);
}

// Whether the rectangle may show through the canvas's clip (its bounding
// rectangles; a canvas without a clip shows everything).
bool RectVisible(TCanvas *Canvas, const TRect &R)
{
    if (!Canvas->HasClip() || dynamic_cast<TMetafileCanvas *>(Canvas))
        return true;
    for (const TRect &c : Canvas->ClipRegion().Rects())
        if (R.Left < c.Right && c.Left < R.Right && R.Top < c.Bottom && c.Top < R.Bottom)
            return true;
    return false;
}

} // namespace

void TlvxPreviewPages::DrawPage(int Index, TCanvas *Canvas, long double ScaleX, long double ScaleY,
                                long double OffsetX, long double OffsetY, bool bHighlightEditable)
{
    TlvxComponent *page = GetPage(Index);
    if (!page || !Canvas)
        return;
    const bool mirror = FloatProp(page, "MirrorMargins") != 0 && Index % 2 == 1;
    const long double left = FloatProp(page, "LeftMargin"), right = FloatProp(page, "RightMargin");
    if (mirror) {
        SetFloatProp(page, "LeftMargin", right);
        SetFloatProp(page, "RightMargin", left);
    }
    // Printing goes through the printer layer's canvas, which this store
    // does not draw on yet: every canvas here is a screen or picture one.
    const bool printing = false;
    const bool hadClip = Canvas->HasClip();
    const TRegion savedClip = Canvas->ClipRegion();
    Canvas->IntersectClipRect(TRect(RoundI(OffsetX), RoundI(OffsetY),
                                    RoundI(FloatProp(page, "PaperWidth") * PixelsPerMM * ScaleX + OffsetX) - 1,
                                    RoundI(FloatProp(page, "PaperHeight") * PixelsPerMM * ScaleY + OffsetY) - 1));
    page->SetIsPrinting(printing);
    if (auto *rc = dynamic_cast<TlvxReportComponent *>(page))
        rc->Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    OffsetX += FloatProp(page, "LeftMargin") * PixelsPerMM * ScaleX;
    OffsetY += FloatProp(page, "TopMargin") * PixelsPerMM * ScaleY;
    for (TlvxComponent *c : page->AllObjects()) {
        auto *view = dynamic_cast<TlvxView *>(c);
        if (!view)
            continue;
        const TRect area(RoundI(view->AbsLeft() * ScaleX) - 20 + RoundI(OffsetX),
                         RoundI(view->AbsTop() * ScaleY) - 20 + RoundI(OffsetY),
                         RoundI((view->AbsLeft() + view->Width()) * ScaleX + 20) + RoundI(OffsetX),
                         RoundI((view->AbsTop() + view->Height()) * ScaleY + 20) + RoundI(OffsetY));
        if (!RectVisible(Canvas, area) || !view->Visibility().Contains(printing ? vsPrint : vsPreview) ||
            view->IsOwnerDraw())
            continue;
        view->SetIsPrinting(printing);
        view->InteractiveDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY,
                              bHighlightEditable && !view->Restrictions().Contains(rfDontEditInPreview), clNone);
        view->SetIsPrinting(false);
    }
    if (mirror) {
        SetFloatProp(page, "LeftMargin", left);
        SetFloatProp(page, "RightMargin", right);
    }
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
    if (Report) {
        TlvxXMLItem *r = report->Add(Report->ClassName());
        TlvxPreviewOptions *p = PreviewOptions();
        TlvxReportOptions *o = ReportOptions();
        r->SetText(QStringLiteral(" DotMatrixReport=\"%1\" PreviewOptions.OutlineVisible=\"%2\" "
                                  "PreviewOptions.OutlineWidth=\"%3\" ReportOptions.Name=\"%4\"")
                       .arg(FloatProp(Report, "DotMatrixReport") != 0 ? 1 : 0)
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
    PostProcessor->SaveToXML(post);
}

void TlvxPreviewPages::SaveDocument(TStream *Stream)
{
    // No compressor class is registered in this system: documents are
    // always plain XML.
    SaveSections();
    m_xmlDoc->SaveToStream(Stream);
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
    if (report->Count() > 0 && Report) {
        TlvxXMLItem *r = report->Items(0);
        TlvxXMLItem attributes;
        attributes.SetName(Report->ClassName());
        // Only the four attributes the writer puts there reach the report.
        for (const char *name : {"DotMatrixReport", "PreviewOptions.OutlineVisible", "PreviewOptions.OutlineWidth",
                                 "ReportOptions.Name"})
            if (r->PropExists(QLatin1String(name)))
                attributes.SetProp(QLatin1String(name), r->Prop(QLatin1String(name)));
        serializer.XMLToObj(attributes.Text(), Report);
    }

    ClearSourcePages();
    TlvxXMLItem *sources = Section(QStringLiteral("sourcepages"));
    for (int i = 0; i < sources->Count(); ++i) {
        TlvxXMLItem *item = sources->Items(i);
        const bool dmp = item->Name().compare(QLatin1String("TlvxDMPPage"), Qt::CaseInsensitive) == 0;
        TClass cls = GetClass(dmp ? QStringLiteral("TlvxDMPPage") : item->Name());
        if (!cls || !cls->InheritsFrom(TlvxComponent::StaticClass()))
            cls = GetClass(QStringLiteral("TlvxReportPage"));
        if (!cls)
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
        auto *page = static_cast<TlvxComponent *>(cls->Create(nullptr));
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
    PostProcessor->LoadFromXML(post);
    delete post;

    // Every page element must name a source page or be a whole page, so
    // that reading pages later cannot meet a dangling index.
    for (int i = 0; i < m_pagesItem->Count(); ++i) {
        const QString name = m_pagesItem->Items(i)->Name();
        const int n = SourcePageIndex(name);
        if (!IsWholePageName(name) && (n < 0 || n >= m_sourcePages.size()))
            throw TlvxInvalidXMLException(QStringLiteral("Invalid file format"));
    }
    CurPage = Count() > 0 ? 0 : -1;
}

void TlvxPreviewPages::LoadDocument(TStream *Stream)
{
    m_xmlDoc->LoadFromStream(Stream, m_allowPartialLoading);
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
    if (FileName.isEmpty() && Filter->FileName().isEmpty() && Report) {
        const TPropInfo *p = GetPropInfo(Report, QStringLiteral("FileName"));
        if (p && p->Kind() != tkClass)
            Filter->SetFileName(ExtractFileName(p->GetStr(Report)));
    }
    Filter->SetReport(Report);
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
