#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "report/model/lvxDrawText.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include <QStringBuilder>
#include <atomic>
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include "platform/core/DateUtils.h"
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomMemoView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxMemoView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxSysMemoView)

// ----- memo view: content

namespace {

// A rectangle of any size for measuring without a width limit.
constexpr TRect kUnboundedRect{0, 0, 10000, 10000};

// The longest format text, an inline one's: a format read from a file is
// cut to it too, so that a date format of 100,000 "#" makes no text that
// long.
constexpr qsizetype kMaxFormatText = 255;

// Takes the drawers' lock for one sequence of drawer calls.
struct DrawerLock {
    TlvxDrawText *d;
    explicit DrawerLock(TlvxDrawText *D) : d(D) { d->Lock(); }
    ~DrawerLock() { d->Unlock(); }
    DrawerLock(const DrawerLock &) = delete;
    DrawerLock &operator=(const DrawerLock &) = delete;
};

// A line that joining and splitting the memo's lines gives back as it is:
// no line break and no NUL.
bool isPlainLine(QStringView Line)
{
    const char16_t *p = Line.utf16();
    const char16_t *const end = p + Line.size();
#if defined(__SSE2__)
    // Eight characters at a time while none lies below CR + 1 or is a line
    // separator: every value of a row is asked, and most are plain. A block
    // holding such a character is left to the exact test below.
    const __m128i belowLimit = _mm_set1_epi16(u'\r' + 1);
    const __m128i separator = _mm_set1_epi16(short(0x2028));
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i atOrAbove = _mm_cmpeq_epi16(_mm_subs_epu16(belowLimit, v), zero);
        const __m128i isSeparator = _mm_cmpeq_epi16(v, separator);
        if (_mm_movemask_epi8(_mm_andnot_si128(isSeparator, atOrAbove)) != 0xFFFF)
            break;
    }
#endif
    for (; p < end; ++p) {
        const char16_t u = *p;
        // Most characters lie above CR: one compare rules them in.
        if (u > u'\r' ? u == 0x2028 : (u == u'\r' || u == u'\n' || u == 0))
            return false;
    }
    return true;
}

// The memo's text between rows is mostly the very string scanned before.
bool sameOrEqualText(const QString &A, const QString &B)
{
    return (A.size() == B.size() && A.constData() == B.constData()) || A == B;
}

bool isQuarterTurn(int Angle)
{
    return Angle == 90 || Angle == 270;
}

// Text through an 8-bit code page and back: what the font's character set
// can show.
QString throughCodePage(const QString &Text, int ToCharset, int BackCharset)
{
    return lvxAnsiToUnicode(lvxUnicodeToAnsi(Text, ToCharset), BackCharset);
}

} // namespace

struct TlvxCustomMemoView::TParsedExpression {
    QString Expr;
    // The format written after " #" in the expression, when there is one.
    std::unique_ptr<TlvxFormat> InlineFormat;
    // 0: evaluated; 1: the page count and 2: the copy name, put in when drawn.
    int Macro = 0;
};

struct TlvxCustomMemoView::TExpansion {
    // What was scanned: the text, the delimiters and whether the text was
    // the memo's one plain line.
    QString Template, Delimiters;
    bool OneLine = false;
    // Without an expression the text is left as it is.
    bool Any = false;
    // Text before each expression, then the text after the last one.
    struct Piece {
        QString Before;
        TParsedExpression Expression;
    };
    std::vector<Piece> Pieces;
    QString Tail;

    bool Matches(const QString &Text, const QString &Delims, bool Line) const
    {
        return OneLine == Line && sameOrEqualText(Template, Text) && sameOrEqualText(Delimiters, Delims);
    }
    // Text is the one plain line scanned last time.
    bool KnownPlainLine(const QString &Text) const { return OneLine && sameOrEqualText(Template, Text); }
};

TlvxCustomMemoView::TlvxCustomMemoView(TComponent *AOwner)
    : TlvxStretcheable(AOwner), m_formats(this), m_highlights(this)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff}
                        + TlvxComponentStyle{csHandlesNestedProperties});
}

// The link to the memo the text flows to is left to the component's own
// destructor, which tells the other end: two memos flowing to each other
// share one link, and taking it out here left the other pointing at a
// freed memo.
TlvxCustomMemoView::~TlvxCustomMemoView() = default;

void TlvxCustomMemoView::Publish(TPublisher<TlvxCustomMemoView> &P)
{
    P.Bool("FirstParaBreak", &TlvxCustomMemoView::FirstParaBreak, &TlvxCustomMemoView::SetFirstParaBreak)
        .Default(false);
    P.Bool("LastParaBreak", &TlvxCustomMemoView::LastParaBreak, &TlvxCustomMemoView::SetLastParaBreak)
        .Default(false);
    P.Integer("Cursor", &TlvxView::Cursor, &TlvxView::SetCursor).Default(0);
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
    P.String("URL", &TlvxView::URL, &TlvxView::SetURL).Stored(never());
}

QString TlvxCustomMemoView::Text() const
{
    return m_memo.Text();
}

void TlvxCustomMemoView::SetText(const QString &Value)
{
    m_memo.SetText(Value);
}

void TlvxCustomMemoView::SetMemo(TlvxWideStrings *Value)
{
    m_memo.Assign(Value);
}

QByteArray TlvxCustomMemoView::AnsiText() const
{
    return lvxUnicodeToAnsi(Text(), Font()->Charset());
}

void TlvxCustomMemoView::SetAnsiText(const QByteArray &Value)
{
    SetText(lvxAnsiToUnicode(Value, Font()->Charset()));
}

void TlvxCustomMemoView::SetFlowTo(TlvxCustomMemoView *Value)
{
    if (m_flowTo == Value)
        return;
    // A memo that flows back to this one still needs to hear when it goes.
    if (m_flowTo && m_flowTo->m_flowTo != this)
        m_flowTo->RemoveFreeNotification(this);
    m_flowTo = Value;
    if (m_flowTo)
        m_flowTo->FreeNotification(this);
}

void TlvxCustomMemoView::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxStretcheable::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_flowTo)
        m_flowTo = nullptr;
}

TlvxHighlight *TlvxCustomMemoView::Highlight() const
{
    if (m_highlights.Count() == 0)
        m_highlights.Add();
    return m_highlights.Items(0);
}

TlvxFormat *TlvxCustomMemoView::DisplayFormat() const
{
    if (m_formats.Count() == 0)
        m_formats.Add();
    return m_formats.Items(0);
}

bool TlvxCustomMemoView::IsHighlightStored() const
{
    return m_highlights.Count() == 1 && !m_highlights.Items(0)->Condition().trimmed().isEmpty();
}

void TlvxCustomMemoView::SetUnderlines(bool Value)
{
    if (!Value)
        m_underlinesTextMode = ulmNone;
    else if (m_underlinesTextMode == ulmNone)
        m_underlinesTextMode = ulmUnderlinesAll;
}

