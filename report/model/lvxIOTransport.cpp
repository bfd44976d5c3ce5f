/*
 * Implements the transport base, which maps path names onto a tree of container and file nodes
 * under an unnamed root. It also implements the file transport, which turns that tree into folders
 * and files under its base path, and the compressed-save transport. GetStream resolves a path
 * through ResolvePath, creating missing nodes, and keeps the stream made by DoCreateStream in the
 * node's object data. FreeStream, CloseAllStreams and the destructor free those streams. The base
 * constructor registers every transport, and CreateNoRegister takes it out again. TempFilter makes
 * scratch transports of lvxTempIOTransportClass on first use, and ReleaseTempFilter removes their
 * temporary folder.
 */
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxComponent.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxIOTransportRegistry.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include <cerrno>

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomIOTransport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxIOTransportFile)
QUIRAMOR_IMPLEMENT_CLASS(TlvxSaveToCompressedFilter)

TClass lvxDefaultIOTransportClass = TlvxIOTransportFile::StaticClass();
TClass lvxTempIOTransportClass = TlvxIOTransportFile::StaticClass();
TClass lvxDialogIOTransportClass = nullptr;

namespace {

bool IsSeparator(QChar C)
{
    return C == QLatin1Char('\\') || C == QLatin1Char('/');
}

// Gives -1 when the path has neither separator, so a caller's sep + 1 starts at 0 and takes the
// whole name; "a/b\c" gives 3.
int LastSeparator(const QString &Path)
{
    return int(qMax(Path.lastIndexOf(QLatin1Char('\\')), Path.lastIndexOf(QLatin1Char('/'))));
}

// Path begins with Prefix, a "\\" matching a "/".
bool StartsWithPath(const QString &Path, const QString &Prefix)
{
    if (Path.size() < Prefix.size())
        return false;
    // The comparison is case-sensitive: "C:\Out\x" starts with "C:/Out", but "c:/out/x" does not.
    for (qsizetype i = 0; i < Prefix.size(); ++i)
        if (Path.at(i) != Prefix.at(i) && !(IsSeparator(Path.at(i)) && IsSeparator(Prefix.at(i))))
            return false;
    return true;
}

// Every node at and below Node, parents before their children, children in
// their sorted order.
template <class F> void ForEachNode(TlvxNode *Node, const F &Proc)
{
    // Pre-order, so GetFileNode's first match is the first file met in this order, not necessarily
    // the shallowest.
    Proc(Node);
    for (int i = 0; i < Node->Count(); ++i)
        ForEachNode(Node->Items(i), Proc);
}

void FreeNodeStream(TlvxNode *Node)
{
    TObject *stream = Node->ObjectData();
    if (!stream)
        return;
    // Detached before the delete, so the node never points at a freed stream; its name and
    // original name stay for LoadClosedStreams.
    Node->SetObjectData(nullptr);
    delete stream;
}

} // namespace

// ---------------------------------------------------------------- base

TlvxCustomIOTransport::TlvxCustomIOTransport(TComponent *AOwner)
    : TComponent(AOwner), m_dirTree(std::make_unique<TlvxNode>())
{
    // A virtual call in a constructor reaches this class's setter only, so each subclass with its
    // own setter calls it again in its own constructor.
    SetVisibility(kInitialVisibility);
    m_curNode = m_dirTree.get();
    // CreateNoRegister undoes this right after construction.
    lvxRegisteredIOTransports()->Register(this);
}

TlvxCustomIOTransport::~TlvxCustomIOTransport()
{
    // Also a transport made outside the registry and registered later must
    // not stay listed once it is gone.
    lvxRegisteredIOTransports()->Unregister(this);
    // A scratch transport left by a caller that never closed would keep its
    // temporary folder on disk.
    ReleaseTempFilter();
    // Only frees streams while FFreeStream is set; the root node itself goes when m_dirTree is
    // destroyed after this body.
    CloseAllStreams();
    m_curNode = nullptr;
}

