#include "script/vp_igraphicsrtti.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"

TvpRTTIModule *vpCreateGraphicsFunctions(TvpScript *AScript)
{
    return new TvpGraphicsFunctions(AScript);
}

namespace {
bool Is(const QString &Name, const char *What)
{
    return Name == QLatin1String(What);
}

int32_t ArgInt(TvpMethodHelper *C, int I)
{
    return C->GetVParam(I).ToInt32();
}

template <class T> T *Need(TvpMethodHelper *C, int I)
{
    return vpRequiredObjectAs<T>(C->GetVParam(I), C->Name());
}
} // namespace

TvpGraphicsFunctions::TvpGraphicsFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    auto call = [this](TObject *I, TClass C, const QString &N, TvpMethodHelper *H) { return CallMethod(I, C, N, H); };
    auto get = [this](TObject *I, TClass C, const QString &N) { return GetProp(I, C, N); };
    auto set = [this](TObject *I, TClass C, const QString &N, const Variant &V) { SetProp(I, C, N, V); };
    auto methods = [&](TvpClassVariable *c, std::initializer_list<const char *> decls) {
        for (const char *d : decls)
            c->AddMethod(QString::fromLatin1(d), call);
    };

    for (const TColorIdent &c : ColorIdents())
        s->AddConst(QString::fromLatin1(c.Name), QStringLiteral("Integer"), Variant(int32_t(c.Value)));

    s->AddEnumSet(QStringLiteral("TFontStyles"), QStringLiteral("fsBold, fsItalic, fsUnderline, fsStrikeout"));
    s->AddEnum(QStringLiteral("TFontPitch"), QStringLiteral("fpDefault, fpVariable, fpFixed"));
    s->AddEnum(QStringLiteral("TPenStyle"), QStringLiteral("psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame"));
    s->AddEnum(QStringLiteral("TPenMode"),
               QStringLiteral("pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, "
                              "pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor"));
    s->AddEnum(QStringLiteral("TBrushStyle"),
               QStringLiteral("bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross"));

    for (TClass cls : {TFont::StaticClass(), TPen::StaticClass(), TBrush::StaticClass()})
        if (TvpClassVariable *c = s->AddClass(cls, QStringLiteral("TPersistent")))
            c->AddConstructor(QStringLiteral("constructor Create"), call);
    if (TvpClassVariable *c = s->AddClass(TCanvas::StaticClass(), QStringLiteral("TPersistent"))) {
        c->AddConstructor(QStringLiteral("constructor Create"), call);
        methods(c, {"procedure Draw(X, Y: Integer; Graphic: TGraphic)", "procedure Ellipse(X1, Y1, X2, Y2: Integer)",
                    "procedure LineTo(X, Y: Integer)", "procedure MoveTo(X, Y: Integer)",
                    "procedure Rectangle(X1, Y1, X2, Y2: Integer)", "procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)",
                    "procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)",
                    "function TextHeight(const Text: string): Integer", "procedure TextOut(X, Y: Integer; const Text: string)",
                    "function TextWidth(const Text: string): Integer"});
        c->AddIndexProperty(QStringLiteral("Pixels"), QStringLiteral("Integer, Integer"), QStringLiteral("TColor"), call);
    }
    if (TvpClassVariable *c = s->AddClass(TGraphic::StaticClass(), QStringLiteral("TPersistent"))) {
        c->AddConstructor(QStringLiteral("constructor Create"), call);
        methods(c, {"procedure LoadFromFile(const Filename: string)", "procedure SaveToFile(const Filename: string)"});
        c->AddProperty(QStringLiteral("Height"), QStringLiteral("Integer"), get, set);
        c->AddProperty(QStringLiteral("Width"), QStringLiteral("Integer"), get, set);
    }
    if (TvpClassVariable *c = s->AddClass(TPicture::StaticClass(), QStringLiteral("TPersistent"))) {
        methods(c, {"procedure LoadFromFile(const Filename: string)", "procedure SaveToFile(const Filename: string)"});
        c->AddProperty(QStringLiteral("Height"), QStringLiteral("Integer"), get);
        c->AddProperty(QStringLiteral("Width"), QStringLiteral("Integer"), get);
    }
    s->AddClass(TMetafile::StaticClass(), QStringLiteral("TGraphic"));
    if (TvpClassVariable *c = s->AddClass(TMetafileCanvas::StaticClass(), QStringLiteral("TCanvas")))
        c->AddConstructor(QStringLiteral("constructor Create(AMetafile: TMetafile; ReferenceDevice: Integer)"), call);
    if (TvpClassVariable *c = s->AddClass(TBitmap::StaticClass(), QStringLiteral("TGraphic")))
        c->AddProperty(QStringLiteral("Canvas"), QStringLiteral("TCanvas"), get);
}