void TlvxCustomMemoView::SetStyle(const QString &Value)
{
    m_style = Value;
    // An unnamed style is never looked up: clearing the name keeps the look.
    if (Value.isEmpty())
        return;
    if (TlvxComponent *report = Report())
        if (TlvxStyles *styles = report->ReportStyles())
            ApplyStyle(styles->Find(Value));
}

void TlvxCustomMemoView::ApplyStyle(TlvxStyleItem *Style)
{
    if (!Style)
        return;
    if (Style->ApplyFill())
        SetFill(Style->Fill());
    if (Style->ApplyFont())
        SetFont(Style->Font());
    if (Style->ApplyFrame())
        SetFrame(Style->Frame());
}

void TlvxCustomMemoView::ApplyHighlight(TlvxHighlight *AHighlight)
{
    if (!AHighlight)
        return;
    if (AHighlight->ApplyFont())
        SetFont(AHighlight->Font());
    if (AHighlight->ApplyFill())
        SetFill(AHighlight->Fill());
    if (AHighlight->ApplyFrame())
        SetFrame(AHighlight->Frame());
    SetVisible(AHighlight->Visible());
}

void TlvxCustomMemoView::ApplyPreviewHighlight()
{
    if (m_highlights.Count() > 0 && m_highlights.Items(0)->Active())
        ApplyHighlight(m_highlights.Items(0));
}

void TlvxCustomMemoView::SaveAppearance()
{
    m_savedFill = copyFill(Fill());
    m_savedFont = std::make_unique<TFont>();
    m_savedFont->Assign(Font());
    m_savedParentFont = ParentFont();
    m_savedFrame = std::make_unique<TlvxFrame>();
    m_savedFrame->Assign(Frame());
    m_savedVisible = Visible();
    m_highlightActivated = true;
}

void TlvxCustomMemoView::RestoreAppearance()
{
    SetFill(m_savedFill.get());
    SetFont(m_savedFont.get());
    SetParentFont(m_savedParentFont);
    SetFrame(m_savedFrame.get());
    SetVisible(m_savedVisible);
    m_highlightActivated = false;
}

void TlvxCustomMemoView::BeforePrint()
{
    TlvxStretcheable::BeforePrint();
    m_tempJoined = false;
    if (IsDataField())
        return;
    // A text a flow handed on stays whole, as it came: a memo of a long
    // chain would otherwise make the lines of all it holds, and again when
    // it is put back.
    m_tempJoined = m_memo.HasJoinedText();
    if (m_tempJoined) {
        m_tempMemo = m_memo.Text();
        return;
    }
    // One plain line is kept as it is (shared, not copied): setting it back
    // as text gives that same line. A joined text ends with a line break or
    // is empty, which tells the two forms apart.
    if (m_memo.Count() == 1 && !m_memo.GetObject(0)) {
        QString line = m_memo.Get(0);
        if (!line.isEmpty() && ((m_expansion && m_expansion->KnownPlainLine(line)) || isPlainLine(line))) {
            m_tempMemo = std::move(line);
            return;
        }
    }
    m_tempMemo = Text();
}

void TlvxCustomMemoView::AfterPrint()
{
    if (!IsDataField()) {
        const bool plainLine = !m_tempMemo.isEmpty() && !m_tempMemo.endsWith(QLatin1Char('\n'));
        if (std::exchange(m_tempJoined, false))
            m_memo.SetJoinedText(m_tempMemo);
        else if (plainLine && m_memo.Count() == 1 && !m_memo.GetObject(0))
            m_memo.Put(0, m_tempMemo);
        else
            SetText(m_tempMemo);
    }
    if (m_highlightActivated)
        RestoreAppearance();
    TlvxStretcheable::AfterPrint();
}

bool TlvxCustomMemoView::CharsetConversion() const
{
    return Font()->Charset() != DEFAULT_CHARSET && !m_useDefaultCharset;
}

bool TlvxCustomMemoView::IsZero(const Variant &V) const
{
    if (!m_hideZeros || V.IsNull() || V.IsString())
        return false;
    try {
        return std::fabs(float(V.ToDouble())) <= 0.0001f;
    } catch (const Exception &) {
        return false; // a value without a number is never hidden
    }
}

void TlvxCustomMemoView::GetData()
{
    TlvxStretcheable::GetData();
    if (m_formats.Count() == 0)
        m_formats.Add();
    TlvxComponent *report = GetGlobalReport();
    if (IsDataField()) {
        auto *ds = dynamic_cast<TlvxDataSet *>(DataSet());
        if (ds && ds->IsBlobField(DataField())) {
            ds->AssignBlobTo(DataField(), &m_memo);
        } else if (ds) {
            m_value = ds->Value(DataField());
            if (DisplayFormat()->Kind != fkText)
                SetText(FormatData(m_value, DisplayFormat()));
            else if (CharsetConversion())
                SetText(throughCodePage(ds->DisplayText(DataField()), Font()->Charset(), Font()->Charset()));
            else
                SetText(ds->DisplayText(DataField()));
            if (IsZero(m_value))
                SetText(QString());
        }
    } else if (m_allowExpressions) {
        ExpandExpressions();
    }
    if (report)
        report->SetValueVariable(m_value);

    for (int i = 0; report && i < m_highlights.Count(); ++i) {
        TlvxHighlight *h = m_highlights.Items(i);
        if (h->Condition().isEmpty())
            continue;
        if (VarEquals(report->Calc(h->Condition()), Variant(true))) {
            SaveAppearance();
            ApplyHighlight(h);
            break;
        }
    }

    if (m_suppressRepeated) {
        const Variant text(Text());
        if (VarEquals(text, FLastValue))
            SetText(QString());
        else
            FLastValue = text;
    }

    if (m_flowTo) {
        InitPart();
        DrawPart();
        // Let go once handed on: the part's text is of no use after.
        if (std::exchange(m_partJoined, false))
            m_flowTo->m_memo.SetJoinedText(std::exchange(m_partText, QString()));
        else
            m_flowTo->SetText(std::exchange(m_partText, QString()));
        m_flowTo->SetAllowExpressions(false);
    }
}

