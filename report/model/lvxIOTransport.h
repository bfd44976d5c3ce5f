#pragma once
// I/O transports: every byte the engine reads or writes as a document
// (templates, prepared documents, export output, the scratch files of
// multi-file exports) goes through one. A transport hands out streams for
// path names, keeps them in a tree of containers (folders) and files, and
// decides where the data really goes: the file transport maps the tree onto
// folders and files under its base path.
//
// Paths are split at "\" as well as "/", so the names the templates and the
// formats spell with either separator reach the same nodes.
#include "report/model/lvxComponent.h"
#include <memory>

class TStream;
class TStrings;

enum TlvxFilterVisibleState {
    fvDesigner,
    fvPreview,
    fvExport,
    fvDesignerFileFilter,
    fvPreviewFileFilter,
    fvExportFileFilter,
    fvOther,
};
using TlvxFilterVisibility = TSet<TlvxFilterVisibleState>;

enum TlvxIOTransportStream { tsIORead, tsIOWrite };
using TlvxIOTransportStreams = TSet<TlvxIOTransportStream>;

class TlvxCustomIOTransport : public TComponent {
    QUIRAMOR_CLASS(TlvxCustomIOTransport, TComponent)
public:
    // Joins the process-wide transport registry.
    explicit TlvxCustomIOTransport(TComponent *AOwner = nullptr);
    // Leaves the registry, frees the streams and the tree still held and
    // releases the scratch transport with its temporary folder.
    ~TlvxCustomIOTransport() override;

    // A transport of AClass (a transport class) that stays out of the
    // registry and has no owner; the caller frees it.
    static TlvxCustomIOTransport *CreateNoRegister(TClass AClass);
    template <class T> static T *CreateNoRegister()
    {
        return static_cast<T *>(CreateNoRegister(T::StaticClass()));
    }
    // A transport of this one's class, outside the registry, made for the
    // caller kind ACreatedFrom, with this one's settings (see AssignFilter).
    TlvxCustomIOTransport *CreateFilterClone(TlvxFilterVisibleState ACreatedFrom);

