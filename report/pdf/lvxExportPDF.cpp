/*
 * Writes a report's pages as a PDF file. Start opens the output and writes the header; for each
 * page StartPage, ExportObject and FinishPage build the content stream in FOut; Finish then writes
 * the fonts, the page tree, the Info and Encrypt dictionaries, the outline, the links and the
 * cross-reference table. Each view is sent by its kind to a vector writer (lines, shapes, frames,
 * memo text, check boxes), to TEMFtoPDFExport in metafile mode, or drawn into a JPEG image object.
 * A page's content is deflated on a worker thread while the next page is built, so FOut must stay
 * unchanged until CompletePage has written it. Memo text layouts are kept in a cache chosen by
 * hash and checked against their whole input, and FPOH hands out object numbers and records each
 * object's offset.
 */
#include "report/pdf/lvxExportPDF.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxExportFilter.h"

#include "platform/core/CacheCheck.h"
#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TextHash.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxZLib.h"
#include "report/pdf/lvxCrypto.h"
#include "report/pdf/lvxEMFtoPDFExport.h"
#include "report/pdf/lvxExportHelpers.h"
#include "report/pdf/lvxExportPDFHelpers.h"
#include "report/pdf/lvxPDFSimulatedStyle.h"
#include "report/pdf/lvxPDFResources.h"
#include "report/pdf/lvxmd5.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxGraphicUtils.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxVectorCanvas.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <sched.h>

namespace {

// Waits by polling for up to two milliseconds: a page's deflating and the
// gap between pages are shorter than that, and a thread put to sleep costs
// a system call and an interrupt to wake, dear on a virtual machine.
template <typename Done>
bool SpinUntil(Done IsDone)
{
    // The clock is read only on every 64th round, so most rounds cost one IsDone check and a pause
    // hint; the limit can be overrun by at most 63 rounds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    for (unsigned i = 1;; ++i) {
        if (IsDone())
            return true;
#if defined(__x86_64__) || defined(__i386__)
        // Tells the processor this is a spin loop; on other architectures the loop spins without
        // the hint.
        __builtin_ia32_pause();
#endif
        if (i % 64 == 0 && std::chrono::steady_clock::now() > limit)
            return false;
    }
}

// Polling pays only while the other thread runs on a processor of its own:
// on a single one it takes the time the other needs to finish.
bool PollingPays()
{
    // The processors this process may run on, which can be fewer than the machine has; if the call
    // fails, the machine's own count decides.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set) > 1;
    return std::thread::hardware_concurrency() > 1;
}

} // namespace

// One worker thread for an export: deflates a page's content while the
// main thread goes on. Take waits for it. Either side wakes the other only
// when it has gone to sleep.
class TPageDeflater {
public:
    // m_poll is fixed for the deflater's whole life. m_thread is declared last, so the worker
    // starts only after every other member, including the mutex and the flags, has been
    // constructed.
    TPageDeflater() : m_compressor(zcFastest), m_poll(PollingPays()), m_thread([this] { Run(); }) {}
    ~TPageDeflater()
    {
        {
            // m_quit is set under the mutex, so a worker between its predicate check and its wait
            // cannot miss it. Run returns only when m_job is false, so a job still pending is
            // finished before the thread ends.
            std::lock_guard lock(m_mutex);
            m_quit.store(true, std::memory_order_release);
        }
        m_changed.notify_all();
        m_thread.join();
    }
    TPageDeflater(const TPageDeflater &) = delete;
    TPageDeflater &operator=(const TPageDeflater &) = delete;

    // Data must stay unchanged until Take or Wait.
    void Start(const QByteArray &Data)
    {
        // The worker is notified only when it has said, under the mutex, that it is asleep; a
        // worker that is still polling sees m_job through its acquire load. FinishPage calls
        // CompletePage before Start, so m_data is never replaced while a job runs.
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            // Only the address is kept: the worker reads the caller's buffer, FOut for pages,
            // until the job ends.
            m_data = &Data;
            m_error = nullptr;
            // Release order: a worker that acquires m_job as true also sees the new m_data and the
            // cleared m_error.
            m_job.store(true, std::memory_order_release);
            wake = m_workerAsleep;
        }
        if (wake)
            m_changed.notify_all();
    }
    // The deflated bytes; the worker's failure is raised here.
    const QByteArray &Take()
    {
        Wait();
        // std::exchange clears the stored failure before raising it, so a later Take for a new job
        // does not raise it again.
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return m_out;
    }
    void Wait()
    {
        // Seeing m_job false through an acquire load makes m_out and m_error, which the worker
        // wrote before its release store, visible here. After two milliseconds of polling, or
        // straight away on a single processor, the owner sleeps instead.
        if (m_poll && SpinUntil([this] { return !m_job.load(std::memory_order_acquire); }))
            return;
        std::unique_lock lock(m_mutex);
        // Set under the mutex before waiting. The worker reads this flag under the same mutex
        // after clearing m_job, so either the worker sees it and notifies, or the owner's
        // predicate already sees the job as done.
        m_ownerAsleep = true;
        m_changed.wait(lock, [this] { return !m_job.load(std::memory_order_relaxed); });
        m_ownerAsleep = false;
    }

private:
    void Run()
    {
        for (;;) {
            // Polling keeps the worker awake through the short gaps between pages. Whatever the
            // poll returns, the wait below checks its predicate under the mutex and returns at
            // once if it already holds.
            if (m_poll)
                SpinUntil([this] {
                    return m_job.load(std::memory_order_acquire) || m_quit.load(std::memory_order_acquire);
                });
            std::unique_lock lock(m_mutex);
            m_workerAsleep = true;
            m_changed.wait(lock, [this] {
                return m_quit.load(std::memory_order_relaxed) || m_job.load(std::memory_order_relaxed);
            });
            m_workerAsleep = false;
            // Woken without a job means m_quit was set, and the thread ends.
            if (!m_job.load(std::memory_order_relaxed))
                return;
            // Compression runs without holding the mutex, so Start and Wait on the owner's side
            // are not blocked by it.
            lock.unlock();
            std::exception_ptr error;
            // A failure is caught and handed to the owner, which raises it from Take; an exception
            // leaving a thread's function would end the program through std::terminate.
            try {
                m_compressor.Compress(*m_data, m_out);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            // Cleared only after m_error and m_out hold their final values, with release order, so
            // an owner that polls and sees false can read both.
            m_job.store(false, std::memory_order_release);
            const bool wake = m_ownerAsleep;
            lock.unlock();
            if (wake)
                m_changed.notify_all();
        }
    }

    // Created as zcFastest and reused for every page; only the worker thread calls it.
    TZBlockCompressor m_compressor;
    const bool m_poll;
    QByteArray m_out;
    const QByteArray *m_data = nullptr;
    std::exception_ptr m_error;
    std::atomic<bool> m_job{false};
    std::atomic<bool> m_quit{false};
    bool m_workerAsleep = false; // both under m_mutex
    bool m_ownerAsleep = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread; // last: started once the rest is made
};

QUIRAMOR_IMPLEMENT_CLASS(TlvxPDFExport)

namespace {

// Report coordinates are in pixels; 100 pixels are 75 points.
constexpr long double kPointsPerPixel = 0.75L;
// 72 points per inch and 25.4 millimetres per inch give about 2.8346 points per millimetre.
constexpr long double kPointsPerMM = 72.0L / 25.4L;

// Indexed by TPDFStandard and TPDFVersion values, so both lists must follow the order of their
// enumerations; the name functions and the parsers index them directly.
const char *const kStandardNames[] = {"None", "PDF/A-1a", "PDF/A-1b", "PDF/A-2a", "PDF/A-2b", "PDF/A-3a", "PDF/A-3b"};
const char *const kVersionNames[] = {"1.4", "1.5", "1.6", "1.7"};

// The padding of passwords of the standard security handler.
const quint8 kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                             0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                             0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The 16 raw bytes of the digest, not hex text.
QByteArray md5(const QByteArray &Bytes)
{
    quint8 digest[16];
    MD5Digest(Bytes.constData(), int(Bytes.size()), digest);
    return QByteArray(reinterpret_cast<const char *>(digest), 16);
}

// The output has the same length as Data. RC4 undoes itself, so one call both encrypts and
// decrypts.
QByteArray rc4(const QByteArray &Key, const QByteArray &Data)
{
    QByteArray out(Data.size(), Qt::Uninitialized);
    TlvxRC4 cipher;
    cipher.Start(Key.constData(), int(Key.size()));
    cipher.Crypt(Data.constData(), out.data(), int(Data.size()));
    return out;
}

// Twenty RC4 passes, pass i with every key byte XOR i.
QByteArray rc4Passes(const QByteArray &Key, QByteArray Data)
{
    // In pass 0 each key byte is XORed with 0, so Key itself is used; passes 1 to 19 use altered
    // copies, and each pass encrypts the previous pass's output.
    for (int i = 0; i <= 19; ++i) {
        QByteArray key = Key;
        for (char &b : key)
            b = char(quint8(b) ^ quint8(i));
        Data = rc4(key, Data);
    }
    return Data;
}

// An indirect reference: 12 gives "12 0 R". Every object here has generation 0.
QByteArray objRef(int Number)
{
    return QByteArray::number(Number) + " 0 R";
}

// The first line of object Number, e.g. "12 0 obj"; the caller writes the body and "endobj".
QByteArray objHeader(int Number)
{
    return QByteArray::number(Number) + " 0 obj";
}

QByteArray point(long double X, long double Y)
{
    // Two fixed decimals each, with trailing zeros kept: (1.5, 20) gives "1.50 20.00".
    return PdfF2(X) + ' ' + PdfF2(Y);
}

QByteArray rectText(long double X, long double Y, long double W, long double H)
{
    // Up to three decimals each, with trailing zeros dropped: the x, y, width and height operands
    // of a "re" rectangle.
    return PdfF3(X) + ' ' + PdfF3(Y) + ' ' + PdfF3(W) + ' ' + PdfF3(H);
}

// A frame's lines by side, in the drawing order of frames.
TlvxFrameLine *sideLine(TlvxFrame *Frame, TlvxFrameType Side)
{
    switch (Side) {
    case ftLeft: return Frame->LeftLine();
    case ftRight: return Frame->RightLine();
    case ftTop: return Frame->TopLine();
    case ftBottom: return Frame->BottomLine();
    }
    // Reached only for a value that is none of the four sides; such a value gets the left line.
    return Frame->LeftLine();
}

long double shadowOf(const TlvxFrame *Frame)
{
    // The shadow's width in pixels, or 0 when the frame has no shadow. Views shrink by this amount
    // so their shadow stays inside their bounds.
    return Frame->DropShadow() ? Frame->ShadowWidth() : 0;
}

// Appends operators and operands to a content stream: no temporary text
// per piece, numbers written straight into the buffer.
class TContent {
public:
    // Writes straight into the given buffer, usually FOut, and holds no buffer of its own, so its
    // pieces land in call order even when mixed with Out calls.
    explicit TContent(QByteArray &Out) : m_out(Out) {}
    TContent &operator<<(const char *Text)
    {
        PdfAppendBytes(m_out, Text, qsizetype(std::strlen(Text)));
        return *this;
    }
    TContent &operator<<(const QByteArray &Text)
    {
        PdfAppendBytes(m_out, Text);
        return *this;
    }
    TContent &operator<<(char Ch)
    {
        m_out.append(Ch);
        return *this;
    }
    TContent &F2(long double X)
    {
        // Two decimals, always written: 1.5 gives "1.50" and 0 gives "0.00".
        PdfAppendNumber(m_out, X, 2, false);
        return *this;
    }
    TContent &F3(long double X)
    {
        // Up to three decimals, with trailing zeros and a bare point dropped: 1.5 gives "1.5" and
        // 2.0 gives "2".
        PdfAppendNumber(m_out, X, 3, true);
        return *this;
    }
    TContent &Point(long double X, long double Y)
    {
        F2(X) << ' ';
        return F2(Y);
    }
    // Every operator line of the content stream ends in CR LF, like the lines Out writes.
    TContent &Ln() { return *this << "\r\n"; }

private:
    QByteArray &m_out;
};

// Like TContent, but gathers its pieces in a local buffer and appends them
// at once when it goes: a memo writes dozens of short pieces, and each
// append to the page's content costs more than the copy. Nothing else may
// write to Out while one lives.
class TContentRun {
public:
    explicit TContentRun(QByteArray &Out) : m_out(Out) {}
    // Flushing on destruction puts the gathered pieces into Out at that moment; anything appended
    // to Out while the run lives would land before them.
    ~TContentRun() { Flush(); }
    TContentRun(const TContentRun &) = delete;
    TContentRun &operator=(const TContentRun &) = delete;
    TContentRun &operator<<(const char *Text)
    {
        Put(Text, qsizetype(std::strlen(Text)));
        return *this;
    }
    TContentRun &operator<<(const QByteArray &Text)
    {
        Put(Text.constData(), Text.size());
        return *this;
    }
    TContentRun &operator<<(char Ch)
    {
        Put(&Ch, 1);
        return *this;
    }
    TContentRun &F2(long double X) { return Number(X, 2, false); }
    TContentRun &F3(long double X) { return Number(X, 3, true); }
    TContentRun &Point(long double X, long double Y)
    {
        F2(X) << ' ';
        return F2(Y);
    }
    TContentRun &Ln() { return *this << "\r\n"; }
    void Flush()
    {
        if (m_length > 0)
            PdfAppendBytes(m_out, m_buffer, m_length);
        m_length = 0;
    }

private:
    // The local buffer's size. A single number needs kPdfFastNumberRoom of it, and longer pieces
    // bypass it.
    static constexpr qsizetype kRoom = 256;
    void Put(const char *Data, qsizetype Length)
    {
        // A piece that does not fit flushes the buffer first, so bytes keep their order; a piece
        // longer than the whole buffer then goes straight to Out.
        if (m_length + Length > kRoom) {
            Flush();
            if (Length > kRoom) {
                PdfAppendBytes(m_out, Data, Length);
                return;
            }
        }
        std::memcpy(m_buffer + m_length, Data, size_t(Length));
        m_length += Length;
    }
    TContentRun &Number(long double X, int Decimals, bool Trim)
    {
        // TPdfNumberTexts::Write may copy a whole slot of kPdfFastNumberRoom bytes, whatever the
        // number's length, so that much room must be free.
        if (m_length + kPdfFastNumberRoom > kRoom)
            Flush();
        // This unit's own texts: kept per thread, found without a call.
        thread_local TPdfNumberTexts texts;
        // Writes the number's text at the end of the buffer and returns its length, or -1 where
        // the fast routine cannot settle the rounding.
        const int n = texts.Write(m_buffer + m_length, double(X), Decimals, Trim);
        if (n >= 0) {
            m_length += n;
        } else {
            // The buffered pieces go out first, so the number from the general routine follows
            // them in order.
            Flush();
            PdfAppendNumber(m_out, X, Decimals, Trim);
        }
        return *this;
    }

    QByteArray &m_out;
    char m_buffer[kRoom];
    qsizetype m_length = 0;
};

// Holds the text drawers' lock while a memo's text is written. That lock is
// one for every drawer and thread, so one memo's text is written at a time;
// a lock of this unit's own, always taken inside it, would add nothing.
class TMemoLocks {
public:
    // Lock in the constructor and Unlock in the destructor, so the drawer is released even if an
    // exception is thrown while the memo is written.
    explicit TMemoLocks(TlvxDrawText *Drawer) : m_drawer(Drawer) { m_drawer->Lock(); }
    ~TMemoLocks() { m_drawer->Unlock(); }
    TMemoLocks(const TMemoLocks &) = delete;
    TMemoLocks &operator=(const TMemoLocks &) = delete;

private:
    TlvxDrawText *m_drawer;
};

// One line of a memo's text as laid out and remapped: all of it but its
// place on the page.
struct TMemoLine {
    bool Blank = true;        // nothing drawn
    int Flag = 0;             // the drawer's line flag where the text wrapped
    long double Gap = 0;      // paragraph indent
    long double Width = 0;    // pixels
    qsizetype Chars = 0;
    QByteArray Glyphs;        // the glyph operators
    std::vector<TSlantTurn> Turns; // in Glyphs

    // Compared member by member, glyph bytes and turns included, when a kept text is checked
    // against a fresh layout.
    bool operator==(const TMemoLine &) const = default;
};

} // namespace

// Everything the layout and the remapping of a memo's text read, its lines
// too. The layout reads its inputs from here alone, and the kept texts
// compare it whole, so a value the layout reads cannot be left out of the
// key: a new input is a new member, which the comparison takes up itself.
struct TlvxPDFExport::TMemoLayoutInput {
    // The drawer and its settings, which the layout sets back from here;
    // its measuring canvas's other settings stay as made.
    TlvxDrawText *Drawer = nullptr;
    // The drawer's three switches; LayMemoText sets them on the drawer from these values before
    // each layout.
    bool MonoFont = false, DefaultCharset = false, OldLineHeight = false;
    // The memo's font, from which the layout makes its own.
    struct TFontInput {
        QString Name;
        int Height = 0, PixelsPerInch = 96, Orientation = 0;
        TFontPitch Pitch = fpDefault;
        TFontStyles Style;
        TColor Color = 0;
        TFontCharset Charset = 0;

        bool operator==(const TFontInput &) const = default;
    } Font;
    // In pixels, as the memo gives them; Width already has the shadow taken off.
    long double Width = 0, GapX = 0, ParagraphGap = 0, CharSpacing = 0, LineSpacing = 0;
    int BoxWidth = 0;
    TlvxHAlign HAlign = haLeft;
    bool FirstParaBreak = false, WordWrap = false, Tags = false, RTL = false, WordBreak = false, Clipped = false,
         Wysiwyg = false, PDFA = false;
    // The memo's source lines before wrapping. The vector is reused from memo to memo, so its
    // strings keep their buffers.
    std::vector<QString> Lines;

    // The comparison is defaulted, so a new member joins it without further code; to reach the
    // hash, though, the member must also be listed in Scalars.
    bool operator==(const TMemoLayoutInput &) const = default;

    // The members but the lines and the drawer, as one tuple for the hash:
    // an address would make the slots, and so the time, differ from run to
    // run (the comparison still takes the drawer).
    auto Scalars() const
    {
        // A member missing from this tuple only weakens the hash: texts that differ in it share a
        // slot, and operator== still tells them apart.
        return std::tie(MonoFont, DefaultCharset, OldLineHeight, Font.Name, Font.Height, Font.PixelsPerInch,
                        Font.Orientation, Font.Pitch, Font.Style, Font.Color, Font.Charset, Width, GapX, ParagraphGap,
                        CharSpacing, LineSpacing, BoxWidth, HAlign, FirstParaBreak, WordWrap, Tags, RTL, WordBreak,
                        Clipped, Wysiwyg, PDFA);
    }
};

// What starts each line's text object: the PDF font's resource name and size,
// the colour and the spacing. The head is made from this alone.
struct TlvxPDFExport::TMemoHeadInput {
    // Compared by address, so two PDF font objects make two different heads even when their names
    // match.
    const TlvxPDFFont *Font = nullptr;
    QByteArray Name;
    long double Size = 0, Spacing = 0;
    TColor Color = clNone;

    // MemoHead compares this with the input of the last head and builds a new head only when a
    // member differs.
    bool operator==(const TMemoHeadInput &) const = default;
};

namespace {
// A light mix: the lines' hash that follows spreads the bits.
void mixHash(size_t &H, uint64_t W) { H = size_t(uint64_t(H) * 0x100000001B3ull ^ W); }
// A font's name by its length and first letter: the few names of a report
// are told apart, and the comparison reads the whole name.
void mixHash(size_t &H, const QString &V)
{
    // The length goes in the upper bits and the first UTF-16 unit in the lowest 16, so "Abc" and
    // "Axy" mix alike and only operator== tells them apart.
    mixHash(H, uint64_t(V.size()) << 16 | (V.isEmpty() ? 0u : V.front().unicode()));
}
// The style set, by its bit mask.
void mixHash(size_t &H, const TFontStyles &V) { mixHash(H, V.Bits()); }
// Through a double: two values that meet there only share a slot.
void mixHash(size_t &H, long double V)
{
    // A long double has no fixed 64-bit pattern, so the 64 bits of its double are mixed.
    const double d = double(V);
    uint64_t w;
    std::memcpy(&w, &d, sizeof w);
    mixHash(H, w);
}
template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
void mixHash(size_t &H, T V)
{
    // Integers, enums and bools are widened to 64 bits; a negative value mixes as its
    // two's-complement bits.
    mixHash(H, uint64_t(V));
}

// The members but the lines, which the caller hashes as far as it keeps them.
size_t hashMemoInput(const auto &Scalars)
{
    // Starts at 0 and folds in each member in tuple order, so equal members in the same order
    // always give the same hash.
    size_t h = 0;
    // A comma fold that calls mixHash on each element from left to right.
    std::apply([&h](const auto &...V) { (mixHash(h, V), ...); }, Scalars);
    return h;
}
} // namespace