void TlvxCustomMemoView::ExpandExpressions()
{
    // The usual delimiters without a copy or a scan per memo and row.
    const bool square = m_expressionDelimiters == QLatin1String("[,]");
    const int comma = square ? 1 : int(m_expressionDelimiters.indexOf(QLatin1Char(',')));
    if (comma < 0)
        return;
    const QString d1 = square ? QStringLiteral("[") : m_expressionDelimiters.left(comma);
    const QString d2 = square ? QStringLiteral("]") : m_expressionDelimiters.mid(comma + 1, 255);
    // A memo of one plain line is expanded as that line rather than as the
    // joined text split again afterwards: delimiters without line breaks
    // cannot reach the line break the joined text would end with.
    bool oneLine = m_memo.Count() == 1 && !m_memo.GetObject(0)
        && (square || (!d2.isEmpty() && isPlainLine(d1) && isPlainLine(d2)));
    QString s;
    if (oneLine) {
        s = m_memo.Get(0);
        // The line scanned last time is known to be plain.
        const bool known = m_expansion && m_expansion->Matches(s, m_expressionDelimiters, true);
        oneLine = known || isPlainLine(s);
    }
    if (!oneLine)
        s = Text();

    // The text between rows is mostly the same template: its bracket scan
    // is kept and only the expressions are evaluated again.
    if (!m_expansion || !m_expansion->Matches(s, m_expressionDelimiters, oneLine)) {
        auto scan = std::make_unique<TExpansion>();
        scan->Template = s;
        scan->Delimiters = m_expressionDelimiters;
        scan->OneLine = oneLine;
        scan->Any = !d1.isEmpty() && s.contains(d1);
        if (scan->Any) {
            int i = 1; // 1-based, as the bracket scan counts
            int done = 0; // the template's characters taken so far
            while (true) {
                // On to the next opening delimiter; without one, to the last
                // character. A value put in before this point never takes
                // part: the scan goes on in the template's own text.
                if (i < s.size()) {
                    const qsizetype at = d1.size() == 1 ? s.indexOf(d1[0], i - 1) : s.indexOf(d1, i - 1);
                    i = at >= 0 ? int(at) + 1 : int(s.size());
                }
                int start = i, end = 0;
                QString inner;
                const bool closed = lvxGetBracketedText(s, d1, d2, start, end, inner);
                // An opening delimiter without its closing one leaves the
                // rest of the text as written rather than evaluating a cut
                // fragment.
                if (end == start || !closed)
                    break;
                TExpansion::Piece &piece = scan->Pieces.emplace_back();
                piece.Before = s.mid(done, start - 1 - done);
                ParseExpression(inner, piece.Expression);
                done = end;
                i = end + 1;
            }
            scan->Tail = s.mid(done);
        }
        m_expansion = std::move(scan);
    }
    const TExpansion &x = *m_expansion;
    if (!x.Any)
        return;

    QString result;
    bool plain = true; // the template's own text is plain in the one-line form
    int f = 0;
    for (const TExpansion::Piece &piece : x.Pieces) {
        const QString value =
            CalcAndFormatParsed(piece.Expression, f < m_formats.Count() ? m_formats.Items(f) : nullptr);
        if (oneLine && plain)
            plain = isPlainLine(value);
        // A text that is just one expression is its value, shared.
        if (x.Pieces.size() == 1 && piece.Before.isEmpty() && x.Tail.isEmpty())
            result = value;
        else
            result += piece.Before + value;
        if (f < m_formats.Count() - 1)
            ++f;
    }
    if (x.Pieces.empty())
        result = x.Template;
    else if (!x.Tail.isEmpty())
        result += x.Tail;
    if (!oneLine)
        SetText(result);
    else if (plain)
        m_memo.Put(0, result);
    else
        SetText(result + QStringLiteral("\r\n"));
}

void TlvxCustomMemoView::ParseExpression(const QString &Expr, TParsedExpression &Parsed)
{
    Parsed.Expr = Expr;
    Parsed.InlineFormat.reset();
    // The first " #": found through its '#', which most expressions lack.
    int mark = -1;
    for (qsizetype at = Expr.indexOf(QLatin1Char('#'), 1); at > 0; at = Expr.indexOf(QLatin1Char('#'), at + 1))
        if (Expr[at - 1] == QLatin1Char(' ')) {
            mark = int(at - 1);
            break;
        }
    if (mark >= 0 && !Expr.mid(mark + 2).contains(QLatin1Char(')'))) {
        QString f = Expr.mid(mark + 2);
        Parsed.Expr = Expr.left(mark);
        auto format = std::make_unique<TlvxFormat>();
        const QChar kind = f.isEmpty() ? QChar() : f[0].toLower();
        if (kind == QLatin1Char('n')) {
            format->Kind = fkNumeric;
            for (QChar &c : f)
                if (c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
                    format->DecimalSeparator = QString(c);
                    c = QLatin1Char('.');
                }
        } else if (kind == QLatin1Char('d') || kind == QLatin1Char('t')) {
            format->Kind = fkDateTime;
        } else if (kind == QLatin1Char('b')) {
            format->Kind = fkBoolean;
        }
        format->FormatStr = f.mid(1, kMaxFormatText);
        Parsed.InlineFormat = std::move(format);
    }
    const QString &expr = Parsed.Expr;
    // The length rules out most expressions before a case-blind compare.
    if (expr.size() == 11 && expr.compare(QLatin1String("TOTALPAGES#"), Qt::CaseInsensitive) == 0)
        Parsed.Macro = 1;
    else if (expr.size() == 9 && expr.compare(QLatin1String("COPYNAME#"), Qt::CaseInsensitive) == 0)
        Parsed.Macro = 2;
    else
        Parsed.Macro = 0;
}

QString TlvxCustomMemoView::CalcAndFormat(const QString &Expr, TlvxFormat *Format)
{
    TParsedExpression parsed;
    ParseExpression(Expr, parsed);
    return CalcAndFormatParsed(parsed, Format);
}

QString TlvxCustomMemoView::CalcAndFormatParsed(const TParsedExpression &Parsed, TlvxFormat *Format)
{
    if (Parsed.InlineFormat)
        Format = Parsed.InlineFormat.get();
    if (Parsed.Macro == 1) {
        m_value = Variant(QStringLiteral("[TotalPages#]"));
    } else if (Parsed.Macro == 2) {
        m_value = Variant(QStringLiteral("[CopyName#]"));
    } else {
        TlvxComponent *report = GetGlobalReport();
        if (!report)
            m_value = Variant::Null();
        else if (CharsetConversion())
            m_value = report->Calc(throughCodePage(Parsed.Expr, Font()->Charset(), DEFAULT_CHARSET));
        else
            m_value = report->Calc(Parsed.Expr);
    }
    if (IsZero(m_value))
        return QString();
    return FormatData(m_value, Format);
}

QString TlvxCustomMemoView::FormatData(const Variant &Value, TlvxFormat *AFormat)
{
    if (!AFormat)
        AFormat = DisplayFormat();
    if (Value.IsNull())
        return QString();
    auto plain = [&] {
        const QString text = VarToStr(Value);
        return CharsetConversion() ? throughCodePage(text, DEFAULT_CHARSET, Font()->Charset()) : text;
    };
    const QString fs = AFormat->FormatStr.left(kMaxFormatText);
    try {
        switch (AFormat->Kind) {
        case fkText:
            return plain();
        case fkNumeric: {
            QString r;
            if (fs.contains(QLatin1Char('#')) || fs.startsWith(QLatin1Char('0')))
                r = FormatFloat(fs, Value.ToDouble());
            else if (fs.contains(QLatin1Char('d')) || fs.contains(QLatin1Char('u')))
                r = ::Format(fs, {TFormatArg(Value.ToInt64())});
            else
                r = ::Format(fs, {TFormatArg(Value.ToDouble())});
            const TFormatSettings &locale = FormatSettings();
            int decimalAt = -1;
            if (AFormat->DecimalSeparator.size() == 1 && AFormat->DecimalSeparator[0] != locale.DecimalSeparator)
                decimalAt = int(r.lastIndexOf(locale.DecimalSeparator));
            if (AFormat->ThousandSeparator.size() == 1 && AFormat->ThousandSeparator[0] != locale.ThousandSeparator)
                r.replace(locale.ThousandSeparator, AFormat->ThousandSeparator[0]);
            if (decimalAt >= 0)
                r[decimalAt] = AFormat->DecimalSeparator[0];
            return r;
        }
        case fkDateTime:
            return FormatDateTime(fs, Value.ToDateTime());
        case fkBoolean: {
            const int comma = int(fs.indexOf(QLatin1Char(',')));
            const QString yes = comma < 0 ? fs : fs.left(comma);
            const QString no = comma < 0 ? QString() : fs.mid(comma + 1, kMaxFormatText);
            return VarEquals(Value, Variant(true)) ? yes : no;
        }
        }
    } catch (const Exception &) {
        // A value the format cannot take prints as plain text.
    }
    return plain();
}

