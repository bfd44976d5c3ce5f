#pragma once
// The one scanner of every script language. It keeps no token stream: the
// grammar interpreter asks for one token of a kind at the current position
// and moves the position back itself when a rule fails.
#include <QString>
#include <QSet>
#include <QList>
#include <QPoint>
#include <bitset>

class TvpParser {
public:
    TvpParser() { Clear(); }

    // Back to the default settings (no keywords, Pascal-like comments).
    void Clear();

    bool CaseSensitive = false;
    QString CommentLine1;
    QString CommentLine2;
    QString HexSequence;
    QString SkipChar; // line continuation; first character counts
    bool SkipEOL = true;
    bool SkipSpace = true;
    QString StringQuotes; // first character counts
    bool UseY = true;
    bool SpecStrChar = false;

    void SetCommentBlock1(const QString &openerCommaCloser);
    void SetCommentBlock2(const QString &openerCommaCloser);
    void ConstructCharset(const QString &chars);
    void AddKeyword(const QString &word);
    void ClearKeywords();
    bool IsKeyWord(const QString &s) const;

    const QString &Text() const { return m_text; }
    // Also takes the settings for the scan: they are set before the text.
    void SetText(const QString &text);
    int Position() const { return m_position; }
    void SetPosition(int value) { m_position = m_lastPosition = value; }
    int LastPosition() const { return m_lastPosition; }
    int Size() const { return m_size; }
    // The character at the position; 0 past the end.
    ushort CurrentChar() const { return At(m_position); }

    void SkipSpaces();
    bool GetEOL();
    QString GetWord();
    QString GetIdent();
    QString GetChar();
    // GetChar without the text: the character's code, 0 when there is none.
    ushort GetCharCode();
    QString GetNumber();
    // A string literal as "'" + text + "'". A character code too large for a
    // 32-bit integer raises EConvertError.
    QString GetString();
    QString GetFRString();
    QString GetXYPosition() const;
    // Line and column (x) of any position, as GetXYPosition counts them.
    QPoint XYAt(int position) const;
    int GetPlainPosition(QPoint point) const;
    // Whether a word may begin with the character.
    bool IsIdentStart(ushort c) const { return c >= 127 || (m_identChars[c] && !(c >= '0' && c <= '9')); }

private:
    // Character at 1-based position p; 0 past the end (the terminator).
    ushort At(int p) const { return p >= 1 && p <= m_size ? m_text.constData()[p - 1].unicode() : 0; }
    bool IsWhite(ushort c) const { return c <= 32 && (SkipEOL || c != 13); }
    bool IsIdentChar(ushort c) const { return c >= 127 || m_identChars[c]; }
    bool TextAt(int p, const QString &s) const;
    // Reads an integer part (hex prefix or decimal digits) at the position;
    // false when there is none. hexDigits gets the digits after a hex prefix.
    bool ReadInteger(bool &isHex, QStringView &digits);

    QString m_block1Open, m_block1Close, m_block2Open, m_block2Close;
    std::bitset<256> m_identChars;
    QSet<QString> m_keywords;      // as written
    QSet<QString> m_keywordsLower; // lower case
    int m_lastPosition = 1;
    int m_position = 1;
    int m_size = 0;
    // The last SkipSpaces: from where (0: none since the text was set) to
    // where. The settings stay as they are while a text is scanned.
    int m_skippedFrom = 0;
    int m_skippedTo = 0;
    // The first characters of the line continuation and the comment
    // openers, taken when the text is set: any other character after white
    // space ends the skipping at once.
    ushort m_openers[5] = {};
    int m_openerCount = 0;
    bool MayOpenSkipped(ushort c) const
    {
        for (int i = 0; i < m_openerCount; ++i)
            if (m_openers[i] == c)
                return true;
        return false;
    }
    QString m_text;
    QList<int> m_lines{0};
};
