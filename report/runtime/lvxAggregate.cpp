/*
 * Builds and evaluates report aggregates. AddItems walks a page's data bands, their footers and
 * group footers, and the page footer, column footer and summary. Each memo's bracketed expressions
 * are scanned for SUM, AVG, MIN, MAX and COUNT calls, looking through variable values along the
 * way. Each call becomes a TlvxAggregateItem, bound to the data band that feeds it and to the band
 * it is shown in. While the report runs, AddValue evaluates each item's expression once per row of
 * its data band. Reset, DeleteValue, SaveValue, RestoreValue and the keep calls adjust the running
 * totals, and GetValue reads them back.
 */
#include "report/runtime/lvxAggregate.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxVariables.h"
#include "platform/core/SysUtils.h"

namespace {

template <class T> T *Cast(TObject *o) { return dynamic_cast<T *>(o); }

// Case-insensitive, so "sum" and "Sum" count as aggregate names.
bool IsAggregateWord(const QString &w)
{
    const QString u = w.toUpper();
    return u == QLatin1String("SUM") || u == QLatin1String("MIN") || u == QLatin1String("MAX") ||
           u == QLatin1String("AVG") || u == QLatin1String("COUNT");
}

bool IsSkipChar(QChar c)
{
    const char16_t u = c.unicode();
    // Control characters, space, operator signs and digits are skipped one at a time. A word
    // therefore never starts with a digit, although IsWordEnd lets digits continue it.
    return (u >= 1 && u <= 32) || QStringView(u"!#$%&*+,-./=[]^|").contains(c) || c.isDigit();
}

bool IsWordEnd(QChar c)
{
    const char16_t u = c.unicode();
    // '(' ends a word so that "SUM(" splits into the name and its call. ')', '<', '>' and quotes
    // do not end a word.
    return (u >= 1 && u <= 32) || QStringView(u"!#$%&(*+,-./=[]^|").contains(c);
}

// The index after the bracket matching Text[Pos] (nesting counted), or the
// text's length.
int MatchBracket(const QString &Text, int Pos, QChar Open, QChar Close)
{
    // Example: for "SUM(a(b))" with Pos 3, depth goes 1, 2, 1, 0, and the function returns 9, the
    // index after the last ')'.
    int depth = 0;
    for (int i = Pos; i < Text.size(); ++i) {
        if (Text[i] == Open)
            ++depth;
        else if (Text[i] == Close && --depth == 0)
            return i + 1;
    }
    return int(Text.size());
}

// The arguments of a call from its opening parenthesis: commas at depth 1
// outside quotes separate them.
QStringList SplitArguments(const QString &Text, int OpenPos)
{
    QStringList args;
    QString cur;
    bool inSingle = false, inDouble = false;
    int depth = 1;
    for (int i = OpenPos + 1; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // Quote characters toggle quoting but are still copied into the argument. A comma inside
        // quotes therefore stays part of its argument.
        if (c == QLatin1Char('\'') && !inDouble)
            inSingle = !inSingle;
        else if (c == QLatin1Char('"') && !inSingle)
            inDouble = !inDouble;
        else if (!inSingle && !inDouble) {
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')')) {
                if (--depth == 0)
                    break;
            } else if (c == QLatin1Char(',') && depth == 1) {
                args.append(cur);
                cur.clear();
                continue;
            }
        }
        cur += c;
    }
    args.append(cur);
    // At most three arguments are kept (expression, band, flags); any further ones are dropped.
    while (args.size() > 3)
        args.removeLast();
    return args;
}

// Only a Boolean true is matched. Calc turns it into 1, so SUM of a condition adds one for each
// row where it holds.
bool VarIsTrueBool(const Variant &v) { return v.VarType() == varBoolean && v.ToBool(); }

} // namespace

// ----------------------------------------------------------------- item

void TlvxAggregateItem::Reset()
{
    FItemsCount = 0;
    FItemsValue = Variant::Null();
    FItemsArray.clear();
    FItemsCountArray.clear();
}

