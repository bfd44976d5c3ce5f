/*
 * Keeps one lazily created string table and image store for the report engine. lvxResources builds
 * it on first use and loads the engine and export strings into it; lvxFreeResources destroys it.
 * Strings are held as a key list, sorted case-insensitively, whose entries index into a value
 * list. The table is filled from key=value text or from an XML Resources document, and each
 * completed XML load passes the script-message strings on to the script engine. Image lists are
 * cut, on first request, from gzip-packed bitmap strips built into the program; each cell is
 * masked by its bottom-left colour, and the main buttons also get a greyed disabled copy.
 */
#include "report/model/lvxRes.h"
#include "report/model/lvxChm.h"
#include "report/model/lvxGZip.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"

#include "platform/core/Object.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Pictures.h"
#include "script/vp_iconst.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace {

// A function-local static, so the holder exists before any caller uses it, whatever the order of
// static initialisation.
std::unique_ptr<TlvxResources> &instance()
{
    static std::unique_ptr<TlvxResources> res;
    return res;
}

struct HelpTopic {
    const char *sender;
    const char *topic;
};
// Searched case-insensitively by HelpPath; a class missing from the table gets the help file with
// no topic.
const HelpTopic kHelpTopics[] = {
    {"TlvxDesignerForm", "Designer.htm"},
    {"TlvxOptionsEditor", "Designer_options.htm"},
    {"TlvxReportEditorForm", "Report_options.htm"},
    {"TlvxPageEditorForm", "Page_options.htm"},
    {"TlvxCrossEditorForm", "Cross_tab_reports.htm"},
    {"TlvxChartEditorForm", "Diagrams.htm"},
    {"TlvxSyntaxMemo", "Script.htm"},
    {"TlvxDialogPage", "Dialogue_forms.htm"},
    {"TlvxDialogComponent", "Data_access_components.htm"},
    {"TlvxVarEditorForm", "Variables.htm"},
    {"TlvxHighlightEditorForm", "Conditional_highlighting.htm"},
    {"TlvxSysMemoEditorForm", "Inserting_aggregate_function.htm"},
    {"TlvxFormatEditorForm", "Values_formatting.htm"},
    {"TlvxGroupEditorForm", "Report_with_groups.htm"},
    {"TlvxPictureEditorForm", "Picture_object.htm"},
    {"TlvxMemoEditorForm", "Text_object.htm"},
    {"TlvxSQLEditorForm", "TlvxADOQuery.htm"},
};

// After each XML load these keys are copied into the script engine's messages. A key missing from
// the table is passed as its own name, because Get returns the key when nothing is found.
const char *const kScriptMessageKeys[] = {
    "SLangNotFound", "SInvalidLanguage", "SIdRedeclared", "SUnknownType", "SIncompatibleTypes",
    "SIdUndeclared", "SClassRequired", "SIndexRequired", "SStringError", "SClassError",
    "SArrayRequired", "SVarRequired", "SNotEnoughParams", "STooManyParams", "SLeftCantAssigned",
    "SForError", "SEventError"};

} // namespace

// The first call creates the table and loads the engine and export strings. After
// lvxFreeResources, the next call builds a fresh table, so strings added in the meantime are lost.
TlvxResources *lvxResources()
{
    auto &res = instance();
    if (!res) {
        res = std::make_unique<TlvxResources>();
        lvxLoadEngineStrings(res.get());
        lvxLoadExportStrings(res.get());
    }
    return res.get();
}

void lvxFreeResources()
{
    instance().reset();
}

QString lvxGet(int Id)
{
    // Numeric ids are looked up as their decimal text, so id 150 reads the key "150".
    return lvxResources()->Get(QString::number(Id));
}

TlvxResources::TlvxResources() : m_helpFile(QStringLiteral("LVUser.chm"))
{
    // Each *.lvc file beside the program becomes a language name: "GERMAN.LVC" is lowered to
    // "german.lvc", the first ".lvc" is removed to give "german", and the first letter is raised
    // to give "German". The list is then sorted.
    const QStringList files = QDir(lvxGetAppPath()).entryList({QStringLiteral("*.lvc")}, QDir::Files);
    for (QString f : files) {
        f = f.toLower();
        f.remove(f.indexOf(QLatin1String(".lvc")), 4);
        if (!f.isEmpty())
            f[0] = f[0].toUpper();
        m_languages << f;
    }
    m_languages.sort();
}

