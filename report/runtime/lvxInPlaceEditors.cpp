/*
 * Holds the in-place editors of the report view: clipboard copy and paste for memo and picture
 * views, and a plain-text box laid over a memo to edit it where it stands. Group copy orders the
 * selected objects by position, walks them as a grid and builds tab-separated lines on the
 * clipboard. Group paste reads that text back cell by cell into the objects at matching grid
 * places, handing each cell to the object's own editor manager while the selection is set aside.
 * The text editor opens its box on a mouse up and fills it from the memo. On Ctrl+Enter, Escape,
 * focus loss, finalize or a new click it writes back, but only if the user changed the text.
 * lvxRegisterInPlaceEditors ties each editor to view classes and to preview or designer use.
 */
#include "report/runtime/lvxInPlaceEditors.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxPreviewDesigner.h"

#include "platform/core/Streams.h"
#include "platform/forms/Controls.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Pictures.h"
#include "platform/graphics/Regions.h"
#include "platform/os/Clipboard.h"
#include "report/model/lvxUnicodeUtils.h"

#include <QKeyEvent>
#include <QTextOption>
#include <cmath>
#include <map>

QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceBaseCopyPasteEditor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceMemoCopyPasteEditor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlacePictureCopyPasteEditor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceMemoEditorBase)
QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceTextEditorBase)
QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceMemoEditor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceDataFiledEditor)
QUIRAMOR_IMPLEMENT_CLASS(TlvxInPlaceBandEditor)

