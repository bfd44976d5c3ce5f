#include "platform/graphics/Regions.h"

TRegion::TRegion(const TRect &rect)
{
    if (!rect.IsEmpty())
        m_region = QRegion(rect.ToQRect());
}

TRegion::TRegion(const std::vector<TRect> &rects)
{
    // Region data from a file may list rectangles in any order or overlap.
    for (const TRect &r : rects)
        if (!r.IsEmpty())
            m_region += r.ToQRect();
}

TRegionKind TRegion::Combine(const TRegion &a, const TRegion &b, TRegionCombineMode mode)
{
    switch (mode) {
    case RGN_AND: m_region = a.m_region.intersected(b.m_region); break;
    case RGN_OR: m_region = a.m_region.united(b.m_region); break;
    case RGN_XOR: m_region = a.m_region.xored(b.m_region); break;
    case RGN_DIFF: m_region = a.m_region.subtracted(b.m_region); break;
    case RGN_COPY: m_region = a.m_region; break;
    default: return rkError;
    }
    return Kind();
}

TRegion TRegion::Combined(const TRegion &other, TRegionCombineMode mode) const
{
    TRegion out;
    out.Combine(*this, other, mode);
    return out;
}

TRegionKind TRegion::Kind() const
{
    if (m_region.isEmpty())
        return rkNull;
    return m_region.rectCount() == 1 ? rkSimple : rkComplex;
}

TRect TRegion::Bounds() const
{
    return m_region.isEmpty() ? TRect() : TRect::FromQRect(m_region.boundingRect());
}

std::vector<TRect> TRegion::Rects() const
{
    std::vector<TRect> out;
    out.reserve(size_t(m_region.rectCount()));
    for (const QRect &r : m_region)
        out.push_back(TRect::FromQRect(r));
    return out;
}