TlvxResources::~TlvxResources() = default;

int TlvxResources::find(const QString &Key, bool &Found) const
{
    // A binary search that needs m_names sorted case-insensitively; AddW keeps that order by
    // inserting at the index returned here.
    auto it = std::lower_bound(m_names.begin(), m_names.end(), Key, [](const Name &n, const QString &k) {
        return n.key.compare(k, Qt::CaseInsensitive) < 0;
    });
    const int i = int(it - m_names.begin());
    // The index is the insertion point even when the key is absent. For names ["Alpha", "Gamma"]
    // and key "beta" it returns 1 with Found false.
    Found = i < m_names.size() && m_names[i].key.compare(Key, Qt::CaseInsensitive) == 0;
    return i;
}

QString TlvxResources::Get(const QString &StrName) const
{
    bool found = false;
    const int i = find(StrName, found);
    // An unknown key comes back as the key itself rather than as an empty string.
    QString text = found ? m_values.Get(m_names[i].index) : StrName;
    if (text.startsWith(QLatin1Char('!')))
        text.remove(0, 1);
    return text;
}

void TlvxResources::AddW(const QString &Ref, const QString &Str)
{
    bool found = false;
    const int i = find(Ref, found);
    // Keys that differ only in case are the same entry, so the new text overwrites the old value
    // at the same index.
    if (found) {
        m_values.Put(m_names[i].index, Str);
        return;
    }
    const int index = m_values.Add(Str);
    // A new value is appended to m_values, and its name is inserted at the sorted position find
    // returned.
    m_names.insert(i, {Ref, index});
}

void TlvxResources::AddStrings(const QString &Str)
{
    TlvxWideStrings lines;
    lines.SetText(Str);
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines[i];
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' (eq is -1), an empty key (eq is 0) or an empty value. For
        // "a=b=c" the split is at the first '=', giving key "a" and value "b=c".
        if (eq <= 0 || eq == line.size() - 1)
            continue;
        AddW(line.left(eq), line.mid(eq + 1));
    }
}

void TlvxResources::AddXML(const QByteArray &Str)
{
    TMemoryStream stream;
    stream.WriteBuffer(Str);
    // Rewinds so the XML parser reads the copied bytes from the start.
    stream.SetPosition(0);
    LoadFromStream(&stream);
}

void TlvxResources::LoadFromFile(const QString &FileName)
{
    // A missing file is ignored silently and leaves the table unchanged.
    if (!QFileInfo::exists(FileName))
        return;
    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(&stream);
}

void TlvxResources::LoadFromStream(TStream *Stream)
{
    // The script messages are refreshed only when parsing reaches the end. If the load throws, ok
    // stays false and the destructor skips the refresh.
    struct Refresh {
        TlvxResources *res;
        bool ok = false;
        ~Refresh()
        {
            if (ok)
                res->UpdateFSResources();
        }
    } refresh{this};
    TlvxXMLDocument doc;
    doc.LoadFromStream(Stream);
    TlvxXMLItem *root = doc.Root();
    // A document whose root is not named "Resources" adds nothing, but still triggers the refresh.
    if (root->Name() == QLatin1String("Resources")) {
        m_codePage = uint32_t(StrToInt(root->Prop(QStringLiteral("CodePage"))));
        for (int i = 0; i < root->Count(); ++i) {
            TlvxXMLItem *item = root->Items(i);
            if (item->Name() != QLatin1String("StrRes"))
                continue;
            QString text = lvxXMLUnescape(item->Prop(QStringLiteral("Text")));
            if (doc.OldVersion())
                text = QString::fromUtf8(lvxUnicodeToAnsi(text));
            // A name already present has its value replaced, so later files override earlier ones.
            AddW(item->Prop(QStringLiteral("Name")), text);
        }
    }
    refresh.ok = true;
}

void TlvxResources::Clear()
{
    // Only the strings are cleared; the languages and the image lists stay, and the script
    // messages are not refreshed.
    m_names.clear();
    m_values.Clear();
}

void TlvxResources::UpdateFSResources()
{
    for (const char *key : kScriptMessageKeys)
        vpSetMsg(QLatin1String(key), Get(QLatin1String(key)));
}

