#pragma once
// The engine's wide-string list (memo contents, string-table values) and
// the mapping of font character sets to code pages and locales.
#include "platform/core/Classes.h"
#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>

class TStream;

// The name scripts know wide-string lists by; the engine's list below is
// the one kind there is, so this base adds nothing and makes no instances.
class TWideStrings : public TPersistent {
    QUIRAMOR_CLASS(TWideStrings, TPersistent)
protected:
    TWideStrings() = default;
};

class TlvxWideStrings : public TWideStrings {
    QUIRAMOR_CLASS(TlvxWideStrings, TWideStrings)
public:
    TlvxWideStrings() = default;

    // From another wide-string list or a framework string list: its lines
    // and objects.
    void Assign(TPersistent *Source) override;
    // Older stored forms carry the lines as "Strings" or "UTF8"; the lines
    // are stored as "UTF8W".
    void DefineProperties(TFiler *Filer) override;

    int Count() const { return lines().size(); }
    // Empty / nil outside the list.
    QString Get(int index) const;
    TObject *GetObject(int index) const;
    void PutObject(int index, TObject *object);
    QString operator[](int index) const { return Get(index); }

    int Add(const QString &s);
    int AddObject(const QString &s, TObject *object);
    void AddStrings(const TlvxWideStrings &strings);
    // Replaces the text at index (its object stays); appends at index ==
    // Count; raises "Wide String Out of Bounds" elsewhere.
    void Insert(int index, const QString &s);
    void Put(int index, const QString &s) { Insert(index, s); }
    // Raises EListError for an invalid index.
    void Delete(int index);
    int IndexOf(const QString &s) const;
    void Clear();

    // Every line followed by CR LF.
    QString Text() const;
    // Lines end at CR, LF, CR LF, U+2028 or the end; a NUL ends the text.
    void SetText(const QString &text);
    // Calls Line(start, length) for each line SetText would make of Text.
    template <class F> static void ForEachLine(QStringView Text, F &&Line);
    // Whether Text holds no line end and no NUL: SetText makes it one line
    // (none when empty).
    static bool IsOneLine(QStringView Text);
    // A text as Text() gives it (each line followed by CR LF, no other line
    // end, no NUL), kept whole: its lines are made when first read. A text
    // handed on from memo to memo is read whole by the next one, which
    // keeps a few of its lines and hands on the rest.
    void SetJoinedText(QString Text);
    bool HasJoinedText() const { return m_joinedText; }

    // FF FE marks UTF-16LE; anything else is read as 8-bit ANSI text.
    void LoadFromStream(TStream *stream);
    // UTF-16LE without a byte-order mark.
    void LoadFromWStream(TStream *stream);
    void SaveToStream(TStream *stream) const;
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;

    bool operator==(const TlvxWideStrings &other) const;

protected:
    // Into a framework string list: cleared, then every line with its object.
    void AssignTo(TPersistent *Dest) override;

private:
    void readLines(TReader *Reader, bool Utf8);
    void writeLines(TWriter *Writer) const;

    struct Entry {
        QString text;
        TObject *object = nullptr;
        bool operator==(const Entry &o) const { return text == o.text && object == o.object; }
    };
    // The lines, made first from a joined text if one is kept.
    const QList<Entry> &lines() const
    {
        if (m_joinedText)
            splitJoined();
        return m_lines;
    }
    QList<Entry> &items()
    {
        if (m_joinedText)
            splitJoined();
        return m_lines;
    }
    void splitJoined() const;
    mutable QList<Entry> m_lines;
    mutable QString m_joined;
    mutable bool m_joinedText = false;
};

template <class F> void TlvxWideStrings::ForEachLine(QStringView Text, F &&Line)
{
    const QChar *begin = Text.data();
    const QChar *p = begin;
    const QChar *end = std::find(p, p + Text.size(), QChar(0));
    while (p < end) {
        const QChar *start = p;
        while (p < end && *p != QLatin1Char('\r') && *p != QLatin1Char('\n') && p->unicode() != 0x2028)
            ++p;
        Line(qsizetype(start - begin), qsizetype(p - start));
        if (p < end && *p == QLatin1Char('\r'))
            ++p;
        if (p < end && *p == QLatin1Char('\n'))
            ++p;
        if (p < end && p->unicode() == 0x2028)
            ++p;
    }
}

// Code page of a font character set; raises EConvertError for a set the
// system does not know.
uint32_t lvxCharsetToCodePage(int charset);
// 8-bit text in a code page (codePage 0: the page of charset) to wide text.
QString lvxAnsiToUnicode(const QByteArray &text, int charset = 1, uint32_t codePage = 0);
QByteArray lvxUnicodeToAnsi(const QString &text, int charset = 1, uint32_t codePage = 0);
// OEM (850) bytes as ANSI (1252) bytes.
QByteArray lvxOemToAnsi(const QByteArray &text);
// Windows locale identifier of a character set; the calling thread's locale
// (Brazilian Portuguese, 1046) for sets without one of their own.
uint32_t lvxCharsetToLocale(int charset);
