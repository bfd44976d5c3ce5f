/*
 * Tests the four option groups (engine, preview, print and report) in four areas: their creation
 * values and which of them carry declared defaults in the property tables, what Clear resets and
 * what it keeps, what Assign and AssignThreadProps copy, and how the groups travel through the XML
 * serializer as dotted attributes. A small holder class publishes the four groups as object
 * properties so that ObjToXML and XMLToObj can round-trip them together. FixedClock pins the
 * current time so that dates set at creation or by Clear can be compared exactly. Each test builds
 * fresh instances, and the fixed time is the only global state, which each FixedClock ends when it
 * goes out of scope.
 */
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxXMLSerializer.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Lists.h"
#include "platform/graphics/Pictures.h"
#include <gtest/gtest.h>

namespace {

// Stands in for the report: the four groups as its sub-properties.
class TOptionsHolder : public TPersistent {
    QUIRAMOR_CLASS(TOptionsHolder, TPersistent)
public:
    TlvxEngineOptions Engine;
    TlvxPreviewOptions Preview;
    TlvxPrintOptions Print;
    TlvxReportOptions Report;
    // These getters are const but return writable pointers to the embedded groups, because the
    // publisher's Object entries take const member getters and loading must fill the groups in
    // place.
    TlvxEngineOptions *EngineOptions() const { return const_cast<TlvxEngineOptions *>(&Engine); }
    TlvxPreviewOptions *PreviewOptions() const { return const_cast<TlvxPreviewOptions *>(&Preview); }
    TlvxPrintOptions *PrintOptions() const { return const_cast<TlvxPrintOptions *>(&Print); }
    TlvxReportOptions *ReportOptions() const { return const_cast<TlvxReportOptions *>(&Report); }

private:
    // The names given here become the prefixes of the dotted attributes, so MaxMemSize of the
    // engine group is written as EngineOptions.MaxMemSize.
    static void Publish(TPublisher<TOptionsHolder> &P)
    {
        P.Object("EngineOptions", &TOptionsHolder::EngineOptions);
        P.Object("PreviewOptions", &TOptionsHolder::PreviewOptions);
        P.Object("PrintOptions", &TOptionsHolder::PrintOptions);
        P.Object("ReportOptions", &TOptionsHolder::ReportOptions);
    }
};

// The clock held at one moment for a test's length.
struct FixedClock {
    // The destructor calls SetFixedNow(0), so the fixed time lasts only as long as the object, and
    // a scope around one call limits the fixed time to that call.
    explicit FixedClock(TDateTime At) { SetFixedNow(At); }
    ~FixedClock() { SetFixedNow(0); }
};

QString propValue(TPersistent *Obj, const char *Name)
{
    const TPropInfo *p = Obj->ClassType()->Properties().Find(QString::fromLatin1(Name));
    if (!p)
        return QStringLiteral("<none>");
    switch (p->Kind()) {
    case tkFloat:
        return QString::number(double(p->GetFloat(Obj)));
    case tkString:
        return p->GetStr(Obj);
    default:
        return QString::number(p->GetOrd(Obj));
    }
}

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TOptionsHolder)

