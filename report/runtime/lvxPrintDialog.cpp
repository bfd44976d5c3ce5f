/*
 * Builds the print dialog's form in code, draws its copy and print-mode pictures at the screen's
 * density, and moves the report's print options in and out of it. The constructor refreshes the
 * installed printers, selects the current one and fills the paper list for it, remembering that
 * index so a cancel can restore it. The caller sets AReport and ADuplexMode before exec, and the
 * first show copies the report's options into the controls. When the dialog closes, the chosen
 * values go back to the options only if it was accepted. lvxExecutePrintDialog runs all of this
 * modally and hands the duplex choice back.
 */
#include "report/runtime/lvxPrintDialog.h"
#include "report/runtime/lvxPrintPages.h"

#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxChm.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxRes.h"
#include "report/runtime/lvxPrinter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Looks up a resource string by its Latin-1 key.
QString res(const char *Key) { return lvxResources()->Get(QString::fromLatin1(Key)); }

// Sets the object name and returns the same widget, so creating, naming and storing a control fit
// in one expression.
template <class T> T *named(T *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// ---------------------------------------------------------------- pictures
// Drawn here rather than stored, so that they are sharp at any pixel
// density; sizes are 96-dpi pixels, Scale the layout's factor.

const QColor sheetEdge(96, 96, 96);
const QColor ink(40, 80, 150);
const QColor cut(200, 40, 40);

// The image holds device pixels, ceil(size * Scale * Ratio): 96 x 44 at Scale 1.25 and Ratio 2
// gives 240 x 110. The transparent fill lets the control's background show wherever nothing is
// drawn.
QImage blankPicture(int Width, int Height, qreal Scale, qreal Ratio)
{
    QImage image(QSize(int(std::ceil(Width * Scale * Ratio)), int(std::ceil(Height * Scale * Ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(Ratio);
    return image;
}

// After this, drawing coordinates are 96-dpi pixels, because the image's device pixel ratio
// already covers the physical pixels.
void beginPicture(QPainter &P, qreal Scale)
{
    P.setRenderHint(QPainter::Antialiasing);
    P.scale(Scale, Scale);
}

// A sheet with a few text lines, or with its number in the top left
// corner, where it still shows when sheets lie fanned over it.
void drawSheet(QPainter &P, const QRectF &R, const QString &Number = QString())
{
    P.setPen(QPen(sheetEdge, 1));
    P.setBrush(Qt::white);
    P.drawRect(R);
    // A numbered sheet gets only its number, in a 7 x 10 box at the top-left corner, and no text
    // lines.
    if (!Number.isEmpty()) {
        QFont font = P.font();
        font.setPixelSize(9);
        font.setBold(true);
        P.setFont(font);
        P.setPen(ink);
        P.drawText(QRectF(R.left() + 1, R.top() + 1, 7, 10), Qt::AlignCenter, Number);
        return;
    }
    P.setPen(QPen(ink, 1));
    // Lines run every 4 pixels from 4 below the top, stopping more than 3 above the bottom: the 22
    // x 30 sheet at top 1 (bottom 31) gets lines at y 5, 9, 13, 17, 21 and 25.
    for (qreal y = R.top() + 4; y < R.bottom() - 3; y += 4)
        P.drawLine(QPointF(R.left() + 3, y), QPointF(R.right() - 3, y));
}

// Stacks of numbered sheets: collated copies are whole sets (1 2 3, 1 2 3),
// uncollated ones piles of one page each (1 1, 2 2, 3 3).
QImage copiesPicture(bool Collated, qreal Scale, qreal Ratio)
{
    QImage image = blankPicture(96, 44, Scale, Ratio);
    QPainter p(&image);
    beginPicture(p, Scale);
    const QSizeF sheet(18, 24);
    // Each sheet sits 8 right and 4 below the previous one and is drawn after it, so it lies on
    // top. A three-sheet stack at X 6 spans x 6..40 and y 6..38, inside the 96 x 44 picture.
    auto stack = [&](qreal X, const QStringList &Numbers) {
        for (qsizetype i = 0; i < Numbers.size(); ++i)
            drawSheet(p, QRectF(QPointF(X + 8 * i, 6 + 4 * i), sheet), Numbers[i]);
    };
    // The last uncollated pile at 66 reaches x 92 (66 + 8 + 18), still inside the 96-pixel width.
    if (Collated) {
        stack(6, {"1", "2", "3"});
        stack(54, {"1", "2", "3"});
    } else {
        stack(4, {"1", "1"});
        stack(35, {"2", "2"});
        stack(66, {"3", "3"});
    }
    return image;
}

// One picture per print mode, in the modes' order: as it is, split over
// sheets, joined on a sheet, scaled to the sheet.
QImage printModePicture(int Mode, qreal Scale, qreal Ratio)
{
    // The single sheet at x 23..45 is centred in the 68-pixel width. Any mode outside 0..3 leaves
    // the picture blank.
    QImage image = blankPicture(68, 32, Scale, Ratio);
    QPainter p(&image);
    beginPicture(p, Scale);
    const QRectF sheet(23, 1, 22, 30);
    switch (Mode) {
    case 0: drawSheet(p, sheet); break;
    case 1: {
        // One wide page over two sheets, the cut between them.
        drawSheet(p, QRectF(12, 1, 22, 30));
        drawSheet(p, QRectF(34, 1, 22, 30));
        p.setPen(QPen(cut, 1, Qt::DashLine));
        p.drawLine(QPointF(34, 0), QPointF(34, 32));
        break;
    }
    case 2: {
        // Two small pages side by side on one turned sheet.
        p.setPen(QPen(sheetEdge, 1));
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(QRectF(11, 5, 46, 24));
        drawSheet(p, QRectF(14, 7, 19, 20));
        drawSheet(p, QRectF(35, 7, 19, 20));
        break;
    }
    case 3: {
        // A small page, an arrow, the page grown to the sheet.
        drawSheet(p, QRectF(4, 11, 12, 16));
        p.setPen(QPen(cut, 1.5));
        p.drawLine(QPointF(20, 19), QPointF(33, 19));
        QPainterPath head;
        head.moveTo(36, 19);
        head.lineTo(31, 15);
        head.lineTo(31, 23);
        head.closeSubpath();
        p.fillPath(head, cut);
        drawSheet(p, QRectF(40, 1, 22, 30));
        break;
    }
    default: break;
    }
    return image;
}

// The owner-drawn items of a combo: a picture at the item's start and the
// text after it, mirrored for right-to-left layouts.
class TPictureItemDelegate : public QStyledItemDelegate {
public:
    // ItemHeight is the fixed row height and TextX is where the text starts. A negative TextY
    // centres the text vertically; otherwise the text starts TextY below the row's top, aligned to
    // the top. Picture is called with the row number each time a row is painted.
    TPictureItemDelegate(int ItemHeight, int TextX, int TextY, std::function<QImage(int)> Picture, QObject *Parent)
        : QStyledItemDelegate(Parent), m_height(ItemHeight), m_textX(TextX), m_textY(TextY),
          m_picture(std::move(Picture))
    {
    }

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem o = Option;
        initStyleOption(&o, Index);
        // The item's background and selection are painted by the widget's style, or by the
        // application style when the item has no widget.
        const QStyle *style = o.widget ? o.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, Painter, o.widget);
        const QRect r = o.rect;
        // A null picture is skipped. Otherwise it is placed 2 pixels from the start and centred
        // vertically, sized by its device-independent size so that a high-density image keeps its
        // logical size.
        const QImage picture = m_picture(Index.row());
        if (!picture.isNull()) {
            const QSizeF size = picture.deviceIndependentSize();
            const QRect at(r.left() + 2, r.top() + (r.height() - int(size.height())) / 2, int(size.width()),
                           int(size.height()));
            // visualRect mirrors the rectangle within the row when the direction is right-to-left.
            Painter->drawImage(QStyle::visualRect(o.direction, r, at), picture);
        }
        const QRect text(r.left() + m_textX, m_textY < 0 ? r.top() : r.top() + m_textY, r.width() - m_textX,
                         m_textY < 0 ? r.height() : r.height() - m_textY);
        Painter->save();
        // Selected rows use the palette's highlighted-text colour so that the text stays readable
        // on the selection.
        Painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->drawText(QStyle::visualRect(o.direction, r, text),
                          int(QStyle::visualAlignment(o.direction, Qt::AlignLeft)) |
                              (m_textY < 0 ? Qt::AlignVCenter : Qt::AlignTop),
                          o.text);
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // The width gets TextX added to leave room for the picture; the height is always the fixed
        // item height.
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width() + m_textX, m_height);
    }

private:
    int m_height, m_textX, m_textY;
    std::function<QImage(int)> m_picture;
};

} // namespace

// Values only grow above 96 dpi and never shrink: 557 at 144 dpi gives lround(835.5) = 836, and at
// 96 dpi or less the value is returned unchanged.
int TlvxPrintDialog::ScaleForDpi(int Value, int Dpi)
{
    return Dpi > 96 ? int(std::lround(Value * double(Dpi) / 96)) : Value;
}

// Scales by the widget's vertical logical dpi.
int TlvxPrintDialog::Scaled(int Value) const { return ScaleForDpi(Value, logicalDpiY()); }

void TlvxPrintDialog::PaintCopies()
{
    // Called at construction and on every collate toggle, including the setChecked in FormShow
    // when it changes the state.
    const QImage &picture = CollateCB->isChecked() ? CollateImg : NonCollateImg;
    CopiesPB->setPixmap(QPixmap::fromImage(picture));
}

TlvxPrintDialog::TlvxPrintDialog(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("lvxPrintDialog"));
    setWindowTitle(lvxGet(200));
    // Right-to-left applications get the whole form mirrored.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        setLayoutDirection(Qt::RightToLeft);
    // The layout factor, e.g. 120 dpi gives Scaled(96) = 120 and a scale of 1.25. The ratio adds
    // the screen's device pixels on top of that.
    const qreal scale = Scaled(96) / 96.0;
    const qreal ratio = devicePixelRatioF();
    CollateImg = copiesPicture(true, scale, ratio);
    NonCollateImg = copiesPicture(false, scale, ratio);
    // Pictures are appended in mode order, so a row of PrintModeCB is also an index into
    // PrintModeIL. value() gives a null image past the end, and the delegate then draws no
    // picture.
    for (int mode = pmDefault; mode <= pmScale; ++mode)
        PrintModeIL << printModePicture(mode, scale, ratio);
    auto *grid = new QGridLayout(this);

    // Printer.
    auto *printerGB = new QGroupBox(this);
    auto *printerBox = new QGridLayout(printerGB);
    Label12 = named(new QLabel(lvxGet(201), printerGB), "Label12");
    NameL = named(new QLabel(lvxGet(212), printerGB), "NameL");
    PrintersCB = named(new QComboBox(printerGB), "PrintersCB");
    // Printer rows are 16 high with the text at 24, centred vertically. Every row shows the same
    // printer image, scaled up only when the layout factor is above 1.
    PrintersCB->setItemDelegate(new TPictureItemDelegate(
        Scaled(16), Scaled(24), -1,
        [scale](int) {
            const QImage icon = lvxResources()->PreviewButtonImages()->Image(2);
            return scale > 1 ? icon.scaled(icon.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : icon;
        },
        PrintersCB));
    PropButton = named(new QPushButton(lvxGet(209), printerGB), "PropButton");
    WhereL = named(new QLabel(lvxGet(208), printerGB), "WhereL");
    WhereL1 = named(new QLabel(printerGB), "WhereL1");
    FileCB = named(new QCheckBox(lvxGet(210), printerGB), "FileCB");
    printerBox->addWidget(Label12, 0, 0, 1, 3);
    printerBox->addWidget(NameL, 1, 0);
    printerBox->addWidget(PrintersCB, 1, 1);
    printerBox->addWidget(PropButton, 1, 2);
    printerBox->addWidget(WhereL, 2, 0);
    printerBox->addWidget(WhereL1, 2, 1);
    printerBox->addWidget(FileCB, 2, 2);
    grid->addWidget(printerGB, 0, 0, 1, 2);

    // Pages.
    auto *pagesGB = new QGroupBox(this);
    auto *pagesBox = new QGridLayout(pagesGB);
    Label1 = named(new QLabel(lvxGet(202), pagesGB), "Label1");
    AllRB = named(new QRadioButton(lvxGet(3), pagesGB), "AllRB");
    CurPageRB = named(new QRadioButton(lvxGet(4), pagesGB), "CurPageRB");
    PageNumbersRB = named(new QRadioButton(lvxGet(5), pagesGB), "PageNumbersRB");
    PageNumbersE = named(new QLineEdit(pagesGB), "PageNumbersE");
    DescrL = named(new QLabel(lvxGet(9), pagesGB), "DescrL");
    DescrL->setWordWrap(true);
    AllRB->setChecked(true);
    pagesBox->addWidget(Label1, 0, 0, 1, 2);
    pagesBox->addWidget(AllRB, 1, 0, 1, 2);
    pagesBox->addWidget(CurPageRB, 2, 0, 1, 2);
    pagesBox->addWidget(PageNumbersRB, 3, 0);
    pagesBox->addWidget(PageNumbersE, 3, 1);
    pagesBox->addWidget(DescrL, 4, 0, 1, 2);
    grid->addWidget(pagesGB, 1, 0);

    // Copies.
    auto *copiesGB = new QGroupBox(this);
    auto *copiesBox = new QGridLayout(copiesGB);
    Label2 = named(new QLabel(lvxGet(205), copiesGB), "Label2");
    CopiesL = named(new QLabel(lvxGet(203), copiesGB), "CopiesL");
    CopiesE = named(new QSpinBox(copiesGB), "CopiesE");
    CopiesE->setRange(1, 1000);
    CopiesE->setValue(1);
    CollateCB = named(new QCheckBox(lvxGet(204), copiesGB), "CollateCB");
    CollateCB->setChecked(true);
    CopiesPB = named(new QLabel(copiesGB), "CopiesPB");
    CopiesPB->setMinimumSize(CollateImg.deviceIndependentSize().toSize());
    copiesBox->addWidget(Label2, 0, 0, 1, 2);
    copiesBox->addWidget(CopiesL, 1, 0);
    copiesBox->addWidget(CopiesE, 1, 1);
    copiesBox->addWidget(CopiesPB, 2, 0);
    copiesBox->addWidget(CollateCB, 2, 1);
    grid->addWidget(copiesGB, 1, 1);

    // Other options.
    OtherGB = named(new QGroupBox(lvxGet(207), this), "OtherGB");
    auto *otherBox = new QGridLayout(OtherGB);
    PrintL = named(new QLabel(lvxGet(206), OtherGB), "PrintL");
    OrderL = named(new QLabel(lvxGet(211), OtherGB), "OrderL");
    DuplexL = named(new QLabel(lvxGet(216), OtherGB), "DuplexL");
    PrintPagesCB = named(new QComboBox(OtherGB), "PrintPagesCB");
    // Row order matters: done casts this index to TlvxPrintPages.
    PrintPagesCB->addItems({res("ppAll"), res("ppOdd"), res("ppEven")});
    OrderCB = named(new QComboBox(OtherGB), "OrderCB");
    // Row 1 is read back as reverse order.
    OrderCB->addItems({res("poDirect"), res("poReverse")});
    DuplexCB = named(new QComboBox(OtherGB), "DuplexCB");
    // The index is cast to TlvxDuplexMode in done and set from ADuplexMode in FormShow, so the
    // rows follow that enum.
    DuplexCB->addItems({res("dupDefault"), res("dupVert"), res("dupHorz"), res("dupSimpl")});
    otherBox->addWidget(PrintL, 0, 0);
    otherBox->addWidget(PrintPagesCB, 0, 1);
    otherBox->addWidget(OrderL, 1, 0);
    otherBox->addWidget(OrderCB, 1, 1);
    otherBox->addWidget(DuplexL, 2, 0);
    otherBox->addWidget(DuplexCB, 2, 1);
    grid->addWidget(OtherGB, 2, 0);

    // Print mode.
    ScaleGB = named(new QGroupBox(lvxGet(213), this), "ScaleGB");
    auto *scaleBox = new QGridLayout(ScaleGB);
    PrintModeCB = named(new QComboBox(ScaleGB), "PrintModeCB");
    // Rows follow the print modes: the index is compared with pmDefault and cast to TlvxPrintMode.
    PrintModeCB->addItems({res("pmDefault"), res("pmSplit"), res("pmJoin"), res("pmScale")});
    PrintModeCB->setItemDelegate(new TPictureItemDelegate(
        Scaled(34), Scaled(74), Scaled(10), [this](int Row) { return PrintModeIL.value(Row); }, PrintModeCB));
    PagSizeL = named(new QLabel(lvxGet(214), ScaleGB), "PagSizeL");
    PagPageSizeCB = named(new QComboBox(ScaleGB), "PagPageSizeCB");
    scaleBox->addWidget(PrintModeCB, 0, 0, 1, 2);
    scaleBox->addWidget(PagSizeL, 1, 0);
    scaleBox->addWidget(PagPageSizeCB, 1, 1);
    grid->addWidget(ScaleGB, 2, 1);

    auto *buttons = new QHBoxLayout;
    OkB = named(new QPushButton(lvxGet(1), this), "OkB");
    CancelB = named(new QPushButton(lvxGet(2), this), "CancelB");
    OkB->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OkB);
    buttons->addWidget(CancelB);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    connect(PropButton, &QPushButton::clicked, this, GuardSlot([this] { PropButtonClick(); }));
    connect(PrintersCB, &QComboBox::activated, this, GuardSlot([this] { PrintersCBClick(); }));
    connect(PrintModeCB, &QComboBox::activated, this, GuardSlot([this] { PrintModeCBClick(); }));
    // Typing page numbers selects their radio button. Clicking that button focuses the edit only
    // while the dialog is visible.
    connect(PageNumbersE, &QLineEdit::textEdited, this, GuardSlot([this] { PageNumbersRB->setChecked(true); }));
    connect(PageNumbersRB, &QRadioButton::clicked, this, GuardSlot([this] {
        if (isVisible())
            PageNumbersE->setFocus();
    }));
    connect(CollateCB, &QCheckBox::toggled, this, GuardSlot([this] { PaintCopies(); }));

    // A queue added since the last print is offered too.
    TlvxPrinters *printers = lvxInstalledPrinters();
    printers->Refresh();
    // The closed combo shows the printer picture too.
    const QIcon printerIcon(QPixmap::fromImage(lvxResources()->PreviewButtonImages()->Image(2)));
    PrintersCB->setIconSize(QSize(Scaled(16), Scaled(16)));
    for (const QString &name : printers->Printers())
        PrintersCB->addItem(printerIcon, name);
    // PrintersCBClick fills the port label and the paper list for this printer. At this point the
    // paper combo is still empty, so no previous paper is carried over.
    PrintersCB->setCurrentIndex(printers->PrinterIndex());
    PrintersCBClick();
    // The printer selected before the dialog, restored in done on any result other than accept.
    OldIndex = printers->PrinterIndex();
    PaintCopies();
    // A fixed border: the form's size, grown for the screen's density and
    // for whatever the captions need.
    const int width = std::max(Scaled(557), minimumSizeHint().width());
    const int height = std::max({Scaled(333), sizeHint().height(), hasHeightForWidth() ? heightForWidth(width) : 0});
    setFixedSize(width, height);
}

