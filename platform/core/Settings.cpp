/*
 * Maps a registry-style key-path interface onto sections of one INI file. Each TSettingsStore
 * turns its key path into a section prefix once, when it is constructed. Every read or write then
 * builds the INI section from that prefix and the escaped parts of the section argument, loads the
 * file afresh, and saves any change straight back. Names and values go through Escape on the way
 * in and Unescape on the way out, so callers see plain text. CreateSettingsStore chooses between
 * this store and a plain INI file by the form of the name it is given.
 */
#include "platform/core/Settings.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key path that maps to the top of the file: a store opened on exactly this path has the empty
// prefix, and paths below it drop this part.
const QString kRoot = QStringLiteral("\\Software\\Corvane");

bool IsRegistryPath(const QString &path)
{
    // The test ignores case, so any capitalization of the "\Software\" prefix selects the settings
    // store.
    return path.startsWith(QLatin1String("\\Software\\"), Qt::CaseInsensitive);
}

// Escapes what an INI line could not carry as it is. Names additionally
// escape "=" and "]", and leading ";" or "[" that would read as a comment
// or a section.
QString Escape(const QString &s, bool name)
{
    QString out;
    out.reserve(s.size());
    // last is the final index; for a one-character string it is 0, so a lone blank counts as both
    // first and last and is escaped.
    const qsizetype last = s.size() - 1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        // Control characters and DEL always become "\x" plus two upper-case hex digits, so a line
        // feed becomes "\x0A"; a blank is escaped only at either end, so " a" becomes "\x20a" and
        // "a=b" as a name becomes "a\x3Db".
        bool hex = u < 0x20 || u == 0x7F;
        hex = hex || (name && (u == '=' || u == ']'));
        hex = hex || ((i == 0 || i == last) && u == ' ');
        hex = hex || (i == 0 && (u == '"' || u == '\'' || (name && (u == ';' || u == '['))));
        // The backslash is doubled and never hex-escaped, so Unescape can tell a literal backslash
        // from the start of an escape: "a\b" is stored as "a\\b".
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (hex)
            out += QLatin1String("\\x") + QStringLiteral("%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// Gives the value of one hex digit in either case, or -1 for anything else, which Unescape uses to
// reject a malformed escape.
int Hex(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString Unescape(const QString &s)
{
    // Text with no backslash holds no escape and is returned as it is.
    if (!s.contains(QLatin1Char('\\')))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A backslash that is last, or not followed by a second backslash or by "x" and two hex
        // digits, is kept as a literal character: "\q" reads back as "\q".
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            if (s.at(i + 1) == QLatin1Char('\\')) {
                out += c;
                ++i;
                continue;
            }
            if (s.at(i + 1) == QLatin1Char('x') && i + 3 < s.size() && Hex(s.at(i + 2)) >= 0 && Hex(s.at(i + 3)) >= 0) {
                // Two digits give one code unit up to 0xFF, so "\x3D" yields "="; i then skips the
                // "x" and both digits.
                out += QChar(char16_t(Hex(s.at(i + 2)) * 16 + Hex(s.at(i + 3))));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The key path's parts below "\Software\Corvane" (or below the root for a
// path outside it), each escaped as a name, joined by "\".
QString JoinParts(const QString &path)
{
    // Empty parts from leading, doubled or trailing backslashes are dropped, so "\A\\B\" joins as
    // "A\B"; the parts hold no backslash, so escaping adds no separator.
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << Escape(part, true);
    return parts.join(QLatin1Char('\\'));
}

QString PrefixFor(const QString &keyPath)
{
    QString rest = keyPath;
    // The root key, in any case, maps to the empty prefix, so its own values live in the section
    // named "".
    if (rest.compare(kRoot, Qt::CaseInsensitive) == 0)
        return QString();
    // Requiring the separator after kRoot keeps a sibling key whose name only begins with the same
    // letters out of this branch; mid then leaves "\Connections\Mail", which joins as
    // "Connections\Mail".
    if (rest.startsWith(kRoot + QLatin1Char('\\'), Qt::CaseInsensitive))
        return JoinParts(rest.mid(kRoot.size()));
    return JoinParts(rest); // another vendor's key: kept apart by its full path
}

bool IsAtOrBelow(const QString &section, const QString &key)
{
    // An empty key is the root, and every non-empty section lies below it; otherwise the separator
    // is required, so key "Mail" matches "Mail" and "mail\Smtp" but not "Mailbox".
    return section.compare(key, Qt::CaseInsensitive) == 0
        || (key.isEmpty() ? !section.isEmpty() : section.startsWith(key + QLatin1Char('\\'), Qt::CaseInsensitive));
}

} // namespace

QUIRAMOR_IMPLEMENT_CLASS(TSettingsStore)

TSettingsStore::TSettingsStore(const QString &keyPath) : TSettingsStore(keyPath, DefaultFileName()) {}

// The prefix is derived once here; m_keyPath is not used to build sections.
TSettingsStore::TSettingsStore(const QString &keyPath, const QString &iniFileName)
    : TCustomIniFile(iniFileName), m_keyPath(keyPath), m_prefix(PrefixFor(keyPath))
{
}

TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::DefaultFileName()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to the .config folder in the home
    // directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Corvane/settings.ini");
}

QString TSettingsStore::SectionFor(const QString &section) const
{
    // The caller's section is split and escaped like a key path, so "Mail\Smtp" names a key two
    // levels down.
    const QString below = JoinParts(section);
    if (m_prefix.isEmpty())
        return below;
    // Prefix "Connections" with section "" gives "Connections", and with "Mail" gives
    // "Connections\Mail"; the root prefix leaves the escaped section as it is.
    return below.isEmpty() ? m_prefix : m_prefix + QLatin1Char('\\') + below;
}

void TSettingsStore::PrepareFile()
{
    // The folder (0700) and the file (0600) are made private before the
    // first value is written into them.
    const QString dir = ExtractFileDir(FileName());
    // Permissions are set only on a folder this call created; an existing folder keeps its mode.
    if (!dir.isEmpty() && !QDir(dir).exists()) {
        if (!QDir().mkpath(dir))
            throw EIniFileException(QStringLiteral("Não foi possível gravar em %1: a pasta não pôde ser criada.").arg(FileName()));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // O_CREAT without O_TRUNC creates an empty file with mode 0600, narrowed by the umask, when
    // none exists, and leaves an existing file's content and mode alone; the descriptor only
    // serves to create the file.
    const int fd = ::open(QFile::encodeName(FileName()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EIniFileException(QStringLiteral("Não foi possível gravar em %1. %2")
                                    .arg(FileName(), QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
}

QString TSettingsStore::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    const TIniLines ini = LoadIniFile(FileName());
    const QString name = Escape(ident, true);
    const QString sec = SectionFor(section);
    // The presence test comes first, so a key stored with an empty value returns "" rather than
    // def.
    if (!ini.HasKey(sec, name))
        return def;
    return Unescape(ini.Read(sec, name, QString()));
}

void TSettingsStore::WriteString(const QString &section, const QString &ident, const QString &value)
{
    const QString sec = SectionFor(section);
    const QString name = Escape(ident, true);
    const QString text = Escape(value, false);
    // Escaping is done first, so CheckWritable receives section, name and value in the form they
    // take in the file.
    CheckWritable(sec, name, text);
    PrepareFile();
    // The file is loaded only after PrepareFile has made sure it exists, and it is reloaded on
    // every write rather than cached.
    TIniLines ini = LoadIniFile(FileName());
    ini.Write(sec, name, text);
    SaveIniFile(FileName(), ini);
}

void TSettingsStore::ReadSection(const QString &section, TStrings *strings) const
{
    QStringList keys = LoadIniFile(FileName()).Keys(SectionFor(section));
    // Key names are unescaped for the caller; inside the file they stay escaped, which is why the
    // lookups escape the ident first.
    for (QString &key : keys)
        key = Unescape(key);
    strings->SetList(keys);
}

void TSettingsStore::ReadSections(TStrings *strings) const
{
    QStringList names;
    for (const QString &section : LoadIniFile(FileName()).SectionNames()) {
        // Skips sections outside the prefix and the prefix's own section, which holds values
        // rather than naming a subkey.
        if (!IsAtOrBelow(section, m_prefix) || section.compare(m_prefix, Qt::CaseInsensitive) == 0)
            continue;
        // Drops the prefix and its separator: with prefix "Connections", "Connections\Mail\Smtp"
        // leaves "Mail\Smtp", and its first part "Mail" is the child.
        const QString below = m_prefix.isEmpty() ? section : section.mid(m_prefix.size() + 1);
        const QString child = Unescape(below.section(QLatin1Char('\\'), 0, 0));
        // Deeper sections repeat their first part, so each child name is kept once, compared
        // without case.
        if (!names.contains(child, Qt::CaseInsensitive))
            names << child;
    }
    strings->SetList(names);
}

void TSettingsStore::ReadSectionValues(const QString &section, TStrings *strings) const
{
    const TIniLines ini = LoadIniFile(FileName());
    const QString sec = SectionFor(section);
    QStringList lines;
    // Each line is "name=value", with both halves unescaped.
    for (const QString &key : ini.Keys(sec))
        lines << Unescape(key) + QLatin1Char('=') + Unescape(ini.Read(sec, key, QString()));
    strings->SetList(lines);
}

void TSettingsStore::EraseSection(const QString &section)
{
    TIniLines ini = LoadIniFile(FileName());
    const QString key = SectionFor(section);
    bool changed = false;
    // Without the empty-key case, IsAtOrBelow would match every named section and the root would
    // clear the whole file.
    for (const QString &name : ini.SectionNames()) {
        // An empty key (the root itself) erases only its own values.
        if (key.isEmpty() ? name.isEmpty() : IsAtOrBelow(name, key)) {
            ini.EraseSection(name);
            changed = true;
        }
    }
    // When nothing matched, the file is neither created nor rewritten.
    if (changed)
        SaveIniFile(FileName(), ini);
}

void TSettingsStore::DeleteKey(const QString &section, const QString &ident)
{
    TIniLines ini = LoadIniFile(FileName());
    const QString sec = SectionFor(section);
    const QString name = Escape(ident, true);
    // An absent key returns before any save, so the file is not rewritten.
    if (!ini.HasKey(sec, name))
        return;
    ini.DeleteKey(sec, name);
    SaveIniFile(FileName(), ini);
}

// Empty, because every change above is saved as soon as it is made.
void TSettingsStore::UpdateFile() {}

bool TSettingsStore::SectionExists(const QString &section) const
{
    // For the root store with section "", key is empty and any section counts as existing.
    const QString key = SectionFor(section);
    for (const QString &name : LoadIniFile(FileName()).SectionNames())
        if (IsAtOrBelow(name, key))
            return true;
    return false;
}

bool TSettingsStore::ValueExists(const QString &section, const QString &ident) const
{
    // The ident is escaped as a name, the form in which WriteString stored it.
    return LoadIniFile(FileName()).HasKey(SectionFor(section), Escape(ident, true));
}

std::unique_ptr<TCustomIniFile> CreateSettingsStore(const QString &iniFile)
{
    // A name beginning "\Software\" opens the settings store on its default file, whatever follows
    // in the path.
    if (IsRegistryPath(iniFile))
        return std::make_unique<TSettingsStore>(iniFile);
    return std::make_unique<TIniFile>(iniFile);
}
