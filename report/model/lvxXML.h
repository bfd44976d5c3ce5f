#pragma once
// The report engine's own small XML model: templates, prepared reports,
// string tables and variables files are all read and written through it.
// An element keeps its attributes as one raw string that is only parsed
// when an attribute is asked for; large documents can park the children of
// "unloadable" elements on disk and bring them back on demand.
#include "platform/core/Exceptions.h"
#include <QList>
#include <QString>
#include <QByteArray>

class TStream;
class TFileStream;
class Variant;

QUIRAMOR_EXCEPTION(TlvxInvalidXMLException, Exception)

class TlvxXMLDocument;
class TlvxXMLReader;
class TlvxXMLWriter;

class TlvxXMLItem {
public:
    TlvxXMLItem();
    ~TlvxXMLItem();
    TlvxXMLItem(const TlvxXMLItem &) = delete;
    TlvxXMLItem &operator=(const TlvxXMLItem &) = delete;
    // Elements come from a pool of their own (see lvxXML.cpp).
    static void *operator new(size_t size);
    static void operator delete(void *p, size_t size) noexcept;

    // Destroys all children; an unloadable element becomes unloaded.
    void Clear();
    TlvxXMLItem *Add();
    TlvxXMLItem *Add(const QString &name);
    // Appends an existing element, taking it out of its former parent.
    void AddItem(TlvxXMLItem *item);
    void InsertItem(int index, TlvxXMLItem *item);
    // Index of the first child with that name (case-insensitive), or -1.
    int Find(const QString &name) const;
    // That child, appended when there is none.
    TlvxXMLItem *FindItem(const QString &name);
    int IndexOf(const TlvxXMLItem *item) const;
    TlvxXMLItem *Root();

    int Count() const { return m_children ? int(m_children->count) : 0; }
    // Changes whenever a child is added, moved, removed or renamed. A value
    // other than 0 is never handed out twice; 0 means that no child was
    // added since the element was made or cleared. An index of the children
    // made at one generation holds while the generation lasts.
    quint64 Generation() const { return m_children ? m_children->generation : 0; }
    // Raises EListError for a bad index.
    TlvxXMLItem *Items(int index) const;
    TlvxXMLItem *operator[](int index) const { return Items(index); }

    // One attribute inside Text (case-insensitive names).
    QString Prop(const QString &name) const;
    void SetProp(const QString &name, const QString &value);
    bool PropExists(const QString &name) const;
    void DeleteProp(const QString &name);

    qint64 Offset() const { return m_rare ? m_rare->offset : 0; }
    void SetOffset(qint64 value) { rare().offset = value; }
    void *Data() const { return m_rare ? m_rare->data : nullptr; }
    void SetData(void *value) { rare().data = value; }
    // Only an unloadable element is ever unloaded.
    bool Loaded() const { return !m_rare || m_rare->loaded; }
    bool Modified() const { return m_rare && m_rare->modified; }
    void SetModified(bool value)
    {
        if (value || m_rare)
            rare().modified = value;
    }
    const QString &Name() const { return m_name; }
    void SetName(const QString &value)
    {
        m_name = value;
        if (m_parent)
            m_parent->childrenChanged();
        touch();
    }
    TlvxXMLItem *Parent() const { return m_parent; }
    const QString &Text() const { return m_text; }
    void SetText(const QString &value)
    {
        m_text = value;
        touch();
    }
    bool Unloadable() const { return m_rare && m_rare->unloadable; }
    void SetUnloadable(bool value)
    {
        if (value || m_rare)
            rare().unloadable = value;
    }
    const QString &Value() const;
    void SetValue(const QString &value)
    {
        rare().value = value;
        touch();
    }

private:
    friend class TlvxXMLReader;
    friend class TlvxXMLWriter;
    friend class TlvxXMLDocument;

    // What few elements use (values, and the parking of unloadable ones): a
    // prepared report holds one element per output object for as long as the
    // report lives, so each one keeps only its name, text and links.
    struct Rare {
        qint64 offset = 0;
        void *data = nullptr;
        QString value;
        bool loaded = true;
        bool modified = false;
        bool unloadable = false;
        // The parked children live in the document's own temporary file
        // rather than in the stream the document was partially loaded from.
        bool inTempFile = false;
        // The children parked at offset are the ones held now: unloading
        // again need not write them out anew.
        bool stored = false;
    };
    Rare &rare();
    // The children's count and room head the array of their pointers.
    struct alignas(sizeof(void *)) Children {
        quint32 count;
        quint32 capacity;
        quint64 generation;
        TlvxXMLItem **items() { return reinterpret_cast<TlvxXMLItem **>(this + 1); }
    };
    TlvxXMLItem **kids() const { return m_children ? m_children->items() : nullptr; }

    // Position of the attribute's name in Text, or -1.
    int findProp(const QString &name) const;
    void detach();
    void appendChild(TlvxXMLItem *item);
    void childrenChanged();
    void removeChild(int index);
    // This element and every one above it differ from their parked copies.
    void touch()
    {
        for (TlvxXMLItem *i = this; i; i = i->m_parent)
            if (i->m_rare)
                i->m_rare->stored = false;
    }

