#pragma once
// Line and picture views.
#include "report/model/lvxView.h"

// ---------------------------------------------------------------------------
// Line and picture views, hyperlinks
// ---------------------------------------------------------------------------

class TPicture;
class TGraphic;
struct TRect;

// A horizontal, vertical or diagonal line with optional arrow heads; its
// colour, width and style are those of its frame. Color (the view's fill
// colour) becomes the brush of a diagonal line.
class TlvxCustomLineView : public TlvxStretcheable {
    QUIRAMOR_CLASS(TlvxCustomLineView, TlvxStretcheable)
public:
    explicit TlvxCustomLineView(TComponent *AOwner = nullptr);
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    TMetafile *GetVectorGraphic(bool DrawFill = false) override;
    // Hit tests in page pixels: diagonal lines by their distance.
    bool IsContain(long double X, long double Y) const override;
    bool IsInRect(const TlvxRect &R) const override;

    // The wings of an arrow head whose tip is (xt, yt) on the line coming
    // from (xs, ys), device pixels (before rounding).
    static void ArrowWings(long double xt, long double yt, long double xs, long double ys, long double Length,
                           long double HalfWidth, long double &X1, long double &Y1, long double &X2,
                           long double &Y2);

    bool Diagonal() const { return m_diagonal; }
    void SetDiagonal(bool Value) { m_diagonal = Value; }
    bool ArrowEnd() const { return m_arrowEnd; }
    void SetArrowEnd(bool Value) { m_arrowEnd = Value; }
    bool ArrowStart() const { return m_arrowStart; }
    void SetArrowStart(bool Value) { m_arrowStart = Value; }
    int ArrowLength() const { return m_arrowLength; }
    void SetArrowLength(int Value) { m_arrowLength = Value; }
    bool ArrowSolid() const { return m_arrowSolid; }
    void SetArrowSolid(bool Value) { m_arrowSolid = Value; }
    int ArrowWidth() const { return m_arrowWidth; }
    void SetArrowWidth(int Value) { m_arrowWidth = Value; }

protected:
    void DesignCreated(int Flags) override;

private:
    static void Publish(TPublisher<TlvxCustomLineView> &P);
    void DrawArrow(int xt, int yt, int xs, int ys);

    bool m_diagonal = false;
    bool m_arrowEnd = false, m_arrowStart = false;
    int m_arrowLength = 20;
    bool m_arrowSolid = false;
    int m_arrowWidth = 5;
};

class TlvxLineView : public TlvxCustomLineView {
    QUIRAMOR_CLASS(TlvxLineView, TlvxCustomLineView)
public:
    explicit TlvxLineView(TComponent *AOwner = nullptr) : TlvxCustomLineView(AOwner) {}
    QString GetDescription() const override;

private:
    static void Publish(TPublisher<TlvxLineView> &P);
};

// A picture from the template, from a file named by FileLink (which may
// hold expressions) or from a blob field, scaled into the view's rectangle.
class TlvxPictureView : public TlvxView {
    QUIRAMOR_CLASS(TlvxPictureView, TlvxView)
public:
    explicit TlvxPictureView(TComponent *AOwner = nullptr);
    ~TlvxPictureView() override;
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;
    void GetData() override;
    QString Diff(TlvxComponent *AComponent) override;
    bool IsEMFExportable() override;
    QString GetDescription() const override;

    // Reads a picture of the kind its signature names; E_INVALIDARG with an
    // empty picture for data of no known kind or data that does not decode.
    quint32 LoadPictureFromStream(TStream *s, bool ResetStreamPos = true);

    TPicture *Picture() const { return m_picture.get(); }
    void SetPicture(TPicture *Value);
    const QString &FileLink() const { return m_fileLink; }
    void SetFileLink(const QString &Value) { m_fileLink = Value; }
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool Value);
    bool Center() const { return m_center; }
    void SetCenter(bool Value) { m_center = Value; }
    bool KeepAspectRatio() const { return m_keepAspectRatio; }
    void SetKeepAspectRatio(bool Value) { m_keepAspectRatio = Value; }
    bool Stretched() const { return m_stretched; }
    void SetStretched(bool Value) { m_stretched = Value; }
    bool HightQuality() const { return m_hightQuality; }
    void SetHightQuality(bool Value) { m_hightQuality = Value; }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool Value) { m_transparent = Value; }
    TColor TransparentColor() const { return m_transparentColor; }
    void SetTransparentColor(TColor Value) { m_transparentColor = Value; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int Value) { m_imageIndex = Value; }
    bool IsImageIndexStored() const { return m_isImageIndexStored; }
    void SetIsImageIndexStored(bool Value) { m_isImageIndexStored = Value; }
    bool IsPictureStored() const { return m_isPictureStored; }
    void SetIsPictureStored(bool Value) { m_isPictureStored = Value; }
    // The picture changed since the view was last written into prepared pages.
    bool PictureChanged() const { return m_pictureChanged; }
    // A run marks every picture changed, so its first output is written whole.
    void SetPictureChanged(bool Value) { m_pictureChanged = Value; }

private:
    static void Publish(TPublisher<TlvxPictureView> &P);
    void PictureChangedNotify();
    TRect PictureRect(const TRect &Device, int PictureWidth, int PictureHeight) const;

    std::unique_ptr<TPicture> m_picture;
    QString m_fileLink;
    bool m_autoSize = false;
    bool m_center = false;
    bool m_keepAspectRatio = true;
    bool m_stretched = true;
    bool m_hightQuality = false;
    bool m_transparent = false;
    TColor m_transparentColor = clWhite;
    int m_imageIndex = 0;
    bool m_isImageIndexStored = false;
    bool m_isPictureStored = true;
    bool m_pictureChanged = false;
};
