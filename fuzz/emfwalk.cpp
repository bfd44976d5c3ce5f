// The metafile walker of the PDF export, with what a subclass reads after
// each record: the device context's derived values, the coordinate mapping
// and the record's own variable parts (texts, advances, points, regions,
// bitmaps). The first byte holds options: bit 0 shows the descriptions,
// bit 1 leaves the world transform out of the mapping.
#include "FuzzCommon.h"
#include "report/pdf/lvxEMFAbstractExport.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include <memory>

QUIRAMOR_FUZZ_INIT

namespace {
// Only Comment is overridden, so every read below happens from that one hook, against the device
// context and the record just played.
class TFuzzWalker : public TEMFAbstractExport {
public:
    using TEMFAbstractExport::TEMFAbstractExport;

protected:
    void Comment(const QString &) override
    {
        // The results are thrown away; the calls only make each derived value be computed from
        // whatever state the records played so far have left behind.
        const TDeviceContext *dc = DC();
        (void)dc->PenColor(); (void)dc->PenWidth(); (void)dc->BrushColor(); (void)dc->BrushHatch();
        (void)dc->FontFamily(); (void)dc->FontSize(); (void)dc->FontRadian(); (void)dc->MiterLimit();
        (void)dc->HAlign(); (void)dc->VAlign();
        (void)LogToDevPoint(TPointL{1000, -1000});
        (void)LogSizeToDev(10);
        // The font made from the context is owned here and freed when the call ends.
        const std::unique_ptr<TFont> font(FontFromDC());
        Record(LastRecord());
    }

private:
    void Record(TEnhMetaObj *rec)
    {
        // There is nothing to read when LastRecord gives null.
        if (!rec)
            return;
        // The record is matched by dynamic_cast in this order, and only the first matching branch
        // runs.
        if (auto *t = dynamic_cast<TEMRExtTextOutAObj *>(rec)) {
            (void)t->OutputString(); (void)t->OutputDx(); (void)t->TextLength();
        } else if (auto *t = dynamic_cast<TEMRExtTextOutWObj *>(rec)) {
            (void)t->OutputString(DC()->FontFamily(), true); (void)t->OutputDx(); (void)t->OutputDy();
        } else if (auto *t = dynamic_cast<TEMRPolyTextOutAObj *>(rec)) {
            // The count comes from the file, so at most 64 strings are read; a count of 1000000
            // still reads only 64.
            for (quint32 i = 0; i < t->Count() && i < 64; ++i)
                (void)t->OutputString(i);
        } else if (auto *t = dynamic_cast<TEMRPolyTextOutWObj *>(rec)) {
            for (quint32 i = 0; i < t->Count() && i < 64; ++i)
                (void)t->OutputString(i);
        } else if (auto *t = dynamic_cast<TEMRSmallTextOutObj *>(rec)) {
            if (t->IsANSI())
                (void)t->OutputStringANSI();
            else
                (void)t->OutputStringWide();
        } else if (auto *p = dynamic_cast<TEMRPolyPolygon16Obj *>(rec)) {
            // Both the polygon count and each polygon's point count stop at 64, so at most 4096
            // points are read per record.
            for (quint32 i = 0; i < p->PolyCount() && i < 64; ++i)
                for (quint32 j = 0; j < p->PointCount(i) && j < 64; ++j)
                    (void)p->PolyPoint(i, j);
        } else if (auto *p = dynamic_cast<TEMRPolyPolygonObj *>(rec)) {
            for (quint32 i = 0; i < p->PolyCount() && i < 64; ++i)
                for (quint32 j = 0; j < p->PointCount(i) && j < 64; ++j)
                    (void)p->PolyPoint(i, j);
        } else if (auto *c = dynamic_cast<TEMRExtSelectClipRgnObj *>(rec)) {
            for (quint32 i = 0; i < c->RegionCount() && i < 64; ++i)
                (void)c->Region(i);
        } else if (auto *h = dynamic_cast<TEnhMetaHeaderObj *>(rec)) {
            (void)h->Description(); (void)h->PixelFormatDescriptor();
        } else if (auto *a = dynamic_cast<TEMRAlphaBlendObj *>(rec)) {
            // The unique_ptrs take ownership of whatever the getters return and free it on leaving
            // the branch; a null result is simply not deleted.
            const std::unique_ptr<TBitmap> bitmap(a->GetBitmap24());
            const std::unique_ptr<TPngImage> png(a->GetPngObject());
        } else if (auto *b = dynamic_cast<TEMRBitmap *>(rec)) {
            const std::unique_ptr<TBitmap> bitmap(b->GetBitmap());
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    if (size < 1)
        return 0;
    TMemoryStream in, out;
    // Byte 0 holds the options and the rest is the metafile, rewound so that playback starts at
    // its first byte; an input of one byte gives an empty stream.
    in.WriteBuffer(data + 1, qint64(size - 1));
    in.SetPosition(0);
    TFuzzWalker walker(&in, &out);
    walker.SetShowComments(data[0] & 1);
    walker.SetEnableTransform(!(data[0] & 2));
    // Only the project's Exception ends the input quietly; any other exception leaves the call.
    try {
        walker.PlayMetaFile();
    } catch (const Exception &) {
    }
    return 0;
}
