#pragma once
// INI files with the framework's semantics. Sections and keys keep their
// file order, comments and lines that are neither sections nor keys are
// kept untouched (and otherwise ignored), and lookups ignore letter case.
// Values are read trimmed, without one pair of surrounding quotes.
#include "platform/core/Object.h"
#include <QString>
#include <QStringList>

class TStream;
class TStrings;

class TCustomIniFile : public TObject {
    QUIRAMOR_CLASS(TCustomIniFile, TObject)
public:
    explicit TCustomIniFile(const QString &fileName);
    ~TCustomIniFile() override;

    const QString &FileName() const { return m_fileName; }

    virtual QString ReadString(const QString &section, const QString &ident, const QString &def) const = 0;
    // Raises EIniFileException for a name or value that cannot be stored
    // (line breaks; "=" in a key; "]" in a section) and when the file
    // cannot be written.
    virtual void WriteString(const QString &section, const QString &ident, const QString &value) = 0;
    // The key names of a section, in file order.
    virtual void ReadSection(const QString &section, TStrings *strings) const = 0;
    // The section names, in file order.
    virtual void ReadSections(TStrings *strings) const = 0;
    // The lines name=value of a section.
    virtual void ReadSectionValues(const QString &section, TStrings *strings) const = 0;
    virtual void EraseSection(const QString &section) = 0;
    virtual void DeleteKey(const QString &section, const QString &ident) = 0;
    // Writes pending changes to disk (nothing to do for a write-through file).
    virtual void UpdateFile() = 0;
    virtual bool SectionExists(const QString &section) const;
    virtual bool ValueExists(const QString &section, const QString &ident) const;

    // Decimal or hexadecimal ("$1F", "0x1F"); def when absent or not a number.
    int ReadInteger(const QString &section, const QString &ident, int def) const;
    void WriteInteger(const QString &section, const QString &ident, int value);
    // A number other than 0 is true; written as "1" or "0".
    bool ReadBool(const QString &section, const QString &ident, bool def) const;
    void WriteBool(const QString &section, const QString &ident, bool value);
    // Floats and dates use the process's format settings; def when the text
    // is absent or unreadable.
    double ReadFloat(const QString &section, const QString &ident, double def) const;
    void WriteFloat(const QString &section, const QString &ident, double value);
    double ReadDate(const QString &section, const QString &ident, double def) const;
    void WriteDate(const QString &section, const QString &ident, double value);
    double ReadDateTime(const QString &section, const QString &ident, double def) const;
    void WriteDateTime(const QString &section, const QString &ident, double value);
    double ReadTime(const QString &section, const QString &ident, double def) const;
    void WriteTime(const QString &section, const QString &ident, double value);
    // Hexadecimal text; reading writes the bytes at the stream's position,
    // leaves the position where it was and returns the byte count.
    int ReadBinaryStream(const QString &section, const QString &ident, TStream *value) const;
    // Writes the bytes from the stream's position to its end.
    void WriteBinaryStream(const QString &section, const QString &ident, TStream *value);

protected:
    // Rejects names and values that would break the file's line structure.
    void CheckWritable(const QString &section, const QString &ident, const QString &value) const;

private:
    QString m_fileName;
};

// The lines of an INI file and the operations on them, shared by both INI
// classes.
class TIniLines {
public:
    QStringList lines;
    bool crlf = false; // line breaks to write: the file's own, LF for new files

    void SetText(const QString &text);
    QString Text() const;

    QString Read(const QString &section, const QString &ident, const QString &def) const;
    void Write(const QString &section, const QString &ident, const QString &value);
    QStringList Keys(const QString &section) const;
    QStringList SectionNames() const;
    QStringList SectionValues(const QString &section) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);
    bool HasSection(const QString &section) const;
    bool HasKey(const QString &section, const QString &ident) const;
};

// Reads the file for every read and writes it for every write, so that
// another reader sees a change at once. A missing file reads as empty.
class TIniFile : public TCustomIniFile {
    QUIRAMOR_CLASS(TIniFile, TCustomIniFile)
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile() override;

    QString ReadString(const QString &section, const QString &ident, const QString &def) const override;
    void WriteString(const QString &section, const QString &ident, const QString &value) override;
    void ReadSection(const QString &section, TStrings *strings) const override;
    void ReadSections(TStrings *strings) const override;
    void ReadSectionValues(const QString &section, TStrings *strings) const override;
    void EraseSection(const QString &section) override;
    void DeleteKey(const QString &section, const QString &ident) override;
    void UpdateFile() override;
    bool SectionExists(const QString &section) const override;
    bool ValueExists(const QString &section, const QString &ident) const override;

private:
    TIniLines Load() const;
    void Save(const TIniLines &ini);
};

// Holds the file in memory from construction until UpdateFile.
class TMemIniFile : public TCustomIniFile {
    QUIRAMOR_CLASS(TMemIniFile, TCustomIniFile)
public:
    explicit TMemIniFile(const QString &fileName);
    ~TMemIniFile() override;

    QString ReadString(const QString &section, const QString &ident, const QString &def) const override;
    void WriteString(const QString &section, const QString &ident, const QString &value) override;
    void ReadSection(const QString &section, TStrings *strings) const override;
    void ReadSections(TStrings *strings) const override;
    void ReadSectionValues(const QString &section, TStrings *strings) const override;
    void EraseSection(const QString &section) override;
    void DeleteKey(const QString &section, const QString &ident) override;
    void UpdateFile() override;
    bool SectionExists(const QString &section) const override;
    bool ValueExists(const QString &section, const QString &ident) const override;

    void Clear();
    // The whole content as lines, and its replacement.
    void GetStrings(TStrings *list) const;
    void SetStrings(const TStrings *list);

private:
    TIniLines m_ini;
};

// Reads an INI file's text (missing file: empty; unreadable: EFOpenError).
TIniLines LoadIniFile(const QString &fileName);
// Writes it whole, replacing the file safely; EIniFileException naming the
// file when it cannot.
void SaveIniFile(const QString &fileName, const TIniLines &ini);
