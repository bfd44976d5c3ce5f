/*
 * Lays out a report's pages from its bands and objects, and moves the objects below any object
 * that grows or shrinks. Run drives the pass (or two passes), page by page and dataset row by row:
 * RunBands walks the band tree that PreparePage built, ShowBand prints a band with its child
 * chain, and DoShow places a band, breaking to a new column or page or splitting it when it does
 * not fit. The engine's fields carry the shared state between these calls: the current X and Y,
 * the open keep block, the header list reprinted on each new page, and the vertical-band page
 * list. Stretch measures a band's objects before it is placed and hands growth to the shift
 * engine, which builds a tree (or a linear list) per container once and reuses it. UnStretch must
 * follow every Stretch: it runs the after-print steps and removes objects added during the print.
 */
#include "report/runtime/lvxEngine.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxReport.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxAggregate.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// The margin within which two coordinates count as equal in every layout test below. For example,
// a bottom at 10.00005 and a top at 10 do not overlap, and a common stretch of 0.00005 is no
// stretch.
constexpr long double Tolerance = 0.0001L;

// The engine asks this of every object of every band it shows; the class
// information's parent chain answers it faster than dynamic_cast. Every T
// used here declares its own class information.
template <class T> T *Cast(TObject *o)
{
    T *r = o && o->InheritsFrom(T::StaticClass()) ? static_cast<T *>(o) : nullptr;
    // Only checked in debug builds: a T without class information of its own would report a base's
    // StaticClass, and the fast test would then accept objects dynamic_cast rejects.
    Q_ASSERT(r == dynamic_cast<T *>(o));
    return r;
}

// Both tests accept null and answer false for it, so a band pointer that may be missing can be
// passed directly.
bool IsDataBand(const TlvxComponent *b) { return b && b->InheritsFrom(TlvxDataBand::StaticClass()); }
bool IsGroupHeader(const TlvxComponent *b) { return b && b->InheritsFrom(TlvxGroupHeader::StaticClass()); }

// Null both for a null band and for a band that is not a data band.
TlvxDataSet *BandDataSet(TlvxBand *b)
{
    auto *d = Cast<TlvxDataBand>(b);
    return d ? d->DataSet() : nullptr;
}

// ----------------------------------------------------------------- shift tree

// The bounds of an object in a container's shift tree, read once.
struct TShiftBox {
    // Right is Left plus Width, computed once when the box is built.
    long double Top, Height, Left, Right;
};

// Touching is not overlapping: with a at top 0, height 10 and b at top 10, a's bottom 10 is within
// the tolerance of b's top, so the result is false.
bool VOverlap(const TShiftBox &a, const TShiftBox &b)
{
    return !(a.Top + a.Height <= b.Top + Tolerance || b.Top + b.Height <= a.Top + Tolerance);
}

// Whether b, later in top order, lies below a and overlaps it horizontally;
// l and r get the common stretch.
bool HangsBelow(const TShiftBox &a, const TShiftBox &b, long double &l, long double &r)
{
    // b must start strictly lower than a and clear it vertically. Example: a spans 0..50 and b
    // spans 40..100, so l is 40, r is 50 and the common stretch of 10 exceeds the tolerance.
    if (VOverlap(a, b) || !(b.Top > a.Top))
        return false;
    l = std::max(a.Left, b.Left);
    r = std::min(a.Right, b.Right);
    return r - l > Tolerance;
}

// Whether c, between a and b in top order, stands between them over l..r,
// so that b is not a's direct child.
bool Blocks(const TShiftBox &c, const TShiftBox &a, const TShiftBox &b, long double l, long double r)
{
    // A blocker must clear both ends vertically, otherwise it is beside them rather than between
    // them.
    if (VOverlap(c, a) || VOverlap(c, b))
        return false;
    // When c or b has no positive height, vertical overlap cannot separate them at a shared top,
    // so c must start more than the tolerance above b; two zero-height lines at one top do not
    // block each other.
    if (!(c.Height > 0 && b.Height > 0) && !(c.Top < b.Top - Tolerance))
        return false;
    // c must cover part of the common stretch by more than the tolerance; a blocker that only
    // touches an edge leaves a and b linked.
    const long double cl = std::max(l, c.Left), cr = std::min(r, c.Right);
    return cr - cl > Tolerance;
}

// Every pair and every object between it: only for bounds that cannot be
// ordered (a NaN), where the quicker search below could not be trusted.
template <class Link> void LinkPairwise(const std::vector<TShiftBox> &box, std::vector<char> &hasParent, Link link)
{
    // An object without a parent is never used as a parent. Because children always follow their
    // parent in index order, each object's flag is final before its own turn comes.
    for (size_t i = 0; i < box.size(); ++i) {
        if (!hasParent[i])
            continue;
        for (size_t j = i + 1; j < box.size(); ++j) {
            long double l, r;
            if (!HangsBelow(box[i], box[j], l, r))
                continue;
            bool blocked = false;
            // The cost is cubic in the number of objects, which is why this path is kept for
            // bounds that cannot be ordered.
            for (size_t k = i + 1; k < j && !blocked; ++k)
                blocked = Blocks(box[k], box[i], box[j], l, r);
            if (!blocked) {
                link(i, j);
                hasParent[j] = 1;
            }
        }
    }
}

// Links each object to the objects directly below it (box[0] is the root,
// the rest sorted by top), calling link(parent, child) for each parent in
// order and its children in order. Objects that can meet horizontally share
// a strip of the container's width, so an object only looks at the objects
// of its own strips; and once an object below covers its whole width,
// nothing further down can be its child any more. Cost grows with the
// objects that overlap, not with the square of all of them.
class TShiftTreeLinker {
public:
    explicit TShiftTreeLinker(const std::vector<TShiftBox> &ABox) : FBox(ABox)
    {
        // The root box (index 0) gives the container's width. The root is itself placed into
        // strips like any other object.
        const size_t n = FBox.size();
        // Strips about as wide as a typical object: most objects then lie
        // in one or two.
        std::vector<long double> widths;
        for (size_t k = 1; k < n; ++k)
            if (FBox[k].Right - FBox[k].Left > Tolerance)
                widths.push_back(FBox[k].Right - FBox[k].Left);
        // One strip spanning the whole width is the default, used when the widths give no usable
        // step.
        FStep = FBox[0].Right;
        if (!widths.empty()) {
            // Partial sort to the median width. Example: a container 800 wide with a median object
            // width of 100 gives 8 strips, each 100 wide.
            std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
            const long double strips = FBox[0].Right / widths[widths.size() / 2];
            // Fewer than two strips, or an infinite width, keeps the single strip. More than
            // MaxStrips strips are capped.
            if (strips >= 2 && std::isfinite(FBox[0].Right))
                FCount = int(std::min<long double>(strips, MaxStrips));
        }
        if (FCount > 1)
            FStep = FBox[0].Right / FCount;
        FStrips.resize(FCount);
        FThin.resize(FCount);
        // The span stays {-1, -1} for objects skipped below, and Run uses that to pass them over
        // as parents.
        FSpan.assign(n, {-1, -1});
        for (size_t k = 0; k < n; ++k) {
            const TShiftBox &b = FBox[k];
            // No narrower object meets another by more than the tolerance.
            if (!(b.Right - b.Left > Tolerance))
                continue;
            const int s0 = StripOf(b.Left), s1 = StripOf(b.Right);
            FSpan[k] = {s0, s1};
            FAll.push_back(uint32_t(k));
            // One negative height anywhere switches off the pruning by top order in AddCursors and
            // Blocked.
            FNegativeHeight = FNegativeHeight || b.Height < 0;
            // An object spanning WideStrips or more strips is kept once in FWide instead of in
            // every strip it covers, so the strip lists stay short.
            if (s1 - s0 >= WideStrips)
                FWide.push_back(uint32_t(k));
            else
                for (int s = s0; s <= s1; ++s) {
                    FStrips[s].push_back(uint32_t(k));
                    // Thin objects are listed again apart: Blocked scans only these where it knows
                    // that anything taller overlaps a or b.
                    if (!(b.Height > 4 * Tolerance))
                        FThin[s].push_back(uint32_t(k));
                }
        }
        // The minimum bottom of each run of RunLength entries of a strip, in strip order. For
        // example, entries 0 to 15 share one value and entries 16 to 31 share the next.
        FLowestBottom.resize(FCount);
        for (int q = 0; q < FCount; ++q)
            for (size_t at = 0; at < FStrips[q].size(); ++at) {
                const TShiftBox &b = FBox[FStrips[q][at]];
                if (at % RunLength == 0)
                    FLowestBottom[q].push_back(b.Top + b.Height);
                else
                    FLowestBottom[q].back() = std::min(FLowestBottom[q].back(), b.Top + b.Height);
            }
    }

    template <class Link> void Run(std::vector<char> &hasParent, Link link)
    {
        const size_t n = FBox.size();
        std::vector<Cursor> cursors;
        for (size_t i = 0; i < n; ++i) {
            // Parents are handled in index order. An object that no earlier object reached, or one
            // too narrow to meet another, never takes children.
            if (!hasParent[i] || FSpan[i].first < 0)
                continue;
            const TShiftBox &a = FBox[i];
            cursors.clear();
            // A wide parent reads the full list of objects instead of many overlapping strip
            // lists.
            if (FSpan[i].second - FSpan[i].first >= WideStrips) {
                AddCursors(cursors, FAll, i);
            } else {
                for (int s = FSpan[i].first; s <= FSpan[i].second; ++s)
                    AddCursors(cursors, FStrips[s], i);
                AddCursors(cursors, FWide, i);
            }
            // Zero means none for both. Index 0 is the root, which never appears as j because j is
            // always greater than i.
            size_t cover = 0, lastBlocker = 0;
            for (;;) {
                // The next object after i that may meet it: in order of
                // index, each once.
                size_t j = n;
                // A merge of the sorted cursors: an object listed in several strips is taken once,
                // at its lowest index.
                for (const Cursor &c : cursors)
                    if (c.At != c.End && *c.At < j)
                        j = *c.At;
                if (j >= n)
                    break;
                // Every cursor standing on j moves past it, which keeps duplicates from coming
                // back.
                for (Cursor &c : cursors)
                    if (c.At != c.End && *c.At == j)
                        ++c.At;
                const TShiftBox &b = FBox[j];
                // An object covering i's whole width, wholly above b: it
                // stands between i and b and every object after b.
                if (cover) {
                    const TShiftBox &c = FBox[cover];
                    if (c.Top + c.Height <= b.Top + Tolerance && c.Top < b.Top - Tolerance)
                        break;
                }
                long double l, r;
                // A pair is linked only when no object between them, in top order, stands over
                // their common stretch.
                if (HangsBelow(a, b, l, r) && !Blocked(i, j, l, r, lastBlocker)) {
                    link(i, j);
                    hasParent[j] = 1;
                }
                // Of the objects that cover a's whole width from below, the one whose bottom is
                // highest is kept, because it cuts the search off soonest.
                if (b.Left <= a.Left && b.Right >= a.Right && !VOverlap(b, a) &&
                    (!cover || b.Top + b.Height < FBox[cover].Top + FBox[cover].Height))
                    cover = j;
            }
        }
    }

private:
    static constexpr int MaxStrips = 4096;
    // An object over this many strips is looked at with every object.
    static constexpr int WideStrips = 16;
    // The length of the runs of a strip whose lowest bottom is kept.
    static constexpr size_t RunLength = 16;

    struct Cursor {
        std::vector<uint32_t>::const_iterator At, End;
    };

    // The objects of v after i that may hang below i. Without a negative
    // height, one that does lies below i's bottom (within the tolerance) or
    // starts lower than i by no more than the tolerance; those that start
    // lower and end higher, or start at i's top, are passed over (they may
    // still stand between i and another: Blocked looks at every object).
    void AddCursors(std::vector<Cursor> &Cursors, const std::vector<uint32_t> &v, size_t i) const
    {
        const TShiftBox &a = FBox[i];
        // Only objects after i in index order can be i's children, since the boxes are sorted by
        // top.
        const auto from = std::upper_bound(v.begin(), v.end(), uint32_t(i));
        // With a negative height, top order says nothing about vertical overlap, so every later
        // object is a candidate.
        if (FNegativeHeight) {
            Cursors.push_back({from, v.end()});
            return;
        }
        // Objects whose top is not below a's top are skipped: HangsBelow would reject them anyway.
        const auto lower = std::partition_point(from, v.end(), [&](uint32_t k) { return !(FBox[k].Top > a.Top); });
        const auto near =
            std::partition_point(lower, v.end(), [&](uint32_t k) { return FBox[k].Top <= a.Top + Tolerance; });
        // Objects from near up to below start inside a's height and overlap it vertically, so they
        // cannot hang below it.
        const auto below = std::partition_point(
            near, v.end(), [&](uint32_t k) { return !(a.Top + a.Height <= FBox[k].Top + Tolerance); });
        Cursors.push_back({lower, near});
        Cursors.push_back({below, v.end()});
    }

    // Monotonic in x, so objects that share a point share a strip.
    int StripOf(long double x) const
    {
        // Example: with a step of 100 and 8 strips, x 250 gives strip 2, x 790 gives strip 7, x
        // 900 is clamped to 7, and a negative or NaN x gives 0.
        const long double q = x / FStep;
        if (!(q > 0))
            return 0;
        if (q >= FCount - 1)
            return FCount - 1;
        return int(q);
    }

    // Whether an object between i and j stands between them over l..r. Such
    // an object shares a strip of l..r; each is looked at once, in the
    // first strip of l..r it lies in. The last object that blocked is tried
    // first: it often blocks the next pair too.
    bool Blocked(size_t i, size_t j, long double l, long double r, size_t &lastBlocker) const
    {
        const TShiftBox &a = FBox[i], &b = FBox[j];
        // lastBlocker is shared across all the pairs of one parent, so a band's full-width line,
        // once found, is tested first for every later object.
        if (lastBlocker && Blocks(FBox[lastBlocker], a, b, l, r))
            return true;
        const auto found = [&](size_t k) {
            if (!Blocks(FBox[k], a, b, l, r))
                return false;
            lastBlocker = k;
            return true;
        };
        // FWide is sorted by index, so only the wide objects lying between i and j are visited.
        for (auto k = std::upper_bound(FWide.begin(), FWide.end(), uint32_t(i)); k != FWide.end() && *k < j; ++k)
            if (found(*k))
                return true;
        // An object starting within the tolerance above b's top ends below
        // it unless it is thin, when b is tall enough and not so far down
        // that the tolerance is lost in rounding: then only the thin ones
        // of those are looked at. Without negative heights, an object clear
        // of a starts at or below a's bottom, or is thin and starts at a's
        // top; and one of the first kind that starts above b must end above
        // b's top, which the lowest bottom of a run of sixteen tells for
        // the whole run.
        const bool tall = b.Height > 4 * Tolerance && std::fabs(b.Top) < 1e9L;
        const bool ordered = tall && !FNegativeHeight && std::fabs(a.Top) < 1e9L;
        const int q0 = StripOf(l), q1 = StripOf(r);
        // An object lying in several strips of l..r is tested only in the first of them, that is,
        // where max(its first strip, q0) equals q.
        const auto scan = [&](auto From, auto To, int q) {
            for (auto k = From; k != To; ++k)
                if (std::max(FSpan[*k].first, q0) == q && found(*k))
                    return true;
            return false;
        };
        // Restricts the scan to the thin objects of strip q whose index lies in From..To, found by
        // binary search.
        const auto scanThin = [&](uint32_t From, uint32_t To, int q) {
            const std::vector<uint32_t> &thin = FThin[q];
            const auto t = std::lower_bound(thin.begin(), thin.end(), From);
            return scan(t, std::lower_bound(t, thin.end(), To), q);
        };
        for (int q = q0; q <= q1; ++q) {
            // The strip's entries strictly between i and j in index order.
            const std::vector<uint32_t> &strip = FStrips[q];
            const auto from = std::upper_bound(strip.begin(), strip.end(), uint32_t(i));
            const auto to = std::lower_bound(from, strip.end(), uint32_t(j));
            // Without a tall b the order-based pruning does not hold, so every entry between i and
            // j is tried.
            if (!tall) {
                if (scan(from, to, q))
                    return true;
                continue;
            }
            auto start = from;
            if (ordered) {
                // Entries before start overlap a vertically; among them only those at a's top that
                // are thin can still clear a.
                start = std::partition_point(
                    from, to, [&](uint32_t k) { return !(a.Top + a.Height <= FBox[k].Top + Tolerance); });
                const auto atTop =
                    std::partition_point(from, start, [&](uint32_t k) { return FBox[k].Top <= a.Top + Tolerance; });
                // When atTop reaches the end of the range, every entry up to j lies at a's top, so
                // j bounds the thin scan.
                if (atTop != from && scanThin(*from, atTop == to ? uint32_t(j) : *atTop, q))
                    return true;
            }
            // Entries before near start more than the tolerance above b; the rest start at b's top
            // or just above it.
            const auto near =
                std::partition_point(start, to, [&](uint32_t k) { return FBox[k].Top < b.Top - Tolerance; });
            if (ordered) {
                const std::vector<long double> &lowest = FLowestBottom[q];
                const long double limit = b.Top + Tolerance;
                for (auto k = start; k != near;) {
                    const size_t at = size_t(k - strip.begin());
                    // A whole run is skipped only when it starts on a run boundary, lies wholly
                    // inside start..near, and every member ends below b's top. Each member then
                    // overlaps b and cannot stand between.
                    if (at % RunLength == 0 && near - k >= std::ptrdiff_t(RunLength) && lowest[at / RunLength] > limit) {
                        k += RunLength;
                        continue;
                    }
                    if (std::max(FSpan[*k].first, q0) == q && found(*k))
                        return true;
                    ++k;
                }
            } else if (scan(start, near, q)) {
                return true;
            }
            // From near up to j, only thin objects can clear b, because anything taller that
            // starts within the tolerance of b's top overlaps it.
            if (near != to && scanThin(*near, uint32_t(j), q))
                return true;
        }
        return false;
    }

