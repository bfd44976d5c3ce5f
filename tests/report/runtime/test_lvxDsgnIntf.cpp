/*
 * Checks the designer registries and the file-dialog transport. It covers object classes
 * registered per flags value, property editors looked up by type, owning class and property name,
 * and the value texts of the charset and shortcut editors. A file-dialog transport is tested
 * through a subclass that answers in place of the modal dialog and records what the dialog
 * proposed and where it opened. Each dialog run sets the report, filter access and default
 * extension before OpenFilter and ends with CloseFilter. The folder test switches the process
 * working directory and restores it before asserting.
 */
#include "report/runtime/lvxDsgnIntf.h"
#include "report/runtime/lvxIOTransportDialog.h"
#include "report/runtime/lvxIOTransportIntf.h"
#include "report/model/lvxClass.h"
#include "platform/core/Lists.h"
#include "platform/graphics/Graphics.h"
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>

TEST(LvxDsgnIntf, ObjectClassesRegisterOncePerFlags)
{
    // Registering the same class twice with the same last argument adds nothing, while a different
    // value adds a second entry, so the count goes 1, 1, then 2.
    TlvxObjectCollection objects;
    objects.RegisterObject1(TlvxShapeView::StaticClass(), nullptr, QString(), QString(), 1);
    objects.RegisterObject1(TlvxShapeView::StaticClass(), nullptr, QString(), QString(), 1);
    EXPECT_EQ(objects.Count(), 1);
    objects.RegisterObject1(TlvxShapeView::StaticClass(), nullptr, QString(), QString(), 2);
    EXPECT_EQ(objects.Count(), 2);
    // With these arguments the first entry's category set holds ctReport alone.
    EXPECT_EQ(objects.Items(0)->Category, TlvxObjectCategories{ctReport});
    objects.RegisterCategory(QStringLiteral("Outros"), nullptr, QStringLiteral("dica"));
    // A category entry carries no class and goes after the two class entries, at index 2.
    EXPECT_EQ(objects.Items(2)->ClassRef, nullptr);
    // Unregister drops both entries of the class and keeps the category, so the count falls from 3
    // to 1.
    objects.Unregister(TlvxShapeView::StaticClass());
    EXPECT_EQ(objects.Count(), 1);
}

TEST(LvxDsgnIntf, PropertyEditorLookup)
{
    TlvxPropertyEditorCollection editors;
    // GetPropertyEditor returns the index of the matching registration, or -1 if none matches.
    // Indexes follow registration order: the event editor is 0, charset is 1, the two TColor
    // editors are 2 and 3, and the name editor is 4.
    editors.RegisterEventEditor(TlvxStringProperty::StaticClass());
    editors.Register(QStringLiteral("Integer"), TFont::StaticClass(), QStringLiteral("Charset"),
                     TlvxFontCharsetProperty::StaticClass());
    editors.Register(QStringLiteral("TColor"), nullptr, QString(), TlvxColorProperty::StaticClass());
    editors.Register(QStringLiteral("TColor"), nullptr, QString(), TlvxIntegerProperty::StaticClass());
    editors.Register(QStringLiteral("TComponentName"), nullptr, QStringLiteral("Name"),
                     TlvxNameProperty::StaticClass());
    TFont font;
    TlvxShapeView view;
    EXPECT_EQ(editors.GetPropertyEditor(QStringLiteral("TlvxNotifyEvent"), &view, QStringLiteral("OnX")), 0);
    EXPECT_EQ(editors.GetPropertyEditor(QStringLiteral("Integer"), &font, QStringLiteral("Charset")), 1);
    // The charset editor is bound to TFont's Charset, so the same type and property name on a view
    // finds nothing.
    EXPECT_EQ(editors.GetPropertyEditor(QStringLiteral("Integer"), &view, QStringLiteral("Charset")), -1);
    EXPECT_EQ(editors.GetPropertyEditor(QStringLiteral("TColor"), &view, QStringLiteral("Color")), 2); // earliest
    // The property name matches without regard to case: Name was registered and name is asked for.
    EXPECT_EQ(editors.GetPropertyEditor(QStringLiteral("TComponentName"), &view, QStringLiteral("name")), 4);
    // Unregistering the editor class also empties the event-editor slot.
    editors.UnRegister(TlvxStringProperty::StaticClass());
    EXPECT_EQ(editors.EventEditorItem(), -1);
}