void TlvxCustomMemoView::ExtractMacros()
{
    if (!m_allowExpressions)
        return;
    // Every macro starts with a bracket: most texts have none, and the
    // export asks each memo of every page, so the lines are looked at
    // before any joined text is made.
    bool bracket = false;
    for (int i = 0; i < m_memo.Count() && !bracket; ++i)
        bracket = m_memo.Get(i).contains(QLatin1Char('['));
    if (!bracket)
        return;
    QString s = Text();
    bool changed = false;
    auto replaceAll = [&](const QString &Macro, const QString &With) {
        for (qsizetype at = s.indexOf(Macro, 0, Qt::CaseInsensitive); at >= 0;
             at = s.indexOf(Macro, at + With.size(), Qt::CaseInsensitive)) {
            s.replace(at, Macro.size(), With);
            changed = true;
        }
    };
    replaceAll(QStringLiteral("[TOTALPAGES#]"), QString::number(FTotalPages));
    QString copyName;
    Variant value;
    if (TlvxComponent *report = GetGlobalReport())
        if (report->FindGlobalVariable(QStringLiteral("CopyName") + QString::number(FCopyNo), value))
            copyName = VarToStr(value);
    replaceAll(QStringLiteral("[COPYNAME#]"), copyName);
    if (changed)
        SetText(s);
}

