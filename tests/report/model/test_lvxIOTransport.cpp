/*
 * Tests for the IO transports: registration in the global transport registry, their state after
 * creation, the node tree that GetStream builds from paths below BasePath, containers, settings
 * taken from export filters and clones, the disk-backed file transport, scratch transports in
 * temporary folders, and the compressed save filter. TRecordingIOTransport keeps its streams in
 * memory and logs every DoCreateStream, PrepareContainer and ReleaseContainer call, so a test can
 * check which containers were touched and in what order. Its Accept flag decides whether those
 * container calls succeed. TTransportReport publishes a ReportOptions object, through which the
 * compressed save filter's OpenFilter turns Compressed on. The disk tests run inside a
 * QTemporaryDir fixture that is removed with its contents afterwards.
 */
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxIOTransportRegistry.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Streams in memory, and a record of what the transport asked for.
class TRecordingIOTransport : public TlvxCustomIOTransport {
    QUIRAMOR_CLASS(TRecordingIOTransport, TlvxCustomIOTransport)
public:
    explicit TRecordingIOTransport(TComponent *AOwner = nullptr) : TlvxCustomIOTransport(AOwner) {}
    // Logs "full path|short name" so one string compares both arguments, then hands back a fresh
    // memory stream, so nothing touches the disk.
    TStream *DoCreateStream(QString &aFullFilePath, const QString &aFileName) override
    {
        Created.append(aFullFilePath + QLatin1Char('|') + aFileName);
        return new TMemoryStream;
    }
    // Returning false here makes CreateContainer remove the node it just added, as
    // ARefusedContainerIsRemovedAgain checks.
    bool PrepareContainer(TlvxNode *Node) override
    {
        Prepared.append(Node->Name());
        return Accept;
    }
    // Returning false here makes DeleteContainer keep the node, although the call is still logged.
    bool ReleaseContainer(TlvxNode *Node) override
    {
        Released.append(Node->Name());
        return Accept;
    }
    // Each list grows in call order and is never cleared, so tests compare whole lists.
    QStringList Created, Prepared, Released;
    bool Accept = true;
};

class TTransportReportOptions : public TPersistent {
    QUIRAMOR_CLASS(TTransportReportOptions, TPersistent)
public:
    bool Compressed = false;

private:
    // Registers Compressed as a published bool, using the same member to read and to write it.
    static void Publish(TPublisher<TTransportReportOptions> &P)
    {
        P.Bool("Compressed", &TTransportReportOptions::Compressed, &TTransportReportOptions::Compressed);
    }
};

// A report publishing its option group as the real one does.
class TTransportReport : public TlvxComponent {
    QUIRAMOR_CLASS(TTransportReport, TlvxComponent)
public:
    explicit TTransportReport(TComponent *AOwner = nullptr) : TlvxComponent(AOwner) {}
    bool IsReport() const override { return true; }
    TTransportReportOptions Options;
    // The const getter returns a writable pointer, so anything that reaches Options through the
    // published ReportOptions property can change it, as OpenFilter does with Compressed.
    TTransportReportOptions *ReportOptions() const { return const_cast<TTransportReportOptions *>(&Options); }

private:
    static void Publish(TPublisher<TTransportReport> &P) { P.Object("ReportOptions", &TTransportReport::ReportOptions); }
};

// What a transport reads from an export filter.
struct TFakeExportFilter {
    // The settings test fills this struct by aggregate initialisation in field order, so
    // reordering the fields changes what each case sets.
    QString FDefaultPath, FDefaultExt, FFileName, FFilterDesc;
    TlvxComponent *FReport = nullptr;
    bool FOverwritePrompt = false;
    QString DefaultPath() const { return FDefaultPath; }
    QString DefaultExt() const { return FDefaultExt; }
    QString FileName() const { return FFileName; }
    QString FilterDesc() const { return FFilterDesc; }
    TlvxComponent *Report() const { return FReport; }
    bool OverwritePrompt() const { return FOverwritePrompt; }
};

QUIRAMOR_IMPLEMENT_CLASS(TRecordingIOTransport)
QUIRAMOR_IMPLEMENT_CLASS(TTransportReportOptions)
QUIRAMOR_IMPLEMENT_CLASS(TTransportReport)

bool Registered(const TlvxCustomIOTransport *Transport)
{
    // IndexOf gives -1 when the transport is absent.
    return lvxRegisteredIOTransports()->IndexOf(Transport) >= 0;
}

QByteArray ReadAll(TStream *Stream)
{
    // Rewinds first, so the whole content is returned whatever position the last write left.
    Stream->SetPosition(0);
    return Stream->ReadRest();
}

// The names on the way from the root to Node.
QString NodePath(TlvxNode *Node)
{
    QStringList names;
    // The loop stops at the node without a parent, so the root's name never appears: p1.png under
    // Pictures under the root gives "Pictures>p1.png".
    for (TlvxNode *n = Node; n && n->Parent(); n = n->Parent())
        names.prepend(n->Name());
    return names.join(QLatin1Char('>'));
}

} // namespace

