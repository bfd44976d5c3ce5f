/*
 * Registers the test classes and fills their property tables, naming each published property with
 * its getter and setter so the model can read and write it by name.
 */
#include "ModelFixtures.h"

QUIRAMOR_IMPLEMENT_CLASS(TTestFont)
QUIRAMOR_IMPLEMENT_CLASS(TTestReport)
QUIRAMOR_IMPLEMENT_CLASS(TTestView)
QUIRAMOR_IMPLEMENT_CLASS(TTestItem)

namespace {
const TEnumInfo &alignInfo()
{
    // Listed in the same order as TTestAlign's values taNone, taLeft, taRight.
    static const TEnumInfo info(QStringLiteral("TTestAlign"), {"taNone", "taLeft", "taRight"});
    return info;
}
} // namespace

void TTestFont::Publish(TPublisher<TTestFont> &P)
{
    P.String("Name", &TTestFont::FontName, &TTestFont::FontName);
    // The default matches the field's initial value of 10.
    P.Integer("Size", &TTestFont::Size, &TTestFont::Size).Default(10);
}

void TTestReport::Publish(TPublisher<TTestReport> &P)
{
    P.String("Title", &TTestReport::Title, &TTestReport::Title);
}

TTestView::TTestView(TComponent *AOwner) : TlvxReportComponent(AOwner), Font(new TTestFont) {}

TTestView::~TTestView()
{
    delete Font;
}

void TTestView::Publish(TPublisher<TTestView> &P)
{
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight);
    // Position and size come from the base class's own accessors; Visible defaults to true.
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
    P.String("Caption", &TTestView::Caption, &TTestView::Caption);
    P.Enum("Align", alignInfo(), &TTestView::Align, &TTestView::Align).Default(taNone);
    // Font is published as a nested object, not a reference; the view owns it.
    P.Object("Font", &TTestView::Font);
    // Link is stored as a reference to another component.
    P.Reference("Link", &TTestView::Link, &TTestView::Link);
}

void TTestItem::Publish(TPublisher<TTestItem> &P)
{
    P.String("Caption", &TTestItem::Caption, &TTestItem::Caption);
}