namespace {

// The Alt flag within the Shift mask that mouse handlers receive, tested in DoMouseUp.
constexpr quint32 kAltBit = 1u << ssAlt;

// The selection in reading order (top, then left); objects at the same
// place as one already listed are left out.
QList<TlvxComponent *> readingOrder(const TlvxSelectedObjectsList *Selection)
{
    // The map orders entries by the concatenated key string, top first and then left. emplace
    // keeps the first object for a key, which drops later objects at the same place.
    std::map<QString, TlvxComponent *> sorted;
    for (int i = 0; i < Selection->Count(); ++i)
        if (auto *c = dynamic_cast<TlvxComponent *>(Selection->Items(i)))
            sorted.emplace(lvxPositionKey(c->AbsTop()) + lvxPositionKey(c->AbsLeft()), c);
    QList<TlvxComponent *> list;
    for (const auto &entry : sorted)
        list.append(entry.second);
    return list;
}

// The row and column of the grid the last object opened; the next
// object either falls inside them or opens a new row or column.
struct TGridCursor {
    // Absolute design bounds. The row and column are those of the object that last opened them,
    // not the union of all objects in them.
    long double RowTop = 0, RowBottom = 0, ColLeft = 0, ColRight = 0;
    void Row(const TlvxComponent *C)
    {
        RowTop = C->AbsTop();
        RowBottom = C->AbsTop() + C->Height();
        Column(C);
    }
    void Column(const TlvxComponent *C)
    {
        ColLeft = C->AbsLeft();
        ColRight = C->AbsLeft() + C->Width();
    }
    // Half-open ranges: an object whose top equals RowBottom starts a new row, and one whose left
    // equals ColRight starts a new column.
    bool InRow(const TlvxComponent *C) const { return C->AbsTop() >= RowTop && C->AbsTop() < RowBottom; }
    bool InColumn(const TlvxComponent *C) const { return C->AbsLeft() >= ColLeft && C->AbsLeft() < ColRight; }
};

// The selection list is taken away while a group works through its
// objects one by one, and given back on every path.
struct TSelectionAside {
    TlvxInteractiveEventsParams &Params;
    TlvxSelectedObjectsList *Saved;
    // While the list is null, the per-object CopyContent and PasteContent calls see no selection.
    // The memo paste then loads from the stream it is handed, and the picture paste sets only its
    // own object.
    explicit TSelectionAside(TlvxInteractiveEventsParams &P) : Params(P), Saved(P.SelectionList)
    {
        Params.SelectionList = nullptr;
    }
    ~TSelectionAside() { Params.SelectionList = Saved; }
};

void writeUtf16(TStream *Buffer, const QString &Text)
{
    // Raw UTF-16 code units in host order, two bytes per unit, with no byte-order mark and no
    // terminator.
    Buffer->Write(Text.utf16(), qint64(Text.size()) * 2);
}

// Cells of tab-separated text: a cell ends at a tab or at a line feed
// that follows a carriage return (which stays in the cell).
class TCellReader {
public:
    explicit TCellReader(const QString &Text) : m_text(Text) {}
    // True when the cell ended at a tab (more cells on this line).
    bool Next(QString &Cell)
    {
        // A line feed ends a cell only after a carriage return, so a bare line feed stays inside
        // the cell.
        const qsizetype n = m_text.size();
        qsizetype i = m_pos;
        while (i < n && m_text[i] != QLatin1Char('\t') &&
               !(m_text[i] == QLatin1Char('\n') && i > 0 && m_text[i - 1] == QLatin1Char('\r')))
            ++i;
        // Example: for a\tb\r\nc the calls give a (true), b\r (false), then c (false). Past the
        // end they give an empty cell and false.
        Cell = m_text.mid(m_pos, i - m_pos);
        const bool tab = i < n && m_text[i] == QLatin1Char('\t');
        // The separator is consumed, and the position never passes the end, so reading on at the
        // end keeps returning an empty cell.
        m_pos = std::min(n, i + 1);
        return tab;
    }
    // Past the end of the current line, tabs and all.
    void SkipLine()
    {
        const qsizetype n = m_text.size();
        qsizetype i = m_pos;
        while (i < n && !(m_text[i] == QLatin1Char('\n') && i > 0 && m_text[i - 1] == QLatin1Char('\r')))
            ++i;
        m_pos = std::min(n, i + 1);
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

bool groupWork(const TlvxInteractiveEventsParams &EventParams)
{
    // Group work needs more than one selected object and an editors list; otherwise the base
    // editor handles the single object.
    return EventParams.SelectionList && EventParams.SelectionList->Count() > 1 && EventParams.EditorsList;
}

bool editableInPreview(const TlvxComponent *C, const TlvxInteractiveEventsParams &EventParams)
{
    // Both the object's own restriction and the host's edit restriction must allow editing.
    return !C->Restrictions().Contains(rfDontEditInPreview) && !EventParams.EditRestricted;
}

} // namespace

// ----------------------------------------------------------------- group copy and paste

void TlvxInPlaceBaseCopyPasteEditor::CopyGoupContent(TlvxComponent *CopyFrom,
                                                     TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                                                     TlvxCopyPasteType CopyAs)
{
    if (!groupWork(EventParams)) {
        TlvxInPlaceEditor::CopyGoupContent(CopyFrom, EventParams, Buffer, CopyAs);
        return;
    }
    // Ordered before the selection is set aside. An empty result returns at once, and aside's
    // destructor still restores the list.
    const QList<TlvxComponent *> objects = readingOrder(EventParams.SelectionList);
    TSelectionAside aside(EventParams);
    if (objects.isEmpty())
        return;
    TlvxComponentEditorsList *list = EventParams.EditorsList;
    TMemoryStream text;
    TlvxComponent *first = objects.first();
    // The manager lookup is reused while consecutive objects have the same class, and repeated
    // only when the class changes.
    TlvxComponentEditorsManager *editors = list->FindEditors(first);
    TGridCursor grid;
    grid.Row(first);
    if (editors)
        editors->CopyContent(first, EventParams, &text, cptText);
    // Separators: an object outside the current row ends the line with CRLF, and one in the row
    // but outside the column adds a tab. One inside both is appended to the same cell with no
    // separator.
    for (qsizetype i = 1; i < objects.size(); ++i) {
        TlvxComponent *c = objects[i];
        if (c->ClassType() != objects[i - 1]->ClassType())
            editors = list->FindEditors(c);
        if (!grid.InRow(c)) {
            grid.Row(c);
            writeUtf16(&text, QStringLiteral("\r\n"));
        } else if (!grid.InColumn(c)) {
            grid.Column(c);
            writeUtf16(&text, QStringLiteral("\t"));
        }
        if (editors)
            editors->CopyContent(c, EventParams, &text, cptText);
    }
    // The stream holds UTF-16 units, so half its byte count is the character count; the joined
    // text goes straight to the clipboard.
    const QByteArray bytes = text.Bytes();
    SetClipboardText(QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2));
}

void TlvxInPlaceBaseCopyPasteEditor::PasteGoupContent(TlvxComponent *PasteTo,
                                                      TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                                                      TlvxCopyPasteType PasteAs)
{
    if (!groupWork(EventParams)) {
        TlvxInPlaceEditor::PasteGoupContent(PasteTo, EventParams, Buffer, PasteAs);
        return;
    }
    const QList<TlvxComponent *> objects = readingOrder(EventParams.SelectionList);
    TSelectionAside aside(EventParams);
    if (objects.isEmpty())
        return;
    TlvxComponentEditorsList *list = EventParams.EditorsList;
    // The clipboard text is read once, then split by the cell reader as the grid walk asks for
    // cells.
    TCellReader cells(ClipboardText());
    TMemoryStream buffer;
    // Through the object's own manager, which refuses objects that may not
    // be edited in the preview and restricted hosts, object by object.
    auto paste = [&](TlvxComponent *C, TlvxComponentEditorsManager *Editors, const QString &Cell) {
        if (!Editors)
            return;
        writeUtf16(&buffer, QString(QChar(0xFEFF)) + Cell);
        Editors->PasteContent(C, EventParams, &buffer, cptText);
        buffer.Clear();
    };
    TlvxComponent *first = objects.first();
    TlvxComponentEditorsManager *editors = list->FindEditors(first);
    TGridCursor grid;
    grid.Row(first);
    QString cell;
    // lastTab records whether the last cell read ended at a tab, that is, whether its line still
    // has cells.
    bool lastTab = cells.Next(cell);
    paste(first, editors, cell);
    for (qsizetype i = 1; i < objects.size(); ++i) {
        TlvxComponent *c = objects[i];
        if (c->ClassType() != objects[i - 1]->ClassType())
            editors = list->FindEditors(c);
        cell.clear();
        // A new column in the same row takes the next cell only if the line has one left. An
        // object in the same cell as the previous one gets nothing.
        if (grid.InRow(c)) {
            if (!grid.InColumn(c)) {
                grid.Column(c);
                if (lastTab)
                    lastTab = cells.Next(cell);
            }
        } else {
            grid.Row(c);
            if (lastTab)
                cells.SkipLine();
            lastTab = cells.Next(cell);
        }
        // An empty cell leaves the object unchanged rather than clearing it.
        if (!cell.isEmpty())
            paste(c, editors, cell);
    }
}

// ----------------------------------------------------------------- memo clipboard editor

void TlvxInPlaceMemoCopyPasteEditor::CopyContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &,
                                                 TStream *Buffer, TlvxCopyPasteType CopyAs)
{
    // Only text is copied; other copy types and non-memo objects copy nothing.
    auto *memo = dynamic_cast<TlvxCustomMemoView *>(CopyFrom);
    if (!memo || CopyAs != cptText)
        return;
    // A single copy puts the whole text on the clipboard. Group copy joins the lines with spaces
    // so the memo stays one cell and its line breaks don't start new rows.
    if (!Buffer) {
        SetClipboardText(memo->Text());
        return;
    }
    TlvxWideStrings *lines = memo->Lines();
    QStringList parts;
    for (int i = 0; i < lines->Count(); ++i)
        parts.append(lines->Get(i));
    writeUtf16(Buffer, parts.join(QLatin1Char(' ')));
}