    QString m_name;
    QString m_text;
    TlvxXMLItem *m_parent = nullptr;
    Children *m_children = nullptr;
    Rare *m_rare = nullptr;
};

class TlvxXMLDocument {
public:
    TlvxXMLDocument();
    ~TlvxXMLDocument();
    TlvxXMLDocument(const TlvxXMLDocument &) = delete;
    TlvxXMLDocument &operator=(const TlvxXMLDocument &) = delete;

    void Clear();
    // With allowPartialLoading the document takes ownership of stream (it
    // must be heap-allocated and is freed by the document, also when the
    // load fails); without it the caller keeps the stream.
    void LoadFromStream(TStream *stream, bool allowPartialLoading = false);
    void SaveToStream(TStream *stream);
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName);
    void LoadItem(TlvxXMLItem *item);
    void UnloadItem(TlvxXMLItem *item);

    bool AutoIndent() const { return m_autoIndent; }
    void SetAutoIndent(bool value) { m_autoIndent = value; }
    TlvxXMLItem *Root() const { return m_root; }
    const QString &TempDir() const { return m_tempDir; }
    void SetTempDir(const QString &value) { m_tempDir = value; }
    bool OldVersion() const { return m_oldVersion; }

private:
    void CreateTempFile();
    void DeleteTempFile();

    bool m_autoIndent = false;
    TlvxXMLItem *m_root;
    QString m_tempDir;
    QString m_tempFileName;
    bool m_tempFileIsOwn = false;
    TStream *m_sourceStream = nullptr; // the source of a partial load, owned
    TFileStream *m_tempStream = nullptr; // the document's own temporary file
    bool m_oldVersion = false;
};

class TlvxXMLReader {
public:
    explicit TlvxXMLReader(TStream *stream);
    ~TlvxXMLReader();
    TlvxXMLReader(const TlvxXMLReader &) = delete;
    TlvxXMLReader &operator=(const TlvxXMLReader &) = delete;

    void ReadHeader();
    void ReadRootItem(TlvxXMLItem *item, bool readChildren = true);
    [[noreturn]] void RaiseException();

    qint64 Position() const { return m_position; }
    void SetPosition(qint64 value);
    qint64 Size() const { return m_size; }
    bool OldFormat() const { return m_oldFormat; }
    void SetOldFormat(bool value) { m_oldFormat = value; }

private:
    enum class ReadResult { Element, EndTag, EndOfData };
    void ReadBuffer();
    bool nextByte(char &c);
    // One tag; false at the end of the data before any tag.
    bool readTag(QByteArray &tag);
    void ReadItem(QString &name, QString &text);
    ReadResult readElement(TlvxXMLItem *item, bool readChildren, QString &endTag, int depth);

    QByteArray m_buffer;
    QByteArray m_tag;
    int m_bufPos = 0;
    int m_bufEnd = 0;
    qint64 m_position = 0;
    qint64 m_size = 0;
    TStream *m_stream;
    bool m_oldFormat = false;
};

class TlvxXMLWriter {
public:
    explicit TlvxXMLWriter(TStream *stream);
    ~TlvxXMLWriter();
    TlvxXMLWriter(const TlvxXMLWriter &) = delete;
    TlvxXMLWriter &operator=(const TlvxXMLWriter &) = delete;

    void WriteHeader();
    void WriteRootItem(TlvxXMLItem *rootItem);

    bool AutoIndent() const { return m_autoIndent; }
    void SetAutoIndent(bool value) { m_autoIndent = value; }
    // Where unloaded elements are read back from while writing.
    TStream *TempStream() const { return m_tempStream; }
    void SetTempStream(TStream *value) { m_tempStream = value; }
    TStream *SourceStream() const { return m_sourceStream; }
    void SetSourceStream(TStream *value) { m_sourceStream = value; }

private:
    void WriteLn(const QByteArray &text);
    // Ends the line just appended to the buffer.
    void endLine();
    void FlushBuffer();
    void WriteItem(TlvxXMLItem *item, int level);

    bool m_autoIndent = false;
    QByteArray m_buffer;
    TStream *m_stream;
    qint64 m_writePos; // reading parked elements back may move a shared stream
    TStream *m_tempStream = nullptr;
    TStream *m_sourceStream = nullptr;
};

// True when writing the element and its children into a document and
// reading that back gives the same names, texts and structure (the text
// form passes characters through UTF-8 and reads attributes in its own
// form only).
bool lvxXMLItemKept(const TlvxXMLItem *item);

QString lvxXMLEscape(const QString &text);
// The same escaping appended to out, for texts built piece by piece.
void lvxXMLEscapeTo(QString &out, QStringView text);
// Raises EConvertError for a numeric reference whose digits are no number.
QString lvxXMLUnescape(const QString &text);
// A variant as attribute text: Booleans "1"/"0", integers in decimal,
// floats and dates in the process's format, texts escaped; other kinds empty.
QString lvxValueToXML(const Variant &value);
