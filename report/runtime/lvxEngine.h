#pragma once
// The building engine: walks a report's pages and datasets and places bands
// on prepared pages (page and column breaks, headers and footers, groups,
// keep-together, stretching, splitting and shifting of objects).
#include "report/model/lvxBands.h"
#include "report/model/lvxServiceBases.h"
#include <QList>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

class TlvxAggregateList;
class TlvxXMLItem;

// ----------------------------------------------------------------- shifting

class TlvxShiftEngine;

// One shifted object of a container; children are the items directly below
// it (shared: an item may have several parents).
class TlvxShiftItem : public TlvxShiftObjectLink {
public:
    explicit TlvxShiftItem(TlvxReportComponent *AObject);
    ~TlvxShiftItem() override;
    void Dispatch(int Message, TlvxComponent *Sender) override;

    long double Left() const { return FReportObject ? FReportObject->Left() : 0; }
    long double Top() const { return FReportObject ? FReportObject->Top() : 0; }
    long double Width() const { return FReportObject ? FReportObject->Width() : 0; }
    long double Height() const { return FReportObject ? FReportObject->Height() : 0; }
    int Count() const { return int(Children().size()); }
    TlvxShiftItem *Items(int i) const { return Children()[i]; }
    const std::vector<TlvxShiftItem *> &Children() const;
    void AddExist(TlvxShiftItem *Item);
    // Gives this item the children of Other, which has the same bounds.
    void ShareChildren(const TlvxShiftItem &Other);

    long double FShiftAmount = 0;
    long double FShiftedTo = 0;
    long double FMinDist = 0;
    // Copies of one object share one list; adding to a shared list copies it.
    std::shared_ptr<std::vector<TlvxShiftItem *>> FShiftChildren;
    bool FShifted = false;
    TlvxReportComponent *FReportObject = nullptr;
    int FRefCount = 0;
    // The structure this item roots (a tree root or a linear list), told
    // when its container goes away.
    class TlvxShiftStructure *FStructure = nullptr;
};

// A container's shift structure: a tree under a root item or a list
// sorted by the objects' design tops.
class TlvxShiftStructure {
public:
    TlvxShiftStructure(TlvxShiftEngine *AEngine, TlvxReportComponent *AContainer, bool ALinear)
        : FShiftEngine(AEngine), FContainer(AContainer), FLinear(ALinear)
    {
    }
    ~TlvxShiftStructure();

    TlvxShiftEngine *FShiftEngine;
    TlvxReportComponent *FContainer;
    bool FLinear;
    // Linear: every item, owned; tree: the root item, which owns the tree.
    std::vector<TlvxShiftItem *> FList;
    TlvxShiftItem *FRoot = nullptr;
};

class TlvxShiftEngine {
public:
    TlvxShiftEngine() = default;
    ~TlvxShiftEngine();
    TlvxShiftEngine(const TlvxShiftEngine &) = delete;
    TlvxShiftEngine &operator=(const TlvxShiftEngine &) = delete;

    void PrepareShiftTree(TlvxReportComponent *Container);
    void ShiftObjects(TlvxReportComponent *Container);
    void InitShiftAmount(TlvxReportComponent *AObject, long double ShiftAmount);
    void Clear();
    void ClearContainer(TlvxReportComponent *Container);
    void ClearDestroyQueue();
    void ContainerToDestroyQueue(TlvxShiftStructure *Item);
    // The container's structure, nil before PrepareShiftTree.
    TlvxShiftStructure *Find(TlvxReportComponent *Container) const;

private:
    void ShiftTree(TlvxShiftItem *Item, TlvxReportComponent *Container, long double Shift);
    void ShiftLinear(TlvxShiftStructure *S);

    // Each container's structure, looked up at every band printed.
    std::unordered_map<const TlvxReportComponent *, std::unique_ptr<TlvxShiftStructure>> FContainers;
    std::vector<TlvxShiftStructure *> FDestroyQueue;
};

// ----------------------------------------------------------------- engine

struct TlvxHeaderListItem {
    TlvxBand *Band = nullptr;
    long double Left = 0;
    bool IsInKeepList = false;
};

class TlvxHeaderList {
public:
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    TlvxHeaderListItem &Items(int i) { return FItems[i]; }
    void AddItem(TlvxBand *Band, bool InKeepList, long double Left);
    void RemoveItem(TlvxBand *Band);

private:
    std::vector<TlvxHeaderListItem> FItems;
};

class TlvxEngine : public TlvxCustomEngine {
    QUIRAMOR_CLASS(TlvxEngine, TlvxCustomEngine)
public:
    explicit TlvxEngine(TlvxComponent *AReport = nullptr);
    ~TlvxEngine() override;

    long double GetPageHeight() const override;
    void EndPage() override;
    void BreakAllKeep() override;
    void NewColumn() override;
    void NewPage() override;
    void PrepareShiftTree(TlvxReportComponent *Container) override;
    TlvxBand *ShowBand(TlvxBand *Band) override;
    void ShowBand(TClass BandClass) override;
    void Stretch(TlvxReportComponent *Container) override;
    void UnStretch(TlvxReportComponent *Container) override;
    long double HeaderHeight() override;
    long double FooterHeight() override;
    long double FreeSpace() override;
    Variant GetAggregateValue(const QString &Name, const QString &Expression, TlvxBand *Band, int Flags) override;
    void ProcessObject(TlvxView *ReportObject) override;
    bool Run(bool ARunDialogs, bool AClearLast = false, TlvxPage *APage = nullptr) override;

