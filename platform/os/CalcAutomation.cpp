#include "platform/os/CalcAutomation.h"
#include "platform/core/Variant.h"
#include "platform/core/XmlChars.h"
#include "platform/os/Automation.h"
#include "platform/os/AutomationRegistry.h"
#include "platform/os/Clipboard.h"
#include "platform/graphics/Pictures.h"
#include "platform/os/Shell.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int32_t kMemberNotFound = int32_t(0x80020003u);
constexpr int32_t kBadParamCount = int32_t(0x8002000Eu);
constexpr int32_t kException = int32_t(0x80020009u);

// ----- member names as ids, shared by all objects

QStringList &NameTable()
{
    static QStringList names;
    return names;
}

int32_t NameId(const QString &Name)
{
    const QString upper = Name.toUpper();
    int i = int(NameTable().indexOf(upper));
    if (i < 0) {
        NameTable().append(upper);
        i = int(NameTable().size()) - 1;
    }
    return i + 1;
}

// ----- the workbook in memory

struct TCell {
    int Row = 0, Col = 0; // 1-based
    bool operator<(const TCell &o) const { return Row != o.Row ? Row < o.Row : Col < o.Col; }
};

struct TArea {
    int Row1 = 1, Col1 = 1, Row2 = 1, Col2 = 1;
};

struct TCalcStyle {
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    QString FontName;
    double FontSize = 10;
    int32_t FontColor = 0;
    int32_t Interior = -1; // none
    int Orientation = 0;
    int HAlign = 0, VAlign = 0;
};

struct TCellFormat {
    QString Style;
    QString NumberFormat;
    int Borders = 0; // bits: 1 left, 2 top, 4 right, 8 bottom
};

