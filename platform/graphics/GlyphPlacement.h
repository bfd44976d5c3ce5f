#pragma once
// Where each glyph of a shaped run goes along its line, given the room the
// layout gives each character: the one rule the canvas and the PDF writer
// both place text by, so that a line is drawn alike on a page, a picture
// and a PDF whatever its script, direction or justification.
#include <QString>
#include <algorithm>
#include <span>
#include <vector>

// One glyph of a run, in drawing order (left to right on the page).
struct TRunGlyph {
    unsigned Cluster = 0; // the first UTF-16 unit, in the line, of the characters it draws
    double Advance = 0;   // its own advance, in the unit of the spans
};

// The pen position of each of Glyphs, which draw Text[From, To), from the
// run's origin. Spans holds the running sums over the whole line of the
// room each UTF-16 unit takes (Spans[i] where unit i starts, Text.size() + 1
// entries), in the unit of the glyphs' advances; the run takes
// Spans[To] - Spans[From] in all.
//
// The run goes word by word, a blank a word of its own (justification and
// the wrap put their room there). A word of a script whose letters join
// keeps its glyphs' own advances, what its span adds or takes shared out
// after each cluster as letter spacing is: joined letters stay joined
// whatever rounding, zoom or justification did to the room. Any other word
// puts each cluster at the start of its span, as a glyph per character is
// placed; glyphs within a cluster (marks) keep their own advances. No
// rounding piles up along the line. Clusters come in visual order, so a
// cluster's span runs to the next cluster start in logical order.
void PlaceRunGlyphs(const QString &Text, unsigned From, unsigned To, const std::vector<TRunGlyph> &Glyphs,
                    std::span<const double> Spans, std::vector<double> &Pens);

// The spans PlaceRunGlyphs takes from N advances: their running sums times
// Scale, N + 1 of them from 0. The sums are whole until scaled, and kept to
// what a page can hold (advances may come from a file).
template <class T>
void RunningSpans(const T *Advances, size_t N, long double Scale, std::vector<double> &Spans)
{
    Spans.assign(N + 1, 0.0);
    long double sum = 0;
    for (size_t i = 0; i < N; ++i) {
        sum += Advances[i];
        Spans[i + 1] = double(std::clamp(sum * Scale, -1e12L, 1e12L));
    }
}
