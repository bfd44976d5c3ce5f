/*
 * Registers the graphics types with a script: each colour identifier becomes an Integer constant,
 * the font, pen and brush enumerations become script enums, and each class binder lists the
 * members a script may call. Bound methods read their arguments through ArgInt and Need, and
 * convert results to Variant. TGraphic and TCanvas are bound before the classes that name them as
 * parents.
 */
#include "script/vp_igraphicsrtti.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "script/vp_ibind.h"

TvpRTTIModule *vpCreateGraphicsFunctions(TvpScript *AScript)
{
    return new TvpGraphicsFunctions(AScript);
}

namespace {
int32_t ArgInt(TvpMethodHelper *C, int I)
{
    return C->GetVParam(I).ToInt32();
}

template <class T> T *Need(TvpMethodHelper *C, int I)
{
    return vpRequiredObjectAs<T>(C->GetVParam(I), C->Name());
}

// The class the script named makes itself (bitmap, metafile, JPEG...).
Variant CreateNamed(TvpMethodHelper *C)
{
    return vpObjectToVariant(C->ConstructedClass()->Create(nullptr));
}
} // namespace

TvpGraphicsFunctions::TvpGraphicsFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    using C_ = TvpMethodHelper;

    // One Integer constant per entry of ColorIdents, named by its Latin-1 name, with the colour
    // value as its value.
    for (const TColorIdent &c : ColorIdents())
        s->AddConst(QString::fromLatin1(c.Name), QStringLiteral("Integer"), Variant(int32_t(c.Value)));

    // Declared as a set rather than an enum, so one value can hold several styles at once.
    s->AddEnumSet(QStringLiteral("TFontStyles"), QStringLiteral("fsBold, fsItalic, fsUnderline, fsStrikeout"));
    s->AddEnum(QStringLiteral("TFontPitch"), QStringLiteral("fpDefault, fpVariable, fpFixed"));
    s->AddEnum(QStringLiteral("TPenStyle"), QStringLiteral("psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame"));
    s->AddEnum(QStringLiteral("TPenMode"),
               QStringLiteral("pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, "
                              "pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor"));
    s->AddEnum(QStringLiteral("TBrushStyle"),
               QStringLiteral("bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross"));

    // Font, pen and brush have only a constructor here; CreateNamed makes whichever class the
    // script named.
    TvpClassBinder<TFont>(s, QStringLiteral("TPersistent")).Constructor("constructor Create", CreateNamed);
    TvpClassBinder<TPen>(s, QStringLiteral("TPersistent")).Constructor("constructor Create", CreateNamed);
    TvpClassBinder<TBrush>(s, QStringLiteral("TPersistent")).Constructor("constructor Create", CreateNamed);
    // Each coordinate argument is read in order from index 0. For Pixels, the two indexes are
    // arguments 0 and 1, and the setter receives the assigned colour as argument 2. For example,
    // Pixels[3, 4] := c sets the pixel at (3, 4) to TColor(c).
    TvpClassBinder<TCanvas>(s, QStringLiteral("TPersistent"))
        .Constructor("constructor Create", CreateNamed)
        .Method("procedure Draw(X, Y: Integer; Graphic: TGraphic)",
                [](TCanvas *o, C_ *C) { o->Draw(ArgInt(C, 0), ArgInt(C, 1), Need<TGraphic>(C, 2)); })
        .Method("procedure Ellipse(X1, Y1, X2, Y2: Integer)",
                [](TCanvas *o, C_ *C) { o->Ellipse(ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3)); })
        .Method("procedure LineTo(X, Y: Integer)", [](TCanvas *o, C_ *C) { o->LineTo(ArgInt(C, 0), ArgInt(C, 1)); })
        .Method("procedure MoveTo(X, Y: Integer)", [](TCanvas *o, C_ *C) { o->MoveTo(ArgInt(C, 0), ArgInt(C, 1)); })
        .Method("procedure Rectangle(X1, Y1, X2, Y2: Integer)",
                [](TCanvas *o, C_ *C) { o->Rectangle(ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3)); })
        .Method("procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)",
                [](TCanvas *o, C_ *C) {
                    o->RoundRect(ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3), ArgInt(C, 4), ArgInt(C, 5));
                })
        .Method("procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)",
                [](TCanvas *o, C_ *C) {
                    // The first four arguments become the TRect {X1, Y1, X2, Y2}, and the graphic
                    // is argument 4.
                    o->StretchDraw(TRect{ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3)}, Need<TGraphic>(C, 4));
                })
        .Method("function TextHeight(const Text: string): Integer",
                [](TCanvas *o, C_ *C) { return Variant(int32_t(o->TextHeight(C->GetVParam(0).ToString()))); })
        .Method("procedure TextOut(X, Y: Integer; const Text: string)",
                [](TCanvas *o, C_ *C) { o->TextOut(ArgInt(C, 0), ArgInt(C, 1), C->GetVParam(2).ToString()); })
        .Method("function TextWidth(const Text: string): Integer",
                [](TCanvas *o, C_ *C) { return Variant(int32_t(o->TextWidth(C->GetVParam(0).ToString()))); })
        .Indexed(
            "Pixels", "Integer, Integer", "TColor",
            [](TCanvas *o, C_ *C) { return Variant(int32_t(o->Pixel(ArgInt(C, 0), ArgInt(C, 1)))); },
            [](TCanvas *o, C_ *C) { o->SetPixel(ArgInt(C, 0), ArgInt(C, 1), TColor(ArgInt(C, 2))); });
    TvpClassBinder<TGraphic>(s, QStringLiteral("TPersistent"))
        .Constructor("constructor Create", CreateNamed)
        .Method("procedure LoadFromFile(const Filename: string)",
                [](TGraphic *o, C_ *C) { o->LoadFromFile(C->GetVParam(0).ToString()); })
        .Method("procedure SaveToFile(const Filename: string)",
                [](TGraphic *o, C_ *C) { o->SaveToFile(C->GetVParam(0).ToString()); })
        .Property(
            "Height", "Integer", [](TGraphic *o) { return Variant(int32_t(o->Height())); },
            [](TGraphic *o, const Variant &V) { o->SetHeight(V.ToInt32()); })
        .Property(
            "Width", "Integer", [](TGraphic *o) { return Variant(int32_t(o->Width())); },
            [](TGraphic *o, const Variant &V) { o->SetWidth(V.ToInt32()); });
    // No constructor is bound for TPicture, and Height and Width have getters only, so scripts can
    // read them but not assign them.
    TvpClassBinder<TPicture>(s, QStringLiteral("TPersistent"))
        .Method("procedure LoadFromFile(const Filename: string)",
                [](TPicture *o, C_ *C) { o->LoadFromFile(C->GetVParam(0).ToString()); })
        .Method("procedure SaveToFile(const Filename: string)",
                [](TPicture *o, C_ *C) { o->SaveToFile(C->GetVParam(0).ToString()); })
        .Property("Height", "Integer", [](TPicture *o) { return Variant(int32_t(o->Height())); })
        .Property("Width", "Integer", [](TPicture *o) { return Variant(int32_t(o->Width())); });
    // Added by its class alone, with no members of its own; a script sees TGraphic's members on
    // it.
    s->AddClass(TMetafile::StaticClass(), QStringLiteral("TGraphic"));
    TvpClassBinder<TMetafileCanvas>(s, QStringLiteral("TCanvas"))
        .Constructor("constructor Create(AMetafile: TMetafile; ReferenceDevice: Integer)", [](C_ *C) {
            // The metafile (argument 0) goes through Need, and ReferenceDevice is converted to 64
            // bits, although the script declares it as Integer.
            return vpObjectToVariant(new TMetafileCanvas(Need<TMetafile>(C, 0), C->GetVParam(1).ToInt64()));
        });
    // Canvas has a getter only, and it hands the script the bitmap's own canvas object.
    TvpClassBinder<TBitmap>(s, QStringLiteral("TGraphic"))
        .Property("Canvas", "TCanvas", [](TBitmap *o) { return vpObjectToVariant(o->Canvas()); });
}