struct TPastedPicture {
    QImage Image;
    TCell At;
    double Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TBook {
    std::map<TCell, Variant> Values;
    std::map<TCell, TCellFormat> Formats;
    std::vector<TArea> Merges;
    std::map<int, double> ColWidths, RowHeights;
    std::set<int> RowBreaks;
    std::map<QString, std::shared_ptr<TCalcStyle>> Styles;
    std::vector<std::shared_ptr<TPastedPicture>> Pictures;
    bool WrapText = false;
    bool Gridlines = true;
    int Orientation = 1;
    double Margins[4] = {0, 0, 0, 0}; // left, right, top, bottom (points)
    bool Visible = false;
};

// "B12" into a cell; false for any other text.
bool ParseCell(const QString &Text, TCell &Cell)
{
    int i = 0, col = 0;
    while (i < Text.size() && Text[i].isLetter() && Text[i].unicode() < 128)
        col = col * 26 + (Text[i++].toUpper().unicode() - u'A' + 1);
    bool ok = false;
    const int row = Text.mid(i).toInt(&ok);
    if (!ok || col == 0 || row <= 0 || i == 0)
        return false;
    Cell = {row, col};
    return true;
}

// "A1:B2;C3" (";" or "," between parts) into areas.
bool ParseAreas(const QString &Text, std::vector<TArea> &Areas)
{
    for (const QString &part : Text.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split(QLatin1Char(':'));
        TCell a, b;
        if (ends.isEmpty() || ends.size() > 2 || !ParseCell(ends[0], a) || !ParseCell(ends.back(), b))
            return false;
        Areas.push_back({std::min(a.Row, b.Row), std::min(a.Col, b.Col), std::max(a.Row, b.Row), std::max(a.Col, b.Col)});
    }
    return !Areas.empty();
}

// ----- objects

class TCalcObject : public IDispatch, public std::enable_shared_from_this<TCalcObject> {
public:
    explicit TCalcObject(std::shared_ptr<TBook> Book) : m_book(std::move(Book)) {}
    int32_t GetIDsOfNames(const QString &name, int32_t &dispId) override
    {
        dispId = NameId(name);
        return S_OK_CODE;
    }
    int32_t Invoke(int32_t dispId, uint16_t flags, const Variant *args, int argCount, Variant *result,
                   AutomationExceptionInfo &info) override
    {
        if (dispId < 1 || dispId > NameTable().size())
            return kMemberNotFound;
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        std::vector<Variant> a; // natural order, a put's value last
        for (int i = argCount - 1; i >= (put ? 1 : 0); --i)
            a.push_back(args[i]);
        if (put && argCount > 0)
            a.push_back(args[0]);
        Variant r;
        int32_t rc;
        try {
            rc = Member(NameTable()[dispId - 1], put, a, r);
        } catch (const std::exception &e) {
            info.Source = QStringLiteral("LibreOffice Calc");
            info.Description = QString::fromUtf8(e.what());
            return kException;
        }
        if (rc == S_OK_CODE && result)
            *result = r;
        return rc;
    }

protected:
    // Name upper-case; Args natural, a put's value last.
    virtual int32_t Member(const QString &Name, bool Put, const std::vector<Variant> &Args, Variant &Result) = 0;
    template <class T, class... A> Variant Make(A &&...Args)
    {
        return Variant(std::shared_ptr<IDispatch>(std::make_shared<T>(m_book, std::forward<A>(Args)...)));
    }
    std::shared_ptr<TBook> m_book;
};

class TCalcStyleObj : public TCalcObject {
public:
    TCalcStyleObj(std::shared_ptr<TBook> Book, std::shared_ptr<TCalcStyle> Style, int Part)
        : TCalcObject(std::move(Book)), m_style(std::move(Style)), m_part(Part)
    {
    }
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        TCalcStyle &s = *m_style;
        if (!Put) {
            if (N == QLatin1String("FONT"))
                R = Make<TCalcStyleObj>(m_style, 1);
            else if (N == QLatin1String("INTERIOR"))
                R = Make<TCalcStyleObj>(m_style, 2);
            return S_OK_CODE;
        }
        const Variant &v = A.back();
        if (m_part == 1) {
            if (N == QLatin1String("BOLD")) s.Bold = v.ToBool();
            else if (N == QLatin1String("ITALIC")) s.Italic = v.ToBool();
            else if (N == QLatin1String("UNDERLINE")) s.Underline = v.ToBool();
            else if (N == QLatin1String("STRIKETHROUGH")) s.Strike = v.ToBool();
            else if (N == QLatin1String("NAME")) s.FontName = v.ToString();
            else if (N == QLatin1String("SIZE")) s.FontSize = v.ToDouble();
            else if (N == QLatin1String("COLOR")) s.FontColor = v.ToInt32();
        } else if (m_part == 2) {
            if (N == QLatin1String("COLOR")) s.Interior = v.ToInt32();
        } else if (N == QLatin1String("ORIENTATION")) {
            s.Orientation = v.ToInt32();
        } else if (N == QLatin1String("HORIZONTALALIGNMENT")) {
            s.HAlign = v.ToInt32();
        } else if (N == QLatin1String("VERTICALALIGNMENT")) {
            s.VAlign = v.ToInt32();
        }
        return S_OK_CODE;
    }

private:
    std::shared_ptr<TCalcStyle> m_style;
    int m_part; // 0 the style, 1 its font, 2 its interior
};

class TCalcStyles : public TCalcObject {
public:
    using TCalcObject::TCalcObject;
    int32_t Member(const QString &N, bool, const std::vector<Variant> &A, Variant &R) override
    {
        if (N != QLatin1String("ADD") && N != QLatin1String("ITEM"))
            return kMemberNotFound;
        if (A.empty())
            return kBadParamCount;
        auto &style = m_book->Styles[A[0].ToString()];
        if (!style)
            style = std::make_shared<TCalcStyle>();
        R = Make<TCalcStyleObj>(style, 0);
        return S_OK_CODE;
    }
};

