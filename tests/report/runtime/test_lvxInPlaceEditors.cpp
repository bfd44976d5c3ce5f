/*
 * Tests the preview's in-place editors and the page settings form. The InPlaceEditors fixture
 * registers the editors afresh and builds the preview's editor instances over an 800 by 600
 * workspace. It fills one event-params record that every call passes along. Copy and paste go
 * through the editors manager found for the object acted on, and that manager also reads the
 * selection in params, so a group of memos copies and pastes as a grid of tab- and line-separated
 * text laid out by position. The PageSettings fixture installs one virtual printer whose papers
 * carry readable names and gives the form a portrait page with known margins, while UseUnits
 * writes the ini file that picks the unit shown.
 */
#include "report/runtime/lvxInPlaceEditors.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxReport.h"
#include "report/runtime/lvxPageSettings.h"

#include "platform/core/SysUtils.h"
#include "platform/forms/Controls.h"
#include "platform/graphics/Pictures.h"
#include "platform/os/Clipboard.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/runtime/lvxPrinter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The preview's editors over a workspace, as the preview control holds them.
class InPlaceEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Freeing first drops registrations left by earlier tests, so the lists built below hold
        // only what lvxRegisterInPlaceEditors adds.
        lvxFreeComponentEditors();
        lvxRegisterInPlaceEditors();
        workspace.resize(800, 600);
        // The fixture owns the instances list, and TearDown resets it before it frees the
        // registrations the list was built from.
        list.reset(lvxComponentEditors()->CreateEditorsInstances(evPreview, &workspace));
        params.EditorsList = list.get();
        params.EventSender = esPreview;
        // An empty clipboard keeps paste unavailable until a test puts something on it.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // The selection points at the memos, so it is emptied before they are destroyed.
        selection.Clear();
        memos.clear();
        list.reset();
        lvxFreeComponentEditors();
    }
    // Makes a memo owned by the fixture, named Memo1, Memo2 and so on in order of creation, at L,T
    // and W by H (50 by 20 by default), so neighbours at steps of 50 and 20 tile a grid.
    TlvxMemoView *Memo(const QString &Text, long double L, long double T, long double W = 50, long double H = 20)
    {
        memos.push_back(std::make_unique<TlvxMemoView>());
        TlvxMemoView *m = memos.back().get();
        m->SetName(QStringLiteral("Memo%1").arg(memos.size()));
        m->SetBounds(L, T, W, H);
        m->SetText(Text);
        return m;
    }
    // The first line of the memo, or an empty string for a memo with no lines; pasted text is
    // compared this way because the stored text carries a trailing line break.
    QString Line(TlvxMemoView *M) const { return M->Lines()->Count() ? M->Lines()->Get(0) : QString(); }
    // Copy and Paste go through the manager found for First, the object acted on; with a selection
    // in params the manager works on the whole selection.
    void Copy(TlvxComponent *First)
    {
        list->FindEditors(First)->CopyContent(First, params, nullptr, cptDefault);
    }
    void Paste(TlvxComponent *First)
    {
        list->FindEditors(First)->PasteContent(First, params, nullptr, cptDefault);
    }

    QWidget workspace;
    std::unique_ptr<TlvxComponentEditorsList> list;
    std::vector<std::unique_ptr<TlvxMemoView>> memos;
    TlvxSelectedObjectsList selection;
    TlvxInteractiveEventsParams params;
};

} // namespace

TEST_F(InPlaceEditors, RegistrationsGiveThePreviewTheirEditorsInOrder)
{
    TlvxMemoView memo;
    TlvxPictureView picture;
    TlvxMasterData band;
    // FindEditors gives null for a class with no registered editor, as the band below shows.
    ASSERT_TRUE(list->FindEditors(&memo));
    QStringList names;
    // The editors come in registration order: the copy-paste editor first, the text editor second,
    // and later tests reach the text editor at index 1.
    for (TlvxInPlaceEditor *e : list->FindEditors(&memo)->FEditorsGlasses)
        names << e->ClassName();
    EXPECT_EQ(names, QStringList({"TlvxInPlaceMemoCopyPasteEditor", "TlvxInPlaceMemoEditor"}));
    ASSERT_TRUE(list->FindEditors(&picture));
    EXPECT_EQ(list->FindEditors(&picture)->FEditorsGlasses.first()->ClassName(), "TlvxInPlacePictureCopyPasteEditor");
    EXPECT_EQ(list->FindEditors(&band), nullptr);
}