void TlvxPrintDialog::keyPressEvent(QKeyEvent *Event)
{
    // F1 opens the dialog's help topic and is not passed on to the dialog.
    if (Event->key() == Qt::Key_F1) {
        lvxShowHelpTopic(this, lvxResources()->HelpPath(QStringLiteral("TlvxPrintDialog")));
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TlvxPrintDialog::showEvent(QShowEvent *Event)
{
    Guarded([&] {
        // m_shown limits loading the options and centring to the first show, so a later show keeps
        // the controls and position as they are. Centring runs after FormShow, once the frame
        // geometry is known.
        if (!m_shown) {
            m_shown = true;
            FormShow();
            if (const QScreen *screen = this->screen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
        QDialog::showEvent(Event);
    });
}

void TlvxPrintDialog::FormShow()
{
    // Without a report or print options, the constructor's defaults stay.
    TlvxPrintOptions *o = AReport ? AReport->PrintOptions() : nullptr;
    if (!o)
        return;
    CopiesE->setValue(o->Copies());
    CollateCB->setChecked(o->Collate());
    PageNumbersE->setText(o->PageNumbers());
    // Only a non-empty page list selects that radio button; otherwise All stays checked from the
    // constructor.
    if (!o->PageNumbers().isEmpty())
        PageNumbersRB->setChecked(true);
    PrintPagesCB->setCurrentIndex(o->PrintPages());
    OrderCB->setCurrentIndex(o->Reverse() ? 1 : 0);
    PrintModeCB->setCurrentIndex(o->PrintMode());
    // ADuplexMode was set by the caller before exec, and therefore before this first show.
    DuplexCB->setCurrentIndex(ADuplexMode);
    // Sets the paper combo's enabled state for the loaded mode before the stored sheet is applied.
    PrintModeCBClick();
    if (o->PrintMode() != pmDefault)
        if (TlvxCustomPrinter *p = lvxInstalledPrinters()->Printer()) {
            const int i = p->PaperIndex(o->PrintOnSheet());
            // Row 0 is the default entry, so only a real paper row (above 0) replaces it.
            if (i > 0)
                PagPageSizeCB->setCurrentIndex(i);
        }
}

void TlvxPrintDialog::PrintersCBClick()
{
    TlvxPrinters *printers = lvxInstalledPrinters();
    // The old printer's selected paper is kept as a paper number, so it can be found again after
    // the list is rebuilt for the new printer. A -1 number means nothing is carried over, and the
    // list falls back to row 0.
    int sheet = -1;
    if (PagPageSizeCB->currentIndex() > 0)
        if (TlvxCustomPrinter *old = printers->Printer())
            sheet = old->PaperNameToNumber(PagPageSizeCB->currentText());
    printers->SetPrinterIndex(PrintersCB->currentIndex());
    TlvxCustomPrinter *p = printers->Printer();
    WhereL1->setText(p ? p->Port() : QString());
    PagPageSizeCB->clear();
    PagPageSizeCB->addItem(res("pgDefault"));
    // The printer's first paper entry is replaced by the default entry, so each row keeps the same
    // position as in Papers(), and PaperIndex results are used directly as rows.
    if (p)
        PagPageSizeCB->addItems(p->Papers().mid(1));
    const int i = p && sheet != -1 ? p->PaperIndex(sheet) : -1;
    PagPageSizeCB->setCurrentIndex(i > 0 ? i : 0);
}

void TlvxPrintDialog::PrintModeCBClick()
{
    // The default mode resets the paper to the default entry and disables the paper list. Other
    // modes enable it and preselect A4 when the list is still on default and the printer has A4.
    if (PrintModeCB->currentIndex() == pmDefault) {
        PagPageSizeCB->setCurrentIndex(0);
        PagPageSizeCB->setEnabled(false);
        return;
    }
    PagPageSizeCB->setEnabled(true);
    if (PagPageSizeCB->currentIndex() == 0)
        if (TlvxCustomPrinter *p = lvxInstalledPrinters()->Printer()) {
            const int i = p->PaperIndex(DMPAPER_A4);
            if (i > 0)
                PagPageSizeCB->setCurrentIndex(i);
        }
}

void TlvxPrintDialog::PropButtonClick()
{
    TlvxCustomPrinter *p = lvxInstalledPrinters()->Printer();
    if (!p)
        return;
    // After the printer's properties dialog, a simplex, vertical or horizontal duplex setting is
    // copied to ADuplexMode and the combo. Any other value leaves both unchanged.
    p->PropertiesDlg();
    TlvxDuplexMode mode = dmNone;
    switch (p->Duplex()) {
    case DMDUP_SIMPLEX: mode = dmSimplex; break;
    case DMDUP_VERTICAL: mode = dmVertical; break;
    case DMDUP_HORIZONTAL: mode = dmHorizontal; break;
    default: break;
    }
    if (mode != dmNone) {
        ADuplexMode = mode;
        DuplexCB->setCurrentIndex(mode);
    }
}

void TlvxPrintDialog::done(int Result)
{
    Guarded([&] {
        TlvxPrinters *printers = lvxInstalledPrinters();
        if (Result == QDialog::Accepted) {
            if (TlvxCustomPrinter *p = printers->Printer()) {
                // The file name is cleared first, so printing without FileCB never keeps a file
                // from an earlier run.
                p->SetFileName(QString());
                if (FileCB->isChecked()) {
                    const QString filter = FilterToQt(lvxGet(510)).join(QStringLiteral(";;"));
                    const QString name = QFileDialog::getSaveFileName(this, lvxGet(507), FileDialogFolder(), filter);
                    RememberFileDialogFolder(name);
                    // Cancelling the file dialog turns an accept into a reject. The name keeps its
                    // folder but its extension becomes .prn, e.g. /tmp/out.txt becomes
                    // /tmp/out.prn.
                    if (name.isEmpty())
                        Result = QDialog::Rejected;
                    else
                        p->SetFileName(QFileInfo(name).path() + u'/' + QFileInfo(name).completeBaseName() +
                                       QStringLiteral(".prn"));
                }
            }
        }
        // Every non-accepted close, including a cancelled file choice, puts back the printer that
        // was current before the dialog.
        if (Result != QDialog::Accepted)
            printers->SetPrinterIndex(OldIndex);
        TlvxPrintOptions *o = AReport ? AReport->PrintOptions() : nullptr;
        if (Result == QDialog::Accepted && o) {
            o->SetCopies(CopiesE->value() > 0 ? CopiesE->value() : 1);
            o->SetCollate(CollateCB->isChecked());
            if (AllRB->isChecked())
                o->SetPageNumbers(QString());
            else if (CurPageRB->isChecked()) {
                TlvxCustomPreviewPages *pages = AReport->PreviewPages();
                // The current page is stored as a page-number string, "0" when the report has no
                // preview pages.
                o->SetPageNumbers(QString::number(pages ? pages->CurPreviewPage() : 0));
            } else
                o->SetPageNumbers(PageNumbersE->text());
            o->SetPrintPages(TlvxPrintPages(PrintPagesCB->currentIndex()));
            ADuplexMode = TlvxDuplexMode(DuplexCB->currentIndex());
            o->SetReverse(OrderCB->currentIndex() == 1);
            o->SetPrintMode(TlvxPrintMode(PrintModeCB->currentIndex()));
            TlvxCustomPrinter *p = printers->Printer();
            // The sheet is looked up by the selected paper name on the current printer, or is
            // DMPAPER_USER when there is no printer.
            o->SetPrintOnSheet(p ? p->PaperNameToNumber(PagPageSizeCB->currentText()) : DMPAPER_USER);
        }
        QDialog::done(Result);
    });
}

bool lvxExecutePrintDialog(TlvxComponent *Report, TlvxDuplexMode &Duplex)
{
    // Runs modally with the active window as parent. Duplex is both an input and an output, and it
    // is changed only when the dialog is accepted.
    TlvxPrintDialog dialog(QApplication::activeWindow());
    dialog.AReport = Report;
    dialog.ADuplexMode = Duplex;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Duplex = dialog.ADuplexMode;
    return true;
}
