/*
 * Builds a spreadsheet in memory through dispatch calls, then has the office program convert it
 * into the file that SaveAs names. A registered provider creates a TCalcApplication that owns one
 * TBook. Each object it hands out through Invoke is a TCalcObject holding that same book: the
 * workbook, sheet, ranges, lines, styles, pictures and page setup. Each of them maps upper-cased
 * member names to edits of the book. Member ids come from one process-wide name table, so a caller
 * gets an id from GetIDsOfNames before calling Invoke with it. SaveAs writes the book as a flat
 * OpenDocument spreadsheet and runs the office headless in its own process group to convert it. It
 * replaces the target only once the new copy is whole, and Quit sets a flag that stops a
 * conversion under way.
 */
#include "platform/os/CalcAutomation.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include "platform/core/XmlChars.h"
#include "platform/os/Automation.h"
#include "platform/os/AutomationRegistry.h"
#include "platform/os/Clipboard.h"
#include "platform/graphics/Pictures.h"
#include "platform/os/Shell.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QXmlStreamWriter>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// Dispatch results used below. The first is for a name this object does not handle, the second for
// a member called without the argument it reads, and the third for a member that threw, which
// comes with a filled AutomationExceptionInfo.
constexpr int32_t kMemberNotFound = int32_t(0x80020003u);
constexpr int32_t kBadParamCount = int32_t(0x8002000Eu);
constexpr int32_t kException = int32_t(0x80020009u);

// Thrown both when the provider is asked for an application and when a save finds no office
// program.
constexpr const char *kNotInstalled = "O LibreOffice não está instalado.";

// ----- member names as ids, shared by all objects

// The workbook may be saved on a worker thread while the window's thread
// quits the application: the table is shared by both.
std::mutex &NameLock()
{
    // A function-local static, so the lock exists before its first use whatever the order of
    // static initialization.
    static std::mutex lock;
    return lock;
}

QStringList &NameTable()
{
    static QStringList names;
    return names;
}

// Ids are 1-based positions in the table, and names are matched through upper-casing, so "Range"
// and "RANGE" get the same id; if it is the first name ever asked for, that id is 1. A new name is
// appended on first sight and nothing is ever removed, so an id stays valid for the life of the
// process.
int32_t NameId(const QString &Name)
{
    const QString upper = Name.toUpper();
    const std::lock_guard<std::mutex> guard(NameLock());
    int i = int(NameTable().indexOf(upper));
    if (i < 0) {
        NameTable().append(upper);
        i = int(NameTable().size()) - 1;
    }
    return i + 1;
}

// The member's name, or an empty text for an id never handed out.
QString NameOf(int32_t Id)
{
    const std::lock_guard<std::mutex> guard(NameLock());
    // Id 0, negative ids and ids past the table's end give an empty name, which Invoke turns into
    // kMemberNotFound.
    return Id < 1 || Id > NameTable().size() ? QString() : NameTable()[Id - 1];
}

// ----- the workbook in memory

struct TCell {
    int Row = 0, Col = 0; // 1-based
    // Orders cells by row and then by column, so maps keyed by TCell iterate in reading order:
    // {1,3} comes before {2,1}.
    bool operator<(const TCell &o) const { return Row != o.Row ? Row < o.Row : Col < o.Col; }
};

// An inclusive rectangle of cells, 1-based. ParseAreas sorts its corners, so Row1 <= Row2 and Col1
// <= Col2.
struct TArea {
    int Row1 = 1, Col1 = 1, Row2 = 1, Col2 = 1;
};

// A named cell style. The book's Styles map and every TCalcStyleObj opened on it share it by
// pointer, so an edit made through any of them shows in the next save. Colours are packed as Color
// reads them, with red in the lowest byte.
struct TCalcStyle {
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    QString FontName;
    double FontSize = 10;
    int32_t FontColor = 0;
    int32_t Interior = -1; // none
    // Text rotation in degrees, negatives allowed; WriteCellStyle writes it modulo 360.
    int Orientation = 0;
    int HAlign = 0, VAlign = 0;
};

// Formatting kept apart from values. Style may name an entry that TBook::Styles lacks, and the
// cell then gets no font, fill or alignment from it.
struct TCellFormat {
    QString Style;
    QString NumberFormat;
    int Borders = 0; // bits: 1 left, 2 top, 4 right, 8 bottom
};

// A pasted picture, placed in points on the sheet with At as its anchor cell. Image is null when
// the clipboard held no picture, and BookFods skips such entries.
struct TPastedPicture {
    QImage Image;
    TCell At;
    double Left = 0, Top = 0, Width = 0, Height = 0;
};

// The single workbook behind one application instance; the dispatch objects hold no state of their
// own beyond what selects a part of it. There is one sheet only, so WrapText, Gridlines,
// Orientation and Margins apply to the whole sheet.
struct TBook {
    std::map<TCell, Variant> Values;
    std::map<TCell, TCellFormat> Formats;
    std::vector<TArea> Merges;
    // Only lines given a size of their own appear here: column widths in characters, row heights
    // in points.
    std::map<int, double> ColWidths, RowHeights;
    // Rows that start a new printed page, the break falling above them.
    std::set<int> RowBreaks;
    std::map<QString, std::shared_ptr<TCalcStyle>> Styles;
    std::vector<std::shared_ptr<TPastedPicture>> Pictures;
    bool WrapText = false;
    bool Gridlines = true;
    int Orientation = 1;
    double Margins[4] = {0, 0, 0, 0}; // left, right, top, bottom (points)
    // When set, a successful SaveAs also opens the saved file with the desktop's handler.
    bool Visible = false;
    // Set by Quit, from any thread: a conversion under way is stopped.
    std::atomic<bool> Quitting{false};