void TlvxAggregateItem::Combine(Variant &Into, const Variant &Value) const
{
    // The first non-null value is taken as it stands, which gives MIN and MAX their starting
    // point.
    if (Into.IsNull()) {
        Into = Value;
        return;
    }
    if (Value.IsNull())
        return;
    switch (FAggregateFunction) {
    case agSum:
    case agAvg:
    case agCount:
        Into = Into + Value;
        break;
    case agMin:
        if (VarLess(Value, Into))
            Into = Value;
        break;
    case agMax:
        if (VarLess(Into, Value))
            Into = Value;
        break;
    }
}

void TlvxAggregateItem::Calc()
{
    // Rows of a hidden data band are skipped unless flag bit 1 asked for them.
    if (!FBand->Visible() && !FCountInvisibleBands)
        return;
    // Makes the report evaluate the expression as if from the memo that holds the call.
    FReport->SetCurObject(FMemoName);
    Variant value = Variant::Null();
    // COUNT evaluates nothing: its value stays Null and only the counter moves.
    if (FAggregateFunction != agCount) {
        value = FReport->Calc(FExpression);
        if (VarIsTrueBool(value))
            value = Variant(1);
    }
    // AVG counts only rows with a non-null value, so Null rows change neither its total nor its
    // divisor. Every other function counts every row.
    const bool counts = FAggregateFunction != agAvg || !value.IsNull();
    if (FVColumn >= 1) {
        if (FVColumn >= VColumns)
            return; // beyond the columns an item keeps
        // The column arrays are allocated with VColumns entries on the first row fed with a column
        // of 1 or more.
        if (FItemsArray.empty()) {
            FItemsArray.assign(VColumns, Variant::Null());
            FItemsCountArray.assign(VColumns, 0);
        }
        if (counts)
            ++FItemsCountArray[FVColumn];
        Combine(FItemsArray[FVColumn], value);
    } else if (FKeeping) {
        if (counts)
            ++FTempItemsCount;
        Combine(FTempItemsValue, value);
    } else {
        // The totals before this row are kept so that DeleteValue can take the row back.
        FLastCount = FItemsCount;
        FLastValue = FItemsValue;
        if (counts)
            ++FItemsCount;
        Combine(FItemsValue, value);
    }
}

Variant TlvxAggregateItem::Value() const
{
    Variant v;
    int count = FItemsCount;
    Variant total = FItemsValue;
    if (!FItemsArray.empty()) {
        // An out-of-range column reads column 0.
        const int col = (FVColumn >= 0 && FVColumn < VColumns) ? FVColumn : 0;
        count = FItemsCountArray[col];
        total = FItemsArray[col];
    }
    // Example: a total of 10 over 4 counted rows gives 2.5.
    if (FAggregateFunction == agAvg)
        v = (count == 0 || total.IsNull()) ? Variant::Null() : Variant(total.ToDouble() / count);
    else if (FAggregateFunction == agCount)
        v = Variant(count);
    else
        v = total;
    // No data gives 0, not Null, for every function, including MIN and MAX.
    return v.IsNull() ? Variant(0) : v;
}

void TlvxAggregateItem::StartKeep()
{
    // Only page-footer items keep values, and a second StartKeep while already keeping changes
    // nothing.
    if (!FIsPageFooter || FKeeping)
        return;
    FKeeping = true;
    FTempItemsCount = 0;
    FTempItemsValue = Variant::Null();
}

void TlvxAggregateItem::EndKeep()
{
    if (!FIsPageFooter || !FKeeping)
        return;
    FKeeping = false;
    // The kept rows join the main totals: the counts add, and the values combine under the item's
    // function.
    FItemsCount += FTempItemsCount;
    if (FItemsValue.IsNull())
        FItemsValue = FTempItemsValue;
    else if (!FTempItemsValue.IsNull())
        Combine(FItemsValue, FTempItemsValue);
}

// ----------------------------------------------------------------- list

TlvxAggregateList::~TlvxAggregateList() = default;

void TlvxAggregateList::Clear() { FList.clear(); }

