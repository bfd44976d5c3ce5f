#include "report/export/lvxExportText.h"
#include "report/model/lvxPage.h"
#include "platform/core/CodePages.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Graphics.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include <cmath>
#include <vector>

QUIRAMOR_IMPLEMENT_CLASS(TlvxSimpleTextExport)

namespace {
// Grid sizes and positions; a page is never near INT_MAX cells, but a
// tiny cell size from odd input must not overflow the conversion.
int RoundCells(long double Value)
{
    const long double r = std::nearbyint(Value);
    if (!(r > -1e6L))
        return -1000000;
    if (r > 1e6L)
        return 1000000;
    return int(r);
}
} // namespace

TlvxSimpleTextExport::TlvxSimpleTextExport(TComponent *AOwner) : TlvxMatrixExportFilter(AOwner)
{
    FPageByPage = true;
    SetFilterDesc(lvxGet(8801));
    SetDefaultExt(lvxGet(8802));
}

void TlvxSimpleTextExport::Publish(TPublisher<TlvxSimpleTextExport> &P)
{
    using T = TlvxSimpleTextExport;
    P.Bool("PageBreaks", &T::PageBreaks, &T::SetPageBreaks).Default(true);
    P.Bool("Frames", &T::Frames, &T::SetFrames).Default(false);
    P.Bool("EmptyLines", &T::EmptyLines, &T::SetEmptyLines).Default(false);
    P.Bool("OEMCodepage", &T::OEMCodepage, &T::SetOEMCodepage).Default(false);
    P.Bool("DeleteEmptyColumns", &T::DeleteEmptyColumns, &T::SetDeleteEmptyColumns).Default(true);
}

QString TlvxSimpleTextExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("SimpleTextExport"));
}

void TlvxSimpleTextExport::WritePage(TlvxReportPage *Page)
{
    pX = 65535;
    pY = 65535;
    MeasureCells();
    // The grid holds no more cells than the page has pixels.
    FCols = std::max(0, RoundCells(lvxClampToPage(Page->Width()) / pX));
    const int rows = std::max(0, RoundCells(lvxClampToPage(Page->Height()) / pY));
    FGrid.assign(size_t(rows), QByteArray(FCols, ' '));
    for (int y = 0; y < FMatrix->Height(); ++y)
        for (int x = 0; x < FMatrix->Width(); ++x)
            if (TlvxIEMObject *obj = FMatrix->GetObject(x, y))
                DrawObject(obj);
    if (FDeleteEmptyColumns)
        RemoveEmptyColumns();
    WriteGrid();
}

// The cell is as small as the densest text needs.
void TlvxSimpleTextExport::MeasureCells()
{
    for (int i = 0; i < FMatrix->ObjectsCount(); ++i) {
        const TlvxIEMObject *obj = FMatrix->GetObjectById(i);
        if (!obj)
            continue;
        const int n = obj->Memo()->Count();
        int longest = 0;
        for (int k = 0; k < n; ++k)
            longest = std::max(longest, int(obj->Memo()->Get(k).size()));
        const long double s = obj->Style && obj->Style->Font ? obj->Style->Font->Size() : 0;
        // Only text sizes the cell: a line, picture or check box has none,
        // and would make every pixel of the page a character.
        if (longest > 0 && s > 0)
            pX = std::min(pX, std::max<long double>(1, obj->Width * 6 / (longest * s)));
        // A row is at least a pixel high, as a column is wide: a memo 1e-9
        // high would make a million rows of one page.
        const long double cy = n > 0 && s > 0 ? std::max<long double>(1, obj->Height * 5 / (n * s)) : 0;
        if (cy != 0 && cy < pY)
            pY = cy;
    }
}

void TlvxSimpleTextExport::PutChar(int x, int y, char c)
{
    if (x >= 0 && y >= 0 && y < int(FGrid.size()) && x < FCols)
        FGrid[size_t(y)][x] = c;
}

void TlvxSimpleTextExport::DrawObject(TlvxIEMObject *Obj)
{
    const int x0 = RoundCells(Obj->Left / pX);
    const int y0 = RoundCells(Obj->Top / pY);
    const int cw = RoundCells(Obj->Width / pX);
    const int ch = RoundCells(Obj->Height / pY);
    const int field = cw - 2;
    const TlvxHAlign align = Obj->Style ? Obj->Style->HAlign : haLeft;
    for (int i = 0; i < Obj->Memo()->Count(); ++i) {
        const QByteArray line = UnicodeToCodePage(Obj->Memo()->Get(i), FOEMCodepage ? CP_OEMCP : CP_ACP);
        // A short line stands in blanks that fill the field, after the
        // blanks its alignment puts before it; written in place.
        const int size = int(line.size());
        int lead = 0, width = size;
        if (size < field) {
            if (align == haRight)
                lead = field - size;
            else if (align == haCenter)
                lead = std::max<int>(0, field / 2 - size / 2);
            width = std::max(field, lead + size);
        }
        for (int k = 0; k < width; ++k)
            PutChar(x0 + k, y0 + i, k >= lead && k < lead + size ? line[k - lead] : ' ');
    }
    if (!FFrames || !Obj->Style)
        return;
    const TlvxFrameTypes sides = Obj->Style->FrameTyp;
    for (int y = y0; y < y0 + ch; ++y) {
        if (sides.Contains(ftLeft))
            PutChar(x0 - 1, y, '|');
        if (sides.Contains(ftRight))
            PutChar(x0 + cw - 2, y, '|');
    }
    for (int x = x0 - 1; x <= x0 + cw - 2; ++x) {
        if (sides.Contains(ftTop))
            PutChar(x, y0 - 1, '-');
        if (sides.Contains(ftBottom))
            PutChar(x, y0 + ch - 1, '-');
    }
}

// At most two blank columns in a row survive, so wide gaps between texts
// do not push the line past a printer's width. The last column stays; rows
// keep their width, blanks filling in at the end. Deleting a column leaves
// the others blank or not, so one pass finds them all.
void TlvxSimpleTextExport::RemoveEmptyColumns()
{
    if (FCols < 2)
        return;
    std::vector<bool> blank(size_t(FCols), true);
    for (const QByteArray &row : FGrid)
        for (int x = 0; x < FCols; ++x)
            if (row[x] != ' ')
                blank[size_t(x)] = false;
    std::vector<int> kept;
    kept.reserve(size_t(FCols));
    int blanks = 0;
    for (int x = 0; x < FCols - 1; ++x) {
        if (!blank[size_t(x)])
            blanks = 0;
        else if (blanks < 2)
            ++blanks;
        else
            continue;
        kept.push_back(x);
    }
    kept.push_back(FCols - 1);
    if (int(kept.size()) == FCols)
        return;
    for (QByteArray &row : FGrid) {
        QByteArray squeezed(FCols, ' ');
        for (size_t k = 0; k < kept.size(); ++k)
            squeezed[qsizetype(k)] = row[kept[k]];
        row = std::move(squeezed);
    }
}

void TlvxSimpleTextExport::WriteGrid()
{
    for (const QByteArray &row : FGrid) {
        qsizetype end = row.size();
        while (end > 0 && uchar(row[end - 1]) <= 32)
            --end;
        const QByteArray text = row.left(end);
        if (!text.trimmed().isEmpty() || FEmptyLines)
            FOutput->WriteBuffer(text + "\r\n");
    }
    if (FPageBreaks)
        FOutput->WriteBuffer(QByteArray("\x0c"));
}