    // A reference: the vector passed in must outlive the linker, as it does in LinkShiftTree.
    const std::vector<TShiftBox> &FBox;
    long double FStep = 1;
    int FCount = 1;
    // The objects of each strip, in index order; the wide objects apart.
    std::vector<std::vector<uint32_t>> FStrips;
    std::vector<uint32_t> FWide;
    // The lowest bottom of each run of RunLength objects of each strip.
    std::vector<std::vector<long double>> FLowestBottom;
    // The objects of each strip no taller than a few tolerances.
    std::vector<std::vector<uint32_t>> FThin;
    // Every object that may meet another, in index order.
    std::vector<uint32_t> FAll;
    // With a negative height an object may hang below one it starts in.
    bool FNegativeHeight = false;
    // First and last strip of each object; -1 for one too narrow to meet
    // any other.
    std::vector<std::pair<int, int>> FSpan;
};

// Objects with the same bounds as an earlier one, grouped under it: Group[k]
// is the first object of k's bounds. Only objects whose tops are shared by
// objects that all overlap one another vertically are grouped: none of
// those stands between two others, so copies of one object link to and
// from the same objects wherever they lie among the objects of their top.
// An object at such a top is never thin, which keeps the order of a line
// at an object's top. Empty when no two objects are grouped.
std::vector<uint32_t> SameBoundsGroups(const std::vector<TShiftBox> &box)
{
    const size_t n = box.size();
    std::vector<uint32_t> group;
    std::vector<uint32_t> run;
    const auto sameBounds = [&](uint32_t a, uint32_t b) {
        return box[a].Height == box[b].Height && box[a].Left == box[b].Left && box[a].Right == box[b].Right;
    };
    const auto boundsOrder = [&](uint32_t a, uint32_t b) {
        return std::tie(box[a].Height, box[a].Left, box[a].Right, a) < std::tie(box[b].Height, box[b].Left, box[b].Right, b);
    };
    // The boxes are sorted by top, so objects with one top form consecutive runs. Index 0, the
    // root, is never grouped.
    for (size_t from = 1; from < n;) {
        size_t to = from + 1;
        while (to < n && box[to].Top == box[from].Top)
            ++to;
        bool overlapping = to - from > 1;
        // Checking a box against itself is true exactly when its height exceeds the tolerance.
        // With a shared top, boxes that all pass this overlap one another.
        for (size_t k = from; k < to && overlapping; ++k)
            overlapping = VOverlap(box[k], box[k]);
        if (overlapping) {
            run.clear();
            for (size_t k = from; k < to; ++k)
                run.push_back(uint32_t(k));
            // Sorting by height, left, right and then index puts equal bounds next to each other,
            // with the lowest index first.
            std::sort(run.begin(), run.end(), boundsOrder);
            for (size_t a = 1; a < run.size(); ++a)
                if (sameBounds(run[a - 1], run[a])) {
                    // The identity map is built only at the first copy found, so a container
                    // without copies gets an empty result.
                    if (group.empty()) {
                        group.resize(n);
                        for (size_t k = 0; k < n; ++k)
                            group[k] = uint32_t(k);
                    }
                    // run[a-1] already points at the first copy, so every copy ends up pointing
                    // straight at the lowest index of its bounds.
                    group[run[a]] = group[run[a - 1]];
                }
        }
        from = to;
    }
    return group;
}

// box[0] is the root, hasParent[0] is set; the rest sorted by top. Each
// parent's children come in order; share(i, k) gives i the children k was
// given, k being a copy of i.
template <class Link, class Share>
void LinkShiftTree(const std::vector<TShiftBox> &box, std::vector<char> &hasParent, Link link, Share share)
{
    hasParent[0] = 1;
    // One NaN bound makes the sorted searches unreliable, so the whole container falls back to the
    // pairwise linking.
    for (const TShiftBox &b : box)
        if (std::isnan(b.Top) || std::isnan(b.Height) || std::isnan(b.Left) || std::isnan(b.Right)) {
            LinkPairwise(box, hasParent, link);
            return;
        }
    const std::vector<uint32_t> group = SameBoundsGroups(box);
    if (group.empty()) {
        TShiftTreeLinker(box).Run(hasParent, link);
        return;
    }
    // Copies of one object are linked once, as the first of them, and the
    // other copies share its children: a band of many stacked copies
    // otherwise looks at, and keeps, every copy below each copy.
    std::vector<uint32_t> slot(box.size());
    std::vector<TShiftBox> firstBoxes;
    std::vector<std::vector<uint32_t>> copies;
    // group[k] is never greater than k, so each first copy gets its slot before any of its copies
    // asks for it.
    for (size_t k = 0; k < box.size(); ++k) {
        if (group[k] == k) {
            slot[k] = uint32_t(copies.size());
            firstBoxes.push_back(box[k]);
            copies.emplace_back();
        }
        copies[slot[group[k]]].push_back(uint32_t(k));
    }
    std::vector<char> firstHasParent(copies.size(), 0);
    firstHasParent[0] = 1;
    std::vector<std::vector<uint32_t>> children(copies.size());
    // The tree is built over first copies only, with slot indices; the root keeps slot 0.
    TShiftTreeLinker(firstBoxes).Run(firstHasParent, [&](size_t i, size_t j) { children[i].push_back(uint32_t(j)); });
    std::vector<uint32_t> below;
    // A first copy that nothing reached has no children here, so neither it nor its copies take
    // any.
    for (size_t i = 0; i < copies.size(); ++i) {
        if (children[i].empty())
            continue;
        below.clear();
        for (uint32_t j : children[i])
            below.insert(below.end(), copies[j].begin(), copies[j].end());
        // Every copy of every child, merged into index order, so the children still come in order.
        std::sort(below.begin(), below.end());
        for (uint32_t child : below) {
            link(copies[i][0], child);
            hasParent[child] = 1;
        }
        // Later copies of i get the same children list as the first, not a fresh search.
        for (size_t c = 1; c < copies[i].size(); ++c)
            share(copies[i][c], copies[i][0]);
    }
}


} // namespace

// ================================================================= shifting

TlvxShiftItem::TlvxShiftItem(TlvxReportComponent *AObject) : FReportObject(AObject)
{
    // Registers itself on the object, so InitShiftAmount can find the item from the object alone.
    if (AObject)
        AObject->ShiftObject = this;
}

TlvxShiftItem::~TlvxShiftItem()
{
    // Clears the object's link only while it still points here; another item may have replaced it.
    if (FReportObject && FReportObject->ShiftObject == this)
        FReportObject->ShiftObject = nullptr;
    // A child reached from several parents was counted once per parent by AddExist or
    // ShareChildren, and only the last parent frees it. For example, a child counted 2 is
    // decremented by the first parent and deleted by the second.
    for (TlvxShiftItem *c : Children()) {
        if (c->FRefCount < 2)
            delete c;
        else
            --c->FRefCount;
    }
}

void TlvxShiftItem::Dispatch(int Message, TlvxComponent *Sender)
{
    // Only the destruction of this item's own object matters; every other message is ignored.
    if (Message != LVX_MSG_COMPONENT_DESTROYED || Sender != FReportObject)
        return;
    FReportObject = nullptr;
    // The structure is only queued here. ClearDestroyQueue removes it at the next PrepareShiftTree
    // or ShiftObjects.
    if (FStructure)
        FStructure->FShiftEngine->ContainerToDestroyQueue(FStructure);
}

const std::vector<TlvxShiftItem *> &TlvxShiftItem::Children() const
{
    // One shared empty list stands for every item without children, so callers can iterate without
    // checking.
    static const std::vector<TlvxShiftItem *> none;
    return FShiftChildren ? *FShiftChildren : none;
}

void TlvxShiftItem::AddExist(TlvxShiftItem *Item)
{
    // Copy-on-write: a list shared through ShareChildren is copied before appending, so the other
    // items sharing it keep their own children.
    if (!FShiftChildren)
        FShiftChildren = std::make_shared<std::vector<TlvxShiftItem *>>();
    else if (FShiftChildren.use_count() > 1)
        FShiftChildren = std::make_shared<std::vector<TlvxShiftItem *>>(*FShiftChildren);
    FShiftChildren->push_back(Item);
    ++Item->FRefCount;
}

void TlvxShiftItem::ShareChildren(const TlvxShiftItem &Other)
{
    // An item that already has children cannot take over the other's list, so the children are
    // appended one by one, each counted again.
    if (!Children().empty()) {
        for (TlvxShiftItem *c : Other.Children())
            AddExist(c);
        return;
    }
    // Otherwise the list is shared, and each child gains one count for this item.
    FShiftChildren = Other.FShiftChildren;
    for (TlvxShiftItem *c : Children())
        ++c->FRefCount;
}

TlvxShiftStructure::~TlvxShiftStructure()
{
    // A linear structure owns each item of its flat list. A tree owns only its root, whose
    // destructor frees the rest through the counts.
    if (FLinear) {
        for (TlvxShiftItem *i : FList)
            delete i;
        if (FContainer && FContainer->ShiftObject == nullptr)
            FContainer->ShiftObject = nullptr;
    } else {
        delete FRoot;
    }
}

TlvxShiftEngine::~TlvxShiftEngine() { Clear(); }

void TlvxShiftEngine::Clear()
{
    // The queue holds only pointers into FContainers, so it is emptied before the structures it
    // names are freed.
    FDestroyQueue.clear();
    FContainers.clear();
}

TlvxShiftStructure *TlvxShiftEngine::Find(TlvxReportComponent *Container) const
{
    const auto it = FContainers.find(Container);
    return it != FContainers.end() ? it->second.get() : nullptr;
}

void TlvxShiftEngine::ClearContainer(TlvxReportComponent *Container) { FContainers.erase(Container); }

void TlvxShiftEngine::ContainerToDestroyQueue(TlvxShiftStructure *Item)
{
    // A structure is queued once, however many of its items report a destroyed object.
    if (std::find(FDestroyQueue.begin(), FDestroyQueue.end(), Item) == FDestroyQueue.end())
        FDestroyQueue.push_back(Item);
}

void TlvxShiftEngine::ClearDestroyQueue()
{
    // A queued structure may be gone already (ClearContainer): it is only
    // compared, never read.
    for (TlvxShiftStructure *s : FDestroyQueue)
        for (auto it = FContainers.begin(); it != FContainers.end(); ++it)
            if (it->second.get() == s) {
                // The erase invalidates the iterator, so the search for this entry stops here.
                FContainers.erase(it);
                break;
            }
    FDestroyQueue.clear();
}

void TlvxShiftEngine::InitShiftAmount(TlvxReportComponent *AObject, long double ShiftAmount)
{
    // Objects that belong to no structure (a container without a shift engine, or an item deleted
    // as unreached) are left alone.
    auto *item = dynamic_cast<TlvxShiftItem *>(AObject->ShiftObject);
    if (!item)
        return;
    // The growth of this print, plus the walk state ShiftTree and ShiftLinear read, reset for a
    // new print.
    item->FShiftAmount = ShiftAmount;
    item->FShiftedTo = 0;
    item->FMinDist = 0;
    item->FShifted = false;
}

void TlvxShiftEngine::PrepareShiftTree(TlvxReportComponent *Container)
{
    // Pending structures are dropped first, so a container whose structure was queued gets a fresh
    // one here.
    ClearDestroyQueue();
    // A container's structure is built once and then reused by every print until it is cleared.
    if (Find(Container))
        return;
    auto *band = dynamic_cast<TlvxBand *>(Container);
    // A band set to seDontShift gets no structure, so ShiftObjects finds nothing and returns.
    if (band && band->ShiftEngine() == seDontShift)
        return;

    // Objects within the container's width, ordered by their design top.
    std::vector<TlvxShiftItem *> list;
    const long double w = Container->Width();
    if (w > 0)
        for (int i = 0; i < Container->Objects().Count(); ++i) {
            auto *o = dynamic_cast<TlvxReportComponent *>(Container->Objects()[i]);
            if (!o)
                continue;
            const long double l = o->Left(), r = o->Left() + o->Width();
            // An object is kept when its left or its right edge lies within 0..w. One spanning
            // past both sides is dropped; for example, with w 100, an object from -10 to 120 is
            // not shifted.
            if ((l >= 0 && l <= w) || (r >= 0 && r <= w))
                list.push_back(new TlvxShiftItem(o));
        }
    // A stable sort keeps object order among equal tops, which SameBoundsGroups and the linkers
    // depend on.
    std::stable_sort(list.begin(), list.end(),
                     [](TlvxShiftItem *a, TlvxShiftItem *b) { return a->Top() < b->Top(); });

    // Containers that are not bands always get the tree.
    auto s = std::make_unique<TlvxShiftStructure>(this, Container, band && band->ShiftEngine() == seLinear);
    if (s->FLinear) {
        // A linear structure is just the items in top order; ShiftLinear compares each with every
        // later one.
        s->FList = list;
        for (TlvxShiftItem *i : list)
            i->FStructure = s.get();
        FContainers.emplace(Container, std::move(s));
        return;
    }

    // The tree: a root spanning the whole width, one pixel tall, lying
    // just above everything (objects at the container's top still hang
    // below it).
    auto *root = new TlvxShiftItem(nullptr);
    std::vector<TlvxShiftItem *> all;
    all.push_back(root);
    all.insert(all.end(), list.begin(), list.end());
    std::vector<TShiftBox> box;
    box.reserve(all.size());
    // A root with top -1 and height 1 ends at 0, so an object at top 0 still lies below it. Its
    // width reaches w+1 so that it covers every kept object.
    box.push_back({-1.0L, 1.0L, 0.0L, w + 1});
    for (TlvxShiftItem *i : list)
        box.push_back({i->Top(), i->Height(), i->Left(), i->Left() + i->Width()});
    std::vector<char> hasParent(all.size(), 0);
    LinkShiftTree(
        box, hasParent, [&](size_t i, size_t j) { all[i]->AddExist(all[j]); },
        [&](size_t i, size_t k) { all[i]->ShareChildren(*all[k]); });
    // Items nobody reaches are not shifted.
    for (size_t i = 1; i < all.size(); ++i)
        if (!hasParent[i])
            delete all[i];
    // The root names the container itself, and ShiftTree recognises the root by this.
    root->FReportObject = Container;
    root->FStructure = s.get();
    s->FRoot = root;
    FContainers.emplace(Container, std::move(s));
}

void TlvxShiftEngine::ShiftObjects(TlvxReportComponent *Container)
{
    // Pending structures are dropped before the lookup, so a structure whose object was destroyed
    // is never walked.
    ClearDestroyQueue();
    TlvxShiftStructure *s = Find(Container);
    if (!s)
        return;
    if (s->FLinear)
        ShiftLinear(s);
    else
        ShiftTree(s->FRoot, Container, 0);
}

void TlvxShiftEngine::ShiftTree(TlvxShiftItem *Item, TlvxReportComponent *Container, long double Shift)
{
    // The shift this item was last walked with, so a later visit with the same amount can be
    // skipped.
    Item->FShifted = true;
    Item->FShiftedTo = Shift;
    const bool isRoot = Item->FReportObject == Container;
    for (TlvxShiftItem *child : Item->Children()) {
        TlvxReportComponent *obj = child->FReportObject;
        if (!obj)
            continue;
        // The root has no bottom of its own: its children are measured from 0.
        const long double parentBottom = isRoot ? 0 : Item->Top() + Item->Height();
        const long double prev = child->FShiftedTo;
        // A child already reached through a parent whose bottom lay at or below this one's (within
        // the tolerance) is not moved by this shallower parent.
        if (!isRoot && child->FMinDist > 0 &&
            (child->FMinDist > parentBottom || std::fabs(double(child->FMinDist - parentBottom)) <= Tolerance))
            continue;
        const bool firstVisit = child->FMinDist <= 0 || isRoot;
        if (firstVisit) {
            // On a first visit, a shift left from an earlier walk is undone before the new one is
            // applied, unless this walk has no shift.
            if (prev != 0 && Shift != 0)
                obj->SetTop(obj->Top() - prev);
        } else {
            // On a later visit, only what the earlier visit moved is undone; the child's own
            // growth stays in the amount it passes on.
            obj->SetTop(obj->Top() - (prev - child->FShiftAmount));
        }
        long double newShift;
        auto *view = Cast<TlvxView>(obj);
        const TlvxShiftMode mode = view ? view->ShiftMode() : smAlways;
        // smAlways, and any upward shift, moves the child by the parent's amount and passes on
        // that amount plus its own growth.
        if (mode == smAlways || Shift < 0) {
            obj->SetTop(obj->Top() + Shift);
            newShift = Shift + child->FShiftAmount;
        } else if (mode == smDontShift) {
            // A child that never moves passes on only its own growth.
            newShift = child->FShiftAmount;
        } else if (!isRoot && obj->Top() < parentBottom) {
            const long double oldTop = obj->Top();
            obj->SetTop(parentBottom);
            newShift = parentBottom - oldTop + child->FShiftAmount;
        } else {
            newShift = prev;
        }
        // The lowest parent bottom seen so far; the skip above compares against it.
        if (!isRoot)
            child->FMinDist = std::max(child->FMinDist, parentBottom);
        // A child reached again with an unchanged shift keeps its subtree as it is. This stops
        // repeated walks where many parents share one child.
        if (!(child->FShifted && std::fabs(double(child->FShiftedTo - newShift)) <= Tolerance))
            ShiftTree(child, Container, newShift);
    }
}

void TlvxShiftEngine::ShiftLinear(TlvxShiftStructure *S)
{
    auto &list = S->FList;
    for (size_t i = 0; i < list.size(); ++i) {
        TlvxShiftItem *qi = list[i];
        if (!qi->FReportObject)
            continue;
        // Tops are not changed until the final loop, so every top read here is the design top and
        // the heights are the grown ones.
        const long double growth = qi->FShiftAmount, moved = qi->FShiftedTo;
        const long double bottom = qi->Top() + qi->Height();
        for (size_t j = i + 1; j < list.size(); ++j) {
            TlvxShiftItem *sj = list[j];
            auto *s = sj->FReportObject;
            if (!s)
                continue;
            auto *view = Cast<TlvxView>(s);
            const TlvxShiftMode mode = view ? view->ShiftMode() : smAlways;
            // bottom minus growth is i's bottom before it grew. Objects starting above that are
            // beside i, not below it.
            if (mode == smDontShift || s->Top() < bottom - growth - Tolerance)
                continue;
            // Objects set to shift only when overlapped are skipped unless they overlap i
            // horizontally by more than the tolerance.
            if (mode == smWhenOverlapped && (s->Left() > qi->Left() + qi->Width() - Tolerance ||
                                             s->Left() + s->Width() - Tolerance < qi->Left()))
                continue;
            long double o = sj->FShiftedTo;
            // Growth, or a j that would end up above i's moved bottom, takes the larger offset. A
            // shrink otherwise takes the smaller, so j rises only as far as every earlier item
            // allows.
            if (growth > 0 || (sj->FShifted && o + s->Top() < moved + bottom))
                o = std::max(o, growth + moved);
            else
                o = std::min(o, growth + moved);
            // A j that an earlier item already required to sit lower than this offset would put it
            // stops i's scan; it and every later item keep what earlier items gave them.
            if (sj->FShifted && sj->FMinDist > o + s->Top())
                break;
            sj->FMinDist = std::max(sj->FMinDist, moved + bottom);
            sj->FShiftedTo = o;
            sj->FShifted = true;
        }
    }
    // All offsets are applied in one step at the end.
    for (TlvxShiftItem *i : list)
        if (i->FReportObject)
            i->FReportObject->SetTop(i->FReportObject->Top() + i->FShiftedTo);
}