TlvxCustomIOTransport *TlvxCustomIOTransport::CreateNoRegister(TClass AClass)
{
    // Any class that is not a transport class goes to RaiseInvalidCast before anything is created.
    if (!AClass || !AClass->InheritsFrom(StaticClass()))
        RaiseInvalidCast();
    auto *transport = static_cast<TlvxCustomIOTransport *>(AClass->Create(nullptr));
    transport->FNoRegister = true;
    lvxRegisteredIOTransports()->Unregister(transport);
    return transport;
}

TlvxCustomIOTransport *TlvxCustomIOTransport::CreateFilterClone(TlvxFilterVisibleState ACreatedFrom)
{
    // Held in a unique_ptr until every assignment below has run, so a throwing AssignFilter or
    // AssignSharedProperties frees the clone.
    std::unique_ptr<TlvxCustomIOTransport> clone(CreateNoRegister(ClassType()));
    clone->FCreatedFrom = ACreatedFrom;
    clone->AssignFilter(this);
    clone->FOriginalCopy = this;
    clone->AssignSharedProperties(this);
    return clone.release();
}

void TlvxCustomIOTransport::SetReport(TlvxComponent *Value)
{
    // An unchanged value returns early so the free notification is not dropped and re-added.
    if (Value == m_report)
        return;
    if (m_report)
        RemoveFreeNotification(m_report);
    m_report = Value;
    if (m_report)
        FreeNotification(m_report);
}

void TlvxCustomIOTransport::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // Clears the pointer when the report is destroyed, so Report never refers to a freed
    // component.
    if (Operation == opRemove && AComponent == m_report)
        m_report = nullptr;
}

TlvxCustomIOTransport *TlvxCustomIOTransport::TempFilter()
{
    if (!m_tempFilter) {
        // Held in a unique_ptr so a throwing CreateTempContainer frees it; the access is set first
        // because the file transport's PrepareContainer creates folders only for faWrite.
        std::unique_ptr<TlvxCustomIOTransport> filter(CreateNoRegister(lvxTempIOTransportClass));
        filter->SetFilterAccess(m_filterAccess);
        filter->CreateTempContainer();
        m_tempFilter = std::move(filter);
    }
    return m_tempFilter.get();
}

void TlvxCustomIOTransport::SetTempFilter(TlvxCustomIOTransport *Value)
{
    // The transport owns Value from here on and frees it in ReleaseTempFilter.
    if (!Value || Value == m_tempFilter.get())
        return;
    ReleaseTempFilter();
    m_tempFilter.reset(Value);
}

void TlvxCustomIOTransport::ReleaseTempFilter()
{
    // Moved out first, so m_tempFilter is already empty while FreeTempContainer runs, and the
    // filter is deleted at scope end even if that throws.
    std::unique_ptr<TlvxCustomIOTransport> filter = std::move(m_tempFilter);
    if (filter)
        filter->FreeTempContainer();
}

QString TlvxCustomIOTransport::CurrentContainer() const
{
    // Only the current node's own name, not its path from the root.
    return m_curNode->Name();
}

void TlvxCustomIOTransport::SetCurrentContainer(const QString &Value)
{
    if (Value.isEmpty()) {
        m_curNode = m_dirTree.get();
        return;
    }
    // A path naming no container leaves the current container as it was.
    if (TlvxNode *node = ResolvePath(Value, false, false))
        m_curNode = node;
}

TlvxNode *TlvxCustomIOTransport::ResolvePath(const QString &Path, bool Create, bool LastIsFile)
{
    TlvxNode *root = m_dirTree.get();
    if (Path.isEmpty())
        return root;
    // Example: base "/out" and path "/out/img/a.png" leave "/img/a.png", split into "img" and
    // "a.png".
    QString path = Path;
    // The base path is left out only where it ends at a separator, so that
    // "/saida/x" is not taken for a folder "x" under the base "/said".
    if (!m_basePath.isEmpty() && StartsWithPath(path, m_basePath)
        && (path.size() == m_basePath.size() || IsSeparator(m_basePath.back()) || IsSeparator(path.at(m_basePath.size())))) {
        path.remove(0, m_basePath.size());
        if (path.isEmpty())
            return root;
    }
    QStringList pieces;
    qsizetype start = 0;
    // The pass at i == path.size() closes the last piece; empty pieces from leading or doubled
    // separators are skipped, so "a//b" gives "a" and "b".
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path.at(i))) {
            if (i > start)
                pieces.append(path.mid(start, i - start));
            start = i + 1;
        }
    }
    TlvxNode *node = root;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        TlvxNode *child = node->Find(pieces.at(i));
        if (!child) {
            if (!Create)
                return nullptr;
            child = node->Add(pieces.at(i));
            // Only nodes added here are prepared; an existing node is reused untouched. With
            // LastIsFile the final piece is a file and gets no folder.
            if (!(LastIsFile && i == pieces.size() - 1))
                PrepareContainer(child);
        }
        node = child;
    }
    return node;
}

