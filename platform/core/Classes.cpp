/*
 * Implements the persistence base, the binary property filers, the owned-component tree and item
 * collections. TPersistent copies objects by double dispatch (Assign asks the source to AssignTo
 * the target) and builds dotted name paths by walking GetOwner. TWriter and TReader both answer
 * DefineProperties: the writer emits a name and a tagged little-endian value for each property
 * that has data, and the reader matches each stored name against the definitions and fails when
 * none claims it. TComponent keeps its owned components, a name index and a list of sibling
 * listeners in step, and tells two-way free-notification partners when it is destroyed.
 * TCollection owns items that insert themselves on construction and remove themselves on
 * destruction, and it batches Update calls with an update counter.
 */
#include "platform/core/Classes.h"
#include "platform/core/CodePages.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameKey.h"
#include "platform/core/Streams.h"
#include <QHash>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <algorithm>

namespace {
// Shared by Components and Items so that every out-of-range index raises the same EListError text.
[[noreturn]] void ListIndexError(int Index)
{
    throw EListError(ListIndexErrorText(Index));
}
} // namespace

// ---------------------------------------------------------------- TPersistent

QUIRAMOR_IMPLEMENT_CLASS(TPersistent)

void TPersistent::Assign(TPersistent *Source)
{
    // Double dispatch: the source decides how to copy itself into this. A null source goes
    // straight to the error, which names it "nil".
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent *Dest)
{
    // The base knows no conversion, so it hands the error back to Dest, which then names this
    // object as the source.
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent *Source) const
{
    const QString source = Source ? Source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Não é possível atribuir %1 a %2").arg(source, ClassName()));
}

QString TPersistent::GetNamePath() const
{
    // A path is built outward from this class name: each owner with a non-empty path is prefixed
    // with a dot, so an owner whose path is empty drops every level above it.
    QString result = ClassName();
    if (const TPersistent *owner = GetOwner()) {
        const QString path = owner->GetNamePath();
        if (!path.isEmpty())
            result = path + QLatin1Char('.') + result;
    }
    return result;
}

TPersistent *TPersistent::GetOwner() const
{
    return nullptr;
}

void TPersistent::DefineProperties(TFiler *) {}

TFiler::~TFiler() = default;

// ---------------------------------------------------------------- TWriter / TReader

namespace {
[[noreturn]] void InvalidValue()
{
    throw EReadError(InvalidPropertyValueText());
}

// The 80-bit extended format, built by hand so that it does not depend on
// what long double is on this machine: sign and 15-bit exponent, then a
// 64-bit mantissa with an explicit integer bit, little-endian.
void EncodeExtended(long double v, uchar out[10])
{
    // Zero stays all-zero bytes. Only the sign bit, added below, distinguishes -0.
    quint64 mantissa = 0;
    quint16 exponent = 0;
    const bool negative = std::signbit(v);
    if (std::isnan(v)) {
        exponent = 0x7FFF;
        // A NaN has the exponent all ones and a mantissa with more than the integer bit set.
        // Infinity below has the integer bit alone.
        mantissa = Q_UINT64_C(0xC000000000000000);
    } else if (std::isinf(v)) {
        exponent = 0x7FFF;
        mantissa = Q_UINT64_C(0x8000000000000000);
    } else if (v != 0) {
        int e = 0;
        // For example, v = 1.0 gives m = 0.5 and e = 1, so the mantissa is 2^63 (the integer bit)
        // and the biased exponent is 1 - 1 + 16383 = 16383.
        const long double m = std::frexp(std::fabs(v), &e); // [0.5, 1)
        // Scaling m in [0.5, 1) by 2^64 lands in [2^63, 2^64), so the explicit integer bit is
        // always set.
        mantissa = quint64(std::ldexp(m, 64));
        exponent = quint16(e - 1 + 16383);
    }
    if (negative)
        exponent |= 0x8000;
    qToLittleEndian(mantissa, out);
    qToLittleEndian(exponent, out + 8);
}

long double DecodeExtended(const uchar in[10])
{
    const quint64 mantissa = qFromLittleEndian<quint64>(in);
    const quint16 raw = qFromLittleEndian<quint16>(in + 8);
    const bool negative = raw & 0x8000;
    const int exponent = raw & 0x7FFF;
    long double v;
    if (exponent == 0x7FFF)
        v = (mantissa << 1) ? std::numeric_limits<long double>::quiet_NaN()
                            : std::numeric_limits<long double>::infinity();
    else if (exponent == 0 && mantissa == 0)
        v = 0;
    else
        v = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}
} // namespace

void TWriter::WriteProperties(TPersistent *Instance)
{
    // The object drives the walk: each DefineProperty or DefineBinaryProperty call it makes
    // appends one record.
    Instance->DefineProperties(this);
}