QString TlvxCustomMemoView::GetComponentText()
{
    QString s = Text();
    if (m_allowExpressions) {
        const qsizetype at = s.indexOf(QStringLiteral("[TOTALPAGES]"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            s.replace(at, 12, QString::number(FTotalPages));
    }
    return s;
}

bool TlvxCustomMemoView::IsPostProcessAllowed() const
{
    return TlvxStretcheable::IsPostProcessAllowed() || m_duplicates != dmShow;
}

void TlvxCustomMemoView::SaveContentToDictionary(TlvxComponent *AReport, TObject *PostProcessor)
{
    auto *post = dynamic_cast<TlvxPostProcessor *>(PostProcessor);
    if (!post)
        return;
    QString content;
    if (IsDataField() && AReport)
        content = AReport->Calc(DataSetName() + QStringLiteral(".\"") + DataField() + QLatin1Char('"')).ToString();
    else
        content = Text();
    if (content.endsWith(QLatin1String("\r\n")))
        content.chop(2);
    const QString bandName = Parent() ? Parent()->Name() : QString();
    const bool suppressed =
        (Processing()->ProcessAt != paDefault || m_duplicates != dmShow) && !bandName.isEmpty();
    const int index = post->Add(bandName, Name(), content, Processing()->ProcessAt, this, suppressed, false);
    if (index != -1)
        SetText(QString::number(index));
}

bool TlvxCustomMemoView::LoadContentFromDictionary(TlvxComponent *, TObject *Item)
{
    auto *item = dynamic_cast<TlvxMacrosItem *>(Item);
    if (!item || FMacroLoaded)
        return false;
    bool ok = false;
    const int n = m_memo.Count() > 0 ? m_memo.Get(0).trimmed().toInt(&ok) : 0;
    if (!ok)
        return false;
    FMacroLoaded = true;
    // A damaged or foreign document may name an entry that does not exist.
    if (n < 0 || n >= item->Count())
        return false;
    if (m_duplicates == dmClear && n == item->FLastIndex)
        SetText(QString());
    else
        SetText(item->Item(n));
    bool hidden = false;
    if (n == item->FLastIndex && (m_duplicates == dmHide || m_duplicates == dmClear || m_duplicates == dmMerge)) {
        if (m_duplicates == dmMerge)
            if (auto *first = dynamic_cast<TlvxComponent *>(item->FComponent))
                first->SetHeight(AbsTop() - first->AbsTop() + Height());
        hidden = m_duplicates != dmClear;
    } else if (n != item->FLastIndex) {
        item->FComponent = this;
    }
    item->FLastIndex = n;
    return hidden;
}

void TlvxCustomMemoView::ProcessDictionary(TObject *Item, TlvxComponent *AReport, TObject *)
{
    auto *item = dynamic_cast<TlvxMacrosItem *>(Item);
    if (!item || item->Count() == 0)
        return;
    const QString savedText = Text();
    const QString savedObject = AReport ? AReport->CurObject() : QString();
    TScopeGuard restore([this, AReport, savedText, savedObject] {
        if (AReport)
            AReport->SetCurObject(savedObject);
        SetText(savedText);
    });
    if (AReport)
        AReport->SetCurObject(Name());
    GetData();
    if (AReport)
        AReport->DoNotifyEvent(this, OnAfterData);
    item->SetItem(item->Count() - 1, Text());
}

void TlvxCustomMemoView::MirrorContent(int Modes)
{
    TlvxStretcheable::MirrorContent(Modes);
    const TlvxMirrorControlModes modes = TlvxMirrorControlModes::FromBits(quint32(Modes));
    if (modes.Contains(mcmRTLContent)) {
        if (m_hAlign == haLeft)
            m_hAlign = haRight;
        else if (m_hAlign == haRight)
            m_hAlign = haLeft;
    }
    if (modes.Contains(mcmBTTContent)) {
        if (m_vAlign == vaTop)
            m_vAlign = vaBottom;
        else if (m_vAlign == vaBottom)
            m_vAlign = vaTop;
    }
    if (modes.Contains(mcmRTLSpecial))
        m_rtlReading = true;
}

QString TlvxCustomMemoView::Diff(TlvxComponent *AComponent)
{
    QString base = TlvxStretcheable::Diff(AComponent);
    auto *m = AComponent && AComponent->Is<TlvxCustomMemoView>() ? static_cast<TlvxCustomMemoView *>(AComponent)
                                                                 : nullptr;
    if (!m)
        return base;
    // Every memo of every row passes here: the difference is built in one
    // buffer that keeps its room from memo to memo, and only its exact copy
    // is fresh memory (the prepared page keeps it).
    thread_local QString scratch;
    QString &out = scratch;
    out.resize(0);
    out += base;
    auto attr = [&](const char *Name) {
        out += QLatin1Char(' ');
        out += QLatin1String(Name);
        out += QLatin1String("=\"");
    };
    auto floatItem = [&](const char *Name, long double A, long double B) {
        if (lvxFloatsDiffer(A, B)) {
            attr(Name);
            out += lvxFloatToXML(A);
            out += QLatin1Char('"');
        }
    };
    auto ordItem = [&](const char *Name, int A, int B) {
        if (A != B) {
            attr(Name);
            out += QString::number(A);
            out += QLatin1Char('"');
        }
    };
    auto boolItem = [&](const char *Name, bool A, bool B) {
        if (A != B) {
            attr(Name);
            out += A ? QLatin1Char('1') : QLatin1Char('0');
            out += QLatin1Char('"');
        }
    };
    auto textItem = [&](const char *Name, const QString &Value) {
        attr(Name);
        lvxXMLEscapeTo(out, Value);
        out += QLatin1Char('"');
    };
    boolItem("AutoWidth", m_autoWidth, m->m_autoWidth);
    floatItem("CharSpacing", m_charSpacing, m->m_charSpacing);
    floatItem("GapX", m_gapX, m->m_gapX);
    floatItem("GapY", m_gapY, m->m_gapY);
    ordItem("HAlign", m_hAlign, m->m_hAlign);
    floatItem("LineSpacing", m_lineSpacing, m->m_lineSpacing);
    boolItem("UseDefaultCharset", m_useDefaultCharset, m->m_useDefaultCharset);
    // The lines joined by line breaks, without one after the last, escaped
    // straight into the buffer.
    // Written for every memo: one append of the attribute's start.
    out += QStringView(u" u=\"");
    for (int i = 0, n = m_memo.Count(); i < n; ++i) {
        if (i > 0)
            out += QLatin1String("&#13;&#10;");
        lvxXMLEscapeTo(out, m_memo.Get(i));
    }
    out += QLatin1Char('"');
    if (!Hint().isEmpty())
        textItem("Hint", Hint());
    floatItem("ParagraphGap", m_paragraphGap, m->m_paragraphGap);
    ordItem("Rotation", m_rotation, m->m_rotation);
    boolItem("RTLReading", m_rtlReading, m->m_rtlReading);
    ordItem("UnderlinesTextMode", m_underlinesTextMode, m->m_underlinesTextMode);
    ordItem("VAlign", m_vAlign, m->m_vAlign);
    boolItem("WordWrap", m_wordWrap, m->m_wordWrap);
    if (m_formats.Count() == 1) {
        const TlvxFormat *f = m_formats.Items(0);
        // A source without a format compares as the default one.
        static const TlvxFormat none;
        const TlvxFormat *g = m->m_formats.Count() > 0 ? m->m_formats.Items(0) : &none;
        ordItem("DisplayFormat.Kind", f->Kind, g->Kind);
        if (f->DecimalSeparator != g->DecimalSeparator)
            textItem("DisplayFormat.DecimalSeparator", f->DecimalSeparator);
        if (f->ThousandSeparator != g->ThousandSeparator)
            textItem("DisplayFormat.ThousandSeparator", f->ThousandSeparator);
        if (f->FormatStr != g->FormatStr)
            textItem("DisplayFormat.FormatStr", f->FormatStr);
    }
    if (m_firstParaBreak)
        out += QLatin1String(" FirstParaBreak=\"1\"");
    if (m_lastParaBreak)
        out += QLatin1String(" LastParaBreak=\"1\"");
    // The next part written continues the paragraph this one cut.
    m_firstParaBreak = m_lastParaBreak;
    m_lastParaBreak = false;
    return QString(out.constData(), out.size());
}

void TlvxCustomMemoView::WriteNestedProperties(TlvxXMLItem *Item, TlvxComponent *Ancestor)
{
    auto *ancestor = dynamic_cast<TlvxCustomMemoView *>(Ancestor);
    if (m_formats.Count() > 1)
        lvxWriteCollectionXML(&m_formats, QStringLiteral("Formats"), Item,
                              ancestor ? &ancestor->m_formats : nullptr, this);
    if (m_highlights.Count() > 1)
        lvxWriteCollectionXML(&m_highlights, QStringLiteral("Highlights"), Item,
                              ancestor ? &ancestor->m_highlights : nullptr, this);
}

bool TlvxCustomMemoView::ReadNestedProperty(TlvxXMLItem *Item)
{
    if (Item->Name().compare(QLatin1String("Formats"), Qt::CaseInsensitive) == 0) {
        m_formats.Clear();
        lvxReadCollectionXML(&m_formats, Item, this);
        return true;
    }
    if (Item->Name().compare(QLatin1String("Highlights"), Qt::CaseInsensitive) == 0) {
        if (!IsAncestor())
            m_highlights.Clear();
        lvxReadCollectionXML(&m_highlights, Item, this);
        return true;
    }
    return false;
}

void TlvxCustomMemoView::DefineProperties(TFiler *Filer)
{
    TlvxStretcheable::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("Formats"), [this](TReader *R) { lvxReadCollection(&m_formats, R, this); },
        [this](TWriter *W) { lvxWriteCollection(&m_formats, W, this); }, m_formats.Count() > 1);
    Filer->DefineProperty(
        QStringLiteral("Highlights"), [this](TReader *R) { lvxReadCollection(&m_highlights, R, this); },
        [this](TWriter *W) { lvxWriteCollection(&m_highlights, W, this); }, m_highlights.Count() > 1);
}

// ----- memo view: layout

int TlvxCustomMemoView::ReducedAngle() const
{
    const int a = m_rotation % 360;
    return a < 0 ? a + 360 : a;
}

long double TlvxCustomMemoView::CalcVerticalExtra() const
{
    const TlvxFrame *frame = Frame();
    const long double w = frame->Width();
    long double extra = 2 * m_gapY + ShadowSize();
    if (frame->Typ().Contains(ftTop))
        extra += (w - 1) / 2;
    if (frame->Typ().Contains(ftBottom))
        extra += w / 2;
    return extra;
}

long double TlvxCustomMemoView::CalcHorizontalExtra() const
{
    const TlvxFrame *frame = Frame();
    const long double w = frame->Width();
    long double extra = 2 * m_gapX + ShadowSize();
    if (frame->Typ().Contains(ftLeft))
        extra += (w - 1) / 2;
    if (frame->Typ().Contains(ftRight))
        extra += w / 2;
    return extra;
}

TRect TlvxCustomMemoView::GetTextRect(long double ScaleX, long double ScaleY, long double OffsetX,
                                      long double OffsetY) const
{
    const long double w = Frame()->Width();
    const long double s = ShadowSize();
    const TlvxFrameTypes typ = Frame()->Typ();
    const int x0 = RoundPx(OffsetX + ScaleX * AbsLeft());
    const int y0 = RoundPx(OffsetY + ScaleY * AbsTop());
    const int x1 = x0 + RoundPx(ScaleX * (Width() - s));
    const int y1 = y0 + RoundPx(ScaleY * (Height() - s));
    const int gx = RoundPx(ScaleX * m_gapX);
    const int gy = RoundPx(ScaleY * m_gapY);
    TRect r(x0 + gx, y0 + gy, x1 - gx + 1, y1 - gy + 1);
    if (typ.Contains(ftLeft))
        r.Left += RoundPx((ScaleX * w - 1) / 2);
    if (typ.Contains(ftTop))
        r.Top += RoundPx((ScaleY * w - 1) / 2);
    if (typ.Contains(ftRight))
        r.Right -= RoundPx(ScaleX * w / 2);
    if (typ.Contains(ftBottom))
        r.Bottom -= RoundPx(ScaleY * w / 2);
    return r;
}

void TlvxCustomMemoView::SetFontOptionsGaps(TlvxDrawText *D)
{
    D->SetFont(Font());
    D->SetOptions(m_wordWrap, m_allowHTMLTags, m_rtlReading, m_wordBreak, m_clipped, m_wysiwyg, m_rotation);
    D->SetGaps(m_paragraphGap, m_charSpacing, m_lineSpacing);
}

void TlvxCustomMemoView::SetDrawParams(TlvxDrawText *D, TCanvas *, long double ScaleX, long double ScaleY,
                                       long double OffsetX, long double OffsetY)
{
    D->SetUseDefaultCharset(m_useDefaultCharset);
    D->SetUseMonoFont(DrawAsMask());
    SetFontOptionsGaps(D);
    if (!IsPrinting())
        FPrintScale = 1;
    const bool scaled = ScaleX != 1 || ScaleY != 1 || OffsetX != 0 || OffsetY != 0;
    D->SetDimensions(ScaleX, ScaleY, FPrintScale, m_unscaledTextRect, scaled ? m_textRect : m_unscaledTextRect);
    D->SetText(&m_memo, m_firstParaBreak);
    D->SetParaBreaks(m_firstParaBreak, m_lastParaBreak);
}

void TlvxCustomMemoView::BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                                   long double OffsetY)
{
    TlvxDrawText *d = GetDrawTextObject();
    {
        DrawerLock lock(d);
        d->SetUseDefaultCharset(m_useDefaultCharset);
        d->SetUseMonoFont(DrawAsMask());
        SetFontOptionsGaps(d);
        if (!IsDesigning() && m_autoWidth) {
            d->SetDimensions(1, 1, 1, kUnboundedRect, kUnboundedRect);
            d->SetText(&m_memo, false);
            const long double measured = isQuarterTurn(ReducedAngle()) ? d->CalcHeight() : d->CalcWidth();
            const long double newWidth = measured + CalcHorizontalExtra();
            const long double oldWidth = Width();
            if (m_hAlign == haRight)
                SetLeft(Left() + oldWidth - newWidth);
            else if (m_hAlign == haCenter)
                SetLeft(Left() + (oldWidth - newWidth) / 2);
            SetWidth(newWidth);
            if (Parent())
                Parent()->AlignChildren(false, 0);
        }
    }
    TlvxStretcheable::BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    m_textRect = GetTextRect(ScaleX, ScaleY, OffsetX, OffsetY);
    // Measuring draws at scale 1 without offset: both rectangles are one.
    const bool unscaled = ScaleX == 1 && ScaleY == 1 && OffsetX == 0 && OffsetY == 0;
    m_unscaledTextRect = unscaled ? m_textRect : GetTextRect(1, 1, 0, 0);
}