// A memo's text as laid out and remapped, with what it was made from.
struct TlvxPDFExport::TMemoText {
    // Held apart, so that a text laid out anew takes the input over by a
    // pointer's swap.
    std::unique_ptr<TMemoLayoutInput> Input = std::make_unique<TMemoLayoutInput>();
    // False while a layout into this text is running, and if it fails. Only a filled slot is taken
    // as a kept text, and the scratch is never marked filled.
    bool Filled = false;
    QByteArray Head; // what starts each line's text object: font, colour, spacing
    // The PDF font and its size; a font that simulates bold or italic is set
    // up again for each use, as those follow its use.
    TlvxPDFFont *Font = nullptr;
    long double FontSize = 0;
    bool Simulated = false;
    // The drawer's line height in pixels; it places each line and the underline rules.
    long double LineHeight = 0;
    // True when the drawer returned a different number of lines than the source has. Paragraph
    // gaps and justification then follow the drawer's line flags.
    bool Wrapped = false;
    // The number of lines after wrapping, which is how far Lines is read.
    int Count = 0;
    std::vector<TMemoLine> Lines; // Count of them; the rest keep their room
};

// Report pages repeat their texts (a column's few values, a caption, a long
// note on every row): a text laid out and remapped once is taken from here
// after. A text has one slot, chosen by its hash, and the next text on the
// slot reuses its room: the memory stays the same however many texts a
// report has. A text takes a slot only when it comes a second time, so
// that the texts of one row (a number, a name) do not push out those that
// repeat; until then it is laid out in the scratch.
struct TlvxPDFExport::TMemoTexts {
    // Both are powers of two: a text's slot is Hash & (kSlots - 1), and its seen entry is (Hash >>
    // 11) & (kSeen - 1).
    static constexpr size_t kSlots = 2048;
    static constexpr size_t kSeen = 8192;
    // A text with more characters than this, counting one per line break, is laid out in the
    // scratch every time and never kept.
    static constexpr qsizetype kMaxChars = 1024;
    // Made when a text first takes them: most slots of a report stay empty.
    std::vector<std::unique_ptr<TMemoText>> Slots{kSlots};
    std::vector<quint32> Seen = std::vector<quint32>(kSeen, 0); // a mark of each text's hash met last
    // Holds a text met for the first time or too long to keep; its Filled flag stays false.
    TMemoText Scratch;
    // The input of the memo at hand, filled in place so that its lines keep
    // their room; a text laid out anew takes it over.
    std::unique_ptr<TMemoLayoutInput> Next = std::make_unique<TMemoLayoutInput>();
    // What the layout reads instead of the memo: its font and lines, made
    // from the input.
    TFont Font;
    // Empty until the first layout, so the first comparison always builds Font.
    std::optional<TMemoLayoutInput::TFontInput> FontFrom; // what Font was made from
    TlvxWideStrings Source;
    // Where a kept text is laid out again to be checked.
    TMemoText Check;
    // The head made last and what it was made from.
    QByteArray Head;
    // Starts with a null font and an empty Head; MemoHead treats an empty Head as a miss.
    TMemoHeadInput HeadInput;

    // The slot for a text of hash Hash that is not kept, or the scratch.
    TMemoText &Place(size_t Hash)
    {
        // Indexed by other hash bits than the slot (bits 11 to 23 against 0 to 10), so texts that
        // share a slot usually have different seen entries.
        quint32 &seen = Seen[(Hash >> 11) & (kSeen - 1)];
        // The hash's upper 32 bits with the lowest bit set to 1, so a mark is never 0 and an
        // unused entry never matches.
        const quint32 mark = quint32(uint64_t(Hash) >> 32) | 1;
        // This hash left its mark here last time, so on the second sighting the text takes a slot,
        // created on first use. Example: a text finds another mark, writes its own and goes to the
        // scratch; next time it finds its own mark and is kept.
        if (seen == mark) {
            std::unique_ptr<TMemoText> &slot = Slots[Hash & (kSlots - 1)];
            if (!slot)
                slot = std::make_unique<TMemoText>();
            return *slot;
        }
        // First sighting, or another hash has overwritten the entry since: this hash is remembered
        // and the text is laid out in the scratch.
        seen = mark;
        return Scratch;
    }
};

// ---------------------------------------------------------------- enumerations

const TEnumInfo &TPDFStandardInfo()
{
    // Value names in the order of TPDFStandard, used when the property is stored and read back.
    static const TEnumInfo info(QStringLiteral("TPDFStandard"),
                                {"psNone", "psPDFA_1a", "psPDFA_1b", "psPDFA_2a", "psPDFA_2b", "psPDFA_3a", "psPDFA_3b"});
    return info;
}

const TEnumInfo &TPDFVersionInfo()
{
    static const TEnumInfo info(QStringLiteral("TPDFVersion"), {"pv14", "pv15", "pv16", "pv17"});
    return info;
}

const TEnumInfo &TlvxPDFEncBitInfo()
{
    // The last argument names the set type that the flags make up, for the ProtectionFlags
    // property.
    static const TEnumInfo info(QStringLiteral("TlvxPDFEncBit"), {"ePrint", "eModify", "eCopy", "eAnnot"},
                                QStringLiteral("TlvxPDFEncBits"));
    return info;
}

QString PDFStandardName(TPDFStandard Value)
{
    // Value indexes the name table directly, so it must be one of the declared standards.
    return QLatin1String(kStandardNames[Value]);
}

QString PDFVersionName(TPDFVersion Value)
{
    return QLatin1String(kVersionNames[Value]);
}

QString PDFStandardPart(TPDFStandard Value)
{
    // The PDF/A part number of each standard, in enumeration order; psNone has none.
    static const char *const parts[] = {"", "1", "1", "2", "2", "3", "3"};
    return QLatin1String(parts[Value]);
}

QString PDFStandardConformance(TPDFStandard Value)
{
    static const char *const conformance[] = {"", "A", "B", "A", "B", "A", "B"};
    return QLatin1String(conformance[Value]);
}

TPDFStandard ParsePDFStandard(const QString &Text)
{
    // An exact, case-sensitive match of the display name such as "PDF/A-2b"; any other text,
    // including the empty one, throws.
    for (int i = psNone; i <= psPDFA_3b; ++i)
        if (Text == QLatin1String(kStandardNames[i]))
            return TPDFStandard(i);
    throw Exception(QStringLiteral("Unknown/unsupported PDF standard: \"") + Text + QLatin1Char('"'));
}

TPDFVersion ParsePDFVersion(const QString &Text)
{
    // An exact match of the version text such as "1.7"; anything else throws.
    for (int i = pv14; i <= pv17; ++i)
        if (Text == QLatin1String(kVersionNames[i]))
            return TPDFVersion(i);
    throw Exception(QStringLiteral("Unknown/unsupported PDF version: \"") + Text + QLatin1Char('"'));
}

// ---------------------------------------------------------------- the filter

TlvxPDFExport::TlvxPDFExport(TComponent *AOwner)
    : TlvxBaseDialogExportFilter(AOwner), FPOH(std::make_unique<TPDFObjectsHelper>())
{
    SetFilterDesc(lvxGet(8707));
    SetDefaultExt(lvxGet(8708));
    FAuthor = QStringLiteral("Lavrix");
    FSubject = QStringLiteral("Lavrix PDF export");
    FCreator = QCoreApplication::applicationName();
    // All four permissions are granted by default; SetProtectionFlags also computes FEncBits from
    // them.
    SetProtectionFlags({ePrint, eModify, eCopy, eAnnot});
}

TlvxPDFExport::~TlvxPDFExport()
{
    // Waits out any page still being deflated before the buffers and the export's state are
    // released.
    ClearExportState();
}

void TlvxPDFExport::Publish(TPublisher<TlvxPDFExport> &P)
{
    using T = TlvxPDFExport;
    // Registers each stored property with its getter, its setter and its default value.
    P.Bool("Compressed", &T::Compressed, &T::SetCompressed).Default(true);
    P.Bool("EmbeddedFonts", &T::EmbeddedFonts, &T::SetEmbeddedFonts).Default(false);
    P.Bool("EmbedFontsIfProtected", &T::EmbedFontsIfProtected, &T::SetEmbedFontsIfProtected).Default(true);
    P.Bool("OpenAfterExport", &T::OpenAfterExport, &T::SetOpenAfterExport).Default(false);
    P.Bool("PrintOptimized", &T::PrintOptimized, &T::SetPrintOptimized).Default(false);
    P.Bool("Outline", &T::Outline, &T::SetOutline).Default(false);
    P.Bool("Background", &T::Background, &T::SetBackground).Default(false);
    P.Bool("HTMLTags", &T::HTMLTags, &T::SetHTMLTags).Default(true);
    P.Integer("Quality", &T::Quality, &T::SetQuality).Default(95);
    P.Bool("Transparency", &T::Transparency, &T::SetTransparency).Default(false);
    P.String("Title", &T::Title, &T::SetTitle);
    P.String("Author", &T::Author, &T::SetAuthor);
    P.String("Subject", &T::Subject, &T::SetSubject);
    P.String("Keywords", &T::Keywords, &T::SetKeywords);
    P.String("Creator", &T::Creator, &T::SetCreator);
    P.String("Producer", &T::Producer, &T::SetProducer);
    P.String("UserPassword", &T::UserPasswordText, &T::SetUserPasswordText);
    P.String("OwnerPassword", &T::OwnerPasswordText, &T::SetOwnerPasswordText);
    P.Set("ProtectionFlags", TlvxPDFEncBitInfo(), &T::ProtectionFlags, &T::SetProtectionFlags);
    P.Bool("HideToolbar", &T::HideToolbar, &T::SetHideToolbar).Default(false);
    P.Bool("HideMenubar", &T::HideMenubar, &T::SetHideMenubar).Default(false);
    P.Bool("HideWindowUI", &T::HideWindowUI, &T::SetHideWindowUI).Default(false);
    P.Bool("FitWindow", &T::FitWindow, &T::SetFitWindow).Default(false);
    P.Bool("CenterWindow", &T::CenterWindow, &T::SetCenterWindow).Default(false);
    P.Bool("PrintScaling", &T::PrintScaling, &T::SetPrintScaling).Default(false);
    // PdfA only selects PDF/A-2b or none through SetPDFStandard, so this property and PDFStandard
    // change together.
    P.Bool("PdfA", &T::PdfA, &T::SetPdfA).Default(false);
    P.Enum("PDFStandard", TPDFStandardInfo(), &T::PDFStandard, &T::SetPDFStandard).Default(psNone);
    P.Enum("PDFVersion", TPDFVersionInfo(), &T::PDFVersion, &T::SetPDFVersion).Default(pv17);
}

QString TlvxPDFExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("PDFexport"));
}

bool TlvxPDFExport::IsPDFA() const
{
    // Every standard except psNone is a PDF/A level.
    return FPDFStandard != psNone;
}

bool TlvxPDFExport::IsPDFA_1() const
{
    return FPDFStandard == psPDFA_1a || FPDFStandard == psPDFA_1b;
}

void TlvxPDFExport::SetPDFStandard(TPDFStandard Value)
{
    // A standard fixes the version (1.4 for PDF/A-1, 1.7 for the others), forces embedded fonts
    // and, for PDF/A-1, turns transparency off. Choosing psNone sets none of these back.
    FPDFStandard = Value;
    if (IsPDFA_1())
        FPDFVersion = pv14;
    else if (IsPDFA())
        FPDFVersion = pv17;
    if (IsPDFA())
        SetEmbeddedFonts(true);
    if (IsPDFA_1())
        FTransparency = false;
    // Keeps the PdfA property in step with the standard.
    FPdfA = IsPDFA();
}

void TlvxPDFExport::SetPDFVersion(TPDFVersion Value)
{
    // Ignored while a PDF/A standard is set, since SetPDFStandard already chose its version.
    if (!IsPDFA())
        FPDFVersion = Value;
}

void TlvxPDFExport::SetPdfA(bool Value)
{
    // Level B: level A asks for a tagged structure the pages do not carry.
    SetPDFStandard(Value ? psPDFA_2b : psNone);
}

void TlvxPDFExport::SetEmbeddedFonts(bool Value)
{
    // PDF/A forces embedding. FPOH gets the value too, because TextPieces and the font code read
    // it there.
    FEmbeddedFonts = IsPDFA() ? true : Value;
    FPOH->EmbeddedFonts = FEmbeddedFonts;
}

void TlvxPDFExport::SetTransparency(bool Value)
{
    // Under PDF/A-1 transparency stays off, whatever Value is.
    FTransparency = IsPDFA_1() ? false : Value;
}

void TlvxPDFExport::SetProtectionFlags(TlvxPDFEncBits Value)
{
    FProtectionFlags = Value;
    // The /P permission word: -64 plus 4 for print, 8 for modify, 16 for copy and 32 for annotate.
    // All four give -4; none gives -64.
    FEncBits = -64 + (Value.Contains(ePrint) ? 4 : 0) + (Value.Contains(eModify) ? 8 : 0)
               + (Value.Contains(eCopy) ? 16 : 0) + (Value.Contains(eAnnot) ? 32 : 0);
}

void TlvxPDFExport::ClearExportState()
{
    // Called first, so no worker is still reading FOut while it is cleared.
    AbandonPage();
    FDrawerParent = nullptr;
    FDrawer = nullptr;
    FDrawerGrandParent = nullptr;
    // Its pieces point at this export's fonts.
    FMemoTexts.reset();
    FPages.clear();
    FPagesRef.clear();
    FPOH->Clear();
    FLastPageFont = nullptr;
    FOut.clear();
    FAnnots.clear();
    FAnnotsRef.clear();
    FExportedPages.clear();
    // Zero means not yet written; Finish names these objects only after writing them.
    FMetaFileId = FColorProfileId = FIntentId = FAttachmentsNamesId = FAttachmentsListId = 0;
    // Resets ColorText's cache so no colour text carries over from an earlier export.
    FLastColor = clNone;
    FLastColorText.clear();
    FRectView = nullptr;
    FRectTextsReady = false;
}

// ---------------------------------------------------------------- writers

void TlvxPDFExport::PdfWrite(const QByteArray &Bytes)
{
    // Goes straight to the output stream, which Start wraps in FBuffered. The xref offsets count
    // these bytes.
    FOutStream->WriteBuffer(Bytes);
}

void TlvxPDFExport::PdfWriteLn(const QByteArray &Bytes)
{
    // Every line of the file's structure ends in CR LF.
    FOutStream->WriteBuffer(Bytes + "\r\n");
}

void TlvxPDFExport::PdfWriteLnW(const QString &Text)
{
    // Encoded in the system's ANSI code page, not UTF-8.
    PdfWriteLn(UnicodeToCodePage(Text, CP_ACP));
}

void TlvxPDFExport::PdfWriteW(const QString &Text)
{
    PdfWrite(UnicodeToCodePage(Text, CP_ACP));
}

void TlvxPDFExport::Out(const QByteArray &Line)
{
    // Appends to the page's content buffer, not to the file; FinishPage passes that buffer on.
    PdfAppendBytes(FOut, Line);
    PdfAppendBytes(FOut, "\r\n", 2);
}

void TlvxPDFExport::Out(const char *Line)
{
    PdfAppendBytes(FOut, Line, qsizetype(std::strlen(Line)));
    PdfAppendBytes(FOut, "\r\n", 2);
}

void TlvxPDFExport::WriteStream(const QByteArray &Data, bool OpenDictionary, bool Protect, bool Compress,
                                int ObjectNumber)
{
    // Uncompressed data is written as it is, and /Length is its own size.
    if (!Compress) {
        WriteStreamBytes(Data, OpenDictionary, Protect, false, ObjectNumber);
        return;
    }
    // Created on first use and reused, as is FZipped, whose buffer serves the next stream.
    if (!FCompressor)
        FCompressor = std::make_unique<TZBlockCompressor>(zcFastest);
    // Compresses into FZipped; the compressed bytes are the ones measured and encrypted.
    FCompressor->Compress(Data, FZipped);
    WriteStreamBytes(FZipped, OpenDictionary, Protect, true, ObjectNumber);
}

void TlvxPDFExport::WriteStreamBytes(const QByteArray &Bytes, bool OpenDictionary, bool Protect, bool Compressed,
                                     int ObjectNumber)
{
    const QByteArray *bytes = &Bytes;
    QByteArray dictionary;
    // With OpenDictionary false, the caller has already opened the dictionary and written its own
    // keys; this call adds /Length and /Filter and closes it.
    if (OpenDictionary)
        dictionary = "<<";
    // RC4 keeps the size, so the length before encryption is also the stored length.
    dictionary += "/Length " + QByteArray::number(bytes->size());
    if (Compressed)
        dictionary += "/Filter/FlateDecode";
    PdfWriteLn(dictionary + ">>");
    PdfWriteLn("stream");
    QByteArray encrypted;
    if (Protect) {
        // Each object is encrypted with its own key, which FPOH derives from the object number.
        encrypted = rc4(ObjectKey(ObjectNumber), *bytes);
        bytes = &encrypted;
    }
    PdfWrite(*bytes);
    // A line end before endstream, not counted in /Length.
    PdfWrite("\n");
    PdfWriteLn("endstream");
    PdfWriteLn("endobj");
}

// ---------------------------------------------------------------- security

QByteArray TlvxPDFExport::PadPassword(const QByteArray &Password)
{
    // At most 32 bytes of the password, followed by the first 32 - n bytes of the padding: an
    // empty password becomes the padding itself, and a 40-byte one is cut to 32.
    QByteArray out = Password.left(32);
    out.append(reinterpret_cast<const char *>(kPadding), 32 - out.size());
    return out;
}

void TlvxPDFExport::PrepareEncryption()
{
    // With no owner password, the user password is used in its place.
    if (FOwnerPassword.isEmpty())
        FOwnerPassword = FUserPassword;
    // The owner key is the MD5 of the padded owner password, hashed 50 more times. Its 16 bytes
    // then encrypt the padded user password in 20 RC4 passes, giving /O.
    QByteArray ownerKey = md5(PadPassword(FOwnerPassword));
    for (int i = 0; i < 50; ++i)
        ownerKey = md5(ownerKey);
    FOPass = rc4Passes(ownerKey, PadPassword(FUserPassword));

    // FFileID is hex text set by Start before this call; the same ID is written into the trailer.
    const QByteArray id = QByteArray::fromHex(FFileID);
    // The seed of the file key: the padded user password, /O, the permission word as four
    // little-endian bytes, then the file ID's 16 raw bytes.
    QByteArray seed = PadPassword(FUserPassword) + FOPass;
    // Byte i holds bits 8i to 8i+7 of the word, so -4 gives FC FF FF FF.
    for (int i = 0; i < 4; ++i)
        seed.append(char(quint32(FEncBits) >> (8 * i)));
    seed += id;
    // MD5 of the seed, then 50 more hashes of the 16 bytes: a 128-bit key, as the Encrypt
    // dictionary's /Length 128 states.
    FEncKey = md5(seed);
    for (int i = 0; i < 50; ++i)
        FEncKey = md5(FEncKey);
    // FPOH derives every object's key from this one, for strings and streams alike.
    FPOH->EncKey = FEncKey;

    // The MD5 of the padding and the file ID, encrypted in 20 passes with the file key; 16 zero
    // bytes then bring /U to 32 bytes.
    const QByteArray userSeed = md5(QByteArray(reinterpret_cast<const char *>(kPadding), 32) + id);
    FUPass = rc4Passes(FEncKey, userSeed) + QByteArray(16, '\0');
}

QByteArray TlvxPDFExport::ObjectKey(int ObjectNumber) const
{
    return FPOH->ObjectKey(ObjectNumber);
}

QByteArray TlvxPDFExport::EncryptString(const QByteArray &Bytes, int ObjectNumber) const
{
    return FPOH->EncryptBytes(Bytes, ObjectNumber);
}

QByteArray TlvxPDFExport::EscapeString(const QByteArray &Bytes)
{
    QByteArray out;
    // Leaves room for a few escapes; each escaped byte adds one byte.
    out.reserve(Bytes.size() + 8);
    for (const char ch : Bytes) {
        // Only line ends, parentheses and the backslash are escaped, so "a(b" becomes "a\(b".
        // Every other byte, encrypted ones included, stays raw inside the literal string.
        switch (ch) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        default: out += ch;
        }
    }
    return out;
}