void TlvxAggregateList::ParseBand(TlvxBand *Band, TlvxDataBand *DefaultBand)
{
    // Walks the band and its chain of children. It stops when a child leads back to the first
    // band, and it does nothing when Band is null.
    for (TlvxBand *b = Band; b; b = b->Child()) {
        for (TlvxComponent *c : b->AllObjects())
            if (auto *m = Cast<TlvxCustomMemoView>(c); m && m->AllowExpressions())
                ParseMemo(m, DefaultBand);
        if (b->Child() == Band)
            break;
    }
}

void TlvxAggregateList::AddItems(TlvxReportPage *Page)
{
    std::function<void(const QList<TlvxComponent *> &)> walk = [&](const QList<TlvxComponent *> &bands) {
        for (TlvxComponent *c : bands) {
            auto *db = Cast<TlvxDataBand>(c);
            if (!db)
                continue;
            // Footers of the data band and of its group's sub-bands are fed by this data band.
            ParseBand(db->FFooter, db);
            if (db->FGroup)
                for (TlvxComponent *g : db->FGroup->FSubBands)
                    if (auto *gb = Cast<TlvxBand>(g))
                        ParseBand(gb->FFooter, db);
            // A vertical data band's own memos may hold aggregates of itself.
            if (db->Vertical())
                ParseBand(db, db);
            // Nested data bands are walked the same way, at any depth.
            walk(db->FSubBands);
        }
    };
    walk(Page->FSubBands);
    walk(Page->FVSubBands);
    if (!Page->FSubBands.isEmpty()) {
        // Page footer, column footer and summary default to the first band in FSubBands. The cast
        // gives null when that band is not a data band.
        auto *first = Cast<TlvxDataBand>(Page->FSubBands.first());
        for (TClass cls : {TlvxPageFooter::StaticClass(), TlvxColumnFooter::StaticClass(),
                           TlvxReportSummary::StaticClass()})
            ParseBand(Cast<TlvxBand>(Page->FindBand(cls)), first);
    }
}

void TlvxAggregateList::ParseMemo(TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand)
{
    // The delimiters read "open,close". A missing comma, or one in the first place, leaves the
    // memo unscanned.
    const QString delims = Memo->ExpressionDelimiters();
    const int comma = int(delims.indexOf(QLatin1Char(',')));
    if (comma <= 0)
        return;
    const QString open = delims.left(comma), close = delims.mid(comma + 1, 255);
    const QString text = Memo->Text();
    int pos = 0;
    while ((pos = int(text.indexOf(open, pos))) >= 0) {
        int start = pos + 1, end = pos + 1; // 1-based
        QString expr;
        lvxGetBracketedText(text, open, close, start, end, expr);
        // Nothing was bracketed at this opener, so the search moves past it.
        if (end == start) {
            pos += int(open.size());
            continue;
        }
        ParseExpression(expr, Memo, DefaultBand);
        // Resumes the search at the 0-based end index (end counts from 1). The search always moves
        // at least one character forward.
        pos = std::max(end - 1, pos + 1);
    }
}

// A variable's value is scanned in place of its name; a field reference is
// not scanned. True when Word was a variable or a field.
bool TlvxAggregateList::ScanName(const QString &Word, TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand)
{
    TlvxVariables *vars = FReport->ReportVariables();
    if (vars && vars->IndexOf(Word) >= 0) {
        // Names are compared in upper case, so a variable reached again under another case still
        // counts as a cycle.
        if (FVisiting.contains(Word.toUpper())) {
            if (QStringList *errors = FReport->ReportErrors())
                errors->append(QStringLiteral("Referência circular na variável ") + Word);
            return true;
        }
        FVisiting.insert(Word.toUpper());
        const Variant v = vars->Variables(Word);
        ParseExpression(v.IsNull() ? QString() : v.ToString(), Memo, DefaultBand);
        FVisiting.remove(Word.toUpper());
        return true;
    }
    TlvxDataSet *ds = nullptr;
    QString field;
    FReport->GetDatasetAndField(Word, ds, field);
    return ds != nullptr;
}