TStream *TlvxCustomIOTransport::DoCreateStream(QString &, const QString &)
{
    return nullptr;
}

TStream *TlvxCustomIOTransport::GetStream(const QString &aFileName)
{
    // Taken from aFileName even when FileName is used below, so an empty name gives an empty short
    // name.
    const QString shortName = aFileName.mid(LastSeparator(aFileName) + 1);
    QString fullPath = aFileName.isEmpty() ? m_fileName : aFileName;
    TlvxNode *node = ResolvePath(fullPath, true, true);
    if (!node)
        throw Exception(QStringLiteral("Unable to parse path : \"%1\" to Nodes").arg(fullPath));
    // A held stream is returned when its access matches. While the transport does not free
    // streams, it is returned whatever its access is. Otherwise it is freed and replaced below.
    if (node->ObjectData() && (node->FilterAccess() == m_filterAccess || !FFreeStream))
        return static_cast<TStream *>(node->ObjectData());
    FreeNodeStream(node);
    TStream *stream = DoCreateStream(fullPath, shortName);
    // A path resolving to the root, such as the base path itself, gets a child named by the whole
    // path, so the root never holds a stream.
    if (node == m_dirTree.get())
        node = node->Add(fullPath);
    // A non-empty original name is what marks a file node for CopyStreamsNames, LoadClosedStreams,
    // GetFileNode and FreeTempContainer.
    node->SetOriginalName(fullPath);
    node->SetObjectData(stream);
    node->SetFilterAccess(m_filterAccess);
    return stream;
}

void TlvxCustomIOTransport::FreeStream(TStream *aStream, const QString &)
{
    if (!aStream)
        return;
    // A stream not found in the tree is left alone.
    if (TlvxNode *node = m_dirTree->Find(aStream, true))
        FreeNodeStream(node);
}

void TlvxCustomIOTransport::CloseFilter()
{
    ReleaseTempFilter();
    m_dirTree->Clear();
    // The current node may have been removed by Clear, so it goes back to the root.
    m_curNode = m_dirTree.get();
}

void TlvxCustomIOTransport::AssignFilter(TlvxCustomIOTransport *Source)
{
    if (!Source)
        return;
    SetReport(Source->Report());
    m_showDialog = Source->m_showDialog;
    m_overwritePrompt = Source->m_overwritePrompt;
    m_defaultPath = Source->m_defaultPath;
    m_fileName = Source->m_fileName;
    m_defaultExt = Source->m_defaultExt;
    m_extDescription = Source->m_extDescription;
}

void TlvxCustomIOTransport::InitFromExportValues(const QString &ADefaultPath, const QString &ADefaultExt,
                                                 const QString &AFileName, TlvxComponent *AReport,
                                                 bool AOverwritePrompt, const QString &AFilterDesc)
{
    m_defaultPath = ADefaultPath;
    m_defaultExt = ADefaultExt;
    m_fileName = AFileName;
    SetReport(AReport);
    m_overwritePrompt = AOverwritePrompt;
    m_filterString = AFilterDesc;
    const QString folder = ExtractFilePath(AFileName);
    // "r.html" with default path "C:/out" gives base "C:/out"; a name with a folder uses that
    // folder and ignores the default path.
    m_basePath = folder.isEmpty() && !ADefaultPath.isEmpty() ? ADefaultPath : folder;
    // Writing access makes the file transport create folders and files rather than open them.
    m_filterAccess = faWrite;
}

void TlvxCustomIOTransport::CloseAllStreams()
{
    // With FFreeStream cleared, the streams belong to someone else and are left open.
    if (FFreeStream)
        ForEachNode(m_dirTree.get(), FreeNodeStream);
}