TEST_F(InPlaceEditors, GroupCopyWritesAGridOfText)
{
    // The memos are made and selected out of order. The copy sorts them by top, then by left: A, B
    // and C share top 0 at lefts 0, 50 and 100, and D and E share top 20.
    TlvxMemoView *c = Memo("C", 100, 0);
    TlvxMemoView *a = Memo("A", 0, 0);
    TlvxMemoView *e = Memo("E", 50, 20);
    TlvxMemoView *d = Memo("D", 0, 20);
    TlvxMemoView *b = Memo("B", 50, 0);
    for (TlvxMemoView *m : {c, a, e, d, b})
        selection.Add(m);
    params.SelectionList = &selection;
    // The copy is started from c, not from the top-left memo; which selected memo is acted on does
    // not change the grid.
    Copy(c);
    EXPECT_EQ(ClipboardText(), QStringLiteral("A\tB\tC\r\nD\tE"));
    EXPECT_EQ(params.SelectionList, &selection); // given back

    // Multi-line memos are flattened with blanks.
    a->SetText("um\r\ndois");
    Copy(c);
    EXPECT_EQ(ClipboardText(), QStringLiteral("um dois\tB\tC\r\nD\tE"));
}

TEST_F(InPlaceEditors, GroupPasteFillsTheGridInReadingOrder)
{
    // Each case restricts the fourth memo or the host, pastes two lines of three cells onto a 2 by
    // 2 selection, and lists each memo's first line in reading order.
    struct Case {
        const char *what;
        TlvxRestrictions restrictFourth;
        bool hostRestricted;
        QStringList want;
    } cases[] = {
        {"surplus cells of a line are dropped", {}, false, {"a", "b", "d", "e"}},
        {"an object not editable in the preview keeps its text", {rfDontEditInPreview}, false, {"a", "b", "d", "x4"}},
        {"a host that forbids editing changes nothing", {}, true, {"x1", "x2", "x3", "x4"}},
    };
    for (const Case &c : cases) {
        selection.Clear();
        memos.clear();
        // grid holds the memos in reading order: x1 and x2 on top, x3 and x4 below.
        QList<TlvxMemoView *> grid = {Memo("x1", 0, 0), Memo("x2", 50, 0), Memo("x3", 0, 20), Memo("x4", 50, 20)};
        grid[3]->SetRestrictions(c.restrictFourth);
        // Selected in reverse, so the paste cannot rely on the selection order.
        for (qsizetype i = grid.size() - 1; i >= 0; --i)
            selection.Add(grid[i]);
        params.SelectionList = &selection;
        params.EditRestricted = c.hostRestricted;
        // Trace for the first case: line one gives a and b to x1 and x2 and drops c; line two
        // gives d and e to x3 and x4 and drops f.
        SetClipboardText(QStringLiteral("a\tb\tc\r\nd\te\tf"));
        // The paste is started from grid[2], the lower-left memo, and still fills from the top
        // left.
        Paste(grid[2]);
        QStringList got;
        for (TlvxMemoView *m : grid)
            got << Line(m);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST_F(InPlaceEditors, GroupPasteWithFewerCellsLeavesTheRest)
{
    QList<TlvxMemoView *> row = {Memo("x1", 0, 0), Memo("x2", 50, 0), Memo("x3", 100, 0)};
    for (TlvxMemoView *m : row)
        selection.Add(m);
    params.SelectionList = &selection;
    // One cell for a row of three: only the first memo in reading order changes.
    SetClipboardText(QStringLiteral("só"));
    Paste(row[0]);
    EXPECT_EQ(Line(row[0]), QStringLiteral("só"));
    EXPECT_EQ(Line(row[1]), QStringLiteral("x2"));
    EXPECT_EQ(Line(row[2]), QStringLiteral("x3"));
}

TEST_F(InPlaceEditors, MemoTextThroughTheClipboard)
{
    TlvxMemoView *from = Memo("linha 1\r\nlinha 2", 0, 0);
    TlvxMemoView *to = Memo("antes", 0, 40);
    selection.Add(from);
    params.SelectionList = &selection;
    Copy(from);
    // A single selected memo copies its whole text, line breaks included.
    EXPECT_EQ(ClipboardText(), from->Text());
    TlvxComponentEditorsManager *editors = list->FindEditors(to);
    EXPECT_TRUE(editors->IsPasteAvailable(to, params, cptDefault));
    SetClipboardText(QStringLiteral("ação"));
    // Paste into a memo stores the text with a trailing CR LF and sets Refresh and Modified in
    // params.
    editors->PasteContent(to, params, nullptr, cptDefault);
    EXPECT_EQ(to->Text(), QStringLiteral("ação\r\n"));
    EXPECT_TRUE(params.Refresh && params.Modified);

    QGuiApplication::clipboard()->clear();
    // Paste availability follows the clipboard: once it is cleared, none is offered.
    EXPECT_FALSE(editors->IsPasteAvailable(to, params, cptDefault));
    // A restricted object offers no paste and copies nothing.
    SetClipboardText(QStringLiteral("x"));
    from->SetRestrictions(TlvxRestrictions{rfDontEditInPreview});
    EXPECT_FALSE(list->FindEditors(from)->IsPasteAvailable(from, params, cptDefault));
    Copy(from);
    // The clipboard still holds x, which shows the restricted memo wrote nothing.
    EXPECT_EQ(ClipboardText(), QStringLiteral("x"));
}

TEST_F(InPlaceEditors, PicturesThroughTheClipboard)
{
    TlvxPictureView from, to, other, locked;
    // A 4 by 3 bitmap; the pasted picture is checked by its size alone.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    TBitmap bitmap;
    bitmap.SetImage(image);
    from.Picture()->SetGraphic(&bitmap);
    TlvxComponentEditorsManager *editors = list->FindEditors(&from);
    // SetUp cleared the clipboard, so before any copy there is nothing to paste.
    EXPECT_FALSE(editors->IsPasteAvailable(&to, params, cptDefault));
    editors->CopyContent(&from, params, nullptr, cptDefault);
    EXPECT_TRUE(editors->IsPasteAvailable(&to, params, cptDefault));
    editors->PasteContent(&to, params, nullptr, cptDefault);
    ASSERT_TRUE(to.Picture()->Graphic());
    EXPECT_EQ(to.Picture()->Width(), 4);
    EXPECT_EQ(to.Picture()->Height(), 3);
    EXPECT_TRUE(params.Refresh && params.Modified);

    // Into a selection: every picture that may be edited takes it.
    locked.SetRestrictions(TlvxRestrictions{rfDontEditInPreview});
    selection.Add(&other);
    selection.Add(&locked);
    params.SelectionList = &selection;
    // The paste reaches every selected picture; locked is skipped for its rfDontEditInPreview
    // restriction and keeps width 0.
    editors->PasteContent(&other, params, nullptr, cptDefault);
    EXPECT_EQ(other.Picture()->Width(), 4);
    EXPECT_EQ(locked.Picture()->Width(), 0);
    selection.Clear();

    // Text on the clipboard is no picture: the target stays as it was.
    SetClipboardText(QStringLiteral("texto"));
    params.SelectionList = nullptr;
    // Modified is reset, so a false value afterwards shows this paste changed nothing.
    params.Modified = false;
    TlvxPictureView empty;
    editors->PasteContent(&empty, params, nullptr, cptDefault);
    EXPECT_EQ(empty.Picture()->Graphic(), nullptr);
    EXPECT_FALSE(params.Modified);
}

namespace {

// Delivers a key press to W at once, without going through the event queue.
void key(QWidget *W, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(W, &press);
}

// Inserts Text at the box's cursor as typing would, with no key events.
void type(QTextEdit *Box, const QString &Text)
{
    QTextCursor cursor = Box->textCursor();
    cursor.insertText(Text);
}

} // namespace

TEST_F(InPlaceEditors, MemoTextEditorOverTheMemo)
{
    workspace.show();
    TlvxMemoView *memo = Memo("linha\r\n", 10, 20, 100, 30);
    int finished = 0;
    // Counts the edits that end with a write; each must come from the memo with both Refresh and
    // Modified set.
    params.OnFinish = [&](TObject *Sender, bool Refresh, bool Modified) {
        EXPECT_EQ(Sender, memo);
        EXPECT_TRUE(Refresh && Modified);
        ++finished;
    };
    // Offset 5,7 and scale 2 place the box: the memo at 10,20 maps to 10*2+5=25 and 20*2+7=47, and
    // its 100 by 30 gives 201 by 61, one more than the scaled 200 and 60.
    params.OffsetX = 5;
    params.OffsetY = 7;
    params.Scale = 2;
    // Index 1 is the text editor, which comes after the copy-paste editor.
    auto *editor = static_cast<TlvxInPlaceMemoEditor *>(list->FindEditors(memo)->FEditorsGlasses[1]);
    QTextEdit *box = editor->InPlaceMemo();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), &workspace);
    // Alt is passed as the ssAlt bit of the shift-state word.
    const quint32 alt = 1u << ssAlt;

    // A plain click opens nothing.
    memo->MouseUp(20, 30, mbLeft, 0, params);
    EXPECT_TRUE(box->isHidden());

    // Alt+click opens the box over the memo at the page's offset and scale,
    // without the memo's trailing line break.
    memo->MouseUp(20, 30, mbLeft, alt, params);
    ASSERT_FALSE(box->isHidden());
    EXPECT_EQ(box->geometry(), QRect(25, 47, 201, 61));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("linha"));
    // While the box is open, a wheel event over the memo is taken by the editor.
    bool handled = memo->MouseWheel(0, 120, QPoint(20, 30), params);
    EXPECT_TRUE(handled);

    // Esc drops the typing.
    type(box, QStringLiteral("outra"));
    // Escape hides the box without writing back or calling OnFinish.
    key(box, Qt::Key_Escape);
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(memo->Text(), QStringLiteral("linha\r\n"));
    EXPECT_EQ(finished, 0);

    // Ctrl+Enter writes it back and reports the change once.
    memo->MouseUp(20, 30, mbLeft, alt, params);
    type(box, QStringLiteral("nova"));
    // Ctrl+Return commits: the memo gets the typed text plus CR LF, and OnFinish runs once.
    key(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(memo->Text(), QStringLiteral("nova\r\n"));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(editor->Edited());

    // The text tool opens it without Alt; the next mouse-up elsewhere
    // finishes the edit.
    params.EditMode = dtText;
    memo->MouseUp(20, 30, mbLeft, 0, params);
    ASSERT_FALSE(box->isHidden());
    type(box, QStringLiteral("terceira"));
    TlvxMemoView *other = Memo("outro", 300, 300);
    params.EditMode = dtSelect;
    // A mouse-up on another memo in select mode commits the open edit to the first memo.
    other->MouseUp(310, 310, mbLeft, 0, params);
    EXPECT_EQ(memo->Text(), QStringLiteral("terceira\r\n"));
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(box->isHidden());
}