// ---------------------------------------------------------------- registration

TEST(lvxIOTransport, OrdinaryTransportsJoinTheRegistryAndLeaveItWhenFreed)
{
    auto *file = new TlvxIOTransportFile;
    auto *custom = new TRecordingIOTransport;
    // Builds a file transport that is not in the registry and has no owner; the unique_ptr frees
    // it at the end of the test.
    std::unique_ptr<TlvxCustomIOTransport> outside(TlvxCustomIOTransport::CreateNoRegister<TlvxIOTransportFile>());
    EXPECT_TRUE(Registered(file));
    EXPECT_TRUE(Registered(custom));
    EXPECT_FALSE(Registered(outside.get()));
    EXPECT_EQ(outside->ClassType(), TlvxIOTransportFile::StaticClass());
    EXPECT_EQ(outside->Owner(), nullptr);
    // Deleting a registered transport takes it out of the registry and leaves the other entries in
    // place.
    delete file;
    EXPECT_FALSE(Registered(file));
    EXPECT_TRUE(Registered(custom));
    delete custom;
    EXPECT_FALSE(Registered(custom));
}

TEST(lvxIOTransport, AnOwnedTransportLeavesTheRegistryWithItsOwner)
{
    auto *owner = new TComponent;
    auto *transport = new TlvxIOTransportFile(owner);
    EXPECT_TRUE(Registered(transport));
    // The owner frees its owned components, so the transport leaves the registry without being
    // deleted directly.
    delete owner;
    EXPECT_FALSE(Registered(transport));
}

TEST(lvxIOTransport, AnUnregisteredTransportRegisteredLaterLeavesTheRegistryWhenFreed)
{
    auto *transport = TlvxCustomIOTransport::CreateNoRegister<TlvxIOTransportFile>();
    // The second Register adds no second entry: the count taken after both calls drops by exactly
    // one on delete, and the transport is then gone entirely.
    lvxRegisteredIOTransports()->Register(transport);
    lvxRegisteredIOTransports()->Register(transport);
    const int count = lvxRegisteredIOTransports()->Count();
    EXPECT_TRUE(Registered(transport));
    delete transport;
    EXPECT_FALSE(Registered(transport));
    EXPECT_EQ(lvxRegisteredIOTransports()->Count(), count - 1);
}

TEST(lvxIOTransport, CreateNoRegisterRefusesClassesThatAreNoTransports)
{
    // Both a class outside the transport hierarchy and a null class are refused with EInvalidCast
    // rather than returning null.
    EXPECT_THROW(TlvxCustomIOTransport::CreateNoRegister(TComponent::StaticClass()), EInvalidCast);
    EXPECT_THROW(TlvxCustomIOTransport::CreateNoRegister(nullptr), EInvalidCast);
}

TEST(lvxIOTransport, ClassReferencesStartAsTheFileTransport)
{
    EXPECT_EQ(lvxDefaultIOTransportClass, TlvxIOTransportFile::StaticClass());
    EXPECT_EQ(lvxTempIOTransportClass, TlvxIOTransportFile::StaticClass());
}

// ---------------------------------------------------------------- state after creation

TEST(lvxIOTransport, StartsReadingAtTheRootWithTheInitialVisibility)
{
    TRecordingIOTransport custom;
    TlvxIOTransportFile file;
    TlvxSaveToCompressedFilter compressed;
    // Each class starts with its own visibility: the custom base shows in all three places, the
    // file transport nowhere, and the compressed filter only in the file filters.
    EXPECT_EQ(custom.Visibility(), (TlvxFilterVisibility{fvDesigner, fvPreview, fvExport}));
    EXPECT_TRUE(file.Visibility().IsEmpty());
    EXPECT_EQ(compressed.Visibility(), (TlvxFilterVisibility{fvDesignerFileFilter, fvPreviewFileFilter}));
    EXPECT_EQ(custom.FilterAccess(), faRead);
    EXPECT_EQ(custom.CreatedFrom(), fvOther);
    EXPECT_EQ(custom.SupportedStreams(), (TlvxIOTransportStreams{tsIORead, tsIOWrite}));
    EXPECT_EQ(custom.CurrentContainer(), QString());
    EXPECT_EQ(custom.RootNode()->Count(), 0);
    EXPECT_EQ(custom.GetFileNode(), nullptr);
}

TEST(lvxIOTransport, TheFileTransportIsNeverVisible)
{
    TlvxIOTransportFile file;
    // The file transport ignores every visibility it is given, while the custom one below keeps
    // what it is set to.
    file.SetVisibility({fvDesigner, fvPreview, fvExport, fvDesignerFileFilter, fvPreviewFileFilter,
                        fvExportFileFilter, fvOther});
    EXPECT_TRUE(file.Visibility().IsEmpty());
    TRecordingIOTransport custom;
    custom.SetVisibility({fvOther});
    EXPECT_EQ(custom.Visibility(), TlvxFilterVisibility{fvOther});
}