    // Widths come in characters; a character is about 5.25 points. Columns
    // and rows without a size of their own take the sheet's defaults.
    static constexpr double kPointsPerChar = 5.25;
    static constexpr double kDefaultWidth = 64;    // points
    static constexpr double kDefaultHeight = 12.8; // points
    // Example: a column set to 10 characters is 52.5 points wide, and a column never set is 64.
    double ColumnWidth(int Col) const
    {
        const auto w = ColWidths.find(Col);
        return w == ColWidths.end() ? kDefaultWidth : w->second * kPointsPerChar;
    }
    double RowHeight(int Row) const
    {
        const auto h = RowHeights.find(Row);
        return h == RowHeights.end() ? kDefaultHeight : h->second;
    }
    // Where a cell's top-left corner lies on the sheet, in points.
    QPointF CellOrigin(const TCell &Cell) const
    {
        // Sums the widths of every column to the left and the heights of every row above. With
        // defaults, C2 lies at x = 64 + 64 = 128 and y = 12.8. The cost grows with the cell's
        // coordinates.
        double x = 0, y = 0;
        for (int c = 1; c < Cell.Col; ++c)
            x += ColumnWidth(c);
        for (int r = 1; r < Cell.Row; ++r)
            y += RowHeight(r);
        return {x, y};
    }
};

// "B12" into a cell; false for any other text.
bool ParseCell(const QString &Text, TCell &Cell)
{
    // Letters are read as a bijective base-26 column, ignoring case: "B" is 2 and "AA" is 1*26 + 1
    // = 27. Only ASCII letters count, and the rest must be a positive row, so "B12" gives row 12,
    // column 2, while "12" alone and "B0" are rejected.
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
    // Empty parts are skipped, so "A1;;B2" gives two areas, but one bad part fails the whole text.
    // Each end is parsed on its own and the corners are sorted, so "B3:A1" gives rows 1-3, columns
    // 1-2. Areas are appended to what the caller passed, and a text with no parts returns false.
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
    // Each object keeps the shared book alive and holds no link to the object that made it, so a
    // range stays usable after its sheet is released.
    explicit TCalcObject(std::shared_ptr<TBook> Book) : m_book(std::move(Book)) {}
    // Every name is accepted and given an id. Whether this object handles the member is decided
    // later in Member, and some objects let an unknown member succeed with no effect.
    int32_t GetIDsOfNames(const QString &name, int32_t &dispId) override
    {
        dispId = NameId(name);
        return S_OK_CODE;
    }
    int32_t Invoke(int32_t dispId, uint16_t flags, const Variant *args, int argCount, Variant *result,
                   AutomationExceptionInfo &info) override
    {
        const QString name = NameOf(dispId);
        if (name.isEmpty())
            return kMemberNotFound;
        // Either kind of put counts as a put. Every other flag, whether a method call or a
        // property get, is handled as a get.
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        std::vector<Variant> a; // natural order, a put's value last
        // Dispatch passes arguments last-first, with a put's value in slot 0. The loop reverses
        // the others, so args [z, y, x] become [x, y, z]; for a put, slot 0 is left for the next
        // step.
        for (int i = argCount - 1; i >= (put ? 1 : 0); --i)
            a.push_back(args[i]);
        // The put's value goes last, where the members' A.back() reads it.
        if (put && argCount > 0)
            a.push_back(args[0]);
        Variant r;
        int32_t rc;
        // A std::exception from a member, for instance from SaveBook or an invalid range text,
        // becomes kException, with its text passed to the caller through info.
        try {
            rc = Member(name, put, a, r);
        } catch (const std::exception &e) {
            info.Source = QStringLiteral("LibreOffice Calc");
            info.Description = QString::fromUtf8(e.what());
            return kException;
        }
        // The result is copied out only on success, and only if the caller gave a place for it.
        if (rc == S_OK_CODE && result)
            *result = r;
        return rc;
    }

protected:
    // Name upper-case; Args natural, a put's value last.
    virtual int32_t Member(const QString &Name, bool Put, const std::vector<Variant> &Args, Variant &Result) = 0;
    // Makes a new child object on this object's book; the extra arguments follow the book in T's
    // constructor, so Make<TCalcRange>(areas, 5) calls TCalcRange(m_book, areas, 5).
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
    // A get of Font or Interior returns a new view on the same style, as part 1 or part 2, and any
    // other get succeeds with an empty result. Puts are read by part: COLOR sets the font colour
    // on part 1 but the fill on part 2. Names a part does not know are ignored and still succeed.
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
    // Add and Item act alike: both return the style of that name and create an empty one on first
    // use, so adding a name that exists keeps its settings. Style names are compared as exact
    // text, unlike member names.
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

// A set of areas plus a Kind that decides what its members do. Cells, Borders, Item and Rows each
// return a new range over the same areas with another Kind; besides the kinds listed below, 5 is
// the cells of a range and 6 one border item of the range as a whole.
class TCalcRange : public TCalcObject {
public:
    // Kind: 0 cells, 1 the range's borders, 2 its cells' borders, 3 one
    // border item (Side), 4 rows of the range.
    TCalcRange(std::shared_ptr<TBook> Book, std::vector<TArea> Areas, int Kind = 0, int Side = 0)
        : TCalcObject(std::move(Book)), m_areas(std::move(Areas)), m_kind(Kind), m_side(Side)
    {
    }
    // Chain example: Range("A1:B2").Cells.Borders.Item(9).LineStyle walks kinds 0, 5, 2, 3 and
    // gives all four cells a bottom border. Range("A1:B2").Borders.Item(9) walks 0, 1, 6 and marks
    // only A2 and B2. PasteSpecial arrives as a get.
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
        // Names not listed succeed without effect. LineStyle does not read the value put, so any
        // value adds the border. MergeCells only ever adds merges, and WrapText switches wrapping
        // for the whole book.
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
    // Visits every cell of every area, row by row. A cell shared by overlapping areas is visited
    // once per area.
    template <class F> void Each(F Do)
    {
        for (const TArea &a : m_areas)
            for (int r = a.Row1; r <= a.Row2; ++r)
                for (int c = a.Col1; c <= a.Col2; ++c)
                    Do(r, c);
    }
    // A scalar fills every cell of every area. An array is laid out from the first area's top-left
    // corner and clipped to that area alone; empty and null elements leave their cell as it was.
    // Example: a 3x3 array with bounds from 1, put into B2:C3, fills B2 to C3 from its first two
    // rows and columns and drops the rest.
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
        // Item codes become TCellFormat bits: 7 is 1 (left), 8 is 2 (top), 10 is 4 (right) and 9
        // is 8 (bottom). Any other code gives 0, which adds nothing.
        const int bit = m_side == 7 ? 1 : m_side == 8 ? 2 : m_side == 10 ? 4 : m_side == 9 ? 8 : 0;
        for (const TArea &a : m_areas)
            for (int r = a.Row1; r <= a.Row2; ++r)
                for (int c = a.Col1; c <= a.Col2; ++c) {
                    // Without EveryCell, a cell qualifies only on the area's side that the bit
                    // names; for bit 8 that is the area's last row.
                    const bool edge = (bit == 1 && c == a.Col1) || (bit == 2 && r == a.Row1)
                        || (bit == 4 && c == a.Col2) || (bit == 8 && r == a.Row2);
                    if (EveryCell || edge)
                        m_book->Formats[{r, c}].Borders |= bit;
                }
    }
    // A picture is recorded even when the clipboard held none. It then has a null image and zero
    // size, still counts for Pictures(k), and is skipped when written.
    void Paste()
    {
        auto pic = std::make_shared<TPastedPicture>();
        ::TPicture pasted;
        if (ClipboardPicture(&pasted) && pasted.Graphic())
            pic->Image = pasted.Graphic()->ToImage();
        pic->At = {m_areas.front().Row1, m_areas.front().Col1};
        // A pasted picture sits at the range's top-left corner, at its own
        // size (pixels at 96 per inch).
        const QPointF origin = m_book->CellOrigin(pic->At);
        pic->Left = origin.x();
        pic->Top = origin.y();
        // The factor 0.75 turns pixels at 96 per inch into points at 72 per inch, so a 200x100
        // pixel image becomes 150x75 points.
        pic->Width = pic->Image.width() * 0.75;
        pic->Height = pic->Image.height() * 0.75;
        m_book->Pictures.push_back(pic);
    }
    std::vector<TArea> m_areas;
    int m_kind;
    int m_side;
};

