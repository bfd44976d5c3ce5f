#include "report/export/GIF.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include <QHash>
#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr int kHashSize = 5003; // prime, a little above 4096 / 0.8
constexpr int kHashShift = 4;
constexpr int kInitBits = 9;    // minimum code size 8, plus one
constexpr int kMaxBits = 12;
constexpr int kMaxCodes = 1 << kMaxBits;
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr int kBlockSize = 254;

// The variable-length-code LZW of GIF. Codes are packed into bytes low bit
// first and the bytes into sub-blocks of at most 254 bytes.
class LzwEncoder {
public:
    explicit LzwEncoder(TStream *out) : m_out(out) {}

    void Encode(const QImage &image)
    {
        const int w = image.width(), h = image.height();
        int prefix = image.constScanLine(0)[0];
        ClearHash();
        Output(kClearCode);
        bool first = true;
        for (int y = 0; y < h; ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = first ? 1 : 0; x < w; ++x) {
                const int c = line[x];
                const int32_t key = (int32_t(c) << kMaxBits) + prefix;
                int i = (c << kHashShift) ^ prefix;
                if (m_hash[i] == key) {
                    prefix = m_codes[i];
                    continue;
                }
                if (m_hash[i] != -1) {
                    const int step = i == 0 ? 1 : kHashSize - i;
                    bool found = false;
                    do {
                        i -= step;
                        if (i < 0)
                            i += kHashSize;
                        found = m_hash[i] == key;
                    } while (!found && m_hash[i] > 0);
                    if (found) {
                        prefix = m_codes[i];
                        continue;
                    }
                }
                Output(prefix);
                if (m_freeCode < kMaxCodes) {
                    m_codes[i] = uint16_t(m_freeCode++);
                    m_hash[i] = key;
                } else {
                    // The table is full: start again from single pixels.
                    ClearHash();
                    m_freeCode = kFirstFree;
                    m_clearFlag = true;
                    Output(kClearCode);
                }
                prefix = c;
            }
            first = false;
        }
        Output(prefix);
        Output(kEndCode);
    }

private:
    void ClearHash() { m_hash.fill(-1); }

    void Output(int code)
    {
        m_acc &= (uint32_t(1) << m_bits) - 1;
        m_acc |= uint32_t(code) << m_bits;
        m_bits += m_width;
        while (m_bits >= 8) {
            PutByte(uint8_t(m_acc));
            m_acc >>= 8;
            m_bits -= 8;
        }
        if (m_freeCode > m_maxCode || m_clearFlag) {
            if (m_clearFlag) {
                m_width = kInitBits;
                m_maxCode = (1 << kInitBits) - 1;
                m_clearFlag = false;
            } else {
                ++m_width;
                m_maxCode = m_width == kMaxBits ? kMaxCodes : (1 << m_width) - 1;
            }
        }
        if (code == kEndCode) {
            while (m_bits > 0) {
                PutByte(uint8_t(m_acc));
                m_acc >>= 8;
                m_bits -= 8;
            }
            FlushBlock();
        }
    }

    void PutByte(uint8_t b)
    {
        m_block[m_blockCount++] = b;
        if (m_blockCount == kBlockSize)
            FlushBlock();
    }

    void FlushBlock()
    {
        if (m_blockCount == 0)
            return;
        const uint8_t n = uint8_t(m_blockCount);
        m_out->WriteBuffer(&n, 1);
        m_out->WriteBuffer(m_block.data(), n);
        m_blockCount = 0;
    }

    TStream *m_out;
    std::array<int32_t, kHashSize> m_hash{};
    std::array<uint16_t, kHashSize> m_codes{};
    uint32_t m_acc = 0;
    int m_bits = 0;
    int m_width = kInitBits;
    int m_maxCode = (1 << kInitBits) - 1;
    int m_freeCode = kFirstFree;
    bool m_clearFlag = false;
    std::array<uint8_t, kBlockSize> m_block{};
    int m_blockCount = 0;
};

