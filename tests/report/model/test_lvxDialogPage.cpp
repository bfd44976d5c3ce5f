#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxDialogWindow.h"
#include "platform/core/Streams.h"
#include "platform/forms/StdCtrls.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_ipascal.h"
#include "report/runtime/lvxRuntimeStartup.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace {

class DialogPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vpRegisterPascalScript();
        lvxRuntimeStartup();
        // The real engine and prepared pages.
        lvxRegisterRuntimeMakers();
    }

    // A report with a dialog page holding an edit and an OK button.
    void SetUp() override
    {
        Page = new TlvxDialogPage(&Report);
        Page->SetName(QStringLiteral("DialogPage1"));
        Edit = new TlvxEditControl(Page);
        Edit->SetName(QStringLiteral("Edit1"));
        Edit->SetText(QString()); // a new edit shows its name
        Button = new TlvxButtonControl(Page);
        Button->SetName(QStringLiteral("Button1"));
        Button->SetModalResult(mrOk);
    }

    void Script(const QString &Text)
    {
        Report.SetScriptLanguage(QStringLiteral("PascalScript"));
        Report.ScriptText()->SetText(Text);
        ASSERT_TRUE(Report.PrepareScript()) << Report.Errors().join(QLatin1Char('|')).toStdString();
    }

    // Runs the steps one after another while the page's window is modal.
    // Each step runs once a modal window is up: on a loaded machine the
    // report may take longer than the timer to reach its dialog, and a
    // click before the modal loop starts would leave the loop waiting.
    static void WhileModal(QList<std::function<void()>> Steps)
    {
        QTimer::singleShot(20, [Steps]() mutable {
            if (Steps.isEmpty())
                return;
            if (QApplication::activeModalWidget())
                Steps.takeFirst()();
            WhileModal(Steps);
        });
    }

    TlvxReport Report;
    TlvxDialogPage *Page = nullptr;
    TlvxEditControl *Edit = nullptr;
    TlvxButtonControl *Button = nullptr;
};