    // ----- properties
    // The report the transport works for (not owned; cleared when it goes).
    TlvxComponent *Report() const { return m_report; }
    void SetReport(TlvxComponent *Value);
    bool ShowDialog() const { return m_showDialog; }
    void SetShowDialog(bool Value) { m_showDialog = Value; }
    // Ask before replacing a file (dialog transports).
    bool OverwritePrompt() const { return m_overwritePrompt; }
    void SetOverwritePrompt(bool Value) { m_overwritePrompt = Value; }
    const QString &DefaultPath() const { return m_defaultPath; }
    void SetDefaultPath(const QString &Value) { m_defaultPath = Value; }
    // The folder the path tree is rooted in.
    const QString &BasePath() const { return m_basePath; }
    void SetBasePath(const QString &Value) { m_basePath = Value; }
    // The stream name GetStream uses for an empty name.
    const QString &FileName() const { return m_fileName; }
    void SetFileName(const QString &Value) { m_fileName = Value; }
    const QString &DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const QString &Value) { m_defaultExt = Value; }
    const QString &ExtDescription() const { return m_extDescription; }
    void SetExtDescription(const QString &Value) { m_extDescription = Value; }
    // The file-dialog filter text.
    virtual QString FilterString() { return m_filterString; }
    void SetFilterString(const QString &Value) { m_filterString = Value; }
    TlvxFilterAccess FilterAccess() const { return m_filterAccess; }
    void SetFilterAccess(TlvxFilterAccess Value) { m_filterAccess = Value; }
    // Where the transport is offered.
    virtual TlvxFilterVisibility Visibility() const { return FVisibility; }
    virtual void SetVisibility(TlvxFilterVisibility Value) { FVisibility = Value; }
    // The kind of caller a clone was made for.
    TlvxFilterVisibleState CreatedFrom() const { return FCreatedFrom; }
    void SetCreatedFrom(TlvxFilterVisibleState Value) { FCreatedFrom = Value; }
    TlvxIOTransportStreams SupportedStreams() const { return FSupportedStreams; }
    void SetSupportedStreams(TlvxIOTransportStreams Value) { FSupportedStreams = Value; }
    // The scratch transport over a temporary container, made on first use
    // with this transport's access. Setting one releases the present one
    // (its container first); nil is ignored.
    TlvxCustomIOTransport *TempFilter();
    void SetTempFilter(TlvxCustomIOTransport *Value);
    // The name of the current container (the root's is empty).
    QString CurrentContainer() const;
    // An empty name makes the root current; another is a container path
    // from the root, and one that names no container changes nothing.
    void SetCurrentContainer(const QString &Value);
    // The root of the path tree (empty name).
    TlvxNode *RootNode() const { return m_dirTree.get(); }

    // ----- overridable behaviour
    // Called after a container node was added / before one is removed;
    // false refuses it.
    virtual bool PrepareContainer(TlvxNode *) { return true; }
    virtual bool ReleaseContainer(TlvxNode *) { return true; }
    // Makes the real stream for aFullFilePath (which it may change); the
    // base makes none.
    virtual TStream *DoCreateStream(QString &aFullFilePath, const QString &aFileName);
    virtual void CreateTempContainer() {}
    virtual void FreeTempContainer() {}
    // The stream for aFileName (FileName when empty), owned by the
    // transport; the same stream again while the access is unchanged.
    virtual TStream *GetStream(const QString &aFileName = QString());
    // Frees a stream handed out; its node keeps the path, so that
    // LoadClosedStreams can reopen it. aFileName is not consulted.
    virtual void FreeStream(TStream *aStream, const QString &aFileName = QString());
    // True when the transport wrote or read the document itself.
    virtual bool DoFilterSave(TStream *) { return false; }
    // Whether a format should keep everything in one container.
    virtual bool AllInOneContainer() { return false; }
    virtual bool OpenFilter() { return true; }
    // Releases the scratch transport, then every stream and node.
    virtual void CloseFilter();
    // Copies Report, ShowDialog, OverwritePrompt, DefaultPath, FileName,
    // DefaultExt and ExtDescription (not BasePath, not FilterString).
    virtual void AssignFilter(TlvxCustomIOTransport *Source);
    virtual void AssignSharedProperties(TlvxCustomIOTransport *) {}
    // The text shown in lists of transports.
    virtual QString GetDescription() const { return QString(); }

    // ----- streams and containers
    // Frees every stream held in the tree; the nodes and names stay.
    void CloseAllStreams();
    // Appends one line per file node, depth first: its full path carrying
    // its stream (none once freed). OpenedOnly is not consulted.
    void CopyStreamsNames(TStrings *aStrings, bool OpenedOnly = false);
    // Each line's object := GetStream(line).
    void LoadStreamsList(TStrings *aStrings);
    // Reopens every freed file of the tree with the current access.
    void LoadClosedStreams();
    // A container cName (its last piece under the container path before
    // it); nothing when that parent does not exist. An empty name is the
    // root. bSetCurrent makes an accepted container current.
    void CreateContainer(const QString &cName, bool bSetCurrent = false);
    // Removes the current container's child cName (any case) with
    // everything below it, when ReleaseContainer accepts.
    void DeleteContainer(const QString &cName);
    // Takes the output settings of an export filter: DefaultPath,
    // DefaultExt, FileName, Report, OverwritePrompt and, as FilterString,
    // its FilterDesc; BasePath is the folder of its file name (its default
    // path when that has no folder); the access becomes faWrite.
    template <class ExportFilter> void InitFromExport(ExportFilter *Filter)
    {
        InitFromExportValues(Filter->DefaultPath(), Filter->DefaultExt(), Filter->FileName(), Filter->Report(),
                             Filter->OverwritePrompt(), Filter->FilterDesc());
    }
    // The first file node, depth first; nullptr when the tree has none.
    TlvxNode *GetFileNode() const;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void InitFromExportValues(const QString &ADefaultPath, const QString &ADefaultExt, const QString &AFileName,
                              TlvxComponent *AReport, bool AOverwritePrompt, const QString &AFilterDesc);
    // The path's node: created on the way when Create is set (containers
    // prepared, the last piece too unless LastIsFile); nullptr when a piece
    // is missing and Create is not set.
    TlvxNode *ResolvePath(const QString &Path, bool Create, bool LastIsFile);
    // Runs FreeTempContainer on the scratch transport and frees it.
    void ReleaseTempFilter();

    // The visibility every transport starts with; a subclass whose setter
    // differs passes it to its own setter in its constructor.
    static constexpr TlvxFilterVisibility kInitialVisibility{fvDesigner, fvPreview, fvExport};

    bool FNoRegister = false;
    TlvxFilterVisibility FVisibility;
    TlvxFilterVisibleState FCreatedFrom = fvOther;
    // The transport frees the streams it handed out.
    bool FFreeStream = true;
    bool FClosedLoadLock = false;
    std::unique_ptr<TlvxCustomIOTransport> FInternalFilter;
    TlvxIOTransportStreams FSupportedStreams{tsIORead, tsIOWrite};
    // The transport this one was cloned from (not owned).
    TlvxCustomIOTransport *FOriginalCopy = nullptr;