Variant TvpGraphicsFunctions::CallMethod(TObject *Instance, TClass ClassType, const QString &N, TvpMethodHelper *C)
{
    Variant result = Variant(int32_t(0));
    if (ClassType == TFont::StaticClass() || ClassType == TPen::StaticClass() || ClassType == TBrush::StaticClass()) {
        if (Is(N, "CREATE"))
            result = vpObjectToVariant(C->ConstructedClass()->Create(nullptr));
    } else if (ClassType == TCanvas::StaticClass()) {
        if (Is(N, "CREATE"))
            return vpObjectToVariant(C->ConstructedClass()->Create(nullptr));
        auto *o = vpInstanceAs<TCanvas>(Instance, C->Name());
        if (Is(N, "DRAW"))
            o->Draw(ArgInt(C, 0), ArgInt(C, 1), Need<TGraphic>(C, 2));
        else if (Is(N, "ELLIPSE"))
            o->Ellipse(ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3));
        else if (Is(N, "LINETO"))
            o->LineTo(ArgInt(C, 0), ArgInt(C, 1));
        else if (Is(N, "MOVETO"))
            o->MoveTo(ArgInt(C, 0), ArgInt(C, 1));
        else if (Is(N, "RECTANGLE"))
            o->Rectangle(ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3));
        else if (Is(N, "ROUNDRECT"))
            o->RoundRect(ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3), ArgInt(C, 4), ArgInt(C, 5));
        else if (Is(N, "STRETCHDRAW"))
            o->StretchDraw(TRect{ArgInt(C, 0), ArgInt(C, 1), ArgInt(C, 2), ArgInt(C, 3)}, Need<TGraphic>(C, 4));
        else if (Is(N, "TEXTHEIGHT"))
            result = Variant(int32_t(o->TextHeight(C->GetVParam(0).ToString())));
        else if (Is(N, "TEXTOUT"))
            o->TextOut(ArgInt(C, 0), ArgInt(C, 1), C->GetVParam(2).ToString());
        else if (Is(N, "TEXTWIDTH"))
            result = Variant(int32_t(o->TextWidth(C->GetVParam(0).ToString())));
        else if (Is(N, "PIXELS.GET"))
            result = Variant(int32_t(o->Pixel(ArgInt(C, 0), ArgInt(C, 1))));
        else if (Is(N, "PIXELS.SET"))
            o->SetPixel(ArgInt(C, 0), ArgInt(C, 1), TColor(ArgInt(C, 2)));
    } else if (ClassType == TGraphic::StaticClass()) {
        // The class the script named makes itself (bitmap, metafile, JPEG...).
        if (Is(N, "CREATE"))
            return vpObjectToVariant(C->ConstructedClass()->Create(nullptr));
        auto *o = vpInstanceAs<TGraphic>(Instance, C->Name());
        if (Is(N, "LOADFROMFILE"))
            o->LoadFromFile(C->GetVParam(0).ToString());
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(C->GetVParam(0).ToString());
    } else if (ClassType == TPicture::StaticClass()) {
        auto *o = vpInstanceAs<TPicture>(Instance, C->Name());
        if (Is(N, "LOADFROMFILE"))
            o->LoadFromFile(C->GetVParam(0).ToString());
        else if (Is(N, "SAVETOFILE"))
            o->SaveToFile(C->GetVParam(0).ToString());
    } else if (ClassType == TMetafileCanvas::StaticClass()) {
        if (Is(N, "CREATE"))
            result = vpObjectToVariant(new TMetafileCanvas(Need<TMetafile>(C, 0), C->GetVParam(1).ToInt64()));
    }
    return result;
}

Variant TvpGraphicsFunctions::GetProp(TObject *Instance, TClass ClassType, const QString &N)
{
    if (ClassType == TGraphic::StaticClass()) {
        auto *o = Instance->As<TGraphic>();
        if (Is(N, "HEIGHT"))
            return Variant(int32_t(o->Height()));
        if (Is(N, "WIDTH"))
            return Variant(int32_t(o->Width()));
    } else if (ClassType == TPicture::StaticClass()) {
        auto *o = Instance->As<TPicture>();
        if (Is(N, "HEIGHT"))
            return Variant(int32_t(o->Height()));
        if (Is(N, "WIDTH"))
            return Variant(int32_t(o->Width()));
    } else if (ClassType == TBitmap::StaticClass()) {
        if (Is(N, "CANVAS"))
            return vpObjectToVariant(Instance->As<TBitmap>()->Canvas());
    }
    return Variant(int32_t(0));
}

void TvpGraphicsFunctions::SetProp(TObject *Instance, TClass ClassType, const QString &N, const Variant &Value)
{
    if (ClassType == TGraphic::StaticClass()) {
        auto *o = Instance->As<TGraphic>();
        if (Is(N, "HEIGHT"))
            o->SetHeight(Value.ToInt32());
        else if (Is(N, "WIDTH"))
            o->SetWidth(Value.ToInt32());
    }
}
