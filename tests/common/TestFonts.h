#pragma once
// The font the tests ship (tests/data/fonts, made by make_test_cff.py): the
// family "Quiramor Teste CFF", which exists only with CFF outlines. Box
// glyphs for "A", "B" (600 units wide) and the space (250); ascent 800 and
// descent 200 per 1000 units, so at 20 pixels a line is 20 pixels high and
// "A" 12 pixels wide.
#include <QFontDatabase>
#include <QString>

namespace testfonts {

inline QString CffFile()
{
    return QStringLiteral(QUIRAMOR_TEST_DATA "/fonts/QuiramorTesteCFF.otf");
}

// Registers the font with the program (once) and gives its family name;
// empty when it could not be registered.
inline QString CffFamily()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(CffFile()));
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace testfonts