void TlvxInPlaceMemoCopyPasteEditor::PasteContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                                                  TStream *Buffer, TlvxCopyPasteType)
{
    auto *memo = dynamic_cast<TlvxCustomMemoView *>(PasteTo);
    if (!memo)
        return;
    // A direct paste, or any paste while a selection is present, takes the clipboard text. Group
    // paste, which sets the selection aside, loads the cell stream from its start.
    if (!Buffer || EventParams.SelectionList) {
        memo->SetText(ClipboardText());
    } else {
        Buffer->SetPosition(0);
        memo->Lines()->LoadFromStream(Buffer);
    }
    EventParams.Refresh = true;
    EventParams.Modified = true;
}

bool TlvxInPlaceMemoCopyPasteEditor::IsPasteAvailable(TlvxComponent *, TlvxInteractiveEventsParams &,
                                                      TlvxCopyPasteType)
{
    return ClipboardHasText();
}

// ----------------------------------------------------------------- picture clipboard editor

void TlvxInPlacePictureCopyPasteEditor::CopyContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &,
                                                    TStream *, TlvxCopyPasteType)
{
    // The picture goes to the clipboard whatever copy type or stream is asked for.
    if (auto *picture = dynamic_cast<TlvxPictureView *>(CopyFrom))
        SetClipboardPicture(picture->Picture());
}