void TWriter::DefineProperty(const QString &Name, TReaderProc, TWriterProc WriteData, bool HasData)
{
    // Without data or a writer procedure, nothing is written, not even the name, so the reader
    // never sees the property.
    if (!HasData || !WriteData)
        return;
    WriteName(Name);
    WriteData(this);
}

void TWriter::DefineBinaryProperty(const QString &Name, TStreamProc, TStreamProc WriteData, bool HasData)
{
    if (!HasData || !WriteData)
        return;
    // The bytes are first written into memory because the 32-bit count must precede them in the
    // stream.
    TMemoryStream data;
    WriteData(&data);
    if (data.Size() > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("A propriedade %1 é grande demais").arg(Name));
    WriteName(Name);
    WriteValue(vaBinary);
    uchar size[4];
    qToLittleEndian(qint32(data.Size()), size);
    m_stream->WriteBuffer(size, 4);
    m_stream->WriteBuffer(data.Memory(), data.Size());
}

void TWriter::WriteValue(TValueType Value)
{
    const uchar tag = uchar(Value);
    m_stream->WriteBuffer(&tag, 1);
}

void TWriter::WriteName(const QString &Name)
{
    const QByteArray bytes = Name.toUtf8();
    // The length must fit the single length byte, and an empty name would read back as nothing.
    if (bytes.isEmpty() || bytes.size() > 255)
        throw EWriteError(QStringLiteral("Nome de propriedade inválido: %1").arg(Name));
    const uchar length = uchar(bytes.size());
    m_stream->WriteBuffer(&length, 1);
    m_stream->WriteBuffer(bytes);
}

void TWriter::WriteInteger(qint64 Value)
{
    uchar bytes[8];
    // Each value takes the smallest tag that holds it: 100 goes as vaInt8 with one byte, 200 as
    // vaInt16 with two bytes, 70000 as vaInt32, and 2^40 as vaInt64.
    if (Value >= -128 && Value <= 127) {
        WriteValue(vaInt8);
        bytes[0] = uchar(qint8(Value));
        m_stream->WriteBuffer(bytes, 1);
    } else if (Value >= -32768 && Value <= 32767) {
        WriteValue(vaInt16);
        qToLittleEndian(qint16(Value), bytes);
        m_stream->WriteBuffer(bytes, 2);
    } else if (Value >= std::numeric_limits<qint32>::min() && Value <= std::numeric_limits<qint32>::max()) {
        WriteValue(vaInt32);
        qToLittleEndian(qint32(Value), bytes);
        m_stream->WriteBuffer(bytes, 4);
    } else {
        WriteValue(vaInt64);
        qToLittleEndian(Value, bytes);
        m_stream->WriteBuffer(bytes, 8);
    }
}

void TWriter::WriteBoolean(bool Value)
{
    WriteValue(Value ? vaTrue : vaFalse);
}

void TWriter::WriteString(const QString &Value)
{
    const QByteArray utf8 = Value.toUtf8();
    // A non-ASCII character always needs more UTF-8 bytes than UTF-16 units, so equal sizes mean
    // pure ASCII. Such text is the same in code page 1252, which ReadString uses for vaString.
    if (utf8.size() <= 255 && utf8.size() == Value.size()) { // ASCII
        WriteValue(vaString);
        const uchar length = uchar(utf8.size());
        m_stream->WriteBuffer(&length, 1);
    } else {
        WriteValue(vaUTF8String);
        uchar length[4];
        qToLittleEndian(qint32(utf8.size()), length);
        m_stream->WriteBuffer(length, 4);
    }
    m_stream->WriteBuffer(utf8);
}

void TWriter::WriteFloat(long double Value)
{
    uchar bytes[10];
    EncodeExtended(Value, bytes);
    WriteValue(vaExtended);
    m_stream->WriteBuffer(bytes, 10);
}

void TWriter::WriteDouble(double Value)
{
    uchar bytes[8];
    qToLittleEndian(Value, bytes);
    WriteValue(vaDouble);
    m_stream->WriteBuffer(bytes, 8);
}

void TWriter::WriteIdent(const QString &Ident)
{
    const QByteArray bytes = Ident.toUtf8();
    // Unlike WriteName, an empty identifier is accepted; only the one-byte length limit is
    // enforced.
    if (bytes.size() > 255)
        throw EWriteError(QStringLiteral("Identificador inválido: %1").arg(Ident));
    WriteValue(vaIdent);
    const uchar length = uchar(bytes.size());
    m_stream->WriteBuffer(&length, 1);
    m_stream->WriteBuffer(bytes);
}

void TReader::ReadProperties(TPersistent *Instance)
{
    // Records run to the end of the stream, so the stream must hold only this object's properties
    // from its position on.
    while (m_stream->Position() < m_stream->Size()) {
        m_propName = ReadName();
        const QString name = m_propName;
        // The definition whose name matches clears m_propName while it reads, so a name that is
        // still set afterwards was defined by nobody.
        Instance->DefineProperties(this);
        if (!m_propName.isEmpty()) {
            // Cleared before throwing so that a reused reader does not start with a stale name.
            m_propName.clear();
            throw EReadError(PropertyMissingText(name));
        }
    }
}

