#pragma once
// The list of datasets a report uses.
#include "report/model/lvxTypes.h"

// ----- the report's dataset list

class TlvxComponent;
class TlvxReportDataSets;

// One dataset a report may use, bound by reference or by user name.
class TlvxDataSetItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxDataSetItem, TCollectionItem)
public:
    explicit TlvxDataSetItem(TCollection *ACollection = nullptr) : TCollectionItem(ACollection) {}
    void Assign(TPersistent *Source) override;

    TlvxDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TlvxDataSet *Value);
    QString DataSetName() const;
    // Empty clears the reference; otherwise the report's dataset look-up.
    void SetDataSetName(const QString &Value);

private:
    static void Publish(TPublisher<TlvxDataSetItem> &P);
    TlvxDataSet *m_dataSet = nullptr;
    QString m_dataSetName;
};

// The datasets a report names; the report initializes and finalizes
// exactly these around a run.
class TlvxReportDataSets : public TCollection {
    QUIRAMOR_CLASS(TlvxReportDataSets, TCollection)
public:
    explicit TlvxReportDataSets(TlvxComponent *AReport = nullptr);
    TlvxComponent *Report() const { return m_report; }

    TlvxDataSetItem *Items(int Index) const;
    TlvxDataSetItem *operator[](int Index) const { return Items(Index); }
    void Add(TlvxDataSet *ds);
    TlvxDataSetItem *Find(TlvxDataSet *ds) const;
    // By user name or component name, any case; entries without a dataset
    // are skipped.
    TlvxDataSetItem *Find(const QString &Name) const;
    // Frees the first entry whose dataset has that user name, any case.
    void Delete(const QString &Name);
    void Initialize();
    void Finalize();

private:
    TlvxComponent *m_report;
};