long double TlvxCustomMemoView::CalcHeight()
{
    TlvxDrawText *d = GetDrawTextObject();
    DrawerLock lock(d);
    SetFontOptionsGaps(d);
    const bool quarter = isQuarterTurn(ReducedAngle());
    if (quarter || m_autoWidth) {
        d->SetDimensions(1, 1, 1, kUnboundedRect, kUnboundedRect);
    } else {
        BeginDraw(nullptr, 1, 1, 0, 0);
        d->SetDimensions(1, 1, 1, m_unscaledTextRect, m_unscaledTextRect);
    }
    d->SetText(&m_memo, false);
    const long double h = (quarter ? d->CalcWidth() : d->CalcHeight()) + CalcVerticalExtra();
    return std::nearbyint(h);
}

void TlvxCustomMemoView::PrepareForExport(int TotalPages)
{
    FTotalPages = TotalPages;
    FCopyNo = 1;
    ExtractMacros();
    if (m_autoWidth)
        BeginDraw(nullptr, 1, 1, 0, 0);
}

long double TlvxCustomMemoView::CalcWidth()
{
    TlvxDrawText *d = GetDrawTextObject();
    DrawerLock lock(d);
    SetFontOptionsGaps(d);
    const bool quarter = isQuarterTurn(ReducedAngle());
    if (quarter) {
        m_unscaledTextRect = GetTextRect(1, 1, 0, 0);
        d->SetDimensions(1, 1, 1, m_unscaledTextRect, m_unscaledTextRect);
    } else {
        d->SetDimensions(1, 1, 1, kUnboundedRect, kUnboundedRect);
    }
    d->SetText(&m_memo, false);
    const long double w = (quarter ? d->CalcHeight() : d->CalcWidth()) + CalcHorizontalExtra();
    return std::nearbyint(w);
}

void TlvxCustomMemoView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                              long double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (!VC()) {
        DrawBackground();
        DrawFrame();
        DrawCornerMarks();
    }
    DrawMemoText();
}

void TlvxCustomMemoView::DrawMemoText()
{
    TlvxDrawText *d = GetDrawTextObject();
    d->SetUseDefaultCharset(m_useDefaultCharset);
    // In design mode a data-field memo shows its field reference for the
    // drawing only.
    QString keptText;
    bool keep = false;
    TScopeGuard restoreText([&] {
        if (keep)
            SetText(keptText);
    });
    if (!IsDesigning()) {
        ExtractMacros();
    } else if (IsDataField()) {
        keptText = Text();
        keep = true;
        SetText(QStringLiteral("[") + DataSetName() + QStringLiteral(".\"") + DataField() + QStringLiteral("\"]"));
    }
    DrawerLock lock(d);
    SetDrawParams(d, FCanvas, FScaleX, FScaleY, FOffsetX, FOffsetY);
    if (m_underlinesTextMode != ulmNone && m_rotation == 0 && FCanvas) {
        TPen *pen = FCanvas->Pen();
        pen->SetColor(Frame()->Color());
        pen->SetWidth(FFrameWidth);
        pen->SetStyle(psSolid);
        pen->SetMode(pmCopy);
    }
    TScopeGuard clearVC([d] { d->SetVC(nullptr); });
    d->SetVC(VC());
    d->DrawText(FCanvas, m_hAlign, m_vAlign, m_underlinesTextMode);
}

void TlvxCustomMemoView::InitPart()
{
    // A text a flow handed on is taken whole, without making its lines;
    // one line is shared rather than copied with a line break: the parts
    // read the same lines from either.
    m_partJoined = m_memo.HasJoinedText();
    if (m_partJoined)
        m_partText = m_memo.Text();
    else
        m_partText = m_memo.Count() == 1 ? m_memo.Get(0) : Text();
    m_firstParaBreak = false;
    m_lastParaBreak = false;
}

namespace {

// The first piece a part lays out, doubled until it is enough: small, as
// most parts (a memo of a flow, a column) hold a few lines.
std::atomic<qsizetype> g_partChars{512};

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0x2028;
}

