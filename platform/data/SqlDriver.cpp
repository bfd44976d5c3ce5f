/*
 * Default behaviour of the driver base classes, plus TPackedRows, which stores fetched rows back
 * to back in large blocks. A row is built with Begin, one Add per column and End at the tail of
 * the last block. End returns a start that packs the block index with the offset inside it, and
 * IsNull, Value and Unpack read back through that start.
 */
#include "platform/data/SqlDriver.h"
#include <cstring>

TSqlStatement::~TSqlStatement() = default;
TSqlConnection::~TSqlConnection() = default;

// Prepares and runs the text with nothing bound and no rows fetched; the statement is freed on
// return.
void TSqlConnection::ExecuteDirect(const QString &sql)
{
    auto st = Prepare(sql);
    st->Execute();
}

// Fetches into a plain row and then packs it; drivers may override this to pack straight from
// their own buffers.
bool TSqlStatement::FetchPacked(TPackedRows &rows)
{
    TSqlRow values;
    if (!Fetch(values))
        return false;
    rows.Append(values);
    return true;
}

// Reads the row and discards it.
bool TSqlStatement::Skip()
{
    TSqlRow values;
    return Fetch(values);
}

// ---------------------------------------------------------------- packing
// A row: one uint32 per column (the entry's distance from the row start),
// then the entries: a tag byte (the TSqlValue index), then 8 bytes for
// numbers, or a uint32 count and the bytes of a text (UTF-8) or a blob.

namespace {
// The tags equal the TSqlValue indices, so Add can switch on the variant's index.
enum : char { tagNull = 0, tagInt = 1, tagDouble = 2, tagText = 3, tagBlob = 4 };
}

// Makes room for n more bytes after the part-built row. Otherwise it takes a new block of
// max(minBlock, 2 × needed): a row needing 3 MiB with a 1 MiB minimum gets 6 MiB. Finished rows
// stay in the old blocks, so their starts remain valid.
void TPackedRows::Reserve(size_t n)
{
    if (!m_blocks.empty() && m_blockUsed + m_rowLength + n <= m_blockSize)
        return;
    // A new block; the part of the row built so far moves along.
    const size_t size = std::max(m_minBlock, 2 * (m_rowLength + n));
    std::unique_ptr<char[]> block(new char[size]);
    if (m_rowLength)
        std::memcpy(block.get(), m_blocks.back().get() + m_blockUsed, m_rowLength);
    m_blocks.push_back(std::move(block));
    m_blockSize = size;
    m_blockUsed = 0;
}

void TPackedRows::Begin(int columns)
{
    m_columns = columns;
    m_next = 0;
    m_rowLength = 0;
    // m_rowLength is set only after Reserve, so Reserve copies no bytes from a row that does not
    // exist yet.
    Reserve(size_t(columns) * sizeof(quint32));
    m_rowLength = size_t(columns) * sizeof(quint32);
}

// Opens the entry of the next column: one reservation for the tag and the
// payload; returns where the payload goes.
char *TPackedRows::Slot(char tag, size_t payload)
{
    Reserve(1 + payload);
    // Read after Reserve, because the row may just have moved to a new block.
    char *row = m_blocks.back().get() + m_blockUsed;
    const quint32 off = quint32(m_rowLength);
    // Offsets count from the row start; with 3 columns, the first entry sits at 12, right after
    // the table.
    std::memcpy(row + size_t(m_next++) * sizeof off, &off, sizeof off);
    char *p = row + m_rowLength;
    *p = tag;
    m_rowLength += 1 + payload;
    return p + 1;
}

void TPackedRows::AddNull() { Slot(tagNull, 0); }

void TPackedRows::AddInt(qint64 v) { std::memcpy(Slot(tagInt, sizeof v), &v, sizeof v); }

void TPackedRows::AddDouble(double v) { std::memcpy(Slot(tagDouble, sizeof v), &v, sizeof v); }

// The length goes first as a uint32, then the bytes; a size of 0 writes the length alone.
void TPackedRows::AddBytes(char tag, const void *data, int size)
{
    const quint32 n = quint32(size);
    char *p = Slot(tag, sizeof n + size_t(size));
    std::memcpy(p, &n, sizeof n);
    if (size)
        std::memcpy(p + sizeof n, data, size_t(size));
}

