/*
 * Reads and writes INI-style text kept as a list of raw lines, so comments, blank lines and layout
 * survive edits. TIniLines parses lines on demand and finds sections and keys by case-insensitive
 * name, changing single lines in place. LoadIniFile and SaveIniFile move that text to and from
 * disk. TCustomIniFile builds typed reads and writes on ReadString, WriteString and ReadSection,
 * and validates names before writing. TIniFile reloads the file on every call and saves after
 * every change. TMemIniFile keeps one TIniLines loaded at construction and writes it only in
 * UpdateFile.
 */
#include "platform/core/IniFiles.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// --- Lines ------------------------------------------------------------------

enum class Kind { Other, Section, Key };

// One line's classification: the section or key name and the key's value, each trimmed.
struct Parsed {
    Kind kind = Kind::Other;
    QString name;
    QString value;
};

// An empty line or one starting with ';' is Other. A line starting with '[' is a Section only if
// ']' follows; otherwise it is Other, and it can never be a key. Any other line is a Key when a
// name precedes its '='.
Parsed Parse(const QString &line)
{
    Parsed p;
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return p;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        // Text after the ']' is ignored, so "[A] x" names section A.
        if (close > 0) {
            p.kind = Kind::Section;
            p.name = t.mid(1, close - 1).trimmed();
        }
        return p;
    }
    // The first '=' splits the line, so "a=b=c" is key a with value b=c.
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return p; // no key name: kept, ignored
    p.kind = Kind::Key;
    p.name = t.left(eq).trimmed();
    p.value = t.mid(eq + 1).trimmed();
    // Only one pair of identical quotes at both ends is removed: "'x'" reads as x, but "'x\""
    // stays as written.
    if (p.value.size() >= 2) {
        const QChar q = p.value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && p.value.back() == q)
            p.value = p.value.mid(1, p.value.size() - 2);
    }
    return p;
}

bool Same(const QString &a, const QString &b)
{
    // Every name comparison in this file ignores case.
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The index of the first header of the section, -1 when absent.
int FindSection(const QStringList &lines, const QString &section, int from = 0)
{
    // The name is trimmed to match Parse's trimmed names. Passing from lets EraseSection continue
    // after a removal.
    const QString wanted = section.trimmed();
    for (int i = from; i < lines.size(); ++i) {
        const Parsed p = Parse(lines[i]);
        if (p.kind == Kind::Section && Same(p.name, wanted))
            return i;
    }
    return -1;
}

// The index of the next header after header (or the line count).
int SectionEnd(const QStringList &lines, int header)
{
    // A section's lines run up to the next header, including comments and blanks just before it.
    for (int i = header + 1; i < lines.size(); ++i)
        if (Parse(lines[i]).kind == Kind::Section)
            return i;
    return int(lines.size());
}

int FindKey(const QStringList &lines, int from, int to, const QString &ident)
{
    const QString wanted = ident.trimmed();
    for (int i = from; i < to; ++i) {
        const Parsed p = Parse(lines[i]);
        if (p.kind == Kind::Key && Same(p.name, wanted))
            return i;
    }
    return -1;
}

// Keeps the first spelling met and the original order.
void AddUnique(QStringList &list, const QString &name)
{
    for (const QString &s : list)
        if (Same(s, name))
            return;
    list << name;
}

int HexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool HasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

} // namespace

// --- TIniLines --------------------------------------------------------------

void TIniLines::SetText(const QString &text)
{
    lines.clear();
    // One line ending is chosen for the whole text: if any CRLF appears, Text writes CRLF after
    // every line.
    crlf = text.contains(QLatin1String("\r\n"));
    TStringList split;
    split.SetText(text);
    for (int i = 0; i < split.Count(); ++i)
        lines << split[i];
}

QString TIniLines::Text() const
{
    const QString br = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    // The last line gets a break too, so non-empty text always ends with one.
    for (const QString &line : lines)
        text += line + br;
    return text;
}

QString TIniLines::Read(const QString &section, const QString &ident, const QString &def) const
{
    const int h = FindSection(lines, section);
    if (h < 0)
        return def;
    // Only the first section of that name is searched; keys under later duplicate headers are not
    // seen.
    const int k = FindKey(lines, h + 1, SectionEnd(lines, h), ident);
    return k < 0 ? def : Parse(lines[k]).value;
}

