#pragma once
// The script engine's own small XML model: an element is a name, one raw
// attribute string and an ordered list of children. It holds the language
// grammars and the intermediate program of every compilation. Elements and
// documents are framework objects so that scripts can hold them.
#include "platform/core/Object.h"
#include <QString>
#include <QByteArray>
#include <QList>

class QIODevice;

class TvpXMLItem : public TObject {
    QUIRAMOR_CLASS(TvpXMLItem, TObject)
public:
    TvpXMLItem() = default;
    ~TvpXMLItem() override;
    TvpXMLItem(const TvpXMLItem &) = delete;
    TvpXMLItem &operator=(const TvpXMLItem &) = delete;

    void Clear();
    TvpXMLItem *Add();
    void AddItem(TvpXMLItem *item);
    void InsertItem(int index, TvpXMLItem *item);
    int Find(const QString &name) const;
    // The child named so; appended (empty) when there is none.
    TvpXMLItem *FindItem(const QString &name);
    int IndexOf(const TvpXMLItem *item) const;
    TvpXMLItem *Root();
    int Count() const { return int(m_items.size()); }
    TvpXMLItem *Items(int index) const;
    TvpXMLItem *operator[](int index) const { return Items(index); }

    QString Prop(const QString &name) const;
    void SetProp(const QString &name, const QString &value);
    bool PropExists(const QString &name) const;

    TvpXMLItem *Parent() const { return m_parent; }
    // Leaves the current parent's list; the new parent does not list it.
    void SetParent(TvpXMLItem *parent);
    void Assign(const TvpXMLItem *item);

    void *Data = nullptr;
    QString Name;
    QString Text;

private:
    void DetachFromParent();

    QList<TvpXMLItem *> m_items;
    TvpXMLItem *m_parent = nullptr;
};

class TvpXMLDocument : public TObject {
    QUIRAMOR_CLASS(TvpXMLDocument, TObject)
public:
    TvpXMLDocument();
    ~TvpXMLDocument() override;
    TvpXMLDocument(const TvpXMLDocument &) = delete;
    TvpXMLDocument &operator=(const TvpXMLDocument &) = delete;

    void Clear() { m_root->Clear(); }
    void LoadFromStream(QIODevice &stream);
    void SaveToStream(QIODevice &stream) const;
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    // In-memory forms of the stream operations.
    void LoadFromBytes(const QByteArray &bytes);
    QByteArray SaveToBytes() const;

    TvpXMLItem *Root() const { return m_root; }
    bool AutoIndent = false;

private:
    TvpXMLItem *m_root;
};

class TvpXMLReader {
public:
    explicit TvpXMLReader(QIODevice &stream);
    // Leaves the stream just after the last byte consumed.
    ~TvpXMLReader();
    TvpXMLReader(const TvpXMLReader &) = delete;
    TvpXMLReader &operator=(const TvpXMLReader &) = delete;

    qint64 Position() const { return m_position; }
    void SetPosition(qint64 value);
    void ReadHeader();
    void ReadRootItem(TvpXMLItem *item);
    [[noreturn]] static void RaiseException();

private:
    bool ReadByte(char &c);
    // Reads one tag into name and attribute text; false at the end of the stream.
    void ReadItem(QString &name, QString &text);

    QByteArray m_buffer;
    QByteArray m_tag;
    int m_bufPos = 0;
    int m_bufEnd = 0;
    qint64 m_position = 0;
    qint64 m_size = 0;
    QIODevice &m_stream;
};

class TvpXMLWriter {
public:
    explicit TvpXMLWriter(QIODevice &stream) : m_stream(stream) {}
    void WriteHeader();
    void WriteRootItem(const TvpXMLItem *rootItem);
    void Flush();

    bool AutoIndent = false;

private:
    void WriteLine(const QByteArray &line, int level);
    static QByteArray StartTag(const TvpXMLItem *item);

    QByteArray m_buffer;
    QIODevice &m_stream;
};

// Attribute value escaping of the model (line breaks, quotes, angle brackets, "&").
QString vpStrToXML(const QString &s);
QString vpXMLToStr(const QString &s);