QByteArray TlvxPDFExport::Utf16BEText(const QString &Text)
{
    // A big-endian byte-order mark, then each UTF-16 unit high byte first: "A" gives FE FF 00 41.
    // A character beyond the basic plane is written as its two surrogate units.
    QByteArray out("\xFE\xFF", 2);
    for (const QChar ch : Text) {
        out.append(char(ch.unicode() >> 8));
        out.append(char(ch.unicode() & 0xFF));
    }
    return out;
}

// A string the format wants in ASCII (font registry names), encrypted like
// every other string of a protected file.
QByteArray TlvxPDFExport::PdfAsciiString(const QByteArray &Text, int ObjectNumber) const
{
    // Unlike PdfString there is no UTF-16 step: the bytes go as given, encrypted with the key of
    // ObjectNumber when the file is protected.
    return '(' + EscapeString(FProtection ? EncryptString(Text, ObjectNumber) : Text) + ')';
}

QByteArray TlvxPDFExport::PdfString(const QString &Text, int ObjectNumber) const
{
    QByteArray bytes = Utf16BEText(Text);
    // Encrypted after the byte-order mark is added and before escaping, so the escapes apply to
    // the bytes a reader actually finds.
    if (FProtection)
        bytes = EncryptString(bytes, ObjectNumber);
    return '(' + EscapeString(bytes) + ')';
}

// ---------------------------------------------------------------- protocol

bool TlvxPDFExport::Start()
{
    // With neither a file name nor a stream there is nowhere to write, and the export does not
    // start.
    if (FName.isEmpty() && !FStream)
        return false;
    // Any password turns encryption on; a PDF/A standard then turns it off again and forces
    // embedded fonts.
    FProtection = !FOwnerPassword.isEmpty() || !FUserPassword.isEmpty();
    if (IsPDFA()) {
        FProtection = false;
        SetEmbeddedFonts(true);
    }
    FPOH->Protection = FProtection;

    FTransport = nullptr;
    // A stream supplied by the caller is written directly. Otherwise the export's transport, or a
    // default one set up from this export, opens a stream for FName.
    if (FStream) {
        FOutStream = FStream;
    } else {
        FTransport = IOTransport();
        if (!FTransport) {
            FTransport = DefaultIOTransport();
            FTransport->InitFromExport(this);
        }
        FOutStream = FTransport->GetStream(FName);
    }
    if (FOutStream) {
        // All output goes through the buffered wrapper until Finish flushes it and switches back
        // to the target stream.
        FBuffered = std::make_unique<TPDFBufferedStream>(FOutStream);
        FOutStream = FBuffered.get();
    }
    // Clears the state from any earlier run, so one export object can run more than once.
    ClearExportState();
    FPOH->OutStream = FOutStream;
    FPOH->Quality = FQuality;

    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // The file ID is the MD5 of a fresh GUID, so it changes on every run; PrepareEncryption needs
    // it and so comes after.
    FFileID = MD5HexDigest(guid.toLatin1());

    if (FProtection) {
        PrepareEncryption();
        // A protected file embeds fonts according to EmbedFontsIfProtected instead of
        // EmbeddedFonts.
        SetEmbeddedFonts(FEmbedFontsIfProtected);
    }
    // Outline entries and go-to links name report pages; with a page range
    // they are found among the exported ones.
    if (Report() && Report()->PreviewPages())
        lvxParsePageList(PageNumbers(), FExportedPages, Report()->PreviewPages()->Count());
    // The header's version is FPDFVersion, which a PDF/A standard may have fixed.
    PdfWriteLn("%PDF-" + PDFVersionName(FPDFVersion).toLatin1());
    PdfWriteLn(QByteArray("\x25\xE2\xE3\xCF\xD3", 5));
    FPOH->UpdateXRef(); // the page tree, written by Finish
    return true;
}

namespace {

// A page side in points: from the paper's millimetres when the page's pixels
// are those millimetres rounded (A4 is 595.28 x 841.89, not the 595.5 x
// 842.25 of its whole pixels), else from the pixels.
long double PageSidePoints(long double Pixels, long double PaperMM)
{
    // The paper side in pixels. If the page's pixels are within half a pixel of it, the page is
    // treated as that paper size.
    const long double exact = PaperMM * lvxMMToPixels;
    // A side of 210 mm gives 210 * 72 / 25.4 = 595.28 points; a side that matches no paper
    // converts its pixels at 0.75 points each.
    if (PaperMM > 0 && std::fabs(exact - Pixels) <= 0.5L)
        return PaperMM * kPointsPerMM;
    return Pixels * kPointsPerPixel;
}

} // namespace

void TlvxPDFExport::StartPage(TlvxReportPage *Page, int Index)
{
    // Writes the previous page, whose content may still be deflating, before FOut is reused below.
    CompletePage();
    FDrawerParent = nullptr;
    FDrawer = nullptr;
    FDrawerGrandParent = nullptr;
    // The list of images the page uses starts over for each page.
    FPOH->ClearUsedXObjects();
    FWidth = PageSidePoints(Page->Width(), Page->PaperWidth());
    FHeight = PageSidePoints(Page->Height(), Page->PaperHeight());
    // Kept for every page: the height places outline destinations, and the flag decides whether
    // the page background picture is drawn.
    FPages.push_back({FHeight, Page->BackPictureVisible()});
    FMarginLeft = Page->LeftMargin() * 0.05L;
    FMarginTop = Page->TopMargin() * 0.05L;
    FOut.resize(0); // keeps the buffer's room from the page before

    // Index counts from 0, so the second, fourth and later even-numbered pages are mirrored, with
    // their left and right margins swapped.
    const bool mirrored = Page->MirrorMargins() && Index % 2 == 1;
    const long double left = mirrored ? Page->RightMargin() : Page->LeftMargin();
    const long double right = mirrored ? Page->LeftMargin() : Page->RightMargin();
    // Millimetres to points; the +0.5 on the left and right edges moves both half a point to the
    // right.
    FPageRect.Left = left * kPointsPerMM + 0.5L;
    FPageRect.Top = FHeight - Page->TopMargin() * kPointsPerMM;
    FPageRect.Right = FWidth - right * kPointsPerMM + 0.5L;
    FPageRect.Bottom = Page->BottomMargin() * kPointsPerMM;

    // With Background on, the page colour fills and strokes the box inside the margins.
    if (FBackground && Page->Color() != clNone) {
        const QByteArray color = FrameLineColorText(Page->Color());
        const TlvxRect &r = FPageRect;
        Out("0.00 w");
        Out(color + " RG");
        Out(color + " rg");
        Out(point(r.Left, r.Bottom) + " m");
        Out(point(r.Right, r.Bottom) + " l");
        Out(point(r.Right, r.Top) + " l");
        Out(point(r.Left, r.Top) + " l");
        Out("B");
    }
    // The page frame is drawn before any view, so views are drawn over it.
    DrawFrame(Page->Frame(), FPageRect);
}

void TlvxPDFExport::ExportObject(TlvxComponent *Obj)
{
    // The class tables answer without the run-time type search.
    if (!Obj || !Obj->Is<TlvxView>())
        return;
    auto *view = static_cast<TlvxView *>(Obj);
    // A view is written when its visibility includes export, or when non-printable views are to be
    // exported and this view is not printable.
    if (view->Visibility().Contains(vsExport) || (ExportNotPrintable() && !view->Printable()))
        ExportView(view);
}

void TlvxPDFExport::FinishPage(TlvxReportPage *, int)
{
    // Writes the page before this one if it was still deflating, so at most one page waits at any
    // time.
    CompletePage();
    if (FCompressed) {
        if (!FDeflater)
            FDeflater = std::make_unique<TPageDeflater>();
        // The worker reads FOut until CompletePage takes the result. Nothing may write to FOut in
        // between, which is why StartPage and Finish call CompletePage first.
        FDeflater->Start(FOut);
        FPagePending = true;
        return;
    }
    // Uncompressed pages are written at once, as the stream of their own object.
    WritePageObjects(FOut, false);
}

void TlvxPDFExport::CompletePage()
{
    if (!FPagePending)
        return;
    FPagePending = false;
    // Take waits for the worker and raises its failure, if any; the page's objects are then
    // written from the deflated bytes.
    WritePageObjects(FDeflater->Take(), true);
}

void TlvxPDFExport::AbandonPage() noexcept
{
    if (!FPagePending)
        return;
    FPagePending = false;
    // Nothing of the page is written any more: a failure of its deflating
    // has no output left to spoil.
    FDeflater->Wait();
}

void TlvxPDFExport::WritePageObjects(const QByteArray &Content, bool Deflated)
{
    // Object numbers follow file order: first the content stream, then numbers for fonts not yet
    // numbered (Finish writes those fonts), then the page object.
    const int content = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(content));
    WriteStreamBytes(Content, true, FProtection, Deflated, content);
    // Emptied only after the bytes are written. When deflating, Content is the worker's buffer and
    // FOut is cleared for the next page.
    FOut.resize(0);

    for (int i = 0; i < FPOH->FontCount(); ++i) {
        TlvxPDFFont *font = FPOH->Font(i);
        // A font receives its number the first time a page is written after the font was used;
        // Finish writes its object once, under that number.
        if (!font->Saved) {
            font->Reference = FPOH->UpdateXRef();
            font->Saved = true;
        }
        // Beside a simple font, its embedded subset once a text needed it.
        if (font->Simple && !font->GlyphReference && !font->UsedAlphabet.empty())
            font->GlyphReference = FPOH->UpdateXRef();
    }

    const int page = FPOH->UpdateXRef();
    // The page's object number, kept for the page tree and for link and outline destinations.
    FPagesRef.append(QString::number(page));
    PdfWriteLn(objHeader(page));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /Page");
    // Object 1 is the page tree: Start reserves it and Finish writes it.
    PdfWriteLn("/Parent " + objRef(1));
    PdfWriteLn("/MediaBox [0 0 " + PdfF2(FWidth) + ' ' + PdfF2(FHeight) + " ]");
    // The annotations made while this page was built; WriteAnnots writes their objects later.
    if (!FAnnotsRef.isEmpty()) {
        PdfWriteLn("/Annots [");
        PdfWrite(FAnnotsRef);
        PdfWriteLn("]");
        FAnnotsRef.clear();
    }
    if (FTransparency)
        PdfWriteLn("/Group << /Type /Group /S /Transparency /CS /DeviceRGB >>");
    PdfWriteLn("/Resources <<");
    // Lists every font of the export so far, with the glyph subsets of simple fonts, not only the
    // fonts this page uses.
    QByteArray fonts = "/Font << ";
    for (int i = 0; i < FPOH->FontCount(); ++i) {
        const TlvxPDFFont *font = FPOH->Font(i);
        fonts += font->Name + ' ' + objRef(font->Reference) + ' ';
        if (font->Simple && font->GlyphReference)
            fonts += font->GlyphName + ' ' + objRef(font->GlyphReference) + ' ';
    }
    PdfWriteLn(fonts + ">>");
    // The images this page used, as its XObject dictionary.
    FPOH->OutUsedXObjects();
    PdfWriteLn("/ProcSet [/PDF /Text /ImageC ]");
    PdfWriteLn(">>");
    PdfWriteLn("/Contents " + objRef(content));
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
    // Images are shared only within a page.
    FPOH->ClearXObject();
}

QByteArray TlvxPDFExport::DateText() const
{
    uint16_t year, month, day, hour, minute, second, msec;
    // Splits the creation time into fields, then finds its offset from UTC in minutes; an invalid
    // local time counts as UTC.
    DecodeDateTime(FCreationDateTime, year, month, day, hour, minute, second, msec);
    // The offset of the local time from UT at the creation time.
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    const int offset = local.isValid() ? local.offsetFromUtc() / 60 : 0;
    const int magnitude = std::abs(offset);
    // Written as +hh'mm' or -hh'mm': an offset of -180 minutes gives "-03'00'".
    const QByteArray zone = QByteArray(offset < 0 ? "-" : "+")
                            + QByteArray::number(magnitude / 60).rightJustified(2, '0') + '\''
                            + QByteArray::number(magnitude % 60).rightJustified(2, '0') + '\'';
    // "D:", fourteen digits from year to second, then the zone.
    return "D:" + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), FCreationDateTime).toLatin1() + zone;
}

void TlvxPDFExport::Finish()
{
    // The last page's deflated content goes first, so the page's objects come before the fonts.
    CompletePage();
    // One timestamp, used by the Info dates and, through DateText, by the metadata.
    FCreationDateTime = Now();
    // Each font is written once, with every glyph any page used; its object number was assigned
    // page by page.
    for (int i = 0; i < FPOH->FontCount(); ++i)
        WriteFont(FPOH->Font(i));

    // Records the page tree's offset under the number Start reserved.
    FPOH->SetXRef(1);
    PdfWriteLn(objHeader(1));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /Pages");
    QByteArray kids = "/Kids [";
    // The pages in the order they were written.
    for (const QString &ref : std::as_const(FPagesRef))
        kids += ref.toLatin1() + " 0 R ";
    PdfWriteLn(kids + "]");
    PdfWriteLn("/Count " + QByteArray::number(FPagesRef.size()));
    PdfWriteLn(">>");
    PdfWriteLn("endobj");

    // The PDF/A objects are written here, so their numbers are known when the catalog refers to
    // them.
    if (IsPDFA()) {
        WriteEmbeddedFiles();
        WriteMetadata();
        WriteOutputIntent();
    }

    const int info = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(info));
    PdfWriteLn("<<");
    PdfWriteLn("/Title " + PdfString(FTitle, info));
    PdfWriteLn("/Author " + PdfString(FAuthor, info));
    PdfWriteLn("/Subject " + PdfString(FSubject, info));
    PdfWriteLn("/Keywords " + PdfString(FKeywords, info));
    PdfWriteLn("/Creator " + PdfString(FCreator, info));
    PdfWriteLn("/Producer " + PdfString(FProducer, info));
    const QByteArray date = DateText();
    // A protected file stores the dates as encrypted UTF-16 strings, like its other strings; an
    // unprotected file stores them as plain text.
    if (FProtection) {
        PdfWriteLn("/CreationDate " + PdfString(QString::fromLatin1(date), info));
        PdfWriteLn("/ModDate " + PdfString(QString::fromLatin1(date), info));
    } else {
        PdfWriteLn("/CreationDate (" + date + ")");
        PdfWriteLn("/ModDate (" + date + ")");
    }
    PdfWriteLn(">>");
    PdfWriteLn("endobj");

    int encrypt = 0;
    // RC4 with a 128-bit key (/V 2, /R 3); /O and /U come from PrepareEncryption and /P is the
    // permission word.
    if (FProtection) {
        encrypt = FPOH->UpdateXRef();
        PdfWriteLn(objHeader(encrypt));
        PdfWriteLn("<<");
        PdfWriteLn("/Filter /Standard");
        PdfWriteLn("/V 2");
        PdfWriteLn("/R 3");
        PdfWriteLn("/Length 128");
        PdfWriteLn("/P " + QByteArray::number(FEncBits));
        PdfWriteLn("/O (" + EscapeString(FOPass) + ")");
        PdfWriteLn("/U (" + EscapeString(FUPass) + ")");
        PdfWriteLn(">>");
        PdfWriteLn("endobj");
    }

    // Built after all pages so destinations can name them. It is 0 when there is no outline or no
    // item passes the page filter.
    const int outline = FOutline ? BuildOutline() : 0;
    // The annotation objects, whose numbers the pages already refer to.
    WriteAnnots();

    const int catalog = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(catalog));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /Catalog");
    PdfWriteLn("/Version /" + PDFVersionName(FPDFVersion).toLatin1());
    PdfWriteLn("/Pages " + objRef(1));
    PdfWriteLn(FOutline ? "/PageMode /UseOutlines" : "/PageMode /UseNone");
    // The outline is named only if one was written, but the page mode asks for outlines whenever
    // Outline is set.
    if (outline)
        PdfWriteLn("/Outlines " + objRef(outline));
    if (IsPDFA()) {
        PdfWriteLn("/Metadata " + objRef(FMetaFileId));
        // The attachment list and name tree exist only when files were embedded.
        if (FAttachmentsListId)
            PdfWriteLn("/AF " + objRef(FAttachmentsListId) + " /Names << /EmbeddedFiles "
                       + objRef(FAttachmentsNamesId) + " >>");
        PdfWriteLn("/OutputIntents [ " + objRef(FIntentId) + " ]");
    }
    PdfWriteLn("/ViewerPreferences <<");
    if (!FTitle.isEmpty())
        PdfWriteLn("/DisplayDocTitle true");
    if (FHideToolbar)
        PdfWriteLn("/HideToolbar true");
    if (FHideMenubar)
        PdfWriteLn("/HideMenubar true");
    if (FHideWindowUI)
        PdfWriteLn("/HideWindowUI true");
    if (FFitWindow)
        PdfWriteLn("/FitWindow true");
    if (FCenterWindow)
        PdfWriteLn("/CenterWindow true");
    // Written only when PrintScaling is off.
    if (!FPrintScaling)
        PdfWriteLn("/PrintScaling false");
    PdfWriteLn(">>");
    PdfWriteLn(">>");
    PdfWriteLn("endobj");

    // The offset where the table starts; it is written again after startxref.
    const qint64 xref = FOutStream->Position();
    const std::vector<qint64> &entries = FPOH->XRef();
    PdfWriteLn("xref");
    PdfWriteLn("0 " + QByteArray::number(qsizetype(entries.size()) + 1));
    // Entry 0 heads the free list. Every entry is exactly 20 bytes: ten digits of offset, a space,
    // five digits, a space, the type letter, then CR LF.
    QByteArray table = "0000000000 65535 f\r\n";
    table.reserve(qsizetype(entries.size() + 1) * 20);
    // Offsets of objects 1, 2 and onwards in number order, as FPOH recorded them.
    for (const qint64 offset : entries)
        table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    PdfWrite(table);
    PdfWriteLn("trailer");
    PdfWriteLn("<<");
    PdfWriteLn("/Size " + QByteArray::number(qsizetype(entries.size()) + 1));
    PdfWriteLn("/Root " + objRef(catalog));
    PdfWriteLn("/Info " + objRef(info));
    // The same ID twice, for the file as created and as last changed; the encryption key was
    // derived from it.
    PdfWriteLn("/ID [<" + FFileID + "><" + FFileID + ">]");
    if (FProtection)
        PdfWriteLn("/Encrypt " + objRef(encrypt));
    PdfWriteLn(">>");
    PdfWriteLn("startxref");
    PdfWriteLn(QByteArray::number(xref));
    PdfWriteLn("%%EOF");

    // Clears pages and fonts before the stream is handed on.
    ClearExportState();
    if (FBuffered) {
        // The buffered bytes go to the real stream, which becomes the output again.
        FBuffered->Flush();
        FOutStream = FBuffered->Target();
        FPOH->OutStream = FOutStream;
    }
    // A stream the transport opened is saved and freed by the transport; a stream the caller
    // supplied is left to the caller.
    if (!FStream && FTransport) {
        TStream *stream = FOutStream;
        FOutStream = nullptr;
        FTransport->DoFilterSave(stream);
        FTransport->FreeStream(stream);
    }
    FOutStream = nullptr;
    FPOH->OutStream = nullptr;
    FBuffered.reset();
}

// ---------------------------------------------------------------- fonts

TlvxPDFFont *TlvxPDFExport::PageFont(const TFont &Font)
{
    // Memos after memo ask for the same font: its look-up is kept.
    if (!FLastPageFont || Font.Style() != FLastPageFontStyle || Font.Name() != FLastPageFontName) {
        // FPOH looks up, and if needed registers, the font with this name and style, and returns
        // its index.
        FLastPageFont = FPOH->Font(FPOH->GetObjFontNumber(Font));
        FLastPageFontName = Font.Name();
        FLastPageFontStyle = Font.Style();
    }
    TlvxPDFFont *font = FLastPageFont;
    // The per-use fields are set on the shared font object on every call, so they hold the values
    // of the most recent caller.
    font->FFontName = font->Name;
    const long double size = Font.Size();
    // The size reduced by 0.357% and cut to one decimal: 10 becomes 9.964, then 9.9.
    font->FSize = std::trunc((size - size * 0.00357L) * 10) / 10;
    // No colour means black.
    font->FColor = Font.Color() == clNone ? clBlack : Font.Color();
    font->FUseStyle = Font.Style();
    return font;
}

void TlvxPDFExport::WriteFont(TlvxPDFFont *Font)
{
    // A composite font is written at its reserved number. A simple font is written there, and if
    // its subset was used, that subset is written as a composite font at GlyphReference.
    if (!Font->Simple) {
        WriteCompositeFont(Font, Font->Reference);
        return;
    }
    WriteSimpleFont(Font);
    if (Font->GlyphReference)
        WriteCompositeFont(Font, Font->GlyphReference);
}