void TIniLines::Write(const QString &section, const QString &ident, const QString &value)
{
    // The value is stored unquoted. Parse trims and unquotes on reading, so " x " reads back as x.
    const QString line = ident.trimmed() + QLatin1Char('=') + value;
    const int h = FindSection(lines, section);
    if (h < 0) {
        // A new section goes at the end, after one blank line unless the text is empty or already
        // ends blank.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section.trimmed() + QLatin1Char(']') << line;
        return;
    }
    const int end = SectionEnd(lines, h);
    const int k = FindKey(lines, h + 1, end, ident);
    // Replacing the first matching line keeps the key's position in the file.
    if (k >= 0) {
        lines[k] = line;
        return;
    }
    // After the section's last key, before any blank lines or comments that
    // lead into the next section.
    int at = h + 1;
    // For example, with the header at 3, keys at 4 and 5, a blank at 6 and the next header at 7,
    // the new key goes at 6. With no keys, it goes right after the header.
    for (int i = h + 1; i < end; ++i)
        if (Parse(lines[i]).kind == Kind::Key)
            at = i + 1;
    lines.insert(at, line);
}

QStringList TIniLines::Keys(const QString &section) const
{
    QStringList keys;
    const int h = FindSection(lines, section);
    if (h < 0)
        return keys;
    const int end = SectionEnd(lines, h);
    for (int i = h + 1; i < end; ++i) {
        const Parsed p = Parse(lines[i]);
        if (p.kind == Kind::Key)
            AddUnique(keys, p.name);
    }
    return keys;
}

QStringList TIniLines::SectionNames() const
{
    QStringList names;
    for (const QString &line : lines) {
        const Parsed p = Parse(line);
        if (p.kind == Kind::Section)
            AddUnique(names, p.name);
    }
    return names;
}

QStringList TIniLines::SectionValues(const QString &section) const
{
    QStringList values;
    // Each key is paired with the value of its first occurrence.
    for (const QString &key : Keys(section))
        values << key + QLatin1Char('=') + Read(section, key, QString());
    return values;
}

void TIniLines::EraseSection(const QString &section)
{
    // Every header of that name goes, so no later duplicate resurfaces.
    for (int h = FindSection(lines, section); h >= 0; h = FindSection(lines, section, h)) {
        // The search restarts at h because the lines after the removed block shift into its place.
        const int end = SectionEnd(lines, h);
        lines.remove(h, end - h);
    }
}

void TIniLines::DeleteKey(const QString &section, const QString &ident)
{
    const int h = FindSection(lines, section);
    if (h < 0)
        return;
    int end = SectionEnd(lines, h);
    // After removeAt the following line moves to k, so the search restarts there. end shrinks to
    // stay on this section. Only the first section of the name is touched.
    for (int k = FindKey(lines, h + 1, end, ident); k >= 0; k = FindKey(lines, k, end, ident)) {
        lines.removeAt(k);
        --end;
    }
}

bool TIniLines::HasSection(const QString &section) const
{
    return FindSection(lines, section) >= 0;
}

bool TIniLines::HasKey(const QString &section, const QString &ident) const
{
    const int h = FindSection(lines, section);
    return h >= 0 && FindKey(lines, h + 1, SectionEnd(lines, h), ident) >= 0;
}

TIniLines LoadIniFile(const QString &fileName)
{
    TIniLines ini;
    // A missing file gives empty lines rather than an error.
    if (!QFileInfo::exists(NormalizePath(fileName)))
        return ini;
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    ini.SetText(DecodeTextFile(stream.ReadRest()));
    return ini;
}

void SaveIniFile(const QString &fileName, const TIniLines &ini)
{
    // Written to a new file that then replaces the old one, so a failure
    // half-way never leaves a truncated file; the old file's permissions
    // carry over.
    QSaveFile file(NormalizePath(fileName));
    // If a temporary file cannot be made beside the target, this lets the save write directly into
    // the target.
    file.setDirectWriteFallback(true);
    // The text is always saved as UTF-8, whatever encoding it was loaded from.
    const QByteArray bytes = ini.Text().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EIniFileException(QStringLiteral("Não foi possível gravar em %1. %2").arg(fileName, file.errorString()));
}