// Exposes one pasted picture's position and size, in points. It shares the book's record, so a
// change made here shows in the next save.
class TCalcPicture : public TCalcObject {
public:
    TCalcPicture(std::shared_ptr<TBook> Book, std::shared_ptr<TPastedPicture> Pic)
        : TCalcObject(std::move(Book)), m_pic(std::move(Pic))
    {
    }
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        // Each of the four names selects the field to read or write; any other name gives
        // kMemberNotFound, for a get and a put alike.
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
    // Index 0 comes from Rows or Columns called without an argument. Rows(y) or Item(y) on that
    // object then gives the single line.
    TCalcLines(std::shared_ptr<TBook> Book, bool Rows, int Index = 0)
        : TCalcObject(std::move(Book)), m_rows(Rows), m_index(Index)
    {
    }
    // Rows, Columns and Item all return a line in this object's own direction, whatever the name,
    // so Columns.Rows(3) is still column 3. A put acts only in the matching direction. RowHeight
    // is capped at 409 points, so 500 is stored as 409, and PageBreak adds a break above the row
    // whatever value is put.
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
    // Only puts act, and gets return nothing. Margins are stored as given and written in points;
    // Orientation is truncated to an integer, and 2 means landscape when the book is written.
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
    // The sheet is reached only through gets. Range accepts one text, or two texts joined with a
    // colon, so Range("A1", "C3") reads as "A1:C3". A text that does not parse throws, and Invoke
    // reports that as kException. Cells ignores its arguments and returns a range over A1 alone.
    int32_t Member(const QString &N, bool Put, const std::vector<Variant> &A, Variant &R) override
    {
        if (Put)
            return kMemberNotFound;
        if (N == QLatin1String("RANGE")) {
            std::vector<TArea> areas;
            const QString text = A.size() == 2 ? A[0].ToString() + QLatin1Char(':') + A[1].ToString()
                                               : A.empty() ? QString() : A[0].ToString();
            if (!ParseAreas(text, areas))
                throw std::runtime_error("Intervalo inválido: " + text.toStdString());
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
            // Pictures are numbered from 1 in paste order; 0, a missing argument or a number past
            // the last one throws.
            const int k = A.empty() ? 0 : A[0].ToInt32();
            if (k < 1 || k > int(m_book->Pictures.size()))
                throw std::runtime_error("Não há a imagem " + std::to_string(k));
            R = Make<TCalcPicture>(m_book->Pictures[size_t(k - 1)]);
        } else {
            return kMemberNotFound;
        }
        return S_OK_CODE;
    }
};