TEST_F(InPlaceEditors, RestrictedMemoOpensNoTextBox)
{
    workspace.show();
    TlvxMemoView *memo = Memo("fixo", 10, 20, 100, 30);
    memo->SetRestrictions(TlvxRestrictions{rfDontEditInPreview});
    auto *editor = static_cast<TlvxInPlaceMemoEditor *>(list->FindEditors(memo)->FEditorsGlasses[1]);
    // Alt+click on a memo restricted with rfDontEditInPreview leaves the box hidden.
    memo->MouseUp(20, 30, mbLeft, 1u << ssAlt, params);
    EXPECT_TRUE(editor->InPlaceMemo()->isHidden());
    // Even when the editor is reached directly.
    editor->SetComponent(memo);
    // DoMouseUp on the editor skips the memo's own dispatch, and the box still stays hidden.
    editor->DoMouseUp(20, 30, mbLeft, 1u << ssAlt, params);
    EXPECT_TRUE(editor->InPlaceMemo()->isHidden());
}

TEST_F(InPlaceEditors, AnEditOfAFreedMemoIsDropped)
{
    workspace.show();
    auto memo = std::make_unique<TlvxMemoView>();
    memo->SetBounds(0, 0, 50, 20);
    memo->SetText("a");
    params.Scale = 1;
    // Scale 1 and zero offsets put the box straight over the memo.
    memo->MouseUp(5, 5, mbLeft, 1u << ssAlt, params);
    auto *editor = static_cast<TlvxInPlaceMemoEditor *>(list->FindEditors(memo.get())->FEditorsGlasses[1]);
    ASSERT_FALSE(editor->InPlaceMemo()->isHidden());
    type(editor->InPlaceMemo(), QStringLiteral("b"));
    // Freeing the memo while its edit is open hides the box, and EditInPlaceDone reports no edit
    // written.
    memo.reset();
    EXPECT_TRUE(editor->InPlaceMemo()->isHidden());
    EXPECT_FALSE(editor->EditInPlaceDone());
}