QString TlvxResources::HelpPath(const QString &SenderClassName) const
{
    QString topic;
    // The scan runs through the whole table, so if a class were listed twice, the last match would
    // win.
    for (const HelpTopic &t : kHelpTopics)
        if (SenderClassName.compare(QLatin1String(t.sender), Qt::CaseInsensitive) == 0)
            topic = QStringLiteral("::/") + QLatin1String(t.topic);
    // For "TlvxDesignerForm" the path is the app path, then "LVUser.chm", then "::/Designer.htm".
    return lvxGetAppPath() + m_helpFile + topic;
}

void TlvxResources::Help(const TObject *Sender) const
{
    // A null Sender gives an empty class name, which opens the help file with no topic.
    lvxShowHelpTopic(QApplication::activeWindow(), HelpPath(Sender ? Sender->ClassName() : QString()));
}

// ---- image lists ----

int TlvxImageList::AddMasked(const QImage &Image, TColor MaskColor)
{
    // Each image is drawn onto a transparent cell of the list's size: larger images are clipped,
    // smaller ones leave transparent margins. The return value is the new cell's index.
    QImage cell(m_width, m_height, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    {
        QPainter p(&cell);
        p.drawImage(0, 0, TBitmap::MaskColor(Image, MaskColor));
    }
    m_images.append(cell);
    return Count() - 1;
}

QImage TlvxImageList::Image(int Index) const
{
    // An index out of range yields a null QImage instead of failing.
    return Index >= 0 && Index < Count() ? m_images[Index] : QImage();
}

void TlvxImageList::Draw(QImage &Target, int X, int Y, int Index) const
{
    // An index out of range draws nothing.
    if (Index < 0 || Index >= Count())
        return;
    QPainter p(&Target);
    p.drawImage(X, Y, m_images[Index]);
}

QImage lvxGreyImage(const QImage &Image)
{
    QImage grey = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = line[x];
            const int mean = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
            // The mean is cut to a third and raised by 150. A pixel of (90, 120, 150) has mean
            // 120, giving 40 + 150 = 190; black gives 150 and white gives 235, so every grey lies
            // between 150 and 235. Alpha is kept.
            const int level = std::min(255, int(std::nearbyint(mean / 3.0)) + 150);
            line[x] = qRgba(level, level, level, qAlpha(c));
        }
    }
    return grey;
}

void lvxCutImageStrip(TlvxImageList *List, TlvxImageList *Disabled, const QImage &Strip)
{
    const int w = List->Width(), h = List->Height();
    // Cells are cut row by row, left to right, and partial cells at the right or bottom edge are
    // dropped. A 100×16 strip with 16×16 cells gives 6 cells and ignores the last 4 columns.
    for (int y = 0; y + h <= Strip.height(); y += h)
        for (int x = 0; x + w <= Strip.width(); x += w) {
            const QImage cell = Strip.copy(x, y, w, h);
            // The cell's bottom-left pixel is its transparent colour.
            List->AddMasked(cell, QColorToColor(QColor(cell.pixel(0, h - 1))));
            if (Disabled) {
                const QImage grey = lvxGreyImage(cell);
                // The disabled cell's mask colour is taken from the greyed pixel, so it matches
                // the grey that the original mask colour turned into.
                Disabled->AddMasked(grey, QColorToColor(QColor(grey.pixel(0, h - 1))));
            }
        }
}

namespace {

// The order must match the ImageSet values, because images() indexes this array with Set. Only
// "PreviewButtons" is packed below, so asking for any of the other three strips ends in
// lvxResourceData's throw.
const char *const kImageResources[] = {"DesgnButtons", "ObjectButtons", "PreviewButtons", "WizardButtons"};

#include "report/model/lvxCursors.inc"
#include "report/model/lvxPreviewButtons.inc"

struct PackedResource {
    const char *name;
    const unsigned char *data;
    qsizetype size;
};
// The program's data resources: the preview's tool bar strip and cursors.
// The other strips are for designing reports, which this program never does.
const PackedResource kPackedResources[] = {
    {"PreviewButtons", kPreviewButtons, qsizetype(sizeof kPreviewButtons)},
    {"lvxHAND", kCursorHand, qsizetype(sizeof kCursorHand)},
    {"lvxZOOM", kCursorZoom, qsizetype(sizeof kCursorZoom)},
    {"lvxFORMAT", kCursorFormat, qsizetype(sizeof kCursorFormat)},
};

} // namespace