// Red is in the low byte, then green, then blue: 0x0000FF gives "#ff0000" and 0xFF0000 gives
// "#0000ff".
QString Color(int32_t Rgb)
{
    const quint32 c = quint32(Rgb);
    return QString::asprintf("#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString Points(double Value)
{
    // Two decimals and a pt unit, so 12.8 becomes "12.80pt". Column and row styles are keyed by
    // this text, so sizes equal to two decimals share a style.
    return QString::number(Value, 'f', 2) + QStringLiteral("pt");
}

// The spreadsheet's alignment codes as the document's values.
QString HorizontalAlign(int Code)
{
    // An unlisted code gives an empty text, and the caller then writes no alignment.
    switch (Code) {
    case -4131: return QStringLiteral("start");
    case -4152: return QStringLiteral("end");
    case -4108: return QStringLiteral("center");
    case -4130: return QStringLiteral("justify");
    default: return QString();
    }
}

QString VerticalAlign(int Code)
{
    // -4108 and -4130 both mean middle here. Horizontally, -4108 is center and -4130 justify, so
    // one code serves both axes.
    switch (Code) {
    case -4160: return QStringLiteral("top");
    case -4107: return QStringLiteral("bottom");
    case -4108:
    case -4130: return QStringLiteral("middle");
    default: return QString();
    }
}

// A number format code of the spreadsheet ("#,##0.00", "0.##": "," groups,
// "." starts the decimals, "0" a digit always shown) as the document's
// number style; false for a code it cannot express.
bool WriteNumberStyle(QXmlStreamWriter &W, const QString &Name, const QString &Code)
{
    // Only codes made of #, 0 and commas, followed optionally by a point and more # or 0, pass the
    // test. A code such as "0.00%" returns false before anything is written.
    static const QRegularExpression simple(QStringLiteral("^[#0,]*(\\.[#0]*)?$"));
    if (Code.isEmpty() || !simple.match(Code).hasMatch())
        return false;
    const qsizetype dot = Code.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? Code : Code.left(dot);
    const QString decimals = dot < 0 ? QString() : Code.mid(dot + 1);
    W.writeStartElement(QStringLiteral("number:number-style"));
    W.writeAttribute(QStringLiteral("style:name"), Name);
    W.writeEmptyElement(QStringLiteral("number:number"));
    // Example: "#,##0.00" writes 2 decimal places, 2 minimum decimals, 1 minimum integer digit and
    // grouping; "0.##" writes 2, 0 and 1, with no grouping.
    W.writeAttribute(QStringLiteral("number:decimal-places"), QString::number(decimals.size()));
    W.writeAttribute(QStringLiteral("number:min-decimal-places"), QString::number(decimals.count(QLatin1Char('0'))));
    W.writeAttribute(QStringLiteral("number:min-integer-digits"), QString::number(whole.count(QLatin1Char('0'))));
    if (whole.contains(QLatin1Char(',')))
        W.writeAttribute(QStringLiteral("number:grouping"), QStringLiteral("true"));
    W.writeEndElement();
    return true;
}

// Writes one automatic cell style. The number style goes in only if WriteNumberStyle accepted the
// code; fill, font and alignment go in only if Style names a style in the book.
void WriteCellStyle(QXmlStreamWriter &W, const QString &Name, const TBook &B, const TCellFormat &F,
                    const std::map<QString, QString> &NumberStyles)
{
    W.writeStartElement(QStringLiteral("style:style"));
    W.writeAttribute(QStringLiteral("style:name"), Name);
    W.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-cell"));
    // A rejected code has no entry in NumberStyles, so its cells are written with no data style.
    if (const auto n = NumberStyles.find(F.NumberFormat); n != NumberStyles.end())
        W.writeAttribute(QStringLiteral("style:data-style-name"), n->second);
    const auto st = B.Styles.find(F.Style);
    const TCalcStyle *s = st == B.Styles.end() ? nullptr : st->second.get();
    W.writeEmptyElement(QStringLiteral("style:table-cell-properties"));
    // Only the cell's own style fills it.
    W.writeAttribute(QStringLiteral("fo:background-color"),
                     s && s->Interior >= 0 ? Color(s->Interior) : QStringLiteral("transparent"));
    const char *const sides[] = {"fo:border-left", "fo:border-top", "fo:border-right", "fo:border-bottom"};
    // Bit b stands for sides[b], so Borders 9 (1 + 8) draws the left and bottom edges.
    for (int b = 0; b < 4; ++b)
        if (F.Borders & (1 << b))
            W.writeAttribute(QLatin1String(sides[b]), QStringLiteral("0.75pt solid #000000"));
    // WrapText is one switch for the book, so once any range sets it, every cell style written
    // from then on wraps.
    if (B.WrapText)
        W.writeAttribute(QStringLiteral("fo:wrap-option"), QStringLiteral("wrap"));
    if (s && !VerticalAlign(s->VAlign).isEmpty())
        W.writeAttribute(QStringLiteral("style:vertical-align"), VerticalAlign(s->VAlign));
    // Example: Orientation -90 is written as 270, and 45 stays 45.
    if (s && s->Orientation != 0)
        W.writeAttribute(QStringLiteral("style:rotation-angle"), QString::number((s->Orientation + 360) % 360));
    // The alignment goes in the paragraph properties; text-align-source set to fix makes the cell
    // use it.
    if (s && !HorizontalAlign(s->HAlign).isEmpty()) {
        W.writeAttribute(QStringLiteral("style:text-align-source"), QStringLiteral("fix"));
        W.writeEmptyElement(QStringLiteral("style:paragraph-properties"));
        W.writeAttribute(QStringLiteral("fo:text-align"), HorizontalAlign(s->HAlign));
    }
    // Weight, slant, size and colour are always written for a styled cell, so a style left at its
    // defaults gives black, 10 pt, upright, normal-weight text.
    if (s) {
        W.writeEmptyElement(QStringLiteral("style:text-properties"));
        if (!s->FontName.isEmpty())
            W.writeAttribute(QStringLiteral("fo:font-family"), QLatin1Char('\'') + XmlCharsOnly(s->FontName) + QLatin1Char('\''));
        W.writeAttribute(QStringLiteral("fo:font-size"), QString::number(s->FontSize) + QStringLiteral("pt"));
        W.writeAttribute(QStringLiteral("fo:color"), Color(s->FontColor));
        W.writeAttribute(QStringLiteral("fo:font-weight"), s->Bold ? QStringLiteral("bold") : QStringLiteral("normal"));
        W.writeAttribute(QStringLiteral("fo:font-style"), s->Italic ? QStringLiteral("italic") : QStringLiteral("normal"));
        if (s->Underline) {
            W.writeAttribute(QStringLiteral("style:text-underline-style"), QStringLiteral("solid"));
            W.writeAttribute(QStringLiteral("style:text-underline-width"), QStringLiteral("auto"));
            W.writeAttribute(QStringLiteral("style:text-underline-color"), QStringLiteral("font-color"));
        }
        if (s->Strike)
            W.writeAttribute(QStringLiteral("style:text-line-through-style"), QStringLiteral("solid"));
    }
    W.writeEndElement();
}

// The in-memory workbook as a flat OpenDocument spreadsheet, which Calc
// reads whole: cell styles that carry only their own fill, number styles,
// merges, sizes, page breaks and page setup, and the pasted pictures.
QByteArray BookFods(const TBook &B)
{
    // Writes in the order the format needs: namespaces, view settings, number styles, then page,
    // table, column, row and cell styles, the master page, and last the one sheet with its
    // pictures, columns and rows. All styles are made before the body, which refers to them only
    // by name.
    QByteArray out;
    QXmlStreamWriter W(&out);
    W.writeStartDocument();
    W.writeStartElement(QStringLiteral("office:document"));
    const std::pair<const char *, const char *> spaces[] = {
        {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
        {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
        {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
        {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
        {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
        {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
        {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
        {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
        {"config", "urn:oasis:names:tc:opendocument:xmlns:config:1.0"}};
    for (const auto &[prefix, uri] : spaces)
        W.writeAttribute(QStringLiteral("xmlns:") + QLatin1String(prefix), QLatin1String(uri));
    W.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.3"));
    W.writeAttribute(QStringLiteral("office:mimetype"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));

    // The view settings carry only the grid switch that DisplayGridlines sets.
    W.writeStartElement(QStringLiteral("office:settings"));
    W.writeStartElement(QStringLiteral("config:config-item-set"));
    W.writeAttribute(QStringLiteral("config:name"), QStringLiteral("ooo:view-settings"));
    W.writeStartElement(QStringLiteral("config:config-item-map-indexed"));
    W.writeAttribute(QStringLiteral("config:name"), QStringLiteral("Views"));
    W.writeStartElement(QStringLiteral("config:config-item-map-entry"));
    for (const auto &[name, type, value] :
         {std::tuple{"ViewId", "string", QStringLiteral("view1")},
          std::tuple{"ShowGrid", "boolean", B.Gridlines ? QStringLiteral("true") : QStringLiteral("false")}}) {
        W.writeStartElement(QStringLiteral("config:config-item"));
        W.writeAttribute(QStringLiteral("config:name"), QLatin1String(name));
        W.writeAttribute(QStringLiteral("config:type"), QLatin1String(type));
        W.writeCharacters(value);
        W.writeEndElement();
    }
    W.writeEndElement();
    W.writeEndElement();
    W.writeEndElement();
    W.writeEndElement();

    // Number styles, one per distinct format.
    std::map<QString, QString> numberStyles;
    W.writeStartElement(QStringLiteral("office:styles"));
    // Names are N1, N2 and so on, in order of first appearance in cell order. A rejected code
    // takes no name, because the name comes from the map's size, so the names stay consecutive.
    for (const auto &[cell, f] : B.Formats)
        if (!f.NumberFormat.isEmpty() && !numberStyles.count(f.NumberFormat)) {
            const QString name = QStringLiteral("N") + QString::number(numberStyles.size() + 1);
            if (WriteNumberStyle(W, name, f.NumberFormat))
                numberStyles[f.NumberFormat] = name;
        }
    W.writeEndElement();

    W.writeStartElement(QStringLiteral("office:automatic-styles"));
    // The page: margins come in points, orientation 2 is landscape.
    const bool landscape = B.Orientation == 2;
    W.writeStartElement(QStringLiteral("style:page-layout"));
    W.writeAttribute(QStringLiteral("style:name"), QStringLiteral("pm1"));
    W.writeEmptyElement(QStringLiteral("style:page-layout-properties"));
    W.writeAttribute(QStringLiteral("fo:page-width"), landscape ? QStringLiteral("297mm") : QStringLiteral("210mm"));
    W.writeAttribute(QStringLiteral("fo:page-height"), landscape ? QStringLiteral("210mm") : QStringLiteral("297mm"));
    W.writeAttribute(QStringLiteral("style:print-orientation"), landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    const char *const margins[] = {"fo:margin-left", "fo:margin-right", "fo:margin-top", "fo:margin-bottom"};
    for (int i = 0; i < 4; ++i)
        W.writeAttribute(QLatin1String(margins[i]), Points(B.Margins[i]));
    W.writeEndElement();
    // ta1 ties the sheet to the master page Plan, and Plan ties it to the page layout pm1 above.
    W.writeStartElement(QStringLiteral("style:style"));
    W.writeAttribute(QStringLiteral("style:name"), QStringLiteral("ta1"));
    W.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table"));
    W.writeAttribute(QStringLiteral("style:master-page-name"), QStringLiteral("Plan"));
    W.writeEndElement();

    // The extent of the written sheet is the largest row and column holding a value, a format, a
    // merge corner or an explicit size. Widths count only up to column 1024, and a page break or
    // picture alone does not extend it. Example: a value in C5 and a width on column 8 give 5 rows
    // and 8 columns.
    int lastRow = 0, lastCol = 0;
    const auto reach = [&](int Row, int Col) {
        lastRow = std::max(lastRow, Row);
        lastCol = std::max(lastCol, Col);
    };
    for (const auto &[cell, v] : B.Values)
        reach(cell.Row, cell.Col);
    for (const auto &[cell, f] : B.Formats)
        reach(cell.Row, cell.Col);
    for (const TArea &a : B.Merges)
        reach(a.Row2, a.Col2);
    for (const auto &[col, w] : B.ColWidths)
        reach(0, std::min(col, 1024));
    for (const auto &[row, h] : B.RowHeights)
        reach(row, 0);

    std::map<QString, QString> columnStyles, rowStyles, cellStyles;
    // Returns the name already made for Key. Otherwise it writes a new style named Prefix plus the
    // next number and remembers it. Properties writes the style's attributes and children. With
    // default sizes every column shares co1.
    const auto styleOf = [&W](std::map<QString, QString> &Styles, const QString &Key, const char *Prefix,
                              const std::function<void()> &Properties) {
        auto it = Styles.find(Key);
        if (it != Styles.end())
            return it->second;
        const QString name = QLatin1String(Prefix) + QString::number(Styles.size() + 1);
        W.writeStartElement(QStringLiteral("style:style"));
        W.writeAttribute(QStringLiteral("style:name"), name);
        Properties();
        W.writeEndElement();
        Styles.emplace(Key, name);
        return name;
    };
    // Indexed by line number, so slot 0 stays unused.
    std::vector<QString> colStyle(size_t(lastCol) + 1), rowStyle(size_t(lastRow) + 1);
    for (int c = 1; c <= lastCol; ++c) {
        const QString width = Points(B.ColumnWidth(c));
        colStyle[size_t(c)] = styleOf(columnStyles, width, "co", [&] {
            W.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-column"));
            W.writeEmptyElement(QStringLiteral("style:table-column-properties"));
            W.writeAttribute(QStringLiteral("style:column-width"), width);
        });
    }
    for (int r = 1; r <= lastRow; ++r) {
        const QString height = Points(B.RowHeight(r));
        // A manual break above a row starts a new page with it.
        const bool breaks = B.RowBreaks.count(r) > 0;
        // "|b" is added to the key of a row with a break, so two rows of 12.80pt, one with a break
        // and one without, get different styles.
        rowStyle[size_t(r)] = styleOf(rowStyles, height + (breaks ? QStringLiteral("|b") : QString()), "ro", [&] {
            W.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-row"));
            W.writeEmptyElement(QStringLiteral("style:table-row-properties"));
            W.writeAttribute(QStringLiteral("style:row-height"), height);
            // Turning off the optimal height keeps the given height instead of letting the office
            // fit the row to its content.
            W.writeAttribute(QStringLiteral("style:use-optimal-row-height"), QStringLiteral("false"));
            if (breaks)
                W.writeAttribute(QStringLiteral("fo:break-before"), QStringLiteral("page"));
        });
    }
    std::map<TCell, QString> cellStyle;
    // Cells with the same style name, number code and borders share one ce style. Style "H",
    // format "0.00" and borders 8 make the key "H|0.00|8". Only cells that have a format get a
    // style.
    for (const auto &[cell, f] : B.Formats) {
        const QString key = f.Style + QLatin1Char('|') + f.NumberFormat + QLatin1Char('|') + QString::number(f.Borders);
        auto it = cellStyles.find(key);
        if (it == cellStyles.end()) {
            const QString name = QStringLiteral("ce") + QString::number(cellStyles.size() + 1);
            WriteCellStyle(W, name, B, f, numberStyles);
            it = cellStyles.emplace(key, name).first;
        }
        cellStyle[cell] = it->second;
    }
    W.writeEndElement(); // automatic styles

    W.writeStartElement(QStringLiteral("office:master-styles"));
    W.writeStartElement(QStringLiteral("style:master-page"));
    W.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Plan"));
    W.writeAttribute(QStringLiteral("style:page-layout-name"), QStringLiteral("pm1"));
    W.writeEndElement();
    W.writeEndElement();

    W.writeStartElement(QStringLiteral("office:body"));
    W.writeStartElement(QStringLiteral("office:spreadsheet"));
    W.writeStartElement(QStringLiteral("table:table"));
    W.writeAttribute(QStringLiteral("table:name"), QStringLiteral("Plan1"));
    W.writeAttribute(QStringLiteral("table:style-name"), QStringLiteral("ta1"));
    // Pictures go in table:shapes before the columns and rows, placed in absolute points and
    // embedded as base64 PNG. The z-index follows paste order and skips pictures that have no
    // image.
    if (!B.Pictures.empty()) {
        W.writeStartElement(QStringLiteral("table:shapes"));
        int z = 0;
        for (const auto &pic : B.Pictures) {
            if (pic->Image.isNull())
                continue;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            pic->Image.save(&buffer, "PNG");
            W.writeStartElement(QStringLiteral("draw:frame"));
            W.writeAttribute(QStringLiteral("draw:z-index"), QString::number(z++));
            W.writeAttribute(QStringLiteral("svg:x"), Points(pic->Left));
            W.writeAttribute(QStringLiteral("svg:y"), Points(pic->Top));
            W.writeAttribute(QStringLiteral("svg:width"), Points(pic->Width));
            W.writeAttribute(QStringLiteral("svg:height"), Points(pic->Height));
            W.writeStartElement(QStringLiteral("draw:image"));
            W.writeTextElement(QStringLiteral("office:binary-data"), QString::fromLatin1(png.toBase64()));
            W.writeEndElement();
            W.writeEndElement();
        }
        W.writeEndElement();
    }
    for (int c = 1; c <= lastCol; ++c) {
        W.writeEmptyElement(QStringLiteral("table:table-column"));
        W.writeAttribute(QStringLiteral("table:style-name"), colStyle[size_t(c)]);
    }
    // mergeAt marks each merge's top-left cell, which carries the spans; every other cell of the
    // merge is written as a covered cell. Example: merging B2:C3 gives B2 a span of 2 columns and
    // 2 rows and covers C2, B3 and C3.
    std::map<TCell, const TArea *> mergeAt;
    std::set<TCell> covered;
    for (const TArea &a : B.Merges) {
        mergeAt[{a.Row1, a.Col1}] = &a;
        for (int r = a.Row1; r <= a.Row2; ++r)
            for (int c = a.Col1; c <= a.Col2; ++c)
                if (r != a.Row1 || c != a.Col1)
                    covered.insert({r, c});
    }
    for (int r = 1; r <= lastRow; ++r) {
        W.writeStartElement(QStringLiteral("table:table-row"));
        W.writeAttribute(QStringLiteral("table:style-name"), rowStyle[size_t(r)]);
        // At least one cell per row, so a sheet whose extent comes only from row heights still
        // writes its rows with content.
        for (int c = 1; c <= std::max(lastCol, 1); ++c) {
            const TCell cell{r, c};
            if (covered.count(cell)) {
                W.writeEmptyElement(QStringLiteral("table:covered-table-cell"));
                continue;
            }
            W.writeStartElement(QStringLiteral("table:table-cell"));
            if (const auto s = cellStyle.find(cell); s != cellStyle.end())
                W.writeAttribute(QStringLiteral("table:style-name"), s->second);
            if (const auto m = mergeAt.find(cell); m != mergeAt.end()) {
                // Spans run from this cell to the merge's far corner.
                W.writeAttribute(QStringLiteral("table:number-columns-spanned"), QString::number(m->second->Col2 - c + 1));
                W.writeAttribute(QStringLiteral("table:number-rows-spanned"), QString::number(m->second->Row2 - r + 1));
            }
            const auto v = B.Values.find(cell);
            if (v != B.Values.end() && !v->second.IsEmpty()) {
                // Numbers keep 15 significant digits, so 1/3 is written as 0.333333333333333.
                if (v->second.IsNumeric()) {
                    W.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("float"));
                    W.writeAttribute(QStringLiteral("office:value"), QString::number(v->second.ToDouble(), 'g', 15));
                } else {
                    QString text = XmlCharsOnly(v->second.ToString());
                    // A leading apostrophe marks a value kept as text.
                    if (text.startsWith(QLatin1Char('\'')))
                        text.remove(0, 1);
                    // Carriage returns are dropped, and each line feed left starts a new
                    // paragraph, so "a\r\nb" becomes the paragraphs "a" and "b".
                    text.remove(QLatin1Char('\r'));
                    W.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
                    for (const QString &line : text.split(QLatin1Char('\n')))
                        W.writeTextElement(QStringLiteral("text:p"), line);
                }
            }
            W.writeEndElement();
        }
        W.writeEndElement();
    }
    W.writeEndElement(); // table
    W.writeEndElement();
    W.writeEndElement();
    W.writeEndElement(); // document
    W.writeEndDocument();
    return out;
}

// The office started for one conversion, in a process group of its own:
// the launcher starts the office proper as its child, and a stopped or
// finished conversion must leave neither behind.
class TOfficeRun {
public:
    // setsid in the child makes the launcher the leader of a new process group whose id is its
    // pid, so kill on the negated pid also reaches the office it starts. The group is recorded
    // only if the start succeeded; otherwise KillGroup does nothing.
    TOfficeRun(const QString &Program, const QStringList &Arguments)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start(Program, Arguments);
        if (m_process.waitForStarted())
            m_group = pid_t(m_process.processId());
    }
    ~TOfficeRun() { KillGroup(); }
    TOfficeRun(const TOfficeRun &) = delete;
    TOfficeRun &operator=(const TOfficeRun &) = delete;

    // Waits for the launcher's end; false when Stop asked to give up first
    // or TimeoutMs passed, and then the whole group was killed.
    bool Wait(const std::atomic<bool> &Stop, int TimeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.waitForFinished(100)) {
            if (m_process.state() == QProcess::NotRunning)
                break; // it could not be started
            if (Stop || clock.elapsed() > TimeoutMs) {
                KillGroup();
                m_process.waitForFinished(5000);
                return false;
            }
        }
        // Whatever the launcher left running goes with it.
        KillGroup();
        return true;
    }
    // Success needs a normal exit with code 0 from a process that did start.
    bool Succeeded() const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0
            && m_process.error() != QProcess::FailedToStart;
    }
    // Output and errors share one channel, so this holds whatever the office printed on either.
    QString Output() { return QString::fromLocal8Bit(m_process.readAll()).trimmed(); }

private:
    // SIGKILL sent to the negated id reaches every process left in the group. The group is cleared
    // afterwards, so the destructor does not signal it a second time.
    void KillGroup()
    {
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
        m_group = 0;
    }
    QProcess m_process;
    pid_t m_group = 0;
};

// Three minutes, in milliseconds; the timeout message shows it as 180 seconds.
constexpr int kConversionTimeoutMs = 180000;

// Writes the workbook and lets Calc convert it into FileName's format; a
// Quit meanwhile stops the conversion.
void SaveBook(const TBook &Book, const QString &FileName)
{
    // Each save uses a fresh temporary folder for the source, the office profile and the converted
    // file; QTemporaryDir removes the folder and its contents when dir goes out of scope.
    const QString program = CalcProgram();
    if (program.isEmpty())
        throw std::runtime_error(kNotInstalled);
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("Não foi possível criar uma pasta temporária.");
    const QString source = dir.filePath(QStringLiteral("book.fods"));
    QFile f(source);
    // Any failure to open, write or flush the source ends the save before the office is started.
    if (!f.open(QIODevice::WriteOnly) || f.write(BookFods(Book)) < 0 || !f.flush())
        throw std::runtime_error(QStringLiteral("Não foi possível gravar \"%1\".").arg(source).toStdString());
    f.close();
    // The target's suffix chooses the output, and a name with no suffix counts as xls. "xls" in
    // any case maps to a named export filter; any other suffix, such as "ods", is passed through
    // as the filter itself.
    const QString ext = QFileInfo(FileName).suffix().isEmpty() ? QStringLiteral("xls") : QFileInfo(FileName).suffix();
    const QString filter = ext.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("xls:MS Excel 97")
        : ext;
    // A private profile, so that a running office or another export does
    // not block this one; given as a URL, whatever the folder's name holds.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded);
    // The office writes its result into dir, and below it is looked for as "book." plus the
    // target's suffix; for a target named "out" that is book.xls.
    TOfficeRun run(program, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                             QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), dir.path(), source});
    // A false Wait means the process group was killed, and Quitting tells a stop apart from a
    // timeout.
    if (!run.Wait(Book.Quitting, kConversionTimeoutMs)) {
        if (Book.Quitting)
            throw std::runtime_error("A conversão da planilha foi interrompida.");
        throw std::runtime_error(QStringLiteral("O LibreOffice não converteu a planilha em %1 segundos.")
                                     .arg(kConversionTimeoutMs / 1000)
                                     .toStdString());
    }
    // The office's own words, where it said any.
    const auto failed = [&run](const char *What) {
        const QString reason = run.Output();
        return std::runtime_error(
            (QString::fromUtf8(What) + (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason)).toStdString());
    };
    if (!run.Succeeded())
        throw failed("O LibreOffice não converteu a planilha");
    const QString result = dir.filePath(QStringLiteral("book.") + ext);
    if (!QFileInfo::exists(result))
        throw failed("O LibreOffice não gravou a planilha");
    // The user's old file is replaced only once the new one lies whole beside
    // it: a copy that fails half-way must not cost them both.
    const QString partial = FileName + QStringLiteral(".parcial");
    QFile::remove(partial);
    // Copies to FileName.parcial and then renames it over the target. On POSIX systems rename
    // replaces an existing file in one step, so the old file stays until the new one is whole. On
    // either failure the partial copy is removed.
    if (!QFile::copy(result, partial) || std::rename(QFile::encodeName(partial).constData(),
                                                     QFile::encodeName(FileName).constData()) != 0) {
        QFile::remove(partial);
        throw std::runtime_error(QStringLiteral("Não foi possível gravar \"%1\".").arg(FileName).toStdString());
    }
}

class TCalcWorkbook : public TCalcObject {
public:
    using TCalcObject::TCalcObject;
    // Worksheets and Sheets both return the one sheet, ignoring any index. SaveAs reads the file
    // name from its first argument; a failure in SaveBook throws, and Invoke reports it as
    // kException.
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
            if (m_book->Visible) {
                // The desktop is asked from the window's thread; the save may
                // run on another.
                const QString file = A[0].ToString();
                QCoreApplication *app = QCoreApplication::instance();
                // With no application object, or when already on its thread, the desktop is asked
                // directly.
                if (app && QThread::currentThread() != app->thread())
                    QMetaObject::invokeMethod(app, [file] { ShellOpen(file); }, Qt::QueuedConnection);
                else
                    ShellOpen(file);
            }
        } else
            return kMemberNotFound;
        return S_OK_CODE;
    }
};

class TCalcApplication : public TCalcObject {
public:
    // Each application object starts with a new, empty book, and every object reached from it
    // shares that book.
    TCalcApplication() : TCalcObject(std::make_shared<TBook>()) {}
    // Application, ActiveWindow and Workbooks return this object, so Workbooks.Add and
    // ActiveWindow.DisplayGridlines are handled here. Add and ActiveWorkbook return a workbook on
    // the same book, so a second Add does not start a new one. Quit only sets Quitting, which
    // stops a conversion under way; the flag stays set, so later saves on this book stop too.
    // Visible and DisplayGridlines are the only puts that act.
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
        else if (N == QLatin1String("QUIT"))
            m_book->Quitting = true;
        else
            return kMemberNotFound;
        (void)A;
        return S_OK_CODE;
    }
};

} // namespace

QString CalcProgram()
{
    // Searches PATH for the launcher under three names, in this order, and returns the first
    // found, or an empty text when none is found.
    for (const char *name : {"soffice", "libreoffice", "localc"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

void RegisterCalcAutomationProvider()
{
    // The factory checks for the office first, so a client asking for the application with none
    // installed gets the not-installed message before any book is made.
    RegisterAutomationProvider(QStringLiteral("Excel.Application"), []() -> std::shared_ptr<IDispatch> {
        // The user is told what is missing, not which identifier failed.
        if (CalcProgram().isEmpty())
            throw Exception(QString::fromUtf8(kNotInstalled));
        return std::make_shared<TCalcApplication>();
    });
}