void TlvxInPlacePictureCopyPasteEditor::PasteContent(TlvxComponent *PasteTo,
                                                     TlvxInteractiveEventsParams &EventParams, TStream *,
                                                     TlvxCopyPasteType)
{
    auto *target = dynamic_cast<TlvxPictureView *>(PasteTo);
    if (!target)
        return;
    // Read once; nothing readable on the clipboard changes nothing.
    TPicture picture;
    if (!ClipboardPicture(&picture))
        return;
    // With several objects selected, every selected picture view that may be edited in the preview
    // gets the picture, and the target does only if it is selected. A single paste sets the target
    // without that check.
    TlvxSelectedObjectsList *selection = EventParams.SelectionList;
    if (selection && selection->Count() > 1) {
        for (int i = 0; i < selection->Count(); ++i)
            if (auto *view = dynamic_cast<TlvxPictureView *>(selection->Items(i)))
                if (editableInPreview(view, EventParams))
                    view->SetPicture(&picture);
    } else {
        target->SetPicture(&picture);
    }
    EventParams.Refresh = true;
    EventParams.Modified = true;
}

bool TlvxInPlacePictureCopyPasteEditor::IsPasteAvailable(TlvxComponent *, TlvxInteractiveEventsParams &,
                                                         TlvxCopyPasteType)
{
    return ClipboardHasPicture();
}

// ----------------------------------------------------------------- text box

TlvxInPlaceTextBox::TlvxInPlaceTextBox(QWidget *Parent) : QTextEdit(Parent)
{
    // Plain text only, so pasted formatting never reaches the memo.
    setAcceptRichText(false);
}

TlvxInPlaceTextBox::~TlvxInPlaceTextBox()
{
    // Going away (with its parent or its editor): nothing is finished.
    OnFinish = nullptr;
}

void TlvxInPlaceTextBox::keyPressEvent(QKeyEvent *Event)
{
    // Ctrl+Enter finishes and keeps the edit. Escape clears the modified flag first, so the finish
    // finds nothing to save and the memo stays as it was.
    Guarded([&] {
        const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
        if (enter && (Event->modifiers() & Qt::ControlModifier)) {
            if (OnFinish)
                OnFinish();
            return;
        }
        if (Event->key() == Qt::Key_Escape) {
            document()->setModified(false);
            if (OnFinish)
                OnFinish();
            return;
        }
        QTextEdit::keyPressEvent(Event);
    });
}

void TlvxInPlaceTextBox::focusOutEvent(QFocusEvent *Event)
{
    Guarded([&] {
        QTextEdit::focusOutEvent(Event);
        // Only a visible box finishes, so focus lost because the box was hidden does not finish a
        // second time.
        if (OnFinish && isVisible())
            OnFinish();
    });
}

// ----------------------------------------------------------------- text editors

TlvxInPlaceMemoEditorBase::TlvxInPlaceMemoEditorBase(TClass aClassRef, QWidget *aOwner)
    : TlvxInPlaceEditor(aClassRef, aOwner)
{
}

TlvxInPlaceMemoEditorBase::~TlvxInPlaceMemoEditorBase()
{
    delete FInPlaceMemo.data();
}

