// The TrueType reader (fonts and collections) and the subsetter the PDF
// export embeds fonts with. The first byte chooses a glyph-id subset (as
// shaped text gives) or a character subset. The same bytes then go to the
// shaper, whose plain-text path reads the layout tables itself.
#include "FuzzCommon.h"
#include "report/pdf/lvxTrueTypeFont.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include <memory>
#include <vector>

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    if (size < 1 || size > (1 << 22))
        return 0;
    const bool glyphIds = data[0] & 1;
    std::vector<quint8> font(data + 1, data + size);
    try {
        TrueTypeCollection collection;
        collection.Initialize(font.data(), int(font.size()));
        TFont wanted;
        wanted.SetName(QStringLiteral("Fuzz"));
        TrueTypeFont *face = collection.LoadFont(wanted);
        if (!face)
            return 0;
        (void)face->FamilyName();
        if (glyphIds) {
            (void)collection.PackFont(face, {0, 1, 2, 3, 4, 36, 37});
        } else {
            for (quint16 ch : {u'A', u'b', u'1', u'ç', u' '})
                face->AddCharacterToKeepList(ch);
            (void)face->PackFont(false);
        }
        for (quint16 g : face->GlyphIndices())
            (void)face->Width(g);
    } catch (const Exception &) {
    }
    try {
        auto bytes = std::make_shared<const QByteArray>(reinterpret_cast<const char *>(font.data()), qsizetype(font.size()));
        TFontFace face(QStringLiteral("fuzz"), 0, bytes);
        std::vector<TShapedGlyph> glyphs;
        face.Shape(QStringLiteral("Fuzz 1ç!"), false, false, glyphs);
    } catch (const Exception &) {
    }
    return 0;
}