// ================================================================= header list

void TlvxHeaderList::AddItem(TlvxBand *Band, bool InKeepList, long double Left)
{
    // No check for duplicates: a band added twice is listed, and printed, twice.
    FItems.push_back({Band, Left, InKeepList});
}

void TlvxHeaderList::RemoveItem(TlvxBand *Band)
{
    // Only the first entry for the band is removed.
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->Band == Band) {
            FItems.erase(it);
            return;
        }
}

// ================================================================= engine

QUIRAMOR_IMPLEMENT_CLASS(TlvxEngine)

TlvxEngine::TlvxEngine(TlvxComponent *AReport)
    : TlvxCustomEngine(AReport), FAggregates(std::make_unique<TlvxAggregateList>(AReport)),
      FShiftEngine(std::make_unique<TlvxShiftEngine>())
{
}

TlvxEngine::~TlvxEngine() = default;

long double TlvxEngine::GetPageHeight() const
{
    // An endless page is as tall as what is printed so far plus its footers. The const_cast lets
    // FooterHeight fill the page-band cache.
    if (FPage && FPage->EndlessHeight())
        return const_cast<TlvxEngine *>(this)->FooterHeight() + FCurY;
    return TlvxCustomEngine::GetPageHeight();
}

bool TlvxEngine::Terminated() const { return Report() && Report()->Terminated(); }

void TlvxEngine::ProcessMessages()
{
    // In thread-safe mode the event loop is never turned from here.
    if (Report() && Report()->EnableThreadSafe())
        return;
    // A turn of the event loop costs a system call, and this runs for every
    // row: a turn every few milliseconds keeps the window and the cancel
    // button as responsive as one per row.
    using Clock = std::chrono::steady_clock;
    // Per thread, and starting at the clock's epoch, so the first call always turns the loop.
    // Example: rows every millisecond turn it about once per ten rows.
    thread_local Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(10))
        return;
    last = now;
    QCoreApplication::processEvents();
}

namespace {

// The page's header and footer bands, which the engine asks for at every
// band it shows: a search of the page for each would cost the square of its
// bands. The answers hold while the page's list of objects is unchanged (a
// script may add or remove bands during a run; every change gives the list a
// number never used before) and are forgotten at every run, so no pointer
// outlives the objects it names.
struct TPageBands {
    const TlvxReportPage *Page = nullptr;
    quint64 Changes = 0;
    std::vector<std::pair<TClass, TlvxBand *>> Found;
};

TPageBands &PageBands()
{
    // Each thread running an engine keeps its own cache.
    thread_local TPageBands bands;
    return bands;
}

} // namespace

TlvxBand *TlvxEngine::PageBand(TClass BandClass) const
{
    if (!FPage)
        return nullptr;
    const quint64 changes = FPage->Objects().Changes();
    TPageBands &bands = PageBands();
    // The cache is dropped when the page changes or its object list has changed since it was
    // filled.
    if (bands.Page != FPage || bands.Changes != changes)
        bands = TPageBands{FPage, changes, {}};
    for (const auto &[bandClass, band] : bands.Found)
        if (bandClass == BandClass)
            return band;
    // A missing band is cached too, as null, so each class is searched once per page state.
    TlvxBand *band = dynamic_cast<TlvxBand *>(FPage->FindBand(BandClass));
    bands.Found.emplace_back(BandClass, band);
    return band;
}

long double TlvxEngine::FreeSpace()
{
    // An endless page never runs out of room: a fixed very large value stands for that.
    if (FPage && FPage->EndlessHeight())
        return 1e6L;
    // A non-zero FPrevFooterHeight (set around repeated child rows and on the last page) is
    // reserved in place of the page's footers.
    if (FPrevFooterHeight != 0)
        return PageHeight() - FPrevFooterHeight - FCurY;
    return PageHeight() - FooterHeight() - FCurY;
}

long double TlvxEngine::HeaderHeight()
{
    long double h = 0;
    // Both header bands count together with their child chains, because both are reprinted on each
    // new page.
    for (TlvxBand *b : {PageBand(TlvxColumnHeader::StaticClass()), PageBand(TlvxPageHeader::StaticClass())})
        for (; b; b = b->Child())
            h += b->Height();
    return h;
}

long double TlvxEngine::FooterHeight()
{
    long double h = 0;
    // Only the footer bands themselves count, without children.
    if (TlvxBand *b = PageBand(TlvxColumnFooter::StaticClass()))
        h += b->Height();
    if (TlvxBand *b = PageBand(TlvxPageFooter::StaticClass()))
        h += b->Height();
    return h;
}

Variant TlvxEngine::GetAggregateValue(const QString &Name, const QString &Expression, TlvxBand *Band, int Flags)
{
    // Aggregates are evaluated for the band being printed and the current vertical column.
    return FAggregates->GetValue(FCurBand, FCurVColumn, Name, Expression, Band, Flags);
}

void TlvxEngine::ProcessObject(TlvxView *ReportObject)
{
    // Objects set to paCustom are handed to the post-processor; every other mode is handled
    // elsewhere.
    if (ReportObject->Processing()->ProcessAt == paCustom && PreviewPages())
        PreviewPages()->PostProcessor()->ProcessObject(Report(), ReportObject);
}

void TlvxEngine::PrepareShiftTree(TlvxReportComponent *Container) { FShiftEngine->PrepareShiftTree(Container); }

// ----------------------------------------------------------------- run

bool TlvxEngine::Initialize()
{
    TlvxComponent *report = Report();
    // Every run-scoped field is reset here, so nothing from a previous run leaks into this one.
    FPrevFooterHeight = 0;
    PreviewPages()->Initialize();
    PreviewPages()->SetAddPageAction(apAdd);
    SetStartDate(Date());
    SetStartTime(Time());
    SetRunning(true);
    FKeeping = FKeepHeader = FKeepFooter = false;
    FKeepBand = nullptr;
    FKeepCurY = 0;
    SetCurVColumn(0);
    FOutputTo = nullptr;
    FAggregates->Clear();

    QStringList scratch;
    // Without a report error list, errors go to a scratch list and are lost, but they still make
    // the result false.
    QStringList &errors = report->ReportErrors() ? *report->ReportErrors() : scratch;
    for (TlvxComponent *c : report->Objects().List())
        if (auto *page = Cast<TlvxReportPage>(c)) {
            FPage = page;
            PreparePage(errors, false);
            PreparePage(errors, true);
        }

    TlvxDataSet *reportDS = report->MainDataSet();
    for (TlvxComponent *c : report->Objects().List()) {
        auto *page = Cast<TlvxReportPage>(c);
        if (!page)
            continue;
        if (reportDS && page->DataSet() == reportDS) {
            errors.append(QStringLiteral("Cannot use the same dataset for Report.DataSet and Page.DataSet"));
            // After one such error, no further pages are checked.
            break;
        }
        for (TlvxComponent *b : page->FSubBands) {
            TlvxDataSet *ds = BandDataSet(Cast<TlvxBand>(b));
            if (!ds)
                continue;
            if (reportDS && ds == reportDS) {
                errors.append(QStringLiteral("Cannot use the same dataset for Report.DataSet and Band.DataSet"));
                // This break and the next stop only this page's band loop; the other pages are
                // still checked.
                break;
            }
            if (page->DataSet() && ds == page->DataSet()) {
                errors.append(QStringLiteral("Cannot use the same dataset for Page.DataSet and Band.DataSet"));
                break;
            }
        }
    }
    // Taken before the warnings are appended, so warnings are reported but never fail the run.
    const bool ok = errors.isEmpty();
    errors.append(FWarnings);
    FWarnings.clear();
    return ok;
}

void TlvxEngine::Finalize()
{
    // Runs even when restoring the objects or finalizing the datasets throws, so the run always
    // ends not running.
    TScopeGuard last([this] {
        PreviewPages()->Finish();
        FShiftEngine->Clear();
        SetRunning(false);
    });
    RestoreVerticalObjects();
    if (TlvxReportDataSets *ds = Report()->DataSets())
        ds->Finalize();
}

namespace {

bool ReadsPageCount(const TlvxXMLItem *Item)
{
    // An attribute whose name starts with On and whose quoted value is not empty, at the start of
    // the text or after white space.
    static const QRegularExpression event(QStringLiteral("(^|\\s)On[A-Za-z]+=\"[^\"]"));
    const QString &text = Item->Text();
    if (text.contains(event))
        return true;
    // "[TotalPages#]" is the one form that waits for the drawing.
    for (qsizetype i = text.indexOf(QLatin1String("totalpages"), 0, Qt::CaseInsensitive); i >= 0;
         i = text.indexOf(QLatin1String("totalpages"), i + 1, Qt::CaseInsensitive))
        if (i == 0 || text.at(i - 1) != QLatin1Char('[') || text.mid(i + 10, 2) != QLatin1String("#]"))
            return true;
    // Recurses over the whole tree of serialized items.
    for (int k = 0; k < Item->Count(); ++k)
        if (ReadsPageCount(Item->Items(k)))
            return true;
    return false;
}

// The first of two passes only counts the pages for what reads the count
// while the pages are built: an expression with the page total other than
// "[TotalPages#]" (which is filled in when the page is drawn), a script or
// an event (they run once per pass and may read anything). A report with
// none of them gets the same pages from the final pass alone.
bool NeedsFirstPass(TlvxReport *Report)
{
    // Any report event handler set means the first pass is needed.
    if (Report->OnBeforePrint || Report->OnAfterPrint || Report->OnManualBuild || Report->OnGetValue
        || Report->OnNewGetValue || Report->OnUserFunction || Report->OnBeginDoc || Report->OnEndDoc)
        return true;
    // Lowercased and stripped of white space, an empty script, or one that reads "begin end." in
    // any case or spacing, counts as no script.
    QString script = Report->ScriptText()->Text().toLower();
    script.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!script.isEmpty() && script != QLatin1String("beginend."))
        return true;
    // The report is serialized to XML only to scan every object's text and attributes.
    TlvxXMLDocument doc;
    TlvxXMLSerializer serializer;
    serializer.WriteRootComponent(Report, true, doc.Root());
    return ReadsPageCount(doc.Root());
}

// Each nested subreport runs inside the one that holds it, a few stack frames
// a level; no real report nests this deep, and a template chaining thousands
// of pages must be refused before it overflows the stack.
constexpr int MaxSubreportNesting = 100;

// What keeps a report's subreports from printing: the subreport through which
// a page comes to print itself again, directly or through other subreports,
// or else the one that opens a chain nested deeper than the engine runs.
struct TSubreportFault {
    TlvxSubreport *Cycle = nullptr;
    TlvxSubreport *TooDeep = nullptr;
};

// The walk keeps its own stack: a template may chain thousands of pages.
TSubreportFault SubreportFault(TlvxComponent *Report)
{
    QList<TlvxReportPage *> pages;
    QHash<TlvxReportPage *, QList<TlvxSubreport *>> subreports;
    // Only subreports that name a page are followed.
    for (TlvxComponent *c : Report->Objects().List())
        if (auto *page = Cast<TlvxReportPage>(c)) {
            pages.append(page);
            for (TlvxComponent *o : page->AllObjects())
                if (auto *s = Cast<TlvxSubreport>(o); s && s->Page())
                    subreports[page].append(s);
        }
    // Iterative depth-first search: a page is walking while on the path and done once all its
    // subreports are walked.
    enum TState { stNew, stWalking, stDone };
    QHash<TlvxReportPage *, TState> state;
    // The most subreports nested below a page that is done.
    QHash<TlvxReportPage *, int> depth;
    struct TStep {
        TlvxReportPage *Page;
        qsizetype Next;
    };
    for (TlvxReportPage *start : pages) {
        if (state.value(start, stNew) != stNew)
            continue;
        std::vector<TStep> path{{start, 0}};
        state.insert(start, stWalking);
        while (!path.empty()) {
            TStep &top = path.back();
            const auto out = subreports.constFind(top.Page);
            // A page is finished once each of its subreports has been followed. Its child pages
            // are then all done, since a child still walking returns a cycle below.
            if (out == subreports.cend() || top.Next == out->size()) {
                int deepest = 0;
                if (out != subreports.cend())
                    for (TlvxSubreport *s : *out) {
                        // Example: in a chain of pages each holding a subreport of the next, the
                        // deepest page has depth 0 and each page above it adds one; a subreport
                        // reaching 101 levels is refused.
                        const int below = 1 + depth.value(s->Page());
                        if (below > MaxSubreportNesting)
                            return {nullptr, s};
                        deepest = std::max(deepest, below);
                    }
                depth.insert(top.Page, deepest);
                state.insert(top.Page, stDone);
                path.pop_back();
                continue;
            }
            TlvxSubreport *s = out->at(top.Next++);
            const TState next = state.value(s->Page(), stNew);
            // A page still on the path is reached again, and the subreport that reached it is
            // reported.
            if (next == stWalking)
                return {s, nullptr};
            // A page that is already done is not walked again; its depth is known.
            if (next == stNew) {
                state.insert(s->Page(), stWalking);
                path.push_back({s->Page(), 0});
            }
        }
    }
    return {};
}

[[noreturn]] void CircularSubreport(TlvxSubreport *Subreport)
{
    // Both helpers throw, so a faulty report stops before its first band prints.
    throw Exception(Format(lvxResources()->Get(QStringLiteral("clCirSubRep")), {Subreport->Name()}));
}

[[noreturn]] void DeepSubreport(TlvxSubreport *Subreport)
{
    throw Exception(
        Format(lvxResources()->Get(QStringLiteral("clDeepSubRep")), {Subreport->Name(), MaxSubreportNesting}));
}

void CheckSubreports(TlvxComponent *Report)
{
    const TSubreportFault fault = SubreportFault(Report);
    if (fault.Cycle)
        CircularSubreport(fault.Cycle);
    if (fault.TooDeep)
        DeepSubreport(fault.TooDeep);
}

} // namespace

bool TlvxEngine::Run(bool ARunDialogs, bool, TlvxPage *APage)
{
    TlvxComponent *report = Report();
    bool result = false;
    // The page-band cache is emptied at start and, through the guard, at every exit, so no pointer
    // survives the run.
    PageBands() = TPageBands();
    TScopeGuard forgetPageBands([] { PageBands() = TPageBands(); });
    // A double pass that nothing needs is run as one: the report's option
    // reads False for the run, so the page numbering is that of one pass.
    auto *fullReport = Cast<TlvxReport>(report);
    TlvxEngineOptions *options = fullReport ? fullReport->EngineOptions() : nullptr;
    // Only for a run that starts with no prepared pages; a run appending to earlier pages keeps
    // its double pass.
    const bool skipFirstPass =
        options && options->DoublePass() && PreviewPages()->Count() == 0 && !NeedsFirstPass(fullReport);
    if (skipFirstPass)
        options->SetDoublePass(false);
    // Guards run in reverse order of declaration: OnStopReport fires first, then Finalize, then
    // this restore, then the cache reset.
    TScopeGuard restoreDoublePass([&] {
        if (skipFirstPass)
            options->SetDoublePass(true);
    });

    const bool initialized = Initialize();
    TScopeGuard finalize([this] { Finalize(); });
    // Finalize still runs through the guard declared above, even though the run fails here.
    if (!initialized)
        return false;
    if (TlvxReportDataSets *ds = report->DataSets())
        ds->Initialize();
    report->DoNotifyEvent(report, report->EventHandlerName(QStringLiteral("OnStartReport")));
    TScopeGuard stopReport(
        [report] { report->DoNotifyEvent(report, report->EventHandlerName(QStringLiteral("OnStopReport"))); });

    // A cancelled dialog ends the run after OnStartReport; OnStopReport and Finalize still follow.
    if (ARunDialogs && !RunDialogs())
        return false;
    // A page printed inside itself never ends, and a chain nested too deep
    // overflows the stack: such a report is refused before it prints anything.
    CheckSubreports(report);
    // The stack of subreport pages being run, which RunSubreport checks while the report runs.
    FSubreportPages.clear();
    result = true;

    auto *onePage = Cast<TlvxReportPage>(APage);
    if (onePage) {
        FPage = onePage;
        PreviewPages()->AddSourcePage(onePage);
        FAggregates->AddItems(onePage);
    } else {
        for (TlvxComponent *c : report->Objects().List())
            if (auto *page = Cast<TlvxReportPage>(c)) {
                FPage = page;
                PreviewPages()->AddSourcePage(page);
                FAggregates->AddItems(page);
            }
    }

    // With a double pass, the first pass is not final: bands skip CreateFillMemo and the pages are
    // cleared afterwards.
    SetFinalPass(!DoublePass());
    SetTotalPages(0);
    PreviewPages()->BeginPass();
    int lastColumn = 0;
    long double lastColumnX = 0;
    // When appending with a double pass, the last column position of the pages already there is
    // kept and restored after the first pass is cleared.
    if (PreviewPages()->Count() > 0 && DoublePass())
        PreviewPages()->GetLastColumnPos(lastColumn, lastColumnX);

    RunReportPages(onePage);
    if (skipFirstPass) {
        // The logical page totals a first pass would have left behind.
        PreviewPages()->SetCurPage(PreviewPages()->Count() - 1);
        PreviewPages()->ResetLogicalPageNumber();
    }

    if (DoublePass()) {
        // The first pass's page count becomes the total that the final pass prints.
        SetTotalPages(PreviewPages()->Count());
        PreviewPages()->SetCurPage(PreviewPages()->Count() - 1);
        PreviewPages()->ClearFirstPassPages();
        if (PreviewPages()->CurPage() >= 0)
            PreviewPages()->UpdatePageLastColumn(lastColumn, lastColumnX, true);
        // Aggregates gathered during the first pass are dropped so the final pass counts from
        // zero.
        FAggregates->ClearValues();
        SetFinalPass(true);
        RunReportPages(onePage);
    }
    return result;
}