void TlvxPDFExport::WriteSimpleFont(TlvxPDFFont *Font)
{
    const QByteArray name = Font->GetFontName(false);
    const int descriptor = WriteFontDescriptor(Font, name, 0, false);

    // The codes from the first used to the last; a font only the subset
    // drew still says what a space is.
    int first = 256, last = -1;
    // The range of assigned codes; codes inside it with no character get width 0.
    for (int c = 0; c < 256; ++c)
        if (Font->CodeChar(quint8(c))) {
            first = std::min(first, c);
            last = c;
        }
    // With no code assigned, the range is just the space's code, so the widths array is never
    // empty.
    if (last < 0) {
        quint8 space = 0;
        Font->SimpleCode(u' ', space);
        first = last = space;
    }
    QByteArray widths = "/Widths [";
    QByteArray differences;
    int next = -1; // the code the names listed so far would give the next one
    // Names are listed only for characters outside WinAnsi, and a code that follows the last
    // listed one needs no number in front: codes 128, 129 and 131 give " 128 /a /b 131 /c".
    for (int c = first; c <= last; ++c) {
        const char16_t ch = Font->CodeChar(quint8(c));
        widths += QByteArray::number(ch ? Font->CodeWidth(quint8(c)) : 0) + (c < last ? " " : "");
        quint8 own = 0;
        if (!ch || WinAnsiCode(ch, own))
            continue;
        if (c != next)
            differences += ' ' + QByteArray::number(c);
        differences += " /" + QByteArray(StandardGlyphName(ch));
        next = c + 1;
    }

    FPOH->SetXRef(Font->Reference);
    PdfWriteLn(objHeader(Font->Reference));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /Font");
    PdfWriteLn("/Subtype /TrueType");
    PdfWriteLn("/BaseFont /" + name);
    PdfWriteLn("/FirstChar " + QByteArray::number(first));
    PdfWriteLn("/LastChar " + QByteArray::number(last));
    PdfWriteLn(widths + "]");
    // Plain WinAnsi when every used character is in it.
    if (differences.isEmpty())
        PdfWriteLn("/Encoding /WinAnsiEncoding");
    else
        PdfWriteLn("/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [" + differences
                   + " ] >>");
    PdfWriteLn("/FontDescriptor " + objRef(descriptor));
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
}

int TlvxPDFExport::WriteFontDescriptor(TlvxPDFFont *Font, const QByteArray &Name, int FontFile, bool Composite)
{
    const TFontFaceMetrics &m = Font->Face().Metrics();
    // Converts font units to PDF glyph space, which has 1000 units per em.
    const auto k = [&](int Units) { return QByteArray::number(Font->Face().Scale(Units, 1000)); };
    const int descriptor = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(descriptor));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /FontDescriptor");
    PdfWriteLn("/FontName /" + Name);
    // Flag 32 marks a nonsymbolic font.
    PdfWriteLn("/Flags 32");
    PdfWriteLn("/FontBBox [" + k(m.XMin) + ' ' + k(m.YMin) + ' ' + k(m.XMax) + ' ' + k(m.YMax) + " ]");
    PdfWriteLn("/ItalicAngle " + QByteArray::number(qRound(m.ItalicAngle)));
    // The face's own heights: what its glyphs reach above and below the
    // baseline, and its capitals (the ascent where the face does not say).
    const int ascent = m.HheaAscender != 0 ? m.HheaAscender : m.WinAscent;
    const int descent = m.HheaDescender != 0 ? m.HheaDescender : -m.WinDescent;
    PdfWriteLn("/Ascent " + k(ascent));
    PdfWriteLn("/Descent " + k(descent));
    const int cellHeight = Font->Face().Scale(m.WinAscent + m.WinDescent, 1000);
    // The Windows cell height above 1000: a cell of 1200 units per em gives 200.
    PdfWriteLn("/Leading " + QByteArray::number(cellHeight - 1000));
    PdfWriteLn("/CapHeight " + k(m.CapHeight > 0 ? m.CapHeight : ascent));
    // Derived from the face's weight class: 400 gives 50 + round(6.15²) = 88, and 700 gives 50 +
    // 116 = 166.
    const long double stem = m.Weight / 65.0L;
    PdfWriteLn("/StemV " + QByteArray::number(50 + (long long)std::nearbyint(stem * stem)));
    PdfWriteLn("/AvgWidth " + k(m.AvgCharWidth));
    PdfWriteLn("/MxWidth " + k(m.MaxAdvance));
    PdfWriteLn("/MissingWidth " + k(m.AvgCharWidth));
    if (FontFile)
        PdfWriteLn("/FontFile2 " + objRef(FontFile));
    // PDF/A-1 asks a subset to list the glyphs it holds.
    const QByteArray cidSet = Composite && IsPDFA_1() ? Font->CIDSet() : QByteArray();
    // The CIDSet takes the next object number, since nothing else reserves one between the
    // descriptor and it; the assert below checks this.
    const int cidSetNumber = cidSet.isEmpty() ? 0 : descriptor + 1;
    if (cidSetNumber)
        PdfWriteLn("/CIDSet " + objRef(cidSetNumber));
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
    if (cidSetNumber) {
        const int n = FPOH->UpdateXRef();
        Q_ASSERT(n == cidSetNumber);
        PdfWriteLn(objHeader(n));
        WriteStream(cidSet, true, FProtection, FCompressed, n);
    }
    return descriptor;
}

void TlvxPDFExport::WriteCompositeFont(TlvxPDFFont *Font, int Reference)
{
    // Glyph ids mean nothing without the face: this form is always embedded.
    Font->PackTTFFont();
    // The packed face is written first, because the descriptor refers to its object.
    const QByteArray name = Font->GetFontName(true);
    const int fontFile = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(fontFile));
    WriteStream(Font->FontData(), true, FProtection, FCompressed, fontFile);
    const int descriptor = WriteFontDescriptor(Font, name, fontFile, true);

    // Each glyph maps to its cluster's whole text, so that ligatures and
    // characters beyond the basic plane copy right.
    int mapped = 0;
    QByteArray chars;
    // One bfchar entry per used glyph: glyph 01F4 drawn for "fi" gives "<01F4> <00660069>".
    for (size_t i = 0; i < Font->UsedAlphabet.size(); ++i) {
        const QString &unicode = Font->UsedAlphabetUnicode[i];
        // Glyph 0 stands for every character no face has: it copies as
        // none of them rather than as the first.
        if (unicode.isEmpty() || Font->UsedAlphabet[i] == 0)
            continue;
        QByteArray hex;
        for (const QChar ch : unicode)
            hex += QByteArray::number(ch.unicode(), 16).toUpper().rightJustified(4, '0');
        // Four hex digits each, to fit the codespace <0000> to <FFFF>.
        chars += "<" + QByteArray::number(Font->UsedAlphabet[i], 16).toUpper().rightJustified(4, '0') + "> <" + hex
                 + ">\r\n";
        ++mapped;
    }
    // Commas in the font name become plus signs in the CMap name.
    QByteArray cmapName = name;
    cmapName.replace(',', '+');
    // The ToUnicode CMap maps the two-byte codes, which are glyph ids under Identity-H, back to
    // text.
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n/CIDSystemInfo\r\n"
                            "<< /Registry (Adobe)\r\n/Ordering (UCS)\r\n/Ordering (Identity)\r\n/Supplement 0\r\n"
                            ">> def\r\n/CMapName /"
                            + cmapName
                            + " def\r\n/CMapType 2 def\r\n1 begincodespacerange\r\n<0000> <FFFF>\r\n"
                              "endcodespacerange\r\n"
                            + QByteArray::number(mapped) + " beginbfchar\r\n" + chars
                            + "endbfchar\r\nendcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend\r\nend\r\n";
    const int toUnicode = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(toUnicode));
    WriteStream(cmap, true, FProtection, FCompressed, toUnicode);

    const int systemInfo = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(systemInfo));
    PdfWriteLn("<<");
    PdfWriteLn("/Registry " + PdfAsciiString("Adobe", systemInfo) + " /Ordering " + PdfAsciiString("Identity", systemInfo)
               + " /Supplement 0");
    PdfWriteLn(">>");
    PdfWriteLn("endobj");

    const int descendant = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(descendant));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /Font");
    PdfWriteLn("/Subtype /CIDFontType2");
    PdfWriteLn("/BaseFont /" + name);
    // CIDs equal glyph ids, so the codes in the content are glyph ids of the packed face.
    PdfWriteLn("/CIDToGIDMap /Identity");
    PdfWriteLn("/CIDSystemInfo " + objRef(systemInfo));
    PdfWriteLn("/FontDescriptor " + objRef(descriptor));
    QByteArray widths = "/W [ ";
    // Each used glyph with its width; a width of -1, meaning unknown, is written as 0.
    for (size_t i = 0; i < Font->UsedAlphabet.size(); ++i) {
        widths += QByteArray::number(Font->UsedAlphabet[i]);
        widths += Font->Widths[i] == -1 ? QByteArray(" [0] ") : " [" + QByteArray::number(Font->Widths[i]) + "] ";
    }
    PdfWriteLn(widths + "]");
    PdfWriteLn(">>");
    PdfWriteLn("endobj");

    // The Type0 font is written at the number the pages already refer to.
    FPOH->SetXRef(Reference);
    PdfWriteLn(objHeader(Reference));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /Font");
    PdfWriteLn("/Subtype /Type0");
    PdfWriteLn("/BaseFont /" + name);
    PdfWriteLn("/Encoding /Identity-H");
    PdfWriteLn("/DescendantFonts [" + objRef(descendant) + "]");
    PdfWriteLn("/ToUnicode " + objRef(toUnicode));
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
}

const std::vector<TPDFTextPiece> &TlvxPDFExport::TextPieces(const TFont &Font, const QString &Text, bool RTL)
{
    // PageFont first sets the font's per-use fields.
    return TextPieces(Font, PageFont(Font), Text, RTL);
}

const std::vector<TPDFTextPiece> &TlvxPDFExport::TextPieces(const TFont &Font, TlvxPDFFont *Primary,
                                                            const QString &Text, bool RTL)
{
    // Fills FPieces, which every call reuses, so the returned reference is valid only until the
    // next TextPieces call.
    SplitByFace(*FPOH, Font, Primary, Text, RTL, FPieces);
    // Without embedding, pieces are split further by what the simple encoding can show.
    if (!FPOH->EmbeddedFonts)
        SplitBySimpleEncoding(FPieces, FSimplePieces);
    // Pieces not drawn through a simple encoding are remapped to glyph ids of their face, with
    // their width and space count in piece.RS.
    for (TPDFTextPiece &piece : FPieces)
        if (!piece.Simple)
            piece.Font->SoftRemapString(piece.Text, piece.RTL, piece.RS, false, IsPDFA());
    return FPieces;
}

void TlvxPDFExport::OutPieces(const std::vector<TPDFTextPiece> &Pieces, const TlvxPDFFont *Head, bool Justify,
                              long double Adjustment, long double CharSpacing, QByteArray &Out,
                              std::vector<TSlantTurn> &Turns)
{
    // The text object starts in Head, its simple form where it has one: a
    // line that opens in a fallback face selects that face first.
    const TlvxPDFFont *current = Head;
    bool currentGlyphs = false; // beside a simple font: its subset is selected
    // A piece from another face may simulate another slant or weight than
    // Head: the weight turns in Out, the slant at a turn.
    TLineSimulation simulation(Head, CharSpacing);
    Turns.clear();
    for (const TPDFTextPiece &piece : Pieces) {
        // A TContent on Out, so pieces are appended in order without buffering.
        TContent out(Out);
        if (piece.Font->Simple) {
            // Its codes, or glyphs of its subset; the subset is not written
            // for a piece that draws nothing.
            const bool glyphs = !piece.Simple;
            // A piece with nothing to draw writes no operator at all, not even a font change.
            if (glyphs ? piece.RS.Data.empty() : piece.Codes.isEmpty())
                continue;
            simulation.Enter(piece.Font, Out, Turns);
            // A Tf is written only when the font or its form (codes or subset glyphs) changes, so
            // consecutive pieces of one face share one selection.
            if (piece.Font != current || glyphs != currentGlyphs) {
                (out << (glyphs ? piece.Font->GlyphName : piece.Font->FFontName) << ' ').F2(piece.Font->FSize)
                    << " Tf\r\n";
                current = piece.Font;
                currentGlyphs = glyphs;
            }
            if (!glyphs) {
                out << (Justify ? "[<" : "<");
                // simulation.Moved gets the piece's width minus the value AppendCodesHex returns,
                // and the piece's number of codes.
                simulation.Moved(piece.RS.Width - AppendCodesHex(Out, piece.Codes, Justify, Adjustment),
                                 piece.Codes.size());
                out << (Justify ? ">] TJ\r\n" : "> Tj\r\n");
                continue;
            }
        } else {
            simulation.Enter(piece.Font, Out, Turns);
            if (piece.Font != current) {
                (out << piece.Font->FFontName << ' ').F2(piece.Font->FSize) << " Tf\r\n";
                current = piece.Font;
            }
        }
        // Justified text goes out as a TJ array built with Adjustment; plain text goes out as a
        // single Tj string.
        if (Justify) {
            out << "[<";
            simulation.Moved(piece.RS.Width - AppendGlyphsHexJustified(Out, piece.Text, piece.RS, Adjustment),
                             qsizetype(piece.RS.Data.size()));
            out << ">] TJ\r\n";
        } else {
            // "<", the glyphs, "> Tj" and the line end in one append,
            // the glyphs a byte (two digits) at a time.
            static constexpr auto pairs = [] {
                std::array<char, 512> t{};
                constexpr char hex[] = "0123456789ABCDEF";
                for (int b = 0; b < 256; ++b) {
                    t[size_t(2 * b)] = hex[b >> 4];
                    t[size_t(2 * b + 1)] = hex[b & 15];
                }
                return t;
            }();
            const std::vector<quint16> &glyphs = piece.RS.Data;
            const qsizetype at = Out.size();
            // Room for the whole operator: 1 byte for "<", 4 hex digits per glyph and 6 for ">
            // Tj\r\n". The bytes are then written in place.
            Out.resize(at + 1 + qsizetype(glyphs.size()) * 4 + 6);
            char *p = Out.data() + at;
            *p++ = '<';
            for (const quint16 g : glyphs) {
                // Glyph 0x01F4 writes "01" and then "F4".
                std::memcpy(p, &pairs[size_t(2 * (g >> 8))], 2);
                std::memcpy(p + 2, &pairs[size_t(2 * (g & 0xFF))], 2);
                p += 4;
            }
            std::memcpy(p, "> Tj\r\n", 6);
            simulation.Moved(piece.RS.Width, qsizetype(glyphs.size()));
        }
    }
    // The caller ends the line in Head's weight.
    if (const QByteArray back = simulation.Leave(); !back.isEmpty())
        TContent(Out) << back << "\r\n";
}

// ---------------------------------------------------------------- geometry and colours

long double TlvxPDFExport::PdfX(long double X) const
{
    // 100 pixels to the right of the margin are 75 points to the right of it.
    return X * kPointsPerPixel + FMarginLeft;
}

long double TlvxPDFExport::PdfY(long double Y) const
{
    // PDF's y axis grows upwards from the foot of the page, so pixel row 0 is FMarginTop points
    // below the top edge.
    return FHeight - FMarginTop - Y * kPointsPerPixel;
}

TlvxRect TlvxPDFExport::ViewRect(TlvxView *View) const
{
    return ViewRect(View, View->AbsLeft(), View->AbsTop());
}

TlvxRect TlvxPDFExport::ViewRect(TlvxView *View, long double AbsLeft, long double AbsTop) const
{
    const long double shadow = View->ShadowSize();
    // Takes the shadow off the right and bottom, leaving the view's own box.
    return {PdfX(AbsLeft), PdfY(AbsTop), PdfX(AbsLeft + View->Width() - shadow),
            PdfY(AbsTop + View->Height() - shadow)};
}

TlvxRect TlvxPDFExport::FrameRect(TlvxView *View, bool Inner) const
{
    return FrameRect(View, Inner, View->AbsLeft(), View->AbsTop());
}

TlvxRect TlvxPDFExport::FrameRect(TlvxView *View, bool Inner, long double AbsLeft, long double AbsTop) const
{
    TlvxFrame *frame = View->Frame();
    const auto adjust = [&](TlvxFrameType Side) -> long double {
        if (!frame->Typ().Contains(Side))
            return 0;
        const TlvxFrameLine *line = sideLine(frame, Side);
        const long double w = line->Width();
        // How far the line reaches past the box edge: half its width, or 1.5 widths plus 0.3 for a
        // double line. Inner turns this into a shrink, so a single line of width 2 moves the edge
        // out by 1, or in by 2.
        const long double outer = line->Style() == fsDouble ? 1.5L * w + 0.3L : w / 2;
        return Inner ? -(w / 2 + outer) : outer;
    };
    const long double shadow = shadowOf(frame);
    return {PdfX(AbsLeft - adjust(ftLeft)), PdfY(AbsTop - adjust(ftTop)),
            PdfX(AbsLeft + View->Width() + adjust(ftRight) - shadow),
            PdfY(AbsTop + View->Height() + adjust(ftBottom) - shadow)};
}

QByteArray TlvxPDFExport::ColorText(TColor Color)
{
    // Returns the last colour's text again, since memos in a row usually ask for the same colour.
    if (Color == FLastColor && !FLastColorText.isEmpty())
        return FLastColorText;
    const TColor c = ColorToRGB(Color);
    QByteArray text;
    // Black and white get short forms; other colours get three components with two decimals each,
    // so 128 gives 0.50.
    if (c == 0)
        text = "0 0 0";
    else if (c == 0xFFFFFF)
        text = "1 1 1";
    else
        text = PdfF2(GetRValue(c) / 255.0L) + ' ' + PdfF2(GetGValue(c) / 255.0L) + ' ' + PdfF2(GetBValue(c) / 255.0L);
    FLastColor = Color;
    FLastColorText = text;
    return text;
}

namespace {
// A frame line's colour as "r g b", two decimals at most, written into Out
// with its terminating NUL: a frame asks for it once per side of every
// object.
void frameLineColorChars(TColor Color, char (&Out)[16])
{
    const TColor c = ColorToRGB(Color);
    // The longest text, "0.xx 0.xx 0.xx" with its NUL, takes 15 of the 16 bytes.
    char *at = Out;
    const auto component = [&at](int v) {
        if (v == 0) {
            *at++ = '0';
        } else if (v == 255) {
            *at++ = '1';
        } else {
            // Hundredths of 256, truncated: 128 gives 50, written "0.50", and 254 gives 99. Only 0
            // and 255 use the short forms.
            const int hundredths = v * 100 / 256;
            *at++ = '0';
            *at++ = '.';
            *at++ = char('0' + hundredths / 10);
            *at++ = char('0' + hundredths % 10);
        }
    };
    component(GetRValue(c));
    *at++ = ' ';
    component(GetGValue(c));
    *at++ = ' ';
    component(GetBValue(c));
    *at = '\0';
}
} // namespace

QByteArray TlvxPDFExport::FrameLineColorText(TColor Color)
{
    char text[16];
    frameLineColorChars(Color, text);
    // The text up to its NUL.
    return QByteArray(text);
}

QByteArray TlvxPDFExport::DashPattern(TlvxFrameStyle Style, long double Width)
{
    // Solid lines, the most common, need no lengths written.
    if (Width < 0.01L || Style == fsSolid || Style == fsDouble || Style == fsAltDot)
        return "[] 0 d";
    // Lengths scale with the line width: width 1 gives dashes of 6 and gaps or dots of 2, so a
    // dash pattern is "[6.00 ] 0 d".
    const QByteArray a = PdfF2(Width * 6) + ' ';
    const QByteArray b = PdfF2(Width * 2) + ' ';
    switch (Style) {
    case fsDash: return "[" + a + "] 0 d";
    case fsDot: return "[" + b + a + "] 0 d";
    case fsDashDot: return "[" + a + a + b + a + "] 0 d";
    case fsDashDotDot: return "[" + a + a + b + a + b + a + "] 0 d";
    case fsSquare: return "[" + b + b + "] 0 d";
    case fsSolid:
    case fsDouble:
    case fsAltDot: break;
    }
    // Reached by no handled style; any other value is drawn solid.
    return "[] 0 d";
}

void TlvxPDFExport::NeedViewRectTexts()
{
    // The texts are formatted once per view, on first need. ExportView resets the flag, so they
    // always describe FRectView.
    if (FRectTextsReady || !FRectView)
        return;
    const TlvxRect r = ViewRect(FRectView);
    stLeft = PdfF2(r.Left);
    stTop = PdfF2(r.Top);
    stRight = PdfF2(r.Right);
    stBottom = PdfF2(r.Bottom);
    FRectTextsReady = true;
}