class TCalcRange : public TCalcObject {
public:
    // Kind: 0 cells, 1 the range's borders, 2 its cells' borders, 3 one
    // border item (Side), 4 rows of the range.
    TCalcRange(std::shared_ptr<TBook> Book, std::vector<TArea> Areas, int Kind = 0, int Side = 0)
        : TCalcObject(std::move(Book)), m_areas(std::move(Areas)), m_kind(Kind), m_side(Side)
    {
    }
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        if (!Put) {
            if (N == QLatin1String("CELLS"))
                R = Make<TCalcRange>(m_areas, 5);
            else if (N == QLatin1String("BORDERS"))
                R = Make<TCalcRange>(m_areas, m_kind == 5 ? 2 : 1);
            else if (N == QLatin1String("ITEM") && !A.empty())
                R = Make<TCalcRange>(m_areas, m_kind == 2 ? 3 : 6, A[0].ToInt32());
            else if (N == QLatin1String("ROWS"))
                R = Make<TCalcRange>(m_areas, 4);
            else if (N == QLatin1String("PASTESPECIAL"))
                Paste();
            return S_OK_CODE;
        }
        const Variant &v = A.back();
        if (N == QLatin1String("VALUE"))
            SetValue(v);
        else if (N == QLatin1String("LINESTYLE"))
            SetBorder(m_kind == 3);
        else if (N == QLatin1String("ROWHEIGHT"))
            Each([&](int r, int) { m_book->RowHeights[r] = v.ToDouble(); });
        else if (N == QLatin1String("STYLE"))
            Each([&](int r, int c) { m_book->Formats[{r, c}].Style = v.ToString(); });
        else if (N == QLatin1String("NUMBERFORMAT"))
            Each([&](int r, int c) { m_book->Formats[{r, c}].NumberFormat = v.ToString(); });
        else if (N == QLatin1String("MERGECELLS") && v.ToBool())
            m_book->Merges.insert(m_book->Merges.end(), m_areas.begin(), m_areas.end());
        else if (N == QLatin1String("WRAPTEXT"))
            m_book->WrapText = v.ToBool();
        return S_OK_CODE;
    }

private:
    template <class F> void Each(F Do)
    {
        for (const TArea &a : m_areas)
            for (int r = a.Row1; r <= a.Row2; ++r)
                for (int c = a.Col1; c <= a.Col2; ++c)
                    Do(r, c);
    }
    void SetValue(const Variant &V)
    {
        const TArea &a = m_areas.front();
        if (!V.IsArray()) {
            Each([&](int r, int c) { m_book->Values[{r, c}] = V; });
            return;
        }
        const int lr = VarArrayLowBound(V, 1), hr = VarArrayHighBound(V, 1);
        const int lc = VarArrayLowBound(V, 2), hc = VarArrayHighBound(V, 2);
        for (int r = lr; r <= hr && a.Row1 + r - lr <= a.Row2; ++r)
            for (int c = lc; c <= hc && a.Col1 + c - lc <= a.Col2; ++c) {
                const Variant e = VarArrayGet(V, {r, c});
                if (!e.IsEmpty() && !e.IsNull())
                    m_book->Values[{a.Row1 + r - lr, a.Col1 + c - lc}] = e;
            }
    }
    // Item 7 left, 8 top, 9 bottom, 10 right; the range's own borders
    // touch its edges only.
    void SetBorder(bool EveryCell)
    {
        const int bit = m_side == 7 ? 1 : m_side == 8 ? 2 : m_side == 10 ? 4 : m_side == 9 ? 8 : 0;
        for (const TArea &a : m_areas)
            for (int r = a.Row1; r <= a.Row2; ++r)
                for (int c = a.Col1; c <= a.Col2; ++c) {
                    const bool edge = (bit == 1 && c == a.Col1) || (bit == 2 && r == a.Row1)
                        || (bit == 4 && c == a.Col2) || (bit == 8 && r == a.Row2);
                    if (EveryCell || edge)
                        m_book->Formats[{r, c}].Borders |= bit;
                }
    }
    void Paste()
    {
        auto pic = std::make_shared<TPastedPicture>();
        ::TPicture pasted;
        if (ClipboardPicture(&pasted) && pasted.Graphic())
            pic->Image = pasted.Graphic()->ToImage();
        pic->At = {m_areas.front().Row1, m_areas.front().Col1};
        m_book->Pictures.push_back(pic);
    }
    std::vector<TArea> m_areas;
    int m_kind;
    int m_side;
};

class TCalcPicture : public TCalcObject {
public:
    TCalcPicture(std::shared_ptr<TBook> Book, std::shared_ptr<TPastedPicture> Pic)
        : TCalcObject(std::move(Book)), m_pic(std::move(Pic))
    {
    }
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        double *field = N == QLatin1String("LEFT") ? &m_pic->Left : N == QLatin1String("TOP") ? &m_pic->Top
            : N == QLatin1String("WIDTH") ? &m_pic->Width : N == QLatin1String("HEIGHT") ? &m_pic->Height : nullptr;
        if (!field)
            return kMemberNotFound;
        if (Put)
            *field = A.back().ToDouble();
        else
            R = *field;
        return S_OK_CODE;
    }

