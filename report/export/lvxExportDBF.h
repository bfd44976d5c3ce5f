#pragma once
// The text of the prepared pages as a dBASE III table: every grid column of
// all pages a character field of 255 bytes, every grid row a record.
#include "report/export/lvxMatrixExportFilter.h"
#include "platform/core/TypInfo.h"
#include <QByteArray>
#include <memory>
#include <vector>

class TStream;
class TStringList;
class TStrings;

class TlvxDBFExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxDBFExport, TlvxMatrixExportFilter)
public:
    explicit TlvxDBFExport(TComponent *AOwner = nullptr);
    ~TlvxDBFExport() override;

    QString GetDescription() const override;
    int ShowModal() override;
    // Also creates the file, failing with the reason it cannot be made.
    bool Start() override;
    void OpenResult() override {}
    // The file was chosen in the options form and is written here: the run
    // asks for no name again.
    TlvxCustomIOTransport *CreateDefaultIOTransport() override;

    // The name of field k (from 1) as a dBASE name: a line of FieldNames,
    // else the prefix and k; "CAMPO" and k when nothing of it is left.
    QByteArray FieldName(int k) const;
    // The names of the table's fields: FieldName where FieldNames or
    // FieldPrefix say, else the name the report gives the view that fills the
    // column, else "CAMPO" and k. Each is a dBASE name (letters, digits and
    // "_", a letter first, 10 at most) and no two are the same. Valid after
    // the grid is made.
    std::vector<QByteArray> TableFieldNames(int Fields) const;

    bool OEMCodepage() const { return FOEMCodepage; }
    void SetOEMCodepage(bool Value) { FOEMCodepage = Value; }
    TStringList *FieldNames() const { return FFieldNames.get(); }
    // Copies the list; nullptr clears it.
    void SetFieldNames(TStringList *Value);
    const QString &FieldPrefix() const { return FFieldPrefix; }
    // Keeps at most the first 6 characters.
    void SetFieldPrefix(const QString &Value);

protected:
    void SetupMatrix(TlvxIEMatrix &Matrix) override;
    // The table; a failure goes on to the caller.
    void WriteOutput() override;
    void FreeState() override;

private:
    static void Publish(TPublisher<TlvxDBFExport> &P);
    void WriteTable();

    bool FOEMCodepage = false;
    std::unique_ptr<TStringList> FFieldNames;
    QString FFieldPrefix;

    std::unique_ptr<TStream> FFile; // owned when no caller stream was given
};