// ---------------------------------------------------------------- views

bool TlvxPDFExport::HasTags(TlvxCustomMemoView *Memo) const
{
    // A memo counts as tagged only if it allows tags, the export honours them, and its text
    // contains a "<".
    return Memo->AllowHTMLTags() && FHTMLTags && Memo->Text().contains(QLatin1Char('<'));
}

bool TlvxPDFExport::UseEMF(TlvxView *View) const
{
    // True only in metafile mode 1, for a view that can give a vector metafile.
    return FMetafileMode == 1 && View->IsEMFExportable();
}

void TlvxPDFExport::ExportView(TlvxView *View)
{
    // Sets the current view for NeedViewRectTexts and for the link annotations made below.
    FRectView = View;
    FRectTextsReady = false;
    // A hyperlink value takes priority over a URL; either one adds an annotation over the view's
    // rectangle.
    if (!View->Hyperlink()->Value.isEmpty())
        CaptureHyperlink(View->Hyperlink());
    else if (!View->URL().isEmpty())
        CaptureURL(View->URL());
    // The order of tests matters: a memo with tags fails the first test and falls through to the
    // later ones, and metafile mode is tested before check boxes.
    if (View->Is<TlvxCustomMemoView>() && !HasTags(static_cast<TlvxCustomMemoView *>(View)))
        ExportMemo(static_cast<TlvxCustomMemoView *>(View));
    else if (View->Is<TlvxCustomLineView>())
        ExportLine(static_cast<TlvxCustomLineView *>(View));
    else if (View->Is<TlvxShapeView>())
        ExportShape(static_cast<TlvxShapeView *>(View));
    else if (UseEMF(View))
        ExportViaEMF(View);
    else if (View->Is<TlvxCheckBoxView>())
        ExportCheckBox(static_cast<TlvxCheckBoxView *>(View));
    else if (View->Width() != 0 && View->Height() != 0) {
        // The page background picture is written only when Background is on and the current page
        // shows its back picture.
        const bool background = View->Name() == QLatin1String("_pagebackground");
        if (!background || (FBackground && !FPages.empty() && FPages.back().BackPictureVisible))
            ExportPicture(View);
    }
}

void TlvxPDFExport::ExportLine(TlvxCustomLineView *Line)
{
    NeedViewRectTexts();
    TlvxFrame *frame = Line->Frame();
    // A diagonal line is always drawn solid.
    Out(Line->Diagonal() ? QByteArray("[] 0 d") : DashPattern(frame->Style(), frame->Width()));
    const QByteArray stroke = ColorText(frame->Color()) + " RG";
    const QByteArray width = PdfF2(frame->Width() * kPointsPerPixel) + " w";
    const auto strokeLine = [&](const QByteArray &From, const QByteArray &To) {
        Out(stroke);
        Out(width);
        Out(From + " m");
        Out(To + " l");
        Out("S");
    };
    // A double line becomes two strokes, one point to each side, and only for vertical or
    // horizontal lines; a slanted double line gets no stroke here.
    if (frame->Style() == fsDouble) {
        const TlvxRect r = ViewRect(Line);
        if (Line->Height() != 0 && Line->Width() == 0) {
            strokeLine(PdfF2(r.Left + 1) + ' ' + stTop, PdfF2(r.Left + 1) + ' ' + stBottom);
            strokeLine(PdfF2(r.Left - 1) + ' ' + stTop, PdfF2(r.Left - 1) + ' ' + stBottom);
        } else if (Line->Height() == 0) {
            strokeLine(stLeft + ' ' + PdfF2(r.Top + 1), stRight + ' ' + PdfF2(r.Top + 1));
            strokeLine(stLeft + ' ' + PdfF2(r.Top - 1), stRight + ' ' + PdfF2(r.Top - 1));
        }
    } else {
        strokeLine(stLeft + ' ' + stTop, stRight + ' ' + stBottom);
    }
    // The arrows use the line's unrounded end points, not the formatted rectangle texts.
    const TlvxPoint start{PdfX(Line->AbsLeft()), PdfY(Line->AbsTop())};
    const TlvxPoint end{PdfX(Line->AbsLeft() + Line->Width()), PdfY(Line->AbsTop() + Line->Height())};
    if (Line->ArrowStart())
        DrawArrow(Line, start, end);
    // The end arrow points the other way, so tip and other end swap.
    if (Line->ArrowEnd())
        DrawArrow(Line, end, start);
}

void TlvxPDFExport::DrawArrow(TlvxCustomLineView *Line, const TlvxPoint &Tip, const TlvxPoint &Other)
{
    const long double length = Line->ArrowLength() * kPointsPerPixel;
    const long double half = Line->ArrowWidth() * kPointsPerPixel;
    const long double dx = Other.X - Tip.X, dy = Other.Y - Tip.Y;
    const long double distance = std::sqrt(dx * dx + dy * dy);
    TlvxPoint base = Tip;
    // When both ends coincide, the base is the tip and the wings lie level on either side of it.
    long double ux = 0, uy = 1;
    if (distance > 0) {
        // The point at distance L from the tip towards the other end.
        ux = dx / distance;
        uy = dy / distance;
        base = {Tip.X + ux * length, Tip.Y + uy * length};
    }
    // The wings stand at right angles to the line at the base, half the arrow width to each side.
    // A tip at (0,0), the other end at (10,0), length 6 and width 3 give base (6,0) and wings
    // (6,3) and (6,-3).
    const TlvxPoint wing1{base.X - uy * half, base.Y + ux * half};
    const TlvxPoint wing2{base.X + uy * half, base.Y - ux * half};
    TlvxFrame *frame = Line->Frame();
    Out(DashPattern(frame->Style(), frame->Width()));
    Out(point(wing1.X, wing1.Y) + " m");
    Out(point(Tip.X, Tip.Y) + " l");
    Out(point(wing2.X, wing2.Y) + " l");
    // A solid arrow is closed, filled in the frame colour and stroked with round joins; otherwise
    // the two sides are stroked open.
    if (Line->ArrowSolid()) {
        Out("1 j");
        Out(ColorText(frame->Color()) + " rg");
        Out("b");
    } else {
        Out("S");
    }
}

QByteArray TlvxPDFExport::ShapePath(TlvxView *View) const
{
    const long double shadow = View->ShadowSize();
    const long double L = View->AbsLeft(), T = View->AbsTop();
    const long double w = View->Width() - shadow, h = View->Height() - shadow;
    const long double R = L + w, B = T + h;
    // Each point is converted from pixels through PdfX and PdfY and written with up to three
    // decimals.
    const auto p = [&](long double X, long double Y) { return PointToPdfText({PdfX(X), PdfY(Y)}).toLatin1(); };
    const auto m = [&](long double X, long double Y) { return p(X, Y) + " m\r\n"; };
    const auto l = [&](long double X, long double Y) { return p(X, Y) + " l\r\n"; };
    const auto c = [&](long double X1, long double Y1, long double X2, long double Y2, long double X3,
                       long double Y3) { return p(X1, Y1) + ' ' + p(X2, Y2) + ' ' + p(X3, Y3) + " c\r\n"; };
    const auto *shape = dynamic_cast<const TlvxShapeView *>(View);
    const TlvxShapeKind kind = shape ? shape->Shape() : skRectangle;
    QByteArray path;
    switch (kind) {
    case skRoundRectangle: {
        // A curve of 0 still rounds the corners by 2 pixels. Each corner is a Bézier curve with
        // its handles halfway along the radius.
        const long double r = shape->Curve() == 0 ? 2 : shape->Curve() * 3.74L;
        path += m(L + r, B) + l(R - r, B) + c(R - r / 2, B, R, B - r / 2, R, B - r);
        path += l(R, T + r) + c(R, T + r / 2, R - r / 2, T, R - r, T);
        path += l(L + r, T) + c(L + r / 2, T, L, T + r / 2, L, T + r);
        path += l(L, B - r) + c(L, B - r / 2, L + r / 2, B, L + r, B);
        break;
    }
    case skEllipse: {
        const long double rx = w / 2, ry = h / 2, cx = L + rx, cy = T + ry;
        // The handle length at which four cubic curves closely approximate an ellipse.
        const long double k = 0.5522847498L;
        path += m(cx, B);
        path += c(cx + k * rx, B, R, cy + k * ry, R, cy);
        path += c(R, cy - k * ry, cx + k * rx, T, cx, T);
        path += c(cx - k * rx, T, L, cy - k * ry, L, cy);
        path += c(L, cy + k * ry, cx - k * rx, B, cx, B);
        break;
    }
    case skTriangle:
        path += m(L + w / 2, T) + l(R, B) + l(L, B) + l(L + w / 2, T);
        break;
    case skDiamond:
        path += m(L + w / 2, T) + l(R, T + h / 2) + l(L + w / 2, B) + l(L, T + h / 2) + l(L + w / 2, T);
        break;
    default: {
        // The rectangle, and any kind not listed, uses the frame's outer box, which includes half
        // of each frame line.
        const TlvxRect r = FrameRect(View, false);
        path += rectText(r.Left, r.Bottom, r.Right - r.Left, r.Top - r.Bottom) + " re\r\n";
    }
    }
    // Drops the last line end: Out adds its own, and ClipToShape and FillShape write their
    // operator after the path.
    path.chop(2);
    return path;
}

void TlvxPDFExport::ExportShape(TlvxShapeView *Shape)
{
    TlvxFrame *frame = Shape->Frame();
    // Diagonals are strokes only, drawn between the view's formatted corners; every other kind is
    // filled and then outlined along the same path.
    switch (Shape->Shape()) {
    case skDiagonal1:
    case skDiagonal2:
        Out(DashPattern(frame->Style(), frame->Width()));
        Out(ColorText(frame->Color()) + " RG");
        Out(PdfF2(frame->Width() * kPointsPerPixel) + " w");
        NeedViewRectTexts();
        if (Shape->Shape() == skDiagonal1) {
            Out(stLeft + ' ' + stBottom + " m");
            Out(stRight + ' ' + stTop + " l");
        } else {
            Out(stLeft + ' ' + stTop + " m");
            Out(stRight + ' ' + stBottom + " l");
        }
        Out("S");
        return;
    default:
        DrawFill(Shape);
        // With no frame colour, the shape is only filled.
        if (frame->Color() == clNone)
            return;
        Out(DashPattern(frame->Style(), frame->Width()));
        Out(PdfColor3(frame->Color()) + " RG");
        Out(PdfF3(frame->Width() * kPointsPerPixel) + " w");
        Out(ShapePath(Shape));
        Out("S");
    }
}

void TlvxPDFExport::FillShape(TlvxView *View, TColor Color)
{
    Out(PdfColor3(Color) + " rg");
    Out(ShapePath(View));
    Out("f");
}

void TlvxPDFExport::ClipToShape(TlvxView *View)
{
    // W makes the path the clip and n ends the path without painting; the clip lasts until the
    // enclosing Q.
    Out(ShapePath(View));
    Out("W");
    Out("n");
}

void TlvxPDFExport::DrawFill(TlvxView *View)
{
    TlvxCustomFill *fill = View->Fill();
    const bool brushed = fill && fill->Is<TlvxBrushFill>();
    // Most views are not filled: nothing is drawn between the two operators.
    if (brushed && static_cast<TlvxBrushFill *>(fill)->BackColor() == clNone
        && static_cast<TlvxBrushFill *>(fill)->Style() < bsHorizontal) {
        PdfAppendBytes(FOut, "q\r\nQ\r\n", 6);
        return;
    }
    // The fill's graphics state and clip stay between q and Q.
    Out("q");
    if (brushed) {
        auto *brush = static_cast<TlvxBrushFill *>(fill);
        // The back colour is drawn first, then the hatch on top.
        if (brush->BackColor() != clNone)
            FillShape(View, brush->BackColor());
        if (brush->Style() >= bsHorizontal)
            DrawHatch(View, brush->ForeColor(), brush->Style());
    } else if (fill && fill->Is<TlvxGradientFill>()) {
        DrawGradientFill(View);
    } else if (fill && fill->Is<TlvxGlassFill>()) {
        DrawGlassFill(View);
    }
    Out("Q");
}

void TlvxPDFExport::DrawGradientFill(TlvxView *View)
{
    auto *fill = static_cast<TlvxGradientFill *>(View->Fill());
    const TColor start = ColorToRGB(fill->StartColor() == clNone ? clWhite : fill->StartColor());
    const TColor end = ColorToRGB(fill->EndColor() == clNone ? clWhite : fill->EndColor());
    const int s[3] = {GetRValue(start), GetGValue(start), GetBValue(start)};
    const int d[3] = {GetRValue(end) - s[0], GetGValue(end) - s[1], GetBValue(end) - s[2]};
    // One stripe per step of the largest channel change, at least one: white to black has 255
    // steps and so 256 stripes.
    const int n = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2]), 1});
    // Clipped to the shape, since the stripes cover the whole box.
    ClipToShape(View);
    Out("[] 0 d");
    Out("0 J");

    const long double shadow = View->ShadowSize();
    const long double L = View->AbsLeft(), T = View->AbsTop();
    const long double w = View->Width() - shadow, h = View->Height() - shadow;
    TlvxGradientStyle style = fill->GradientStyle();
    if (style == gsElliptic || style == gsRectangle)
        style = h >= w ? gsHorizCenter : gsVertCenter;
    const bool vertical = style == gsHorizontal || style == gsHorizCenter; // stripes run up and down
    const bool centred = style == gsVertCenter || style == gsHorizCenter;
    const long double extent = (vertical ? w : h) / (centred ? 2 : 1);
    // Each stripe is 1.8 steps wide, so neighbouring stripes overlap and leave no gaps.
    const QByteArray width = PdfF3(extent / n * 1.8L * kPointsPerPixel) + " w";
    const auto stripe = [&](int k, long double At) {
        const auto channel = [&](int i) {
            // A channel's value at step k is its start plus k/n of its change, rounded: halfway
            // along a 0-to-255 ramp, k = 128 gives 128.
            return TColor(std::nearbyint(k * static_cast<long double>(d[i]) / n + s[i]));
        };
        const TColor c = channel(0) | channel(1) << 8 | channel(2) << 16;
        Out(PdfColor3(c) + " RG");
        Out(width);
        if (vertical) {
            Out(PointToPdfText({PdfX(At), PdfY(T)}).toLatin1() + " m");
            Out(PointToPdfText({PdfX(At), PdfY(T + h)}).toLatin1() + " l");
        } else {
            Out(PointToPdfText({PdfX(L), PdfY(At)}).toLatin1() + " m");
            Out(PointToPdfText({PdfX(L + w), PdfY(At)}).toLatin1() + " l");
        }
        Out("S");
    };
    const long double from = vertical ? L : T;
    const long double to = vertical ? L + w : T + h;
    for (int k = 0; k <= n; ++k) {
        stripe(k, from + k * extent / n);
        // A centred gradient draws each step from both edges towards the middle.
        if (centred)
            stripe(k, to - k * extent / n);
    }
}

void TlvxPDFExport::DrawGlassFill(TlvxView *View)
{
    auto *fill = static_cast<TlvxGlassFill *>(View->Fill());
    if (fill->Color() == clNone)
        return;
    FillShape(View, fill->Color());
    TlvxRect r = ViewRect(View);
    // The highlight covers half of the view's box, on the side the orientation names.
    switch (fill->Orientation()) {
    case foVertical: r.Right = (r.Left + r.Right) / 2; break;
    case foHorizontal: r.Bottom = (r.Top + r.Bottom) / 2; break;
    case foVerticalMirror: r.Left = (r.Left + r.Right) / 2; break;
    case foHorizontalMirror: r.Top = (r.Top + r.Bottom) / 2; break;
    }
    ClipToShape(View);
    Out(PdfColor3(fill->HatchColor()) + " rg");
    Out(rectText(r.Left, r.Bottom, r.Right - r.Left, r.Top - r.Bottom) + " re");
    Out("f");
    // The glass hatch is forward diagonal lines in the hatch colour.
    if (fill->Hatch())
        DrawHatch(View, fill->HatchColor(), bsFDiagonal);
}

void TlvxPDFExport::DrawHatch(TlvxView *View, TColor Color, TBrushStyle Style)
{
    Out("[] 0 d");
    Out(PdfColor3(Color) + " RG");
    Out(PdfF3(0.75L * kPointsPerPixel) + " w");
    Out("0 J");
    ClipToShape(View);
    const long double shadow = View->ShadowSize();
    // The lines cover the part of the view within the page limit; the clip
    // is the whole shape, and a line every 8 pixels down a view 1e95 high
    // would never end.
    long double L = View->AbsLeft(), T = View->AbsTop();
    long double w = View->Width() - shadow, h = View->Height() - shadow;
    long double R = L + w, B = T + h;
    bool inside = true;
    // Each edge is clamped to the page limit; inside stays true only if no edge moved.
    for (long double *v : {&L, &T, &R, &B}) {
        const long double c = lvxClampToPage(*v);
        inside = inside && c == *v;
        *v = c;
    }
    if (!inside) {
        w = R - L;
        h = B - T;
    }
    // Lines every 8 pixels, centred in the box: a height of 20 gives nh = 2 and mh = 2, so lines
    // at T+2, T+10 and T+18.
    const int nh = int(std::trunc(h / 8)), nw = int(std::trunc(w / 8));
    const long double mh = (h - 8 * nh) / 2, mw = (w - 8 * nw) / 2;
    const auto line = [&](long double X1, long double Y1, long double X2, long double Y2) {
        Out(PointToPdfText({PdfX(X1), PdfY(Y1)}).toLatin1() + " m");
        Out(PointToPdfText({PdfX(X2), PdfY(Y2)}).toLatin1() + " l");
    };
    if (Style == bsHorizontal || Style == bsCross)
        for (int k = 0; k <= nh; ++k)
            line(L, T + mh + 8 * k, R, T + mh + 8 * k);
    if (Style == bsVertical || Style == bsCross)
        for (int k = 0; k <= nw; ++k)
            line(L + mw + 8 * k, T, L + mw + 8 * k, B);
    // Diagonals are spread over the width plus the height, each running from x - h at the top to x
    // at the bottom; the clip cuts off whatever reaches past the shape.
    if (Style == bsFDiagonal || Style == bsDiagCross)
        for (int k = 0; k <= nh + nw; ++k) {
            const long double x = L + mw + 8 * k;
            line(x - h, T, x, B);
        }
    if (Style == bsBDiagonal || Style == bsDiagCross)
        for (int k = 0; k <= nh + nw; ++k) {
            const long double x = L + mw + 8 * k;
            line(x, T, x - h, B);
        }
    Out("S");
}

void TlvxPDFExport::ClipToMemo(TlvxCustomMemoView *Memo)
{
    ClipToMemo(Memo, Memo->AbsLeft(), Memo->AbsTop());
}

void TlvxPDFExport::ClipToMemo(TlvxCustomMemoView *Memo, long double AbsLeft, long double AbsTop)
{
    TlvxRect r = FrameRect(Memo, false, AbsLeft, AbsTop);
    if (Memo->Is<TlvxDMPMemoView>()) {
        // Half a character cell (9.6 x 17 pixels) around: the grid's text
        // reaches past the box it snaps to.
        r.Left -= 4.8L * kPointsPerPixel;
        r.Right += 4.8L * kPointsPerPixel;
        r.Top += 8.5L * kPointsPerPixel;
        r.Bottom -= 8.5L * kPointsPerPixel;
    }
    // A run on FOut, flushed when it is destroyed at the end of this function.
    TContentRun out(FOut);
    out.F3(r.Left) << ' ';
    out.F3(r.Bottom) << ' ';
    out.F3(r.Right - r.Left) << ' ';
    // The rectangle, then clip, then end the path without painting.
    out.F3(r.Top - r.Bottom) << " re\r\nW\r\nn\r\n";
}

void TlvxPDFExport::BeginClip(TlvxView *Obj)
{
    // Opens a q that EndClip must close; the clip is the frame's inner box.
    Out("q");
    const TlvxRect r = FrameRect(Obj, true);
    Out(rectText(r.Left, r.Bottom, r.Right - r.Left, r.Top - r.Bottom) + " re");
    Out("W");
    Out("n");
}

void TlvxPDFExport::EndClip()
{
    Out("Q");
}

