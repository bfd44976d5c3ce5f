// Format: the printf-like language of the framework.
#include "platform/core/Exceptions.h"
#include "platform/core/FloatText.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include <algorithm>

TFormatArg TFormatArg::FromVariant(const Variant &v)
{
    switch (v.VarType()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        return TFormatArg(int(v.RawInt64()));
    case varInt64: return TFormatArg(static_cast<long long>(v.RawInt64()));
    case varUInt64:
        // Beyond the signed range only a float conversion shows it truly.
        if (v.RawUInt64() > uint64_t(INT64_MAX)) return TFormatArg(double(v.RawUInt64()));
        return TFormatArg(static_cast<long long>(v.RawUInt64()));
    case varSingle: case varDouble: case varCurrency: case varDate: return TFormatArg(v.ToDouble());
    case varBoolean: return TFormatArg(v.RawBool());
    case varUString: case varOleStr: return TFormatArg(v.RawString());
    case varString: return TFormatArg(v.RawString().left(255)); // a short string holds 255 characters
    // Any other variant type becomes the integer 0, so it prints as 0 under D and fails under S.
    default: return TFormatArg(0);
    }
}

QString Format(const QString &fmt, std::initializer_list<TFormatArg> args)
{
    return Format(fmt, args.begin(), int(args.size()), FormatSettings());
}

namespace {

[[noreturn]] void InvalidFormat(const QString &fmt)
{
    throw EConvertError(QStringLiteral("Formato '%1' inválido ou incompatível com o argumento").arg(fmt));
}

[[noreturn]] void ArgumentMissing(const QString &fmt)
{
    throw EConvertError(QStringLiteral("Falta o argumento do formato '%1'").arg(fmt));
}

bool IsIntegerArg(const TFormatArg &a)
{
    return a.kind() == TFormatArg::Integer || a.kind() == TFormatArg::Int64;
}

} // namespace