void TReader::DefineProperty(const QString &Name, TReaderProc ReadData, TWriterProc, bool)
{
    // The name comparison ignores case. After the first match clears m_propName, later definitions
    // of the same name are passed over.
    if (!ReadData || m_propName.isEmpty() || Name.compare(m_propName, Qt::CaseInsensitive) != 0)
        return;
    m_propName.clear();
    ReadData(this);
}

void TReader::DefineBinaryProperty(const QString &Name, TStreamProc ReadData, TStreamProc, bool)
{
    if (!ReadData || m_propName.isEmpty() || Name.compare(m_propName, Qt::CaseInsensitive) != 0)
        return;
    m_propName.clear();
    if (ReadValue() != vaBinary)
        InvalidValue();
    const QByteArray size = ReadBytes(4);
    TMemoryStream data;
    // A negative or oversized count from damaged data is rejected by ReadBytes before anything is
    // allocated.
    data.WriteBuffer(ReadBytes(qFromLittleEndian<qint32>(size.constData())));
    // Rewound so that ReadData reads the copied bytes from the start.
    data.SetPosition(0);
    ReadData(&data);
}

QByteArray TReader::ReadBytes(qint64 Count)
{
    // A count from damaged data must not turn into a huge allocation.
    if (Count < 0 || Count > m_stream->Size() - m_stream->Position())
        throw EReadError(QStringLiteral("Erro de leitura do fluxo de dados"));
    QByteArray bytes(qsizetype(Count), Qt::Uninitialized);
    m_stream->ReadBuffer(bytes.data(), Count);
    return bytes;
}

QString TReader::ReadName()
{
    // ReadBytes(1) throws at the end of the stream, so at(0) always has a byte to read.
    const qint64 length = uchar(ReadBytes(1).at(0));
    return QString::fromUtf8(ReadBytes(length));
}

TValueType TReader::NextValue()
{
    const TValueType value = ReadValue();
    // Stepping back one byte requires a seekable stream. The tag is still range-checked by
    // ReadValue.
    m_stream->Seek(-1, soFromCurrent);
    return value;
}

TValueType TReader::ReadValue()
{
    const uchar tag = uchar(ReadBytes(1).at(0));
    // vaDouble is the last tag, so any larger byte cannot be a value of this format.
    if (tag > vaDouble)
        throw EReadError(QStringLiteral("Formato de fluxo de dados inválido"));
    return TValueType(tag);
}

qint64 TReader::ReadInteger()
{
    switch (ReadValue()) {
    case vaInt8:
        return qint8(ReadBytes(1).at(0));
    case vaInt16:
        return qFromLittleEndian<qint16>(ReadBytes(2).constData());
    case vaInt32:
        return qFromLittleEndian<qint32>(ReadBytes(4).constData());
    case vaInt64:
        return qFromLittleEndian<qint64>(ReadBytes(8).constData());
    default:
        // InvalidValue never returns, so no value is needed after the switch.
        InvalidValue();
    }
}

bool TReader::ReadBoolean()
{
    switch (ReadValue()) {
    case vaFalse:
        return false;
    case vaTrue:
        return true;
    default:
        InvalidValue();
    }
}

QString TReader::ReadString()
{
    switch (ReadValue()) {
    case vaString:
        // Both 8-bit string tags are decoded as code page 1252. Only vaUTF8String is decoded as
        // UTF-8.
        return CodePageToUnicode(ReadBytes(uchar(ReadBytes(1).at(0))), 1252);
    case vaLString:
        return CodePageToUnicode(ReadBytes(qFromLittleEndian<qint32>(ReadBytes(4).constData())), 1252);
    case vaUTF8String:
        return QString::fromUtf8(ReadBytes(qFromLittleEndian<qint32>(ReadBytes(4).constData())));
    case vaWString: {
        const qint64 chars = qFromLittleEndian<qint32>(ReadBytes(4).constData());
        // The count is in UTF-16 units, two bytes each. A negative count makes the byte count
        // negative, which ReadBytes rejects.
        const QByteArray bytes = ReadBytes(chars * 2);
        QString text(qsizetype(chars), Qt::Uninitialized);
        qFromLittleEndian<char16_t>(bytes.constData(), chars, text.data());
        return text;
    }
    default:
        InvalidValue();
    }
}

