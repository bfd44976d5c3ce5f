#pragma once
// Recorded text output of a memo: the calls the text drawer made while the
// memo drew itself, so that an export can emit the same glyph runs at the
// same positions and advances instead of laying the text out again.
#include "platform/graphics/Regions.h"
#include <QString>
#include <memory>
#include <vector>

using TCharacterDistance = std::vector<int>;

class TVector_ExtTextOut {
public:
    TVector_ExtTextOut(int X, int Y, int Options, const TRect *Rect, const QString &Str, const int *Dx);
    virtual ~TVector_ExtTextOut() = default;

    int X() const { return FX; }
    int Y() const { return FY; }
    int Options() const { return FOptions; }
    const TRect &Rect() const { return FRect; }
    const TCharacterDistance &Dx() const { return FDx; }
    const QString &Str() const { return FStr; }

    // The run's advance width in device units (0 without advances).
    int TextLength() const;
    // A diagnostic dump of the call.
    QString AsString() const;

protected:
    int FX, FY;
    int FOptions;
    TRect FRect;
    TCharacterDistance FDx;
    QString FStr;
};

class TVector_ExtTextOutW : public TVector_ExtTextOut {
public:
    using TVector_ExtTextOut::TVector_ExtTextOut;
};

// An 8-bit call; its bytes were converted with the system code page.
class TVector_ExtTextOutA : public TVector_ExtTextOut {
public:
    using TVector_ExtTextOut::TVector_ExtTextOut;
};

class TVectorCanvas {
public:
    TVectorCanvas() = default;
    TVectorCanvas(const TVectorCanvas &) = delete;
    TVectorCanvas &operator=(const TVectorCanvas &) = delete;

    // Count characters (wide) or bytes (8-bit), and as many advances when
    // Dx is given; the rectangle is copied.
    void ExtTextOutW(int X, int Y, int Options, const TRect *Rect, const char16_t *Str, int Count, const int *Dx);
    void ExtTextOutA(int X, int Y, int Options, const TRect *Rect, const char *Str, int Count, const int *Dx);

    int Count() const { return int(m_items.size()); }
    TVector_ExtTextOut *Items(int Index) const { return m_items.at(size_t(Index)).get(); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TVector_ExtTextOut>> m_items;
};
