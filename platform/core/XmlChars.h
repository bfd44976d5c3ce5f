#pragma once
// The characters XML 1.0 can carry. A file holding any other one, even as a
// character reference ("&#1;"), is refused whole by its readers, so writers
// of XML leave such characters out.
#include <QString>

// Tab, LF, CR, U+0020..U+D7FF, U+E000..U+FFFD and U+10000..U+10FFFF.
bool IsXmlChar(char32_t Code);
// Text without the characters XML 1.0 cannot carry: control characters
// other than tab, LF and CR, lone surrogates, U+FFFE and U+FFFF.
QString XmlCharsOnly(const QString &Text);
