/*
 * Gives each glyph of a run its pen position from the line's running room per UTF-16 unit. Cluster
 * starts are clamped into the run and sorted once, so a cluster's room is the gap to the next
 * start. The run is then walked a word at a time: joining words are placed by their own advances,
 * and other words cluster by cluster.
 */
#include "platform/graphics/GlyphPlacement.h"
#include "platform/graphics/FontService.h"
#include <QtGlobal>
#include <algorithm>

namespace {

// Where a word ends: at a blank, which is a word of its own.
bool IsBlankAt(const QString &Text, unsigned At)
{
    return At < unsigned(Text.size()) && Text.at(At).isSpace();
}

} // namespace

void PlaceRunGlyphs(const QString &Text, unsigned From, unsigned To, const std::vector<TRunGlyph> &Glyphs,
                    std::span<const double> Spans, std::vector<double> &Pens)
{
    Pens.assign(Glyphs.size(), 0.0);
    if (Glyphs.empty() || To <= From)
        return;
    Q_ASSERT(Spans.size() > To);
    // A cluster outside the run is pulled to its nearest end, so Spans and Text are indexed only
    // within [From, To].
    const auto clusterOf = [&](size_t g) { return std::clamp(Glyphs[g].Cluster, From, To - 1); };
    thread_local std::vector<unsigned> starts;
    starts.clear();
    for (size_t g = 0; g < Glyphs.size(); ++g)
        starts.push_back(clusterOf(g));
    starts.push_back(To);
    std::sort(starts.begin(), starts.end());
    const auto spanOf = [&](unsigned cluster) {
        // With starts sorted as 0, 1, 3 and the sentinel To = 5, cluster 1 gets Spans[3] -
        // Spans[1], the room up to the next logical start.
        return Spans[*std::upper_bound(starts.begin(), starts.end(), cluster)] - Spans[cluster];
    };
    const size_t last = Glyphs.size();
    double left = 0;
    for (size_t g = 0; g < last;) {
        // The word: its clusters, their span and their glyphs' own advances.
        const bool blank = IsBlankAt(Text, clusterOf(g));
        size_t end = g;
        double span = 0, own = 0;
        int clusters = 0;
        bool joins = false;
        while (end < last && (end == g || (!blank && !IsBlankAt(Text, clusterOf(end))))) {
            const unsigned cluster = clusterOf(end);
            span += spanOf(cluster);
            joins = joins || InShapedScript(CodePointAt(Text, cluster));
            ++clusters;
            for (; end < last && clusterOf(end) == cluster; ++end)
                own += Glyphs[end].Advance;
        }
        // A span of 30 over 3 clusters whose glyphs advance 27 in all puts 1 after each cluster.
        const double spacing = joins ? (span - own) / clusters : 0;
        double pen = left;
        while (g < end) {
            const unsigned cluster = clusterOf(g);
            if (!joins)
                pen = left;
            for (; g < end && clusterOf(g) == cluster; ++g) {
                Pens[g] = pen;
                pen += Glyphs[g].Advance;
            }
            if (joins)
                pen += spacing;
            else
                left += spanOf(cluster);
        }
        if (joins)
            left += span;
    }
}