private:
    std::shared_ptr<TPastedPicture> m_pic;
};

// Rows and columns of the sheet: Rows(y), Rows.Rows(y), Columns.Columns(x).
class TCalcLines : public TCalcObject {
public:
    TCalcLines(std::shared_ptr<TBook> Book, bool Rows, int Index = 0)
        : TCalcObject(std::move(Book)), m_rows(Rows), m_index(Index)
    {
    }
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        if (!Put) {
            if ((N == QLatin1String("ROWS") || N == QLatin1String("COLUMNS") || N == QLatin1String("ITEM")) && !A.empty())
                R = Make<TCalcLines>(m_rows, A[0].ToInt32());
            return S_OK_CODE;
        }
        const Variant &v = A.back();
        if (N == QLatin1String("ROWHEIGHT") && m_rows)
            m_book->RowHeights[m_index] = std::min(v.ToDouble(), 409.0);
        else if (N == QLatin1String("COLUMNWIDTH") && !m_rows)
            m_book->ColWidths[m_index] = v.ToDouble();
        else if (N == QLatin1String("PAGEBREAK") && m_rows)
            m_book->RowBreaks.insert(m_index);
        return S_OK_CODE;
    }

private:
    bool m_rows;
    int m_index;
};

class TCalcPageSetup : public TCalcObject {
public:
    using TCalcObject::TCalcObject;
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &) override
    {
        if (!Put)
            return S_OK_CODE;
        const double v = A.back().ToDouble();
        if (N == QLatin1String("LEFTMARGIN")) m_book->Margins[0] = v;
        else if (N == QLatin1String("RIGHTMARGIN")) m_book->Margins[1] = v;
        else if (N == QLatin1String("TOPMARGIN")) m_book->Margins[2] = v;
        else if (N == QLatin1String("BOTTOMMARGIN")) m_book->Margins[3] = v;
        else if (N == QLatin1String("ORIENTATION")) m_book->Orientation = int(v);
        return S_OK_CODE;
    }
};

class TCalcSheet : public TCalcObject {
public:
    using TCalcObject::TCalcObject;
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        if (Put)
            return kMemberNotFound;
        if (N == QLatin1String("RANGE")) {
            std::vector<TArea> areas;
            const QString text = A.size() == 2 ? A[0].ToString() + QLatin1Char(':') + A[1].ToString()
                                               : A.empty() ? QString() : A[0].ToString();
            if (!ParseAreas(text, areas))
                throw std::runtime_error("Invalid range: " + text.toStdString());
            R = Make<TCalcRange>(areas);
        } else if (N == QLatin1String("CELLS")) {
            R = Make<TCalcRange>(std::vector<TArea>{{1, 1, 1, 1}});
        } else if (N == QLatin1String("ROWS")) {
            R = A.empty() ? Make<TCalcLines>(true) : Make<TCalcLines>(true, A[0].ToInt32());
        } else if (N == QLatin1String("COLUMNS")) {
            R = A.empty() ? Make<TCalcLines>(false) : Make<TCalcLines>(false, A[0].ToInt32());
        } else if (N == QLatin1String("PAGESETUP")) {
            R = Make<TCalcPageSetup>();
        } else if (N == QLatin1String("PICTURES")) {
            const int k = A.empty() ? 0 : A[0].ToInt32();
            if (k < 1 || k > int(m_book->Pictures.size()))
                throw std::runtime_error("No picture " + std::to_string(k));
            R = Make<TCalcPicture>(m_book->Pictures[size_t(k - 1)]);
        } else {
            return kMemberNotFound;
        }
        return S_OK_CODE;
    }
};

QString XmlText(const QString &Text)
{
    QString out = XmlCharsOnly(Text).toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    out.remove(QLatin1Char('\r'));
    return out;
}

