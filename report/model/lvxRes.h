#pragma once
// The process-wide string table of the report engine: every user-visible
// text is looked up by key ("mbError") or number ("8000"). A missing key is
// shown as itself, and a leading "!" is never shown.
#include "report/model/lvxUnicodeUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Colors.h"
#include <QImage>
#include <QList>
#include <QStringList>
#include <memory>

class TStream;
class TObject;
class TBitmap;
class QAbstractButton;

// A data resource the program does not carry.
QUIRAMOR_EXCEPTION(EResNotFound, Exception)

// Equal-sized images addressed by index, as tool bars and object lists use
// them. An index outside the list gives a null image and draws nothing, so a
// button whose picture is missing stays blank instead of failing.
class TlvxImageList {
public:
    TlvxImageList(int Width, int Height) : m_width(Width), m_height(Height) {}
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }
    // Adds Image (cut or padded to the list's size) with every pixel of
    // MaskColor transparent; returns its index.
    int AddMasked(const QImage &Image, TColor MaskColor);
    QImage Image(int Index) const;
    void Draw(QImage &Target, int X, int Y, int Index) const;
    void Clear() { m_images.clear(); }

private:
    int m_width, m_height;
    QList<QImage> m_images;
};

class TlvxResources {
public:
    TlvxResources();
    ~TlvxResources();
    TlvxResources(const TlvxResources &) = delete;
    TlvxResources &operator=(const TlvxResources &) = delete;

    QString Get(const QString &StrName) const;
    void Add(const QString &Ref, const QString &Str) { AddW(Ref, Str); }
    void AddW(const QString &Ref, const QString &Str);
    // Lines "key=text"; lines without a key or a text are skipped.
    void AddStrings(const QString &Str);
    // A table in the XML form, given as UTF-8 bytes.
    void AddXML(const QByteArray &Str);
    // Nothing for a missing file.
    void LoadFromFile(const QString &FileName);
    // Root "Resources" with "StrRes" children (Name, Text); a root without a
    // numeric "CodePage" raises EConvertError.
    void LoadFromStream(TStream *Stream);
    void Clear();
    // Hands the script compiler its messages from the table.
    void UpdateFSResources();
    // The help file at the topic of the sender's class.
    void Help(const TObject *Sender) const;
    // The help path Help would open (program folder + help file + topic).
    QString HelpPath(const QString &SenderClassName) const;

    // Language files ("*.lvc") beside the program, as "Portugues".
    const QStringList &Languages() const { return m_languages; }
    const QString &HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString &Value) { m_helpFile = Value; }

    // An empty image list fills itself from the program's packed button
    // strip; only the preview's strip exists, so the other lists raise
    // EResNotFound until a strip is set.
    TlvxImageList *DisabledButtonImages();
    TlvxImageList *MainButtonImages();
    TlvxImageList *ObjectImages();
    TlvxImageList *PreviewButtonImages();
    TlvxImageList *WizardImages();
    // Cut a strip into cells (row by row, whole cells only), each added with
    // its bottom-left colour transparent; Clear empties the list first.
    // SetButtonImages also fills the disabled list with greyed twins.
    void SetButtonImages(TBitmap *Images, bool Clear = false);
    void SetObjectImages(TBitmap *Images, bool Clear = false);
    void SetPreviewButtonImages(TBitmap *Images, bool Clear = false);
    void SetWizardImages(TBitmap *Images, bool Clear = false);
    // A 32 by 16 two-state glyph: olive ground, main image Index at (0, 1),
    // its disabled twin at (16, 1).
    QImage Glyph(int Index);
    // Gives Button the glyph: the left half when enabled, the right when not.
    void SetGlyph(QAbstractButton *Button, int Index);

private:
    enum ImageSet { isMain, isObject, isPreview, isWizard, isCount };
    TlvxImageList *images(ImageSet Set);

    int find(const QString &Key, bool &Found) const;

    struct Name {
        QString key;
        int index;
    };
    QList<Name> m_names; // sorted by key, any case
    TlvxWideStrings m_values;
    QStringList m_languages;
    QString m_helpFile;
    uint32_t m_codePage = 0;
    TlvxImageList m_disabledButtonImages{16, 16};
    TlvxImageList m_mainButtonImages{16, 16};
    TlvxImageList m_objectImages{16, 16};
    TlvxImageList m_previewButtonImages{16, 16};
    TlvxImageList m_wizardImages{32, 32};
};

// Cuts Strip into List's cells; Disabled, when given, receives greyed twins.
void lvxCutImageStrip(TlvxImageList *List, TlvxImageList *Disabled, const QImage &Strip);
// The greyed twin of an image: each pixel's mean level, thirded, plus 150.
QImage lvxGreyImage(const QImage &Image);

// The table, created on first use with the built-in Brazilian Portuguese
// texts of the engine and of the exports.
TlvxResources *lvxResources();
// Frees the table (the next lvxResources() makes a fresh one).
void lvxFreeResources();
// The text of a numeric key.
QString lvxGet(int Id);

// The bytes of the program's named data resource ("PreviewButtons": the
// preview's tool bar strip, gzip-framed); EResNotFound when there is none.
QByteArray lvxResourceData(const QString &Name);
// The picture of a named data resource (a gzip-framed bitmap).
QImage lvxResourceImage(const QString &Name);

// The built-in tables (lvxrcClass, lvxrcExports).
void lvxLoadEngineStrings(TlvxResources *Resources);
void lvxLoadExportStrings(TlvxResources *Resources);
