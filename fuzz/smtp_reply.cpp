// SMTP server replies: lines cut at any point between reads, multi-line
// replies, and lines that are no reply at all.
#include "FuzzCommon.h"
#include "report/export/lvxSMTP.h"

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    if (size == 0)
        return 0;
    // The first byte sets how the rest arrives: in reads of 1 to 256 bytes.
    const size_t chunk = size_t(data[0]) + 1;
    const QByteArray bytes = FuzzBytes(data + 1, size - 1);
    TlvxSMTPReplyReader reader;
    try {
        for (qsizetype at = 0; at < bytes.size(); at += qsizetype(chunk)) {
            reader.Append(bytes.mid(at, qsizetype(chunk)));
            TlvxSMTPReply reply;
            while (reader.Next(reply)) {
                if (reply.Code < 0 || reply.Code > 999 || reply.Lines.isEmpty()
                    || reply.Lines.size() > TlvxSMTPReplyReader::kMaxLines)
                    abort();
                for (const QString &line : reply.Lines)
                    if (line.size() > TlvxSMTPReplyReader::kMaxLine)
                        abort();
            }
            (void)reader.TakeLines();
        }
    } catch (const Exception &) {
    }
    return 0;
}