void TlvxInPlaceMemoEditorBase::InitTextBox()
{
    // Does nothing when the subclass made no box.
    if (!FInPlaceMemo)
        return;
    FInPlaceMemo->hide();
    FInPlaceMemo->setLineWrapMode(QTextEdit::NoWrap);
    // Every finish of the box, by key or by focus loss, goes through EditInPlaceDone.
    FInPlaceMemo->OnFinish = [this] { EditInPlaceDone(); };
    FInPlaceMemo->setParent(FOwner);
    FInPlaceMemo->hide();
}

void TlvxInPlaceMemoEditorBase::EditInPlace(TObject *, const TRect &)
{
    if (!FInPlaceMemo || !FComponent)
        return;
    // The box covers the object's scaled design rectangle plus the view offset, one unit wider and
    // taller before rounding. Example: left 10, width 50, scale 2 and offset 5 give left 25 and
    // right round(121) + 5 = 126.
    const long double left = FComponent->AbsLeft(), top = FComponent->AbsTop();
    const int ox = RoundPx(FOffsetX), oy = RoundPx(FOffsetY);
    const TRect r(RoundPx(left * FScale) + ox, RoundPx(top * FScale) + oy,
                  RoundPx((left + FComponent->Width()) * FScale + 1) + ox,
                  RoundPx((top + FComponent->Height()) * FScale + 1) + oy);
    FInPlaceMemo->setGeometry(r.ToQRect());
    LoadEditor();
    // The background is the view's colour, or white when it has none or is not a view.
    TColor colour = clNone;
    if (auto *view = dynamic_cast<TlvxView *>(FComponent))
        colour = view->Color();
    QPalette palette = FInPlaceMemo->palette();
    palette.setColor(QPalette::Base, colour == clNone ? QColor(Qt::white) : ColorToQColor(colour));
    FInPlaceMemo->setPalette(palette);
    FInPlaceMemo->setFrameStyle(QFrame::NoFrame);
    FInPlaceMemo->show();
    FInPlaceMemo->setFocus();
    FInPlaceMemo->selectAll();
    // Cleared so that the result reports only saves made in this session.
    FEdited = false;
}

bool TlvxInPlaceMemoEditorBase::EditInPlaceDone()
{
    // m_finishing stops re-entry: hiding the box can move focus, and the focus handler would call
    // back here.
    if (!FInPlaceMemo || m_finishing)
        return FEdited;
    m_finishing = true;
    // Saves only when the user changed the text and the object is still there. The flag is then
    // reset so a later finish does not save twice.
    if (FInPlaceMemo->document()->isModified() && FComponent) {
        SaveEditor();
        DoFinishInPlace(FComponent, true, true);
        FInPlaceMemo->document()->setModified(false);
        FEdited = true;
    }
    FInPlaceMemo->hide();
    m_finishing = false;
    return FEdited;
}

bool TlvxInPlaceMemoEditorBase::DoMouseUp(int X, int Y, int Button, quint32 Shift,
                                          TlvxInteractiveEventsParams &EventParams)
{
    const bool result = TlvxInPlaceEditor::DoMouseUp(X, Y, Button, Shift, EventParams);
    // The caller's finish callback is kept for the save, and any open edit is finished before a
    // new one may start.
    FOnFinishInPlace = EventParams.OnFinish;
    EditInPlaceDone();
    // A preview Alt-click opens the box only on an object that allows preview editing; text edit
    // mode opens it on any click.
    const bool altClick = EventParams.EventSender == esPreview && (Shift & kAltBit) && FComponent &&
                          !FComponent->Restrictions().Contains(rfDontEditInPreview);
    if (EventParams.EditMode == dtText || altClick)
        EditInPlace(EventParams.Sender, TRect());
    return result;
}

bool TlvxInPlaceMemoEditorBase::DoMouseWheel(quint32, int, const QPoint &, TlvxInteractiveEventsParams &)
{
    // True only while the box is shown.
    return FInPlaceMemo && FInPlaceMemo->isVisible();
}

void TlvxInPlaceMemoEditorBase::FinalizeUI(TlvxInteractiveEventsParams &EventParams)
{
    TlvxInPlaceEditor::FinalizeUI(EventParams);
    // EditInPlaceDone runs first, so a pending edit is saved even when a refresh is already asked
    // for.
    EventParams.Refresh = EditInPlaceDone() || EventParams.Refresh;
}

