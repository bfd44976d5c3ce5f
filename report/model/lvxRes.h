#pragma once
// The process-wide string table of the report engine: every user-visible
// text is looked up by key ("mbError") or number ("8000"). A missing key is
// shown as itself, and a leading "!" is never shown.
#include "report/model/lvxUnicodeUtils.h"
#include <QStringList>
#include <memory>

class TStream;
class TObject;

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

private:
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
};

// The table, created on first use with the built-in Brazilian Portuguese
// texts of the engine and of the exports.
TlvxResources *lvxResources();
// Frees the table (the next lvxResources() makes a fresh one).
void lvxFreeResources();
// The text of a numeric key.
QString lvxGet(int Id);
// Shows a help topic; this system has no help viewer, so nothing is shown.
void lvxShowHelpTopic(const QString &Path);

// The built-in tables (lvxrcClass, lvxrcExports).
void lvxLoadEngineStrings(TlvxResources *Resources);
void lvxLoadExportStrings(TlvxResources *Resources);
