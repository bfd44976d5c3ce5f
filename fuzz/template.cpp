// Templates through the serializer into the report classes that exist: the
// root stands in for the report (it collects the reading errors), the views
// and shapes below it are the real ones. A template read is saved again.
#include "ReportFuzz.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"

namespace {
class TFuzzReport : public TlvxComponent {
    QUIRAMOR_CLASS(TFuzzReport, TlvxComponent)
public:
    explicit TFuzzReport(TComponent *AOwner = nullptr) : TlvxComponent(AOwner) {}
    bool IsReport() const override { return true; }
    QStringList *ReportErrors() override { return &Errors; }
    QString Title;
    QStringList Errors;

private:
    static void Publish(TPublisher<TFuzzReport> &P) { P.String("Title", &TFuzzReport::Title, &TFuzzReport::Title); }
};

void RunInput(const uint8_t *data, size_t size)
{
    TFuzzReport report;
    try {
        TStringStream in(FuzzBytes(data, size));
        report.LoadFromStream(&in);
        TMemoryStream out;
        report.SaveToStream(&out);
    } catch (const Exception &) {
    }
}
} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TFuzzReport)

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInitApplication();
    FuzzReportWarmUp(RunInput, FuzzWarmUpTemplate());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzReportInput(RunInput, data, size);
}
