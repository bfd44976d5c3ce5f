/*
 * Keeps the designer's registry of property editors and implements the editors. A registry item
 * pairs a property type, an optional component class and an optional property name with an editor
 * class; GetPropertyEditor searches from the newest item back. An editor collects instance and
 * property pairs through Add, reads from the first pair and writes to each writable one. It can
 * offer a value list that FillValues builds, for cycling or picking. The colour and font editors
 * open Qt dialogs; the charset, cursor, modal result and shortcut editors map between names and
 * numbers through fixed tables.
 */
#include "report/runtime/lvxDsgnIntf.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Lists.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphics.h"
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>

QUIRAMOR_IMPLEMENT_CLASS(TlvxPropertyEditorItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPropertyEditorCollection)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPropertyEditor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxIntegerProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxStringProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxClassProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxNameProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxColorProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFontProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFontNameProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFontCharsetProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxModalResultProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxShortCutProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxCursorProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDateTimeProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDateProperty)
QUIRAMOR_IMPLEMENT_CLASS(TlvxTimeProperty)

// ----------------------------------------------------------------- registries

namespace {
// Created on first use. After lvxFreeDsgnIntfRegistries, a later call to lvxPropertyEditors
// creates a new, empty collection.
std::unique_ptr<TlvxPropertyEditorCollection> g_propertyEditors;
} // namespace

TlvxPropertyEditorCollection *lvxPropertyEditors()
{
    if (!g_propertyEditors)
        g_propertyEditors = std::make_unique<TlvxPropertyEditorCollection>();
    return g_propertyEditors.get();
}

// Frees the registered objects, the editors and the export filters together.
void lvxFreeDsgnIntfRegistries()
{
    lvxFreeRegisteredObjects();
    g_propertyEditors.reset();
    lvxFreeRegisteredExportFilters();
}

TlvxPropertyEditorCollection::TlvxPropertyEditorCollection() : TCollection(TlvxPropertyEditorItem::StaticClass()) {}

TlvxPropertyEditorItem *TlvxPropertyEditorCollection::GetPropertyEditorItem(int Index) const
{
    return static_cast<TlvxPropertyEditorItem *>(TCollection::Items(Index));
}

void TlvxPropertyEditorCollection::Register(const QString &PropertyType, TClass ComponentClass,
                                            const QString &PropertyName, TClass EditorClass)
{
    // Duplicates are not checked; lookups search from the end, so a later registration takes
    // precedence.
    auto *item = static_cast<TlvxPropertyEditorItem *>(Add());
    item->PropertyType = PropertyType;
    item->ComponentClass = ComponentClass;
    item->PropertyName = PropertyName;
    item->EditorClass = EditorClass;
}

// The event editor is an ordinary item remembered by index. Registering it again moves the index
// to the new item and leaves the old one in place.
void TlvxPropertyEditorCollection::RegisterEventEditor(TClass EditorClass)
{
    Register(QString(), nullptr, QString(), EditorClass);
    FEventEditorItem = Count() - 1;
}

// Walks backwards so a deletion does not shift the indices still to visit. The event index is
// cleared when its own item goes and drops by one for each removal before it.
void TlvxPropertyEditorCollection::UnRegister(TClass EditorClass)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (GetPropertyEditorItem(i)->EditorClass == EditorClass) {
            Delete(i);
            if (FEventEditorItem == i)
                FEventEditorItem = -1;
            else if (FEventEditorItem > i)
                --FEventEditorItem;
        }
}