// ----------------------------------------------------------------- page settings

namespace {

// The table's papers (the custom size among them) under names.
class TNamedPrinter : public TlvxVirtualPrinter {
public:
    using TlvxVirtualPrinter::TlvxVirtualPrinter;
    // Names each paper of the virtual printer: id 256, the custom size, becomes Personalizado and
    // the others become Papel followed by their id, so the tests find entries in the size box by
    // text.
    void Init() override
    {
        TlvxVirtualPrinter::Init();
        for (qsizetype i = 0; i < FPapers.size(); ++i)
            FPapers[i] = FPaperIds[i] == 256 ? QStringLiteral("Personalizado")
                                             : QStringLiteral("Papel %1").arg(FPaperIds[i]);
    }
};

class PageSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installed printers are replaced by one virtual printer that is also the default;
        // TearDown sets the list back to null.
        TlvxPrinterSource source;
        source.Enumerate = [] {
            std::vector<std::unique_ptr<TlvxCustomPrinter>> list;
            list.push_back(std::make_unique<TNamedPrinter>(QStringLiteral("virtual"), QString()));
            return list;
        };
        source.DefaultPrinterName = [] { return QStringLiteral("virtual"); };
        lvxSetInstalledPrinters(std::make_unique<TlvxPrinters>(source));
        page = new TlvxReportPage(&report);
        page->SetOrientation(poPortrait);
        // The margins are in millimetres like the paper, and the right one is one inch.
        page->SetPaperSize(9); // 210 x 297
        page->SetLeftMargin(10);
        page->SetRightMargin(25.4L);
        page->SetTopMargin(10);
        page->SetBottomMargin(10);
        form.SetPage(page);
        form.SetReport(&report);
    }
    void TearDown() override { lvxSetInstalledPrinters(nullptr); }
    // Writes an ini file with the Units key and points the report at it; the form reads the unit
    // when it is shown.
    void UseUnits(int Units)
    {
        const QString path = dir.filePath(QStringLiteral("lv.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Form5.TlvxDesignerForm]\nUnits=%1\n").arg(Units).toUtf8());
        f.close();
        report.IniFile = path;
    }
    // Gives a dot-decimal literal the locale's decimal separator, to match what the form formats.
    QString Decimal(const char *Text) const
    {
        return QString::fromLatin1(Text).replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    }

    QTemporaryDir dir;
    TlvxReport report;
    TlvxReportPage *page = nullptr;
    TlvxPageSettingsForm form;
};

} // namespace

