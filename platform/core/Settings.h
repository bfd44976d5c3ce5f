#pragma once
// The settings store. Where the Windows program kept settings in the user's
// registry under "\Software\Corvane\...", this program keeps one INI file,
// $XDG_CONFIG_HOME/Corvane/settings.ini (or ~/.config/Corvane/settings.ini),
// private to the user (mode 0600: mail credentials live there).
//
// A store opened on a key path reads and writes the sections below that
// path: the store for "\Software\Corvane" keeps its section "EmailExport.
// Properties" as the INI section "EmailExport.Properties"; the store for
// "\Software\Corvane\Connections" keeps its values (section "") in the INI
// section "Connections". Deeper paths join with "\". Keys and values are
// stored escaped ("\\", "\xHH"), so anything the registry could hold (line
// breaks, "=" in names, surrounding blanks) survives.
#include "platform/core/IniFiles.h"
#include <memory>

class TSettingsStore : public TCustomIniFile {
    QUIRAMOR_CLASS(TSettingsStore, TCustomIniFile)
public:
    // keyPath: "\Software\Corvane" or a path below it.
    explicit TSettingsStore(const QString &keyPath);
    // The same on another file (tests, tools).
    TSettingsStore(const QString &keyPath, const QString &iniFileName);
    ~TSettingsStore() override;

    // $XDG_CONFIG_HOME/Corvane/settings.ini, ~/.config/... without it.
    static QString DefaultFileName();

    const QString &KeyPath() const { return m_keyPath; }

    QString ReadString(const QString &section, const QString &ident, const QString &def) const override;
    void WriteString(const QString &section, const QString &ident, const QString &value) override;
    void ReadSection(const QString &section, TStrings *strings) const override;
    // The subkeys directly below the store's key.
    void ReadSections(TStrings *strings) const override;
    void ReadSectionValues(const QString &section, TStrings *strings) const override;
    // Removes the key and everything below it.
    void EraseSection(const QString &section) override;
    void DeleteKey(const QString &section, const QString &ident) override;
    void UpdateFile() override;
    // True when the key or a key below it exists.
    bool SectionExists(const QString &section) const override;
    bool ValueExists(const QString &section, const QString &ident) const override;

private:
    QString SectionFor(const QString &section) const;
    void PrepareFile();

    QString m_keyPath;
    QString m_prefix; // the key path as a section name, "" for the root
};

// The store a report's settings name: a key path beginning "\Software\"
// opens the settings store, anything else is the path of an INI file.
std::unique_ptr<TCustomIniFile> CreateSettingsStore(const QString &iniFile);
