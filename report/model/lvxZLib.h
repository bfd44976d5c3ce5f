#pragma once
// A thin wrapper over zlib for the report engine: a write-only deflating
// stream with a 64 KB output buffer, one-call inflate of a memory block and
// whole-stream compression. Only the zlib stream format is used.
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include <functional>
#include <memory>

QUIRAMOR_EXCEPTION(EZLibError, Exception)
QUIRAMOR_EXCEPTION(EZCompressionError, EZLibError)
QUIRAMOR_EXCEPTION(EZDecompressionError, EZLibError)

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

struct TZStreamState;

class TCustomZStream : public TStream {
public:
    explicit TCustomZStream(TStream *dest);
    ~TCustomZStream() override;

    // Called after every full output buffer written to the target.
    std::function<void()> OnProgress;

protected:
    TStream *m_dest;
    qint64 m_destPos;
    std::unique_ptr<TZStreamState> m_z;
    std::unique_ptr<char[]> m_buffer;
};

class TZCompressionStream : public TCustomZStream {
public:
    TZCompressionStream(TStream *dest, TZCompressionLevel level = zcDefault);
    // Finishes the zlib stream and writes its rest to the target.
    ~TZCompressionStream() override;

    qint64 Write(const void *buffer, qint64 count) override;
    // Always raises "Invalid ZStream operation!".
    qint64 Read(void *buffer, qint64 count) override;
    // Only Seek(0, soFromCurrent) is allowed: the input bytes consumed so far.
    qint64 Seek(qint64 offset, int origin) override;
    // (1 - output / input) * 100, 0 before any input.
    float CompressionRate() const;

private:
    void writeBuffer(qint64 count);
};

// Deflates blocks one after another, each into its own complete zlib
// stream, keeping one compressor between them: a writer of many small
// streams (a PDF's pages) would otherwise set up and free zlib's 256 KB of
// tables for each. At the compressing levels the bytes are those
// lvxCompressStream gives.
class TZBlockCompressor {
public:
    explicit TZBlockCompressor(TZCompressionLevel level = zcDefault);
    ~TZBlockCompressor();
    TZBlockCompressor(const TZBlockCompressor &) = delete;
    TZBlockCompressor &operator=(const TZBlockCompressor &) = delete;

    QByteArray Compress(const QByteArray &Data);
    // The same into Out, whose room is reused: a writer of many streams
    // keeps one buffer instead of fresh memory for each.
    void Compress(const QByteArray &Data, QByteArray &Out);

private:
    std::unique_ptr<TZStreamState> m_z;
};

// Inflates a complete zlib stream held in memory.
QByteArray lvxDecompressBuffer(const char *in, qint64 inSize, qint64 outEstimate = 0);
// Deflates the whole of source (from its start) into dest as one zlib stream.
void lvxCompressStream(TStream *source, TStream *dest, TZCompressionLevel level = zcDefault);