TEST_F(PageSettings, ShowsThePageInTheUsersUnit)
{
    // Units 1 shows inches: 210/25.4=8.27, 297/25.4=11.69 and 25.4/25.4=1. Units 0 and 3 both show
    // centimetres: 21, 29.70 and 2.54.
    struct Case {
        int units;
        const char *width, *height, *right, *unit;
    } cases[] = {
        {1, "8.27", "11.69", "1", "pol"},
        {0, "21", "29.70", "2.54", "cm"},
        {3, "21", "29.70", "2.54", "cm"},
    };
    for (const Case &c : cases) {
        UseUnits(c.units);
        form.FormShow();
        EXPECT_EQ(form.WidthE->text(), Decimal(c.width)) << c.units;
        EXPECT_EQ(form.HeightE->text(), Decimal(c.height)) << c.units;
        EXPECT_EQ(form.MarginRightE->text(), Decimal(c.right)) << c.units;
        EXPECT_EQ(form.UnitL1->text(), QString::fromLatin1(c.unit)) << c.units;
        EXPECT_EQ(form.SizeCB->currentText(), QStringLiteral("Papel 9"));
        EXPECT_TRUE(form.PortraitRB->isChecked());
    }
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Configurações da página"));
}

TEST_F(PageSettings, TypedInchesAreStoredInMillimetres)
{
    UseUnits(1);
    form.FormShow();
    // The custom entry lets the typed sides be stored, and the paper id becomes 256.
    form.SizeCB->setCurrentIndex(form.SizeCB->findText(QStringLiteral("Personalizado")));
    form.WidthE->setText(QStringLiteral("8.5"));
    form.MarginLeftE->setText(QStringLiteral("1"));
    form.ApplyToAllRB->setChecked(true);
    form.done(QDialog::Accepted);
    // 8.5 in * 25.4 gives 215.9 mm, and the 1 in margin gives 25.4 mm.
    EXPECT_NEAR(double(page->PaperWidth()), 215.9, 1e-9);
    EXPECT_NEAR(double(page->LeftMargin()), 25.4, 1e-9);
    EXPECT_EQ(page->PaperSize(), 256);
    // Applying to all pages asks for a rebuild; the orientation test, without it, does not.
    EXPECT_TRUE(form.NeedRebuild());
}