void TlvxPDFExport::DrawFrame(TlvxFrame *Frame, const TlvxRect &Rect)
{
    // The frame's graphics state stays between q and Q.
    Out("q");
    if (Frame->DropShadow()) {
        const long double sw = Frame->ShadowWidth() * kPointsPerPixel;
        const long double s = (Frame->ShadowWidth() - 1) * kPointsPerPixel;
        const QByteArray c = ColorText(Frame->ShadowColor());
        Out("0.75 w");
        Out(c + " rg");
        Out(c + " RG");
        // The shadow is two filled and stroked rectangles, one beside the right edge and one below
        // the bottom edge, each as wide as the shadow.
        Out(point(Rect.Right + 0.75L, Rect.Top - sw) + ' ' + point(s, Rect.Bottom - Rect.Top) + " re");
        Out("B");
        Out(point(Rect.Left + sw, Rect.Bottom - 0.75L - s) + ' ' + point(Rect.Right - Rect.Left, s) + " re");
        Out("B");
    }
    // Drawn bottom, left, top, right, so later sides cover the corners of earlier ones.
    for (const TlvxFrameType side : {ftBottom, ftLeft, ftTop, ftRight})
        if (Frame->Typ().Contains(side))
            DrawFrameLine(sideLine(Frame, side), side, Rect);
    Out("Q");
}

void TlvxPDFExport::DrawFrameLine(TlvxFrameLine *Line, TlvxFrameType Side, const TlvxRect &Rect)
{
    // With no colour, or a width under 0.01, nothing is written, not even the dash pattern.
    if (Line->Color() == clNone || Line->Width() < 0.01L)
        return;
    Out(DashPattern(Line->Style(), Line->Width()));
    const long double w = Line->Width() * kPointsPerPixel;
    // Shift moves the line outwards, Grow lengthens it at both ends.
    const auto stroke = [&](long double Shift, long double Grow) {
        TlvxPoint a, b;
        switch (Side) {
        case ftBottom: a = {Rect.Left - Grow, Rect.Bottom - Shift}; b = {Rect.Right + Grow, Rect.Bottom - Shift}; break;
        case ftTop: a = {Rect.Left - Grow, Rect.Top + Shift}; b = {Rect.Right + Grow, Rect.Top + Shift}; break;
        case ftLeft: a = {Rect.Left - Shift, Rect.Bottom - Grow}; b = {Rect.Left - Shift, Rect.Top + Grow}; break;
        case ftRight: a = {Rect.Right + Shift, Rect.Bottom - Grow}; b = {Rect.Right + Shift, Rect.Top + Grow}; break;
        }
        TContentRun out(FOut);
        char color[16];
        frameLineColorChars(Line->Color(), color);
        // Width, projecting square caps (2 J), colour, then the segment, all on one content line.
        out.F2(w) << " w 2 J " << color << " RG ";
        out.Point(a.X, a.Y) << " m ";
        out.Point(b.X, b.Y) << " l S";
        out.Ln();
    };
    // A double line is two strokes: one half a width inwards and shortened by as much, one a full
    // width outwards and lengthened by as much.
    if (Line->Style() == fsDouble) {
        stroke(-w / 2, -w / 2);
        stroke(w, w);
    } else {
        stroke(0, 0);
    }
}

void TlvxPDFExport::ExportCheckBox(TlvxCheckBoxView *Box)
{
    TlvxFrame *frame = Box->Frame();
    const long double fw = frame->Width() * kPointsPerPixel;
    const long double L = Box->AbsLeft(), T = Box->AbsTop(), w = Box->Width(), h = Box->Height();
    const long double R = L + w, B = T + h;
    const auto p = [&](long double X, long double Y) { return point(PdfX(X), PdfY(Y)); };
    const auto segment = [&](long double X1, long double Y1, long double X2, long double Y2) {
        return p(X1, Y1) + " m " + p(X2, Y2) + " l ";
    };
    Out("[] 0 d");
    // Stroke colour, a line twice the frame width and the fill colour; the mark's segments follow.
    QByteArray mark = ColorText(frame->Color()) + " RG " + PdfF2(fw * 2) + " w " + ColorText(Box->Color()) + " rg ";
    // The cross starts a quarter of the box in from each side and is drawn three times as wide as
    // the mark line.
    const QByteArray cross = PdfF2(fw * 6) + " w 2 J " + segment(L + w / 4, T + h / 4, R - w / 4, B - h / 4)
                             + segment(R - w / 4, T + h / 4, L + w / 4, B - h / 4);
    const QByteArray lineCross = segment(L, T, R, B) + segment(R, T, L, B);
    const QByteArray minus = segment(L, T + h / 2, R, T + h / 2);
    if (Box->Checked()) {
        switch (Box->CheckStyle()) {
        case csCross: mark += cross; break;
        case csCheck:
            mark += PdfF2(h * fw / 10) + " w 2 J " + p(L + w / 5, T + h / 2) + " m " + p(L + w / 3, B - h / 4) + " l "
                    + p(R - w / 5, T + h / 7) + " l ";
            break;
        case csLineCross: mark += lineCross; break;
        case csPlus: mark += minus + segment(L + w / 2, T, L + w / 2, B); break;
        }
    } else {
        switch (Box->UncheckStyle()) {
        case usEmpty: break;
        case usCross: mark += cross; break;
        case usLineCross: mark += lineCross; break;
        case usMinus: mark += minus; break;
        }
    }
    const TlvxFrameTypes all{ftLeft, ftRight, ftTop, ftBottom};
    // A frame on all four sides is stroked as one closed outline after the mark.
    if (frame->Typ() == all)
        mark += " S " + PdfF2(fw * 2) + " w " + p(L, T) + " m " + p(R, T) + " l " + p(R, B) + " l " + p(L, B) + " l "
                + p(L, T) + " l ";
    // B fills and strokes when the box has a colour; otherwise S only strokes.
    Out(mark + (Box->Color() == clNone ? "S" : "B"));
}

void TlvxPDFExport::ExportViaEMF(TlvxView *View)
{
    // The view's fill is drawn first, as vectors.
    DrawFill(View);
    const std::unique_ptr<TMetafile> picture(View->GetVectorGraphic());
    TMemoryStream in;
    if (picture)
        in.WriteBuffer(picture->Data());
    // Played from the start. An empty picture leaves the stream empty, and nothing is played.
    in.Seek(0, soFromBeginning);
    const TlvxRect bounds = View->GetExportBounds();
    // The view's export bounds in points; the converter maps the metafile onto this rectangle.
    const TlvxRect rect{PdfX(bounds.Left), PdfY(bounds.Top), PdfX(bounds.Right), PdfY(bounds.Bottom)};
    TMemoryStream content;
    TEMFtoPDFExport converter(&in, &content, rect, FPOH.get(), IsPDFA());
    const QString kind = View->ClassName().toUpper();
    // Bar codes get sharp joins and butt caps, shapes get no brush fill, and check boxes under
    // PDF/A get ANSI text.
    const bool barCode = kind == QLatin1String("TLVXBARCODEVIEW") || kind == QLatin1String("TLVXBARCODE2DVIEW");
    converter.SetForceMitterLineJoin(barCode);
    converter.SetForceButtLineCap(barCode);
    converter.SetForceNullBrush(dynamic_cast<TlvxShapeView *>(View) != nullptr);
    converter.SetTransparency(FTransparency);
    converter.SetForceAnsi(IsPDFA() && kind == QLatin1String("TLVXCHECKBOXVIEW"));
    if (in.Size() > 0)
        converter.PlayMetaFile();
    // The converter's operators are appended to the page, then the frame is drawn over them.
    FOut += content.Bytes();
    DrawFrame(View->Frame(), ViewRect(View));
}

// ---------------------------------------------------------------- memo text

void TlvxPDFExport::ExportMemo(TlvxCustomMemoView *Memo)
{
    DrawFill(Memo);
    // Its place on the page, found once: each look walks up its parents.
    const long double absLeft = Memo->AbsLeft(), absTop = Memo->AbsTop();
    // Rotated text, or a memo with a negative gap, goes through the vector canvas; any other memo
    // uses the kept line layouts, clipped to its frame box.
    if (Memo->ReducedAngle() != 0 || std::min(Memo->GapX(), Memo->GapY()) < 0) {
        ExportVectorText(Memo);
    } else {
        PdfAppendBytes(FOut, "q\r\n", 3);
        ClipToMemo(Memo, absLeft, absTop);
        ExportMemoLines(Memo, absLeft, absTop);
        PdfAppendBytes(FOut, "Q\r\n", 3);
    }
    TlvxFrame *frame = Memo->Frame();
    // Most memos have no frame: nothing is drawn between the two operators.
    if (!frame->DropShadow() && frame->Typ() == TlvxFrameTypes())
        PdfAppendBytes(FOut, "q\r\nQ\r\n", 6);
    else
        DrawFrame(frame, ViewRect(Memo, absLeft, absTop));
}

void TlvxPDFExport::ExportMemoLines(TlvxCustomMemoView *Memo, long double AbsLeft, long double AbsTop)
{
    if (!FDrawer || Memo->Parent() != FDrawerParent) {
        // A memo's drawer is its report's, found from the first report
        // among it and its parents, or else from the first report page
        // among its parents: past a parent that is neither, only the
        // parent's parent decides.
        TlvxComponent *parent = Memo->Parent();
        TlvxComponent *grandParent = parent && !parent->IsReport()
                                             && !parent->Is<TlvxReportPage>()
                                         ? parent->Parent()
                                         : nullptr;
        // If the grandparent is the same as for the last memo, the drawer found then is used
        // again.
        if (!FDrawer || !grandParent || grandParent != FDrawerGrandParent)
            FDrawer = Memo->GetDrawTextObject();
        FDrawerParent = parent;
        FDrawerGrandParent = grandParent;
    }
    TlvxDrawText *drawer = FDrawer;
    // Held until this function returns, covering both layout and output.
    TMemoLocks locks(drawer);

    // An active first highlight that has a font replaces the memo's own font and colour before
    // layout; the change stays on the memo.
    if (Memo->Highlights()->Count() > 0) {
        TlvxHighlight *highlight = Memo->Highlights()->Items(0);
        if (highlight->Active() && highlight->ApplyFont() && highlight->Font()) {
            Memo->Font()->Assign(highlight->Font());
            Memo->SetColor(highlight->Color());
        }
    }
    TlvxFrame *frame = Memo->Frame();
    const long double shadow = shadowOf(frame);
    const long double width = Memo->Width() - shadow, height = Memo->Height() - shadow;
    const long double gapX = Memo->GapX(), gapY = Memo->GapY();

    const long double fw = frame->Width();
    const TlvxFrameTypes sides = frame->Typ();
    // Gaps and frame halves are rounded to whole pixels.
    const int gx = RoundPx(gapX);
    // The text box's width, which is all of the box the layout reads.
    const int frameLeft = sides.Contains(ftLeft) ? RoundPx((fw - 1) / 2) : 0;
    const int frameRight = sides.Contains(ftRight) ? RoundPx(fw / 2) : 0;
    // The text box's width: a memo 100.3 pixels wide with gap 2 and no frame gives 101 - 0 - 0 - 4
    // + 1 = 98.
    const int boxWidth = RoundPx(std::ceil(width)) - frameRight - frameLeft - 2 * gx + 1;

    TMemoLayoutInput &in = FillMemoInput(Memo, drawer, width, boxWidth);
    TMemoTexts &texts = *FMemoTexts;
    const int sourceCount = int(in.Lines.size());
    // The hash covers the scalar inputs, then the lines until more than kMaxChars characters have
    // been counted.
    size_t h = hashMemoInput(in.Scalars());
    qsizetype chars = 0;
    // Once past the limit the text cannot be kept, so the rest of the lines need no hashing.
    for (int i = 0; i < sourceCount && chars <= TMemoTexts::kMaxChars; ++i) {
        chars += in.Lines[size_t(i)].size() + 1;
        h = TextHash(h, in.Lines[size_t(i)]);
    }
    TMemoText *text = texts.Slots[h & (TMemoTexts::kSlots - 1)].get();
    // A text counts as kept only if its slot was filled from an input equal in every member, so
    // two inputs with the same hash never share a layout.
    const bool same = chars <= TMemoTexts::kMaxChars && text && text->Filled && *text->Input == in;
    TlvxPDFFont *font = nullptr;
    if (!same) {
        // A text over the limit goes to the scratch directly, without touching the seen table.
        text = chars <= TMemoTexts::kMaxChars ? &texts.Place(h) : &texts.Scratch;
        text->Filled = false;
        // The text takes over the input just filled, and Next receives the old one, whose vectors
        // the next memo refills.
        std::swap(text->Input, texts.Next);
        font = LayMemoText(*text);
        // The scratch is never marked filled, so it is never mistaken for a kept text.
        text->Filled = text != &texts.Scratch;
    } else {
        if constexpr (kCheckCaches)
            CheckKeptMemoText(*text);
        // A kept text writes its own font operators: its PDF font is set up
        // anew only where the drawing asks the use's style.
        font = text->Simulated ? PageFont(*Memo->Font()) : text->Font;
    }

    const long double lineHeight = text->LineHeight;
    const long double lineSpacing = Memo->LineSpacing();
    if (Memo->UnderlinesTextMode() != ulmNone && lineHeight > 0) {
        // Rules past the page limit are on no page.
        const long double first = AbsTop + gapY + 1 - lineSpacing;
        const long double reach = std::min(height, lvxPageLimit - first);
        // One rule for each whole line height that fits, with the count clamped to the page.
        const int count = int(lvxClampToPage(std::trunc(reach / lineHeight)));
        NeedViewRectTexts();
        for (int k = 1; k <= count; ++k) {
            const QByteArray y = PdfF2(PdfY(AbsTop + gapY + 1 + k * lineHeight - lineSpacing));
            Out(ColorText(frame->Color()) + " RG");
            Out(PdfF2(fw * kPointsPerPixel) + " w");
            Out(stLeft + ' ' + y + " m");
            Out(stRight + ' ' + y + " l");
            Out("S");
        }
    }

    const int n = text->Count;
    const long double cs = Memo->CharSpacing() * kPointsPerPixel;
    // The memo's character spacing for the lines below; a head with its own spacing sets it again.
    if (cs != 0)
        Out(PdfF2(cs) + " Tc");
    const long double size = text->FontSize;
    // Rules sit 0.12 of the font size below the baseline and 0.28 above it: at size 10 the
    // underline is 1.2 points down.
    const long double underlineOffset = 0.12L * size, strikeOffset = 0.28L * size;
    const TFontStyles style = Memo->Font()->Style();

    for (int i = 0; i < n; ++i) {
        const TMemoLine &line = text->Lines[size_t(i)];
        if (line.Blank)
            continue;
        long double s = 0;
        // s is the spacing by which alignment moves each character back; the line's start moves
        // left by s for every character but the first.
        if (Memo->HAlign() == haRight)
            s = cs;
        else if (Memo->HAlign() == haCenter)
            s = cs / 2;

        const long double L = line.Width;
        const long double available = width - 2 * gapX - line.Gap;
        long double x = AbsLeft + gapX + line.Gap;
        // Right and centre alignment place the line in the room left after the gaps and the
        // indent.
        if (Memo->HAlign() == haRight)
            x += available - L;
        else if (Memo->HAlign() == haCenter)
            x += (available - L) / 2;
        const long double X = PdfX(x) - s * (line.Chars - 1);

        // d is the top of the text box, raised by a tenth of the font size.
        const long double d = AbsTop + gapY - 0.1L * size;
        const long double H = height - 2 * gapY;
        long double y = 0;
        switch (Memo->VAlign()) {
        // Top alignment: line i's baseline lies i+1 line heights down, less the line spacing; with
        // height 12 and spacing 2 the first line sits at d + 10.
        case vaTop: y = d + (i + 1) * lineHeight - lineSpacing; break;
        // Bottom alignment: the last line ends at the foot of the box and the others stack above
        // it.
        case vaBottom: y = d + H - lineSpacing - (n - i - 1) * lineHeight; break;
        case vaCenter: y = d + (H - n * lineHeight) / 2 + (i + 1) * lineHeight - lineSpacing; break;
        }
        const long double Y = PdfY(y);

        {
            TContentRun out(FOut);
            // The kept head (BT, Tf, colour, spacing), then the line's position.
            out << text->Head;
            out.Point(X, Y) << " Td\r\n";
        }
        // A simulated italic sets a slanted text matrix at the same point, replacing the matrix Td
        // set.
        if (text->Simulated && font->SimulatedItalic())
            Out(SimulatedItalicText(*font) + ' ' + PdfF3(X) + ' ' + PdfF3(Y) + " Tm");
        const bool bold = text->Simulated && font->SimulatedBold();
        if (bold)
            Out(SimulatedBoldText(*font));
        // Lines without turns are copied as kept; turns need the line's position, so AppendTurned
        // writes them with X and Y.
        if (line.Turns.empty())
            PdfAppendBytes(FOut, line.Glyphs);
        else
            AppendTurned(FOut, line.Glyphs, line.Turns, X, Y);
        // Simulated bold sets a render mode inside the text, which is reset to plain fill after
        // the text object ends.
        TContent(FOut) << (bold ? "ET\r\n0 Tr\r\n" : "ET\r\n");
        // Underline and strike-out follow the memo's current style, not the kept text's.
        if (!style.Contains(fsUnderline) && !style.Contains(fsStrikeOut))
            continue;

        // The memo's own colour: a kept text does not set up its PDF font,
        // which may hold the colour of the memo that used it last.
        const TColor memoColor = Memo->Font()->Color();
        const QByteArray color = ColorText(memoColor == clNone ? clBlack : memoColor);
        // The rule width is 0.08 of the font size, and the rules span the laid-out line width.
        const QByteArray lineWidth = PdfF2(0.08L * size) + " w";
        const long double end = X + L * kPointsPerPixel;
        if (style.Contains(fsUnderline)) {
            Out("[] 0 d");
            Out(color + " RG");
            Out(lineWidth);
            Out(point(X, Y - underlineOffset) + " m");
            Out(point(end, Y - underlineOffset) + " l");
            Out("S");
        }
        if (style.Contains(fsStrikeOut)) {
            Out(color + " RG");
            Out(lineWidth);
            Out(point(X, Y + strikeOffset) + " m");
            Out(point(end, Y + strikeOffset) + " l");
            Out("S");
        }
    }
}

TlvxPDFExport::TMemoLayoutInput &TlvxPDFExport::FillMemoInput(TlvxCustomMemoView *Memo, TlvxDrawText *Drawer, long double Width,
                                                int BoxWidth)
{
    // Created on an export's first memo and dropped by ClearExportState.
    if (!FMemoTexts)
        FMemoTexts = std::make_unique<TMemoTexts>();
    TMemoLayoutInput &in = *FMemoTexts->Next;
    const TFont *font = Memo->Font();
    in.Drawer = Drawer;
    in.MonoFont = Drawer->UseMonoFont();
    in.DefaultCharset = Drawer->UseDefaultCharset();
    in.OldLineHeight = Drawer->UseOldLineHeight();
    in.Font.Name = font->Name();
    in.Font.Height = font->Height();
    in.Font.PixelsPerInch = font->PixelsPerInch();
    in.Font.Orientation = font->Orientation();
    in.Font.Pitch = font->Pitch();
    in.Font.Style = font->Style();
    in.Font.Color = font->Color();
    in.Font.Charset = font->Charset();
    in.Width = Width;
    in.GapX = Memo->GapX();
    in.ParagraphGap = Memo->ParagraphGap();
    in.CharSpacing = Memo->CharSpacing();
    in.LineSpacing = Memo->LineSpacing();
    in.BoxWidth = BoxWidth;
    in.HAlign = Memo->HAlign();
    in.FirstParaBreak = Memo->FirstParaBreak();
    in.WordWrap = Memo->WordWrap();
    in.Tags = Memo->AllowHTMLTags();
    in.RTL = Memo->RTLReading();
    in.WordBreak = Memo->WordBreak();
    in.Clipped = Memo->Clipped();
    in.Wysiwyg = Memo->Wysiwyg();
    in.PDFA = IsPDFA();
    const TlvxWideStrings *source = Memo->Lines();
    const int n = source->Count();
    // resize keeps the vector's capacity, and assignment reuses the strings' buffers.
    in.Lines.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        in.Lines[size_t(i)] = source->Get(i);
    return in;
}