// --- TCustomIniFile ---------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TCustomIniFile)
QUIRAMOR_IMPLEMENT_CLASS(TIniFile)
QUIRAMOR_IMPLEMENT_CLASS(TMemIniFile)

TCustomIniFile::TCustomIniFile(const QString &fileName) : m_fileName(fileName) {}
TCustomIniFile::~TCustomIniFile() = default;

// Counts a section only if ReadSection finds at least one key in it. The TIniFile and TMemIniFile
// overrides use HasSection, where a header alone counts.
bool TCustomIniFile::SectionExists(const QString &section) const
{
    TStringList keys;
    ReadSection(section, &keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const QString &section, const QString &ident) const
{
    TStringList keys;
    ReadSection(section, &keys);
    return keys.IndexOf(ident.trimmed()) >= 0;
}

// Rejects names and values that Parse could not read back. A ']' or a line break would end a
// section name early, and '=' would split a key early. A key starting with '[' or ';' would read
// as a header or comment, and a break in the value would start a new line. Only the first problem
// found is reported.
void TCustomIniFile::CheckWritable(const QString &section, const QString &ident, const QString &value) const
{
    const QString id = ident.trimmed();
    QString what;
    if (HasLineBreak(section) || section.contains(QLatin1Char(']')))
        what = QStringLiteral("nome de seção \"%1\"").arg(section);
    else if (id.isEmpty() || HasLineBreak(id) || id.contains(QLatin1Char('=')) || id.startsWith(QLatin1Char('['))
             || id.startsWith(QLatin1Char(';')))
        what = QStringLiteral("nome de chave \"%1\"").arg(ident);
    else if (HasLineBreak(value))
        what = QStringLiteral("valor de \"%1\" (quebra de linha)").arg(ident);
    if (!what.isEmpty())
        throw EIniFileException(QStringLiteral("Não foi possível gravar em %1. %2 inválido").arg(m_fileName, what));
}

int TCustomIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    return StrToIntDef(ReadString(section, ident, QString()), def);
}

void TCustomIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const QString &section, const QString &ident, bool def) const
{
    // Any non-zero integer is true, so "2" reads as true; text that is not an integer falls back
    // to def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString &section, const QString &ident, double def) const
{
    double value = def;
    // value starts as def, but def is also returned explicitly whenever parsing fails.
    return TryStrToFloat(ReadString(section, ident, QString()), value) ? value : def;
}

void TCustomIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

double TCustomIniFile::ReadDate(const QString &section, const QString &ident, double def) const
{
    TDateTime value = def;
    return TryStrToDate(ReadString(section, ident, QString()), value) ? value : def;
}

void TCustomIniFile::WriteDate(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, DateToStr(value));
}

double TCustomIniFile::ReadDateTime(const QString &section, const QString &ident, double def) const
{
    TDateTime value = def;
    return TryStrToDateTime(ReadString(section, ident, QString()), value) ? value : def;
}

void TCustomIniFile::WriteDateTime(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, DateTimeToStr(value));
}

double TCustomIniFile::ReadTime(const QString &section, const QString &ident, double def) const
{
    TDateTime value = def;
    return TryStrToTime(ReadString(section, ident, QString()), value) ? value : def;
}

void TCustomIniFile::WriteTime(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, TimeToStr(value));
}

// Decodes pairs of hex digits in either case, stopping at the first invalid pair and ignoring an
// odd last character. For example, "0aFFz1" gives bytes 0A FF and returns 2. The bytes go in at
// the stream's position, which is then restored so the caller reads them next. Nothing is written
// when no byte decodes.
int TCustomIniFile::ReadBinaryStream(const QString &section, const QString &ident, TStream *value) const
{
    const QString text = ReadString(section, ident, QString());
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text.at(i).unicode());
        const int lo = HexDigit(text.at(i + 1).unicode());
        if (hi < 0 || lo < 0)
            break; // decoding stops at the first pair that is not hexadecimal
        bytes.append(char(hi * 16 + lo));
    }
    if (bytes.isEmpty())
        return 0;
    const qint64 position = value->Position();
    value->WriteBuffer(bytes);
    value->SetPosition(position);
    return int(bytes.size());
}