// The picture as indices into at most 256 colours. A picture of no more
// colours keeps them all; otherwise the palette is a 6 x 6 x 6 colour cube
// plus the 40 colours used most beyond it, so the few colours a report is
// drawn in come out exact while the many shades of smoothed text edges go to
// the nearest entry.
QImage ToIndexed(const QImage &Source)
{
    constexpr int kCubeSteps = 6;
    constexpr int kCube = kCubeSteps * kCubeSteps * kCubeSteps;
    const QImage rgb = Source.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    QHash<QRgb, int> uses;
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            ++uses[line[x] | 0xFF000000u];
    }
    QList<QRgb> palette;
    QHash<QRgb, int> index; // colour -> palette entry, filled as colours are met
    if (uses.size() <= 256) {
        // In the order the pixels show them, so the same picture always
        // gives the same file.
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb c = line[x] | 0xFF000000u;
                if (!index.contains(c)) {
                    index.insert(c, int(palette.size()));
                    palette.append(c);
                }
            }
        }
    } else {
        const auto level = [](int c) { return (c * (kCubeSteps - 1) + 127) / 255; };
        for (int r = 0; r < kCubeSteps; ++r)
            for (int g = 0; g < kCubeSteps; ++g)
                for (int b = 0; b < kCubeSteps; ++b)
                    palette.append(qRgb(r * 51, g * 51, b * 51));
        std::vector<std::pair<int, QRgb>> byUse;
        byUse.reserve(size_t(uses.size()));
        for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
            const QRgb c = it.key();
            if (qRed(c) % 51 || qGreen(c) % 51 || qBlue(c) % 51)
                byUse.push_back({it.value(), c});
        }
        const size_t extras = std::min<size_t>(256 - kCube, byUse.size());
        std::partial_sort(byUse.begin(), byUse.begin() + qsizetype(extras), byUse.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
        for (size_t i = 0; i < extras; ++i)
            palette.append(byUse[i].second);
        for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
            const QRgb c = it.key();
            const int cube = (level(qRed(c)) * kCubeSteps + level(qGreen(c))) * kCubeSteps + level(qBlue(c));
            // The largest difference of a channel first, so no entry is
            // taken that is further off in one channel than the cube's.
            const auto distance = [c](QRgb p) {
                const int dr = std::abs(qRed(c) - qRed(p)), dg = std::abs(qGreen(c) - qGreen(p)),
                          db = std::abs(qBlue(c) - qBlue(p));
                return std::max({dr, dg, db}) * 0x40000 + dr * dr + dg * dg + db * db;
            };
            int best = cube, bestDistance = distance(palette[cube]);
            for (int i = kCube; i < palette.size() && bestDistance > 0; ++i)
                if (const int d = distance(palette[i]); d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            index.insert(c, best);
        }
    }
    QImage out(w, h, QImage::Format_Indexed8);
    out.setColorTable(palette);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *dest = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            dest[x] = uchar(index.value(line[x] | 0xFF000000u));
    }
    return out;
}

void Put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

void WriteGif89a(TStream *Stream, TBitmap *Bitmap)
{
    const QImage &source = Bitmap->Image();
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw EInvalidGraphic(QStringLiteral("Não é possível gravar uma imagem vazia como GIF"));
    if (source.width() > 0xFFFF || source.height() > 0xFFFF)
        throw EInvalidGraphic(QStringLiteral("Imagem grande demais para GIF (%1 x %2)").arg(source.width()).arg(source.height()));
    // Without dithering: a report's flat colours stay flat.
    const QImage image = ToIndexed(source);
    const int w = image.width(), h = image.height();

    QByteArray head;
    head.reserve(820);
    head.append("GIF89a");
    Put16(head, w);
    Put16(head, h);
    head.append(char(231)); // global table, 8-bit colour resolution, 256 entries
    head.append(char(0));   // background colour index
    head.append(char(0));   // pixel aspect ratio
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        head.append(char(qRed(c)));
        head.append(char(qGreen(c)));
        head.append(char(qBlue(c)));
    }
    // Graphic control extension: no disposal, no delay, no transparency.
    head.append("\x21\xF9\x04", 3);
    head.append(char(0));
    Put16(head, 0);
    head.append(char(0));
    head.append(char(0));
    // Comment extension naming the writer.
    const QByteArray comment("Lavrix");
    head.append("\x21\xFE", 2);
    head.append(char(comment.size()));
    head.append(comment);
    head.append(char(0));
    // Image descriptor: the whole screen, no local table, not interlaced.
    head.append(',');
    Put16(head, 0);
    Put16(head, 0);
    Put16(head, w);
    Put16(head, h);
    head.append(char(0));
    head.append(char(8)); // LZW minimum code size
    Stream->WriteBuffer(head);

    LzwEncoder(Stream).Encode(image);

    const char tail[2] = {0, ';'};
    Stream->WriteBuffer(tail, 2);
}