TEST(lvxIOTransport, DescriptionsComeFromTheStringTable)
{
    // The custom base has no description at all, while the file transport's text is looked up by
    // key.
    EXPECT_EQ(TRecordingIOTransport().GetDescription(), QString());
    EXPECT_EQ(TlvxIOTransportFile().GetDescription(), QStringLiteral("Arquivo"));
    // No built-in text for this key: the key itself shows.
    EXPECT_EQ(TlvxSaveToCompressedFilter().GetDescription(), QStringLiteral("dsComprRepFilter"));
}

// ---------------------------------------------------------------- path tree

TEST(lvxIOTransport, PathsBuildTheTreeBelowTheBasePath)
{
    // Each case sets a base path, asks for one stream, and checks the node path and the containers
    // prepared on the way.
    struct Case {
        const char *base;
        const char *path;
        const char *node;     // the file node's place in the tree
        const char *prepared; // containers prepared on the way
    };
    // Worked case: base "C:\\saida\\" is stripped from "C:\\saida\\Pictures\\p1.png", leaving
    // Pictures and p1.png, so only Pictures is prepared. Both kinds of separator split pieces
    // ("a\\b/c.txt" gives a, b and c.txt), and the empty piece in "/tmp//x" is skipped.
    const Case cases[] = {
        {"C:\\saida\\", "C:\\saida\\Pictures\\p1.png", "Pictures>p1.png", "Pictures"},
        {"/saida", "/saida/Pictures/p1.png", "Pictures>p1.png", "Pictures"},
        {"/saida/", "/saida/a\\b/c.txt", "a>b>c.txt", "a,b"},
        {"/saida/", "\\saida\\Pictures\\p1.png", "Pictures>p1.png", "Pictures"},
        {"", "out.pdf", "out.pdf", ""},
        {"", "/tmp//x/out.pdf", "tmp>x>out.pdf", "tmp,x"},
        // The base path is a prefix only where it ends at a separator.
        {"/said", "/saida/f.txt", "saida>f.txt", "saida"},
        // A path that is not under the base path keeps all its pieces.
        {"/saida/", "/outra/f.txt", "outra>f.txt", "outra"},
    };
    for (const Case &c : cases) {
        TRecordingIOTransport t;
        t.SetBasePath(QString::fromUtf8(c.base));
        const QString path = QString::fromUtf8(c.path);
        // A fresh transport reads, so the stream is opened with faRead.
        TStream *stream = t.GetStream(path);
        ASSERT_NE(stream, nullptr) << c.path;
        // Looks up, anywhere in the tree, the node whose data is this stream.
        TlvxNode *node = t.RootNode()->Find(stream, true);
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_EQ(NodePath(node), QString::fromUtf8(c.node)) << c.path;
        // The node keeps the path exactly as given, with the base and separators unchanged, even
        // though its name is only the last piece.
        EXPECT_EQ(node->OriginalName(), path) << c.path;
        EXPECT_EQ(node->FilterAccess(), faRead) << c.path;
        EXPECT_EQ(t.Prepared.join(QLatin1Char(',')), QString::fromUtf8(c.prepared)) << c.path;
        // Exactly one stream was created, and it received the full path and its ExtractFileName.
        EXPECT_EQ(t.Created, QStringList{path + QLatin1Char('|') + ExtractFileName(path)}) << c.path;
        // GetFileNode points at the node of the last file stream opened.
        EXPECT_EQ(t.GetFileNode(), node) << c.path;
    }
}

TEST(lvxIOTransport, SamePathAndAccessGiveTheSameStreamAnyCase)
{
    TRecordingIOTransport t;
    t.SetBasePath(QStringLiteral("/saida/"));
    TStream *first = t.GetStream(QStringLiteral("/saida/Pictures/p1.png"));
    // Names are matched without regard to case, so the second call reuses the open stream and
    // creates none.
    EXPECT_EQ(t.GetStream(QStringLiteral("/saida/PICTURES/P1.PNG")), first);
    EXPECT_EQ(t.Created.size(), 1);
    EXPECT_EQ(t.RootNode()->Count(), 1);

    // Another access frees the stream and opens a new one on the same node.
    t.SetFilterAccess(faWrite);
    // The node is reused, so Pictures still has a single child after the access change.
    TStream *second = t.GetStream(QStringLiteral("/saida/Pictures/p1.png"));
    EXPECT_EQ(t.Created.size(), 2);
    TlvxNode *node = t.RootNode()->Find(second, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->FilterAccess(), faWrite);
    EXPECT_EQ(t.RootNode()->Find(QStringLiteral("Pictures"))->Count(), 1);
}

