#pragma once
// A grouped sales report as a shop prints it, as prepared pages: a title
// band with a logo and a 14-point bold title in one memo 30 pixels high,
// a header of the columns, 300 sales in 6 cities with a header per city,
// client names that wrap, long accented descriptions that stretch their
// rows, dates and amounts, and the page number at each page's foot. The
// shape says how the cells look: framed or plain, the descriptions' size
// and alignment, the frames' width, and whether the title is cut by its
// memo.
#include "platform/graphics/Pictures.h"
#include "report/model/lvxLinePictureView.h"
#include "report_export/ExportFixture.h"
#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace groupedreport {

struct Shape {
    const char *Name = "framed 9 pt left";
    bool Framed = true;
    int DescriptionPoints = 9;
    TlvxHAlign Align = haLeft;
    long double FrameWidth = 1;
    // The title holds two lines where its memo holds one: the report shows
    // the first and cuts the second off.
    bool CutTitle = true;
};

constexpr int kRows = 300, kCities = 6;
// The columns: client, description, date, amount.
constexpr long double kClientWidth = 110, kDescriptionWidth = 330, kDateWidth = 80, kAmountWidth = 90;
constexpr long double kTitleHeight = 30;

inline const QStringList &Cities()
{
    static const QStringList cities = {QStringLiteral("São Paulo"),     QStringLiteral("Rio de Janeiro"),
                                       QStringLiteral("Belo Horizonte"), QStringLiteral("Porto Alegre"),
                                       QStringLiteral("Florianópolis"),  QStringLiteral("Salvador")};
    return cities;
}

// Names that wrap in the client's column and names that do not.
inline QString Client(int Row)
{
    static const QStringList clients = {
        QStringLiteral("José Antônio da Conceição"),
        QStringLiteral("Maria Aparecida de Assunção Bragança"),
        QStringLiteral("Ana Luíza Gonçalves"),
        QStringLiteral("Comércio São Cristóvão Ltda"),
        QStringLiteral("João Batista Guimarães Peixoto"),
        QStringLiteral("Padaria Nossa Senhora Aparecida ME"),
        QStringLiteral("Luís Araújo"),
    };
    return clients[Row % clients.size()];
}

// A sale's description: one to five lines at 9 points in its column, each
// ending with the same accented words.
inline QString Description(int Row)
{
    static const QStringList words = QStringLiteral(
        "Venda de móveis planejados: cozinha com armários aéreos em MDF branco, bancada de granito São Gabriel "
        "e puxadores de alumínio escovado; instalação incluída, frete para o endereço do cliente e garantia de "
        "cinco anos contra defeitos de fabricação; confirmar a medição da parede com o técnico responsável e "
        "avisar a portaria do condomínio, colchão ortopédico de molas ensacadas, sofá retrátil de três lugares.")
                                         .split(QLatin1Char(' '));
    const int count = 3 + Row * 7 % 34;
    QStringList text;
    for (int i = 0; i < count; ++i)
        text << words[(Row * 5 + i) % words.size()];
    return text.join(QLatin1Char(' ')) + QStringLiteral(" com acentuação çãéõü.");
}

inline QString Date(int Row)
{
    return QStringLiteral("%1/%2/2026").arg(1 + Row % 28, 2, 10, QLatin1Char('0')).arg(1 + Row % 12, 2, 10, QLatin1Char('0'));
}

inline QString Amount(int Row)
{
    const int cents = 1999 + Row * 7919 % 250000;
    return QStringLiteral("R$ %1,%2")
        .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(cents / 100))
        .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

inline QString Title(const Shape &S)
{
    return S.CutTitle ? QStringLiteral("Relatório de vendas por cidade – dezembro de 2026 – Comércio de Móveis "
                                       "Conceição & Bragança Ltda, matriz e filiais")
                      : QStringLiteral("Relatório de vendas por cidade");
}

// A memo in the shape's frames.
inline TlvxMemoView *Styled(TlvxMemoView *M, const Shape &S, int Points, TlvxHAlign Align)
{
    M->Font()->SetName(QStringLiteral("Arial"));
    M->Font()->SetSize(Points);
    M->SetHAlign(Align);
    M->SetWordWrap(true);
    if (S.Framed) {
        M->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
        M->Frame()->SetWidth(S.FrameWidth);
    }
    return M;
}

inline TlvxMemoView *Cell(exportfixture::Pages &P, const Shape &S, long double L, long double T, long double W,
                          long double H, const QString &Text, int Points, TlvxHAlign Align)
{
    return Styled(P.Memo(L, T, W, H, Text), S, Points, Align);
}