private:
    TlvxComponent *m_report = nullptr;
    bool m_showDialog = false;
    bool m_overwritePrompt = false;
    QString m_defaultPath;
    QString m_basePath;
    QString m_fileName;
    QString m_defaultExt;
    QString m_extDescription;
    QString m_filterString;
    TlvxFilterAccess m_filterAccess = faRead;
    std::unique_ptr<TlvxCustomIOTransport> m_tempFilter;
    TlvxNode *m_curNode = nullptr;
    std::unique_ptr<TlvxNode> m_dirTree;
};

// Maps the path tree onto folders and files under BasePath.
class TlvxIOTransportFile : public TlvxCustomIOTransport {
    QUIRAMOR_CLASS(TlvxIOTransportFile, TlvxCustomIOTransport)
public:
    explicit TlvxIOTransportFile(TComponent *AOwner = nullptr);
    // Removes a temporary folder still present.
    ~TlvxIOTransportFile() override;

    // The plain file transport is never offered in lists: the visibility
    // stays empty whatever is set.
    void SetVisibility(TlvxFilterVisibility) override;
    // Creates the node's folder under BasePath when writing.
    bool PrepareContainer(TlvxNode *Node) override;
    // A new file when writing (an existing one is replaced); the existing
    // file when reading, others may still read it.
    TStream *DoCreateStream(QString &aFullFilePath, const QString &aFileName) override;
    // Once: BasePath becomes a new folder "lv…" in the temporary folder.
    void CreateTempContainer() override;
    // Frees the streams, deletes every file of the tree and removes the
    // temporary folder with everything still in it.
    void FreeTempContainer() override;
    bool OpenFilter() override { return true; }
    void CloseFilter() override { TlvxCustomIOTransport::CloseFilter(); }
    QString GetDescription() const override;

protected:
    bool FTempFolderCreated = false;
};

// The file transport a compressor owns: saves templates or prepared
// documents with the report's Compressed option on.
class TlvxSaveToCompressedFilter : public TlvxIOTransportFile {
    QUIRAMOR_CLASS(TlvxSaveToCompressedFilter, TlvxIOTransportFile)
public:
    explicit TlvxSaveToCompressedFilter(TComponent *AOwner = nullptr);
    QString GetDescription() const override;
    // The prepared-report filter for a transport made for the preview, the
    // template filter otherwise.
    QString FilterString() override;
    // Turns the report's Compressed option on.
    bool OpenFilter() override;
    bool IsLV3File() const { return FIsLV3File; }
    // True for templates, false for prepared documents; sets the filter text.
    void SetIsLV3File(bool Value);

protected:
    bool FIsLV3File = false;
};

// The process-wide transport classes: the one used when no dialog is wanted
// and the class of scratch transports (both the file transport unless set
// otherwise), and the one used when a dialog is wanted (set by the runtime's
// dialog transport; nullptr before).
extern TClass lvxDefaultIOTransportClass;
extern TClass lvxTempIOTransportClass;
extern TClass lvxDialogIOTransportClass;