TEST(LvxDsgnIntf, EditorValueTexts)
{
    TFont font;
    // The editor turns the stored number into its name and back: 204 reads as RUSSIAN_CHARSET, and
    // writing OEM_CHARSET stores 255.
    font.SetCharset(204);
    TlvxFontCharsetProperty charset;
    // The editor works on the objects added to it; Add binds it to this font's Charset property
    // info.
    charset.Add(&font, GetPropInfo(&font, QStringLiteral("Charset")));
    EXPECT_EQ(charset.GetValue(), QStringLiteral("RUSSIAN_CHARSET"));
    charset.SetValue(QStringLiteral("OEM_CHARSET"));
    EXPECT_EQ(font.Charset(), 255);
    EXPECT_EQ(lvxShortCutTexts().size(), 109); // "(None)" and 108 shortcuts
    // Converting text to a shortcut and back must give the same text, with the modifier order
    // kept.
    EXPECT_EQ(lvxShortCutToText(lvxTextToShortCut(QStringLiteral("Shift+Ctrl+F5"))), QStringLiteral("Shift+Ctrl+F5"));
}

namespace {
// Answers in place of the modal dialog with a scripted result. It records the dialog's proposed
// file and start folder before selecting Choose, if one is set.
class TAnsweredDialogTransport : public TlvxIOTransportFileDialog {
public:
    bool Answer = true;
    QString Proposed, StartedIn, Choose;

protected:
    bool RunDialog(QFileDialog &Dialog) override
    {
        // Read before selectFile, so it holds what the transport proposed and not the scripted
        // choice.
        Proposed = Dialog.selectedFiles().value(0);
        StartedIn = Dialog.directory().absolutePath();
        if (!Choose.isEmpty())
            Dialog.selectFile(Choose);
        // Returning false acts as the user cancelling.
        return Answer;
    }
};

class TNamedReport : public TlvxComponent {
public:
    // Supplies the report file name whose base name the dialog should propose.
    QString ReportFileName() const override { return QStringLiteral("/rel/Carne01.lv3"); }
};
} // namespace

TEST(LvxIOTransportDialog, ProposesTheReportNameAndHonoursCancel)
{
    TNamedReport report;
    std::unique_ptr<TAnsweredDialogTransport> transport(
        static_cast<TAnsweredDialogTransport *>(new TAnsweredDialogTransport));
    transport->SetReport(&report);
    transport->SetFilterAccess(faWrite);
    transport->SetDefaultExt(QStringLiteral(".pdf"));
    // Cancelling makes OpenFilter fail, yet FileName still holds the proposal: the report's base
    // name with the default extension and no folder.
    transport->Answer = false;
    EXPECT_FALSE(transport->OpenFilter());
    EXPECT_EQ(transport->FileName(), QStringLiteral("Carne01.pdf"));
    EXPECT_EQ(QFileInfo(transport->Proposed).completeBaseName(), QStringLiteral("Carne01"));
    transport->CloseFilter();

    // Registered transports are listed; those made outside are not.
    TStringList names;
    // The transport made with new is listed, so making it put it in the registry.
    FillIOTransportNames(&names, fvExport);
    EXPECT_GE(names.IndexOfObject(transport.get()), 0);
    std::unique_ptr<TlvxCustomIOTransport> outside(
        TlvxCustomIOTransport::CreateNoRegister(TlvxIOTransportFileDialog::StaticClass()));
    FillIOTransportNames(&names, fvExport);
    EXPECT_LT(names.IndexOfObject(outside.get()), 0);
    // An unknown extension gives an empty content type.
    EXPECT_EQ(GetExtensionContentType(QStringLiteral(".nãoexiste")), QString());
}

// The working folder is the program's hidden data folder: a save dialog
// with no folder of its own opens where the user last chose a file.
TEST(LvxIOTransportDialog, OpensInTheFolderLastChosenNotTheWorkingFolder)
{
    // dados becomes the working folder, and escolhida is the folder picked in the first run.
    QTemporaryDir dados, escolhida;
    ASSERT_TRUE(dados.isValid() && escolhida.isValid());
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dados.path());
    TNamedReport report;
    QStringList started;
    // In the first run the user picks a file in escolhida and accepts. In the second run there is
    // no choice and the user cancels; only where that dialog opened is kept.
    for (const QString &choose : {QDir(escolhida.path()).filePath(QStringLiteral("carne.pdf")), QString()}) {
        auto transport = std::make_unique<TAnsweredDialogTransport>();
        transport->SetReport(&report);
        transport->SetFilterAccess(faWrite);
        transport->SetDefaultExt(QStringLiteral(".pdf"));
        transport->Choose = choose;
        // Only the run with a choice accepts, so the second dialog's start folder can come only
        // from the first run's pick.
        transport->Answer = !choose.isEmpty();
        transport->OpenFilter();
        started << transport->StartedIn;
        transport->CloseFilter();
    }
    // Restored before the asserts, so a failure does not leave later tests working in the
    // temporary folder.
    QDir::setCurrent(cwd);
    ASSERT_EQ(started.size(), 2);
    // The first dialog must not open in the working folder.
    EXPECT_NE(started[0], QDir(dados.path()).absolutePath()) << started[0].toStdString();
    EXPECT_EQ(started[1], QDir(escolhida.path()).absolutePath());
}