TEST(lvxIOTransport, AnEmptyNameMeansTheTransportsFileName)
{
    TRecordingIOTransport t;
    t.SetFileName(QStringLiteral("/rel/Carne01.pdf"));
    // Called with no name, GetStream uses FileName for the path, so the tree gets rel and
    // Carne01.pdf.
    TStream *stream = t.GetStream();
    // The short name comes from the argument, which was empty.
    EXPECT_EQ(t.Created, QStringList{QStringLiteral("/rel/Carne01.pdf|")});
    EXPECT_EQ(NodePath(t.RootNode()->Find(stream, true)), QStringLiteral("rel>Carne01.pdf"));
}

TEST(lvxIOTransport, ThePathOfTheBaseItselfBecomesAChildOfTheRoot)
{
    TRecordingIOTransport t;
    t.SetBasePath(QStringLiteral("/saida/"));
    // When the path equals the base, nothing is left to split, so the whole string becomes one
    // child of the root, and the root itself holds no stream.
    TStream *stream = t.GetStream(QStringLiteral("/saida/"));
    TlvxNode *node = t.RootNode()->Find(stream, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Parent(), t.RootNode());
    EXPECT_EQ(node->Name(), QStringLiteral("/saida/"));
    EXPECT_EQ(node->OriginalName(), QStringLiteral("/saida/"));
    EXPECT_EQ(t.RootNode()->ObjectData(), nullptr);
}

TEST(lvxIOTransport, FreedStreamsKeepTheirNodesAndReopen)
{
    TRecordingIOTransport t;
    TStream *a = t.GetStream(QStringLiteral("/s/a.txt"));
    TStream *b = t.GetStream(QStringLiteral("/s/Pictures/b.png"));
    // FreeStream closes a's stream but keeps its node; the null and foreign streams below change
    // nothing.
    t.FreeStream(a);
    t.FreeStream(nullptr);
    TMemoryStream foreign;
    t.FreeStream(&foreign); // not the transport's: left alone

    TStringList names;
    names.Add(QStringLiteral("first"));
    // The names are appended after the existing "first". Order example: below s, "a.txt" sorts
    // before "Pictures" because a precedes p when case is ignored; a case-sensitive order would
    // put "Pictures" first.
    t.CopyStreamsNames(&names, true);
    ASSERT_EQ(names.Count(), 3);
    // Depth first, children in name order without regard to case.
    EXPECT_EQ(names[1], QStringLiteral("/s/a.txt"));
    // A freed stream leaves its name listed with a null object.
    EXPECT_EQ(names.Objects(1), nullptr);
    EXPECT_EQ(names[2], QStringLiteral("/s/Pictures/b.png"));
    EXPECT_EQ(names.Objects(2), b);

    t.SetFilterAccess(faWrite);
    // Reopens only the nodes without a stream, using the access in force now, here faWrite.
    t.LoadClosedStreams();
    EXPECT_EQ(t.Created.last(), QStringLiteral("/s/a.txt|a.txt"));
    TlvxNode *node = t.RootNode()->Find(QStringLiteral("s"))->Find(QStringLiteral("a.txt"));
    ASSERT_NE(node->ObjectData(), nullptr);
    EXPECT_EQ(node->FilterAccess(), faWrite);
    // b kept its stream and was not reopened.
    EXPECT_EQ(t.Created.size(), 3);
    // The reopened stream is the one later GetStream calls return.
    EXPECT_EQ(t.GetStream(QStringLiteral("/s/a.txt")), node->ObjectData());
}

TEST(lvxIOTransport, LoadStreamsListGivesEachLineItsStream)
{
    TRecordingIOTransport t;
    TStringList list;
    list.Add(QStringLiteral("/a/x.txt"));
    list.Add(QStringLiteral("/a/y.txt"));
    // Each line's object becomes the stream for that path, which GetStream then returns unchanged.
    t.LoadStreamsList(&list);
    EXPECT_EQ(list.Objects(0), t.GetStream(QStringLiteral("/a/x.txt")));
    EXPECT_NE(list.Objects(1), nullptr);
    EXPECT_NE(list.Objects(0), list.Objects(1));
}