TlvxPDFFont *TlvxPDFExport::LayMemoText(TMemoText &Text)
{
    const TMemoLayoutInput &in = *Text.Input;
    TMemoTexts &texts = *FMemoTexts;
    TlvxDrawText *drawer = in.Drawer;
    // The drawer's switches are set from the input rather than left from the last memo, so the
    // layout reads nothing outside the input.
    drawer->SetUseMonoFont(in.MonoFont);
    drawer->SetUseDefaultCharset(in.DefaultCharset);
    drawer->SetUseOldLineHeight(in.OldLineHeight);
    // The font the layout and the glyph mapping see, made from the input
    // alone (again only for another font); the size follows from the
    // height and the resolution.
    TFont &memoFont = texts.Font;
    // The font is rebuilt only when its input differs from the last one used.
    if (texts.FontFrom != in.Font) {
        memoFont.SetName(in.Font.Name);
        memoFont.SetPixelsPerInch(in.Font.PixelsPerInch);
        memoFont.SetHeight(in.Font.Height);
        memoFont.SetOrientation(in.Font.Orientation);
        memoFont.SetPitch(in.Font.Pitch);
        memoFont.SetStyle(in.Font.Style);
        memoFont.SetColor(in.Font.Color);
        memoFont.SetCharset(in.Font.Charset);
        texts.FontFrom = in.Font;
    }
    // PageFont sets the PDF font's size and colour from this font; the head below reads them.
    TlvxPDFFont *font = PageFont(memoFont);

    // The layout reads the box's width alone: it is laid out at the origin.
    const TRect box(0, 0, in.BoxWidth, 0);
    // The lines put in place of the last text's, which keep their room.
    TlvxWideStrings &source = texts.Source;
    const int sourceCount = int(in.Lines.size());
    // The source list is overwritten in place and cut to length, so its strings keep their
    // buffers.
    for (int i = 0; i < sourceCount; ++i) {
        if (i < source.Count())
            source.Put(i, in.Lines[size_t(i)]);
        else
            source.Add(in.Lines[size_t(i)]);
    }
    while (source.Count() > sourceCount)
        source.Delete(source.Count() - 1);
    drawer->SetFont(&memoFont);
    drawer->SetOptions(in.WordWrap, in.Tags, in.RTL, in.WordBreak, in.Clipped, in.Wysiwyg, 0);
    drawer->SetGaps(in.ParagraphGap, in.CharSpacing, in.LineSpacing);
    // A box of zero height at the origin with scale 1: lines are measured, not placed.
    drawer->SetDimensions(1, 1, 1, box, box);
    drawer->SetText(&source, in.FirstParaBreak);
    Text.LineHeight = drawer->LineHeight();

    const TlvxWideStrings &lines = drawer->Text();
    const int n = lines.Count();
    Text.Count = n;
    // Any change in line count means the text wrapped; a text whose lines all fit keeps Wrapped
    // false.
    Text.Wrapped = n != int(in.Lines.size());
    const long double size = font->FSize;
    Text.Font = font;
    Text.FontSize = size;
    Text.Simulated = font->SimulatedItalic() || font->SimulatedBold();
    drawer->SetGaps(0, in.CharSpacing, in.LineSpacing);
    // The head's spacing where it has one, else the memo's, set before it.
    long double spacing = in.CharSpacing * kPointsPerPixel;
    {
        const long double cs = spacing;
        // Right alignment gives the head the whole memo spacing, centre alignment half of it, left
        // alignment none.
        const long double s = in.HAlign == haRight ? cs : in.HAlign == haCenter ? cs / 2 : 0;
        // MemoHead builds the head or returns the last one.
        Text.Head = MemoHead({font, font->FFontName, size, s, font->FColor});
        // The spacing that OutPieces and justification use: the head's spacing when nonzero,
        // otherwise the memo's own.
        if (s != 0)
            spacing = s;
    }
    // Lines only grows: entries past Count keep their buffers for a longer text later.
    if (Text.Lines.size() < size_t(n))
        Text.Lines.resize(size_t(n));

    for (int i = 0; i < n; ++i) {
        TMemoLine &out = Text.Lines[size_t(i)];
        const QString line = lines.Get(i);
        // Emptied without freeing, so the buffer is reused.
        out.Glyphs.resize(0);
        // Blank lines draw nothing; asked without making a trimmed copy.
        out.Blank = std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
        if (out.Blank)
            continue;
        // Flags come from the drawer only for wrapped text: bit 1 gives a line the paragraph gap,
        // bit 2 excludes it from justification.
        const int flag = Text.Wrapped ? drawer->LineFlag(i) : 0;
        long double pg = 0;
        if (!Text.Wrapped)
            pg = i == 0 ? in.ParagraphGap : 0;
        else if (flag & 1)
            pg = in.ParagraphGap;
        out.Flag = flag;
        out.Gap = pg;
        out.Chars = line.size();

        // The line's pieces in the memo's font; the reference is to FPieces, valid until the next
        // call.
        const std::vector<TPDFTextPiece> &pieces = TextPieces(memoFont, font, line, in.RTL);
        TRemapedString rs; // the whole line's width and spaces
        qsizetype shown = 0;
        for (const TPDFTextPiece &piece : pieces) {
            rs.Width += piece.RS.Width;
            rs.SpacesCount += piece.RS.SpacesCount;
            shown += piece.Simple ? piece.Codes.size() : qsizetype(piece.RS.Data.size());
        }
        // Glyph widths are in thousandths of the size in points, converted to pixels: size 10 and
        // width 5000 give 50 points, or 66.67 pixels.
        out.Width = size * rs.Width / kPointsPerPixel / 1000;
        const long double available = in.Width - 2 * in.GapX - pg;
        // Justified only for block alignment, wrapped text, a line without flag bit 2, and at
        // least one space.
        const bool justify = in.HAlign == haBlock && Text.Wrapped && !(flag & 2) && rs.SpacesCount > 0;
        // The spacing after each glyph but the last takes room of the line
        // too: its blanks widen by what is left.
        const long double adjustment =
            justify ? font->SpaceAdjustment(rs, size,
                                            available * kPointsPerPixel - spacing * std::max<qsizetype>(shown - 1, 0))
                    : 0;
        // The line's operators and turns are stored in the kept line.
        OutPieces(pieces, font, justify, adjustment, spacing, out.Glyphs, out.Turns);
    }
    return font;
}

const QByteArray &TlvxPDFExport::MemoHead(const TMemoHeadInput &In)
{
    // Most memos of a page share their font and colour: the last head is
    // taken again.
    TMemoTexts &texts = *FMemoTexts;
    // An empty head never matches, so the first call always builds one.
    if (texts.Head.isEmpty() || !(texts.HeadInput == In)) {
        texts.Head = MakeMemoHead(In);
        texts.HeadInput = In;
    } else if constexpr (kCheckCaches) {
        if (MakeMemoHead(In) != texts.Head)
            CacheMismatch("o início de texto guardado do PDF", QString::fromLatin1(texts.Head));
    }
    return texts.Head;
}

QByteArray TlvxPDFExport::MakeMemoHead(const TMemoHeadInput &In)
{
    QByteArray head;
    TContentRun out(head);
    (out << "BT\r\n" << In.Name << ' ').F2(In.Size) << " Tf\r\n[] 0 d\r\n";
    out << ColorText(In.Color) << " rg\r\n";
    if (In.Spacing != 0)
        out.F2(In.Spacing) << " Tc\r\n";
    // Flushed before head is returned; the destructor then has nothing left to add.
    out.Flush();
    return head;
}

// The kept text against one laid out afresh from the same input: what the
// layout gives must follow from its input alone.
void TlvxPDFExport::CheckKeptMemoText(const TMemoText &Kept)
{
    // The kept input is copied into the check text and laid out the same way.
    TMemoText &fresh = FMemoTexts->Check;
    *fresh.Input = *Kept.Input;
    LayMemoText(fresh);
    // Lines are compared only up to fresh.Count, since entries beyond it remain from older texts.
    const bool same = fresh.Head == Kept.Head && fresh.Font == Kept.Font && fresh.FontSize == Kept.FontSize
                      && fresh.Simulated == Kept.Simulated && fresh.LineHeight == Kept.LineHeight
                      && fresh.Wrapped == Kept.Wrapped && fresh.Count == Kept.Count
                      && std::equal(fresh.Lines.begin(), fresh.Lines.begin() + fresh.Count, Kept.Lines.begin());
    if (!same)
        CacheMismatch("o texto de memo guardado do PDF",
                      Kept.Input->Lines.empty() ? QString() : Kept.Input->Lines.front());
}

void TlvxPDFExport::ExportVectorText(TlvxCustomMemoView *Memo)
{
    std::unique_ptr<TVectorCanvas> canvas(Memo->GetVectorCanvas());
    Out("q");
    // Each text record of the canvas, all inside one q/Q pair.
    if (canvas)
        for (int i = 0; i < canvas->Count(); ++i)
            ExportTextRecord(Memo, *canvas->Items(i));
    Out("Q");
}

void TlvxPDFExport::ExportTextRecord(TlvxCustomMemoView *Memo, const TVector_ExtTextOut &Record)
{
    if (Record.Str().isEmpty())
        return;
    Out("q");
    // Option bit 4 clips the record to the memo.
    if (Record.Options() & 4)
        ClipToMemo(Memo);
    TlvxPDFFont *font = PageFont(*Memo->Font());
    const long double angle = Memo->ReducedAngle();
    const long double r = angle * M_PI / 180;
    const long double size = Memo->Font()->Size();
    // The baseline lies 1.2 font sizes from the record's point, turned by the angle; with no
    // rotation dx = 0 and dy = 1.2 times the size.
    const long double dx = 1.2L * size * std::sin(r), dy = 1.2L * size * std::cos(r);
    TlvxPoint D{PdfX(Memo->AbsLeft() + Record.X() + dx), PdfY(Memo->AbsTop() + Record.Y() + dy)};
    if (angle != 0) {
        // Turned about the record's position on the page.
        TRotation2D rotation;
        // Everything after this cm is turned about the record's point on the page.
        rotation.Init(r, {PdfX(Memo->AbsLeft() + Record.X()), PdfY(Memo->AbsTop() + Record.Y())});
        Out(rotation.Matrix().toLatin1() + " cm");
        D = rotation.Turn(D);
    }
    Out("BT");
    Out(font->FFontName + ' ' + PdfF2(font->FSize) + " Tf");
    Out(ColorText(font->FColor) + " rg");
    Out(PointToPdfText(D).toLatin1() + " Td");
    // Option bit 0x80 is passed as the right-to-left flag.
    const std::vector<TPDFTextPiece> &pieces = TextPieces(*Memo->Font(), Record.Str(), (Record.Options() & 0x80) != 0);
    TRemapedString rs; // the whole text's width, spaces and glyphs
    size_t glyphs = 0;
    for (const TPDFTextPiece &piece : pieces) {
        rs.Width += piece.RS.Width;
        rs.SpacesCount += piece.RS.SpacesCount;
        glyphs += piece.Simple ? size_t(piece.Codes.size()) : piece.RS.Data.size();
    }
    if (font->SimulatedItalic())
        Out(SimulatedItalicText(*font) + ' ' + PointToPdfText(D).toLatin1() + " Tm");
    const bool bold = font->SimulatedBold();
    if (bold)
        Out(SimulatedBoldText(*font));
    // The text is stretched to the record's measured length when it has at least two glyphs and a
    // space.
    const bool stretch = glyphs >= 2 && rs.SpacesCount > 0;
    FRecordOps.resize(0);
    OutPieces(pieces, font, stretch,
              stretch ? font->SpaceAdjustment(rs, font->FSize, Record.TextLength() * kPointsPerPixel) : 0, 0,
              FRecordOps, FRecordTurns);
    // The operators are gathered in FRecordOps first, then written with their turns at the start
    // point.
    AppendTurned(FOut, FRecordOps, FRecordTurns, D.X, D.Y);
    Out("ET");
    if (bold)
        Out("0 Tr");
    const TFontStyles style = Memo->Font()->Style();
    if (style.Contains(fsUnderline) || style.Contains(fsStrikeOut)) {
        Out("[] 0 d");
        Out(ColorText(font->FColor) + " RG");
        // Each rule runs from the start point along the record's length: the underline 0.175 of
        // the size below with width 0.12 of it, the strike-out 0.24 above with width 0.06.
        const auto rule = [&](long double Offset, long double Width) {
            const long double y = D.Y + Offset * font->FSize;
            Out(PdfF2(Width * font->FSize) + " w");
            Out(PointToPdfText({D.X, y}).toLatin1() + " m");
            Out(PointToPdfText({D.X + Record.TextLength() * kPointsPerPixel, y}).toLatin1() + " l");
            Out("S");
        };
        if (style.Contains(fsUnderline))
            rule(-0.175L, 0.12L);
        if (style.Contains(fsStrikeOut))
            rule(0.24L, 0.06L);
    }
    Out("Q");
}

// ---------------------------------------------------------------- pictures

namespace {

// Pixels of a raster beyond which the scale is lowered: a view of any size
// from a template must not make an image the memory cannot hold.
constexpr long double kMaxRasterPixels = 64.0L * 1024 * 1024;

// The view drawn into an image at a scale and origin; drawing errors leave
// what was drawn.
void DrawViewInto(TlvxView *View, QImage &Image, long double Scale, const TlvxPoint &Origin)
{
    TPainterCanvas canvas(&Image);
    try {
        View->DrawClipped(&canvas, Scale, Scale, Origin.X, Origin.Y);
    } catch (const std::exception &) {
        // As the preview draws it: a view that fails to draw keeps the rest.
    }
}

} // namespace

void TlvxPDFExport::ExportPicture(TlvxView *View)
{
    TlvxFrame *frame = View->Frame();
    const long double frameWidth = frame->Width();
    // The frame is drawn as vectors after the image: its width is 0 while the fill and the raster
    // are drawn, then restored.
    frame->SetWidth(0);
    DrawFill(View);
    auto *picture = dynamic_cast<TlvxPictureView *>(View);
    // A picture view without a picture gets only its frame.
    if (picture && (!picture->Picture()->Graphic() || picture->Picture()->Graphic()->Empty())) {
        frame->SetWidth(frameWidth);
        DrawFrame(frame, ViewRect(View));
        return;
    }

    const TlvxRect real = View->GetRealBounds();
    const long double rw = real.Right - real.Left, rh = real.Bottom - real.Top;
    const long double L = View->AbsLeft(), T = View->AbsTop(), W = View->Width(), H = View->Height();
    long double ox = 0, oy = 0;
    // When the drawn bounds differ from the view's and start elsewhere, the image is shifted:
    // centred when both sides differ, otherwise by the whole difference.
    if (rw != W && real.Left != L)
        ox = real.Right != L + W ? (rw - W) / 2 : rw - W;
    if (rh != H && real.Top != T)
        oy = real.Bottom != T + H ? (rh - H) / 2 : rh - H;

    const bool memo = dynamic_cast<TlvxCustomMemoView *>(View) != nullptr;
    const QString kind = View->ClassName();
    long double S = 1;
    if (FPrintOptimized || memo)
        S = View->BrushStyle() > bsClear ? 1 : 3;
    long double shift = 0;
    // Bar codes are drawn at twice the resolution and shifted 2 pixels.
    if (kind == QLatin1String("TlvxBarCodeView") && !FPrintOptimized) {
        S = 2;
        shift = 2;
    }
    if (FSaveOriginalImages && picture) {
        const long double pixels = (long double)picture->Picture()->Width() * picture->Picture()->Height();
        // Original images raise the scale to the picture's own pixel count: a 400 x 400 picture in
        // a 200 x 200 box doubles it.
        if (pixels > rw * rh && rw * rh > 0)
            S *= std::sqrt(pixels / (rw * rh));
    }
    const long double cw = std::max<long double>(rw + 1, 1), ch = std::max<long double>(rh + 1, 1);
    const long double area = cw * ch * S * S;
    // Capped at 64 Mi pixels: a 10000 x 10000 view at scale 1 (10001 x 10001 cells) comes down to
    // about 0.82.
    if (area > kMaxRasterPixels)
        S *= std::sqrt(kMaxRasterPixels / area);
    // A JPEG side holds at most 65535 pixels.
    if (std::max(cw, ch) * S > 65535)
        S = 65535 / std::max(cw, ch);
    // At least one pixel in each direction.
    const int bw = std::max(1, RoundPx(cw * S));
    const int bh = std::max(1, RoundPx(ch * S));
    // Moves the view's top-left corner to the image's origin, with the bar code shift added.
    const TlvxPoint origin{shift - std::nearbyint((L - ox) * S), -std::nearbyint((T - oy) * S)};

    TColor transparent = clWhite;
    bool flag = true, alpha = false, mask = false;
    if (picture) {
        transparent = picture->TransparentColor();
        flag = transparent != clNone;
        alpha = FUsePNGAlpha && IsTransparentPNGPicture(picture);
        // A mask is built only with transparency on: for a picture marked transparent that has a
        // transparent colour or a PNG alpha channel, or for any other view without a colour.
        mask = picture->Transparent() && FTransparency && (flag || alpha);
    } else {
        mask = View->Color() == clNone && FTransparency;
    }

    QImage image(bw, bh, QImage::Format_RGB32);
    // When a colour mask is built, the background is the transparent colour, so uncovered pixels
    // match what the mask hides.
    image.fill(QColor(ColorToQColor(mask && transparent != clNone ? transparent : clWhite)));
    QByteArray maskBytes;
    if (mask)
        maskBytes = alpha ? BuildAlphaMask(picture, bw, bh, S, origin)
                          : BuildColorMask(View, transparent, bw, bh, S, origin);
    DrawViewInto(View, image, S, origin);

    const bool eightBit = kind == QLatin1String("TlvxBarCodeView") || dynamic_cast<TlvxCustomLineView *>(View)
                          || dynamic_cast<TlvxShapeView *>(View);
    // Lines, shapes and bar codes get 5 more quality, up to 100.
    const int quality = std::min(100, eightBit ? FQuality + 5 : FQuality);
    const QByteArray jpeg = TJPEGImage::EncodeJpeg(image, quality, false);
    int index = -1, maskNumber = 0;
    TlvxPDFXObjectHash hash;
    if (!maskBytes.isEmpty()) {
        // With a mask, FPOH writes the soft mask and fills in the image index, the mask's object
        // number and the hash.
        FPOH->WriteSoftMaskXObject(jpeg, maskBytes, bw, bh, index, maskNumber, hash);
    } else {
        hash = PdfStreamMD5(jpeg);
        // Without a mask, an identical JPEG already written on this page is reused.
        index = FPOH->FindXObject(hash);
    }
    if (index == -1)
        index = FPOH->OutXObjectImage(hash, jpeg, bw, bh, maskNumber, !maskBytes.isEmpty());

    FPOH->AddUsedObject(index);
    Out("q");
    // Scales the unit square to the drawn size in points and moves it to the lower-left corner of
    // the bounds.
    Out(PdfF2(rw * kPointsPerPixel) + " 0 0 " + PdfF2(rh * kPointsPerPixel) + ' ' + PdfF2(PdfX(L - ox)) + ' '
        + PdfF2(PdfY(T - oy + rh)) + " cm");
    Out("/Im" + QByteArray::number(index) + " Do");
    Out("Q");
    frame->SetWidth(frameWidth);
    DrawFrame(frame, ViewRect(View));
}

QByteArray TlvxPDFExport::BuildColorMask(TlvxView *View, TColor Color, int Width, int Height, long double Scale,
                                         const TlvxPoint &Origin)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    const QRgb background = QColor(ColorToQColor(Color)).rgb();
    image.fill(background);
    const bool saved = View->DrawAsMask();
    // Drawn as a mask over the transparent colour; the view's flag is restored afterwards.
    View->SetDrawAsMask(true);
    DrawViewInto(View, image, Scale, Origin);
    View->SetDrawAsMask(saved);
    // Opaque where the view drew, transparent where the colour shows.
    QByteArray mask(qsizetype(Width) * Height, Qt::Uninitialized);
    // 0 where a pixel kept the background colour and 255 elsewhere, comparing RGB only, row by row
    // from the top.
    for (int y = 0; y < Height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < Width; ++x)
            mask[qsizetype(y) * Width + x] = (row[x] & 0xFFFFFF) == (background & 0xFFFFFF) ? char(0) : char(255);
    }
    return mask;
}