// The height a text needs in a cell of the shape.
inline long double HeightOf(const Shape &S, long double W, const QString &Text, int Points, TlvxHAlign Align)
{
    TlvxMemoView memo;
    memo.SetBounds(0, 0, W, 20);
    memo.SetText(Text);
    return Styled(&memo, S, Points, Align)->CalcHeight();
}

// A 60 by 40 pixel logo.
inline void Logo(exportfixture::Pages &P, long double L, long double T)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(0x1f, 0x5f, 0xa0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    P.Add<TlvxPictureView>(L, T, 60, 40)->Picture()->LoadFromData(png);
}

// The report on A4 pages with 10 mm margins, filled to their foot as the
// report fills them. Returns the number of pages.
inline int Build(exportfixture::Pages &P, const Shape &S, int Rows = kRows)
{
    const long double m = 10 * lvxMMToPixels, foot = m + (297 - 20) * lvxMMToPixels - 20;
    const long double columns[] = {m, m + kClientWidth, m + kClientWidth + kDescriptionWidth,
                                   m + kClientWidth + kDescriptionWidth + kDateWidth};
    const long double width = kClientWidth + kDescriptionWidth + kDateWidth + kAmountWidth;
    // Where each page ends: laid out first, so that the foot can say how
    // many pages there are. A row is as tall as its tallest cell.
    struct Placed {
        long double Top, Height;
        bool Group;
    };
    std::vector<std::vector<std::pair<int, Placed>>> pages(1);
    const auto heightOf = [&](int Row) {
        return std::max({HeightOf(S, kClientWidth, Client(Row), 9, haLeft),
                         HeightOf(S, kDescriptionWidth, Description(Row), S.DescriptionPoints, S.Align), 18.0L});
    };
    const int perCity = (Rows + kCities - 1) / kCities;
    const long double groupHeight = 22, headHeight = 20, titleBand = 44;
    long double top = m + titleBand + headHeight;
    for (int row = 0; row < Rows; ++row) {
        const bool first = row % perCity == 0;
        const long double h = heightOf(row);
        // A page starts with the header of its city.
        bool group = first || pages.back().empty();
        if (top + (group ? groupHeight : 0) + h > foot) {
            pages.emplace_back();
            top = m + headHeight;
            group = true;
        }
        if (group)
            top += groupHeight;
        pages.back().push_back({row, {top, h, group}});
        top += h;
    }
    const int count = int(pages.size());
    for (int page = 0; page < count; ++page) {
        TlvxReportPage *sheet = P.AddPage();
        sheet->SetLeftMargin(10);
        sheet->SetRightMargin(10);
        sheet->SetTopMargin(10);
        sheet->SetBottomMargin(10);
        long double head = m;
        if (page == 0) {
            Logo(P, m, m);
            TlvxMemoView *title = P.Memo(m + 70, m, width - 70, kTitleHeight, Title(S));
            title->Font()->SetSize(14);
            title->Font()->SetStyle({fsBold});
            head += titleBand;
        }
        const QString heads[] = {QStringLiteral("Cliente"), QStringLiteral("Descrição"), QStringLiteral("Data"),
                                 QStringLiteral("Valor")};
        const long double widths[] = {kClientWidth, kDescriptionWidth, kDateWidth, kAmountWidth};
        for (int c = 0; c < 4; ++c)
            Cell(P, S, columns[c], head, widths[c], headHeight, heads[c], 9, c == 3 ? haRight : haLeft)
                ->Font()
                ->SetStyle({fsBold});
        for (const auto &[row, at] : pages[page]) {
            if (at.Group) {
                const int city = row / perCity;
                Cell(P, S, m, at.Top - groupHeight, width, groupHeight,
                     QStringLiteral("Cidade: %1 – vendas %2 a %3")
                         .arg(Cities()[city])
                         .arg(city * perCity + 1)
                         .arg(std::min(Rows, (city + 1) * perCity)),
                     10, haLeft)
                    ->Font()
                    ->SetStyle({fsBold});
            }
            Cell(P, S, columns[0], at.Top, kClientWidth, at.Height, Client(row), 9, haLeft);
            Cell(P, S, columns[1], at.Top, kDescriptionWidth, at.Height, Description(row), S.DescriptionPoints, S.Align);
            Cell(P, S, columns[2], at.Top, kDateWidth, at.Height, Date(row), 9, haCenter);
            TlvxMemoView *amount = Cell(P, S, columns[3], at.Top, kAmountWidth, at.Height, Amount(row), 9, haRight);
            amount->DisplayFormat()->Kind = fkNumeric;
            amount->DisplayFormat()->FormatStr = QStringLiteral("%2.2n");
            amount->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
        }
        P.Memo(m + width - 200, foot, 200, 20, QStringLiteral("Página %1 de %2").arg(page + 1).arg(count))
            ->SetHAlign(haRight);
    }
    return count;
}

} // namespace groupedreport