TEST(lvxIOTransport, CloseAllStreamsFreesStreamsButKeepsTheTree)
{
    TRecordingIOTransport t;
    t.GetStream(QStringLiteral("/a/x.txt"));
    // Frees every stream, but the nodes stay and GetFileNode still points at x.txt.
    t.CloseAllStreams();
    TlvxNode *node = t.RootNode()->Find(QStringLiteral("a"))->Find(QStringLiteral("x.txt"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ObjectData(), nullptr);
    EXPECT_EQ(t.GetFileNode(), node);
}

// ---------------------------------------------------------------- containers

TEST(lvxIOTransport, ContainersAreMadeUnderExistingParentsOnly)
{
    struct Case {
        const char *name;
        bool current;
        const char *tree;    // the containers below the root afterwards
        const char *curName; // the current container afterwards
    };
    // A trailing separator is dropped, a container whose parent does not exist is not made at all,
    // and an empty name makes nothing; the current container changes only when asked and made.
    const Case cases[] = {
        {"Pictures", false, "Pictures", ""},
        {"Pictures", true, "Pictures", "Pictures"},
        {"Pictures\\", true, "Pictures", "Pictures"},
        {"Missing\\Pictures", true, "", ""},
        {"", true, "", ""},
    };
    for (const Case &c : cases) {
        TRecordingIOTransport t;
        t.CreateContainer(QString::fromUtf8(c.name), c.current);
        QStringList names;
        for (int i = 0; i < t.RootNode()->Count(); ++i)
            names.append(t.RootNode()->Items(i)->Name());
        EXPECT_EQ(names.join(QLatin1Char(',')), QString::fromUtf8(c.tree)) << c.name;
        EXPECT_EQ(t.CurrentContainer(), QString::fromUtf8(c.curName)) << c.name;
    }
}

TEST(lvxIOTransport, NestedContainersAndTheirCurrentOne)
{
    TRecordingIOTransport t;
    t.SetBasePath(QStringLiteral("/base"));
    t.CreateContainer(QStringLiteral("META-INF"));
    // The base path is stripped from the full path, so sub is made under the existing META-INF and
    // becomes current by its last piece.
    t.CreateContainer(QStringLiteral("/base/META-INF/sub"), true);
    EXPECT_EQ(t.CurrentContainer(), QStringLiteral("sub"));
    EXPECT_EQ(t.Prepared, (QStringList{"META-INF", "sub"}));
    // A container made again is the same one.
    t.CreateContainer(QStringLiteral("meta-inf"));
    EXPECT_EQ(t.RootNode()->Count(), 1);

    // An empty name makes the root current; a relative path finds sub, and a name that is not
    // found leaves the current container as it was.
    t.SetCurrentContainer(QString());
    EXPECT_EQ(t.CurrentContainer(), QString());
    t.SetCurrentContainer(QStringLiteral("META-INF/sub"));
    EXPECT_EQ(t.CurrentContainer(), QStringLiteral("sub"));
    t.SetCurrentContainer(QStringLiteral("nowhere"));
    EXPECT_EQ(t.CurrentContainer(), QStringLiteral("sub"));
}

TEST(lvxIOTransport, ARefusedContainerIsRemovedAgain)
{
    TRecordingIOTransport t;
    t.Accept = false;
    t.CreateContainer(QStringLiteral("Pictures"), true);
    EXPECT_EQ(t.Prepared, QStringList{"Pictures"});
    EXPECT_EQ(t.RootNode()->Count(), 0);
    EXPECT_EQ(t.CurrentContainer(), QString());
}

TEST(lvxIOTransport, DeleteContainerRemovesTheCurrentContainersChildWhenReleased)
{
    TRecordingIOTransport t;
    // Opening this stream makes Pictures a container under the root, which is the current
    // container here.
    t.GetStream(QStringLiteral("/Pictures/p1.png"));
    t.Accept = false;
    // The name matches without regard to case, and a refused release keeps the node.
    t.DeleteContainer(QStringLiteral("PICTURES"));
    EXPECT_EQ(t.RootNode()->Count(), 1);
    t.Accept = true;
    // A missing name releases nothing, so Released holds only the two Pictures calls.
    t.DeleteContainer(QStringLiteral("missing"));
    t.DeleteContainer(QStringLiteral("pictures"));
    EXPECT_EQ(t.Released, (QStringList{"Pictures", "Pictures"}));
    EXPECT_EQ(t.RootNode()->Count(), 0);
}

TEST(lvxIOTransport, CloseFilterEmptiesTheTreeAndMakesTheRootCurrent)
{
    TRecordingIOTransport t;
    t.GetStream(QStringLiteral("/a/x.txt"));
    t.CreateContainer(QStringLiteral("a"), true);
    // Empties the tree, makes the root current and forgets the file node.
    t.CloseFilter();
    EXPECT_EQ(t.RootNode()->Count(), 0);
    EXPECT_EQ(t.CurrentContainer(), QString());
    EXPECT_EQ(t.GetFileNode(), nullptr);
    // The transport can be used again.
    EXPECT_NE(t.GetStream(QStringLiteral("/a/x.txt")), nullptr);
}

// ---------------------------------------------------------------- settings

TEST(lvxIOTransport, InitFromExportTakesTheFiltersOutputSettings)
{
    struct Case {
        const char *fileName;
        const char *defaultPath;
        const char *basePath;
    };
    // The base path is the folder of FileName when it has one, otherwise DefaultPath, otherwise
    // empty; "/old/" is replaced in every case. Example: "C:\\saida\\Carne01.pdf" gives
    // "C:\\saida\\" with its trailing separator.
    const Case cases[] = {
        {"/saida/Carne01.pdf", "/padrao/", "/saida/"},
        {"C:\\saida\\Carne01.pdf", "", "C:\\saida\\"},
        {"Carne01.pdf", "/padrao/", "/padrao/"},
        {"Carne01.pdf", "", ""},
    };
    for (const Case &c : cases) {
        TTransportReport report;
        TFakeExportFilter filter{QString::fromUtf8(c.defaultPath), QStringLiteral(".pdf"),
                                 QString::fromUtf8(c.fileName), QStringLiteral("Arquivo PDF|*.pdf"), &report, true};
        TRecordingIOTransport t;
        t.SetBasePath(QStringLiteral("/old/"));
        t.InitFromExport(&filter);
        EXPECT_EQ(t.BasePath(), QString::fromUtf8(c.basePath)) << c.fileName;
        EXPECT_EQ(t.FileName(), QString::fromUtf8(c.fileName)) << c.fileName;
        EXPECT_EQ(t.DefaultPath(), QString::fromUtf8(c.defaultPath)) << c.fileName;
        EXPECT_EQ(t.DefaultExt(), QStringLiteral(".pdf")) << c.fileName;
        EXPECT_EQ(t.FilterString(), QStringLiteral("Arquivo PDF|*.pdf")) << c.fileName;
        EXPECT_EQ(t.Report(), &report) << c.fileName;
        EXPECT_TRUE(t.OverwritePrompt()) << c.fileName;
        // Taking settings from an export filter also switches the transport to writing.
        EXPECT_EQ(t.FilterAccess(), faWrite) << c.fileName;
    }
}

TEST(lvxIOTransport, ACloneCopiesTheSettingsButNotThePaths)
{
    TTransportReport report;
    TRecordingIOTransport source;
    source.SetReport(&report);
    source.SetShowDialog(true);
    source.SetOverwritePrompt(true);
    source.SetDefaultPath(QStringLiteral("/padrao/"));
    source.SetFileName(QStringLiteral("Carne01.pdf"));
    source.SetDefaultExt(QStringLiteral(".pdf"));
    source.SetExtDescription(QStringLiteral("PDF"));
    source.SetBasePath(QStringLiteral("/saida/"));
    source.SetFilterString(QStringLiteral("PDF|*.pdf"));

    // The clone is made from the source's own class outside the registry, records where it was
    // made from, and copies the output settings but not BasePath or FilterString.
    std::unique_ptr<TlvxCustomIOTransport> clone(source.CreateFilterClone(fvPreview));
    EXPECT_EQ(clone->ClassType(), TRecordingIOTransport::StaticClass());
    EXPECT_FALSE(Registered(clone.get()));
    EXPECT_EQ(clone->CreatedFrom(), fvPreview);
    EXPECT_EQ(clone->Report(), &report);
    EXPECT_TRUE(clone->ShowDialog());
    EXPECT_TRUE(clone->OverwritePrompt());
    EXPECT_EQ(clone->DefaultPath(), QStringLiteral("/padrao/"));
    EXPECT_EQ(clone->FileName(), QStringLiteral("Carne01.pdf"));
    EXPECT_EQ(clone->DefaultExt(), QStringLiteral(".pdf"));
    EXPECT_EQ(clone->ExtDescription(), QStringLiteral("PDF"));
    EXPECT_EQ(clone->BasePath(), QString());
    EXPECT_EQ(clone->FilterString(), QString());
}

TEST(lvxIOTransport, AFreedReportIsForgotten)
{
    TRecordingIOTransport t;
    auto *report = new TTransportReport;
    t.SetReport(report);
    std::unique_ptr<TlvxCustomIOTransport> clone(t.CreateFilterClone(fvExport));
    // Freeing the report clears Report on both the source and its clone.
    delete report;
    EXPECT_EQ(t.Report(), nullptr);
    EXPECT_EQ(clone->Report(), nullptr);
}

// ---------------------------------------------------------------- files on disk

class lvxIOTransportFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Joins with '/', so expected paths match what the transport writes on disk.
    QString Path(const QString &Name) const { return dir.path() + QLatin1Char('/') + Name; }
};