QByteArray TlvxPDFExport::BuildAlphaMask(TlvxPictureView *View, int Width, int Height, long double Scale,
                                         const TlvxPoint &Origin)
{
    const QImage rgba = View->Picture()->Graphic()->ToImage().convertToFormat(QImage::Format_ARGB32);
    QImage alpha(rgba.size(), QImage::Format_RGB32);
    // Each pixel's alpha becomes a grey level: alpha 128 becomes (128,128,128).
    for (int y = 0; y < rgba.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(rgba.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(alpha.scanLine(y));
        for (int x = 0; x < rgba.width(); ++x)
            out[x] = qRgb(qAlpha(in[x]), qAlpha(in[x]), qAlpha(in[x]));
    }
    // The view draws its alpha as a grey picture, so that the mask is
    // scaled and placed exactly as the picture is.
    TPicture saved;
    // The picture and the Transparent flag are saved and restored around the drawing, because the
    // view draws the grey picture in their place.
    saved.Assign(View->Picture());
    const bool transparent = View->Transparent();
    TBitmap bitmap;
    bitmap.SetImage(alpha);
    View->Picture()->SetGraphic(&bitmap);
    View->SetTransparent(false);
    QImage target(Width, Height, QImage::Format_RGB32);
    // Black outside the drawn picture, which means fully transparent there.
    target.fill(Qt::black);
    DrawViewInto(View, target, Scale, Origin);
    View->SetTransparent(transparent);
    View->Picture()->Assign(&saved);
    QByteArray mask(qsizetype(Width) * Height, Qt::Uninitialized);
    // The green channel of the grey drawing is the alpha.
    for (int y = 0; y < Height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(target.constScanLine(y));
        for (int x = 0; x < Width; ++x)
            mask[qsizetype(y) * Width + x] = char(qGreen(row[x]));
    }
    return mask;
}

// ---------------------------------------------------------------- links

QByteArray TlvxPDFExport::URIBytes(const QString &Text)
{
    // A URI is 7-bit text: other characters go as their UTF-8 bytes in
    // percent form, as a browser sends them.
    const QByteArray utf8 = Text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto b = quint8(ch);
        // Control bytes and bytes above 126 are escaped: "é" is C3 A9 in UTF-8 and becomes
        // "%C3%A9"; a space is kept.
        if (b < 32 || b > 126) {
            out += '%';
            out += QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        } else {
            out += ch;
        }
    }
    return out;
}

QByteArray TlvxPDFExport::URIString(const QString &Text)
{
    const QByteArray bytes = URIBytes(Text);
    // Parentheses must pair for a literal string; a ")" with no "(" open before it stops the scan.
    int depth = 0;
    for (const char ch : bytes) {
        if (ch == '(')
            ++depth;
        else if (ch == ')' && --depth < 0)
            break;
    }
    // Balanced text becomes a literal string, anything else a hex string: "a(b)" stays literal,
    // "a)(b" goes as hex.
    QByteArray out = depth == 0 ? '(' + bytes + ')' : '<' + bytes.toHex().toUpper() + '>';
    // Backslashes are doubled; hex text never contains one.
    return out.replace("\\", "\\\\");
}

void TlvxPDFExport::CaptureHyperlink(TlvxHyperlink *Hyperlink)
{
    switch (Hyperlink->Kind) {
    case hkURL:
        if (!Hyperlink->Value.isEmpty())
            AddURIAnnot(Hyperlink->Value);
        break;
    case hkAnchor: CaptureAnchor(Hyperlink->Value); break;
    // Page numbers count from 1 in the report and from 0 here: "3" links to page index 2.
    case hkPageNumber: AddDestAnnot(Hyperlink->Value.trimmed().toInt() - 1, 0); break;
    default: break;
    }
}

void TlvxPDFExport::CaptureURL(const QString &Text)
{
    // "#" names an anchor, "@" a page number, and anything else is a URI.
    if (Text.startsWith(QLatin1Char('#')))
        CaptureAnchor(Text.mid(1));
    else if (Text.startsWith(QLatin1Char('@')))
        AddDestAnnot(Text.mid(1).trimmed().toInt() - 1, 0);
    else
        AddURIAnnot(Text);
}

void TlvxPDFExport::CaptureAnchor(const QString &Name)
{
    auto *pages = Report() ? dynamic_cast<TlvxPreviewPages *>(Report()->PreviewPages()) : nullptr;
    TlvxXMLItem *anchor = pages ? pages->FindAnchor(Name) : nullptr;
    // An unknown anchor adds no link.
    if (anchor)
        AddDestAnnot(anchor->Prop(QStringLiteral("page")).toInt(), anchor->Prop(QStringLiteral("top")).toDouble());
}

void TlvxPDFExport::AddURIAnnot(const QString &Text)
{
    TlvxPDFAnnot annot;
    // The number is taken now so the page can refer to it; WriteAnnots writes the object during
    // Finish.
    annot.Number = FPOH->UpdateXRef();
    FAnnotsRef += objRef(annot.Number) + "\r\n";
    NeedViewRectTexts();
    // The view's rectangle: left, bottom, right, top.
    annot.Rect = stLeft + ' ' + stBottom + ' ' + stRight + ' ' + stTop;
    const QString uri = Text.trimmed();
    if (FProtection) {
        // Strings of an encrypted file are read decrypted: the URI must be
        // encrypted like every other string, or readers get noise.
        annot.Hyperlink = '<' + EncryptString(URIBytes(uri), annot.Number).toHex().toUpper() + '>';
    } else {
        annot.Hyperlink = URIString(uri);
    }
    FAnnots.push_back(annot);
}

void TlvxPDFExport::AddDestAnnot(int Page, long double Top)
{
    TlvxPDFAnnot annot;
    annot.Number = FPOH->UpdateXRef();
    FAnnotsRef += objRef(annot.Number) + "\r\n";
    NeedViewRectTexts();
    annot.Rect = stLeft + ' ' + stBottom + ' ' + stRight + ' ' + stTop;
    annot.DestPage = Page;
    // The destination's top in whole points, converted with the current page's height.
    annot.DestY = RoundPx(PdfY(Top));
    FAnnots.push_back(annot);
}

int TlvxPDFExport::ExportedPosition(int ReportPage) const
{
    // With a page filter, the position of the report page's 1-based number among the exported
    // pages, or -1 if it was not exported: for the list "2", "5", page index 4 maps to 1.
    return FExportedPages.isEmpty() ? ReportPage : int(FExportedPages.indexOf(QString::number(ReportPage + 1)));
}

void TlvxPDFExport::WriteAnnots()
{
    for (const TlvxPDFAnnot &annot : FAnnots) {
        // Records this object's offset under the number reserved when the link was made.
        FPOH->SetXRef(annot.Number);
        PdfWriteLn(objHeader(annot.Number));
        const bool goTo = annot.Hyperlink.isEmpty();
        const int position = goTo ? ExportedPosition(annot.DestPage) : -1;
        // A go-to link to a page that was not exported, or one past the last page written.
        if (goTo && (position < 0 || position >= FPagesRef.size())) {
            // A link to a page the document lacks would lead nowhere, and
            // readers stumble over a link without action or destination:
            // the page's reference names an empty object instead.
            PdfWriteLn("null");
            PdfWriteLn("endobj");
            continue;
        }
        PdfWriteLn("<<");
        PdfWriteLn("/Type /Annot");
        PdfWriteLn("/Subtype /Link");
        if (IsPDFA())
            PdfWriteLn("/F 4");
        PdfWriteLn("/Rect [" + annot.Rect + "]");
        if (!annot.Hyperlink.isEmpty()) {
            PdfWriteLn("/BS << /W 0 >>");
            PdfWriteLn("/A <<");
            PdfWriteLn("/URI " + annot.Hyperlink);
            PdfWriteLn("/Type /Action");
            PdfWriteLn("/S /URI");
            PdfWriteLn(">>");
        } else {
            // Go-to links get a destination on the target page at the stored height.
            PdfWriteLn("/Border [16 16 0]");
            PdfWriteLn("/Dest [" + FPagesRef[position].toLatin1() + " 0 R /XYZ null "
                       + QByteArray::number(annot.DestY) + " null]");
        }
        PdfWriteLn(">>");
        PdfWriteLn("endobj");
    }
}

// ---------------------------------------------------------------- outline

TlvxPDFOutlineNode::~TlvxPDFOutlineNode()
{
    // Siblings are freed one after another, not by recursion along the list.
    TlvxPDFOutlineNode *next = Next;
    Next = nullptr;
    // Each node frees its first child, whose destructor frees that child's siblings in this loop,
    // so a long list of siblings does not deepen the stack.
    delete First;
    while (next) {
        TlvxPDFOutlineNode *after = next->Next;
        next->Next = nullptr;
        delete next;
        next = after;
    }
}

namespace {

// Takes the outline's items at its current level (and their children) that
// pass the page filter, numbering them in pre-order from Number.
void TakeOutlineItems(TlvxCustomOutline *Outline, const QStringList &Filter, TlvxPDFOutlineNode *Parent,
                      int &Number)
{
    const int count = Outline->Count();
    for (int i = 0; i < count; ++i) {
        QString text;
        int page = 0, top = 0;
        Outline->GetItem(i, text, page, top);
        // Items on pages outside the export filter are skipped together with their children.
        if (!Filter.isEmpty() && !Filter.contains(QString::number(page + 1)))
            continue;
        auto *node = new TlvxPDFOutlineNode;
        // Numbered in pre-order: a node, then its children, then its next sibling;
        // WriteOutlineNode writes them in the same order.
        node->Number = Number++;
        node->Title = text;
        node->Dest = page;
        node->Top = top;
        node->Parent = Parent;
        node->Prev = Parent->Last;
        if (Parent->Last)
            Parent->Last->Next = node;
        else
            Parent->First = node;
        Parent->Last = node;
        ++Parent->Count;
        // The children of item i are taken at the level below, then the walk returns to this
        // level.
        Outline->LevelDown(i);
        TakeOutlineItems(Outline, Filter, node, Number);
        Outline->LevelUp();
        // CountTree counts all descendants; Count counts only direct children.
        Parent->CountTree += 1 + node->CountTree;
    }
}

} // namespace

int TlvxPDFExport::BuildOutline()
{
    TlvxCustomPreviewPages *pages = Report() ? Report()->PreviewPages() : nullptr;
    TlvxCustomOutline *outline = pages ? pages->Outline() : nullptr;
    if (!outline)
        return 0;
    TlvxPDFOutlineNode root;
    // The number UpdateXRef is expected to give next, so nodes can be numbered before anything is
    // written; the asserts check it.
    root.Number = int(FPOH->XRef().size()) + 1;
    int number = root.Number + 1;
    // The outline's level is reset before and after the walk, which leaves it at its root.
    outline->LevelRoot();
    TakeOutlineItems(outline, FExportedPages, &root, number);
    outline->LevelRoot();
    // No item passed the filter, so no outline object is written.
    if (!root.First)
        return 0;
    const int n = FPOH->UpdateXRef();
    Q_ASSERT(n == root.Number);
    PdfWriteLn(objHeader(n));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /Outlines");
    // The root counts every node in the tree.
    PdfWriteLn("/Count " + QByteArray::number(root.CountTree));
    PdfWriteLn("/First " + objRef(root.First->Number));
    PdfWriteLn("/Last " + objRef(root.Last->Number));
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
    for (TlvxPDFOutlineNode *node = root.First; node; node = node->Next)
        WriteOutlineNode(node);
    return n;
}

void TlvxPDFExport::WriteOutlineNode(TlvxPDFOutlineNode *Node)
{
    const int n = FPOH->UpdateXRef();
    Q_ASSERT(n == Node->Number);
    PdfWriteLn(objHeader(n));
    PdfWriteLn("<<");
    PdfWriteLn("/Title " + PdfString(Node->Title, n));
    PdfWriteLn("/Parent " + objRef(Node->Parent->Number));
    if (Node->Prev)
        PdfWriteLn("/Prev " + objRef(Node->Prev->Number));
    if (Node->Next)
        PdfWriteLn("/Next " + objRef(Node->Next->Number));
    if (Node->First) {
        PdfWriteLn("/First " + objRef(Node->First->Number));
        PdfWriteLn("/Last " + objRef(Node->Last->Number));
        // A node's Count is its number of direct children; being positive, it shows the node open.
        PdfWriteLn("/Count " + QByteArray::number(Node->Count));
    }
    // The page's height minus the item's top in points, rounded: on an 841.89-point page, a top of
    // 100 pixels gives 767.
    const int position = ExportedPosition(Node->Dest);
    // A node whose page was not exported gets no destination.
    if (position >= 0 && position < FPagesRef.size())
        PdfWriteLn("/Dest [" + FPagesRef[position].toLatin1() + " 0 R /XYZ 0 "
                   + QByteArray::number((long long)std::nearbyint(FPages[size_t(position)].Height - Node->Top * kPointsPerPixel))
                   + " 0]");
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
    // Children are written after the node, in the pre-order their numbers were given in.
    for (TlvxPDFOutlineNode *child = Node->First; child; child = child->Next)
        WriteOutlineNode(child);
}

// ---------------------------------------------------------------- PDF/A objects

QString EmbeddedRelationName(TEmbeddedRelation Value)
{
    static const char *const names[] = {"Data", "Source", "Alternative", "Supplement", "Unspecified"};
    return QLatin1String(names[Value]);
}

QString ZUGFeRDConformanceName(TZUGFeRD_ConformanceLevel Value)
{
    static const char *const names[] = {"BASIC", "COMFORT", "EXTENDED"};
    return QLatin1String(names[Value]);
}

// The modification time defaults to the moment the entry is made.
TEmbeddedFile::TEmbeddedFile() : FModDate(Now()) {}

QByteArray TlvxPDFExport::HexUtf16Text(const QString &Text)
{
    // A byte-order mark, then four hex digits per UTF-16 unit: "A" gives FEFF0041.
    QByteArray out = "FEFF";
    for (const QChar ch : Text)
        out += QByteArray::number(ch.unicode(), 16).toUpper().rightJustified(4, '0');
    return out;
}

void TlvxPDFExport::AddEmbeddedFile(const QString &Name, const QString &Description, TStream *FileStream,
                                    const QString &MIME, TEmbeddedRelation Relation, TDateTime ModDate)
{
    TEmbeddedFile file;
    file.FName = Name;
    file.FDescription = Description;
    // Only the pointer is kept; Finish reads the stream, so it must stay alive until then.
    file.FFileStream = FileStream;
    file.FMIME = MIME;
    file.FRelation = Relation;
    // A ModDate of 0 keeps the time the entry was made.
    if (ModDate != 0)
        file.FModDate = ModDate;
    FEmbeddedFiles.push_back(file);
}

void TlvxPDFExport::AddEmbeddedXML(const QString &Name, const QString &Description,
                                   TZUGFeRD_ConformanceLevel ConformanceLevel, TStream *FileStream, TDateTime ModDate)
{
    // The RDF description that WriteMetadata puts in place of {10}; the file name is escaped for
    // XML.
    FZUGFeRDDescription = QStringLiteral("<rdf:Description xmlns:zf=\"urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#\" "
                                         "rdf:about=\"\" zf:ConformanceLevel=\"")
                          + ZUGFeRDConformanceName(ConformanceLevel) + QStringLiteral("\" zf:DocumentFileName=\"")
                          + Name.toHtmlEscaped()
                          + QStringLiteral("\" zf:DocumentType=\"INVOICE\" zf:Version=\"1.0\"/>");
    // Embedded with the Alternative relation and the text/xml type.
    AddEmbeddedFile(Name, Description, FileStream, QStringLiteral("text/xml"), erAlternative, ModDate);
}

void TlvxPDFExport::WriteEmbeddedFiles()
{
    // Finish calls this only for PDF/A; with no files, the catalog gets no /AF.
    if (FEmbeddedFiles.empty())
        return;
    for (TEmbeddedFile &file : FEmbeddedFiles)
        WriteEmbeddedFile(file);
    // A name tree mapping file names to file specifications, then the /AF array of the same
    // specifications.
    FAttachmentsNamesId = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(FAttachmentsNamesId));
    QByteArray names = "<< /Names [";
    for (const TEmbeddedFile &file : FEmbeddedFiles)
        names += " (" + EscapeString(UnicodeToCodePage(file.FName, CP_ACP)) + ") " + objRef(file.FXRef);
    PdfWriteLn(names + " ] >>");
    PdfWriteLn("endobj");
    FAttachmentsListId = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(FAttachmentsListId));
    QByteArray list = "[ ";
    for (const TEmbeddedFile &file : FEmbeddedFiles)
        list += objRef(file.FXRef) + ' ';
    PdfWriteLn(list + "]");
    PdfWriteLn("endobj");
}

void TlvxPDFExport::WriteEmbeddedFile(TEmbeddedFile &File)
{
    QByteArray data;
    if (File.FFileStream) {
        const qint64 size = File.FFileStream->Size();
        File.FFileStream->Seek(0, soFromBeginning);
        // The whole stream from its start; with no stream, an empty file is embedded.
        data.resize(qsizetype(size));
        File.FFileStream->ReadBuffer(data.data(), data.size());
    }
    const int stream = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(stream));
    PdfWriteLn("<< /Params << /ModDate (D:" + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), File.FModDate).toLatin1()
               + ") /Size " + QByteArray::number(data.size()) + " >>");
    // The MIME type as a name with its slash written as #2f: text/xml gives /text#2fxml.
    PdfWriteLn("/Subtype /" + UnicodeToCodePage(File.FMIME, CP_ACP).replace("/", "#2f"));
    PdfWriteLn("/Type /EmbeddedFile");
    // Adds /Length and closes the dictionary opened above, since OpenDictionary is false.
    WriteStream(data, false, FProtection, FCompressed, stream);

    File.FXRef = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(File.FXRef));
    PdfWriteLn("<< /AFRelationship /" + EmbeddedRelationName(File.FRelation).toLatin1());
    PdfWriteLn("/Desc " + PdfString(File.FDescription, File.FXRef));
    // /F and /UF both point to the same stream.
    PdfWriteLn("/EF << /F " + objRef(stream) + " /UF " + objRef(stream) + " >>");
    PdfWriteLn("/F (" + EscapeString(UnicodeToCodePage(File.FName, CP_ACP)) + ")");
    PdfWriteLn("/Type /Filespec");
    PdfWriteLn("/UF <" + HexUtf16Text(File.FName) + ">");
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
}

void TlvxPDFExport::WriteMetadata()
{
    QByteArray text = PDFAMetadataTemplate();
    // Line breaks and the indentation after them are the template's own.
    QByteArray packed;
    packed.reserve(text.size());
    // Each CR LF and the spaces after it are dropped; every other character is copied.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            i += 2;
            while (i < text.size() && text[i] == ' ')
                ++i;
            // Steps back one, because the loop's ++i follows.
            --i;
            continue;
        }
        packed += text[i];
    }
    // The values are text of the document, written as XML character data.
    const auto value = [](const QString &V) { return V.toHtmlEscaped().toUtf8(); };
    // DateText's form D:YYYYMMDDHHmmSS+hh'mm' is cut up into YYYY-MM-DDTHH:mm:SS+hh:mm.
    const QByteArray date = DateText();
    // The Info dictionary's date, in the form XMP dates take.
    const QByteArray xmpDate = date.mid(2, 4) + '-' + date.mid(6, 2) + '-' + date.mid(8, 2) + 'T' + date.mid(10, 2)
                               + ':' + date.mid(12, 2) + ':' + date.mid(14, 2) + date.mid(16, 3) + ':'
                               + date.mid(20, 2);
    // The Info dictionary's Author, which the packet must repeat.
    packed.replace("{Creator}", value(FAuthor));
    packed.replace("{CreatorTool}", value(FCreator));
    packed.replace("{1}", value(FSubject));
    packed.replace("{2}", value(FTitle));
    packed.replace("{3}", xmpDate);
    packed.replace("{4}", value(FKeywords));
    packed.replace("{5}", value(FProducer));
    packed.replace("{PDFVersion}", PDFVersionName(FPDFVersion).toUtf8());
    // The file ID fills both ID placeholders, as it fills both entries in the trailer.
    packed.replace("{6}", FFileID);
    packed.replace("{7}", FFileID);
    packed.replace("{8}", PDFStandardPart(FPDFStandard).toUtf8());
    // The pages carry no tagged structure, which level A asks for: the
    // file claims level B, which it meets.
    packed.replace("{9}", "B");
    packed.replace("{10}", FZUGFeRDDescription.toUtf8());
    FMetaFileId = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(FMetaFileId));
    PdfWriteLn("<< /Type /Metadata /Subtype /XML ");
    // The packet is never compressed, so it stays readable as text; it would be encrypted only
    // under protection, which Start turns off for PDF/A.
    WriteStream(packed + "\r\n", false, FProtection, false, FMetaFileId);
}

void TlvxPDFExport::WriteOutputIntent()
{
    FColorProfileId = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(FColorProfileId));
    PdfWriteLn("<<");
    // Three components, for an RGB profile.
    PdfWriteLn("/N 3");
    WriteStream(SRGBProfile(), false, FProtection, FCompressed, FColorProfileId);
    FIntentId = FPOH->UpdateXRef();
    PdfWriteLn(objHeader(FIntentId));
    PdfWriteLn("<<");
    PdfWriteLn("/Type /OutputIntent");
    // The output intent subtype that PDF/A uses.
    PdfWriteLn("/S /GTS_PDFA1");
    PdfWriteLn("/OutputCondition (sRGB IEC61966-2.1)");
    PdfWriteLn("/OutputConditionIdentifier (sRGB IEC61966-2.1)");
    PdfWriteLn("/Info (sRGB IEC61966-2.1)");
    PdfWriteLn("/DestOutputProfile " + objRef(FColorProfileId));
    PdfWriteLn(">>");
    PdfWriteLn("endobj");
}
