#pragma once
// A name as the key of a hash that finds it without regard to case, as
// compare(Qt::CaseInsensitive) finds it: the hash folds each character as
// that comparison does, so that a look-up makes no folded copy of the name
// (a template of many thousands of elements looks each name up a few times).
#include <QChar>
#include <QHashFunctions>
#include <QString>

struct TNameKey {
    QString Text;

    friend bool operator==(const TNameKey &A, const TNameKey &B) noexcept
    {
        return A.Text.compare(B.Text, Qt::CaseInsensitive) == 0;
    }
    friend size_t qHash(const TNameKey &Key, size_t Seed = 0) noexcept
    {
        const QChar *p = Key.Text.constData();
        const qsizetype n = Key.Text.size();
        size_t h = Seed ^ size_t(n);
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = p[i].unicode();
            if (c < 0x80) {
                if (c >= u'A' && c <= u'Z')
                    c += u'a' - u'A';
            } else {
                // A pair folds as the character it stands for, as the
                // comparison folds it.
                if (p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(p[i], p[i + 1]);
                    ++i;
                }
                c = QChar::toCaseFolded(c);
            }
            h ^= qHash(uint(c)) + 0x9e3779b9 + (h << 6) + (h >> 2);
        }
        return h;
    }
};
