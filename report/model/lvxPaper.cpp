/*
 * Keeps the standard paper table sorted by id and looks sizes up in it by binary search, turning
 * tenths of a millimetre into millimetres. Printer access goes through one hooks record that
 * lvxSetPrinterHooks replaces as a whole. Until those hooks are set, the defaults come back as A4
 * portrait and selecting a printer does nothing.
 */
#include "report/model/lvxPaper.h"

#include <algorithm>
#include <iterator>

namespace {

// Rows must stay in ascending Id order, because lvxLookupPaperSize binary-searches them; ids 48
// and 49 have no row.
constexpr TlvxPaperRow paperTable[] = {
    {1, 2159, 2794, u"Carta"},
    {2, 2159, 2794, u"Carta pequena"},
    {3, 2794, 4318, u"Tabloide"},
    {4, 4318, 2794, u"Razão"},
    {5, 2159, 3556, u"Ofício"},
    {6, 1397, 2159, u"Declaração"},
    {7, 1842, 2667, u"Executivo"},
    {8, 2970, 4200, u"A3"},
    {9, 2100, 2970, u"A4"},
    {10, 2100, 2970, u"A4 pequeno"},
    {11, 1480, 2100, u"A5"},
    {12, 2500, 3540, u"B4 (JIS)"},
    {13, 1820, 2570, u"B5 (JIS)"},
    {14, 2159, 3302, u"Fólio"},
    {15, 2150, 2750, u"Quarto"},
    {16, 2540, 3556, u"10 x 14 pol"},
    {17, 2794, 4318, u"11 x 17 pol"},
    {18, 2159, 2794, u"Nota"},
    {19, 984, 2254, u"Envelope nº 9"},
    {20, 1048, 2413, u"Envelope nº 10"},
    {21, 1143, 2635, u"Envelope nº 11"},
    {22, 1207, 2794, u"Envelope nº 12"},
    {23, 1270, 2921, u"Envelope nº 14"},
    {24, 4318, 5588, u"Folha C"},
    {25, 5588, 8636, u"Folha D"},
    {26, 8636, 11176, u"Folha E"},
    {27, 1100, 2200, u"Envelope DL"},
    {28, 1620, 2290, u"Envelope C5"},
    {29, 3240, 4580, u"Envelope C3"},
    {30, 2290, 3240, u"Envelope C4"},
    {31, 1140, 1620, u"Envelope C6"},
    {32, 1140, 2290, u"Envelope C65"},
    {33, 2500, 3530, u"Envelope B4"},
    {34, 1760, 2500, u"Envelope B5"},
    {35, 1760, 1250, u"Envelope B6"},
    {36, 1100, 2300, u"Envelope Itália"},
    {37, 984, 1905, u"Envelope Monarch"},
    {38, 920, 1651, u"Envelope 6 3/4"},
    {39, 3778, 2794, u"Formulário contínuo americano"},
    {40, 2159, 3048, u"Formulário contínuo alemão"},
    {41, 2159, 3302, u"Formulário contínuo alemão ofício"},
    {42, 2500, 3530, u"B4 (ISO)"},
    {43, 1000, 1480, u"Cartão postal japonês"},
    {44, 2286, 2794, u"9 x 11 pol"},
    {45, 2540, 2794, u"10 x 11 pol"},
    {46, 3810, 2794, u"15 x 11 pol"},
    {47, 2200, 2200, u"Envelope convite"},
    {50, 2355, 3048, u"Carta extra"},
    {51, 2355, 3810, u"Ofício extra"},
    {52, 2969, 4572, u"Tabloide extra"},
    {53, 2354, 3223, u"A4 extra"},
    {54, 2101, 2794, u"Carta transversal"},
    {55, 2100, 2970, u"A4 transversal"},
    {56, 2355, 3048, u"Carta extra transversal"},
    {57, 2270, 3560, u"Super A"},
    {58, 3050, 4870, u"Super B"},
    {59, 2159, 3223, u"Carta plus"},
    {60, 2100, 3300, u"A4 plus"},
    {61, 1480, 2100, u"A5 transversal"},
    {62, 1820, 2570, u"B5 (JIS) transversal"},
    {63, 3220, 4450, u"A3 extra"},
    {64, 1740, 2350, u"A5 extra"},
    {65, 2010, 2760, u"B5 (ISO) extra"},
    {66, 4200, 5940, u"A2"},
    {67, 2970, 4200, u"A3 transversal"},
    {68, 3220, 4450, u"A3 extra transversal"},
};
// Ids 1 to 68 without 48 and 49 make 66 rows, so adding or dropping a row without updating this
// count stops the build.
static_assert(std::size(paperTable) == 66);

TlvxPrinterHooks &hooks()
{
    // A function-local static exists on first call, whatever order other statics are initialised
    // in.
    static TlvxPrinterHooks h;
    return h;
}

} // namespace

const TEnumInfo &TPrinterOrientationInfo()
{
    // The names must follow the enum's order, poPortrait then poLandscape.
    static const TEnumInfo info(QStringLiteral("TPrinterOrientation"), {"poPortrait", "poLandscape"});
    return info;
}

std::span<const TlvxPaperRow> lvxPaperTable()
{
    return paperTable;
}

bool lvxLookupPaperSize(int PaperSize, long double &Width, long double &Height)
{
    // lower_bound yields the first row whose Id is not below PaperSize, so an absent id is caught
    // by the Id check: id 48 lands on row 50, and id 300 lands on the end.
    const auto *row = std::lower_bound(std::begin(paperTable), std::end(paperTable), PaperSize,
                                       [](const TlvxPaperRow &r, int id) { return r.Id < id; });
    if (row == std::end(paperTable) || row->Id != PaperSize)
        return false;
    // Id 9 gives 2100 / 10 = 210 and 2970 / 10 = 297 mm; long double keeps tenths, so id 19's
    // width 984 becomes 98.4.
    Width = row->Width / 10.0L;
    Height = row->Height / 10.0L;
    return true;
}

void lvxSetPrinterHooks(TlvxPrinterHooks Hooks)
{
    // Both hooks are replaced together, and an empty function in the new record switches that
    // operation off.
    hooks() = std::move(Hooks);
}

TlvxPrinterDefaults lvxCurrentPrinterDefaults()
{
    // Without a Defaults hook, the default-constructed record gives A4 portrait, 210 x 297 mm.
    return hooks().Defaults ? hooks().Defaults() : TlvxPrinterDefaults{};
}

void lvxSelectPrinter(const QString &Name)
{
    if (hooks().Select)
        hooks().Select(Name);
}