// Event type names (starting with "tlvx" and ending with "event", in any case) return the event
// item at once, which may be -1. Otherwise, from the newest item back, a match returns at once for
// either a class-bound item whose class the component inherits and whose name matches (its type is
// not checked) or a classless item matching both type and name. A classless item with a matching
// type and no name becomes the fallback; since the walk goes backwards, the oldest such item wins.
// For example, a TFont's Name property finds the TFont-bound item.
int TlvxPropertyEditorCollection::GetPropertyEditor(const QString &PropertyType, const TObject *Component,
                                                    const QString &PropertyName) const
{
    const QString type = PropertyType.toLower();
    if (type.startsWith(QLatin1String("tlvx")) && type.endsWith(QLatin1String("event")))
        return FEventEditorItem;
    int remembered = -1;
    for (int i = Count() - 1; i >= 0; --i) {
        const TlvxPropertyEditorItem *item = GetPropertyEditorItem(i);
        const bool sameType = item->PropertyType.compare(PropertyType, Qt::CaseInsensitive) == 0;
        const bool sameName = item->PropertyName.compare(PropertyName, Qt::CaseInsensitive) == 0;
        if (!item->ComponentClass && item->PropertyName.isEmpty() && sameType)
            remembered = i;
        else if (!item->ComponentClass && sameType && sameName)
            return i;
        else if (item->ComponentClass && Component && Component->InheritsFrom(item->ComponentClass) && sameName)
            return i;
    }
    return remembered;
}

// Name and Charset are bound to TFont, so they replace plain string and integer editing only on
// fonts.
void lvxRegisterPropertyEditors()
{
    TlvxPropertyEditorCollection *r = lvxPropertyEditors();
    r->Register(QStringLiteral("TComponentName"), nullptr, QStringLiteral("Name"), TlvxNameProperty::StaticClass());
    r->Register(QStringLiteral("TColor"), nullptr, QString(), TlvxColorProperty::StaticClass());
    r->Register(QStringLiteral("TFont"), nullptr, QString(), TlvxFontProperty::StaticClass());
    r->Register(QStringLiteral("String"), TFont::StaticClass(), QStringLiteral("Name"),
                TlvxFontNameProperty::StaticClass());
    r->Register(QStringLiteral("Integer"), TFont::StaticClass(), QStringLiteral("Charset"),
                TlvxFontCharsetProperty::StaticClass());
    r->Register(QStringLiteral("TModalResult"), nullptr, QString(), TlvxModalResultProperty::StaticClass());
    r->Register(QStringLiteral("TShortCut"), nullptr, QString(), TlvxShortCutProperty::StaticClass());
    r->Register(QStringLiteral("TCursor"), nullptr, QString(), TlvxCursorProperty::StaticClass());
    r->Register(QStringLiteral("TDateTime"), nullptr, QString(), TlvxDateTimeProperty::StaticClass());
    r->Register(QStringLiteral("TDate"), nullptr, QString(), TlvxDateProperty::StaticClass());
    r->Register(QStringLiteral("TTime"), nullptr, QString(), TlvxTimeProperty::StaticClass());
}

// ----------------------------------------------------------------- property editors

TlvxPropertyEditor::TlvxPropertyEditor(TObject *Designer) : FDesigner(Designer), FValues(std::make_unique<TStringList>())
{
}

TlvxPropertyEditor::~TlvxPropertyEditor() = default;

// The two lists stay parallel: index i pairs an instance with its property.
void TlvxPropertyEditor::Add(TPersistent *Instance, const TPropInfo *Prop)
{
    FCompList.append(Instance);
    FPropList.append(Prop);
}

QString TlvxPropertyEditor::GetName() const
{
    return FPropList.isEmpty() ? QString() : FPropList.first()->Name();
}

// Clears and refills the list, sorting it only when the paSortList attribute is set.
void TlvxPropertyEditor::GetValues()
{
    auto *values = static_cast<TStringList *>(FValues.get());
    values->Clear();
    values->SetSorted(GetAttributes().Contains(paSortList));
    FillValues();
}

// Steps to the value after the current one and wraps around: with [A, B, C], C goes to A and B
// goes to C. A value not in the list also picks the first, and an empty list returns false.
bool TlvxPropertyEditor::Edit()
{
    GetValues();
    if (FValues->Count() == 0)
        return false;
    const int i = FValues->IndexOf(GetValue());
    SetValue(FValues->Get(i < 0 || i + 1 >= FValues->Count() ? 0 : i + 1));
    return true;
}

// Reads come from the first instance only; with no instances they give 0 or an empty string.
qint64 TlvxPropertyEditor::GetOrdValue() const
{
    return FCompList.isEmpty() ? 0 : FPropList.first()->GetOrd(FCompList.first());
}

QString TlvxPropertyEditor::GetStrValue() const
{
    return FCompList.isEmpty() ? QString() : FPropList.first()->GetStr(FCompList.first());
}

