/*
 * Tests the script bindings for forms, controls, graphics and dialogs against the real widgets
 * behind them. FormsFixture registers the sys, classes, graphics, forms and dialogs modules; a
 * script builds objects and sets r, and the test then reads its variables back as host objects to
 * inspect the widgets underneath. Modal displays block inside Run, so answers to them are
 * scheduled beforehand: Later runs one action on the next event-loop turn, and TAnswerer keeps
 * firing an answer every 5 ms while it lives. Covered are button clicks in each script language,
 * constants, ShowModal and close handling, key and resize events, control members, the form
 * canvas, and dialog properties and Execute.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Lists.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/graphics/Graphics.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_iconst.h"
#include "script/vp_idialogsrtti.h"
#include "script/vp_iformsrtti.h"
#include "script/vp_igraphicsrtti.h"
#include "script/vp_isysrtti.h"
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// One fresh script per test, so variables and objects never carry over between tests.
struct FormsFixture : ::testing::Test {
    TvpScript S;
    FormsFixture()
    {
        S.AddedBy = vpBindingTag;
        S.AddModule(new TvpSysFunctions(&S));
        S.AddModule(new TvpClassesFunctions(&S));
        S.AddModule(new TvpGraphicsFunctions(&S));
        S.AddModule(new TvpFormsFunctions(&S));
        S.AddModule(new TvpDialogsFunctions(&S));
        S.AddedBy = nullptr;
    }
    QString Run(const QString &Text, const QString &Language = QStringLiteral("PascalScript"))
    {
        return RunForR(S, Text, Language);
    }
    // Turns the object held by a script variable into a host pointer of type T; once that object
    // has been freed, this throws rather than returning a stale pointer, as CloseActions relies
    // on.
    template <class T> T *Object(const char *Name)
    {
        return vpVariantToObjectAs<T>(S.GetVariables(QString::fromLatin1(Name)));
    }
    // The text of a script variable, read after Run to see what event handlers wrote into it.
    QString Var(const char *Name) { return VarToStr(S.GetVariables(QString::fromLatin1(Name))); }
};

// Runs Action on the next turn of the event loop: inside a modal display.
void Later(std::function<void()> Action)
{
    // With a delay of 0 the action runs at the next event-loop turn, which lets it run inside a
    // modal loop that the test has just started.
    QTimer::singleShot(0, qApp, std::move(Action));
}

// Answers every modal dialog that comes up while it lives.
struct TAnswerer {
    // Polls every 5 ms; destroying the answerer destroys the timer and stops the answers.
    QTimer Timer;
    explicit TAnswerer(std::function<void()> Answer)
    {
        QObject::connect(&Timer, &QTimer::timeout, std::move(Answer));
        Timer.start(5);
    }
};
} // namespace

// A form built by a script in each language, shown offscreen, whose button
// click reaches a procedure of the script.
TEST_F(FormsFixture, ButtonClickReachesTheScriptInEachLanguage)
{
    // The same program in four languages: each makes a form titled Janela with an OK button whose
    // OnClick names the procedure Clicked.
    struct Case {
        const char *Language;
        const char *Text;
    } cases[] = {
        {"PascalScript",
         "var r: String; f: TForm; b: TButton;\n"
         "procedure Clicked(Sender: TObject); begin r := r + 'click:' + TButton(Sender).Caption; end;\n"
         "begin f := TForm.Create(nil); f.Caption := 'Janela'; f.SetBounds(10, 20, 300, 200);\n"
         "b := TButton.Create(f); b.Parent := f; b.Caption := 'OK'; b.SetBounds(8, 8, 75, 25);\n"
         "b.OnClick := 'Clicked'; f.Show; r := ''; end."},
        {"C++Script",
         "string r; TForm f; TButton b;\n"
         "void Clicked(TObject Sender) { r = r + \"click:\" + b.Caption; }\n"
         "{ f = new TForm(nil); f.Caption = \"Janela\"; f.SetBounds(10, 20, 300, 200);\n"
         "b = new TButton(f); b.Parent = f; b.Caption = \"OK\"; b.SetBounds(8, 8, 75, 25);\n"
         "b.OnClick = \"Clicked\"; f.Show; r = \"\"; }"},
        {"BasicScript",
         "Dim r, f, b\n"
         "sub Clicked(Sender)\n  r = r & \"click:\" & b.Caption\nend sub\n"
         "f = new TForm(nil)\nf.Caption = \"Janela\"\nf.SetBounds(10, 20, 300, 200)\n"
         "b = new TButton(f)\nb.Parent = f\nb.Caption = \"OK\"\nb.SetBounds(8, 8, 75, 25)\n"
         "b.OnClick = \"Clicked\"\nf.Show\nr = \"\"\n"},
        {"JScript",
         "var r, f, b;\n"
         "function Clicked(Sender) { r = r + \"click:\" + b.Caption; }\n"
         "f = new TForm(nil); f.Caption = \"Janela\"; f.SetBounds(10, 20, 300, 200);\n"
         "b = new TButton(f); b.Parent = f; b.Caption = \"OK\"; b.SetBounds(8, 8, 75, 25);\n"
         "b.OnClick = \"Clicked\"; f.Show; r = \"\";\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Language);
        // Every program ends by setting r to empty, so an empty result means the script ran to its
        // end; the later click then starts r from empty as well.
        ASSERT_EQ(Run(QString::fromLatin1(c.Text), QString::fromLatin1(c.Language)), QString());
        TForm *f = Object<TForm>("f");
        TButton *b = Object<TButton>("b");
        ASSERT_TRUE(f && b);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Janela"));
        EXPECT_EQ(b->Parent(), f);
        EXPECT_EQ(b->Owner(), f);
        // Setting Parent in the script must reparent the underlying Qt widget, not only the
        // wrapper.
        EXPECT_EQ(b->Widget()->parentWidget(), static_cast<QWidget *>(f));
        EXPECT_EQ(b->Widget()->geometry(), QRect(8, 8, 75, 25));
        // The click runs synchronously and calls the script's Clicked procedure, which appends to
        // r.
        static_cast<QPushButton *>(b->Widget())->click();
        EXPECT_EQ(Var("r"), QStringLiteral("click:OK"));
        delete f; // frees the button with it
    }
}

TEST_F(FormsFixture, Constants)
{
    // Thirteen values joined by spaces, compared as one string.
    EXPECT_EQ(Run(QStringLiteral("var r: String; begin r := IntToStr(VK_F12) + ' ' + IntToStr(crHandPoint) + ' ' "
                                 "+ IntToStr(mrYesToAll) + ' ' + IntToStr(crSize - crSizeAll) + ' ' + IntToStr(VK_NUMPAD9) "
                                 "+ ' ' + IntToStr(bsSizeToolWin) + ' ' + IntToStr(taCenter) + ' ' + IntToStr(ssDouble) "
                                 "+ ' ' + IntToStr(akBottom) + ' ' + IntToStr(caFree) + ' ' + IntToStr(biHelp) + ' ' "
                                 "+ IntToStr(poDesktopCenter) + ' ' + IntToStr(alClient); end.")),
              QStringLiteral("123 -21 14 0 105 5 2 64 8 2 8 5 5"));
}

// ShowModal runs until the modal result is set; the close query may refuse.
TEST_F(FormsFixture, ShowModalReturnsTheModalResult)
{
    // Trace: the first click sets ModalResult, but Query refuses once (refuse is True, then set
    // False), so the form stays up and Closing never runs; the second click closes it, Closing
    // counts 1, and ShowModal returns the ModalResult, giving "1 1 1".
    const QString text = QStringLiteral(
        "var r: String; f: TForm; b: TButton; refuse: Boolean; closes: Integer;\n"
        "procedure Ok(Sender: TObject); begin f.ModalResult := mrOk; end;\n"
        "procedure Query(Sender: TObject; var CanClose: Boolean); begin CanClose := not refuse; refuse := False; end;\n"
        "procedure Closing(Sender: TObject; var Action: TCloseAction); begin closes := closes + 1; end;\n"
        "begin f := TForm.Create(Application); b := TButton.Create(f); b.Parent := f; b.OnClick := 'Ok';\n"
        "f.OnCloseQuery := 'Query'; f.OnClose := 'Closing'; refuse := True; closes := 0;\n"
        "r := IntToStr(f.ShowModal) + ' ' + IntToStr(closes) + ' ' + IntToStr(f.ModalResult); f.Free; end.");
    // The first click is refused by the close query, the second closes.
    int clicks = 0;
    // Retries until a modal widget is up, clicks its push button, and keeps going while the form
    // stays visible, stopping after 5 clicks so a form that never closes cannot loop forever.
    std::function<void()> click = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            Later(click);
            return;
        }
        if (auto *button = modal->findChild<QPushButton *>()) {
            button->click();
            ++clicks;
        }
        if (modal->isVisible() && clicks < 5)
            Later(click);
    };
    // Scheduled before Run because Run does not return until ShowModal ends.
    Later(click);
    EXPECT_EQ(Run(text), QStringLiteral("1 1 1"));
    // Exactly two clicks: the refused one and the one that closed.
    EXPECT_EQ(clicks, 2);
}

// A button's ModalResult ends the display; a visible form cannot go modal.
TEST_F(FormsFixture, ButtonModalResultAndVisibleFormError)
{
    // Clicks the first push button of whatever modal widget is active, on every tick.
    TAnswerer answerer([] {
        if (QWidget *modal = QApplication::activeModalWidget())
            if (auto *button = modal->findChild<QPushButton *>())
                button->click();
    });
    // The button's ModalResult of mrYes ends ShowModal with no handler, and ShowModal returns that
    // value, 6.
    EXPECT_EQ(Run(QStringLiteral("var r: String; f: TForm; b: TButton;\n"
                                 "begin f := TForm.Create(nil); b := TButton.Create(f); b.Parent := f; b.ModalResult := mrYes;\n"
                                 "r := IntToStr(f.ShowModal); f.Free; end.")),
              QStringLiteral("6"));
    // A form already shown by Show must not go modal; the script catches the exception and reports
    // its message.
    EXPECT_EQ(Run(QStringLiteral("var r: String; f: TForm;\n"
                                 "begin f := TForm.Create(nil); f.Show; try f.ShowModal; except r := ExceptionMessage; end; f.Free; end.")),
              QStringLiteral("Não é possível tornar modal uma janela visível"));
}

// OnClose's action: caFree frees the form; caNone keeps it open.
TEST_F(FormsFixture, CloseActions)
{
    // Closing logs the Action it receives, then replaces it with act. Trace: caNone keeps the form
    // visible (-1), caHide hides it (0), and caFree closes it after Show; each call receives 1,
    // giving "1-1101".
    EXPECT_EQ(Run(QStringLiteral("var r: String; f: TForm; act: Integer;\n"
                                 "procedure Closing(Sender: TObject; var Action: TCloseAction); begin r := r + IntToStr(Action); Action := act; end;\n"
                                 "begin f := TForm.Create(nil); f.OnClose := 'Closing'; f.Show;\n"
                                 "act := caNone; f.Close; r := r + BoolToStr(f.Visible);\n"
                                 "act := caHide; f.Close; r := r + BoolToStr(f.Visible);\n"
                                 "f.Show; act := caFree; f.Close; end.")),
              QStringLiteral("1-1101"));
    // The form still exists here: caFree only schedules its deletion.
    TForm *f = Object<TForm>("f");
    ASSERT_TRUE(f);
    // Runs the deferred deletion that caFree queued, so the form is really freed before the next
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_THROW(Object<TForm>("f"), Exception); // the form is gone; its handle names nothing
}

// Keys: OnKeyDown may swallow a key, OnKeyPress may change the character.
TEST_F(FormsFixture, KeyEventsWriteBack)
{
    // Down logs each key code and shift state and swallows Delete by setting Key to 0; Press turns
    // 'a' into 'A' and drops 'x' by setting it to #0.
    ASSERT_EQ(Run(QStringLiteral("var r: String; f: TForm; e: TEdit;\n"
                                 "procedure Down(Sender: TObject; var Key: Word; Shift: TShiftState);\n"
                                 "begin r := r + IntToStr(Key) + ':' + IntToStr(Shift) + ' '; if Key = VK_DELETE then Key := 0; end;\n"
                                 "procedure Press(Sender: TObject; var Key: Char); begin if Key = 'a' then Key := 'A'; if Key = 'x' then Key := #0; end;\n"
                                 "begin f := TForm.Create(nil); e := TEdit.Create(f); e.Parent := f; e.OnKeyDown := 'Down';\n"
                                 "e.OnKeyPress := 'Press'; f.Show; end.")),
              QString());
    TEdit *e = Object<TEdit>("e");
    // Sends a single key-press event straight to the edit's widget; no key release is sent.
    auto send = [&](int key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(e->Widget(), &press);
    };
    send(Qt::Key_A, QStringLiteral("a"));
    send(Qt::Key_B, QStringLiteral("B"), Qt::ShiftModifier);
    send(Qt::Key_X, QStringLiteral("x"));
    // 'a' became 'A', 'B' was kept and 'x' was dropped, yet Down still logged all three keys.
    EXPECT_EQ(e->Text(), QStringLiteral("AB"));
    // With the cursor at 0, an unswallowed Delete would remove the 'A'.
    static_cast<QLineEdit *>(e->Widget())->setCursorPosition(0);
    send(Qt::Key_Delete, QString());
    EXPECT_EQ(e->Text(), QStringLiteral("AB")); // Delete swallowed
    EXPECT_EQ(Var("r"), QStringLiteral("65:0 66:1 88:0 46:0 "));
    delete Object<TForm>("f");
}

// Members registered by hand and published properties of the controls.
TEST_F(FormsFixture, ControlMembers)
{
    // Trace of the expected text: a single-select list starts with ItemIndex -1 and SelCount -1;
    // after MultiSelect and two more selections SelCount is 3; Selected[3] on three items raises
    // the out-of-bounds message; setting Text to 'x' on a drop-down list moves ItemIndex to 0; an
    // edit aligned to fill a 100x50 group box takes its size; and clearing Parent keeps the edit's
    // text.
    const QString result = Run(QStringLiteral(
        "var r: String; f: TForm; l: TListBox; c: TComboBox; m: TMemo; k: TCheckBox; x: TEdit; g: TGroupBox;\n"
        "begin f := TForm.Create(nil); f.ClientWidth := 400; f.ClientHeight := 300;\n"
        "l := TListBox.Create(f); l.Parent := f; l.Items.Text := 'a' + #13#10 + 'b' + #13#10 + 'c';\n"
        "r := IntToStr(l.ItemIndex) + IntToStr(l.SelCount) + ';'; l.ItemIndex := 1; r := r + IntToStr(l.ItemIndex) + BoolToStr(l.Selected[1]) + ';';\n"
        "l.MultiSelect := True; l.Selected[0] := True; l.Selected[2] := True; r := r + IntToStr(l.SelCount) + ';';\n"
        "try l.Selected[3] := True; except r := r + ExceptionMessage + ';'; end;\n"
        "c := TComboBox.Create(f); c.Parent := f; c.Items.CommaText := 'x,y'; c.ItemIndex := 1; r := r + c.Text + IntToStr(c.ItemIndex);\n"
        "c.Style := csDropDownList; c.Text := 'x'; r := r + IntToStr(c.ItemIndex) + BoolToStr(c.DroppedDown) + ';';\n"
        "m := TMemo.Create(f); m.Parent := f; m.Lines.Add('um'); m.Lines.Add('dois'); r := r + IntToStr(m.Lines.Count) + m.Lines[1] + ';';\n"
        "k := TCheckBox.Create(f); k.Parent := f; k.Checked := True; r := r + IntToStr(k.State) + ';';\n"
        "g := TGroupBox.Create(f); g.Parent := f; x := TEdit.Create(f); x.Parent := g; x.Text := 'abc'; x.Align := alClient;\n"
        "g.SetBounds(0, 0, 100, 50); r := r + IntToStr(x.Width) + 'x' + IntToStr(x.Height) + x.Parent.ClassName + ';';\n"
        "x.Parent := nil; if x.Parent = nil then r := r + 'nil'; r := r + x.Text + ';' + Application.ExeName;\n"
        "f.Free; end."));
    EXPECT_EQ(result, QStringLiteral("-1-1;1-1;3;Índice de lista fora dos limites (3);y100;2dois;1;100x50TGroupBox;nilabc;")
                          + QCoreApplication::applicationFilePath());
}

// Bounds: OnCanResize may change or refuse a new size; OnResize follows.
TEST_F(FormsFixture, CanResizeAndAnchors)
{
    // CanResize adds 1 to each requested width, so Width := 50 becomes 51 and fires Resized; with
    // refuse set, Width := 10 is refused and stays 51. Anchored right and bottom, the button keeps
    // its distance from those edges when the form grows by 100 by 50, moving from 150,70 to
    // 250,120.
    EXPECT_EQ(Run(QStringLiteral(
                  "var r: String; f: TForm; b: TButton; refuse: Boolean;\n"
                  "procedure CanResize(Sender: TObject; var NewWidth, NewHeight: Integer; var Resize: Boolean);\n"
                  "begin NewWidth := NewWidth + 1; Resize := not refuse; end;\n"
                  "procedure Resized(Sender: TObject); begin r := r + 'R'; end;\n"
                  "begin f := TForm.Create(nil); f.SetBounds(0, 0, 200, 100); f.Show; b := TButton.Create(f); b.Parent := f;\n"
                  "b.SetBounds(150, 70, 40, 20); b.Anchors := akRight + akBottom;\n"
                  "b.OnCanResize := 'CanResize'; b.OnResize := 'Resized'; b.Width := 50; r := r + IntToStr(b.Width);\n"
                  "refuse := True; b.Width := 10; r := r + IntToStr(b.Width) + ';'; b.OnResize := nil; b.Width := 50;\n"
                  "f.SetBounds(0, 0, 300, 150); r := r + IntToStr(b.Left) + ',' + IntToStr(b.Top); f.Free; end.")),
              QStringLiteral("R5151;250,120"));
}

// Event members: reading gives empty text; a name no procedure bears fails.
TEST_F(FormsFixture, EventAssignmentErrors)
{
    // Reading OnClick gives empty text, and naming a procedure that does not exist raises the
    // bindings' own event error message.
    EXPECT_EQ(Run(QStringLiteral("var r: String; b: TButton;\n"
                                 "begin b := TButton.Create(nil); r := '[' + b.OnClick + ']';\n"
                                 "try b.OnClick := 'Nothing'; except r := r + ExceptionMessage; end; b.Free; end.")),
              QStringLiteral("[]") + vpMsg(TvpMsg::SEventError));
}

// The form's canvas draws onto a surface that the window paints.
TEST_F(FormsFixture, FormCanvasKeepsWhatWasDrawn)
{
    // A pixel set on the canvas of a form never shown reads back the same value, which prints as
    // 255, as clRed does at the colour dialog below.
    EXPECT_EQ(Run(QStringLiteral("var r: String; f: TForm;\n"
                                 "begin f := TForm.Create(nil); f.SetBounds(0, 0, 50, 40); f.Canvas.Pixels[3, 4] := clRed;\n"
                                 "r := IntToStr(f.Canvas.Pixels[3, 4]); f.Free; end.")),
              QStringLiteral("255"));
}

// Dialogs are constructed and their properties read and written without
// being shown; Execute is answered from inside the modal display.
TEST_F(FormsFixture, DialogsProperties)
{
    // Properties are set and read back with no dialog being shown; option sets are added as
    // numbers and read back as one number.
    EXPECT_EQ(Run(QStringLiteral(
                  "var r: String; o: TOpenDialog; s: TSaveDialog; c: TColorDialog; fd: TFontDialog; p: TPrintDialog; ps: TPrinterSetupDialog;\n"
                  "begin o := TOpenDialog.Create(nil); o.Filter := 'Texto|*.txt|Todos|*.*'; o.FilterIndex := 2; o.FileName := 'a.txt';\n"
                  "o.Options := ofAllowMultiSelect + ofFileMustExist; o.Title := 'Abrir';\n"
                  "r := o.Filter + IntToStr(o.FilterIndex) + o.FileName + IntToStr(o.Options) + o.Title + ';';\n"
                  "s := TSaveDialog.Create(nil); s.DefaultExt := 'csv'; r := r + s.DefaultExt + s.ClassName + ';';\n"
                  "c := TColorDialog.Create(nil); c.Color := clRed; r := r + IntToStr(c.Color) + ';';\n"
                  "fd := TFontDialog.Create(nil); fd.Font.Name := 'Arial'; fd.Font.Size := 12; r := r + fd.Font.Name + IntToStr(fd.Font.Size) + ';';\n"
                  "p := TPrintDialog.Create(nil); p.FromPage := 2; p.ToPage := 5; p.Copies := 3; p.PrintRange := prPageNums;\n"
                  "p.Options := poPageNums; r := r + IntToStr(p.FromPage) + IntToStr(p.ToPage) + IntToStr(p.Copies) + IntToStr(p.PrintRange) + ';';\n"
                  "ps := TPrinterSetupDialog.Create(nil); r := r + ps.ClassName + IntToStr(mbYes + mbNo) + IntToStr(mtConfirmation);\n"
                  "o.Free; s.Free; c.Free; fd.Free; p.Free; ps.Free; end.")),
              QStringLiteral("Texto|*.txt|Todos|*.*2a.txt576Abrir;csvTSaveDialog;255;Arial12;2532;TPrinterSetupDialog33"));
    // Each "name|patterns" pair becomes one Qt filter, with semicolons between patterns turned
    // into spaces inside the parentheses.
    EXPECT_EQ(FilterToQt(QStringLiteral("Texto|*.txt;*.csv|Todos|*.*")),
              QStringList({QStringLiteral("Texto (*.txt *.csv)"), QStringLiteral("Todos (*.*)")}));
}

TEST_F(FormsFixture, DialogsExecuteAndBoxes)
{
    // The colour dialog confirmed with another colour.
    auto colour = std::make_unique<TAnswerer>([] {
        // Picks a different colour and accepts, so Execute returns True (-1) and Color no longer
        // holds clRed's 255.
        if (auto *d = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
            d->setCurrentColor(QColor(0, 0, 255));
            d->accept();
        }
    });
    EXPECT_EQ(Run(QStringLiteral("var r: String; c: TColorDialog;\n"
                                 "begin c := TColorDialog.Create(nil); c.Color := clRed; r := BoolToStr(c.Execute) + IntToStr(c.Color); c.Free; end.")),
              QStringLiteral("-116711680"));
    // A cancelled dialog changes nothing.
    colour = std::make_unique<TAnswerer>([] {
        // Rejecting leaves Color as it was and Execute returns False (0).
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    EXPECT_EQ(Run(QStringLiteral("var r: String; c: TColorDialog;\n"
                                 "begin c := TColorDialog.Create(nil); c.Color := clRed; r := BoolToStr(c.Execute) + IntToStr(c.Color); c.Free; end.")),
              QStringLiteral("0255"));
    // MessageDlg with Yes and No, answered Yes; InputQuery and InputBox.
    colour = std::make_unique<TAnswerer>([] {
        // Clicks Yes; MessageDlg returns 6, the same value that a button's mrYes gave ShowModal
        // above.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(Run(QStringLiteral("var r: String; begin r := IntToStr(MessageDlg('Continuar?', mtConfirmation, mbYes + mbNo, 0)); end.")),
              QStringLiteral("6"));
    // Refuses when the field still holds "old", otherwise enters "novo" and accepts. Trace: the
    // first InputQuery (v = 'old') is refused, so it gives False and v stays old; the second (v =
    // 'x') gives True and v becomes novo; InputBox with default 'old' is refused and returns that
    // default.
    std::function<void()> answer = [] {
        if (auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            if (d->textValue() == QLatin1String("old")) {
                d->reject();
            } else {
                d->setTextValue(QStringLiteral("novo"));
                d->accept();
            }
        }
    };
    // Assigning a new answerer destroys the previous one, so only one answer runs at a time.
    colour = std::make_unique<TAnswerer>(answer);
    EXPECT_EQ(Run(QStringLiteral("var r, v: String;\n"
                                 "begin v := 'old'; r := BoolToStr(InputQuery('T', 'P', v)) + v; v := 'x';\n"
                                 "r := r + BoolToStr(InputQuery('T', 'P', v)) + v + InputBox('T', 'P', 'old'); end.")),
              QStringLiteral("0old-1novoold"));
}