bool TlvxEngine::RunDialogs()
{
    TlvxComponent *report = Report();
    const QString handler = report->EventHandlerName(QStringLiteral("OnRunDialogs")).trimmed();
    if (!handler.isEmpty()) {
        // The handler gets an array holding true and may set it false to stop the run.
        Variant params = VarArrayOf({Variant(true)});
        report->DoParamEvent(handler, params);
        return VarArrayGet(params, {0}).ToBool();
    }
    // Each visible dialog page with controls is shown, by the host when it
    // asks to; a page left with cancel stops the run.
    for (TlvxComponent *c : report->Objects().List()) {
        auto *page = Cast<TlvxDialogPage>(c);
        if (!page || !page->Visible())
            continue;
        page->ApplyBorderStyle();
        // A page without controls only gets its border style applied; it is never shown.
        if (!page->HasControls())
            continue;
        if (OnRunDialog)
            OnRunDialog(page);
        else
            page->ShowModal();
        // Cancel on any page stops the run; the pages after it are not shown.
        if (page->ModalResult() == mrCancel)
            return false;
    }
    return true;
}

void TlvxEngine::RunReportPages(TlvxPage *APage)
{
    TlvxComponent *report = Report();
    // True only until the first report page of this pass has run.
    FFirstReportPage = true;
    auto body = [&]() {
        if (APage) {
            FPage = Cast<TlvxReportPage>(APage);
            RunPage(FPage);
            FFirstReportPage = false;
            return;
        }
        for (TlvxComponent *c : report->Objects().List()) {
            auto *page = Cast<TlvxReportPage>(c);
            if (!page)
                continue;
            FPage = page;
            // Subreport pages are run only from their subreport, and hidden pages not at all.
            if (!page->IsSubReport() && page->Visible())
                RunPage(page);
            if (Terminated())
                break;
            FFirstReportPage = false;
        }
    };
    // With a main dataset, every page runs once per row of it.
    if (TlvxDataSet *ds = report->MainDataSet()) {
        ds->First();
        while (!ds->Eof() && !Terminated()) {
            body();
            ds->Next();
        }
    } else {
        body();
    }
}

void TlvxEngine::RunPage(TlvxReportPage *Page)
{
    // A subreport's page prints only its bands, at the current position, with no page events and
    // no page instances of its own.
    if (Page->IsSubReport()) {
        RunBands(Page);
        return;
    }
    TlvxComponent *report = Report();
    FIsFirstBand = true;
    report->DoNotifyEvent(Page, Page->OnBeforePrint);
    // A page dataset prints one page instance per row; without one, PageCount instances print.
    if (TlvxDataSet *ds = Page->DataSet()) {
        ds->First();
        while (!ds->Eof() && !Terminated()) {
            RunPageInstance();
            ds->Next();
        }
    } else {
        for (int i = 0; i < Page->PageCount() && !Terminated(); ++i)
            RunPageInstance();
    }
    report->DoNotifyEvent(Page, Page->OnAfterPrint);
}

void TlvxEngine::RunPageInstance()
{
    TlvxComponent *report = Report();
    // Forced only when the page asks for it and the report's engine options, if present, agree.
    const bool force = FPage->PrintIfEmpty() && (!report->EngineOptions() || report->EngineOptions()->PrintIfEmpty());
    if (!HasData(FPage, force))
        return;
    InitPage();
    ShowPageObjects();
    // Band printing is skipped when the host's manual build handles the page, and it is replaced
    // by the page's OnManualBuild handler when one is set.
    if (!report->DoManualBuild(FPage)) {
        if (!FPage->OnManualBuild.trimmed().isEmpty())
            report->DoNotifyEvent(FPage, FPage->OnManualBuild);
        else
            RunBands(FPage);
    }
    // EndPage reads this flag to print the summary and to apply the last-page rules of the footer.
    FIsLastPage = true;
    if (FPage->EndlessHeight() || FPage->EndlessWidth()) {
        // An endless dimension is the printed size plus the margins, converted from millimetres;
        // the other stays the paper size.
        const long double width = FPage->EndlessWidth() ? FPage->LeftMargin() * lvxMMToPixels + PageWidth() +
                                                               FPage->RightMargin() * lvxMMToPixels
                                                         : FPage->PaperWidth() * lvxMMToPixels;
        long double height;
        if (FPage->EndlessHeight()) {
            // The page ends right below its content: the current Y plus the footers.
            SetPageHeight(FooterHeight() + FCurY);
            height = PageHeight() + FPage->TopMargin() * lvxMMToPixels + FPage->BottomMargin() * lvxMMToPixels;
        } else {
            height = FPage->PaperHeight() * lvxMMToPixels;
        }
        PreviewPages()->UpdatePageDimensions(FPage, width, height);
    }
    EndPage();
    FIsLastPage = false;
    PostProcessBand(nullptr, paReportPageFinished);
}

bool TlvxEngine::HasData(TlvxComponent *Component, bool Force)
{
    // Forced sources always have data, without looking at any dataset.
    if (Force)
        return true;
    QList<TlvxComponent *> subBands;
    if (auto *page = Cast<TlvxReportPage>(Component))
        subBands = page->FSubBands;
    else if (auto *band = Cast<TlvxBand>(Component))
        subBands = band->FSubBands;
    // A band without detail bands has data of its own; a page without detail bands has none.
    bool result = subBands.isEmpty() && Cast<TlvxBand>(Component);
    for (TlvxComponent *c : subBands) {
        auto *sub = Cast<TlvxDataBand>(c);
        TlvxDataSet *ds = sub ? sub->DataSet() : nullptr;
        if (!ds)
            continue;
        // OnMasterDetail fires before the detail dataset is moved to its first row.
        Report()->DoNotifyEvent(sub, sub->OnMasterDetail);
        ds->First();
        while (!ds->Eof()) {
            // Recursive: a detail row counts when its band prints even with empty details, or when
            // its own details have data. The datasets are left where the search stopped.
            if (HasData(sub, sub->PrintIfDetailEmpty())) {
                result = true;
                break;
            }
            ds->Next();
        }
    }
    return result;
}

void TlvxEngine::InitPage()
{
    FHeaderList.Clear();
    TlvxBand *title = PageBand(TlvxReportTitle::StaticClass());
    TlvxBand *header = PageBand(TlvxPageHeader::StaticClass());
    // The title and page header join the list in the page's order, so AddPage prints them in that
    // order.
    for (TlvxBand *b : FPage->TitleBeforeHeader() ? QList<TlvxBand *>{title, header} : QList<TlvxBand *>{header, title})
        if (b)
            FHeaderList.AddItem(b, false, 0);

    // The printable area in pixels: the paper size less both margins.
    SetPageHeight(FPage->PaperHeight() * lvxMMToPixels - FPage->TopMargin() * lvxMMToPixels -
                  FPage->BottomMargin() * lvxMMToPixels);
    SetPageWidth(FPage->PaperWidth() * lvxMMToPixels - FPage->LeftMargin() * lvxMMToPixels -
                 FPage->RightMargin() * lvxMMToPixels);
    SetCurX(0);
    SetCurY(0);
    FPageCurX = 0;
    SetCurColumn(1);
    FVMasterBand = nullptr;
    FIsFirstPage = true;
    FIsLastPage = false;
    PreviewPages()->Outline()->LevelRoot();
    if (FPage->ResetPageNumbers())
        PreviewPages()->ResetLogicalPageNumber();

    // Continues the last page already prepared instead of starting a new one.
    if (PreviewPages()->Count() > 0 && FPage->PrintOnPreviousPage()) {
        PreviewPages()->SetCurPage(PreviewPages()->Count() - 1);
        int column = 0;
        long double x = 0;
        PreviewPages()->GetLastColumnPos(column, x);
        // With one column, or when the title prints on the previous page, the page restarts at
        // column 0 and X 0 below what is there.
        const bool firstCase = FPage->Columns() < 2 || (title && FPage->ShowTitleOnPreviousPage());
        if (firstCase) {
            column = 0;
            x = 0;
        }
        SetCurX(x);
        SetCurY(PreviewPages()->GetLastY(x));
        if (column != 0)
            SetCurColumn(column);
        else
            FFirstColumnY = FCurY;
        // The title is printed here, if at all, not by AddPage.
        FHeaderList.RemoveItem(title);
        if (firstCase) {
            // Setting the last column before the title makes any break inside it go to a new page,
            // because NewColumn does that from the last column.
            SetCurColumn(FPage->Columns());
            ShowBand(title);
            SetCurColumn(1);
            FFirstColumnY = FCurY;
        }
    } else {
        // A fresh page: AddPage prints the title and page header from the list.
        AddPage();
        FFirstColumnY = FCurY;
    }
    if (FFirstReportPage)
        PreviewPages()->SetFirstPage(PreviewPages()->CurPage());

    TlvxBand *columnHeader = PageBand(TlvxColumnHeader::StaticClass());
    // The column header prints once here and then joins the list, so each later column and page
    // repeats it.
    ShowBand(columnHeader);
    if (columnHeader)
        FHeaderList.AddItem(columnHeader, false, 0);
    // The title leaves the list so that later pages do not reprint it.
    FHeaderList.RemoveItem(title);
    AddPageOutline();
}

void TlvxEngine::AddPageOutline()
{
    if (FPage->OutlineText().isEmpty())
        return;
    PreviewPages()->Outline()->LevelRoot();
    PreviewPages()->Outline()->AddItem(Report()->Calc(FPage->OutlineText()).ToString(), 0);
}

void TlvxEngine::AddBandOutline(TlvxBand *Band)
{
    if (Band->OutlineText().isEmpty() || !Band->Visible())
        return;
    // Called just after the band printed, so its top is the current Y less its height, or less its
    // stretched height when stretched.
    const long double y = Band->Stretched() ? FCurY - Band->FStretchedHeight : FCurY - Band->Height();
    PreviewPages()->Outline()->AddItem(Report()->Calc(Band->OutlineText()).ToString(), RoundPx(y));
}

void TlvxEngine::OutlineUp(TlvxBand *Band)
{
    // Mirrors AddBandOutline: only bands with outline text added a level to leave.
    if (Band && !Band->OutlineText().isEmpty())
        PreviewPages()->Outline()->LevelUp();
}

// Objects that registered in NotifyList (while the report prepares them)
// are told of each printed data row.
void TlvxEngine::NotifyObjects(TlvxBand *Band)
{
    TList *list = NotifyList();
    for (int i = 0; list && i < list->Count(); ++i)
        static_cast<TlvxComponent *>(list->Items(i))->OnNotify(Band);
}

void TlvxEngine::ShowPageObjects()
{
    // A page-sized null band holds the page's loose objects (everything but bands) so they can be
    // stretched and shifted like a band's.
    auto temp = std::make_unique<TlvxNullBand>(nullptr);
    temp->SetWidth(PageWidth());
    temp->SetHeight(PageHeight());
    for (TlvxComponent *c : FPage->Objects().List())
        if (!Cast<TlvxBand>(c))
            temp->Objects().Add(c);
    // A page without loose objects is left as it is.
    if (temp->Objects().Count() == 0)
        return;
    // The band only lends the page's objects a place: they go back before
    // it goes, also when showing it fails, or it would free them.
    TScopeGuard giveBack([this, &temp] {
        while (temp->Objects().Count() > 0)
            temp->Objects().Extract(temp->Objects()[temp->Objects().Count() - 1]);
        // The shift structure is keyed by this band's address, so it goes with the band.
        FShiftEngine->ClearContainer(temp.get());
    });
    // Page objects take no room: Y goes back to where it was.
    const long double savedY = FCurY;
    temp->AlignChildren(false, 0);
    ShowBand(temp.get());
    SetCurY(savedY);
}

// ----------------------------------------------------------------- rows

void TlvxEngine::RunBands(TlvxComponent *Container)
{
    // Called for every row, since RunBands recurses once per printed row.
    ProcessMessages();
    if (Terminated())
        return;
    // The Y of the current row, passed to the column and group code.
    long double rowY = FCurY;
    QList<TlvxComponent *> subBands;
    if (auto *page = Cast<TlvxReportPage>(Container))
        subBands = page->FSubBands;
    else if (auto *band = Cast<TlvxBand>(Container))
        subBands = band->FSubBands;

    // Detail bands without a dataset are skipped.
    for (TlvxComponent *c : subBands) {
        auto *band = Cast<TlvxDataBand>(c);
        TlvxDataSet *ds = band ? band->DataSet() : nullptr;
        if (!ds)
            continue;
        ds->First();
        // lineN counts rows since the last group change; lineThrough counts every row of the band.
        int lineN = 1, lineThrough = 1;
        band->SetCurColumn(1);
        ResetBandValues(band);
        int columnStartPos = 0;
        long double columnStartY = 0;
        int headerKeepPos = 0;
        PreviewPages()->PostProcessor()->EnterData();
        TlvxBand *header = band->FHeader, *footer = band->FFooter;
        bool headerKeepOpen = false, anyRow = false;
        int footerPos = 0;
        TlvxBand *repeatedChild = nullptr;

        while (!ds->Eof()) {
            // A keep opened for the header covers the header and the first row only, and it ends
            // as the next row starts.
            if (headerKeepOpen && band->KeepHeader() && header) {
                EndKeep(band);
                headerKeepOpen = false;
            }
            const QString filter = band->Filter().trimmed();
            // A filter is evaluated per row, and a row failing it prints nothing and does not
            // count.
            const bool passes = filter.isEmpty() || Report()->Calc(filter).ToBool();
            if (passes && HasData(band, band->PrintIfDetailEmpty())) {
                const bool firstRow = !anyRow;
                if (firstRow) {
                    if (band->KeepHeader() && header) {
                        // When the title has printed, the first band is no longer first, so its
                        // header can be kept.
                        if (FIsFirstBand)
                            FIsFirstBand = !FTitlePrinted;
                        FKeepHeader = !FIsFirstBand;
                        if (band->Columns() > 1 && band->CurColumn() == 1) {
                            columnStartPos = PreviewPages()->GetCurPosition();
                            columnStartY = FCurY;
                        }
                        StartKeep(band);
                        // StartKeep does nothing while another block is open or for the first
                        // band, so the flag is set only when this band really opened one.
                        headerKeepOpen = FKeeping && FKeepBand == band;
                        headerKeepPos = FKeepPosition;
                    }
                    // The header joins the header list before it prints, so pages broken within
                    // the rows repeat it.
                    AddToHeaderList(header);
                    ShowBand(header);
                    if (band->KeepTogether() && !FKeeping)
                        StartKeep(band);
                } else if (!band->FGroup && band->KeepTogether() && !FKeeping) {
                    StartKeep(band);
                }
                if (band->FGroup) {
                    // A group change starts the band's line count again;
                    // the footers it closes read the count of their group.
                    band->FLineN = lineN;
                    if (firstRow)
                        ShowGroupHeaders(band, band->FGroup, true, 0);
                    else
                        CheckGroups(band, band->FGroup, rowY, columnStartPos);
                    lineN = band->FLineN;
                }
                // The position before this row, so a kept footer pulls the last row with it to the
                // next page.
                if (band->KeepFooter())
                    footerPos = PreviewPages()->GetCurPosition();
                if (band->Columns() > 1 && band->CurColumn() == 1) {
                    columnStartPos = PreviewPages()->GetCurPosition();
                    columnStartY = FCurY;
                }
                rowY = FCurY;
                band->FLineN = lineN;
                band->FLineThrough = lineThrough;
                SetCurLine(lineN);
                SetCurLineThrough(lineThrough);
                // A non-null result is a band whose repeated child rows are filled after the
                // footers.
                if (TlvxBand *r = ShowBand(band))
                    repeatedChild = r;
                FKeepHeader = false;
                NotifyObjects(band);
                // The header's keep ends after the first row unless a kept footer is also in play.
                if (firstRow && band->KeepHeader() && header && !(band->KeepFooter() && footer)) {
                    EndKeep(band);
                    headerKeepOpen = false;
                }
                anyRow = true;
                // The path of band names and line numbers that UpdateDrillDown builds its names
                // from, pushed for the details of this row and popped after them.
                FHBandNamesTree.append(band->Name());
                FHBandLinesTree.append(lineThrough);
                ++lineN;
                ++lineThrough;
                band->FLineN = lineN;
                band->FLineThrough = lineThrough;
                // Moves to the next column of a multi-column band, or back to the row's Y.
                AdvanceDataColumn(band, columnStartPos, columnStartY, rowY, headerKeepPos);
                AddBandOutline(band);
                RunBands(band);
                FHBandNamesTree.removeLast();
                FHBandLinesTree.removeLast();
                OutlineUp(band);
                FIsFirstBand = false;
                if (band->FooterAfterEach()) {
                    if (band->KeepFooter())
                        StartKeep(band, footerPos);
                    // FKeepFooter holds for this footer only and is restored when kf goes.
                    auto kf = ScopedValue(FKeepFooter, band->KeepFooter());
                    ShowBand(footer);
                    if (band->KeepFooter())
                        EndKeep(band);
                }
            }
            // A keep-together band without groups closes its block after each row, unless the
            // header's keep is still open.
            if (!band->FGroup && band->KeepTogether() && !headerKeepOpen)
                EndKeep(band);
            ds->Next();
            // Example: with RowCount 3, lineN is 4 after the third row and the loop stops. As
            // lineN restarts at each group change, the limit counts rows since the last change.
            if ((band->RowCount() != 0 && lineN > band->RowCount()) || Terminated())
                break;
        }

        // Jumping to the last column makes the call below end the column block as a full row
        // would.
        band->SetCurColumn(band->Columns());
        AdvanceDataColumn(band, columnStartPos, columnStartY, rowY, headerKeepPos);
        // A hidden multi-column band still ends below its tallest column.
        if (!band->Visible() && band->Columns() > 1 && FCurY < band->FMaxY)
            SetCurY(band->FMaxY);

        int savedPages = -1, savedAnchor = 0, savedPos = 0;
        TlvxXMLItem *savedOutline = nullptr;
        if (repeatedChild) {
            // When output goes to another band there is nothing to cut and paste, so the child
            // rows are filled directly.
            if (FOutputTo) {
                FillChildRows(repeatedChild, false);
                repeatedChild = nullptr;
            } else {
                savedPages = PreviewPages()->Count();
                savedPos = PreviewPages()->GetCurPosition();
                savedOutline = PreviewPages()->Outline()->GetCurPosition();
                savedAnchor = PreviewPages()->GetAnchorCurPosition();
                // Footers printed before the child rows must not reset aggregates the child rows
                // still read.
                FLockResetAggregates = true;
            }
        }
        if (anyRow) {
            ShowGroupFooters(band->FGroup, 0, band);
            if (FKeeping)
                RemoveFromHeaderList(header);
            if (!band->FooterAfterEach()) {
                if (band->KeepFooter() && !headerKeepOpen)
                    StartKeep(band, footerPos);
                {
                    // FKeepFooter holds for the footer only.
                    auto kf = ScopedValue(FKeepFooter, true);
                    ShowBand(footer);
                }
                if (band->KeepFooter())
                    EndKeep(band);
            }
            RemoveFromHeaderList(header);
            if (band->FGroup && band->KeepTogether())
                EndKeep(band);
        }
        if (repeatedChild) {
            FLockResetAggregates = false;
            // Only when no page was added since: the footers are cut off, the child rows fill from
            // the last Y with the footers' room reserved, and the footers are pasted below them.
            if (PreviewPages()->Count() == savedPages) {
                PreviewPages()->CutObjects(savedPos);
                FPrevFooterHeight = (FCurY - PreviewPages()->GetLastY(0)) + FooterHeight();
                SetCurY(PreviewPages()->GetLastY(0));
                FillChildRows(repeatedChild, false);
                PreviewPages()->PasteObjects(FCurX, FCurY);
                PreviewPages()->Outline()->ShiftItems(savedOutline, RoundPx(FCurY));
                PreviewPages()->ShiftAnchors(savedAnchor, RoundPx(FCurY));
                SetCurY(PreviewPages()->GetLastY(FCurX));
                FPrevFooterHeight = 0;
            }
            // The repeated child's footer is post-processed even when a new page left the rows
            // unfilled.
            PostProcessBand(repeatedChild->FFooter, paDataFinished);
        }
        PreviewPages()->PostProcessor()->LeaveData();
        if (Terminated())
            break;
        FIsFirstBand = false;
    }
}