long double TlvxPropertyEditor::GetFloatValue() const
{
    return FCompList.isEmpty() ? 0 : FPropList.first()->GetFloat(FCompList.first());
}

// Writes go to every instance, skipping read-only properties.
void TlvxPropertyEditor::SetOrdValue(qint64 Value)
{
    for (int i = 0; i < FCompList.size(); ++i)
        if (!FPropList[i]->IsReadOnly())
            FPropList[i]->SetOrd(FCompList[i], Value);
}

void TlvxPropertyEditor::SetStrValue(const QString &Value)
{
    for (int i = 0; i < FCompList.size(); ++i)
        if (!FPropList[i]->IsReadOnly())
            FPropList[i]->SetStr(FCompList[i], Value);
}

void TlvxPropertyEditor::SetFloatValue(long double Value)
{
    for (int i = 0; i < FCompList.size(); ++i)
        if (!FPropList[i]->IsReadOnly())
            FPropList[i]->SetFloat(FCompList[i], Value);
}

QString TlvxIntegerProperty::GetValue() const
{
    return QString::number(GetOrdValue());
}

void TlvxIntegerProperty::SetValue(const QString &Value)
{
    SetOrdValue(StrToInt(Value));
}

// Shows the object's class name, or the property's declared type when the object is null, in
// brackets, such as "(TFont)".
QString TlvxClassProperty::GetValue() const
{
    const TObject *value = FCompList.isEmpty() ? nullptr : FPropList.first()->GetObject(FCompList.first());
    const QString name = value ? value->ClassName() : FPropList.isEmpty() ? QString() : FPropList.first()->TypeName();
    return QLatin1Char('(') + name + QLatin1Char(')');
}

QString TlvxColorProperty::GetValue() const
{
    return ColorToString(TColor(GetOrdValue()));
}

void TlvxColorProperty::SetValue(const QString &Value)
{
    SetOrdValue(StringToColor(Value));
}

void TlvxColorProperty::FillValues()
{
    for (const TColorIdent &ident : ColorIdents())
        FValues->Add(QLatin1String(ident.Name));
}

// A cancelled dialog returns an invalid colour, so false tells the caller nothing changed.
bool TlvxColorProperty::Edit()
{
    const QColor chosen = QColorDialog::getColor(ColorToQColor(TColor(GetOrdValue())));
    if (!chosen.isValid())
        return false;
    SetOrdValue(QColorToColor(chosen));
    return true;
}

// The dialog starts from the first instance's font; an instance that has no font makes the edit
// fail.
bool TlvxFontProperty::Edit()
{
    auto *font = FCompList.isEmpty() ? nullptr : dynamic_cast<TFont *>(FPropList.first()->GetObject(FCompList.first()));
    if (!font)
        return false;
    QFont initial(font->Name(), font->Size());
    initial.setBold(font->Style().Contains(fsBold));
    initial.setItalic(font->Style().Contains(fsItalic));
    initial.setUnderline(font->Style().Contains(fsUnderline));
    initial.setStrikeOut(font->Style().Contains(fsStrikeOut));
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial);
    if (!ok)
        return false;
    TFontStyles style;
    if (chosen.bold())
        style.Include(fsBold);
    if (chosen.italic())
        style.Include(fsItalic);
    if (chosen.underline())
        style.Include(fsUnderline);
    if (chosen.strikeOut())
        style.Include(fsStrikeOut);
    // Only family, point size and the four styles are copied to each font among the instances;
    // other font attributes stay as they were.
    for (int i = 0; i < FCompList.size(); ++i)
        if (auto *f = dynamic_cast<TFont *>(FPropList[i]->GetObject(FCompList[i]))) {
            f->SetName(chosen.family());
            f->SetSize(chosen.pointSize());
            f->SetStyle(style);
        }
    return true;
}

// Lists the families that QFontDatabase reports on this system.
void TlvxFontNameProperty::FillValues()
{
    for (const QString &family : QFontDatabase::families())
        FValues->Add(family);
}