void TlvxAggregateList::ParseExpression(const QString &Expr, TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand)
{
    // The whole expression is first tried as a single variable or field name.
    if (Expr.isEmpty() || ScanName(Expr, Memo, DefaultBand))
        return;
    int i = 0;
    const int n = int(Expr.size());
    while (i < n) {
        const QChar c = Expr[i];
        if (IsSkipChar(c)) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quoted string is skipped to its closing quote. An unterminated one ends the scan.
            const int close = int(Expr.indexOf(c, i + 1));
            i = close < 0 ? n : close + 1;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('<')) {
            const QChar closeCh = c == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('>');
            const int end = MatchBracket(Expr, i, c, closeCh);
            // Only the text between the brackets is scanned: "(a+b)" at index 0 gives end 5 and
            // the text "a+b".
            ParseExpression(Expr.mid(i + 1, std::max(0, end - i - 2)), Memo, DefaultBand);
            i = end;
        } else {
            int j = i;
            while (j < n && !IsWordEnd(Expr[j]))
                ++j;
            // Guarantees progress of at least one character.
            if (j == i)
                j = i + 1;
            const QString word = Expr.mid(i, j - i);
            // A call needs '(' right after the name. With "SUM (x)", the name is neither added as
            // a call nor looked up. Example: "SUM(Price) + Total" adds the call "SUM(Price)" and
            // then scans "Total" as a name.
            if (IsAggregateWord(word) && j < n && Expr[j] == QLatin1Char('(')) {
                const int end = MatchBracket(Expr, j, QLatin1Char('('), QLatin1Char(')'));
                AddItem(Expr.mid(i, end - i), Memo, DefaultBand);
                i = end;
            } else {
                if (!IsAggregateWord(word))
                    ScanName(word, Memo, DefaultBand);
                i = j;
            }
        }
    }
}

void TlvxAggregateList::AddItem(const QString &CallText, TlvxCustomMemoView *Memo, TlvxDataBand *DefaultBand)
{
    auto item = std::make_unique<TlvxAggregateItem>();
    const int open = int(CallText.indexOf(QLatin1Char('(')));
    const QString name = CallText.left(open).trimmed().toUpper();
    // An unknown name falls to COUNT, although callers pass only aggregate names.
    item->FAggregateFunction = name == QLatin1String("SUM")   ? agSum
                               : name == QLatin1String("AVG") ? agAvg
                               : name == QLatin1String("MIN") ? agMin
                               : name == QLatin1String("MAX") ? agMax
                                                               : agCount;
    const QStringList args = SplitArguments(CallText, open);
    QString bandName, flags;
    // COUNT takes (band, flags); the other functions take (expression, band, flags).
    if (item->FAggregateFunction == agCount) {
        bandName = args.value(0).trimmed();
        flags = args.value(1).trimmed();
    } else {
        item->FExpression = args.value(0).trimmed();
        bandName = args.value(1).trimmed();
        flags = args.value(2).trimmed();
    }
    // A name that does not find a data band leaves band null, and the item then uses DefaultBand.
    TlvxDataBand *band = bandName.isEmpty() ? nullptr : Cast<TlvxDataBand>(FReport->FindObject(bandName));
    int flagValue = 0;
    if (!flags.isEmpty()) {
        bool ok = false;
        flagValue = flags.toInt(&ok);
        if (!ok) {
            // Reported with the template's other problems, not raised mid-run.
            if (QStringList *errors = FReport->ReportErrors())
                errors->append(Memo->Name() + QStringLiteral(": ") + QStringLiteral("'") + flags +
                               QStringLiteral("' não é um número inteiro válido"));
            flagValue = 0;
        }
    }
    // Flag bit 1 counts rows of hidden bands, and bit 2 keeps the totals through Reset. Flags 3
    // set both.
    item->FCountInvisibleBands = (flagValue & 1) != 0;
    item->FDontReset = (flagValue & 2) != 0;
    item->FBand = band ? band : DefaultBand;
    TlvxBand *parent = nullptr;
    // The parent is the nearest band above the memo.
    for (TlvxComponent *c = Memo->Parent(); c && !parent; c = c->Parent())
        parent = Cast<TlvxBand>(c);
    // In a vertical band, a memo whose original band is a summary, page footer, footer or group
    // footer belongs to that original band instead.
    if (parent && parent->Vertical())
        if (auto *home = Cast<TlvxBand>(Memo->OriginalBand());
            home && (Cast<TlvxReportSummary>(home) || Cast<TlvxPageFooter>(home) || Cast<TlvxFooter>(home) ||
                     Cast<TlvxGroupFooter>(home)))
            parent = home;
    item->FParentBand = parent;
    item->FIsPageFooter = Cast<TlvxPageFooter>(parent) != nullptr;
    item->FOriginalName = CallText.trimmed();
    item->FMemoName = Memo->Name();
    item->FReport = FReport;
    // Starts the item with empty totals and per-column arrays.
    item->Reset();
    FList.push_back(std::move(item));
}

