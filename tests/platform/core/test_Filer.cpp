/*
 * Checks that properties an object declares in DefineProperties are written by TWriter and read
 * back by TReader, and that damaged input raises EReadError instead of reading past the end of the
 * data. TFlrData declares one binary property and one property built from typed values, and each
 * is stored only when its last argument is true. Written and ReadInto each wrap a stream around
 * one object for a single write pass or read pass. The tests cover, in turn, the exact byte
 * layout, round trips, malformed input, and SkipValue over each kind of value.
 */
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {
// Stores a picture-like blob and a few typed values outside its published
// properties.
class TFlrData : public TPersistent {
    QUIRAMOR_CLASS(TFlrData, TPersistent)
public:
    QByteArray blob;
    qint64 number = 0;
    QString text;
    long double measure = 0;
    bool flag = false;

    void DefineProperties(TFiler *Filer) override
    {
        // Data is stored only while blob is non-empty; the read callback keeps whatever ReadRest
        // returns from the stream it is handed.
        Filer->DefineBinaryProperty(
            QStringLiteral("Data"), [this](TStream *s) { blob = s->ReadRest(); },
            [this](TStream *s) { s->WriteBuffer(blob); }, !blob.isEmpty());
        // Extra is stored only when number is non-zero, so text, measure or flag set alone with
        // number 0 are not written. The reads must run in the same order as the writes, because
        // the values carry no names.
        Filer->DefineProperty(
            QStringLiteral("Extra"),
            [this](TReader *r) {
                number = r->ReadInteger();
                text = r->ReadString();
                measure = r->ReadFloat();
                flag = r->ReadBoolean();
            },
            [this](TWriter *w) {
                w->WriteInteger(number);
                w->WriteString(text);
                w->WriteFloat(measure);
                w->WriteBoolean(flag);
            },
            number != 0);
    }
};

// Serializes just the properties of d, with nothing around them, so the first test can compare the
// result byte for byte.
QByteArray Written(TFlrData &d)
{
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteProperties(&d);
    return stream.Bytes();
}

// Any damaged or unknown record in bytes surfaces from here as an EReadError.
void ReadInto(TFlrData &d, const QByteArray &bytes)
{
    TStringStream stream(bytes);
    TReader reader(&stream);
    reader.ReadProperties(&d);
}
} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TFlrData)

TEST(Filer, BinaryPropertyRecordLayout)
{
    TFlrData d;
    d.blob = QByteArray("\x01\x02\x03", 3);
    // Only the Data record appears, because number is 0 and Extra's condition is false.
    EXPECT_EQ(Written(d).toHex(), QByteArray("0444617461" "0a" "03000000" "010203"));
    d.blob.clear();
    EXPECT_TRUE(Written(d).isEmpty()); // nothing to store, nothing written
}

TEST(Filer, RoundTripOfDefinedProperties)
{
    const struct {
        qint64 number;
        const char *text;
        long double measure;
    } cases[] = {
        {1, "", 0.0L},
        {-200, "abc", 1.5L},
        {70000, "ação", -3.25e-10L},
        {Q_INT64_C(1) << 40, "x", 123456789.125L},
    };
    for (const auto &c : cases) {
        TFlrData source;
        // 300 bytes is more than one byte can count, so a length that was cut short would fail the
        // blob comparison.
        source.blob = QByteArray(300, 'z');
        // Every case has a non-zero number, so Extra is always written; the integer ranges from 1
        // up to 2^40 and includes a negative value.
        source.number = c.number;
        source.text = QString::fromUtf8(c.text);
        source.measure = c.measure;
        source.flag = true;
        TFlrData copy;
        ReadInto(copy, Written(source));
        EXPECT_EQ(copy.blob, source.blob);
        EXPECT_EQ(copy.number, c.number);
        EXPECT_EQ(copy.text, source.text);
        // The exact comparison requires WriteFloat and ReadFloat to keep full long double
        // precision; the cast to double only prints the value when the check fails.
        EXPECT_EQ(copy.measure, c.measure) << double(c.measure);
        EXPECT_TRUE(copy.flag);
    }
}

TEST(Filer, DamagedDataRaisesInsteadOfReadingPastTheEnd)
{
    TFlrData d;
    d.blob = QByteArray("abcd");
    // good holds just the Data record for the four bytes; the first case drops its last byte.
    const QByteArray good = Written(d);
    // The texts reach the user when a stored document is damaged.
    const struct {
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {good.left(good.size() - 1), "Erro de leitura do fluxo de dados"},                      // short blob
        {QByteArray::fromHex("0444617461" "0a" "ffffff7f" "00"), "Erro de leitura do fluxo de dados"}, // huge count
        {QByteArray::fromHex("0444617461" "06"), "Valor de propriedade inválido"},              // not binary
        {QByteArray::fromHex("074d697373696e67" "02" "01"), "A propriedade Missing não existe"}, // undefined property
        {QByteArray::fromHex("0a45787472"), "Erro de leitura do fluxo de dados"},               // name cut short
        {QByteArray::fromHex("05457874726102" "01" "63"), "Formato de fluxo de dados inválido"}, // bad tag in values
    };
    for (const auto &c : cases) {
        TFlrData target;
        // If the read returns normally, a failure is recorded with the bytes in hex; any exception
        // other than EReadError escapes and fails the test.
        try {
            ReadInto(target, c.bytes);
            ADD_FAILURE() << c.bytes.toHex().constData();
        } catch (const EReadError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message)) << c.bytes.toHex().constData();
        }
    }
}

TEST(Filer, SkipsEveryValueKind)
{
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteInteger(5);
    writer.WriteInteger(-40000);
    writer.WriteInteger(Q_INT64_C(1) << 33);
    writer.WriteString(QStringLiteral("ação"));
    writer.WriteDouble(2.5);
    writer.WriteFloat(7);
    writer.WriteIdent(QStringLiteral("taCenter"));
    writer.WriteBoolean(false);
    // A list holding a set and a collection of one item with one property.
    stream.WriteBuffer(QByteArray::fromHex("01" "0b" "06667342" "6f6c64" "00" "0e" "01" "0341" "6263" "0207" "00" "00" "00"));
    writer.WriteInteger(99);
    stream.SetPosition(0);
    TReader reader(&stream);
    // The nine values are three integers, a string, a double, a float, an ident, a boolean and the
    // raw list. A SkipValue that takes too few or too many bytes misreads the trailing 99 or
    // leaves the position short of the end.
    for (int i = 0; i < 9; ++i)
        reader.SkipValue();
    EXPECT_EQ(reader.ReadInteger(), 99);
    EXPECT_EQ(stream.Position(), stream.Size());
}