TEST_F(DialogPageTest, NewPageAndControlsMirrorIntoTheirWindows)
{
    TlvxDialogForm *form = Page->DialogForm();
    EXPECT_EQ(Page->BorderStyle(), bsSizeable);
    EXPECT_EQ(Page->Position(), poScreenCenter);
    EXPECT_EQ(Page->Color(), clBtnFace);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(Page->Font()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(Page->Font()->Size(), 8);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(Page->ModalResult(), 0);

    Page->SetCaption(QStringLiteral("Período"));
    Page->SetLeft(10.4);
    Page->SetWidth(300.5); // half to even
    EXPECT_EQ(form->Caption(), QStringLiteral("Período"));
    EXPECT_EQ(form->Left(), 10);
    EXPECT_EQ(form->Width(), 300);

    // Controls live on the page's window, a button is named after its class.
    EXPECT_EQ(Edit->Control()->Parent(), form);
    EXPECT_EQ(form->ControlCount(), 2);
    Edit->SetBounds(8.5, 9.5, 100.4, 21);
    EXPECT_EQ(Edit->Control()->Left(), 8);
    EXPECT_EQ(Edit->Control()->Top(), 10);
    EXPECT_EQ(Edit->Control()->Width(), 100);
    EXPECT_EQ(Button->BaseName(), QStringLiteral("Button"));

    // A caption still equal to the name follows it; an edited one stays.
    Button->SetCaption(QStringLiteral("Button1"));
    Button->SetName(QStringLiteral("BotaoOk"));
    EXPECT_EQ(Button->Caption(), QStringLiteral("BotaoOk"));
    Button->SetCaption(QStringLiteral("OK"));
    Button->SetName(QStringLiteral("Botao"));
    EXPECT_EQ(Button->Caption(), QStringLiteral("OK"));

    // Only dialog pages and dialog controls take dialog controls.
    TlvxReportPage reportPage;
    TlvxMasterData band(&reportPage);
    EXPECT_TRUE(Button->IsAcceptAsChild(Page));
    EXPECT_TRUE(Button->IsAcceptAsChild(Edit));
    EXPECT_FALSE(Button->IsAcceptAsChild(&band));
}

// Without a dialog page the control sits on the hidden form; moving it to a
// page moves the control, and the page's end frees it without a trace.
TEST_F(DialogPageTest, ControlsMoveBetweenTheHiddenFormAndPages)
{
    auto *loose = new TlvxButtonControl(nullptr);
    EXPECT_EQ(loose->Control()->Parent(), lvxParentForm());
    EXPECT_FALSE(lvxParentForm()->isVisible());
    loose->SetParent(Page);
    EXPECT_EQ(loose->Control()->Parent(), Page->DialogForm());
    loose->SetParent(nullptr);
    EXPECT_EQ(loose->Control()->Parent(), lvxParentForm());
    delete loose;

    // A control inside an enclosing control's control goes with it.
    auto *inner = new TlvxEditControl(Page);
    inner->SetParent(Edit);
    EXPECT_EQ(inner->Control()->Parent(), Edit->Control());
    delete Page;
    Page = nullptr;
}

// The close query reaches the script with CanClose, which the script may
// refuse; the edit's text is read from the script.
TEST_F(DialogPageTest, ShowModalAsksTheScriptWhetherItMayClose)
{
    Page->OnCloseQuery = QStringLiteral("FecharConsulta");
    Script(QStringLiteral("var Pedidos: Integer;\r\n"
                          "procedure FecharConsulta(Sender: TObject; var CanClose: Boolean);\r\n"
                          "begin\r\n  Pedidos := Pedidos + 1;\r\n  CanClose := Edit1.Text <> '';\r\nend;\r\n"
                          "begin\r\nend."));
    TlvxDialogForm *form = Page->DialogForm();
    bool openAfterRefusal = false;
    WhileModal({[&] { Button->Button()->Click(); },
                [&] {
                    openAfterRefusal = form->isVisible();
                    Edit->SetText(QStringLiteral("01/03/2024"));
                    Button->Button()->Click();
                }});
    EXPECT_EQ(Page->ShowModal(), mrOk);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(Report.Script()->GetVariables(QStringLiteral("Pedidos")).ToInt32(), 2);
    EXPECT_EQ(Page->ModalResult(), mrOk);
    EXPECT_EQ(form->FormStyle(), fsStayOnTop);
}

// Key parameters changed by the script come back to the window.
TEST_F(DialogPageTest, KeysAreReadBackFromTheScript)
{
    Page->OnKeyDown = QStringLiteral("TeclaBaixo");
    Page->OnKeyPress = QStringLiteral("Tecla");
    Edit->OnKeyPress = QStringLiteral("TeclaEdit");
    Script(QStringLiteral("procedure TeclaBaixo(Sender: TObject; var Key: Word; Shift: Integer);\r\n"
                          "begin\r\n  if Shift = 1 then Key := 0 else Key := Key + 1;\r\nend;\r\n"
                          "procedure Tecla(Sender: TObject; var Key: Char);\r\n"
                          "begin\r\n  if Key = 'x' then Key := '' else Key := 'B';\r\nend;\r\n"
                          "procedure TeclaEdit(Sender: TObject; var Key: Char);\r\n"
                          "begin\r\n  Key := 'E';\r\nend;\r\nbegin\r\nend."));
    Page->Initialize();
    TlvxDialogForm *form = Page->DialogForm();
    struct Case {
        QChar In;
        QChar Out;
    };
    for (const Case &c : {Case{QChar('x'), QChar(0)}, Case{QChar('a'), QChar('B')}}) {
        QChar key = c.In;
        form->OnKeyPress(form, key);
        EXPECT_EQ(key, c.Out) << QString(c.In).toStdString();
    }
    quint16 vk = 65;
    form->OnKeyDown(form, vk, TShiftState{});
    EXPECT_EQ(vk, 66);
    form->OnKeyDown(form, vk, TShiftState{ssShift});
    EXPECT_EQ(vk, 0);

    auto *edit = static_cast<TWinControl *>(Edit->Control());
    QChar key('z');
    edit->OnKeyPress(edit, key);
    EXPECT_EQ(key, QChar('E'));
}

// A button's click reaches the script procedure named in the element, and
// the script shows a page and reads its modal result through the binding.
TEST_F(DialogPageTest, ScriptShowsThePageAndButtonsCallTheScript)
{
    Button->OnClick = QStringLiteral("Clicou");
    Script(QStringLiteral("var R: String; M: Integer;\r\n"
                          "procedure Clicou(Sender: TObject);\r\nbegin\r\n  R := R + TComponent(Sender).Name;\r\nend;\r\n"
                          "begin\r\n  M := DialogPage1.ShowModal;\r\n"
                          "  R := R + '/' + IntToStr(DialogPage1.ModalResult);\r\nend."));
    WhileModal({[&] { Button->Button()->Click(); }});
    Report.Script()->Execute();
    EXPECT_EQ(Report.Script()->GetVariables(QStringLiteral("M")).ToInt32(), mrOk);
    EXPECT_EQ(Report.Script()->GetVariables(QStringLiteral("R")).ToString(), QStringLiteral("Button1/1"));
}

class DialogTemplateTest : public DialogPageTest {
protected:
    void SetUp() override {}

    void Load(TlvxReport &R, const QString &Xml)
    {
        TMemoryStream s;
        const QByteArray bytes = Xml.toUtf8();
        s.Write(bytes.constData(), bytes.size());
        s.SetPosition(0);
        R.LoadFromStream(&s);
    }
};

// A template's dialog page is shown before the report is built; its stored
// client size decides the window's size; cancelling it builds nothing.
TEST_F(DialogTemplateTest, ATemplatesDialogPageRunsBeforeTheReport)
{
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<TlvxReport ScriptLanguage=\"PascalScript\">"
        "<TlvxDialogPage Name=\"DialogPage1\" Caption=\"Filtro\" Width=\"500\" ClientWidth=\"300\" Height=\"200\">"
        "<TlvxEditControl Name=\"Edit1\" Left=\"8\" Top=\"8\" Width=\"120\" Height=\"21\" Text=\"abc\"/>"
        "<TlvxButtonControl Name=\"Button1\" Left=\"8\" Top=\"40\" Width=\"75\" Height=\"25\" Caption=\"OK\" "
        "ModalResult=\"%1\"/>"
        "</TlvxDialogPage>"
        "<TlvxReportPage Name=\"Page1\"><TlvxReportTitle Name=\"ReportTitle1\" Height=\"20\" Width=\"700\"/>"
        "</TlvxReportPage></TlvxReport>");
    struct Case {
        int ModalResult;
        bool Built;
    };
    for (const Case &c : {Case{mrOk, true}, Case{mrCancel, false}}) {
        TlvxReport r;
        Load(r, xml.arg(c.ModalResult));
        ASSERT_TRUE(r.Errors().isEmpty()) << r.Errors().join(QLatin1Char('|')).toStdString();
        r.ScriptText()->SetText(QStringLiteral("begin\r\nend."));
        auto *page = dynamic_cast<TlvxDialogPage *>(r.FindObject(QStringLiteral("DialogPage1")));
        auto *button = dynamic_cast<TlvxButtonControl *>(r.FindObject(QStringLiteral("Button1")));
        auto *edit = dynamic_cast<TlvxEditControl *>(r.FindObject(QStringLiteral("Edit1")));
        ASSERT_TRUE(page && button && edit);
        EXPECT_EQ(page->DialogForm()->ClientWidth(), 300);
        EXPECT_EQ(page->DialogForm()->Caption(), QStringLiteral("Filtro"));
        EXPECT_EQ(edit->Text(), QStringLiteral("abc"));
        WhileModal({[button] { button->Button()->Click(); }});
        EXPECT_EQ(r.PrepareReport(), c.Built) << c.ModalResult;
        EXPECT_EQ(r.PreviewPages()->Count() > 0, c.Built) << c.ModalResult;
    }
}

} // namespace