namespace {
struct NamedValue {
    int Value;
    const char *Name;
};

// The framework's charset identifiers.
constexpr NamedValue kCharsets[] = {
    {0, "ANSI_CHARSET"}, {1, "DEFAULT_CHARSET"}, {2, "SYMBOL_CHARSET"}, {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"}, {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"}, {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"}, {178, "ARABIC_CHARSET"}, {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"}, {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};

// The framework's cursor identifiers.
constexpr NamedValue kCursors[] = {
    {0, "crDefault"}, {-1, "crNone"}, {-2, "crArrow"}, {-3, "crCross"}, {-4, "crIBeam"}, {-6, "crSizeNESW"},
    {-7, "crSizeNS"}, {-8, "crSizeNWSE"}, {-9, "crSizeWE"}, {-10, "crUpArrow"}, {-11, "crHourGlass"},
    {-12, "crDrag"}, {-13, "crNoDrop"}, {-14, "crHSplit"}, {-15, "crVSplit"}, {-16, "crMultiDrag"},
    {-17, "crSQLWait"}, {-18, "crNo"}, {-19, "crAppStart"}, {-20, "crHelp"}, {-21, "crHandPoint"},
    {-22, "crSizeAll"},
};

constexpr const char *kModalResults[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore",
                                         "mrYes", "mrNo", "mrClose", "mrHelp", "mrTryAgain", "mrContinue",
                                         "mrAll", "mrNoToAll", "mrYesToAll"};

// Found tells a missing value apart from a table entry; the first entry with the value wins.
template <size_t N> QString nameOf(const NamedValue (&Table)[N], qint64 Value, bool &Found)
{
    for (const NamedValue &v : Table)
        if (v.Value == Value) {
            Found = true;
            return QLatin1String(v.Name);
        }
    Found = false;
    return QString();
}

// Names match in any case; any other text goes through StrToInt, so both "crArrow" and "-2" give
// -2.
template <size_t N> qint64 valueOf(const NamedValue (&Table)[N], const QString &Text)
{
    for (const NamedValue &v : Table)
        if (Text.compare(QLatin1String(v.Name), Qt::CaseInsensitive) == 0)
            return v.Value;
    return StrToInt(Text);
}
} // namespace

// A charset with no name in the table is shown as its number.
QString TlvxFontCharsetProperty::GetValue() const
{
    bool found = false;
    const QString name = nameOf(kCharsets, GetOrdValue(), found);
    return found ? name : QString::number(GetOrdValue());
}

void TlvxFontCharsetProperty::SetValue(const QString &Value)
{
    SetOrdValue(valueOf(kCharsets, Value));
}

void TlvxFontCharsetProperty::FillValues()
{
    for (const NamedValue &v : kCharsets)
        FValues->Add(QLatin1String(v.Name));
}

// The table has 15 names, indexed 0 to 14; any other value is shown as a number.
QString TlvxModalResultProperty::GetValue() const
{
    const qint64 v = GetOrdValue();
    return v >= 0 && v <= 14 ? QLatin1String(kModalResults[v]) : QString::number(v);
}

// Empty text means 0. Names match in any case, and any other text is parsed as a number.
void TlvxModalResultProperty::SetValue(const QString &Value)
{
    if (Value.isEmpty()) {
        SetOrdValue(0);
        return;
    }
    for (int i = 0; i <= 14; ++i)
        if (Value.compare(QLatin1String(kModalResults[i]), Qt::CaseInsensitive) == 0) {
            SetOrdValue(i);
            return;
        }
    SetOrdValue(StrToInt(Value));
}

void TlvxModalResultProperty::FillValues()
{
    for (const char *name : kModalResults)
        FValues->Add(QLatin1String(name));
}

namespace {
// The framework's shortcut codes: the key in the low byte, Shift $2000,
// Ctrl $4000, Alt $8000.
constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
constexpr int vkBack = 0x08, vkInsert = 0x2D, vkDelete = 0x2E, vkF1 = 0x70;

// Order matters: the texts are offered in this order, and a lookup by code returns the first text
// with that code.
QList<QPair<QString, int>> buildShortCuts()
{
    QList<QPair<QString, int>> list;
    list.append({QStringLiteral("(None)"), 0});
    // The letter's character code is the key code: Ctrl+A is 0x4000 | 0x41 = 0x4041.
    for (char c = 'A'; c <= 'Z'; ++c)
        list.append({QStringLiteral("Ctrl+") + QLatin1Char(c), scCtrl | c});
    for (char c = 'A'; c <= 'Z'; ++c)
        list.append({QStringLiteral("Ctrl+Alt+") + QLatin1Char(c), scCtrl | scAlt | c});
    const struct {
        const char *Prefix;
        int Flags;
    } fkeys[] = {{"", 0}, {"Ctrl+", scCtrl}, {"Shift+", scShift}, {"Shift+Ctrl+", scShift | scCtrl}};
    // Each prefix gives F1 to F12 with its flags: Shift+F3 is 0x2000 | (0x70 + 2) = 0x2072.
    for (const auto &f : fkeys)
        for (int n = 1; n <= 12; ++n)
            list.append({QLatin1String(f.Prefix) + QLatin1Char('F') + QString::number(n), f.Flags | (vkF1 + n - 1)});
    list.append({QStringLiteral("Ins"), vkInsert});
    list.append({QStringLiteral("Shift+Ins"), scShift | vkInsert});
    list.append({QStringLiteral("Ctrl+Ins"), scCtrl | vkInsert});
    list.append({QStringLiteral("Del"), vkDelete});
    list.append({QStringLiteral("Shift+Del"), scShift | vkDelete});
    list.append({QStringLiteral("Ctrl+Del"), scCtrl | vkDelete});
    list.append({QStringLiteral("Alt+BkSp"), scAlt | vkBack});
    list.append({QStringLiteral("Shift+Alt+BkSp"), scShift | scAlt | vkBack});
    return list;
}

// Built once, on first use.
const QList<QPair<QString, int>> &shortCuts()
{
    static const QList<QPair<QString, int>> list = buildShortCuts();
    return list;
}
} // namespace

const QStringList &lvxShortCutTexts()
{
    static const QStringList texts = [] {
        QStringList t;
        for (const auto &s : shortCuts())
            t.append(s.first);
        return t;
    }();
    return texts;
}

// Matches in any case; unknown text gives 0, the same code as "(None)".
int lvxTextToShortCut(const QString &Text)
{
    for (const auto &s : shortCuts())
        if (s.first.compare(Text, Qt::CaseInsensitive) == 0)
            return s.second;
    return 0;
}

QString lvxShortCutToText(int ShortCut)
{
    for (const auto &s : shortCuts())
        if (s.second == ShortCut)
            return s.first;
    return QString();
}

// 0 shows as "(None)"; a code not in the table shows as an empty string.
QString TlvxShortCutProperty::GetValue() const
{
    const int value = int(GetOrdValue());
    return value == 0 ? QStringLiteral("(None)") : lvxShortCutToText(value);
}

void TlvxShortCutProperty::SetValue(const QString &Value)
{
    SetOrdValue(lvxTextToShortCut(Value));
}

void TlvxShortCutProperty::FillValues()
{
    for (const QString &text : lvxShortCutTexts())
        FValues->Add(text);
}

QString TlvxCursorProperty::GetValue() const
{
    bool found = false;
    const QString name = nameOf(kCursors, GetOrdValue(), found);
    return found ? name : QString::number(GetOrdValue());
}

void TlvxCursorProperty::SetValue(const QString &Value)
{
    SetOrdValue(valueOf(kCursors, Value));
}

void TlvxCursorProperty::FillValues()
{
    for (const NamedValue &v : kCursors)
        FValues->Add(QLatin1String(v.Name));
}

// A zero date shows as empty text, and empty text stores 0, so the two round-trip.
QString TlvxDateTimeProperty::GetValue() const
{
    const long double v = GetFloatValue();
    return v == 0 ? QString() : DateTimeToStr(TDateTime(v));
}

void TlvxDateTimeProperty::SetValue(const QString &Value)
{
    SetFloatValue(Value.isEmpty() ? 0 : StrToDateTime(Value));
}

QString TlvxDateProperty::GetValue() const
{
    const long double v = GetFloatValue();
    return v == 0 ? QString() : DateToStr(TDateTime(v));
}

QString TlvxTimeProperty::GetValue() const
{
    const long double v = GetFloatValue();
    return v == 0 ? QString() : TimeToStr(TDateTime(v));
}