TEST_F(lvxIOTransportFiles, WritesCreateFoldersAndFilesUnderTheBasePath)
{
    ASSERT_TRUE(dir.isValid());
    TlvxIOTransportFile t;
    t.SetBasePath(dir.path() + QLatin1Char('/'));
    t.SetFilterAccess(faWrite);
    // The target uses backslashes after the temporary folder; the transport splits on both
    // separators, so the file lands in Pictures/p1.png.
    const QString target = dir.path() + QStringLiteral("\\Pictures\\p1.png");
    TStream *stream = t.GetStream(target);
    stream->WriteBuffer(QByteArray("png bytes"));
    // Writing makes the folder as soon as the stream is opened, before it is freed.
    EXPECT_TRUE(DirectoryExists(Path(QStringLiteral("Pictures"))));
    // The content is checked only after the stream is freed and the file closed.
    t.FreeStream(stream);
    QFile written(Path(QStringLiteral("Pictures/p1.png")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("png bytes"));

    // Reading opens the same file again; writing anew replaces it.
    t.SetFilterAccess(faRead);
    EXPECT_EQ(ReadAll(t.GetStream(target)), QByteArray("png bytes"));
    t.SetFilterAccess(faWrite);
    // Opening for writing replaces the file: the content is "new", not "new bytes" as an overwrite
    // in place would leave.
    t.GetStream(target)->WriteBuffer(QByteArray("new"));
    // CloseFilter closes the open write stream before the file is read again.
    t.CloseFilter();
    written.close();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new"));
}

TEST_F(lvxIOTransportFiles, ReadingMakesNoFolders)
{
    TlvxIOTransportFile t;
    t.SetBasePath(dir.path());
    // A fresh transport reads, so CreateContainer adds a node but makes no folder.
    t.CreateContainer(QStringLiteral("Pictures"));
    EXPECT_FALSE(DirectoryExists(Path(QStringLiteral("Pictures"))));
    EXPECT_EQ(t.RootNode()->Count(), 1);
}

TEST_F(lvxIOTransportFiles, FileErrorsNameTheFile)
{
    // An empty file where a folder must be made, so writing below it fails.
    QFile blocker(Path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char *what;
        TlvxFilterAccess access;
        QString path;     // what GetStream is asked for
        QString named;    // what the message must name
        bool folderError; // EInOutError (folder) rather than a file stream error
    };
    // Read failures are stream errors naming the full file path; a folder that cannot be made
    // raises EInOutError naming that folder, with its trailing separator.
    const Case cases[] = {
        {"missing file", faRead, Path(QStringLiteral("missing.lv3")), Path(QStringLiteral("missing.lv3")), false},
        {"missing folder", faRead, Path(QStringLiteral("nada/x.lv3")), Path(QStringLiteral("nada/x.lv3")), false},
        {"folder under a file", faWrite, Path(QStringLiteral("blocker/sub/x.pdf")),
         dir.path() + QStringLiteral("/blocker/"), true},
    };
    for (const Case &c : cases) {
        TlvxIOTransportFile t;
        t.SetBasePath(dir.path());
        t.SetFilterAccess(c.access);
        try {
            t.GetStream(c.path);
            // Getting here means GetStream raised nothing.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(c.folderError) << c.what;
            EXPECT_TRUE(e.Message().contains(c.named)) << c.what << ": " << e.what();
        } catch (const EStreamError &e) {
            EXPECT_FALSE(c.folderError) << c.what;
            EXPECT_TRUE(e.Message().contains(c.named)) << c.what << ": " << e.what();
        }
    }
}

// ---------------------------------------------------------------- scratch transports

TEST_F(lvxIOTransportFiles, TheScratchTransportLivesInATemporaryFolderUntilClosed)
{
    TlvxIOTransportFile t;
    t.SetFilterAccess(faWrite);
    // The scratch transport is made on first use and kept, stays outside the registry, takes the
    // owner's access and lives in a new folder below the temporary path.
    TlvxCustomIOTransport *scratch = t.TempFilter();
    EXPECT_EQ(t.TempFilter(), scratch);
    EXPECT_FALSE(Registered(scratch));
    EXPECT_EQ(scratch->ClassType(), lvxTempIOTransportClass);
    EXPECT_EQ(scratch->FilterAccess(), faWrite);
    const QString folder = scratch->BasePath();
    EXPECT_TRUE(ExtractFileName(folder).startsWith(QStringLiteral("lv"))) << qPrintable(folder);
    EXPECT_TRUE(folder.startsWith(GetTempPath())) << qPrintable(folder);
    ASSERT_TRUE(DirectoryExists(folder));

    // What a multi-file format does with it.
    scratch->CreateContainer(QStringLiteral("Pictures"));
    scratch->CreateContainer(QStringLiteral("META-INF"));
    TStream *p = scratch->GetStream(folder + QStringLiteral("/Pictures/p1.png"));
    p->WriteBuffer(QByteArray("p1"));
    scratch->FreeStream(p);
    scratch->GetStream(folder + QStringLiteral("/META-INF/manifest.xml"))->WriteBuffer(QByteArray("m"));
    // Same path and access return the stream still open from the write above, which is then freed.
    scratch->FreeStream(scratch->GetStream(folder + QStringLiteral("/META-INF/manifest.xml")));
    scratch->SetFilterAccess(faRead);
    // Reopens both freed streams for reading.
    scratch->LoadClosedStreams();
    TStringList files;
    scratch->CopyStreamsNames(&files, false);
    ASSERT_EQ(files.Count(), 2);
    // META-INF sorts before Pictures, M before P, so the manifest comes first.
    EXPECT_EQ(files[0], folder + QStringLiteral("/META-INF/manifest.xml"));
    EXPECT_EQ(ReadAll(static_cast<TStream *>(files.Objects(0))), QByteArray("m"));
    EXPECT_EQ(ReadAll(static_cast<TStream *>(files.Objects(1))), QByteArray("p1"));
    // A file the format left outside the tree goes with the folder.
    QFile stray(folder + QStringLiteral("/Pictures/stray.tmp"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    // Closing the owner's filter removes the scratch folder with everything in it, including the
    // stray file.
    t.CloseFilter();
    EXPECT_FALSE(DirectoryExists(folder));
    // A new scratch transport gets a new folder.
    const QString again = t.TempFilter()->BasePath();
    EXPECT_NE(again, folder);
    EXPECT_TRUE(DirectoryExists(again));
    t.CloseFilter();
    EXPECT_FALSE(DirectoryExists(again));
}

TEST_F(lvxIOTransportFiles, TemporaryFoldersGoWhenTheirTransportIsFreed)
{
    QString viaOwner, direct;
    {
        TlvxIOTransportFile t;
        t.SetFilterAccess(faWrite);
        viaOwner = t.TempFilter()->BasePath();
        t.TempFilter()->GetStream(viaOwner + QStringLiteral("/a.txt"));
        ASSERT_TRUE(DirectoryExists(viaOwner));
    }
    // Destroying the owner took the scratch transport's folder with it.
    EXPECT_FALSE(DirectoryExists(viaOwner));
    {
        TlvxIOTransportFile scratch;
        scratch.SetFilterAccess(faWrite);
        // A transport can make its own temporary base folder; the second call makes no other
        // folder.
        scratch.CreateTempContainer();
        scratch.CreateTempContainer(); // once per container
        direct = scratch.BasePath();
        ASSERT_TRUE(DirectoryExists(direct));
    }
    EXPECT_FALSE(DirectoryExists(direct));
}

TEST_F(lvxIOTransportFiles, SettingTheScratchTransportReleasesThePreviousOne)
{
    TlvxIOTransportFile t;
    t.SetFilterAccess(faWrite);
    TlvxCustomIOTransport *first = t.TempFilter();
    const QString folder = first->BasePath();
    t.SetTempFilter(nullptr);
    // After clearing with nullptr and setting the same transport again, it is still the scratch
    // transport and its folder still exists.
    t.SetTempFilter(first); // the same one again: kept
    EXPECT_EQ(t.TempFilter(), first);
    EXPECT_TRUE(DirectoryExists(folder));

    auto *other = TlvxCustomIOTransport::CreateNoRegister<TRecordingIOTransport>();
    // Setting a different transport releases the previous one, and its folder is removed.
    t.SetTempFilter(other);
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_EQ(t.TempFilter(), other);
}

// ---------------------------------------------------------------- compressed save

TEST(lvxIOTransport, CompressedSaveFilterTexts)
{
    // The filter text the preview clone shows, for prepared reports.
    const QString prepared = QStringLiteral("Compressed prepared report (*.lp3)|*.lp3");
    // The built-in table has no text for the template filter: the key shows.
    const QString templates = QStringLiteral("dsComprRepFilter");

    TlvxSaveToCompressedFilter t;
    EXPECT_EQ(t.DefaultExt(), QStringLiteral(".lp3"));
    // The text stays the template key even with IsLV3File set; only a clone made for the preview
    // shows the prepared-report text.
    EXPECT_EQ(t.FilterString(), templates);
    t.SetIsLV3File(false);
    EXPECT_FALSE(t.IsLV3File());
    t.SetIsLV3File(true);
    EXPECT_TRUE(t.IsLV3File());
    EXPECT_EQ(t.FilterString(), templates);
    std::unique_ptr<TlvxCustomIOTransport> forPreview(t.CreateFilterClone(fvPreview));
    EXPECT_EQ(forPreview->FilterString(), prepared);
    std::unique_ptr<TlvxCustomIOTransport> forDesigner(t.CreateFilterClone(fvDesigner));
    EXPECT_EQ(forDesigner->FilterString(), templates);
}

TEST(lvxIOTransport, CompressedSaveTurnsTheReportsCompressedOptionOn)
{
    TTransportReport report;
    TlvxSaveToCompressedFilter t;
    // OpenFilter succeeds without a report; with one it sets the Compressed option through the
    // published ReportOptions.
    EXPECT_TRUE(t.OpenFilter()); // without a report
    t.SetReport(&report);
    EXPECT_TRUE(t.OpenFilter());
    EXPECT_TRUE(report.Options.Compressed);
}