void TPackedRows::AddText(const char16_t *text, int length)
{
    const QByteArray utf8 = QStringView(text, length).toUtf8();
    AddUtf8(utf8.constData(), int(utf8.size()));
}

void TPackedRows::AddUtf8(const char *text, int bytes) { AddBytes(tagText, text, bytes); }

void TPackedRows::AddBlob(const void *data, int size) { AddBytes(tagBlob, data, size); }

void TPackedRows::Add(const TSqlValue &v)
{
    switch (v.index()) {
    case 1: AddInt(std::get<qint64>(v)); break;
    case 2: AddDouble(std::get<double>(v)); break;
    case 3: {
        const QString &s = std::get<QString>(v);
        AddText(reinterpret_cast<const char16_t *>(s.utf16()), int(s.size()));
        break;
    }
    case 4: {
        const QByteArray &b = std::get<QByteArray>(v);
        AddBlob(b.constData(), int(b.size()));
        break;
    }
    // The monostate (index 0) is stored as null.
    default: AddNull(); break;
    }
}

quint64 TPackedRows::End()
{
    // Columns never added are padded with nulls, so every row has a full offset table.
    while (m_next < m_columns)
        AddNull();
    // The block index goes in the high 32 bits and the offset in the low 32: the third block at
    // offset 4096 gives (2 << 32) | 4096.
    const quint64 start = (quint64(m_blocks.size() - 1) << 32) | quint64(m_blockUsed);
    m_blockUsed += m_rowLength;
    m_rowLength = 0;
    m_offsets.push_back(start);
    return start;
}

void TPackedRows::Clear()
{
    // Only the last block is kept, and m_blockSize still describes it; every earlier start becomes
    // invalid.
    if (m_blocks.size() > 1) {
        std::unique_ptr<char[]> last = std::move(m_blocks.back());
        m_blocks.clear();
        m_blocks.push_back(std::move(last));
    }
    m_blockUsed = m_rowLength = 0;
    m_offsets.clear();
    m_next = m_columns = 0;
}

quint64 TPackedRows::Append(const TSqlRow &row)
{
    Begin(int(row.size()));
    for (const TSqlValue &v : row)
        Add(v);
    return End();
}

bool TPackedRows::IsNull(quint64 start, int column) const
{
    const char *row = Row(start);
    quint32 off;
    std::memcpy(&off, row + size_t(column) * sizeof off, sizeof off);
    return row[off] == tagNull;
}

TSqlValue TPackedRows::Value(quint64 start, int column) const
{
    const char *row = Row(start);
    quint32 off;
    std::memcpy(&off, row + size_t(column) * sizeof off, sizeof off);
    const char *p = row + off + 1;
    switch (p[-1]) {
    case tagInt: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case tagDouble: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case tagText: {
        quint32 n;
        std::memcpy(&n, p, sizeof n);
        const char *text = p + sizeof n;
        // The per-column cache is compared by bytes, so equal text returns the kept QString, which
        // a copy only shares, instead of decoding it again.
        if (size_t(column) >= m_lastTexts.size())
            m_lastTexts.resize(size_t(column) + 1);
        TLastText &last = m_lastTexts[size_t(column)];
        if (last.Kept && last.Bytes.size() == n && std::memcmp(last.Bytes.data(), text, n) == 0)
            return last.Text;
        last.Bytes.assign(text, n);
        last.Text = QString::fromUtf8(text, qsizetype(n));
        last.Kept = true;
        return last.Text;
    }
    case tagBlob: {
        quint32 n;
        std::memcpy(&n, p, sizeof n);
        return QByteArray(p + sizeof n, qsizetype(n));
    }
    default:
        return TSqlValue();
    }
}

// Unpacks columns 0 to columns-1 into a fresh row, one Value call each.
TSqlRow TPackedRows::Unpack(quint64 start, int columns) const
{
    TSqlRow row;
    row.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i)
        row.push_back(Value(start, i));
    return row;
}