// Where the piece of Text a part lays out first ends: after a blank, so
// that every word in it is whole and wraps as in the whole text, and with
// Tags outside a tag, so that every tag in it is whole. Without a blank a
// long word wraps where it overflows, unless it may be broken by
// syllables, which reads the word to its end. Text.size() lays out all.
qsizetype partCut(const QString &Text, qsizetype Chars, bool WordBreak, bool Tags)
{
    if (Chars >= Text.size() || std::find(Text.begin(), Text.begin() + Chars, QChar(0)) != Text.begin() + Chars)
        return Text.size();
    qsizetype blank = Text.lastIndexOf(QLatin1Char(' '), Chars - 1);
    if (blank <= 0)
        blank = Text.indexOf(QLatin1Char(' '), Chars);
    // A blank inside a tag's brackets gives way to one before the tag.
    while (Tags && blank > 0) {
        const qsizetype open = Text.lastIndexOf(QLatin1Char('<'), blank);
        if (open < 0 || Text.lastIndexOf(QLatin1Char('>'), blank) > open)
            break;
        blank = open > 0 ? Text.lastIndexOf(QLatin1Char(' '), open - 1) : -1;
    }
    if (blank > 0)
        return blank + 1 < Text.size() ? blank + 1 : Text.size();
    if (WordBreak || Tags)
        return Text.size();
    qsizetype cut = Chars;
    while (cut < Text.size()
           && (isLineBreak(Text[cut - 1]) || Text[cut - 1].isHighSurrogate() || Text[cut].isLowSurrogate()))
        ++cut;
    return cut;
}

// Appends Text from From on as the drawer's plain text would hold it after
// the lines before: each line followed by CR LF, an empty one as a blank
// (but for the first, the rest of the line the piece ended in), up to a
// NUL. False when nothing is left.
bool appendPlainText(QString &Out, const QString &Text, qsizetype From)
{
    const QStringView rest = QStringView(Text).mid(From);
    bool first = true;
    TlvxWideStrings::ForEachLine(rest, [&](qsizetype Start, qsizetype Length) {
        if (Length == 0 && !first)
            Out += QLatin1Char(' ');
        else
            Out += rest.mid(Start, Length);
        Out += QLatin1String("\r\n");
        first = false;
    });
    return !first;
}

// The characters of Text from From on, sharing its block instead of
// copying them: a string may start inside its block, as one does once its
// front is removed. A text without a block of its own is copied.
QString sharedTail(const QString &Text, qsizetype From)
{
    QString tail = Text;
    QStringPrivate &d = tail.data_ptr();
    if (From <= 0 || From > d.size || !d.d_ptr())
        return From <= 0 ? tail : Text.mid(From);
    d.ptr += From;
    d.size -= From;
    return tail;
}

// Whether appending Text as above gives Text back: each line followed by
// CR LF, no other line end, no NUL, no empty line but the first. Asked of
// the long rest of a text: the library's searches, not a loop.
bool isJoinedForm(QStringView Text)
{
    if (!Text.endsWith(u"\r\n") || Text.indexOf(QChar(0)) >= 0 || Text.indexOf(QChar(0x2028)) >= 0
        || Text.indexOf(u"\r\n\r\n") >= 0)
        return false;
    const qsizetype breaks = Text.count(QLatin1Char('\r'));
    return Text.count(QLatin1Char('\n')) == breaks && Text.count(u"\r\n") == breaks;
}

} // namespace

qsizetype TlvxCustomMemoView::PartChars() { return g_partChars; }

void TlvxCustomMemoView::SetPartChars(qsizetype Value) { g_partChars = std::max<qsizetype>(Value, 1); }

long double TlvxCustomMemoView::DrawPart()
{
    TlvxDrawText *d = GetDrawTextObject();
    DrawerLock lock(d);
    // A part takes what fits from the front of the text: laying out all
    // that is left for every part of a long text (a page each, or a memo
    // each of a flow) would cost the square of its length. A piece is
    // enough once it wraps to lines past those the part holds, as lines
    // (and the tags in force on each) are made from the front. A width
    // made to the text depends on all of it: such a memo lays out all.
    const QString whole = std::move(m_partText);
    const bool wholeJoined = std::exchange(m_partJoined, false);
    const bool pieces = !m_autoWidth;
    qsizetype cut = whole.size();
    for (qsizetype chars = PartChars();; chars *= 2) {
        cut = pieces ? partCut(whole, chars, m_wordBreak, m_allowHTMLTags) : whole.size();
        SetText(cut < whole.size() ? whole.left(cut) : whole);
        BeginDraw(nullptr, 1, 1, 0, 0);
        SetDrawParams(d, nullptr, 1, 1, 0, 0);
        if (cut == whole.size() || d->Text().Count() >= qint64(d->LinesThatFit()) + 2)
            break;
    }
    bool paraBreak = false;
    m_partText = d->GetOutBoundsText(paraBreak);
    if (cut < whole.size() && m_partText.endsWith(QLatin1String("\r\n"))) {
        // The piece's last line ended with the piece; the text goes on.
        const QStringView head = QStringView(m_partText).chopped(2);
        const qsizetype from = cut - head.size();
        const QStringView rest = QStringView(whole).mid(cut);
        const bool sameHead = from >= 0 && QStringView(whole).mid(from, head.size()) == head;
        // What goes on from where the part's lines end is handed on as it
        // is, without the copy each memo of a flow would otherwise make of
        // all it hands on: one line (its lines are the same without the
        // last line break), or lines already as the join below makes them.
        const bool asJoined = sameHead && !rest.startsWith(QLatin1Char('\n'))
                              && (wholeJoined || isJoinedForm(rest));
        if (sameHead && (asJoined || TlvxWideStrings::IsOneLine(rest))) {
            m_partText = sharedTail(whole, from);
            m_partJoined = asJoined;
        } else {
            QString joined;
            joined.reserve(m_partText.size() + whole.size() - cut + 2);
            joined += head;
            if (appendPlainText(joined, whole, cut)) {
                m_partText = std::move(joined);
                // The join is mostly in that form already: the next memo
                // then takes it whole too.
                m_partJoined = isJoinedForm(m_partText);
            }
        }
    }
    SetText(d->GetInBoundsText());
    m_lastParaBreak = paraBreak;
    // Whether a line fits is decided by the lines the height holds: the
    // unused space is also 0 when the text fills the height exactly.
    const long double lineHeight = d->LineHeight();
    const long double room = m_unscaledTextRect.Bottom - m_unscaledTextRect.Top + 1;
    const bool noLineFits = lineHeight <= 0 || std::trunc(room / lineHeight) < 1;
    if (noLineFits)
        return Height();
    return d->UnusedSpace() + 2 * m_gapY;
}

namespace {

bool SplitsIntoItself(const TlvxWideStrings &Lines)
{
    if (Lines.Count() > 0 && Lines.Get(Lines.Count() - 1).isEmpty())
        return false;
    for (int i = 0; i < Lines.Count(); ++i)
        for (const QChar c : QStringView(Lines.Get(i)))
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0x2028 || c.unicode() == 0)
                return false;
    return true;
}

} // namespace