void TlvxCustomIOTransport::CopyStreamsNames(TStrings *aStrings, bool)
{
    ForEachNode(m_dirTree.get(), [aStrings](TlvxNode *Node) {
        if (!Node->OriginalName().isEmpty())
            aStrings->AddObject(Node->OriginalName(), Node->ObjectData());
    });
}

void TlvxCustomIOTransport::LoadStreamsList(TStrings *aStrings)
{
    // Goes through GetStream, so missing nodes are created and streams already held are reused.
    for (int i = 0; i < aStrings->Count(); ++i)
        aStrings->SetObjects(i, GetStream(aStrings->Strings(i)));
}

void TlvxCustomIOTransport::LoadClosedStreams()
{
    ForEachNode(m_dirTree.get(), [this](TlvxNode *Node) {
        if (Node->OriginalName().isEmpty() || Node->ObjectData())
            return;
        // Passed by reference because DoCreateStream may change the path; the changed path is
        // stored back as the original name.
        QString path = Node->OriginalName();
        TStream *stream = DoCreateStream(path, Node->Name());
        Node->SetOriginalName(path);
        Node->SetObjectData(stream);
        Node->SetFilterAccess(m_filterAccess);
    });
}

void TlvxCustomIOTransport::CreateContainer(const QString &cName, bool bSetCurrent)
{
    QString name = cName;
    // "a/b/" becomes "a/b": sep is 1, the parent path is "a" and the new container is "b". The
    // parent is only looked up, never created.
    while (!name.isEmpty() && IsSeparator(name.back()))
        name.chop(1);
    const int sep = LastSeparator(name);
    TlvxNode *parent = ResolvePath(sep >= 0 ? name.left(sep) : QString(), false, false);
    if (!parent)
        return;
    const QString last = name.mid(sep + 1);
    TlvxNode *container = nullptr;
    bool added = false;
    // An empty name resolves the parent to the root and makes the root itself the container.
    if (name.isEmpty()) {
        container = m_dirTree.get();
    } else if (!(container = parent->Find(last))) {
        // A container made twice is the same container: a second node of
        // the same name could never be reached by a path.
        container = parent->Add(last);
        added = true;
    }
    // Also runs for an existing container, so its folder is made again if missing. On refusal,
    // only a node added by this call is taken out and freed.
    if (!PrepareContainer(container)) {
        if (added) {
            parent->RemoveNode(container);
            delete container;
        }
        return;
    }
    if (bSetCurrent)
        m_curNode = container;
}

void TlvxCustomIOTransport::DeleteContainer(const QString &cName)
{
    // Only a direct child of the current container; it is freed with everything below it once
    // ReleaseContainer agrees.
    TlvxNode *child = m_curNode->Find(cName);
    if (!child || !ReleaseContainer(child))
        return;
    m_curNode->RemoveNode(child);
    delete child;
}

TlvxNode *TlvxCustomIOTransport::GetFileNode() const
{
    if (m_dirTree->FilesCount() == 0)
        return nullptr;
    TlvxNode *found = nullptr;
    // The first node with an original name in pre-order, i.e. the first file GetStream placed in
    // the sorted tree.
    ForEachNode(m_dirTree.get(), [&found](TlvxNode *Node) {
        if (!found && !Node->OriginalName().isEmpty())
            found = Node;
    });
    return found;
}

// ---------------------------------------------------------------- file transport

TlvxIOTransportFile::TlvxIOTransportFile(TComponent *AOwner) : TlvxCustomIOTransport(AOwner)
{
    // Runs this class's setter, which empties the visibility the base constructor set.
    SetVisibility(kInitialVisibility);
}

TlvxIOTransportFile::~TlvxIOTransportFile()
{
    // Called here because from the base destructor the virtual call would only reach the base's
    // empty FreeTempContainer.
    FreeTempContainer();
}

void TlvxIOTransportFile::SetVisibility(TlvxFilterVisibility)
{
    FVisibility = TlvxFilterVisibility();
}

