// Variables files (categories and values of a report's variables).
#include "FuzzCommon.h"
#include "report/model/lvxVariables.h"
#include "platform/core/Streams.h"

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    TlvxVariables variables;
    try {
        TStringStream in(FuzzBytes(data, size));
        variables.LoadFromStream(&in);
        // After a load, each category's variable names are listed, then the set is saved again; an
        // exception from any step ends the input there.
        QStringList categories;
        variables.GetCategoriesList(categories);
        for (const QString &c : categories) {
            QStringList names;
            variables.GetVariablesList(c, names);
        }
        TMemoryStream out;
        variables.SaveToStream(&out);
    } catch (const Exception &) {
    }
    return 0;
}