long double TReader::ReadFloat()
{
    // Only peeking here lets ReadInteger read the tag itself, so every integer width converts
    // through one path.
    switch (NextValue()) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        return static_cast<long double>(ReadInteger());
    default:
        break;
    }
    switch (ReadValue()) {
    case vaExtended:
        return DecodeExtended(reinterpret_cast<const uchar *>(ReadBytes(10).constData()));
    case vaDouble:
    case vaDate:
        return qFromLittleEndian<double>(ReadBytes(8).constData());
    case vaSingle:
        return qFromLittleEndian<float>(ReadBytes(4).constData());
    case vaCurrency:
        // Currency is stored as a 64-bit integer in ten-thousandths: a stored 12345 reads as
        // 1.2345.
        return static_cast<long double>(qFromLittleEndian<qint64>(ReadBytes(8).constData())) / 10000;
    default:
        InvalidValue();
    }
}

QString TReader::ReadIdent()
{
    switch (ReadValue()) {
    case vaIdent:
        // The four fixed tags come back as their spelled names, so callers that expect identifiers
        // such as True or nil need no special case.
        return QString::fromUtf8(ReadBytes(uchar(ReadBytes(1).at(0))));
    case vaFalse:
        return QStringLiteral("False");
    case vaTrue:
        return QStringLiteral("True");
    case vaNil:
        return QStringLiteral("nil");
    case vaNull:
        return QStringLiteral("Null");
    default:
        InvalidValue();
    }
}

void TReader::SkipValue()
{
    // Lists nest, so each element is skipped recursively, and the final ReadValue consumes the
    // terminating vaNull.
    auto skipList = [this] { // values up to the closing vaNull
        while (NextValue() != vaNull)
            SkipValue();
        ReadValue();
    };
    // The 32-bit count is read as signed. A negative value, or one doubled for vaWString, is
    // refused by ReadBytes.
    auto count32 = [this] { return qint64(qFromLittleEndian<qint32>(ReadBytes(4).constData())); };
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        break;
    case vaList:
        skipList();
        break;
    case vaInt8:
        ReadBytes(1);
        break;
    case vaInt16:
        ReadBytes(2);
        break;
    case vaInt32:
    case vaSingle:
        ReadBytes(4);
        break;
    case vaInt64:
    case vaDouble:
    case vaDate:
    case vaCurrency:
        ReadBytes(8);
        break;
    case vaExtended:
        ReadBytes(10);
        break;
    case vaString:
    case vaIdent:
        ReadBytes(uchar(ReadBytes(1).at(0)));
        break;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        ReadBytes(count32());
        break;
    case vaWString:
        ReadBytes(count32() * 2);
        break;
    case vaSet: // names up to an empty one
        // The loop stops at a zero length byte, which is the empty name that ends a set.
        while (const qint64 length = uchar(ReadBytes(1).at(0)))
            ReadBytes(length);
        break;
    case vaCollection: // items: an optional index, then properties up to vaNull
        while (NextValue() != vaNull) {
            const TValueType next = NextValue();
            // An item's optional leading index is only an integer of up to 32 bits. vaInt64 is not
            // taken as an index here.
            if (next == vaInt8 || next == vaInt16 || next == vaInt32)
                SkipValue();
            ReadValue(); // the item's vaList
            while (NextValue() != vaNull) {
                ReadName();
                SkipValue();
            }
            ReadValue();
        }
        ReadValue();
        break;
    }
}

// ---------------------------------------------------------------- TComponent

QUIRAMOR_IMPLEMENT_CLASS(TComponent)