QString TlvxCustomMemoView::WrapText(bool WrapWords, TlvxWideStrings *aParaText)
{
    TlvxDrawText *d = GetDrawTextObject();
    QString result;
    // The lines and their paragraph marks reach aParaText on every way out.
    d->Lock();
    TScopeGuard finish([d, aParaText, &result] {
        if (aParaText) {
            // The drawer's lines are shared when splitting their join would
            // give them back; a line holding a line end or NUL, or an empty
            // last line, would split otherwise, so then the join is split.
            if (SplitsIntoItself(d->Text()))
                aParaText->Assign(const_cast<TlvxWideStrings *>(&d->Text()));
            else
                aParaText->SetText(result);
            if (aParaText->Count() == d->Text().Count())
                for (int i = 0; i < aParaText->Count(); ++i)
                    aParaText->PutObject(i, reinterpret_cast<TObject *>(quintptr(d->LineFlag(i))));
        }
        d->Unlock();
    });
    BeginDraw(nullptr, 1, 1, 0, 0);
    SetDrawParams(d, nullptr, 1, 1, 0, 0);
    result = WrapWords ? d->WrappedText() : d->DeleteTags(Text());
    return result;
}

// ----- memo classes of templates

namespace {

// The properties a concrete memo class publishes beyond the five common
// ones; the system-value memo takes only a part of them.
template <class T> void publishMemo(TPublisher<T> &P, bool System)
{
    using M = TlvxCustomMemoView;
    const bool all = !System;
    if (all)
        P.Bool("AllowExpressions", &M::AllowExpressions, &M::SetAllowExpressions).Default(true);
    if (all)
        P.Bool("AllowHTMLTags", &M::AllowHTMLTags, &M::SetAllowHTMLTags).Default(false);
    P.Bool("AutoWidth", &M::AutoWidth, &M::SetAutoWidth).Default(false);
    if (all)
        P.Integer("BrushStyle", &TlvxView::BrushStyle, &TlvxView::SetBrushStyle).Stored(never());
    P.Float("CharSpacing", &M::CharSpacing, &M::SetCharSpacing).Stored(std::function<bool(const TObject *)>(
        [](const TObject *o) { return static_cast<const M *>(o)->CharSpacing() != 0; }));
    if (all)
        P.Bool("Clipped", &M::Clipped, &M::SetClipped).Default(true);
    P.Integer("Color", &TlvxView::Color, &TlvxView::SetColor).Stored(never());
    if (all) {
        P.String("DataField", &TlvxView::DataField, &TlvxView::SetDataField);
        P.Reference("DataSet", &TlvxView::DataSet, &TlvxView::SetDataSet);
        P.String("DataSetName", &TlvxView::DataSetName, &TlvxView::SetDataSetName);
    }
    P.Object("DisplayFormat", &M::DisplayFormat, &M::SetDisplayFormat)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const M *>(o)->Formats()->Count() == 1; }));
    P.Enum("Duplicates", TlvxDuplicateMergeInfo(), &M::Duplicates, &M::SetDuplicates).Default(dmShow);
    if (all) {
        P.String("ExpressionDelimiters", &M::ExpressionDelimiters, &M::SetExpressionDelimiters)
            .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
                return static_cast<const M *>(o)->ExpressionDelimiters() != QLatin1String("[,]");
            }));
        P.Reference("FlowTo", &M::FlowTo, &M::SetFlowTo);
    }
    // The kind of fill precedes the fill, so a reader has the right kind
    // when the fill's attributes arrive.
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxView::FillType, &TlvxView::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxView::Fill, &TlvxView::SetFill);
    P.Object("Font", &TlvxComponent::Font, &TlvxComponent::SetFont).Stored(&TlvxComponent::IsFontStored);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.Float("GapX", &M::GapX, &M::SetGapX).Stored(std::function<bool(const TObject *)>(
        [](const TObject *o) { return static_cast<const M *>(o)->GapX() != 2; }));
    P.Float("GapY", &M::GapY, &M::SetGapY).Stored(std::function<bool(const TObject *)>(
        [](const TObject *o) { return static_cast<const M *>(o)->GapY() != 1; }));
    P.Enum("HAlign", TlvxHAlignInfo(), &M::HAlign, &M::SetHAlign).Default(haLeft);
    P.Bool("HideZeros", &M::HideZeros, &M::SetHideZeros).Default(false);
    P.Object("Highlight", &M::Highlight, &M::SetHighlight)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            const TlvxHighlightCollection *h = static_cast<const M *>(o)->Highlights();
            return h->Count() == 1 && !h->Items(0)->Condition().trimmed().isEmpty();
        }));
    if (all)
        P.Float("LineSpacing", &M::LineSpacing, &M::SetLineSpacing).Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const M *>(o)->LineSpacing() != 2; }));
    P.Object("Memo", &M::Memo, &M::SetMemo);
    if (all)
        P.Float("ParagraphGap", &M::ParagraphGap, &M::SetParagraphGap)
            .Stored(std::function<bool(const TObject *)>(
                [](const TObject *o) { return static_cast<const M *>(o)->ParagraphGap() != 0; }));
    P.Bool("ParentFont", &TlvxComponent::ParentFont, &TlvxComponent::SetParentFont).Default(true);
    if (all)
        P.Object("Processing", &TlvxView::Processing, &TlvxView::SetProcessing);
    P.Integer("Rotation", &M::Rotation, &M::SetRotation).Default(0);
    P.Bool("RTLReading", &M::RTLReading, &M::SetRTLReading).Default(false);
    P.String("Style", &M::Style, &M::SetStyle);
    P.Bool("SuppressRepeated", &M::SuppressRepeated, &M::SetSuppressRepeated).Default(false);
    if (all) {
        P.Bool("Underlines", &M::Underlines, &M::SetUnderlines).Default(false);
        P.Enum("UnderlinesTextMode", TlvxUnderlinesTextModeInfo(), &M::UnderlinesTextMode, &M::SetUnderlinesTextMode)
            .Default(ulmNone);
        P.Bool("UseDefaultCharset", &M::UseDefaultCharset, &M::SetUseDefaultCharset).Default(false);
    }
    P.Enum("VAlign", TlvxVAlignInfo(), &M::VAlign, &M::SetVAlign).Default(vaTop);
    if (all)
        P.Bool("WordBreak", &M::WordBreak, &M::SetWordBreak).Default(false);
    P.Bool("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
    if (all)
        P.Bool("Wysiwyg", &M::Wysiwyg, &M::SetWysiwyg).Default(true);
}

} // namespace

TlvxMemoView::TlvxMemoView(TComponent *AOwner) : TlvxCustomMemoView(AOwner)
{
    SetParentFont(true);
}

void TlvxMemoView::Publish(TPublisher<TlvxMemoView> &P)
{
    publishMemo(P, false);
}

QString TlvxMemoView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obText"));
}

void TlvxSysMemoView::Publish(TPublisher<TlvxSysMemoView> &P)
{
    publishMemo(P, true);
}

QString TlvxSysMemoView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obSysText"));
}