QImage lvxResourceImage(const QString &Name)
{
    // An unknown name throws from lvxResourceData before anything is unpacked; otherwise the data
    // is ungzipped and loaded as a bitmap.
    TMemoryStream packed, data;
    packed.WriteBuffer(lvxResourceData(Name));
    packed.SetPosition(0);
    lvxGZipToStream(&packed, &data);
    data.SetPosition(0);
    TBitmap bmp;
    bmp.LoadFromStream(&data);
    return bmp.Image();
}

namespace {

void setImages(TlvxImageList *List, TlvxImageList *Disabled, TBitmap *Images, bool Clear)
{
    // With Clear false, the new cells are appended after the existing ones. With Clear true and no
    // Images, the list is left empty, so the next images() call refills it from the packed strip.
    if (Clear) {
        List->Clear();
        if (Disabled)
            Disabled->Clear();
    }
    if (Images)
        lvxCutImageStrip(List, Disabled, Images->Image());
}

} // namespace

QByteArray lvxResourceData(const QString &Name)
{
    for (const PackedResource &r : kPackedResources)
        if (Name.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0)
            return QByteArray::fromRawData(reinterpret_cast<const char *>(r.data), r.size);
    throw EResNotFound(QStringLiteral("Recurso %1 não encontrado").arg(Name));
}

TlvxImageList *TlvxResources::images(ImageSet Set)
{
    TlvxImageList *lists[isCount] = {&m_mainButtonImages, &m_objectImages, &m_previewButtonImages, &m_wizardImages};
    TlvxImageList *list = lists[Set];
    // Fills a list only while it is empty, and fills the disabled list only for the main buttons.
    if (list->Count() == 0)
        lvxCutImageStrip(list, Set == isMain ? &m_disabledButtonImages : nullptr,
                         lvxResourceImage(QLatin1String(kImageResources[Set])));
    return list;
}

TlvxImageList *TlvxResources::DisabledButtonImages()
{
    // Filled together with the main buttons.
    return &m_disabledButtonImages;
}

TlvxImageList *TlvxResources::MainButtonImages() { return images(isMain); }
TlvxImageList *TlvxResources::ObjectImages() { return images(isObject); }
TlvxImageList *TlvxResources::PreviewButtonImages() { return images(isPreview); }
TlvxImageList *TlvxResources::WizardImages() { return images(isWizard); }

void TlvxResources::SetButtonImages(TBitmap *Images, bool Clear)
{
    setImages(&m_mainButtonImages, &m_disabledButtonImages, Images, Clear);
}

void TlvxResources::SetObjectImages(TBitmap *Images, bool Clear)
{
    setImages(&m_objectImages, nullptr, Images, Clear);
}

void TlvxResources::SetPreviewButtonImages(TBitmap *Images, bool Clear)
{
    setImages(&m_previewButtonImages, nullptr, Images, Clear);
}

void TlvxResources::SetWizardImages(TBitmap *Images, bool Clear)
{
    setImages(&m_wizardImages, nullptr, Images, Clear);
}

QImage TlvxResources::Glyph(int Index)
{
    // A 32×16 olive image with the normal glyph at x 0 and the disabled one at x 16.
    // MainButtonImages is called first, so the disabled list has been filled by the time it is
    // drawn.
    QImage glyph(32, 16, QImage::Format_ARGB32);
    glyph.fill(ColorToQColor(clOlive));
    MainButtonImages()->Draw(glyph, 0, 1, Index);
    m_disabledButtonImages.Draw(glyph, 16, 1, Index);
    return glyph;
}

void TlvxResources::SetGlyph(QAbstractButton *Button, int Index)
{
    const QImage glyph = Glyph(Index);
    // Olive is the glyph's ground, shown as transparent.
    QIcon icon;
    // Each 16-pixel half becomes one icon state, with olive masked out so it shows as transparent.
    icon.addPixmap(QPixmap::fromImage(TBitmap::MaskColor(glyph.copy(0, 0, 16, 16), clOlive)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(TBitmap::MaskColor(glyph.copy(16, 0, 16, 16), clOlive)), QIcon::Disabled);
    Button->setIcon(icon);
    Button->setIconSize(QSize(16, 16));
}