void TComponent::Publish(TPublisher<TComponent> &P)
{
    // Writers put the name first on their own, so it is not stored here.
    P.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
    P.Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

// The check is ASCII only: "_a1" passes, while "1a", "a-b" and a name with an accented letter
// fail.
bool IsValidIdent(const QString &Ident)
{
    if (Ident.isEmpty())
        return false;
    auto letter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || c == QLatin1Char('_');
    };
    if (!letter(Ident.at(0)))
        return false;
    for (QChar c : Ident)
        if (!letter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

namespace {
// Takes the entry at Index out of List, moving the shorter side: components
// leave their owner from the front as often as from the back (a report's
// elements are freed in the order they were read).
void EraseAt(QList<TComponent *> &List, qsizetype Index)
{
    if (Index < List.size() / 2) {
        // Shifts the first Index entries one slot right over the removed one, so removeFirst drops
        // a duplicate and order is kept. Example: with 10 entries and Index 2, entries 0 and 1
        // move to slots 1 and 2.
        std::move_backward(List.begin(), List.begin() + Index, List.begin() + Index + 1);
        List.removeFirst();
    } else {
        List.removeAt(Index);
    }
}

// The position of Item, looked for at the end first, where it usually is.
qsizetype PositionOf(const QList<TComponent *> &List, const TComponent *Item)
{
    // Checking the last entry first makes removing the most recently inserted component
    // constant-time. Any other entry is found by a linear search.
    if (!List.isEmpty() && List.last() == Item)
        return List.size() - 1;
    return List.indexOf(const_cast<TComponent *>(Item));
}

TNameKey NameKey(const QString &Name)
{
    return TNameKey{Name};
}
} // namespace

// The owned components by name and, in component order, those that hear
// their siblings. A name may be held by more than one component (a subclass
// may let it); the first of them in component order is the one found.
struct TComponent::TOwnedIndex {
    // Kept in step with m_components by Insert, Remove and ChangeName. Only components with a
    // non-empty name are entered.
    QMultiHash<TNameKey, TComponent *> byName;
    QList<TComponent *> listeners;
};

// The components to tell when this one goes, in the order they asked. One
// that very many components refer to (a dataset every view uses) drops each
// of them without a search: past a few entries, each entry's position is
// kept, and a leaving entry leaves a hole that is closed later.
struct TComponent::TFreeNotifies {
    // Up to 16 entries the list is searched linearly. Adding a 17th builds the position map.
    static constexpr qsizetype Indexed = 16;
    QList<TComponent *> order; // nullptr where one left (only while indexed)
    QHash<TComponent *, qsizetype> at; // positions in order; empty below Indexed
    // The number of real entries, which is fewer than order's size while holes are present.
    qsizetype count = 0;

    bool isEmpty() const { return count == 0; }
    // An empty `at` means the unindexed mode, because settle clears the map whenever count drops
    // to zero.
    bool contains(TComponent *c) const { return at.isEmpty() ? order.contains(c) : at.contains(c); }
    void add(TComponent *c)
    {
        // Duplicates are ignored, so a pair of components registers each other at most once.
        if (contains(c))
            return;
        // Reindexing before the append means the new entry's position, order.size(), is already
        // valid in the fresh map.
        if (at.isEmpty() && order.size() >= Indexed)
            reindex();
        if (!at.isEmpty())
            at.insert(c, order.size());
        order.append(c);
        ++count;
    }
    void remove(TComponent *c)
    {
        if (at.isEmpty()) {
            if (order.removeOne(c))
                --count;
            return;
        }
        const auto it = at.constFind(c);
        if (it == at.cend())
            return;
        // A hole keeps every other stored position valid, so no entry has to be renumbered.
        order[*it] = nullptr;
        at.erase(it);
        --count;
        settle();
    }
    TComponent *takeLast()
    {
        // settle never leaves a hole at the end, so when count is above zero the entry taken is a
        // real component.
        TComponent *c = order.takeLast();
        if (!at.isEmpty())
            at.remove(c);
        --count;
        settle();
        return c;
    }

private:
    void reindex()
    {
        order.removeAll(nullptr);
        at.clear();
        for (qsizetype i = 0; i < order.size(); ++i)
            at.insert(order.at(i), i);
    }
    // No hole at the end, and not many more holes than entries.
    void settle()
    {
        while (!order.isEmpty() && !order.last())
            order.removeLast();
        if (count == 0) {
            order.clear();
            at.clear();
        } else if (order.size() > 2 * count + Indexed) {
            reindex();
        }
    }
};

TComponent::TComponent(TComponent *AOwner) : TComponent(AOwner, true) {}

TComponent::TComponent(TComponent *AOwner, bool HearsSiblings) : m_hearsSiblings(HearsSiblings)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // The whole subtree is marked first, so components that are told below can already see that
    // their partners are going.
    Destroying();
    while (m_freeNotifies && !m_freeNotifies->isEmpty()) {
        TComponent *other = m_freeNotifies->takeLast();
        // The partner drops this component before being told, so it will not later try to notify a
        // destroyed object.
        if (other->m_freeNotifies)
            other->m_freeNotifies->remove(this);
        other->Notification(this, opRemove);
    }
    // Owned components are freed only after partners have been told, so they still exist while the
    // partners' handlers run.
    DestroyComponents();
    // A component freed by its owner's DestroyComponents has already been detached, so this is
    // reached only when the component is freed directly.
    if (m_owner)
        m_owner->RemoveComponent(this);
    if (m_global)
        UnregisterGlobalComponent(this);
}

TComponent::TOwnedIndex &TComponent::Owned()
{
    // The index is created on first use, so a component that never owns anything or registers no
    // partner carries no hash.
    if (!m_owned)
        m_owned = std::make_unique<TOwnedIndex>();
    return *m_owned;
}

TComponent::TFreeNotifies &TComponent::FreeNotifies()
{
    if (!m_freeNotifies)
        m_freeNotifies = std::make_unique<TFreeNotifies>();
    return *m_freeNotifies;
}

static QList<TComponent *> &GlobalComponents()
{
    static QList<TComponent *> list;
    return list;
}

void RegisterGlobalComponent(TComponent *Component)
{
    // The m_global flag keeps a component from being listed twice, and lets the destructor skip
    // the search when it was never registered.
    if (!Component || Component->m_global)
        return;
    Component->m_global = true;
    GlobalComponents().append(Component);
}

void UnregisterGlobalComponent(TComponent *Component)
{
    if (!Component || !Component->m_global)
        return;
    Component->m_global = false;
    GlobalComponents().removeAll(Component);
}

TComponent *FindGlobalComponent(const QString &Name)
{
    if (Name.isEmpty())
        return nullptr;
    // A linear search without case: when names repeat, the component registered first wins.
    for (TComponent *c : GlobalComponents())
        if (c->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

TComponent *TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= m_components.size())
        ListIndexError(Index);
    return m_components.at(Index);
}

int TComponent::ComponentIndex() const
{
    return m_owner ? int(m_owner->m_components.indexOf(const_cast<TComponent *>(this))) : -1;
}

void TComponent::SetComponentIndex(int Value)
{
    if (!m_owner)
        return;
    QList<TComponent *> &list = m_owner->m_components;
    const int current = int(list.indexOf(this));
    if (current < 0)
        return;
    // Out-of-range targets are clamped instead of rejected: with 5 components, 9 becomes 4 and -3
    // becomes 0.
    Value = std::clamp(Value, 0, int(list.size()) - 1);
    if (Value == current)
        return;
    list.move(current, Value);
    if (m_hearsSiblings) {
        QList<TComponent *> &listeners = m_owner->Owned().listeners;
        // Rebuilding the list from m_components keeps the listeners in component order after a
        // move.
        listeners.clear();
        for (TComponent *c : list)
            if (c->m_hearsSiblings)
                listeners.append(c);
    }
}

TComponent *TComponent::FindComponent(const QString &AName) const
{
    if (AName.isEmpty() || !m_owned)
        return nullptr;
    TComponent *found = nullptr;
    qsizetype foundAt = -1;
    const auto range = m_owned->byName.equal_range(NameKey(AName));
    for (auto it = range.first; it != range.second; ++it) {
        // The first match is kept without any search. Component positions are looked up only when
        // a second component has the same name.
        if (!found) {
            found = *it;
            continue;
        }
        if (foundAt < 0)
            foundAt = m_components.indexOf(found);
        const qsizetype at = m_components.indexOf(*it);
        // Of several components with the same name, the one earliest in m_components wins. For
        // example, one at 1 beats another at 4, whatever the hash order.
        if (at < foundAt) {
            found = *it;
            foundAt = at;
        }
    }
    return found;
}

void TComponent::InsertComponent(TComponent *AComponent)
{
    if (AComponent->m_owner == this)
        return;
    // The name is checked against the new owner while the component still belongs to the old one,
    // so a clash leaves it where it was.
    ValidateRename(AComponent, QString(), AComponent->m_name);
    if (AComponent->m_owner)
        AComponent->m_owner->RemoveComponent(AComponent);
    Insert(AComponent);
    if (IsDesigning())
        AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent *AComponent)
{
    if (AComponent->m_owner != this)
        return;
    // Listeners are told while the component is still listed and indexed. Only after that is it
    // detached.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent *AComponent)
{
    // Creating the index here guarantees that Remove and ChangeName can use m_owned for every
    // owned component.
    TOwnedIndex &owned = Owned();
    m_components.append(AComponent);
    AComponent->m_owner = this;
    if (!AComponent->m_name.isEmpty())
        owned.byName.insert(NameKey(AComponent->m_name), AComponent);
    if (AComponent->m_hearsSiblings)
        owned.listeners.append(AComponent);
}

void TComponent::Remove(TComponent *AComponent)
{
    const qsizetype at = PositionOf(m_components, AComponent);
    // The owner link is cleared even when the component is not found in the list.
    AComponent->m_owner = nullptr;
    if (at < 0)
        return;
    EraseAt(m_components, at);
    if (!AComponent->m_name.isEmpty())
        m_owned->byName.remove(NameKey(AComponent->m_name), AComponent);
    if (AComponent->m_hearsSiblings) {
        const qsizetype listener = PositionOf(m_owned->listeners, AComponent);
        if (listener >= 0)
            EraseAt(m_owned->listeners, listener);
    }
}

void TComponent::DestroyComponents()
{
    while (!m_components.isEmpty()) {
        TComponent *last = m_components.last();
        // Detaching first leaves m_owner null, so the destructor does not go back through
        // RemoveComponent and send opRemove notifications a second time.
        Remove(last);
        delete last;
    }
}

void TComponent::Destroying()
{
    // The flag stops the recursion from repeating for a subtree that is already marked.
    if (m_state.Contains(csDestroying))
        return;
    m_state.Include(csDestroying);
    for (TComponent *c : m_components)
        c->Destroying();
}

void TComponent::SetName(const QString &NewName)
{
    if (m_name == NewName)
        return;
    // An empty name is always allowed and means unnamed. Any other name must pass IsValidIdent.
    if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw EComponentError(QStringLiteral("'%1' não é um nome de componente válido").arg(NewName));
    if (m_owner)
        m_owner->ValidateRename(this, m_name, NewName);
    else
        ValidateRename(nullptr, m_name, NewName);
    ChangeName(NewName);
}

void TComponent::ChangeName(const QString &NewName)
{
    if (m_owner) {
        // m_owned exists here because Insert created it when this component joined its owner.
        QMultiHash<TNameKey, TComponent *> &byName = m_owner->m_owned->byName;
        if (!m_name.isEmpty())
            byName.remove(NameKey(m_name), this);
        if (!NewName.isEmpty())
            byName.insert(NameKey(NewName), this);
    }
    m_name = NewName;
}

void TComponent::ValidateRename(TComponent *AComponent, const QString &CurName, const QString &NewName)
{
    // A change of case only, such as "Label1" to "LABEL1", skips the search. Otherwise it would
    // find the component itself.
    if (!AComponent || NewName.isEmpty() || CurName.compare(NewName, Qt::CaseInsensitive) == 0)
        return;
    TComponent *found = FindComponent(NewName);
    if (found && found != AComponent)
        throw EComponentError(QStringLiteral("Já existe um componente chamado %1").arg(NewName));
}

void TComponent::SetState(TComponentStateFlag Flag, bool On)
{
    if (On)
        m_state.Include(Flag);
    else
        m_state.Exclude(Flag);
}

void TComponent::SetDesigning(bool Value, bool SetChildren)
{
    SetState(csDesigning, Value);
    // Passing SetChildren false marks only this component. SetAncestor below always marks the
    // whole subtree.
    if (SetChildren)
        for (TComponent *c : m_components)
            c->SetDesigning(Value, true);
}

void TComponent::SetAncestor(bool Value)
{
    SetState(csAncestor, Value);
    for (TComponent *c : m_components)
        c->SetAncestor(Value);
}

void TComponent::SetInline(bool Value)
{
    SetState(csInline, Value);
}

void TComponent::SetSubComponent(bool Value)
{
    if (Value)
        m_style.Include(csSubComponent);
    else
        m_style.Exclude(csSubComponent);
}

void TComponent::AddFreeNotify(TComponent *AComponent)
{
    FreeNotifies().add(AComponent);
    // The flag stays set even after every partner is removed.
    m_state.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotify(TComponent *AComponent)
{
    if (m_freeNotifies)
        m_freeNotifies->remove(AComponent);
}

void TComponent::FreeNotification(TComponent *AComponent)
{
    // Always both ways, owner or not: siblings freed by their owner in
    // reverse order must still hear of each other.
    if (!AComponent || AComponent == this)
        return;
    AddFreeNotify(AComponent);
    AComponent->AddFreeNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent *AComponent)
{
    if (!AComponent)
        return;
    RemoveFreeNotify(AComponent);
    AComponent->RemoveFreeNotify(this);
}

void TComponent::Notification(TComponent *AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    if (!m_owned)
        return;
    // Handlers may add or remove components while we walk.
    const QList<TComponent *> &listeners = m_owned->listeners;
    for (qsizetype i = listeners.size() - 1; i >= 0; --i) {
        // A handler may have shrunk the list. The index is then reset, and the loop's decrement
        // restarts it at the new last entry.
        if (i >= listeners.size()) {
            i = listeners.size();
            continue;
        }
        listeners.at(i)->Notification(AComponent, Operation);
    }
}

void TComponent::GetChildren(const std::function<void(TComponent *)> &, TComponent *) const {}

TComponent *TComponent::GetChildOwner() const
{
    return nullptr;
}

void TComponent::Loaded()
{
    m_state.Exclude(csLoading);
}

QString TComponent::GetNamePath() const
{
    // Unlike the base class, only the name is returned, without the owner's path.
    return m_name;
}

TPersistent *TComponent::GetOwner() const
{
    return m_owner;
}

// ---------------------------------------------------------------- collections

QUIRAMOR_IMPLEMENT_CLASS(TCollectionItem)

TCollectionItem::TCollectionItem(TCollection *Collection)
{
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem()
{
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection *Value)
{
    if (m_collection == Value)
        return;
    // Leaving and joining go through the collections, so moving an item gives it a new ID in the
    // target collection.
    if (m_collection)
        m_collection->RemoveItem(this);
    if (Value)
        Value->InsertItem(this);
}

int TCollectionItem::Index() const
{
    return m_collection ? int(m_collection->m_items.indexOf(const_cast<TCollectionItem *>(this))) : -1;
}

void TCollectionItem::SetIndex(int Value)
{
    const int current = Index();
    // An item without a collection, or a move to its current index, is silently ignored. Only a
    // real move checks the range.
    if (current < 0 || current == Value)
        return;
    if (Value < 0 || Value >= m_collection->Count())
        ListIndexError(Value);
    m_collection->m_items.move(current, Value);
    // A move shifts other items, so every item is reported changed instead of just this one.
    Changed(true);
}

QString TCollectionItem::DisplayName() const
{
    return ClassName();
}

void TCollectionItem::SetDisplayName(const QString &)
{
    Changed(false);
}

QString TCollectionItem::GetNamePath() const
{
    if (!m_collection)
        return ClassName();
    // Example: the third item of a collection whose path is "Report1.Columns" gives
    // "Report1.Columns[2]".
    return QStringLiteral("%1[%2]").arg(m_collection->GetNamePath()).arg(Index());
}

TPersistent *TCollectionItem::GetOwner() const
{
    return m_collection;
}

void TCollectionItem::Changed(bool AllItems)
{
    // While updates are held, the change is not kept for later. The final EndUpdate reports all
    // items instead.
    if (m_collection && m_collection->m_updateCount == 0)
        m_collection->Update(AllItems ? nullptr : this);
}

QUIRAMOR_IMPLEMENT_CLASS(TCollection)

TCollection::TCollection(TClass ItemClass, TPersistent *AOwner) : m_itemClass(ItemClass), m_owner(AOwner)
{
    // This check makes the static_cast in Add valid for every class the collection creates.
    if (!ItemClass || !ItemClass->InheritsFrom(TCollectionItem::StaticClass()))
        RaiseInvalidCast();
}

TCollection::~TCollection()
{
    // No Update while the collection dies.
    m_updateCount = 1;
    while (!m_items.isEmpty())
        delete m_items.last();
}

TCollectionItem *TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= m_items.size())
        ListIndexError(Index);
    return m_items.at(Index);
}

void TCollection::SetItem(int Index, TCollectionItem *Value)
{
    Items(Index)->Assign(Value);
}

TCollectionItem *TCollection::Add()
{
    TObject *created = m_itemClass->Create(this);
    // The pointer is returned without a check that the new item joined this collection.
    return static_cast<TCollectionItem *>(created);
}

TCollectionItem *TCollection::Insert(int Index)
{
    // Unlike Items, Index may equal Count, which appends the item at the end.
    if (Index < 0 || Index > m_items.size())
        ListIndexError(Index);
    TCollectionItem *item = Add();
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index)
{
    TCollectionItem *item = Items(Index);
    // The deleting notice comes first. The item's destructor then sends cnExtracting through
    // RemoveItem.
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear()
{
    if (m_items.isEmpty())
        return;
    // Holding updates turns one Update per item into a single Update when the last item is gone.
    BeginUpdate();
    try {
        while (!m_items.isEmpty())
            delete m_items.last();
    } catch (...) {
        // The counter is restored on failure so that later Updates are not blocked forever.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem *TCollection::FindItemID(int ID) const
{
    for (TCollectionItem *item : m_items)
        if (item->m_id == ID)
            return item;
    return nullptr;
}

void TCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TCollection::EndUpdate()
{
    --m_updateCount;
    // The counter is not checked here, so calls must pair with BeginUpdate. It reaches zero only
    // at the outermost EndUpdate.
    Changed();
}

void TCollection::Changed()
{
    if (m_updateCount == 0)
        Update(nullptr);
}

void TCollection::Update(TCollectionItem *) {}

void TCollection::Notify(TCollectionItem *, TCollectionNotification) {}

void TCollection::InsertItem(TCollectionItem *Item)
{
    m_items.append(Item);
    Item->m_collection = this;
    // m_nextID only grows, so an ID is never reused: deleting item 1 of 0, 1, 2 makes the next
    // item 3.
    Item->m_id = m_nextID++;
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem *Item)
{
    Notify(Item, cnExtracting);
    // Notify runs while the item is still in the list and still points at this collection.
    m_items.removeOne(Item);
    Item->m_collection = nullptr;
    Changed();
}

void TCollection::Assign(TPersistent *Source)
{
    auto *source = dynamic_cast<TCollection *>(Source);
    if (!source) {
        // Any other source falls back to the double dispatch in TPersistent, which raises when the
        // source cannot convert itself.
        inherited::Assign(Source);
        return;
    }
    BeginUpdate();
    try {
        // Clear nests inside this update, so one Update is sent only after all items are copied.
        Clear();
        for (TCollectionItem *item : source->m_items)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TCollection::GetNamePath() const
{
    const TPersistent *owner = GetOwner();
    if (!owner)
        return ClassName();
    const QString path = owner->GetNamePath();
    if (path.isEmpty())
        return ClassName();
    // The collection names itself after the owner's published class property that points at it,
    // giving for example "Report1.Columns". Without such a property, the class name is used.
    for (const TPropInfo *p : GetPropList(owner->ClassType()))
        if (p->Kind() == tkClass && p->GetObject(owner) == this)
            return path + QLatin1Char('.') + p->Name();
    return ClassName();
}