QString HtmlColor(int32_t Color)
{
    const quint32 c = quint32(Color);
    return QString::asprintf("#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString AlignText(int Code)
{
    switch (Code) {
    case -4131: return QStringLiteral("Left");
    case -4152: return QStringLiteral("Right");
    case -4108: return QStringLiteral("Center");
    case -4130: return QStringLiteral("Justify");
    case -4160: return QStringLiteral("Top");
    case -4107: return QStringLiteral("Bottom");
    default: return QString();
    }
}

// The in-memory workbook as an XML spreadsheet, the format Calc imports.
QByteArray BookXml(const TBook &B)
{
    QStringList x;
    x << QStringLiteral("<?xml version=\"1.0\"?>")
      << QStringLiteral("<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
                        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">")
      << QStringLiteral("<Styles>");
    std::map<QString, QString> ids; // format key -> style id
    std::map<TCell, QString> cellStyle;
    for (const auto &[cell, f] : B.Formats) {
        const QString key = f.Style + QLatin1Char('|') + f.NumberFormat + QLatin1Char('|') + QString::number(f.Borders)
            + (B.WrapText ? QStringLiteral("|w") : QString());
        auto it = ids.find(key);
        if (it == ids.end()) {
            const QString id = QStringLiteral("c") + QString::number(ids.size());
            it = ids.emplace(key, id).first;
            x << QStringLiteral("<Style ss:ID=\"") + id + QStringLiteral("\">");
            const auto st = B.Styles.find(f.Style);
            if (st != B.Styles.end()) {
                const TCalcStyle &s = *st->second;
                QString font = QStringLiteral("<Font");
                if (!s.FontName.isEmpty())
                    font += QStringLiteral(" ss:FontName=\"") + XmlText(s.FontName) + QLatin1Char('"');
                font += QStringLiteral(" ss:Size=\"") + QString::number(s.FontSize) + QStringLiteral("\" ss:Color=\"")
                    + HtmlColor(s.FontColor) + QLatin1Char('"');
                if (s.Bold) font += QStringLiteral(" ss:Bold=\"1\"");
                if (s.Italic) font += QStringLiteral(" ss:Italic=\"1\"");
                if (s.Underline) font += QStringLiteral(" ss:Underline=\"Single\"");
                if (s.Strike) font += QStringLiteral(" ss:StrikeThrough=\"1\"");
                x << font + QStringLiteral("/>");
                if (s.Interior >= 0)
                    x << QStringLiteral("<Interior ss:Color=\"") + HtmlColor(s.Interior)
                            + QStringLiteral("\" ss:Pattern=\"Solid\"/>");
                QString align = QStringLiteral("<Alignment");
                if (!AlignText(s.HAlign).isEmpty())
                    align += QStringLiteral(" ss:Horizontal=\"") + AlignText(s.HAlign) + QLatin1Char('"');
                if (!AlignText(s.VAlign).isEmpty())
                    align += QStringLiteral(" ss:Vertical=\"") + AlignText(s.VAlign) + QLatin1Char('"');
                if (s.Orientation != 0)
                    align += QStringLiteral(" ss:Rotate=\"") + QString::number(s.Orientation) + QLatin1Char('"');
                if (B.WrapText)
                    align += QStringLiteral(" ss:WrapText=\"1\"");
                x << align + QStringLiteral("/>");
            }
            if (f.Borders) {
                x << QStringLiteral("<Borders>");
                const char *const pos[] = {"Left", "Top", "Right", "Bottom"};
                for (int b = 0; b < 4; ++b)
                    if (f.Borders & (1 << b))
                        x << QStringLiteral("<Border ss:Position=\"") + QLatin1String(pos[b])
                                + QStringLiteral("\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>");
                x << QStringLiteral("</Borders>");
            }
            if (!f.NumberFormat.isEmpty())
                x << QStringLiteral("<NumberFormat ss:Format=\"") + XmlText(f.NumberFormat) + QStringLiteral("\"/>");
            x << QStringLiteral("</Style>");
        }
        cellStyle[cell] = it->second;
    }
    x << QStringLiteral("</Styles>") << QStringLiteral("<Worksheet ss:Name=\"Plan1\">") << QStringLiteral("<Table>");
    for (const auto &[col, w] : B.ColWidths) {
        // Widths come in characters; a character is about 5.25 points.
        x << QStringLiteral("<Column ss:Index=\"") + QString::number(col) + QStringLiteral("\" ss:AutoFitWidth=\"0\" ss:Width=\"")
                + QString::number(w * 5.25, 'f', 2) + QStringLiteral("\"/>");
    }
    std::set<int> rows;
    for (const auto &[cell, v] : B.Values)
        rows.insert(cell.Row);
    for (const auto &[cell, f] : B.Formats)
        rows.insert(cell.Row);
    for (const auto &[row, h] : B.RowHeights)
        rows.insert(row);
    std::map<TCell, const TArea *> mergeAt;
    std::set<TCell> covered;
    for (const TArea &a : B.Merges) {
        mergeAt[{a.Row1, a.Col1}] = &a;
        for (int r = a.Row1; r <= a.Row2; ++r)
            for (int c = a.Col1; c <= a.Col2; ++c)
                if (r != a.Row1 || c != a.Col1)
                    covered.insert({r, c});
    }
    for (const int row : rows) {
        QString line = QStringLiteral("<Row ss:Index=\"") + QString::number(row) + QLatin1Char('"');
        if (const auto h = B.RowHeights.find(row); h != B.RowHeights.end())
            line += QStringLiteral(" ss:AutoFitHeight=\"0\" ss:Height=\"") + QString::number(h->second, 'f', 2) + QLatin1Char('"');
        x << line + QLatin1Char('>');
        std::set<int> cols;
        for (auto it = B.Values.lower_bound({row, 0}); it != B.Values.end() && it->first.Row == row; ++it)
            cols.insert(it->first.Col);
        for (auto it = B.Formats.lower_bound({row, 0}); it != B.Formats.end() && it->first.Row == row; ++it)
            cols.insert(it->first.Col);
        for (const int col : cols) {
            const TCell cell{row, col};
            if (covered.count(cell))
                continue;
            QString c = QStringLiteral("<Cell ss:Index=\"") + QString::number(col) + QLatin1Char('"');
            if (const auto m = mergeAt.find(cell); m != mergeAt.end()) {
                if (m->second->Col2 > col)
                    c += QStringLiteral(" ss:MergeAcross=\"") + QString::number(m->second->Col2 - col) + QLatin1Char('"');
                if (m->second->Row2 > row)
                    c += QStringLiteral(" ss:MergeDown=\"") + QString::number(m->second->Row2 - row) + QLatin1Char('"');
            }
            if (const auto s = cellStyle.find(cell); s != cellStyle.end())
                c += QStringLiteral(" ss:StyleID=\"") + s->second + QLatin1Char('"');
            const auto v = B.Values.find(cell);
            if (v == B.Values.end() || v->second.IsEmpty()) {
                x << c + QStringLiteral("/>");
                continue;
            }
            QString data;
            if (v->second.IsNumeric())
                data = QStringLiteral("<Data ss:Type=\"Number\">") + QString::number(v->second.ToDouble(), 'g', 15);
            else {
                QString text = v->second.ToString();
                // A leading apostrophe marks a value kept as text.
                if (text.startsWith(QLatin1Char('\'')))
                    text.remove(0, 1);
                data = QStringLiteral("<Data ss:Type=\"String\">") + XmlText(text);
            }
            x << c + QLatin1Char('>') + data + QStringLiteral("</Data></Cell>");
        }
        x << QStringLiteral("</Row>");
    }
    x << QStringLiteral("</Table>") << QStringLiteral("<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">")
      << QStringLiteral("<PageSetup>");
    if (B.Orientation == 2)
        x << QStringLiteral("<Layout x:Orientation=\"Landscape\"/>");
    // Margins come in points; the sheet stores inches.
    x << QStringLiteral("<PageMargins x:Left=\"%1\" x:Right=\"%2\" x:Top=\"%3\" x:Bottom=\"%4\"/>")
             .arg(B.Margins[0] / 72, 0, 'f', 2).arg(B.Margins[1] / 72, 0, 'f', 2)
             .arg(B.Margins[2] / 72, 0, 'f', 2).arg(B.Margins[3] / 72, 0, 'f', 2)
      << QStringLiteral("</PageSetup>");
    if (!B.Gridlines)
        x << QStringLiteral("<DoNotDisplayGridlines/>");
    x << QStringLiteral("</WorksheetOptions>");
    if (!B.RowBreaks.empty()) {
        x << QStringLiteral("<PageBreaks xmlns=\"urn:schemas-microsoft-com:office:excel\"><RowBreaks>");
        for (const int r : B.RowBreaks)
            x << QStringLiteral("<RowBreak><Row>") + QString::number(r - 1) + QStringLiteral("</Row></RowBreak>");
        x << QStringLiteral("</RowBreaks></PageBreaks>");
    }
    x << QStringLiteral("</Worksheet>") << QStringLiteral("</Workbook>");
    return x.join(QStringLiteral("\r\n")).toUtf8();
}

// Writes the workbook and lets Calc convert it into FileName's format.
void SaveBook(const TBook &Book, const QString &FileName)
{
    const QString program = CalcProgram();
    if (program.isEmpty())
        throw std::runtime_error("LibreOffice Calc is not installed");
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("Cannot create a temporary folder");
    const QString source = dir.filePath(QStringLiteral("book.xml"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(BookXml(Book)) < 0 || !f.flush())
        throw std::runtime_error("Cannot write " + source.toStdString());
    f.close();
    const QString ext = QFileInfo(FileName).suffix().isEmpty() ? QStringLiteral("xls") : QFileInfo(FileName).suffix();
    const QString filter = ext.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("xls:MS Excel 97")
        : ext;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A private profile: a running office or another export does not block this one.
    p.start(program, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                      dir.path(), source});
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("LibreOffice could not convert the workbook: " + p.readAll().toStdString());
    const QString result = dir.filePath(QStringLiteral("book.") + ext);
    if (!QFileInfo::exists(result))
        throw std::runtime_error("LibreOffice wrote no workbook: " + p.readAll().toStdString());
    QFile::remove(FileName);
    if (!QFile::copy(result, FileName))
        throw std::runtime_error("Cannot write " + FileName.toStdString());
}

class TCalcWorkbook : public TCalcObject {
public:
    using TCalcObject::TCalcObject;
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        if (Put)
            return kMemberNotFound;
        if (N == QLatin1String("WORKSHEETS") || N == QLatin1String("SHEETS"))
            R = Make<TCalcSheet>();
        else if (N == QLatin1String("STYLES"))
            R = Make<TCalcStyles>();
        else if (N == QLatin1String("SAVEAS")) {
            if (A.empty())
                return kBadParamCount;
            SaveBook(*m_book, A[0].ToString());
            if (m_book->Visible)
                ShellOpen(A[0].ToString());
        } else
            return kMemberNotFound;
        return S_OK_CODE;
    }
};

class TCalcApplication : public TCalcObject {
public:
    TCalcApplication() : TCalcObject(std::make_shared<TBook>()) {}
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        if (Put) {
            if (N == QLatin1String("VISIBLE"))
                m_book->Visible = A.back().ToBool();
            else if (N == QLatin1String("DISPLAYGRIDLINES"))
                m_book->Gridlines = A.back().ToBool();
            return S_OK_CODE;
        }
        if (N == QLatin1String("APPLICATION") || N == QLatin1String("ACTIVEWINDOW"))
            R = Variant(std::shared_ptr<IDispatch>(shared_from_this()));
        else if (N == QLatin1String("WORKBOOKS"))
            R = Variant(std::shared_ptr<IDispatch>(shared_from_this()));
        else if (N == QLatin1String("ADD") || N == QLatin1String("ACTIVEWORKBOOK"))
            R = Make<TCalcWorkbook>();
        else if (N == QLatin1String("ACTIVESHEET"))
            R = Make<TCalcSheet>();
        else if (N != QLatin1String("QUIT"))
            return kMemberNotFound;
        (void)A;
        return S_OK_CODE;
    }
};

} // namespace

QString CalcProgram()
{
    for (const char *name : {"soffice", "libreoffice", "localc"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

void RegisterCalcAutomationProvider()
{
    RegisterAutomationProvider(QStringLiteral("Excel.Application"), []() -> std::shared_ptr<IDispatch> {
        if (CalcProgram().isEmpty())
            return nullptr;
        return std::make_shared<TCalcApplication>();
    });
}