TEST_F(PageSettings, OrientationTurnsTheListedPaper)
{
    UseUnits(0);
    form.FormShow();
    form.LandscapeRB->setChecked(true);
    // Turning the sheet exchanges the two sides in the edits, which then show 29.70 by 21 cm.
    form.OrientationClick();
    EXPECT_EQ(form.WidthE->text(), Decimal("29.70"));
    EXPECT_EQ(form.HeightE->text(), QStringLiteral("21"));
    EXPECT_TRUE(form.LandscapeImg->isVisibleTo(&form));
    EXPECT_FALSE(form.PortraitImg->isVisibleTo(&form));
    form.done(QDialog::Accepted);
    EXPECT_EQ(page->Orientation(), poLandscape);
    EXPECT_NEAR(double(page->PaperWidth()), 297, 1e-9);
    EXPECT_FALSE(form.NeedRebuild());
}

TEST_F(PageSettings, UnlistedPaperOpensAsCustomAndKeepsItsSides)
{
    UseUnits(0);
    // 9999 is not among the printer's papers, so the form shows the custom entry, with 100 by 150
    // mm as 10 by 15 cm.
    page->SetSizeAndDimensions(9999, 100, 150);
    form.FormShow();
    EXPECT_EQ(form.SizeCB->currentText(), QStringLiteral("Personalizado"));
    EXPECT_EQ(form.WidthE->text(), QStringLiteral("10"));
    EXPECT_EQ(form.HeightE->text(), QStringLiteral("15"));
    // Choosing the custom entry again keeps the typed sides; turning the
    // sheet exchanges them.
    form.SizeCBClick();
    EXPECT_EQ(form.WidthE->text(), QStringLiteral("10"));
    form.LandscapeRB->setChecked(true);
    form.OrientationClick();
    EXPECT_EQ(form.WidthE->text(), QStringLiteral("15"));
    EXPECT_EQ(form.HeightE->text(), QStringLiteral("10"));
}

TEST_F(PageSettings, CancelAndUnreadableNumbersLeaveThePage)
{
    UseUnits(0);
    form.FormShow();
    form.WidthE->setText(QStringLiteral("99"));
    form.done(QDialog::Rejected);
    EXPECT_EQ(double(page->PaperWidth()), 210.0);

    form.FormShow();
    // An unreadable number leaves its own field's value as it was while the other fields still
    // apply: 2 cm at the bottom becomes 20 mm.
    form.MarginTopE->setText(QStringLiteral("dez"));
    form.MarginBottomE->setText(QStringLiteral("2"));
    form.done(QDialog::Accepted);
    EXPECT_EQ(double(page->TopMargin()), 10.0);
    EXPECT_EQ(double(page->BottomMargin()), 20.0);
}

namespace {

// A preview that records each object reported as modified and borrows the fixture's editors list;
// its destructor clears the borrowed pointer before the base class is destroyed.
class TTestPreview : public TlvxCustomPreview {
public:
    QList<TObject *> Written;
    void ObjectModified(TObject *Sender, bool, bool Modified) override
    {
        if (Modified)
            Written.append(Sender);
    }
    void UseEditors(TlvxComponentEditorsList *List) { FInPlaceditorsList = List; }
    ~TTestPreview() override { FInPlaceditorsList = nullptr; }
};

} // namespace

TEST_F(InPlaceEditors, PreviewPasteWritesTheObjectBack)
{
    TlvxReport report;
    TlvxPreviewButtons buttons = report.PreviewOptions()->Buttons();
    // Paste in the preview needs the pbPaste button and preview editing allowed on the report.
    buttons.Include(pbPaste);
    report.PreviewOptions()->SetButtons(buttons);
    report.PreviewOptions()->SetAllowPreviewEdit(true);
    TTestPreview preview;
    preview.SetReport(&report);
    preview.UseEditors(list.get());
    TlvxMemoView *memo = Memo("antes", 0, 0);
    preview.SelectionList()->Add(memo);
    SetClipboardText(QStringLiteral("colado"));
    ASSERT_TRUE(preview.InternalIsPasteAvailable());
    preview.InternalPaste();
    EXPECT_EQ(Line(memo), QStringLiteral("colado"));
    // The pasted memo was passed to ObjectModified exactly once.
    EXPECT_EQ(preview.Written, QList<TObject *>({memo}));
    preview.SelectionList()->Clear();
}
