#pragma once
// Display formats, highlights and the report's styles.
#include "report/model/lvxTypes.h"
#include "report/model/lvxCollections.h"
#include "report/model/lvxFillsFrames.h"
#include "platform/graphics/Graphics.h"
#include <QCollator>
#include <map>
#include <memory>

// ---------------------------------------------------------------------------
// Memo view, display formats, highlights and styles
// ---------------------------------------------------------------------------

class TlvxDrawText;
class TlvxWideStrings;
class TlvxStyles;

enum TlvxFormatKind { fkText, fkNumeric, fkDateTime, fkBoolean };
enum TlvxInteractiveHighlightEvent { ihNone, ihClick, ihEnter, ieLeave };
enum TlvxDuplicateMerge { dmShow, dmHide, dmClear, dmMerge };
enum TlvxUnderlinesTextMode { ulmNone, ulmUnderlinesAll, ulmUnderlinesText, ulmUnderlinesTextAndEmptyLines };
const TEnumInfo &TlvxFormatKindInfo();
const TEnumInfo &TlvxInteractiveHighlightEventInfo();
const TEnumInfo &TlvxDuplicateMergeInfo();
const TEnumInfo &TlvxUnderlinesTextModeInfo();
const TEnumInfo &TlvxHAlignInfo();
const TEnumInfo &TlvxVAlignInfo();

// How a value becomes text: one per expression of a memo.
class TlvxFormat : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxFormat, TCollectionItem)
public:
    explicit TlvxFormat(TCollection *ACollection = nullptr) : TCollectionItem(ACollection) {}
    void Assign(TPersistent *Source) override;

    QString DecimalSeparator, ThousandSeparator, FormatStr;
    TlvxFormatKind Kind = fkText;

private:
    static void Publish(TPublisher<TlvxFormat> &P);
};

class TlvxFormatCollection : public TCollection {
    QUIRAMOR_CLASS(TlvxFormatCollection, TCollection)
public:
    explicit TlvxFormatCollection(TPersistent *AOwner = nullptr);
    TlvxFormat *Items(int Index) const { return static_cast<TlvxFormat *>(TCollection::Items(Index)); }
    TlvxFormat *Add() { return static_cast<TlvxFormat *>(TCollection::Add()); }
};

// A condition with the font, fill, frame and visibility a memo takes while
// it holds.
class TlvxHighlight : public TlvxCollectionItem {
    QUIRAMOR_CLASS(TlvxHighlight, TlvxCollectionItem)
public:
    explicit TlvxHighlight(TCollection *ACollection = nullptr);
    ~TlvxHighlight() override;
    // Everything but Active.
    void Assign(TPersistent *Source) override;
    bool IsUniqueNameStored() const override { return true; }

    bool Active() const { return m_active; }
    void SetActive(bool Value) { m_active = Value; }
    bool ApplyFont() const { return m_applyFont; }
    void SetApplyFont(bool Value) { m_applyFont = Value; }
    bool ApplyFill() const { return m_applyFill; }
    void SetApplyFill(bool Value) { m_applyFill = Value; }
    bool ApplyFrame() const { return m_applyFrame; }
    void SetApplyFrame(bool Value) { m_applyFrame = Value; }
    const QString &Condition() const { return m_condition; }
    void SetCondition(const QString &Value) { m_condition = Value; }
    TFont *Font() const { return m_font.get(); }
    void SetFont(TFont *Value);
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TlvxFrame *Frame() const { return m_frame.get(); }
    void SetFrame(TlvxFrame *Value) { m_frame->Assign(Value); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool Value) { m_visible = Value; }
    TlvxInteractiveHighlightEvent InteractiveType() const { return m_interactiveType; }
    void SetInteractiveType(TlvxInteractiveHighlightEvent Value) { m_interactiveType = Value; }
    // The brush fill's background; clNone for other fills.
    TColor Color() const;
    void SetColor(TColor Value);

private:
    static void Publish(TPublisher<TlvxHighlight> &P);
    bool m_active = false;
    bool m_applyFont = true;
    bool m_applyFill = true;
    bool m_applyFrame = false;
    QString m_condition;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TlvxCustomFill> m_fill;
    std::unique_ptr<TlvxFrame> m_frame;
    bool m_visible = true;
    TlvxInteractiveHighlightEvent m_interactiveType = ihNone;
};