void TlvxInPlaceMemoEditorBase::ComponentGone()
{
    // The object is gone: its edit cannot be written anywhere.
    if (FInPlaceMemo) {
        FInPlaceMemo->document()->setModified(false);
        FInPlaceMemo->hide();
    }
}

TlvxInPlaceTextEditorBase::TlvxInPlaceTextEditorBase(TClass aClassRef, QWidget *aOwner)
    : TlvxInPlaceMemoEditorBase(aClassRef, aOwner)
{
    // The box is made before InitTextBox, which needs it to wire the finish callback and set its
    // parent.
    CreateTextBox();
    InitTextBox();
}

void TlvxInPlaceTextEditorBase::CreateTextBox()
{
    FInPlaceMemo = new TlvxInPlaceTextBox();
}

void TlvxInPlaceMemoEditor::LoadEditor()
{
    auto *memo = dynamic_cast<TlvxCustomMemoView *>(FComponent);
    if (!memo || !FInPlaceMemo)
        return;
    // Wrapping follows the memo's word-wrap setting.
    FInPlaceMemo->setLineWrapMode(memo->WordWrap() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    Qt::Alignment align = Qt::AlignLeft;
    switch (memo->HAlign()) {
    case haLeft: align = Qt::AlignLeft; break;
    case haRight: align = Qt::AlignRight; break;
    case haCenter:
    case haBlock: align = Qt::AlignHCenter; break;
    }
    QString text = memo->Text();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(2);
    FInPlaceMemo->setPlainText(text);
    QTextOption option = FInPlaceMemo->document()->defaultTextOption();
    option.setAlignment(align);
    FInPlaceMemo->document()->setDefaultTextOption(option);
    const TFont *font = memo->Font();
    QFont qfont(font->Name());
    // The font height is in design units: it is scaled to pixels, made positive and kept at least
    // 1.
    qfont.setPixelSize(std::max(1, std::abs(RoundPx(font->Height() * FScale))));
    qfont.setBold(font->Style().Contains(fsBold));
    qfont.setItalic(font->Style().Contains(fsItalic));
    qfont.setUnderline(font->Style().Contains(fsUnderline));
    qfont.setStrikeOut(font->Style().Contains(fsStrikeOut));
    FInPlaceMemo->setFont(qfont);
    // Loading counts as no edit, so only the user's typing sets the flag that EditInPlaceDone
    // saves on.
    FInPlaceMemo->document()->setModified(false);
}

void TlvxInPlaceMemoEditor::SaveEditor()
{
    if (auto *memo = dynamic_cast<TlvxCustomMemoView *>(FComponent))
        memo->SetText(FInPlaceMemo->toPlainText());
}

// ----------------------------------------------------------------- registrations

void lvxRegisterInPlaceEditors()
{
    // Memo views get three editors and picture views two. Clipboard copy and paste and the memo
    // text box work in both preview and designer, and the data-field editor in the designer only.
    // Master data bands get the band editor in the designer.
    TlvxComponentEditorsClasses *registry = lvxComponentEditors();
    const TlvxComponentEditorVisibility both{evPreview, evDesigner}, designer{evDesigner};
    registry->Register(TlvxMemoView::StaticClass(), {lvxInPlaceEditorClass<TlvxInPlaceMemoCopyPasteEditor>()}, {both});
    registry->Register(TlvxPictureView::StaticClass(), {lvxInPlaceEditorClass<TlvxInPlacePictureCopyPasteEditor>()},
                       {both});
    registry->Register(TlvxMemoView::StaticClass(), {lvxInPlaceEditorClass<TlvxInPlaceDataFiledEditor>()}, {designer});
    registry->Register(TlvxMemoView::StaticClass(), {lvxInPlaceEditorClass<TlvxInPlaceMemoEditor>()}, {both});
    registry->Register(TlvxPictureView::StaticClass(), {lvxInPlaceEditorClass<TlvxInPlaceDataFiledEditor>()},
                       {designer});
    registry->Register(TlvxMasterData::StaticClass(), {lvxInPlaceEditorClass<TlvxInPlaceBandEditor>()}, {designer});
}