TEST(LvxReportOptions, CreationValuesAndDeclaredDefaults)
{
    // The clock is fixed before the objects are built, so the report group records this exact
    // instant as both CreateDate and LastChange, which are checked further down.
    const FixedClock clock(EncodeDateTime(2026, 3, 14, 15, 9, 26, 535));
    TlvxEngineOptions engine;
    TlvxPreviewOptions preview;
    TlvxPrintOptions print;
    TlvxReportOptions report;
    // A hasDefault of false marks a published property with no declared default; Zoom and Printer
    // are of this kind, and the XML test shows them written even at their creation values.
    struct Case {
        TPersistent *obj;
        const char *name;
        QString value;
        bool hasDefault;
    } cases[] = {
        {&engine, "ConvertNulls", "1", true},
        {&engine, "DoublePass", "0", true},
        {&engine, "MaxMemSize", "10", true},
        {&engine, "PrintIfEmpty", "1", true},
        {&engine, "NewSilentMode", QString::number(int(simMessageBoxes)), true},
        {&engine, "TempDir", QString(), false},
        {&engine, "UseFileCache", "0", true},
        {&engine, "IgnoreDevByZero", "0", true},
        {&preview, "AllowEdit", "1", true},
        {&preview, "AllowPreviewEdit", "1", true},
        {&preview, "Buttons", "167935", true},
        {&preview, "DoubleBuffered", "1", true},
        {&preview, "Maximized", "1", true},
        {&preview, "MDIChild", "0", true},
        {&preview, "Modal", "1", true},
        {&preview, "OutlineExpand", "1", true},
        {&preview, "OutlineVisible", "0", true},
        {&preview, "OutlineWidth", "120", true},
        {&preview, "PagesInCache", "50", true},
        {&preview, "ShowCaptions", "0", true},
        {&preview, "ThumbnailVisible", "0", true},
        {&preview, "Zoom", "1", false},
        {&preview, "ZoomMode", QString::number(int(zmDefault)), true},
        {&preview, "PictureCacheInFile", "0", true},
        {&print, "Copies", "1", true},
        {&print, "Collate", "1", true},
        {&print, "PageNumbers", QString(), false},
        {&print, "Printer", QString::fromUtf8("Padrão"), false},
        {&print, "PrintMode", QString::number(int(pmDefault)), true},
        {&print, "PrintOnSheet", "0", true},
        {&print, "PrintPages", QString::number(int(ppAll)), true},
        {&print, "Reverse", "0", true},
        {&print, "ShowDialog", "1", true},
        {&report, "Author", QString(), false},
        {&report, "Compressed", "0", true},
        {&report, "Name", QString(), false},
        {&report, "Password", QString(), false},
    };
    // Each case checks three things: the value right after construction, whether a default is
    // declared, and that the declared default printed as a number equals that value, so the
    // constructor and the property table cannot drift apart.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(propValue(c.obj, c.name), c.value);
        const TPropInfo *p = c.obj->ClassType()->Properties().Find(QString::fromLatin1(c.name));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->HasDefault(), c.hasDefault);
        if (c.hasDefault) {
            EXPECT_EQ(QString::number(p->Default()), c.value);
        }
    }
    // Public only: not in the property tables.
    for (const char *name : {"DestroyForms", "EnableThreadSafe", "UseGlobalDataSetList"})
        EXPECT_FALSE(engine.ClassType()->Properties().Find(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(preview.ClassType()->Properties().Find(QStringLiteral("RTLPreview")));
    for (const char *name : {"SplicingLine", "Duplex", "PrnOutFileName", "PagesOnSheet"})
        EXPECT_FALSE(print.ClassType()->Properties().Find(QString::fromLatin1(name))) << name;
    for (const char *name : {"PrevPassword", "HiddenPassword", "Info"})
        EXPECT_FALSE(report.ClassType()->Properties().Find(QString::fromLatin1(name))) << name;

    // The unpublished members still have fixed creation values, and they are read through their
    // accessors because propValue cannot see them.
    EXPECT_TRUE(engine.DestroyForms());
    EXPECT_TRUE(engine.UseGlobalDataSetList());
    EXPECT_FALSE(engine.EnableThreadSafe());
    EXPECT_FALSE(preview.RTLPreview());
    EXPECT_EQ(print.SplicingLine(), 3);
    EXPECT_EQ(print.Duplex(), dmNone);
    EXPECT_EQ(print.PagesOnSheet(), 0);
    EXPECT_EQ(report.CreateDate(), EncodeDateTime(2026, 3, 14, 15, 9, 26, 535));
    EXPECT_EQ(report.LastChange(), EncodeDateTime(2026, 3, 14, 15, 9, 26, 535));
    // Description and Picture are owned objects that exist from creation but are empty: the list
    // has no lines and the picture has no graphic.
    EXPECT_EQ(report.Description()->Count(), 0);
    EXPECT_FALSE(report.Picture()->Graphic());

    // All four option classes must be registered so that GetClass can find each of them by name.
    for (const char *cls : {"TlvxEngineOptions", "TlvxPreviewOptions", "TlvxPrintOptions", "TlvxReportOptions"})
        EXPECT_TRUE(GetClass(QString::fromLatin1(cls))) << cls;
}

TEST(LvxReportOptions, SilentModeIsAViewOfNewSilentMode)
{
    // SilentMode is a boolean view over the three-valued NewSilentMode: true stores simSilent,
    // false stores simMessageBoxes, and simReThrow reads back as false.
    TlvxEngineOptions e;
    e.SetSilentMode(true);
    EXPECT_EQ(e.NewSilentMode(), simSilent);
    e.SetNewSilentMode(simReThrow);
    EXPECT_FALSE(e.SilentMode());
    e.SetSilentMode(false);
    EXPECT_EQ(e.NewSilentMode(), simMessageBoxes);
}

TEST(LvxReportOptions, EngineClearAssignAndThreadProps)
{
    TlvxEngineOptions a;
    a.SetConvertNulls(false);
    a.SetIgnoreDevByZero(true);
    a.SetDoublePass(true);
    a.SetMaxMemSize(20);
    a.SetTempDir("/tmp/x");
    // Clear resets ConvertNulls, IgnoreDevByZero and DoublePass to their creation values but
    // leaves MaxMemSize at 20 and TempDir at "/tmp/x".
    a.Clear();
    EXPECT_TRUE(a.ConvertNulls());
    EXPECT_FALSE(a.IgnoreDevByZero());
    EXPECT_FALSE(a.DoublePass());
    EXPECT_EQ(a.MaxMemSize(), 20);
    EXPECT_EQ(a.TempDir(), "/tmp/x");

    TlvxEngineOptions src;
    src.SetConvertNulls(false);
    src.SetDoublePass(true);
    src.SetMaxMemSize(33);
    src.SetPrintIfEmpty(false);
    src.SetNewSilentMode(simReThrow);
    src.SetTempDir("/var/tmp");
    src.SetUseFileCache(true);
    src.SetIgnoreDevByZero(true);
    src.SetDestroyForms(false);
    src.SetEnableThreadSafe(true);
    src.SetUseGlobalDataSetList(false);

    TlvxEngineOptions b;
    // Assign copies the published settings but not the three thread settings, so b keeps its
    // creation values for them (DestroyForms true, EnableThreadSafe false, UseGlobalDataSetList
    // true) even though src set the opposite.
    b.Assign(&src);
    EXPECT_FALSE(b.ConvertNulls());
    EXPECT_TRUE(b.DoublePass());
    EXPECT_EQ(b.MaxMemSize(), 33);
    EXPECT_FALSE(b.PrintIfEmpty());
    EXPECT_EQ(b.NewSilentMode(), simReThrow);
    EXPECT_EQ(b.TempDir(), "/var/tmp");
    EXPECT_TRUE(b.UseFileCache());
    EXPECT_TRUE(b.IgnoreDevByZero());
    EXPECT_TRUE(b.DestroyForms());
    EXPECT_FALSE(b.EnableThreadSafe());
    EXPECT_TRUE(b.UseGlobalDataSetList());

    TlvxEngineOptions t;
    // AssignThreadProps copies the three thread settings plus NewSilentMode and UseFileCache, and
    // leaves TempDir, MaxMemSize and ConvertNulls at their creation values ("", 10, true).
    t.AssignThreadProps(&src);
    EXPECT_FALSE(t.DestroyForms());
    EXPECT_TRUE(t.EnableThreadSafe());
    EXPECT_FALSE(t.UseGlobalDataSetList());
    EXPECT_EQ(t.NewSilentMode(), simReThrow);
    EXPECT_TRUE(t.UseFileCache());
    EXPECT_EQ(t.TempDir(), "");
    EXPECT_EQ(t.MaxMemSize(), 10);
    EXPECT_TRUE(t.ConvertNulls());

    // A source of another class is ignored, not an error.
    TlvxPrintOptions other;
    b.Assign(&other);
    b.AssignThreadProps(&other);
    // Both calls left every value that b took from src in place.
    EXPECT_EQ(b.TempDir(), "/var/tmp");
    EXPECT_EQ(b.MaxMemSize(), 33);
    EXPECT_EQ(b.NewSilentMode(), simReThrow);
    EXPECT_FALSE(b.EnableThreadSafe());
    EXPECT_TRUE(b.UseGlobalDataSetList());
}

TEST(LvxReportOptions, PreviewClearAndAssign)
{
    TlvxPreviewOptions src;
    src.SetAllowEdit(false);
    src.SetAllowPreviewEdit(false);
    src.SetButtons({pbPrint, pbInplaceEdit});
    src.SetDoubleBuffered(false);
    src.SetMaximized(false);
    src.SetMDIChild(true);
    src.SetModal(false);
    src.SetOutlineExpand(false);
    src.SetOutlineVisible(true);
    src.SetOutlineWidth(200);
    src.SetPagesInCache(7);
    src.SetShowCaptions(true);
    src.SetThumbnailVisible(true);
    src.SetZoom(2.5L);
    src.SetZoomMode(zmManyPages);
    src.SetPictureCacheInFile(true);
    src.SetRTLPreview(true);

    TlvxPreviewOptions copy;
    // Assign copies every preview setting set above, including RTLPreview, which is not published.
    copy.Assign(&src);
    EXPECT_FALSE(copy.AllowEdit());
    EXPECT_FALSE(copy.AllowPreviewEdit());
    EXPECT_EQ(copy.Buttons(), TlvxPreviewButtons({pbPrint, pbInplaceEdit}));
    EXPECT_FALSE(copy.DoubleBuffered());
    EXPECT_FALSE(copy.Maximized());
    EXPECT_TRUE(copy.MDIChild());
    EXPECT_FALSE(copy.Modal());
    EXPECT_FALSE(copy.OutlineExpand());
    EXPECT_TRUE(copy.OutlineVisible());
    EXPECT_EQ(copy.OutlineWidth(), 200);
    EXPECT_EQ(copy.PagesInCache(), 7);
    EXPECT_TRUE(copy.ShowCaptions());
    EXPECT_TRUE(copy.ThumbnailVisible());
    EXPECT_EQ(double(copy.Zoom()), 2.5);
    EXPECT_EQ(copy.ZoomMode(), zmManyPages);
    EXPECT_TRUE(copy.PictureCacheInFile());
    EXPECT_TRUE(copy.RTLPreview());

    // Clear resets the outline settings, the thumbnail setting and the page cache size, so
    // OutlineWidth goes from 200 back to 120 and PagesInCache from 7 back to 50.
    copy.Clear();
    EXPECT_TRUE(copy.OutlineExpand());
    EXPECT_FALSE(copy.OutlineVisible());
    EXPECT_EQ(copy.OutlineWidth(), 120);
    EXPECT_EQ(copy.PagesInCache(), 50);
    EXPECT_FALSE(copy.ThumbnailVisible());
    // The rest survives.
    EXPECT_FALSE(copy.Modal());
    EXPECT_EQ(double(copy.Zoom()), 2.5);
    EXPECT_EQ(copy.Buttons(), TlvxPreviewButtons({pbPrint, pbInplaceEdit}));
}

TEST(LvxReportOptions, PrintClearAndAssign)
{
    TlvxPrintOptions src;
    src.SetCopies(3);
    src.SetCollate(false);
    src.SetPageNumbers("1,3-5");
    src.SetPagesOnSheet(4);
    src.SetPrinter("Laser");
    src.SetPrintMode(pmScale);
    src.SetPrintOnSheet(9);
    src.SetPrintPages(ppEven);
    src.SetReverse(true);
    src.SetShowDialog(false);
    src.SetPrnOutFileName("/tmp/out.prn");
    src.SetDuplex(dmVertical);
    src.SetSplicingLine(5);

    TlvxPrintOptions copy;
    // Assign copies the published settings plus SplicingLine, but the copy keeps its creation
    // values for PagesOnSheet, PrnOutFileName and Duplex (0, empty, dmNone).
    copy.Assign(&src);
    EXPECT_EQ(copy.Copies(), 3);
    EXPECT_FALSE(copy.Collate());
    EXPECT_EQ(copy.PageNumbers(), "1,3-5");
    EXPECT_EQ(copy.Printer(), "Laser");
    EXPECT_EQ(copy.PrintMode(), pmScale);
    EXPECT_EQ(copy.PrintOnSheet(), 9);
    EXPECT_EQ(copy.PrintPages(), ppEven);
    EXPECT_TRUE(copy.Reverse());
    EXPECT_FALSE(copy.ShowDialog());
    EXPECT_EQ(copy.SplicingLine(), 5);
    EXPECT_EQ(copy.PagesOnSheet(), 0);
    EXPECT_EQ(copy.PrnOutFileName(), "");
    EXPECT_EQ(copy.Duplex(), dmNone);

    // Clear restores the creation values of the published settings and also resets PagesOnSheet
    // from 4 to 0, Duplex from dmVertical to dmNone and SplicingLine from 5 to 3.
    src.Clear();
    EXPECT_EQ(src.Copies(), 1);
    EXPECT_TRUE(src.Collate());
    EXPECT_EQ(src.PageNumbers(), "");
    EXPECT_EQ(src.PagesOnSheet(), 0);
    EXPECT_EQ(src.Printer(), QString::fromUtf8("Padrão"));
    EXPECT_EQ(src.PrintMode(), pmDefault);
    EXPECT_EQ(src.PrintOnSheet(), 0);
    EXPECT_EQ(src.PrintPages(), ppAll);
    EXPECT_FALSE(src.Reverse());
    EXPECT_TRUE(src.ShowDialog());
    EXPECT_EQ(src.Duplex(), dmNone);
    EXPECT_EQ(src.SplicingLine(), 3);
    EXPECT_EQ(src.PrnOutFileName(), "/tmp/out.prn") << "the output file survives Clear";
}

namespace {

// Sets every report field to a value that differs from its creation value, including the
// unpublished PrevPassword and HiddenPassword. The string list and the bitmap are locals that are
// destroyed when this returns, so the later Count and Width checks show that the options hold data
// of their own.
void fillReportOptions(TlvxReportOptions &o)
{
    o.SetAuthor("Ana");
    o.SetCompressed(true);
    o.SetConnectionName("Base");
    o.SetCreateDate(EncodeDate(2024, 1, 2));
    o.SetLastChange(EncodeDate(2024, 3, 4));
    TStringList d;
    d.SetText("linha 1\r\nlinha 2");
    o.SetDescription(&d);
    o.SetInitString("init");
    o.SetName("Carnê");
    o.SetPassword("segredo");
    TBitmap bmp;
    bmp.SetSize(2, 3);
    o.Picture()->SetGraphic(&bmp);
    o.SetVersionBuild("4");
    o.SetVersionMajor("1");
    o.SetVersionMinor("2");
    o.SetVersionRelease("3");
    o.SetPrevPassword("segredo");
    o.SetHiddenPassword("oculta");
}

} // namespace

TEST(LvxReportOptions, ReportClearAndAssign)
{
    // The setters take copies.
    TlvxReportOptions o;
    fillReportOptions(o);
    EXPECT_EQ(o.Description()->Count(), 2);
    EXPECT_EQ(o.Picture()->Width(), 2);

    TlvxReportOptions copy;
    copy.SetInfo(true);
    copy.Assign(&o);
    EXPECT_EQ(copy.Author(), "Ana");
    EXPECT_TRUE(copy.Compressed());
    EXPECT_EQ(copy.ConnectionName(), "Base");
    EXPECT_EQ(copy.CreateDate(), EncodeDate(2024, 1, 2));
    EXPECT_EQ(copy.LastChange(), EncodeDate(2024, 3, 4));
    EXPECT_EQ(copy.Description()->Text(), o.Description()->Text());
    // The copy has its own description list and its own graphic: the contents are equal but the
    // pointers differ.
    EXPECT_NE(copy.Description(), o.Description());
    EXPECT_EQ(copy.InitString(), "init");
    EXPECT_EQ(copy.Name(), QString::fromUtf8("Carnê"));
    EXPECT_EQ(copy.Password(), "segredo");
    EXPECT_EQ(copy.Picture()->Height(), 3);
    EXPECT_NE(copy.Picture()->Graphic(), o.Picture()->Graphic());
    EXPECT_EQ(copy.VersionBuild(), "4");
    EXPECT_EQ(copy.VersionMajor(), "1");
    EXPECT_EQ(copy.VersionMinor(), "2");
    EXPECT_EQ(copy.VersionRelease(), "3");
    EXPECT_EQ(copy.HiddenPassword(), "") << "not copied";

    // With Info on, the descriptive data survives Clear.
    o.SetInfo(true);
    // Even with Info on, Clear empties Name, Password, ConnectionName and InitString;
    // HiddenPassword keeps its value in both modes.
    o.Clear();
    EXPECT_EQ(o.Author(), "Ana");
    EXPECT_TRUE(o.Compressed());
    EXPECT_EQ(o.CreateDate(), EncodeDate(2024, 1, 2));
    EXPECT_EQ(o.LastChange(), EncodeDate(2024, 3, 4));
    EXPECT_EQ(o.Description()->Count(), 2);
    EXPECT_TRUE(o.Picture()->Graphic());
    EXPECT_EQ(o.VersionMajor(), "1");
    EXPECT_EQ(o.Name(), "");
    EXPECT_EQ(o.Password(), "");
    EXPECT_EQ(o.ConnectionName(), "");
    EXPECT_EQ(o.InitString(), "");
    EXPECT_EQ(o.HiddenPassword(), "oculta");

    o.SetInfo(false);
    {
        // With Info off, Clear sets CreateDate and LastChange to the current time, so the clock is
        // fixed only for this call and the block then ends the fixed time.
        const FixedClock clock(EncodeDateTime(2027, 2, 1, 8, 0, 0, 0));
        o.Clear();
    }
    EXPECT_EQ(o.Author(), "");
    EXPECT_FALSE(o.Compressed());
    EXPECT_EQ(o.CreateDate(), EncodeDateTime(2027, 2, 1, 8, 0, 0, 0));
    EXPECT_EQ(o.LastChange(), EncodeDateTime(2027, 2, 1, 8, 0, 0, 0));
    EXPECT_EQ(o.Description()->Count(), 0);
    EXPECT_FALSE(o.Picture()->Graphic());
    EXPECT_EQ(o.VersionMajor(), "");
    EXPECT_EQ(o.VersionBuild(), "");
    EXPECT_EQ(o.HiddenPassword(), "oculta");

    // A source of another class is ignored.
    o.SetAuthor(QStringLiteral("Ana"));
    TlvxEngineOptions other;
    o.Assign(&other);
    EXPECT_EQ(o.Author(), "Ana");
    EXPECT_EQ(o.HiddenPassword(), "oculta");
}

TEST(LvxReportOptions, GroupsTravelAsDottedAttributes)
{
    TOptionsHolder src;
    TlvxXMLSerializer s;
    // Only what differs from the declared defaults is written.
    const QString plain = s.ObjToXML(&src);
    EXPECT_FALSE(plain.contains("EngineOptions.")) << plain.toStdString();
    // Zoom and Printer declare no default, so they are written at their creation values. The
    // engine group writes nothing at all, so its empty TempDir, which also has no default, is left
    // out as well.
    EXPECT_TRUE(plain.contains(" PreviewOptions.Zoom=\"1\"")) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QString::fromUtf8(" PrintOptions.Printer=\"Padrão\""))) << plain.toStdString();

    src.Engine.SetDoublePass(true);
    src.Engine.SetMaxMemSize(64);
    src.Engine.SetNewSilentMode(simReThrow);
    src.Engine.SetTempDir("/tmp/q");
    src.Engine.SetConvertNulls(false);
    src.Preview.SetButtons({pbPrint, pbCopy});
    src.Preview.SetZoom(1.5L);
    src.Preview.SetZoomMode(zmPageWidth);
    src.Preview.SetModal(false);
    src.Print.SetCopies(2);
    src.Print.SetPrinter("Laser");
    src.Print.SetPrintPages(ppOdd);
    src.Print.SetPageNumbers("2-3");
    fillReportOptions(src.Report);
    const QString xml = s.ObjToXML(&src);
    // Booleans are written as True or False, enumerations by their identifiers, and the
    // description list as a further dotted Text attribute under its group.
    for (const char *piece : {" EngineOptions.DoublePass=\"True\"", " EngineOptions.MaxMemSize=\"64\"",
                              " EngineOptions.NewSilentMode=\"simReThrow\"", " EngineOptions.ConvertNulls=\"False\"",
                              " PreviewOptions.ZoomMode=\"zmPageWidth\"", " PrintOptions.PrintPages=\"ppOdd\"",
                              " ReportOptions.Name=\"Carn\xC3\xAA\"", " ReportOptions.Description.Text="})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(piece))) << piece << "\n" << xml.toStdString();
    EXPECT_FALSE(xml.contains(" EngineOptions.SilentMode=")) << "only the enumeration is written";

    TOptionsHolder back;
    // Loading must report no errors, and writing the loaded holder again must give identical XML,
    // which shows that every written attribute was read back.
    s.XMLToObj(xml, &back);
    EXPECT_TRUE(s.Errors().isEmpty()) << s.Errors().join('\n').toStdString();
    EXPECT_EQ(s.ObjToXML(&back), xml);
    EXPECT_TRUE(back.Engine.DoublePass());
    EXPECT_EQ(back.Engine.NewSilentMode(), simReThrow);
    EXPECT_EQ(back.Engine.TempDir(), "/tmp/q");
    EXPECT_EQ(back.Preview.Buttons(), TlvxPreviewButtons({pbPrint, pbCopy}));
    EXPECT_EQ(double(back.Preview.Zoom()), 1.5);
    EXPECT_EQ(back.Print.PageNumbers(), "2-3");
    EXPECT_EQ(back.Report.CreateDate(), EncodeDate(2024, 1, 2));
    EXPECT_EQ(back.Report.Description()->Count(), 2);
    EXPECT_EQ(back.Report.Picture()->Width(), 2);
    EXPECT_EQ(back.Report.VersionRelease(), "3");

    // An older template's yes/no silent mode still loads.
    TOptionsHolder old;
    // A bare SilentMode attribute is still accepted and mapped onto NewSilentMode, so True becomes
    // simSilent.
    s.XMLToObj("EngineOptions.SilentMode=\"True\"", &old);
    EXPECT_EQ(old.Engine.NewSilentMode(), simSilent);
}
