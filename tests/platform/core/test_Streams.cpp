/*
 * Checks the TStream types (memory, file and string streams) through their common interface. It
 * covers seeking from each origin, and how a short Read differs from a ReadBuffer that throws.
 * Error messages and exception class names are checked too. Copying follows the count rules of
 * CopyFrom, and a memory stream round-trips through a file. The last test checks that the size of
 * text is counted in UTF-8 bytes.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

TEST(Streams, SeekOriginsOnMemoryAndFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("seek.bin");
    // The same cases run on a memory stream and a file stream, so both must agree on every seek
    // and error.
    std::unique_ptr<TStream> streams[] = {std::make_unique<TMemoryStream>(),
                                          std::make_unique<TFileStream>(path, fmCreate)};
    for (auto &s : streams) {
        s->WriteBuffer(QByteArray("0123456789"));
        struct Case {
            qint64 offset;
            int origin;
            qint64 position;
            char next;
        };
        // Each read moves on one byte. Seek to 2 reads '2', leaving position 3. Adding 3 gives 6
        // and reads '6', leaving 7. End minus 1 gives 9 and reads '9', leaving 10. Then 10 minus 5
        // gives 5.
        const Case cases[] = {
            {2, soFromBeginning, 2, '2'},
            {3, soFromCurrent, 6, '6'}, // after reading '2' the position was 3
            {-1, soFromEnd, 9, '9'},
            {-5, soFromCurrent, 5, '5'},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(s->Seek(c.offset, c.origin), c.position);
            char ch = 0;
            s->ReadBuffer(&ch, 1);
            EXPECT_EQ(ch, c.next);
        }
        EXPECT_EQ(s->Size(), 10);
        s->SetPosition(10);
        char ch;
        // At the end, Read returns the count it got, 0 here. ReadBuffer instead throws EReadError
        // with a fixed message.
        EXPECT_EQ(s->Read(&ch, 1), 0);
        try {
            s->ReadBuffer(&ch, 1);
            ADD_FAILURE();
        } catch (const EReadError &e) {
            EXPECT_EQ(e.Message(), "Erro de leitura do fluxo de dados");
        }
        // A 64-bit offset past 4 GiB is kept as given.
        const qint64 far = (qint64(1) << 32) + 7;
        // Seeking past the end is allowed, and the 64-bit position is not cut to 32 bits or
        // clamped to the size.
        EXPECT_EQ(s->Seek(far, soFromBeginning), far);
        // SetSize shrinks the data from 10 bytes to 4.
        s->SetSize(4);
        EXPECT_EQ(s->Size(), 4);
        // An origin outside the three known ones raises EStreamError.
        EXPECT_THROW(s->Seek(0, 3), EStreamError);
    }
}

TEST(Streams, MemoryWritePastEndFillsWithZeros)
{
    TMemoryStream s;
    s.SetPosition(3);
    s.WriteBuffer(QByteArray("x"));
    // Writing at position 3 of an empty stream fills the 3-byte gap with zero bytes, and growing
    // with SetSize zero-fills the same way.
    EXPECT_EQ(s.Bytes(), QByteArray("\0\0\0x", 4));
    s.SetSize(6);
    EXPECT_EQ(s.Bytes(), QByteArray("\0\0\0x\0\0", 6));
}

TEST(Streams, CopyFromZeroCopiesWholeSource)
{
    TStringStream source(QStringLiteral("abcdef"));
    source.SetPosition(4);
    TMemoryStream target;
    // A count of 0 copies the whole source from its start, whatever its position (4 here), and
    // returns 6.
    EXPECT_EQ(target.CopyFrom(&source, 0), 6);
    EXPECT_EQ(target.Bytes(), QByteArray("abcdef"));

    source.SetPosition(1);
    TMemoryStream part;
    // A nonzero count copies from the source's current position, so position 1 with count 3 gives
    // "bcd".
    EXPECT_EQ(part.CopyFrom(&source, 3), 3);
    EXPECT_EQ(part.Bytes(), QByteArray("bcd"));
    // The source now stands at 4 with 2 bytes left, so asking for 10 throws instead of copying
    // part.
    EXPECT_THROW(part.CopyFrom(&source, 10), EReadError);
}

TEST(Streams, FileErrorsCarryTheName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString path;
        unsigned mode;
        bool create;
    };
    // The rows are a missing file, a folder opened as a file, and a create inside folders that do
    // not exist.
    const Case cases[] = {
        {dir.filePath("missing.txt"), fmOpenRead, false},
        {dir.path(), fmOpenRead | fmShareDenyNone, false},
        {dir.filePath("no/such/dir/new.txt"), fmCreate, true},
    };
    for (const Case &c : cases) {
        try {
            TFileStream f(c.path, c.mode);
            ADD_FAILURE() << qPrintable(c.path);
        } catch (const EStreamError &e) {
            // The message starts with a fixed phrase and the quoted path, then must carry more
            // text after ". ", the reason for the failure.
            const QString head = (c.create ? "Não foi possível criar o arquivo \"" : "Não foi possível abrir o arquivo \"") + c.path + "\". ";
            EXPECT_TRUE(e.Message().startsWith(head)) << qPrintable(e.Message());
            EXPECT_GT(e.Message().size(), head.size());
            // The class name tells a failed create from a failed open.
            EXPECT_STREQ(e.ClassName(), c.create ? "EFCreateError" : "EFOpenError");
        }
    }
}

TEST(Streams, MemoryStreamFileRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mem.bin");
    TMemoryStream mem;
    // The zero and 0xFF bytes show that the data is kept as binary, not text.
    mem.WriteBuffer(QByteArray("\x00\x01\xFFzz", 5));
    mem.SaveToFile(path);
    {
        TFileStream f(path, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(f.Size(), 5);
    }
    TMemoryStream back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Bytes(), mem.Bytes());
    // LoadFromFile rewinds to 0, so the loaded data can be read at once.
    EXPECT_EQ(back.Position(), 0);
    {
        TFileStream f(path, fmOpenReadWrite);
        // A file opened with fmOpenReadWrite keeps its content, and writing at the end grows it
        // from 5 to 6 bytes.
        f.Seek(0, soFromEnd);
        f.WriteBuffer(QByteArray("!"));
    }
    back.LoadFromFile(path);
    EXPECT_EQ(back.Size(), 6);
    // A stream opened for reading only refuses writes with EWriteError.
    EXPECT_THROW(TFileStream(path, fmOpenRead).WriteBuffer(QByteArray("x")), EWriteError);
}

TEST(Streams, StringStreamText)
{
    TStringStream s(QStringLiteral("Olá"));
    // The size counts UTF-8 bytes: "Olá" takes 4 because "á" takes two bytes.
    EXPECT_EQ(s.Size(), 4);
    s.Seek(0, soFromEnd);
    s.WriteString(QStringLiteral(" mundo"));
    EXPECT_EQ(s.DataString(), QStringLiteral("Olá mundo"));
    s.SetPosition(0);
    // The count is in bytes, so 4 bytes read back the three characters.
    EXPECT_EQ(s.ReadString(4), QStringLiteral("Olá"));
}
