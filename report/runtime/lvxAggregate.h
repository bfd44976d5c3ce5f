/*
 * Declares the aggregate items and the list that owns them. AddItems scans a page and creates one
 * item per aggregate call. AddValue then feeds each row of a data band to the items bound to it,
 * Reset clears the items of a parent band, and GetValue finds an item and reads its total. An item
 * carries three sets of totals: the main set, a per-column set for vertical columns, and a
 * temporary set used while a page footer keeps values.
 */
#pragma once
// Totals of footers and summaries: the SUM, AVG, MIN, MAX and COUNT calls
// found in their memos, fed by the rows of their data bands.
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "platform/core/Variant.h"
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class TlvxComponent;
class TlvxBand;
class TlvxDataBand;
class TlvxReportPage;
class TlvxCustomMemoView;

enum TlvxAggregateFunction { agSum, agAvg, agMin, agMax, agCount };

class TlvxAggregateItem {
public:
    // The number of vertical columns an item keeps apart.
    static constexpr int VColumns = 1001;

    void Reset();
    void Calc();
    Variant Value() const;
    void StartKeep();
    void EndKeep();

    TlvxAggregateFunction FAggregateFunction = agSum;
    TlvxDataBand *FBand = nullptr;
    bool FCountInvisibleBands = false;
    bool FDontReset = false;
    QString FExpression;
    bool FIsPageFooter = false;
    // Allocated with VColumns entries on the first row fed to a column of 1 or more; empty before
    // that.
    std::vector<Variant> FItemsArray;
    int FItemsCount = 0;
    std::vector<int> FItemsCountArray;
    // The combined value, Null until a non-null value arrives. For COUNT it stays Null, and
    // FItemsCount is the result.
    Variant FItemsValue;
    bool FKeeping = false;
    int FTempItemsCount = 0;
    Variant FTempItemsValue;
    // Count and value before the latest main-path Calc, restored by DeleteValue.
    int FLastCount = 0;
    Variant FLastValue;
    // Snapshot written by SaveValue and read by RestoreValue.
    int FSavedCount = 0;
    Variant FSavedValue;
    QString FMemoName;
    // The trimmed call text, such as "SUM(Price)", matched by the name-based GetValue.
    QString FOriginalName;
    TlvxBand *FParentBand = nullptr;
    TlvxComponent *FReport = nullptr;
    // The column for the next Calc or Value; AddValue and GetValue set it before each use.
    int FVColumn = 0;

private:
    void Combine(Variant &Into, const Variant &Value) const;
};

class TlvxAggregateList {
public:
    explicit TlvxAggregateList(TlvxComponent *AReport) : FReport(AReport) {}
    ~TlvxAggregateList();

    void Clear();
    int Count() const { return int(FList.size()); }
    TlvxAggregateItem *Items(int i) const { return FList[i].get(); }
    void AddItems(TlvxReportPage *Page);
    void AddValue(TlvxBand *Band, int VColumn = 0);
    void DeleteValue(TlvxBand *Band);
    void Reset(TlvxBand *ParentBand);
    void ClearValues();
    void StartKeep();
    void EndKeep();
    void SaveValue(TlvxBand *Band);
    void RestoreValue(TlvxBand *Band);
    Variant GetValue(TlvxBand *ParentBand, int VColumn, const QString &Name, const QString &Expression,
                     TlvxBand *Band, int Flags);
    Variant GetValue(TlvxBand *ParentBand, const QString &ComplexName, int VColumn);

private:
    void ParseBand(TlvxBand *Band, TlvxDataBand *DefaultBand);
    void ParseMemo(TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand);
    void ParseExpression(const QString &Expr, TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand);
    bool ScanName(const QString &Word, TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand);
    void AddItem(const QString &CallText, TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand);

    // Owns the items. Items(i) hands out pointers that stay valid until Clear or the list's
    // destruction.
    std::vector<std::unique_ptr<TlvxAggregateItem>> FList;
    TlvxComponent *FReport;
    // Variables whose values are being scanned (a variable that names
    // itself would otherwise be scanned without end).
    QSet<QString> FVisiting;
};