// Walks the format once, copying plain characters. Each spec has the form
// %[index:][-][width][.precision]type. Arguments are taken in order through next, which an index
// moves. A malformed spec, a kind that does not match its type, or too few arguments throws
// EConvertError.
QString Format(const QString &fmt, const TFormatArg *args, int count, const TFormatSettings &fs)
{
    QString out;
    int next = 0;
    const int n = int(fmt.size());
    auto takeArg = [&]() -> const TFormatArg & {
        if (next >= count) ArgumentMissing(fmt);
        return args[next++];
    };
    // A number, or "*" taking the next argument; -1 when absent.
    auto readNumber = [&](int &i) -> int {
        if (i < n && fmt[i] == QLatin1Char('*')) {
            ++i;
            const TFormatArg &a = takeArg();
            if (a.kind() != TFormatArg::Integer) InvalidFormat(fmt);
            // A '*' needs a 32-bit Integer argument; Int64 is rejected. The value is capped at
            // kMaxFormatWidth.
            return std::min(int(a.integer()), kMaxFormatWidth);
        }
        if (i >= n || !fmt[i].isDigit()) return -1;
        int v = 0;
        while (i < n && fmt[i].unicode() >= '0' && fmt[i].unicode() <= '9') {
            // Capping at each step keeps v from overflowing on long digit runs.
            v = std::min(v * 10 + (fmt[i].unicode() - '0'), kMaxFormatWidth);
            ++i;
        }
        return v;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = fmt[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        ++i;
        if (i >= n) InvalidFormat(fmt);
        // "%%" emits one percent sign and uses no argument.
        if (fmt[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        int number = readNumber(i);
        // A number followed by ':' is an argument index, and the specs after it continue from
        // there. For example, "%1:s %s" uses arguments 1 then 2, and "%:s" means index 0.
        if (i < n && fmt[i] == QLatin1Char(':')) {
            if (number < 0) number = 0;
            next = number;
            ++i;
            number = -1;
        }
        bool left = false;
        // The order is fixed: index, then '-', then width. "%-5d" pads on the right, but in "%5-d"
        // the '-' is read as the type and rejected.
        if (number < 0 && i < n && fmt[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = number >= 0 ? number : readNumber(i);
        int precision = -1;
        if (i < n && fmt[i] == QLatin1Char('.')) {
            ++i;
            precision = readNumber(i);
            // A '.' with no digits gives precision 0.
            if (precision < 0) precision = 0;
        }
        if (i >= n) InvalidFormat(fmt);
        const char16_t type = fmt[i].toUpper().unicode();
        const TFormatArg &a = takeArg();
        QString text;
        switch (type) {
        case 'D': case 'U': case 'X': {
            if (!IsIntegerArg(a)) InvalidFormat(fmt);
            const int64_t v = a.integer();
            const bool is32 = a.kind() == TFormatArg::Integer;
            bool neg = false;
            if (type == 'D') {
                neg = v < 0;
                // The magnitude is taken in uint64, so INT64_MIN prints as -9223372036854775808
                // without signed overflow.
                text = QString::number(neg ? uint64_t(0) - uint64_t(v) : uint64_t(v));
            } else {
                // A 32-bit Integer is reread as unsigned 32 bits, so -1 gives FFFFFFFF under %x
                // and 4294967295 under %u. An Int64 of -1 gives sixteen F digits.
                const uint64_t u = is32 ? uint64_t(uint32_t(int32_t(v))) : uint64_t(v);
                text = type == 'U' ? QString::number(u) : QString::number(u, 16).toUpper();
            }
            // Precision sets a minimum digit count, with zeros placed inside the sign: %.5d of -42
            // gives -00042.
            if (precision > text.size()) text.prepend(QString(precision - text.size(), QLatin1Char('0')));
            if (neg) text.prepend(QLatin1Char('-'));
            break;
        }
        case 'E': case 'F': case 'G': case 'N': case 'M': {
            if (a.kind() != TFormatArg::Extended && a.kind() != TFormatArg::Currency_) InvalidFormat(fmt);
            TFloatFormat ff;
            int prec, digits;
            switch (type) {
            // For E and G, precision counts significant digits (default 15). For F, N and M it
            // counts decimals (default 2, or CurrencyDecimals for M), with 18 significant digits.
            case 'E': ff = TFloatFormat::ffExponent; prec = precision < 0 ? 15 : precision; digits = 3; break;
            case 'G': ff = TFloatFormat::ffGeneral; prec = precision < 0 ? 15 : precision; digits = 0; break;
            case 'F': ff = TFloatFormat::ffFixed; prec = 18; digits = precision < 0 ? 2 : precision; break;
            case 'N': ff = TFloatFormat::ffNumber; prec = 18; digits = precision < 0 ? 2 : precision; break;
            default: ff = TFloatFormat::ffCurrency; prec = 18; digits = precision < 0 ? fs.CurrencyDecimals : precision; break;
            }
            text = a.kind() == TFormatArg::Currency_
                ? CurrencyArgText(Currency{a.integer()}, ff, prec, digits, fs)
                : FloatArgText(a.extended(), ff, prec, digits, fs);
            break;
        }
        case 'S':
            if (a.kind() != TFormatArg::String && a.kind() != TFormatArg::Char) InvalidFormat(fmt);
            text = a.string();
            // Precision truncates strings: %.3s of "abcdef" gives "abc".
            if (precision >= 0 && precision < text.size()) text.truncate(precision);
            break;
        case 'P':
            if (a.kind() != TFormatArg::Pointer) InvalidFormat(fmt);
            text = IntToHex(a.integer(), 16);
            break;
        default:
            InvalidFormat(fmt);
        }
        // Width pads with spaces, on the left unless '-' was given. Longer text is never cut.
        if (width > text.size()) {
            const QString pad(width - text.size(), QLatin1Char(' '));
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}