bool TlvxIOTransportFile::PrepareContainer(TlvxNode *Node)
{
    QString path;
    // Node "img" under "html" gives "html/img/". With base "/tmp/x", a "/" is prepended, making
    // "/tmp/x/html/img/".
    for (TlvxNode *n = Node; n; n = n->Parent())
        if (!n->Name().isEmpty())
            path.prepend(n->Name() + QLatin1Char('/'));
    if (!BasePath().isEmpty() && !IsSeparator(BasePath().back()))
        path.prepend(QLatin1Char('/'));
    const QString folder = BasePath() + path;
    // The root of a transport without base path names no folder.
    if (FilterAccess() == faWrite && !folder.isEmpty() && !DirectoryExists(folder)) {
        if (!CreateDir(folder)) {
            // Saved at once, before building the message can overwrite errno.
            const int error = errno;
            throw EInOutError(
                QStringLiteral("Não foi possível criar a pasta \"%1\". %2").arg(folder, QString::fromLocal8Bit(strerror(error))));
        }
    }
    return true;
}

TStream *TlvxIOTransportFile::DoCreateStream(QString &aFullFilePath, const QString &)
{
    if (FilterAccess() == faWrite)
        return new TFileStream(aFullFilePath, fmCreate);
    // Shared deny-write lets other readers open the same file but no writer.
    return new TFileStream(aFullFilePath, fmOpenRead | fmShareDenyWrite);
}

void TlvxIOTransportFile::CreateTempContainer()
{
    if (FTempFolderCreated)
        return;
    // Made in one step with a name of its own: a guessed name could be
    // taken by another process between choosing and creating it.
    SetBasePath(lvxCreateTempFolder());
    // Prepares the root, i.e. the new temporary folder itself.
    CreateContainer(QString());
    FTempFolderCreated = true;
}

void TlvxIOTransportFile::FreeTempContainer()
{
    if (!FTempFolderCreated)
        return;
    // Streams are freed first so no file is still open when it is deleted; the folder tree then
    // takes whatever else is left.
    CloseAllStreams();
    ForEachNode(RootNode(), [](TlvxNode *Node) {
        if (!Node->OriginalName().isEmpty())
            DeleteFile(Node->OriginalName());
    });
    DeleteFolderTree(BasePath());
    FTempFolderCreated = false;
}

QString TlvxIOTransportFile::GetDescription() const
{
    return lvxGet(163);
}

// ---------------------------------------------------------------- compressed save

TlvxSaveToCompressedFilter::TlvxSaveToCompressedFilter(TComponent *AOwner) : TlvxIOTransportFile(AOwner)
{
    // In the constructor this reaches this class's GetDescription, the template filter text.
    SetFilterString(GetDescription());
    // Set directly, since the file transport's SetVisibility would empty it.
    FVisibility = TlvxFilterVisibility{fvDesignerFileFilter, fvPreviewFileFilter};
    SetDefaultExt(QStringLiteral(".lp3"));
}

QString TlvxSaveToCompressedFilter::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("dsComprRepFilter"));
}

QString TlvxSaveToCompressedFilter::FilterString()
{
    // Read again on every call, so a clone's CreatedFrom decides the text at that moment.
    SetFilterString(lvxResources()->Get(CreatedFrom() == fvPreview ? QStringLiteral("clComprPreparedRepFilter")
                                                                     : QStringLiteral("dsComprRepFilter")));
    return TlvxIOTransportFile::FilterString();
}

void TlvxSaveToCompressedFilter::SetIsLV3File(bool Value)
{
    FIsLV3File = Value;
    SetFilterString(lvxResources()->Get(Value ? QStringLiteral("dsComprRepFilter")
                                              : QStringLiteral("clComprPreparedRepFilter")));
}

bool TlvxSaveToCompressedFilter::OpenFilter()
{
    // The option lives in the report's published option group, where the
    // template reader sets it too.
    if (TlvxComponent *report = Report()) {
        // Found through run-time type information. If the report has no such class property, or
        // the group has no Compressed property, nothing is set and the call still returns true.
        const TPropInfo *options = GetPropInfo(report, QStringLiteral("ReportOptions"));
        TObject *group = options && options->Kind() == tkClass ? options->GetObject(report) : nullptr;
        if (const TPropInfo *compressed = group ? GetPropInfo(group, QStringLiteral("Compressed")) : nullptr)
            compressed->SetOrd(group, 1);
    }
    return true;
}