// Encodes from the current position to the end as upper-case hex, so bytes 0A FF become "0AFF".
// The position is restored afterwards.
void TCustomIniFile::WriteBinaryStream(const QString &section, const QString &ident, TStream *value)
{
    const qint64 position = value->Position();
    const QByteArray bytes = value->ReadRest();
    value->SetPosition(position);
    WriteString(section, ident, QString::fromLatin1(bytes.toHex().toUpper()));
}

// --- TIniFile ---------------------------------------------------------------

TIniFile::TIniFile(const QString &fileName) : TCustomIniFile(fileName) {}
TIniFile::~TIniFile() = default;

TIniLines TIniFile::Load() const
{
    return LoadIniFile(FileName());
}

void TIniFile::Save(const TIniLines &ini)
{
    SaveIniFile(FileName(), ini);
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    // Each read reopens and parses the whole file.
    return Load().Read(section, ident, def);
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    // Validation runs before loading, so rejected input never touches the file.
    CheckWritable(section, ident, value);
    TIniLines ini = Load();
    ini.Write(section, ident, value);
    Save(ini);
}

void TIniFile::ReadSection(const QString &section, TStrings *strings) const
{
    strings->SetList(Load().Keys(section));
}

void TIniFile::ReadSections(TStrings *strings) const
{
    strings->SetList(Load().SectionNames());
}

void TIniFile::ReadSectionValues(const QString &section, TStrings *strings) const
{
    strings->SetList(Load().SectionValues(section));
}

void TIniFile::EraseSection(const QString &section)
{
    TIniLines ini = Load();
    // Nothing is saved when there is nothing to erase, so the file is not rewritten needlessly.
    if (!ini.HasSection(section))
        return;
    ini.EraseSection(section);
    Save(ini);
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    TIniLines ini = Load();
    if (!ini.HasKey(section, ident))
        return;
    ini.DeleteKey(section, ident);
    Save(ini);
}

// Does nothing, because every change has already been saved.
void TIniFile::UpdateFile() {}

bool TIniFile::SectionExists(const QString &section) const
{
    return Load().HasSection(section);
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return Load().HasKey(section, ident);
}

// --- TMemIniFile ------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString &fileName) : TCustomIniFile(fileName), m_ini(LoadIniFile(fileName)) {}
TMemIniFile::~TMemIniFile() = default;

QString TMemIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    // Reads see only the lines loaded at construction and later in-memory edits, not later changes
    // to the file.
    return m_ini.Read(section, ident, def);
}

void TMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    CheckWritable(section, ident, value);
    // The change stays in memory until UpdateFile.
    m_ini.Write(section, ident, value);
}

void TMemIniFile::ReadSection(const QString &section, TStrings *strings) const
{
    strings->SetList(m_ini.Keys(section));
}

void TMemIniFile::ReadSections(TStrings *strings) const
{
    strings->SetList(m_ini.SectionNames());
}

void TMemIniFile::ReadSectionValues(const QString &section, TStrings *strings) const
{
    strings->SetList(m_ini.SectionValues(section));
}

void TMemIniFile::EraseSection(const QString &section)
{
    m_ini.EraseSection(section);
}

void TMemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    m_ini.DeleteKey(section, ident);
}

void TMemIniFile::UpdateFile()
{
    // Writes the whole in-memory text, replacing anything written to the file since it was loaded.
    SaveIniFile(FileName(), m_ini);
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return m_ini.HasSection(section);
}

bool TMemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return m_ini.HasKey(section, ident);
}

void TMemIniFile::Clear()
{
    // The line-ending choice made at load is kept.
    m_ini.lines.clear();
}

void TMemIniFile::GetStrings(TStrings *list) const
{
    // Returns the raw lines, including comments and blank lines.
    list->SetList(m_ini.lines);
}

void TMemIniFile::SetStrings(const TStrings *list)
{
    // The lines are taken verbatim and parsed only when read; crlf stays as loaded.
    m_ini.lines.clear();
    for (int i = 0; i < list->Count(); ++i)
        m_ini.lines << list->Get(i);
}