void TlvxAggregateList::AddValue(TlvxBand *Band, int VColumn)
{
    // Every item fed by the band gets the row, for the given vertical column.
    for (auto &i : FList)
        if (i->FBand == Band) {
            i->FVColumn = VColumn;
            i->Calc();
        }
}

void TlvxAggregateList::DeleteValue(TlvxBand *Band)
{
    for (auto &i : FList)
        if (i->FBand == Band) {
            // Restores the totals saved by the last Calc that took the main path. Calc does not
            // update these for column or keeping rows.
            i->FItemsCount = i->FLastCount;
            i->FItemsValue = i->FLastValue;
        }
}

void TlvxAggregateList::Reset(TlvxBand *ParentBand)
{
    for (auto &i : FList)
        if (i->FParentBand == ParentBand && !(i->FDontReset && i->FItemsCount > 0))
            i->Reset();
}

void TlvxAggregateList::ClearValues()
{
    for (auto &i : FList)
        i->Reset();
}

void TlvxAggregateList::StartKeep()
{
    for (auto &i : FList)
        i->StartKeep();
}

void TlvxAggregateList::EndKeep()
{
    for (auto &i : FList)
        i->EndKeep();
}

void TlvxAggregateList::SaveValue(TlvxBand *Band)
{
    for (auto &i : FList)
        if (i->FBand == Band) {
            // Only the main count and value are saved; column and kept totals are not.
            i->FSavedCount = i->FItemsCount;
            i->FSavedValue = i->FItemsValue;
        }
}

void TlvxAggregateList::RestoreValue(TlvxBand *Band)
{
    for (auto &i : FList)
        if (i->FBand == Band) {
            i->FItemsCount = i->FSavedCount;
            i->FItemsValue = i->FSavedValue;
        }
}

Variant TlvxAggregateList::GetValue(TlvxBand *ParentBand, int VColumn, const QString &Name,
                                    const QString &Expression, TlvxBand *Band, int Flags)
{
    const QString u = Name.toUpper();
    const TlvxAggregateFunction f = u == QLatin1String("SUM")   ? agSum
                                    : u == QLatin1String("AVG") ? agAvg
                                    : u == QLatin1String("MIN") ? agMin
                                    : u == QLatin1String("MAX") ? agMax
                                                                 : agCount;
    const QString expr = Expression.trimmed();
    // The first item that matches wins. Band null matches any data band, but the flags must match
    // exactly.
    for (auto &i : FList)
        if (i->FParentBand == ParentBand && i->FAggregateFunction == f &&
            i->FExpression.compare(expr, Qt::CaseInsensitive) == 0 && (!Band || i->FBand == Band) &&
            i->FCountInvisibleBands == ((Flags & 1) != 0) && i->FDontReset == ((Flags & 2) != 0)) {
            // Value reads FVColumn, so the column is set first.
            i->FVColumn = VColumn;
            return i->Value();
        }
    // No matching item gives Null, unlike Value, which gives 0.
    return Variant::Null();
}

Variant TlvxAggregateList::GetValue(TlvxBand *ParentBand, const QString &ComplexName, int VColumn)
{
    const QString name = ComplexName.trimmed();
    for (auto &i : FList)
        if (i->FParentBand == ParentBand && i->FOriginalName.compare(name, Qt::CaseInsensitive) == 0) {
            i->FVColumn = VColumn;
            return i->Value();
        }
    return Variant::Null();
}