// Prints the repeated child rows of Band (the cut and paste around them is
// done by the caller, which remembered the positions).
void TlvxEngine::FillChildRows(TlvxBand *Band, bool)
{
    FLockResetAggregates = false;
    TlvxChild *child = Band->Child();
    if (!child)
        return;
    FBreakShowBandTree = false;
    // rmAddToCount prints ToNRows more rows; the other modes fill up to row ToNRows. Example:
    // ToNRows 10 after 7 band rows gives rows 8 to 10.
    int counter = child->ToNRowsMode == rmAddToCount ? 1 : Band->FLineN;
    child->FLineN = 1;
    // With rmTillPageEnds the loop also ends when DoShow finds the child no longer fits and sets
    // FBreakShowBandTree.
    while (counter <= child->ToNRows || (child->ToNRowsMode == rmTillPageEnds && !FBreakShowBandTree)) {
        SetCurLine(Band->FLineN);
        SetCurLineThrough(Band->FLineThrough);
        DoShow(child);
        ++counter;
        // Child rows continue the band's numbering, so its line numbers keep counting.
        ++Band->FLineN;
        ++Band->FLineThrough;
        if (Terminated())
            break;
    }
}

TlvxBand *TlvxEngine::ShowBand(TlvxBand *Band)
{
    if (!Band)
        return nullptr;
    // The post-processor is told a group starts before its header prints.
    if (IsGroupHeader(Band))
        PreviewPages()->PostProcessor()->EnterGroup();
    // The band and the children printed with it, in order: a loop rather
    // than a call per child, as a template may chain thousands of them.
    // Each one's keep block closes after those of the children below it.
    std::vector<TlvxBand *> chain;
    TlvxBand *result = nullptr;
    for (TlvxBand *b = Band; b;) {
        chain.push_back(b);
        if (b->KeepChild())
            StartKeep(b);
        DoShow(b);
        TlvxChild *child = b->Child();
        b = nullptr;
        // A cancel ends the chain here, as it ends a dataset's rows.
        if (!child || Terminated())
            break;
        // A child with no repeat count prints right after its parent, when the parent is visible
        // or lets its child print while hidden, except after the first column of a multi-column
        // data band.
        if (child->ToNRowsMode != rmTillPageEnds && child->ToNRows <= 0) {
            auto *db = Cast<TlvxDataBand>(chain.back());
            const bool pastFirstColumn = db && db->Columns() > 1 && db->CurColumn() > 1;
            if ((chain.back()->Visible() || chain.back()->PrintChildIfInvisible()) && !pastFirstColumn) {
                FIsFirstBand = false;
                b = child;
            }
        } else if (chain.size() == 1) {
            // Only the first band's repeated child is filled later.
            result = Band;
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->KeepChild())
            EndKeep(*it);
    // Aggregates take the data band's values once, after its whole chain has printed.
    if (IsDataBand(Band))
        FAggregates->AddValue(Band, 0);
    return result;
}

void TlvxEngine::ShowBand(TClass BandClass) { ShowBand(PageBand(BandClass)); }

void TlvxEngine::OutputBand(TlvxBand *Band)
{
    // Fill data is kept only in the final pass, when the pages are real.
    if (FinalPass())
        Band->CreateFillMemo();
    // During AddPage a band already on the page is not added a second time.
    if (!(FCallFromAddPage && PreviewPages()->BandExists(Band)))
        PreviewPages()->AddObject(Band);
}

void TlvxEngine::DoShow(TlvxBand *Band)
{
    // Vertical bands are laid out as columns across the master band instead.
    if (Band->Vertical()) {
        ShowVerticalBand(Band);
        return;
    }
    auto *dataBand = Cast<TlvxDataBand>(Band);
    const bool isNull = Cast<TlvxNullBand>(Band) != nullptr;
    // A band crossed by vertical bands runs them first; its pages are laid
    // out then and written when the band is placed.
    const bool vertical = Band->FHasVBands && !Cast<TlvxPageHeader>(Band);
    const long double savedX = FCurX;
    QList<int> vPages;
    TlvxBand *vMaster = nullptr;
    if (vertical) {
        Report()->SetCurObject(Band->Name());
        Band->BeforePrint();
        Report()->DoBeforePrint(Band);
        PrepareVerticalBands(Band);
        SetCurLine(Band->FLineN);
        SetCurLineThrough(Band->FLineThrough);
        PreviewPages()->SetAddPageAction(apAdd);
        // Copies of the vertical page list and master band are taken, since breaks before placing
        // the band may change them; they are put back before the output.
        vPages = FVPageList;
        vMaster = FVMasterBand;
    }
    if (!FCallFromAddPage && Band->Visible() && Band->StartNewPage() && !FOutputTo &&
        (!(dataBand || IsGroupHeader(Band)) || Band->FLineN != 1)) {
        FStartNewPageBand = Band;
        // A group header can also restart the logical page numbers.
        if (auto *gh = Cast<TlvxGroupHeader>(Band); gh && gh->ResetPageNumbers)
            PreviewPages()->ResetLogicalPageNumber();
        NewPage();
        FStartNewPageBand = nullptr;
    }
    Stretch(Band);
    // The height after stretching, read by AddBandOutline, AddPage and ShowSubreports.
    Band->FStretchedHeight = Band->Height();

    bool split = false;
    const bool multiColumn = dataBand && dataBand->Columns() > 1;
    // Multi-column data bands, overlays and null bands never break.
    if (Band->Visible() && !multiColumn && !Cast<TlvxOverlay>(Band) && !isNull && FreeSpace() < Band->Height()) {
        auto *child = Cast<TlvxChild>(Band);
        // A child filling till the page ends stops here, and its fill loop sees the flag.
        if (child && child->ToNRowsMode == rmTillPageEnds) {
            FBreakShowBandTree = true;
            UnStretch(Band);
            return;
        }
        // When printing into another band's copy, there are no pages to break.
        if (!FOutputTo) {
            // A band crossed by vertical bands has laid out its vertical
            // pages already: it never splits (its template is left as is).
            const bool canSplit = Band->AllowSplit() && !vertical;
            // Split when the band may split and no keep is open, or when it may split but the kept
            // block no longer fits an empty page, or when it is taller than a page.
            const bool splitIt =
                (canSplit && !FKeeping) ||
                (canSplit &&
                 FCurY - FKeepCurY + Band->Height() > PageHeight() - HeaderHeight() - FooterHeight()) ||
                (Band->Height() > PageHeight() - FooterHeight() && !Band->FHasVBands);
            if (splitIt) {
                // A band that must split but may not, when it is not the first row, first moves to
                // fresh space.
                if (!canSplit && Band->FLineThrough > 1 && !Band->StartNewPage()) {
                    FCurBand = Band;
                    NewColumn();
                }
                if (FKeeping)
                    EndKeep(FKeepBand);
                SplitBand(Band);
                split = true;
            } else if (!(child && FCallFromPHeader)) {
                const bool keeping = FKeeping;
                NewColumn();
                // Suppressed repeats are reset only when no keep was open before the break.
                RestretchAfterBreak(Band, !keeping);
            }
        }
    }
    // A hidden band (a collapsed drill-down group, a band a script hid)
    // takes no room on the page.
    if (!split && Band->Visible()) {
        if (!isNull) {
            // In a multi-column band, the band's own left is kept and the column's X is added to
            // it.
            Band->SetLeft(multiColumn ? Band->Left() + FCurX : FCurX);
            Band->SetTop(FCurY);
        }
        if (FOutputTo) {
            // A copy of the band joins the output band, and the original stays as it is.
            auto *copy = new TlvxBand(nullptr);
            copy->AssignAllWithOriginals(Band);
            copy->SetName(Band->Name());
            copy->SetParent(FOutputTo);
            if (FinalPass())
                copy->CreateFillMemo();
        } else if (vertical) {
            FVPageList = vPages;
            FVMasterBand = vMaster;
            if (FinalPass())
                Band->CreateFillMemo();
            OutputVerticalPages(Band);
            SetCurX(savedX);
        } else {
            OutputBand(Band);
        }
        // The band takes its height on the page.
        SetCurY(FCurY + Band->Height());
    }
    UnStretch(Band);
    PostProcessBand(Band, paDefault);
    // Subreports print after their band, starting at its position.
    if (Band->Visible())
        ShowSubreports(Band);
}

// ----------------------------------------------------------------- pages

void TlvxEngine::AddPage()
{
    // A new page reserves its own footers again.
    FPrevFooterHeight = 0;
    PreviewPages()->AddPage(FPage);
    SetCurY(0);
    auto *overlay = Cast<TlvxOverlay>(PageBand(TlvxOverlay::StaticClass()));
    // An overlay under the content prints first, from the page top.
    if (overlay && !overlay->PrintOnTop)
        ShowFooterBand(overlay);
    // Y is reset again because the overlay advanced it.
    SetCurY(0);
    FFirstColumnY = 0;

    const long double savedX = FCurX;
    for (int i = 0; i < FHeaderList.Count(); ++i) {
        TlvxHeaderListItem item = FHeaderList.Items(i);
        TlvxBand *band = item.Band;
        // The band that forced the new page prints itself after this.
        if (!band || band == FStartNewPageBand)
            continue;
        // On the first page a page header that should not print may still pass on to its child
        // chain.
        if (auto *ph = Cast<TlvxPageHeader>(band); ph && FIsFirstPage && !ph->PrintOnFirstPage) {
            if (ph->PrintChildIfInvisible())
                band = ph->Child();
            else
                continue;
            if (!band)
                continue;
        }
        // Unless a footer is kept, headers kept with the block, or group headers listed while
        // keeping, come back with the pasted block instead.
        if (!FKeepFooter && ((Cast<TlvxHeader>(band) && FKeepHeader) || (item.IsInKeepList && FKeeping)))
            continue;
        // FDontShowHeaders is set while OutputVerticalPages adds pages.
        if ((Cast<TlvxHeader>(band) || IsGroupHeader(band)) && FDontShowHeaders)
            continue;
        // A header that was itself the band being printed at the break is not repeated.
        if (Cast<TlvxHeader>(band) && band == FLastBandOnPage)
            continue;

        SetCurX(item.Left);
        band->SetOverflow(true);
        // Each header prints with its own line numbers, and the current ones come back after it.
        const int savedLine = FCurLine, savedThrough = FCurLineThrough;
        SetCurLine(band->FLineN);
        SetCurLineThrough(band->FLineThrough);
        {
            auto fromAdd = ScopedValue(FCallFromAddPage, true);
            auto fromHeader = ScopedValue(FCallFromPHeader, Cast<TlvxPageHeader>(band) != nullptr);
            // The title's entry is cleared before it prints, so it prints once.
            if (Cast<TlvxReportTitle>(band))
                FHeaderList.Items(i).Band = nullptr;
            ShowBand(band);
        }
        band->SetOverflow(false);
        SetCurLine(savedLine);
        SetCurLineThrough(savedThrough);
        // Columns start below the page header's stretched height.
        if (Cast<TlvxPageHeader>(band))
            FFirstColumnY = band->FStretchedHeight;
        if (Cast<TlvxReportTitle>(band) && FIsFirstBand)
            FTitlePrinted = true;
    }
    SetCurX(savedX);
}

void TlvxEngine::EndPage()
{
    // The EndPage nested inside the summary skips the column footer.
    if (!FCallFromEndPage)
        ShowColumnFooter();
    if (!FIsLastPage) {
        SetCurX(FPageCurX);
        SetCurColumn(1);
    }
    // A multi-column page records where its last column stopped.
    if (FPage->Columns() > 1)
        PreviewPages()->UpdatePageLastColumn(FCurColumn, FCurX, false);

    const bool nested = FCallFromEndPage;
    // The summary prints on the last page only, and never from the nested call it makes itself.
    if (FIsLastPage && !nested) {
        TlvxBand *summary = PageBand(TlvxReportSummary::StaticClass());
        if (summary) {
            auto g = ScopedValue(FCallFromEndPage, true);
            ShowBand(summary);
            if (FPage->EndlessHeight())
                PreviewPages()->UpdatePageDimensions(
                    FPage,
                    FPage->LeftMargin() * lvxMMToPixels + PageWidth() + FPage->RightMargin() * lvxMMToPixels,
                    PageHeight() + FPage->TopMargin() * lvxMMToPixels + FPage->BottomMargin() * lvxMMToPixels);
        } else {
            // Without a summary, the report-finished expressions are processed here.
            PostProcessBand(nullptr, paReportFinished);
        }
    }
    if (auto *footer = Cast<TlvxPageFooter>(PageBand(TlvxPageFooter::StaticClass()))) {
        // The page footer sits at the page's bottom, whatever the current Y.
        SetCurY(PageHeight() - footer->Height());
        // Set after the last page's footer so that anything printed later reserves it.
        FPrevFooterHeight = (FIsLastPage && footer->PrintOnLastPage && !nested) ? footer->Height() : 0;
        ShowFooterBand(footer);
    }
    auto *overlay = Cast<TlvxOverlay>(PageBand(TlvxOverlay::StaticClass()));
    // An overlay on top prints last, from the page top.
    if (overlay && overlay->PrintOnTop) {
        SetCurY(0);
        ShowFooterBand(overlay);
    }
    FIsFirstPage = false;
}

void TlvxEngine::ShowFooterBand(TlvxBand *Band)
{
    Stretch(Band);
    if (Band->Visible()) {
        Band->SetLeft(0);
        Band->SetTop(FCurY);
        if (auto *pf = Cast<TlvxPageFooter>(Band)) {
            // The first-page rule and the last-page rule each can hide the page footer; the
            // last-page rule does not apply when called from the summary.
            if ((FIsFirstPage && !pf->PrintOnFirstPage) || (FIsLastPage && !pf->PrintOnLastPage && !FCallFromEndPage)) {
                UnStretch(Band);
                return;
            }
        }
        if (FinalPass())
            Band->CreateFillMemo();
        // A footer already on the page is not added twice.
        if (!PreviewPages()->BandExists(Band))
            PreviewPages()->AddObject(Band);
        SetCurY(FCurY + Band->Height());
    }
    UnStretch(Band);
    PostProcessBand(Band, paDefault);
}

// Cuts an open keep block off the current page; with HeaderRule the kept
// data band's header leaves the header list when the block does not start
// at the page's last Y.
void TlvxEngine::CutKeep(bool HeaderRule, TlvxBand *&TakenHeader)
{
    TakenHeader = nullptr;
    // The kept band's last value leaves the aggregates and comes back when PasteKeep pastes the
    // block.
    if (FKeepFooter)
        FAggregates->DeleteValue(FKeepBand);
    // Everything printed from the keep's start position onward is taken off the page.
    PreviewPages()->CutObjects(FKeepPosition);
    if (HeaderRule) {
        auto *db = Cast<TlvxDataBand>(FCurBand);
        // Taken out of the list, the header is not reprinted by AddPage; PasteKeep puts it back
        // after the pasted block.
        if (std::fabs(double(PreviewPages()->GetLastY(0) - FCurY)) >= 1e-4 && db && db->KeepHeader() && db->FHeader) {
            TakenHeader = db->FHeader;
            RemoveFromHeaderList(TakenHeader);
        }
    }
}

void TlvxEngine::PasteKeep(long double MeasureX, TlvxBand *TakenHeader)
{
    FAggregates->EndKeep();
    // ShowSubreports continues below the pasted block when a subreport's keep moved it.
    FSubSaveCurY = FCurY;
    // The block lands where the engine goes on: in the column it continues
    // in, which on a new page is the first (a block from the second column
    // pasted at its old X would sit under the next column's bands).
    const long double dx = FCurX - FPageCurX - FKeepColumnX;
    PreviewPages()->PasteObjectsMoved(dx, FCurY);
    FSubSavePageN = PreviewPages()->CurPage();
    // Outline entries and anchors from the keep's start move with the block.
    PreviewPages()->Outline()->ShiftItems(FKeepOutline, RoundPx(FCurY));
    PreviewPages()->ShiftAnchors(FKeepAnchor, RoundPx(FCurY));
    SetCurY(PreviewPages()->GetLastY(MeasureX));
    if (FKeepFooter)
        FAggregates->AddValue(FKeepBand, 0);
    if (TakenHeader)
        AddToHeaderList(TakenHeader);
}

void TlvxEngine::NewPage()
{
    // Outside a run (a script's main block) there is no page to break.
    if (!FPage)
        return;
    if (FKeepBand) {
        // For a kept group header, the band being printed is measured instead.
        const long double h = IsGroupHeader(FKeepBand) && FCurBand ? FCurBand->Height() : FKeepBand->Height();
        // A block taller than an empty page is not kept any more.
        if (FCurY - FKeepCurY + h > PageHeight() - FooterHeight() - HeaderHeight()) {
            // Taller than an empty page: the block flows normally.
            FKeeping = false;
            FAggregates->EndKeep();
            // Re-added while not keeping, the group header's entry loses its keep mark, so AddPage
            // reprints it.
            if (IsGroupHeader(FKeepBand)) {
                RemoveFromHeaderList(FKeepBand);
                AddToHeaderList(FKeepBand);
            }
        }
    }
    TlvxBand *takenHeader = nullptr;
    if (FKeeping)
        CutKeep(true, takenHeader);
    // AddPage and StartColumn do not repeat the header that was being printed at the break.
    FLastBandOnPage = FCurBand;
    EndPage();
    // An endless page ends at its content, so its size is set before the next page starts.
    if (FPage->EndlessHeight())
        PreviewPages()->UpdatePageDimension(
            PreviewPages()->Count() - 1, PageWidth() / lvxMMToPixels + FPage->LeftMargin() + FPage->RightMargin(),
            (FooterHeight() + FCurY) / lvxMMToPixels + FPage->TopMargin() + FPage->BottomMargin(),
            int(FPage->Orientation()));
    AddPage();
    FLastBandOnPage = nullptr;
    if (FKeeping)
        PasteKeep(0, takenHeader);
    // The keep state is cleared whether or not a block moved.
    FKeeping = false;
    FKeepHeader = false;
    FKeepCurY = 0;
    FKeepBand = nullptr;
    AddPageOutline();
}

void TlvxEngine::NewColumn()
{
    if (!FPage)
        return;
    // The last column breaks to a new page instead.
    if (FCurColumn >= FPage->Columns()) {
        NewPage();
        return;
    }
    TlvxBand *takenHeader = nullptr;
    if (FKeeping) {
        CutKeep(false, takenHeader);
        // After the cut, Y goes back to the end of what stays in this column.
        SetCurY(PreviewPages()->GetLastY(0));
    }
    FLastBandOnPage = FCurBand;
    ShowColumnFooter();
    StartColumn();
    FLastBandOnPage = nullptr;
    if (FKeeping)
        PasteKeep(FCurX, nullptr);
    FKeeping = false;
    FKeepHeader = false;
    FKeepCurY = 0;
    FKeepBand = nullptr;
}

// ----------------------------------------------------------------- band tree

void TlvxEngine::PreparePage(QStringList &Errors, bool Vertical)
{
    // Positions are aligned first, since the band tree is ordered by them.
    FPage->AlignChildren(false, 0);
    (Vertical ? FPage->FVSubBands : FPage->FSubBands).clear();

    QList<TlvxBand *> vbands;
    for (TlvxComponent *c : FPage->Objects().List())
        if (auto *b = Cast<TlvxBand>(c); b && b->Vertical())
            vbands.append(b);

    QMap<QString, TlvxBand *> sorted;
    QHash<QString, int> repeats;
    for (TlvxComponent *c : FPage->Objects().List()) {
        auto *band = Cast<TlvxBand>(c);
        if (!band || band->Vertical() != Vertical)
            continue;
        // Shift trees are built here once for the horizontal bands and reused by every print.
        if (!Vertical)
            PrepareShiftTree(band);
        band->FSubBands.clear();
        band->FHeader = band->FFooter = band->FGroup = nullptr;
        band->FHasVBands = false;
        // A data band without a dataset but with a row count prints that many rows through its
        // virtual dataset.
        if (auto *db = Cast<TlvxDataBand>(band); db && !db->DataSet() && db->RowCount() > 0) {
            db->SetDataSet(db->VirtualDataSet());
            db->VirtualDataSet()->Initialize();
        }
        // Overlays keep their objects even where they cross vertical bands.
        if (!Vertical && !Cast<TlvxOverlay>(band))
            TakeVerticalObjects(band, vbands);
        const int n = band->BandNumber();
        // Only band numbers 4 to 13 enter the sorted list and the tree.
        if (n < 4 || n > 13)
            continue;
        // A fixed width with two decimals: example, a top of 12.5 gives "    12.50". For
        // non-negative positions the string order is the numeric order.
        const QString key = QString::asprintf("%9.2f", double(Vertical ? band->Left() : band->Top()));
        if (sorted.contains(key)) {
            // Two bands at one position: both run, in object order, and the
            // error list says so (without failing the run).
            FWarnings.append(QStringLiteral("Aviso: bandas na mesma posição: ") + sorted.value(key)->Name() +
                             QStringLiteral(", ") + band->Name());
            // The next free number of that position, counted rather than
            // searched: a search from 1 each time cost the square of the
            // bands sharing it.
            sorted.insert(key + QString::asprintf("#%06d", ++repeats[key]), band);
            continue;
        }
        sorted.insert(key, band);
    }
    // The bands in position order.
    QList<TlvxBand *> list = sorted.values();
    BindGroups(list, Errors);
    BindHeadersAndFooters(list, Errors);
    BuildBandTree(FPage, list, 0, Vertical);
    // Bands that no tree level took are reported as misplaced.
    list.removeAll(nullptr);
    for (TlvxBand *b : list)
        Errors.append(lvxResources()->Get(QStringLiteral("enBandPos")) + QLatin1Char(' ') + b->Name());
}

void TlvxEngine::BindGroups(QList<TlvxBand *> &List, QStringList &Errors)
{
    for (int i = 0; i < List.size(); ++i) {
        auto *gh = Cast<TlvxGroupHeader>(List[i]);
        if (!gh)
            continue;
        // A group's chain holds its header and each group header directly after it, outermost
        // first.
        gh->FSubBands.append(gh);
        int j = i + 1;
        for (; j < List.size() && Cast<TlvxGroupHeader>(List[j]); ++j)
            gh->FSubBands.append(List[j]);
        for (; j < List.size() && !IsDataBand(List[j]); ++j) {
        }
        // The data band after the chain is bound to the outermost header.
        if (j < List.size())
            List[j]->FGroup = gh;
        else
            Errors.append(lvxResources()->Get(QStringLiteral("enUnconnGroup")) + QLatin1Char(' ') + gh->Name());
        // The inner headers were taken into the chain, so the loop continues after them.
        i = std::max(i, j - 1);
        // Inner headers were taken into the chain: skip them.
    }
    // A footer closes the nearest header before it that none closed yet:
    // the last one open, kept on a stack (a search back from each footer
    // cost the square of the footers past the headers).
    std::vector<int> open;
    for (int i = 0; i < List.size(); ++i) {
        if (Cast<TlvxGroupHeader>(List[i])) {
            open.push_back(i);
        } else if (Cast<TlvxGroupFooter>(List[i]) && !open.empty()) {
            const int j = open.back();
            open.pop_back();
            List[j]->FFooter = List[i];
            List[j] = nullptr;
            List[i] = nullptr;
        }
    }
    // Headers left without a footer are removed silently, and footers left without a header are
    // reported.
    for (int i = 0; i < List.size(); ++i) {
        if (!List[i])
            continue;
        if (Cast<TlvxGroupHeader>(List[i]))
            List[i] = nullptr;
        else if (Cast<TlvxGroupFooter>(List[i])) {
            Errors.append(lvxResources()->Get(QStringLiteral("enUnconnGFooter")) + QLatin1Char(' ') + List[i]->Name());
            List[i] = nullptr;
        }
    }
    List.removeAll(nullptr);
}

void TlvxEngine::BindHeadersAndFooters(QList<TlvxBand *> &List, QStringList &Errors)
{
    for (int i = 0; i < List.size(); ++i) {
        if (!List[i] || !IsDataBand(List[i]))
            continue;
        // A header binds only when it stands directly before its data band, and a footer only
        // directly after it.
        if (i > 0 && List[i - 1] && Cast<TlvxHeader>(List[i - 1])) {
            List[i]->FHeader = List[i - 1];
            List[i - 1] = nullptr;
        }
        if (i + 1 < List.size() && Cast<TlvxFooter>(List[i + 1])) {
            List[i]->FFooter = List[i + 1];
            List[i + 1] = nullptr;
        }
    }
    List.removeAll(nullptr);
    // Headers and footers still in the list have no data band next to them.
    for (int i = 0; i < List.size(); ++i)
        if (Cast<TlvxHeader>(List[i]) || Cast<TlvxFooter>(List[i])) {
            Errors.append(lvxResources()->Get(QStringLiteral("enUnconnHeader")) + QLatin1Char(' ') + List[i]->Name());
            List[i] = nullptr;
        }
    List.removeAll(nullptr);
}

void TlvxEngine::BuildBandTree(TlvxComponent *Parent, QList<TlvxBand *> &List, int From, bool Vertical)
{
    // Master bands start the page's tree; only those with a dataset are run, but the tree
    // continues below every one.
    if (auto *page = Cast<TlvxReportPage>(Parent)) {
        for (int i = 0; i < List.size(); ++i) {
            auto *band = Cast<TlvxMasterData>(List[i]);
            if (!band)
                continue;
            List[i] = nullptr;
            if (band->DataSet())
                (Vertical ? page->FVSubBands : page->FSubBands).append(band);
            BuildBandTree(band, List, i + 1, Vertical);
        }
        return;
    }
    auto *parent = Cast<TlvxBand>(Parent);
    // A child is one band number deeper than its parent. A band at the parent's depth or shallower
    // ends the parent's range.
    const int level = parent->BandNumber();
    for (int i = From; i < List.size(); ++i) {
        TlvxBand *band = List[i];
        if (!band)
            continue;
        const int n = band->BandNumber();
        if (n == level + 1) {
            List[i] = nullptr;
            if (BandDataSet(band))
                parent->FSubBands.append(band);
            // Bands numbered 11 take no children.
            if (n != 11)
                BuildBandTree(band, List, i + 1, Vertical);
        } else if (n <= level) {
            break;
        }
    }
}

// ----------------------------------------------------------------- groups

void TlvxEngine::ShowGroupHeaders(TlvxDataBand *DataBand, TlvxBand *Group, bool Reset, int FromLevel)
{
    const auto &levels = Group->FSubBands;
    for (int i = FromLevel; i < levels.size(); ++i) {
        auto *g = Cast<TlvxBand>(levels[i]);
        // Resetting restarts the line numbers and values of every level from FromLevel.
        if (Reset) {
            g->FLineN = 1;
            g->FLineThrough = 1;
            ResetBandValues(g);
        } else {
            // Example: from level 1, level 1's line goes 3 to 4 while level 2 is set to 0 and
            // incremented to 1, so deeper levels restart as the changed level counts on.
            ++g->FLineN;
            ++g->FLineThrough;
            if (i + 1 < levels.size())
                Cast<TlvxBand>(levels[i + 1])->FLineN = 0;
        }
    }
    DataBand->SetCurColumn(1);
    // Visibility is settled before any header prints.
    UpdateDrillDown(DataBand, Group);
    for (int i = FromLevel; i < levels.size(); ++i) {
        auto *g = Cast<TlvxGroupHeader>(levels[i]);
        SetCurLine(g->FLineN);
        SetCurLineThrough(g->FLineThrough);
        // The condition's value is compared at every row by CheckGroups.
        g->FLastValue = Report()->Calc(g->Condition);
        if (g->KeepTogether)
            StartKeep(g);
        ShowBand(g);
        AddBandOutline(g);
        if (g->Vertical())
            AddToVHeaderList(g);
        else
            AddToHeaderList(g);
    }
}

void TlvxEngine::ShowGroupFooters(TlvxBand *Group, int ToLevel, TlvxDataBand *DataBand)
{
    if (!Group)
        return;
    const auto &levels = Group->FSubBands;
    // Innermost first, down to the level that changed.
    for (int i = int(levels.size()) - 1; i >= ToLevel; --i) {
        auto *g = Cast<TlvxGroupHeader>(levels[i]);
        auto *footer = Cast<TlvxGroupFooter>(g->FFooter);
        // Example: a group with one row has FLineN 2 at the change, below 3, so its footer is only
        // post-processed and not printed.
        if (footer && footer->HideIfSingleDataRecord && DataBand->FLineN < 3)
            PostProcessBand(footer, paGroupFinished);
        else
            ShowBand(footer);
        OutlineUp(g);
        if (g->Vertical())
            RemoveFromVHeaderList(g);
        else
            RemoveFromHeaderList(g);
        if (g->KeepTogether)
            EndKeep(g);
    }
}

void TlvxEngine::CheckGroups(TlvxDataBand *DataBand, TlvxBand *Group, long double RowY, int ColumnStartPos)
{
    UpdateDrillDown(DataBand, Group);
    const auto &levels = Group->FSubBands;
    for (int i = 0; i < levels.size(); ++i) {
        auto *g = Cast<TlvxGroupHeader>(levels[i]);
        const Variant value = Report()->Calc(g->Condition);
        // A change to or from null counts as a change even when the values compare equal.
        if (VarCompare(value, g->FLastValue) == TVarCompareResult::Equal && value.IsNull() == g->FLastValue.IsNull())
            continue;
        // The last column is forced, so the column block ends before the footers.
        DataBand->SetCurColumn(DataBand->Columns());
        bool steppedBack = false;
        // The dataset steps back so the footers read the last row of the closing group.
        try {
            DataBand->DataSet()->Prior();
            steppedBack = true;
        } catch (const Exception &) {
            // A dataset that cannot go back shows its footers on the new row.
        }
        int scratch = 0;
        AdvanceDataColumn(DataBand, ColumnStartPos, 0, RowY, scratch);
        // Footers of the changed level and the levels inside it, then new headers for the same
        // levels.
        ShowGroupFooters(Group, i, DataBand);
        if (steppedBack)
            DataBand->DataSet()->Next();
        ShowGroupHeaders(DataBand, Group, false, i);
        DataBand->FLineN = 1;
        ResetBandValues(DataBand);
        return;
    }
}

void TlvxEngine::UpdateDrillDown(TlvxDataBand *DataBand, TlvxBand *Group)
{
    const auto &levels = Group->FSubBands;
    TStringList *state = Report()->DrillState();
    for (int i = 0; i < levels.size(); ++i) {
        auto *g = Cast<TlvxGroupHeader>(levels[i]);
        if (!g->DrillDown)
            continue;
        QString name;
        // Example: inside the third row of MasterData1, the second row of GroupHeader1 gets the
        // name "MasterData1.3.GroupHeader1.2".
        for (int k = 0; k < FHBandNamesTree.size(); ++k)
            name += FHBandNamesTree[k] + QLatin1Char('.') + QString::number(FHBandLinesTree[k]) + QLatin1Char('.');
        name += g->Name() + QLatin1Char('.') + QString::number(g->FLineThrough);
        g->DrillName = name;
        // A name in the drill state flips the group's default.
        const bool expanded = (state && state->IndexOf(name) >= 0) != g->ExpandDrillDown;
        if (g->Child() && !g->ShowChildIfDrillDown)
            g->Child()->SetVisible(expanded);
        for (int k = i + 1; k < levels.size(); ++k) {
            auto *inner = Cast<TlvxBand>(levels[k]);
            inner->SetVisible(expanded);
            if (inner->FFooter)
                inner->FFooter->SetVisible(expanded);
        }
        DataBand->SetVisible(expanded);
        if (g->FFooter && !g->ShowFooterIfDrillDown)
            g->FFooter->SetVisible(expanded);
        // A collapsed level leaves the deeper levels hidden as set above.
        if (!expanded)
            break;
    }
}

void TlvxEngine::ResetBandValues(TlvxBand *Band)
{
    // Suppressed duplicates and remembered memo values restart for the band.
    PreviewPages()->PostProcessor()->ResetDuplicates(Band->Name());
    for (TlvxComponent *c : Band->AllObjects())
        if (auto *m = Cast<TlvxCustomMemoView>(c))
            m->FLastValue = Variant::Null();
}

// ----------------------------------------------------------------- columns

void TlvxEngine::AdvanceDataColumn(TlvxDataBand *DataBand, int ColumnStartPos, long double ColumnStartY,
                                   long double RowY, int &HeaderKeepPos)
{
    if (DataBand->Columns() <= 1 || !DataBand->Visible())
        return;
    DataBand->FMaxY = std::max(DataBand->FMaxY, FCurY);
    // Before the last column, the next row starts at the same Y in the next column.
    if (DataBand->CurColumn() < DataBand->Columns()) {
        SetCurY(RowY);
    } else {
        // At the last column, a block that reaches the page's bottom moves to a new column, unless
        // the page is endless or output goes to another band.
        if (PageHeight() - FooterHeight() - DataBand->FMaxY <= Tolerance && !FPage->EndlessHeight() && !FOutputTo) {
            // A keep taller than an empty page ends, so the break below does not cut it.
            if (FKeeping && FCurY - FKeepCurY > PageHeight() - FooterHeight() - HeaderHeight())
                EndKeep(FKeepBand);
            if (FKeeping) {
                NewColumn();
            } else {
                int cutPos;
                long double measureY;
                // When a header keep position is set and the block from the header fits a page,
                // the header goes with it.
                if (HeaderKeepPos != 0 && DataBand->FMaxY - ColumnStartY <= PageHeight() - FooterHeight()) {
                    cutPos = HeaderKeepPos;
                    measureY = ColumnStartY;
                } else {
                    cutPos = ColumnStartPos;
                    measureY = RowY;
                }
                const long double maxY = DataBand->FMaxY;
                // Example: maxY 900 and measureY 600 put Y 300 below the top of the new column,
                // after the pasted block.
                PreviewPages()->CutObjects(cutPos);
                NewColumn();
                PreviewPages()->PasteObjects(FCurX, FCurY);
                SetCurY(FCurY + maxY - measureY);
            }
        } else {
            // Otherwise the next row starts below the tallest column.
            SetCurY(DataBand->FMaxY);
        }
        HeaderKeepPos = 0;
    }
    DataBand->SetCurColumn(DataBand->CurColumn() + 1);
}

void TlvxEngine::StartColumn()
{
    SetCurColumn(FCurColumn + 1);
    long double x = 0;
    // Column positions are in millimetres, one per column; example, a second entry of "95" puts
    // column 2 at 95 mm. Without an entry, X stays 0.
    if (TStrings *positions = FPage->ColumnPositions(); positions && FCurColumn - 1 < positions->Count())
        x = lvxStrToFloat(positions->Strings(FCurColumn - 1)) * lvxMMToPixels;
    // Each column starts at the Y below the page header.
    SetCurY(FFirstColumnY);
    for (int i = 0; i < FHeaderList.Count(); ++i) {
        const TlvxHeaderListItem item = FHeaderList.Items(i);
        TlvxBand *band = item.Band;
        SetCurX(item.Left + x);
        // Page headers, the band being printed at the break, entries marked as kept and kept
        // headers are not repeated.
        if (!band || Cast<TlvxPageHeader>(band) || band == FLastBandOnPage || item.IsInKeepList ||
            (Cast<TlvxHeader>(band) && FKeepHeader))
            continue;
        // A header's child chain repeats with it, and stops at the first hidden band that does not
        // pass on to its child.
        for (TlvxBand *b = band; b; b = b->Child()) {
            if (!(b->Visible() || b->PrintChildIfInvisible()))
                break;
            b->SetOverflow(true);
            Stretch(b);
            if (b->Visible()) {
                if (FinalPass())
                    b->CreateFillMemo();
                b->SetLeft(FCurX);
                b->SetTop(FCurY);
                PreviewPages()->AddObject(b);
                SetCurY(FCurY + b->Height());
            }
            UnStretch(b);
            b->SetOverflow(false);
        }
    }
    SetCurX(FPageCurX + x);
}

void TlvxEngine::ShowColumnFooter()
{
    TlvxBand *band = PageBand(TlvxColumnFooter::StaticClass());
    if (!band)
        return;
    Stretch(band);
    if (band->Visible()) {
        // Placed at the column's X relative to the page.
        band->SetLeft(FCurX - FPageCurX);
        band->SetTop(FCurY);
        PreviewPages()->AddObject(band);
        SetCurY(FCurY + band->Height());
    }
    UnStretch(band);
    PostProcessBand(band, paColumnFinished);
}

void TlvxEngine::AddToHeaderList(TlvxBand *Band)
{
    if (!Band)
        return;
    auto *h = Cast<TlvxHeader>(Band);
    auto *g = Cast<TlvxGroupHeader>(Band);
    if ((h && h->ReprintOnNewPage) || (g && g->ReprintOnNewPage))
        FHeaderList.AddItem(Band, FKeeping && g, FPageCurX);
}

void TlvxEngine::RemoveFromHeaderList(TlvxBand *Band)
{
    if (Band)
        FHeaderList.RemoveItem(Band);
}

// ----------------------------------------------------------------- keep

void TlvxEngine::StartKeep(TlvxBand *Band, int Position)
{
    // Blocks never nest, and the first band is never kept.
    if (FKeeping || FIsFirstBand)
        return;
    FKeepCurY = FCurY;
    // Column-relative, so PasteKeep can land the block in whatever column it continues in.
    FKeepColumnX = FCurX - FPageCurX;
    FKeeping = true;
    FKeepBand = Band;
    // A position of 0 means the current end of the page.
    FKeepPosition = Position != 0 ? Position : PreviewPages()->GetCurPosition();
    FKeepOutline = PreviewPages()->Outline()->GetCurPosition();
    FKeepAnchor = PreviewPages()->GetAnchorCurPosition();
    FAggregates->StartKeep();
}

void TlvxEngine::EndKeep(TlvxBand *Band)
{
    // Only the band that opened the block closes it.
    if (Band != FKeepBand || !FKeeping)
        return;
    FKeepCurY = 0;
    FKeeping = false;
    FKeepBand = nullptr;
    FAggregates->EndKeep();
    FKeepHeader = false;
}

void TlvxEngine::BreakAllKeep()
{
    // Closes any open block, whatever band opened it.
    FKeepCurY = 0;
    FKeeping = false;
    FKeepBand = nullptr;
    FAggregates->EndKeep();
    FKeepHeader = false;
}

// ----------------------------------------------------------------- subreports

void TlvxEngine::ShowSubreports(TlvxBand *Band)
{
    QList<TlvxSubreport *> subs;
    // Subreports printing on their parent are handled by Stretch, not here.
    for (TlvxComponent *c : Band->Objects().List())
        if (auto *s = Cast<TlvxSubreport>(c); s && s->Visible() && !s->PrintOnParent() && s->Page())
            subs.append(s);
    if (subs.isEmpty())
        return;
    const long double savedX = FCurX, savedPageX = FPageCurX, savedY = FCurY;
    const int savedColumn = FCurColumn, savedPage = PreviewPages()->CurPage();
    int bestPage = savedPage, bestColumn = savedColumn;
    long double bestY = savedY;
    int basePage = savedPage;
    long double baseY = savedY, keepOffset = 0;
    TlvxReportPage *savedFPage = FPage;
    for (TlvxSubreport *s : subs) {
        FSubSavePageN = -1;
        FSubSaveCurY = -1;
        if (FKeeping)
            keepOffset = baseY - FKeepCurY;
        PreviewPages()->SetCurPage(basePage);
        FPageCurX = savedPageX + s->Left();
        SetCurColumn(savedColumn);
        SetCurX(savedX + s->Left());
        // The band has already advanced Y by its stretched height, so its top is baseY less that.
        SetCurY(baseY - Band->FStretchedHeight + s->Top());
        RunSubreport(s);
        FPage = savedFPage;
        // A keep pasted during this subreport moved the band's block: later subreports start from
        // where the block landed.
        if (FSubSavePageN != -1 && FSubSaveCurY >= 0) {
            baseY = keepOffset + FSubSaveCurY;
            basePage = FSubSavePageN;
        }
        const int cp = PreviewPages()->CurPage();
        // The furthest point reached: by page, then column, then Y.
        if (cp > bestPage || (cp == bestPage && FCurColumn > bestColumn) ||
            (cp == bestPage && FCurColumn == bestColumn && FCurY > bestY)) {
            bestPage = cp;
            bestColumn = FCurColumn;
            bestY = FCurY;
        }
    }
    PreviewPages()->SetCurPage(bestPage);
    SetCurColumn(bestColumn);
    SetCurY(bestY);
    // X is rebuilt for the best column from the page's column positions.
    long double x = savedPageX;
    if (bestColumn > 1)
        if (TStrings *positions = FPage->ColumnPositions(); positions && bestColumn - 1 < positions->Count())
            x += lvxStrToFloat(positions->Strings(bestColumn - 1)) * lvxMMToPixels;
    SetCurX(x);
    FPageCurX = savedPageX;
}

void TlvxEngine::RunSubreport(TlvxSubreport *Subreport)
{
    // A script may name a page for a subreport while the report runs.
    TlvxReportPage *page = Subreport->Page();
    // A script may set a page at run time, so the stack also catches cycles and depth the static
    // check could not see.
    if (FSubreportPages.contains(page))
        CircularSubreport(Subreport);
    if (FSubreportPages.size() >= MaxSubreportNesting)
        DeepSubreport(Subreport);
    FSubreportPages.append(page);
    // The page leaves the stack however the run ends.
    TScopeGuard pop([this] { FSubreportPages.removeLast(); });
    RunPage(page);
}

void TlvxEngine::ShowSubreportsOnParent(TlvxReportComponent *Container)
{
    // Nested calls share the outermost call's output band.
    const bool outermost = FOutputTo == nullptr;
    std::unique_ptr<TlvxNullBand> nullBand;
    if (outermost) {
        // Objects beyond this count are added during the print; UnStretch deletes them.
        Container->OriginalObjectsCount = Container->Objects().Count();
        nullBand = std::make_unique<TlvxNullBand>(nullptr);
        FOutputTo = nullBand.get();
    }
    const long double savedX = FCurX, savedY = FCurY, savedPageX = FPageCurX;
    const int savedPage = PreviewPages()->CurPage();
    TlvxReportPage *savedFPage = FPage;
    if (outermost) {
        QList<TlvxSubreport *> subs;
        // Only the container's own objects are scanned, not those just added.
        for (int i = 0; i < Container->OriginalObjectsCount; ++i)
            if (auto *s = Cast<TlvxSubreport>(Container->Objects()[i]); s && s->Visible() && s->PrintOnParent() && s->Page())
                subs.append(s);
        for (TlvxSubreport *s : subs) {
            FPageCurX = savedPageX + s->Left();
            SetCurX(s->Left());
            SetCurY(s->Top());
            const bool keepFooter = FKeepFooter;
            RunSubreport(s);
            // A subreport's footers must not change the caller's footer keep.
            FKeepFooter = keepFooter;
            FPage = savedFPage;
            PreviewPages()->SetCurPage(savedPage);
        }
    }
    SetCurX(savedX);
    SetCurY(savedY);
    FPageCurX = savedPageX;
    if (!outermost)
        return;
    const bool containerIsBand = Cast<TlvxBand>(Container) != nullptr;
    // The printed objects move into the container at their absolute positions, with stretching off
    // since they are already sized; outside bands their names are cleared.
    const QList<TlvxComponent *> all = FOutputTo->AllObjects();
    for (TlvxComponent *c : all) {
        auto *v = Cast<TlvxView>(c);
        if (!v || Cast<TlvxSubreport>(v))
            continue;
        const long double l = v->AbsLeft(), t = v->AbsTop();
        v->SetParentFont(false);
        v->SetParent(Container);
        v->SetLeft(l);
        v->SetTop(t);
        if (!containerIsBand)
            v->SetName(QString());
        if (auto *st = Cast<TlvxStretcheable>(v))
            st->SetStretchMode(smDontStretch);
    }
    // The null band is freed when the function returns, after its objects moved out.
    FOutputTo = nullptr;
}

// ----------------------------------------------------------------- stretching

void TlvxEngine::Stretch(TlvxReportComponent *Container)
{
    TlvxComponent *report = Report();
    auto *band = Cast<TlvxBand>(Container);
    // The band being stretched becomes the current band for expressions and breaks.
    if (band)
        FCurBand = band;
    PrepareShiftTree(Container);
    // The vertical master band was prepared before its vertical pass; the
    // copies that pass added already hold their data.
    const bool vMaster = band && band == FVMasterBand;
    if (!vMaster) {
        report->SetCurObject(Container->Name());
        Container->BeforePrint();
        report->DoBeforePrint(Container);
    }

    bool changed = false, hasOnParent = false;
    const int count = Container->Objects().Count();
    for (int i = 0; i < count; ++i) {
        auto *obj = Cast<TlvxReportComponent>(Container->Objects()[i]);
        if (!obj)
            continue;
        if (auto *s = Cast<TlvxSubreport>(obj); s && s->PrintOnParent())
            hasOnParent = true;
        // The copies added by that pass are not evaluated again.
        if (!(vMaster && i >= Container->OriginalObjectsCount)) {
            report->SetCurObject(obj->Name());
            obj->BeforePrint();
            if (Container->Visible()) {
                report->DoBeforePrint(obj);
                auto *view = Cast<TlvxView>(obj);
                // Objects processed later are left without data for now.
                if (obj->Visible() && (!view || view->Processing()->ProcessAt == paDefault)) {
                    obj->GetData();
                    report->DoNotifyEvent(obj, obj->OnAfterData);
                }
            }
        }
        // Every object starts at no growth, so an earlier print's amount does not carry over.
        FShiftEngine->InitShiftAmount(obj, 0);
        auto *st = Cast<TlvxStretcheable>(obj);
        if (st && st->Visible() && Container->Visible() && (st->StretchMode() != smDontStretch || st->CanShrink())) {
            const long double oldH = st->Height(), newH = st->CalcHeight();
            // Example: a memo 20 tall needing 35 grows by 15 and objects below shift by 15; a
            // shrink counts only with CanShrink.
            if ((st->StretchMode() != smDontStretch && newH > oldH) || (st->CanShrink() && newH < oldH)) {
                FShiftEngine->InitShiftAmount(st, newH - oldH);
                if (std::fabs(double(newH - oldH)) > Tolerance)
                    st->SetHeight(newH);
                changed = true;
            }
        }
    }
    // A hidden container is neither shifted nor resized.
    if (!Container->Visible())
        return;
    if (changed)
        FShiftEngine->ShiftObjects(Container);
    if (hasOnParent)
        ShowSubreportsOnParent(Container);

    const long double bottom = ContainerBottom(Container);
    // Bands that do not stretch keep their design height.
    if (!band || band->Stretched())
        Container->SetHeight(bottom);
    report->SetCurObject(Container->Name());
    if (band)
        report->DoNotifyEvent(band, band->OnAfterCalcHeight);
    for (int i = 0; i < Container->Objects().Count(); ++i)
        if (auto *st = Cast<TlvxStretcheable>(Container->Objects()[i]); st && st->StretchMode() == smMaxHeight) {
            auto *dmp = Cast<TlvxDMPMemoView>(st);
            const bool frameBelow = dmp && dmp->Frame()->Typ().Contains(ftBottom);
            // Max-height objects reach the new bottom; a dot-matrix memo framed below leaves one
            // cell for the frame.
            st->SetHeight(bottom - st->Top() - (frameBelow ? lv1CharY : 0));
        }
}

long double TlvxEngine::ContainerBottom(TlvxReportComponent *Container) const
{
    long double bottom = 0;
    TlvxComponent *lowest = nullptr;
    for (int i = 0; i < Container->Objects().Count(); ++i) {
        TlvxComponent *o = Container->Objects()[i];
        // The first object seeds the search; lowest ends as the object with the greatest bottom.
        if (!lowest || o->Top() + o->Height() > bottom) {
            bottom = std::max(bottom, o->Top() + o->Height());
            lowest = o;
        }
    }
    // A dot-matrix frame line is drawn half a cell below its text: the
    // container keeps that cell.
    if (auto *dmp = Cast<TlvxDMPMemoView>(lowest); dmp && dmp->Frame()->Typ().Contains(ftBottom))
        bottom += lv1CharY;
    return bottom;
}

void TlvxEngine::UnStretch(TlvxReportComponent *Container)
{
    TlvxComponent *report = Report();
    // After-print events fire only for visible containers.
    if (Container->Visible())
        for (int i = 0; i < Container->Objects().Count(); ++i)
            if (auto *o = Cast<TlvxReportComponent>(Container->Objects()[i])) {
                report->SetCurObject(o->Name());
                report->DoAfterPrint(o);
            }
    {
        // Anchor updates are held during AfterPrint and resume even if a step throws.
        Container->LockAnchorsUpdate();
        TScopeGuard resume([Container] { Container->UnlockAnchorsUpdate(); });
        // Only the container's own objects get AfterPrint, not those added during the print.
        const int n = Container->OriginalObjectsCount >= 0 ? std::min(Container->OriginalObjectsCount,
                                                                       Container->Objects().Count())
                                                           : Container->Objects().Count();
        for (int i = 0; i < n; ++i)
            if (auto *o = Cast<TlvxReportComponent>(Container->Objects()[i]))
                o->AfterPrint();
        report->DoAfterPrint(Container);
        Container->AfterPrint();
        if (auto *band = Cast<TlvxBand>(Container); band && FinalPass())
            band->DisposeFillMemo();
    }
    // Objects added during the print are freed, and the count goes back to -1, meaning none.
    if (Container->OriginalObjectsCount != -1) {
        while (Container->Objects().Count() > Container->OriginalObjectsCount)
            delete Container->Objects()[Container->Objects().Count() - 1];
        Container->OriginalObjectsCount = -1;
    }
}

// A band moved by a page or column break is evaluated again in its new
// place, so that what it prints (the page number among it) is that place's.
// A repeated value suppressed before shows again at the top, unless the band
// moves inside a kept block, where it stays as the block left it.
void TlvxEngine::RestretchAfterBreak(TlvxBand *Band, bool ResetSuppressed)
{
    // Such a band keeps the evaluation done before its vertical pages.
    if (Band->FHasVBands) // its vertical pages are laid out already
        return;
    for (TlvxComponent *c : Band->Objects().List())
        if (auto *m = Cast<TlvxCustomMemoView>(c); m && m->SuppressRepeated())
            if (ResetSuppressed || !m->Text().isEmpty())
                m->ResetSuppress();
    // Evaluated again at the new place with the row's line numbers, with the second-call flag set
    // only meanwhile.
    UnStretch(Band);
    SetCurLine(Band->FLineN);
    SetCurLineThrough(Band->FLineThrough);
    SetSecondScriptCall(true);
    TScopeGuard second([this] { SetSecondScriptCall(false); });
    Stretch(Band);
    Band->FStretchedHeight = Band->Height();
}

void TlvxEngine::PostProcessBand(TlvxBand *ParentBand, TlvxProcessAtMode ProcessMode)
{
    // Locked while the repeated child rows wait to be filled.
    if (FLockResetAggregates)
        return;
    TlvxProcessAtMode mode = ProcessMode;
    // The finished-mode comes from the band's kind when none is given.
    if (mode == paDefault && ParentBand) {
        if (Cast<TlvxGroupFooter>(ParentBand))
            mode = paGroupFinished;
        else if (Cast<TlvxFooter>(ParentBand))
            mode = paDataFinished;
        else if (Cast<TlvxPageFooter>(ParentBand))
            mode = paPageFinished;
        else if (Cast<TlvxReportSummary>(ParentBand))
            mode = paReportPageFinished;
    }
    if (mode != paDefault) {
        // Expressions see the finished band as current, and the current band is restored
        // afterwards.
        auto curBand = ScopedValue(FCurBand, ParentBand);
        PreviewPages()->PostProcessor()->ProcessExpressions(Report(), ParentBand, mode);
    }
    // The band's aggregates restart after its expressions ran.
    if (ParentBand)
        FAggregates->Reset(ParentBand);
}

// ----------------------------------------------------------------- splitting

void TlvxEngine::SplitBand(TlvxBand *Band)
{
    if (FinalPass())
        Band->CreateFillMemo();
    // The band is emptied and refilled with each part's pieces, and the guard puts all objects
    // back.
    QList<TlvxComponent *> all, remaining;
    for (int i = 0; i < Band->Objects().Count(); ++i)
        all.append(Band->Objects()[i]);
    while (Band->Objects().Count() > 0)
        Band->Objects().Extract(Band->Objects()[Band->Objects().Count() - 1]);
    for (TlvxComponent *c : all) {
        // Subreports are not printed in a split band.
        if (Cast<TlvxSubreport>(c))
            continue;
        remaining.append(c);
        if (auto *st = Cast<TlvxStretcheable>(c)) {
            // Each stretcheable object starts its parts with its full height remembered.
            st->InitPart();
            st->FSaveHeight = st->Height();
        }
    }
    TScopeGuard putBack([Band, &all] {
        while (Band->Objects().Count() > 0)
            Band->Objects().Extract(Band->Objects()[Band->Objects().Count() - 1]);
        for (TlvxComponent *c : all)
            Band->Objects().Add(c);
    });

    long double freeSpace = FreeSpace();
    bool anyPlaced = false;
    // Each pass prints one part and then moves to a new column or page.
    while (!remaining.isEmpty()) {
        // Asked of every object below each one split: a list would make a
        // band of thousands of stacked memos cost the cube of their number.
        QSet<TlvxComponent *> moved;
        ProcessMessages();
        if (Terminated())
            break;
        QList<TlvxComponent *> placedNow;
        // Objects below obj that overlap it horizontally move down by amount, each at most once
        // per part.
        auto shiftBelow = [&](TlvxComponent *obj, long double amount) {
            for (TlvxComponent *o : remaining) {
                if (o == obj || moved.contains(o))
                    continue;
                const bool below = o->Top() >= obj->Top() + obj->Height();
                const long double l = std::max(o->Left(), obj->Left());
                const long double r = std::min(o->Left() + o->Width(), obj->Left() + obj->Width());
                if (below && r - l > Tolerance) {
                    o->SetTop(o->Top() + amount);
                    moved.insert(o);
                }
            }
        };
        for (int i = 0; i < remaining.size();) {
            TlvxComponent *obj = remaining[i];
            auto *st = Cast<TlvxStretcheable>(obj);
            bool fits = obj->Top() + obj->Height() <= freeSpace;
            long double spare = 0;
            if (st) {
                st->FSavedTop = st->Top();
                // Drawn into the room left, the object reports the unused height; it fits when no
                // data remains past the part.
                if (st->Top() < freeSpace) {
                    st->SetHeight(freeSpace - st->Top());
                    spare = st->DrawPart();
                    st->SetHeight(st->FSaveHeight);
                    fits = !st->HasNextDataPart(freeSpace);
                } else {
                    fits = false;
                }
            }
            if (fits) {
                if (st)
                    st->SetHeight(st->FSaveHeight);
                auto *rc = Cast<TlvxReportComponent>(obj);
                // The band holds what GetSaveToComponent returns for the object.
                Band->Objects().Add(rc ? rc->GetSaveToComponent() : obj);
                placedNow.append(obj);
                remaining.removeAt(i);
                continue;
            }
            // Example: top 100 and free space 300 give a part 200 tall; a report of 50 unused
            // leaves the full height less 150 for the next part.
            if (st && st->Top() < freeSpace) {
                shiftBelow(st, spare);
                const long double partHeight = freeSpace - st->Top();
                if (std::fabs(double(spare - partHeight)) <= Tolerance) {
                    // Nothing of it fitted: it moves whole to the next part.
                    st->SetTop(freeSpace);
                    st->SetHeight(st->FSaveHeight);
                } else {
                    st->SetHeight(partHeight);
                    Band->Objects().Add(st->GetSaveToComponent());
                    placedNow.append(st);
                    st->FSaveHeight = st->FSaveHeight - partHeight + spare;
                    anyPlaced = true;
                }
            } else if (!st) {
                // An object taller than a page prints cut at the page's end.
                if (obj->Height() > PageHeight() - FooterHeight()) {
                    // Can never fit: printed cut off at the page end.
                    auto *rc = Cast<TlvxReportComponent>(obj);
                    Band->Objects().Add(rc ? rc->GetSaveToComponent() : obj);
                    placedNow.append(obj);
                    remaining.removeAt(i);
                    continue;
                }
                // Otherwise it moves whole to the next part, and the objects below it follow.
                if (obj->Top() < freeSpace) {
                    shiftBelow(obj, freeSpace - obj->Top());
                    obj->SetTop(freeSpace);
                }
            }
            ++i;
        }
        if (!placedNow.isEmpty())
            anyPlaced = true;

        long double h = 0;
        for (int i = 0; i < Band->Objects().Count(); ++i) {
            TlvxComponent *o = Band->Objects()[i];
            h = std::max(h, o->Top() + o->Height());
        }
        // A part with nothing in it on a fresh page would repeat forever:
        // cut whatever is first at the page end instead. It keeps its cut
        // height until the part is written, so that it prints inside the page.
        const bool freshPage = FCurY <= FFirstColumnY + Tolerance || FCurY <= HeaderHeight() + Tolerance;
        TlvxComponent *cut = nullptr;
        long double cutFullHeight = 0;
        if (placedNow.isEmpty() && freshPage && !remaining.isEmpty()) {
            TlvxComponent *first = remaining.first();
            for (TlvxComponent *o : remaining)
                if (o->Top() < first->Top())
                    first = o;
            const long double fullHeight = first->Height();
            // Pushed past this part as a whole, it starts the part instead,
            // where the next part would have shown it.
            const long double top = first->Top() < freeSpace ? std::max<long double>(0, first->Top()) : 0;
            first->SetTop(top);
            first->SetHeight(std::min(fullHeight, std::max<long double>(0, freeSpace - top)));
            auto *rc = Cast<TlvxReportComponent>(first);
            Band->Objects().Add(rc ? rc->GetSaveToComponent() : first);
            h = std::max(h, first->Top() + first->Height());
            remaining.removeAll(first);
            if (auto *st = Cast<TlvxStretcheable>(first))
                st->FSaveHeight = fullHeight;
            cut = first;
            cutFullHeight = fullHeight;
            anyPlaced = true;
        }
        // The band's height is its lowest piece's bottom.
        Band->SetHeight(h);
        // In the last part, bottom-aligned objects go to the bottom and max-height objects fill to
        // it.
        if (remaining.isEmpty()) {
            for (int i = 0; i < Band->Objects().Count(); ++i) {
                TlvxComponent *o = Band->Objects()[i];
                if (auto *v = Cast<TlvxView>(o); v && v->Align() == baBottom)
                    o->SetTop(Band->Height() - o->Height());
                if (auto *st = Cast<TlvxStretcheable>(o); st && st->StretchMode() == smMaxHeight)
                    st->SetHeight(Band->Height() - st->Top());
            }
        }
        Band->SetLeft(FCurX);
        Band->SetTop(FCurY);
        PreviewPages()->AddObject(Band);
        // The cut object keeps its full height only after it is added, so it prints inside the
        // page.
        if (cut)
            cut->SetHeight(cutFullHeight);
        SetCurY(FCurY + Band->Height());
        FCurBand = Band;
        // More parts follow in the next column or page.
        if (!remaining.isEmpty())
            NewColumn();
        while (Band->Objects().Count() > 0)
            Band->Objects().Extract(Band->Objects()[Band->Objects().Count() - 1]);
        for (TlvxComponent *o : remaining) {
            auto *st = Cast<TlvxStretcheable>(o);
            if (st && !anyPlaced)
                st->SetTop(st->FSavedTop);
            // Tops become relative to the next part; nothing goes above 0.
            o->SetTop(o->Top() - freeSpace);
            if (o->Top() < 0)
                o->SetTop(0);
            if (st)
                st->SetHeight(st->FSaveHeight);
        }
        if (FinalPass())
            Band->CreateFillMemo();
        freeSpace = FreeSpace();
    }
}

// ----------------------------------------------------------------- vertical bands

// The objects of a horizontal band that lie within a vertical band's span
// belong to the crossing: they move into the vertical band, which prints a
// copy of them per vertical row whenever the horizontal band prints.
void TlvxEngine::TakeVerticalObjects(TlvxBand *Band, const QList<TlvxBand *> &VBands)
{
    for (TlvxBand *v : VBands) {
        // A vertical band's span, widened by the tolerance.
        const long double from = v->Left() - Tolerance, to = v->Left() + v->Width() + Tolerance;
        const QList<TlvxComponent *> objects = Band->Objects().List();
        for (TlvxComponent *o : objects) {
            // The object's left relative to the page, compared with the vertical band's span.
            const long double left = Band->Left() + o->Left();
            if (left < from || left + o->Width() > to)
                continue;
            // The object moves into the vertical band, keeping its home band for the reverse step.
            o->SetParent(v);
            o->SetLeft(left - v->Left());
            o->SetOriginalBand(Band);
            Band->FHasVBands = true;
        }
    }
}

void TlvxEngine::RestoreVerticalObjects()
{
    TlvxComponent *report = Report();
    if (!report)
        return;
    for (TlvxComponent *c : report->Objects().List()) {
        auto *page = Cast<TlvxReportPage>(c);
        if (!page)
            continue;
        for (TlvxComponent *pc : page->Objects().List()) {
            auto *v = Cast<TlvxBand>(pc);
            if (!v || !v->Vertical())
                continue;
            const QList<TlvxComponent *> objects = v->Objects().List();
            for (TlvxComponent *o : objects) {
                auto *home = Cast<TlvxBand>(o->OriginalBand());
                if (!home)
                    continue;
                // Example: a vertical band at 200, an object at 10 inside it, and a home band at 0
                // give 210.
                const long double left = v->Left() + o->Left() - home->Left();
                o->SetParent(home);
                o->SetLeft(left);
                o->SetOriginalBand(nullptr);
            }
        }
    }
}

void TlvxEngine::PrepareVerticalBands(TlvxBand *Band)
{
    FVMasterBand = Band;
    // The copies added by the vertical pass lie beyond this count; UnStretch deletes them.
    Band->OriginalObjectsCount = Band->Objects().Count();
    const int savedPage = PreviewPages()->CurPage();
    FVHeaderList.Clear();
    FVPageList.clear();
    // Page boundaries into the master band's objects; the first page starts at 0.
    FVPageList.append(0);
    SetCurVColumn(0);
    // The columns start where the vertical bands are: what the band holds
    // left of them keeps its room.
    long double left = -1;
    // The leftmost vertical band's left; with none, X starts at 0.
    for (TlvxComponent *c : FPage->Objects().List())
        if (auto *v = Cast<TlvxBand>(c); v && v->Vertical())
            left = left < 0 ? v->Left() : std::min(left, v->Left());
    SetCurX(std::max<long double>(left, 0));
    RunVerticalBands(FPage->FVSubBands);
    // The last boundary closes the last page.
    FVPageList.append(Band->Objects().Count());
    // The vertical pass may add pages; the current page goes back.
    PreviewPages()->SetCurPage(savedPage);
}

void TlvxEngine::RunVerticalBands(const QList<TlvxComponent *> &Bands)
{
    if (Terminated())
        return;
    for (TlvxComponent *c : Bands) {
        auto *band = Cast<TlvxDataBand>(c);
        TlvxDataSet *ds = band ? band->DataSet() : nullptr;
        if (!ds)
            continue;
        ds->First();
        band->FLineN = 1;
        band->FLineThrough = 1;
        band->SetCurColumn(1);
        SetCurLine(1);
        SetCurLineThrough(1);
        ResetBandValues(band);
        TlvxBand *header = band->FHeader, *footer = band->FFooter;
        bool anyRow = false;
        while (!ds->Eof() && !Terminated()) {
            // A header prints once, before the first row, and joins the vertical header list.
            if (!anyRow) {
                ShowBand(header);
                AddToVHeaderList(header);
            }
            if (band->FGroup) {
                if (!anyRow)
                    ShowGroupHeaders(band, band->FGroup, true, 0);
                else
                    CheckGroups(band, band->FGroup, 0, 0);
            }
            anyRow = true;
            SetCurLine(band->FLineN);
            SetCurLineThrough(band->FLineThrough);
            ShowBand(band);
            NotifyObjects(band);
            ++band->FLineN;
            ++band->FLineThrough;
            RunVerticalBands(band->FSubBands);
            if (band->FooterAfterEach())
                ShowBand(footer);
            ds->Next();
            // Example: RowCount 3 stops once FLineN reaches 4.
            if (band->RowCount() != 0 && band->RowCount() < band->FLineN)
                break;
        }
        if (band->FGroup)
            ShowGroupFooters(band->FGroup, 0, band);
        if (anyRow) {
            RemoveFromVHeaderList(header);
            if (!band->FooterAfterEach())
                ShowBand(footer);
        }
        if (Terminated())
            return;
    }
}

void TlvxEngine::ShowVerticalBand(TlvxBand *Band)
{
    TlvxComponent *report = Report();
    const bool dataBand = IsDataBand(Band);
    const bool footer = Cast<TlvxFooter>(Band) || Cast<TlvxGroupFooter>(Band);
    // Each data band row is one vertical column.
    if (dataBand)
        SetCurVColumn(FCurVColumn + 1);
    FCurBand = footer ? Band : FVMasterBand;
    report->SetCurObject(Band->Name());
    Band->BeforePrint();
    report->DoBeforePrint(Band);

    if (Band->Visible() && FVMasterBand) {
        // A band that passes the page width, or starts a new page after its first row, opens the
        // next page.
        if (FCurX + Band->Width() > PageWidth() || (Band->StartNewPage() && Band->FLineThrough > 1)) {
            // An endless page widens instead, unless the band starts a new page.
            if (!FPage->EndlessWidth() || Band->StartNewPage()) {
                if (FPage->EndlessWidth()) {
                    PreviewPages()->UpdatePageDimension(
                        PreviewPages()->Count() - 1, PageWidth() / lvxMMToPixels + FPage->LeftMargin() +
                                                         FPage->RightMargin(),
                        PageHeight() / lvxMMToPixels + FPage->TopMargin() + FPage->BottomMargin(),
                        int(FPage->Orientation()));
                    SetPageWidth(FPage->PaperWidth() * lvxMMToPixels);
                }
                // Pages added by an earlier band's row are reused.
                if (PreviewPages()->CurPage() + 1 < PreviewPages()->Count())
                    PreviewPages()->SetCurPage(PreviewPages()->CurPage() + 1);
                else
                    PreviewPages()->AddPage(FPage);
                SetCurX(0);
                // The new page's objects start at the master band's current object count.
                FVPageList.append(FVMasterBand->Objects().Count());
                for (int i = 0; i < FVHeaderList.Count(); ++i)
                    ShowBand(FVHeaderList.Items(i).Band);
            } else {
                SetPageWidth(PageWidth() + Band->Width());
            }
        }
        const QList<TlvxComponent *> objects = Band->Objects().List();
        for (TlvxComponent *c : objects) {
            auto *o = Cast<TlvxReportComponent>(c);
            // Only objects taken from the master band print here.
            if (!o || o->OriginalBand() != FVMasterBand)
                continue;
            report->SetCurObject(o->Name());
            o->BeforePrint();
            report->DoBeforePrint(o);
            o->GetData();
            report->DoNotifyEvent(o, o->OnAfterData);
            // A copy per column joins the master band, moved right by the column's X.
            auto *copy = static_cast<TlvxReportComponent *>(o->ClassType()->Create(nullptr));
            copy->SetParent(FVMasterBand);
            copy->SetAliasName(o->AliasName());
            copy->SetOriginalComponent(o->OriginalComponent());
            if (o->lvComponentStyle().Contains(csContainer))
                copy->AssignAll(o);
            else
                copy->Assign(o);
            copy->SetLeft(copy->Left() + FCurX);
            o->AfterPrint();
        }
        SetCurX(FCurX + Band->Width());
    }

    report->SetCurObject(Band->Name());
    report->DoAfterPrint(Band);
    Band->AfterPrint();
    // Data bands add their values per vertical column; footers are post-processed.
    if (dataBand)
        FAggregates->AddValue(FVMasterBand, FCurVColumn);
    else if (footer)
        PostProcessBand(Band, paDefault);
}

void TlvxEngine::OutputVerticalPages(TlvxBand *Band)
{
    Band->SetLeft(0);
    const int savedPage = PreviewPages()->CurPage();
    const long double savedY = FCurY;
    // Pages already added by the vertical pass are written over.
    PreviewPages()->SetAddPageAction(apWriteOver);

    const QList<TlvxComponent *> all = Band->Objects().List();
    auto setObjects = [Band](const QList<TlvxComponent *> &List) {
        while (Band->Objects().Count() > 0)
            Band->Objects().Extract(Band->Objects()[Band->Objects().Count() - 1]);
        for (TlvxComponent *o : List)
            Band->Objects().Add(o);
    };
    TScopeGuard restore([&] { setObjects(all); });
    // Segment k holds the band's objects of vertical page k; the band's own
    // objects lie in the first.
    for (int k = 0; k + 1 < FVPageList.size(); ++k) {
        // Example: boundaries {0, 12, 30} give two pages, objects 0 to 11 and then 12 to 29.
        const int from = std::clamp(FVPageList[k], 0, int(all.size()));
        const int to = std::clamp(FVPageList[k + 1], from, int(all.size()));
        setObjects(all.mid(from, to - from));
        PreviewPages()->AddObject(Band);
        // The last page ends with EndPage; the others break to a new page without headers.
        if (k + 2 == FVPageList.size()) {
            EndPage();
        } else {
            auto noHeaders = ScopedValue(FDontShowHeaders, true);
            NewPage();
        }
    }
    // Page and Y go back for the next band.
    PreviewPages()->SetCurPage(savedPage);
    SetCurY(savedY);
    PreviewPages()->SetAddPageAction(apAdd);
}

void TlvxEngine::AddToVHeaderList(TlvxBand *Band)
{
    auto *h = Cast<TlvxHeader>(Band);
    auto *g = Cast<TlvxGroupHeader>(Band);
    if ((h && h->ReprintOnNewPage) || (g && g->ReprintOnNewPage))
        FVHeaderList.AddItem(Band, false, FPageCurX);
}

void TlvxEngine::RemoveFromVHeaderList(TlvxBand *Band)
{
    if (Band)
        FVHeaderList.RemoveItem(Band);
}