class TlvxHighlightCollection : public TlvxCollection {
    QUIRAMOR_CLASS(TlvxHighlightCollection, TlvxCollection)
public:
    explicit TlvxHighlightCollection(TPersistent *AOwner = nullptr);
    TlvxHighlight *Items(int Index) const { return static_cast<TlvxHighlight *>(TCollection::Items(Index)); }
    TlvxHighlight *Add() { return static_cast<TlvxHighlight *>(TCollection::Add()); }
};

// A named set of font, fill and frame that memos refer to by name.
class TlvxStyleItem : public TlvxCollectionItem {
    QUIRAMOR_CLASS(TlvxStyleItem, TlvxCollectionItem)
public:
    explicit TlvxStyleItem(TCollection *ACollection = nullptr);
    ~TlvxStyleItem() override;
    void Assign(TPersistent *Source) override;
    // "Style" and the smallest number no style of the sheet uses.
    void CreateUniqueName();
    QString InheritedName() const override;

    const QString &Name() const { return m_name; }
    // EDuplicateName ("clDupName") when another style has that name.
    void SetName(const QString &Value);
    void SetIndex(int Value) override;
    TFont *Font() const { return m_font.get(); }
    void SetFont(TFont *Value) { m_font->Assign(Value); }
    TlvxFrame *Frame() const { return m_frame.get(); }
    void SetFrame(TlvxFrame *Value) { m_frame->Assign(Value); }
    TlvxCustomFill *Fill() const { return m_fill.get(); }
    void SetFill(TlvxCustomFill *Value);
    TlvxFillType FillType() const { return lvxGetFillType(m_fill.get()); }
    void SetFillType(TlvxFillType Value);
    TColor Color() const;
    void SetColor(TColor Value);
    bool ApplyFont() const { return m_applyFont; }
    void SetApplyFont(bool Value) { m_applyFont = Value; }
    bool ApplyFill() const { return m_applyFill; }
    void SetApplyFill(bool Value) { m_applyFill = Value; }
    bool ApplyFrame() const { return m_applyFrame; }
    void SetApplyFrame(bool Value) { m_applyFrame = Value; }

private:
    static void Publish(TPublisher<TlvxStyleItem> &P);
    QString m_name;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TlvxFrame> m_frame;
    std::unique_ptr<TlvxCustomFill> m_fill;
    bool m_applyFont = true, m_applyFill = true, m_applyFrame = true;
};

// A report's style sheet; stored in templates and in files of its own
// (root element "style").
class TlvxStyles : public TlvxCollection {
    QUIRAMOR_CLASS(TlvxStyles, TlvxCollection)
public:
    explicit TlvxStyles(TlvxComponent *AReport = nullptr);

    TlvxStyleItem *Items(int Index) const { return static_cast<TlvxStyleItem *>(TCollection::Items(Index)); }
    TlvxStyleItem *Add() { return static_cast<TlvxStyleItem *>(TCollection::Add()); }
    // The first style of that name, any case; nullptr when none.
    TlvxStyleItem *Find(const QString &Name) const;
    void GetList(QStringList &List) const;
    // Every memo of the report takes its style again, or loses a style name
    // the sheet no longer has.
    void Apply();

    void SaveToXMLItem(TlvxXMLItem *Item);
    void LoadFromXMLItem(TlvxXMLItem *Item, bool OldXMLFormat);
    void SaveToStream(TStream *Stream);
    void LoadFromStream(TStream *Stream);
    void SaveToFile(const QString &FileName);
    void LoadFromFile(const QString &FileName);

    const QString &Name() const { return m_name; }
    void SetName(const QString &Value) { m_name = Value; }
    TlvxComponent *Report() const { return m_report; }
    // The index of the names follows the sheet: Item is about to take
    // another name (or to leave), or the order changed.
    void NameLeaving(TCollectionItem *Item);
    void ForgetNames();

protected:
    void Notify(TCollectionItem *Item, TCollectionNotification Action) override;

private:
    QString m_name;
    TlvxComponent *m_report;
    // Each name's first style, by the collation key of the name in lower
    // case, so that Find answers as comparing every name in turn would: a
    // template names a style for each memo, and a search through the sheet
    // for each cost the square of them. The styles from m_indexed on (added
    // or renamed at the end since, as a sheet is read) join when asked.
    struct TKeyLess {
        bool operator()(const QCollatorSortKey &a, const QCollatorSortKey &b) const { return a.compare(b) < 0; }
    };
    mutable std::map<QCollatorSortKey, int, TKeyLess> m_names;
    mutable int m_indexed = 0;
};
