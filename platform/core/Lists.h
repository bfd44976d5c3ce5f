#pragma once
// Pointer lists and string lists with the framework's semantics.
#include "platform/core/Classes.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TStream;

using TNotifyEvent = std::function<void(TObject *Sender)>;

// --- TList -----------------------------------------------------------------

// An ordered list of untyped pointers; the list owns none of them.
class TList : public TObject {
    QUIRAMOR_CLASS(TList, TObject)
public:
    using CompareFunc = int (*)(void *item1, void *item2);

    TList();
    ~TList() override;

    int Add(void *item);
    void Insert(int index, void *item);
    void Delete(int index);
    // Removes the first occurrence; returns its former index or -1.
    int Remove(void *item);
    // Removes the first occurrence and returns the item, or nullptr.
    void *Extract(void *item);
    int IndexOf(void *item) const;
    void Move(int curIndex, int newIndex);
    void Exchange(int index1, int index2);
    void Clear();
    void Sort(CompareFunc compare);

    void *First() const { return Items(0); }
    void *Last() const { return Items(Count() - 1); }

    int Count() const { return int(m_items.size()); }
    // Grows with nullptr items or cuts the list.
    void SetCount(int count);
    int Capacity() const { return int(m_items.capacity()); }
    void SetCapacity(int capacity);

    void *Items(int index) const;
    void SetItems(int index, void *item);
    void *operator[](int index) const { return Items(index); }

private:
    void CheckIndex(int index) const;

    std::vector<void *> m_items;
};

// --- TStrings --------------------------------------------------------------

// The abstract list of strings, each with an attached object (not owned).
// Descendants implement storage; the text forms (Text, CommaText,
// DelimitedText, Names/Values) and file I/O live here.
class TStrings : public TPersistent {
    QUIRAMOR_CLASS(TStrings, TPersistent)
public:
    TStrings();
    ~TStrings() override;

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString &s);
    virtual TObject *GetObject(int index) const;
    virtual void PutObject(int index, TObject *object);

    virtual int Add(const QString &s);
    virtual int AddObject(const QString &s, TObject *object);
    void AddStrings(const TStrings &strings);
    void AddStrings(const QStringList &strings);
    // Replaces the contents by the strings (no objects).
    void SetList(const QStringList &strings);
    virtual void Insert(int index, const QString &s) = 0;
    virtual void InsertObject(int index, const QString &s, TObject *object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Move(int curIndex, int newIndex);
    virtual void Exchange(int index1, int index2);

    virtual int IndexOf(const QString &s) const;
    int IndexOfName(const QString &name) const;
    int IndexOfObject(TObject *object) const;

    QString Strings(int index) const { return Get(index); }
    void SetStrings(int index, const QString &s) { Put(index, s); }
    QString operator[](int index) const { return Get(index); }
    TObject *Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject *object) { PutObject(index, object); }

    // Lines of the form name=value (the separator is NameValueSeparator).
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString &value);
    QString Values(const QString &name) const;
    // Sets the line's value, appending the line when absent; an empty value
    // deletes the line.
    void SetValues(const QString &name, const QString &value);

    // Every line followed by CR LF.
    virtual QString Text() const;
    // Splits at CR, LF or CR LF; a last line without a break is a line.
    virtual void SetText(const QString &text);
    QString CommaText() const;
    void SetCommaText(const QString &text);
    QString DelimitedText() const;
    void SetDelimitedText(const QString &text);

    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar c) { m_delimiter = c; }
    QChar QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(QChar c) { m_quoteChar = c; }
    QChar NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(QChar c) { m_nameValueSeparator = c; }

    virtual int Capacity() const { return Count(); }
    virtual void SetCapacity(int) {}

    // Change notifications are held back between the outermost pair.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // From another string list: its strings, objects, delimiter, quote and
    // name-value separator. Anything else goes to the base.
    void Assign(TPersistent *Source) override;
    bool Equals(const TStrings &other) const;

    // Text files are read as UTF-8 (with or without byte-order mark) or
    // UTF-16 with its mark; a file without mark that is not valid UTF-8 is
    // taken as CP1252, the page in which the Windows program this one
    // replaces wrote its files. Files are written as UTF-8 without mark.
    virtual void LoadFromFile(const QString &fileName);
    virtual void LoadFromStream(TStream *stream);
    virtual void SaveToFile(const QString &fileName) const;
    virtual void SaveToStream(TStream *stream) const;

protected:
    // Called when the outermost update bracket opens (true) or closes.
    virtual void SetUpdateState(bool updating);
    // Compares two strings the way IndexOf and Values do.
    virtual int CompareStrings(const QString &s1, const QString &s2) const;
    [[noreturn]] static void Error(const char *message, int data);

private:
    QString GetDelimitedText(QChar delimiter, QChar quote) const;
    void SetDelimitedTextWith(const QString &text, QChar delimiter, QChar quote);

    int m_updateCount = 0;
    QChar m_delimiter = QLatin1Char(',');
    QChar m_quoteChar = QLatin1Char('"');
    QChar m_nameValueSeparator = QLatin1Char('=');
};

// Holds a list's update bracket open for a scope, closing it on the way out
// even when an exception leaves the scope.
class TStringsUpdate {
public:
    explicit TStringsUpdate(TStrings &strings);
    ~TStringsUpdate() noexcept(false);
    TStringsUpdate(const TStringsUpdate &) = delete;
    TStringsUpdate &operator=(const TStringsUpdate &) = delete;

private:
    TStrings &m_strings;
    int m_exceptions;
};

// Decodes the bytes of a text file as LoadFromStream does.
QString DecodeTextFile(const QByteArray &bytes);

// --- TStringList -----------------------------------------------------------

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
    QUIRAMOR_CLASS(TStringList, TStrings)
public:
    using CompareFunc = std::function<int(TStringList *list, int index1, int index2)>;

    TStringList();
    ~TStringList() override;

    int Count() const override { return int(m_items.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString &s) override;
    TObject *GetObject(int index) const override;
    void PutObject(int index, TObject *object) override;

    int Add(const QString &s) override;
    int AddObject(const QString &s, TObject *object) override;
    void Insert(int index, const QString &s) override;
    void InsertObject(int index, const QString &s, TObject *object) override;
    void Delete(int index) override;
    void Clear() override;
    void Move(int curIndex, int newIndex) override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const QString &s) const override;

    // Binary search of a sorted list: true when found; index is the found
    // position or the position where s would be inserted.
    virtual bool Find(const QString &s, int &index) const;
    virtual void Sort();
    void CustomSort(const CompareFunc &compare);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates duplicates) { m_duplicates = duplicates; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool caseSensitive);

    int Capacity() const override { return int(m_items.capacity()); }
    void SetCapacity(int capacity) override;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    int CompareStrings(const QString &s1, const QString &s2) const override;
    virtual void Changed();
    virtual void Changing();

private:
    struct Item {
        QString string;
        TObject *object = nullptr;
    };
    void CheckIndex(int index) const;
    void CheckNotSorted() const;
    void QuickSort(int l, int r, const CompareFunc &compare);
    void InsertItem(int index, const QString &s, TObject *object);

    std::vector<Item> m_items;
    TDuplicates m_duplicates = dupIgnore;
    bool m_sorted = false;
    bool m_caseSensitive = false;
};