    bool Initialize();
    void Finalize();
    TlvxAggregateList *Aggregates() const { return FAggregates.get(); }
    TlvxShiftEngine *ShiftEngine() const { return FShiftEngine.get(); }

private:
    // ----- run and page loop
    bool RunDialogs();
    void RunReportPages(TlvxPage *APage);
    void RunPage(TlvxReportPage *Page);
    void RunPageInstance();
    bool HasData(TlvxComponent *Component, bool Force);
    void InitPage();
    void ShowPageObjects();
    void RunBands(TlvxComponent *Container);
    void FillChildRows(TlvxBand *Band, bool CutAndPaste);
    void DoShow(TlvxBand *Band);
    void AddPage();
    void ShowFooterBand(TlvxBand *Band);
    void AddPageOutline();
    void AddBandOutline(TlvxBand *Band);
    void OutlineUp(TlvxBand *Band);
    void NotifyObjects(TlvxBand *Band);
    void ProcessMessages();
    bool Terminated() const;
    void CutKeep(bool HeaderRule, TlvxBand *&TakenHeader);
    // Pastes the cut block where the engine goes on: moved across by as much
    // as the column changed since the block opened; the next Y is measured
    // at MeasureX.
    void PasteKeep(long double MeasureX, TlvxBand *TakenHeader);

    // ----- band tree, groups, columns, keep-together, subreports
    void PreparePage(QStringList &Errors, bool Vertical);
    void BindGroups(QList<TlvxBand *> &List, QStringList &Errors);
    void BindHeadersAndFooters(QList<TlvxBand *> &List, QStringList &Errors);
    void BuildBandTree(TlvxComponent *Parent, QList<TlvxBand *> &List, int From, bool Vertical);
    void ShowGroupHeaders(TlvxDataBand *DataBand, TlvxBand *Group, bool Reset, int FromLevel);
    void ShowGroupFooters(TlvxBand *Group, int ToLevel, TlvxDataBand *DataBand);
    void CheckGroups(TlvxDataBand *DataBand, TlvxBand *Group, long double RowY, int ColumnStartPos);
    void UpdateDrillDown(TlvxDataBand *DataBand, TlvxBand *Group);
    void AdvanceDataColumn(TlvxDataBand *DataBand, int ColumnStartPos, long double ColumnStartY, long double RowY,
                           int &HeaderKeepPos);
    void StartColumn();
    void ShowColumnFooter();
    void AddToHeaderList(TlvxBand *Band);
    void RemoveFromHeaderList(TlvxBand *Band);
    void StartKeep(TlvxBand *Band, int Position = 0);
    void EndKeep(TlvxBand *Band);
    void ShowSubreports(TlvxBand *Band);
    // Prints the subreport's page in its place; refuses a page that is
    // already being printed, which would print itself without end.
    void RunSubreport(TlvxSubreport *Subreport);
    void ResetBandValues(TlvxBand *Band);

    // ----- stretching, splitting, post-processing
    void SplitBand(TlvxBand *Band);
    void RestretchAfterBreak(TlvxBand *Band, bool ResetSuppressed);
    void PostProcessBand(TlvxBand *ParentBand, TlvxProcessAtMode ProcessMode);
    void ShowSubreportsOnParent(TlvxReportComponent *Container);
    void OutputBand(TlvxBand *Band);
    // The container's bottom below its lowest object, with the extra cell
    // a dot-matrix text's bottom frame line needs.
    long double ContainerBottom(TlvxReportComponent *Container) const;

    // ----- vertical bands
    void TakeVerticalObjects(TlvxBand *Band, const QList<TlvxBand *> &VBands);
    void RestoreVerticalObjects();
    void PrepareVerticalBands(TlvxBand *Band);
    void RunVerticalBands(const QList<TlvxComponent *> &Bands);
    void ShowVerticalBand(TlvxBand *Band);
    void OutputVerticalPages(TlvxBand *Band);
    void AddToVHeaderList(TlvxBand *Band);
    void RemoveFromVHeaderList(TlvxBand *Band);

    TlvxReportPage *CurReportPage() const { return FPage; }
    TlvxBand *PageBand(TClass BandClass) const;

    std::unique_ptr<TlvxAggregateList> FAggregates;
    TlvxHeaderList FHeaderList, FVHeaderList;
    QStringList FHBandNamesTree, FWarnings;
    QList<int> FHBandLinesTree;
    std::unique_ptr<TlvxShiftEngine> FShiftEngine;
    TlvxReportPage *FPage = nullptr;
    long double FPageCurX = 0;
    TlvxBand *FCurBand = nullptr, *FLastBandOnPage = nullptr, *FStartNewPageBand = nullptr;
    TlvxNullBand *FOutputTo = nullptr;
    long double FPrevFooterHeight = 0;
    long double FFirstColumnY = 0;
    bool FFirstReportPage = false, FIsFirstBand = false, FIsFirstPage = false, FIsLastPage = false;
    bool FTitlePrinted = false, FCallFromAddPage = false, FCallFromEndPage = false, FCallFromPHeader = false;
    bool FDontShowHeaders = false, FBreakShowBandTree = false, FLockResetAggregates = false;
    bool FKeeping = false, FKeepHeader = false, FKeepFooter = false;
    TlvxBand *FKeepBand = nullptr;
    long double FKeepCurY = 0;
    // The X of the column the open block began in, from the page's X.
    long double FKeepColumnX = 0;
    int FKeepPosition = 0;
    TlvxXMLItem *FKeepOutline = nullptr;
    int FKeepAnchor = 0;
    int FSubSavePageN = -1;
    // The pages of the subreports being printed, outermost first.
    QList<TlvxReportPage *> FSubreportPages;
    long double FSubSaveCurY = -1;
    // Vertical bands: the horizontal band they run across, and for each
    // vertical page the index of its first object in that band (the last
    // entry is the band's object count).
    TlvxBand *FVMasterBand = nullptr;
    QList<int> FVPageList;
};
