#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"

#include "platform/core/Object.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#if __has_include("script/vp_iconst.h")
#include "script/vp_iconst.h"
#define LVX_HAVE_SCRIPT_MESSAGES 1
#endif

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

std::unique_ptr<TlvxResources> &instance()
{
    static std::unique_ptr<TlvxResources> res;
    return res;
}

struct HelpTopic {
    const char *sender;
    const char *topic;
};
const HelpTopic kHelpTopics[] = {
    {"TlvxDesignerForm", "Designer.htm"},
    {"TlvxOptionsEditor", "Designer_options.htm"},
    {"TlvxReportEditorForm", "Report_options.htm"},
    {"TlvxPageEditorForm", "Page_options.htm"},
    {"TlvxCrossEditorForm", "Cross_tab_reports.htm"},
    {"TlvxChartEditorForm", "Diagrams.htm"},
    {"TlvxSyntaxMemo", "Script.htm"},
    {"TlvxDialogPage", "Dialogue_forms.htm"},
    {"TlvxDialogComponent", "Data_access_components.htm"},
    {"TlvxVarEditorForm", "Variables.htm"},
    {"TlvxHighlightEditorForm", "Conditional_highlighting.htm"},
    {"TlvxSysMemoEditorForm", "Inserting_aggregate_function.htm"},
    {"TlvxFormatEditorForm", "Values_formatting.htm"},
    {"TlvxGroupEditorForm", "Report_with_groups.htm"},
    {"TlvxPictureEditorForm", "Picture_object.htm"},
    {"TlvxMemoEditorForm", "Text_object.htm"},
    {"TlvxSQLEditorForm", "TlvxADOQuery.htm"},
};

const char *const kScriptMessageKeys[] = {
    "SLangNotFound", "SInvalidLanguage", "SIdRedeclared", "SUnknownType", "SIncompatibleTypes",
    "SIdUndeclared", "SClassRequired", "SIndexRequired", "SStringError", "SClassError",
    "SArrayRequired", "SVarRequired", "SNotEnoughParams", "STooManyParams", "SLeftCantAssigned",
    "SForError", "SEventError"};

} // namespace

TlvxResources *lvxResources()
{
    auto &res = instance();
    if (!res) {
        res = std::make_unique<TlvxResources>();
        lvxLoadEngineStrings(res.get());
        lvxLoadExportStrings(res.get());
    }
    return res.get();
}

void lvxFreeResources()
{
    instance().reset();
}

QString lvxGet(int Id)
{
    return lvxResources()->Get(QString::number(Id));
}

void lvxShowHelpTopic(const QString &) {}

TlvxResources::TlvxResources() : m_helpFile(QStringLiteral("LVUser.chm"))
{
    const QStringList files = QDir(lvxGetAppPath()).entryList({QStringLiteral("*.lvc")}, QDir::Files);
    for (QString f : files) {
        f = f.toLower();
        f.remove(f.indexOf(QLatin1String(".lvc")), 4);
        if (!f.isEmpty())
            f[0] = f[0].toUpper();
        m_languages << f;
    }
    m_languages.sort();
}

TlvxResources::~TlvxResources() = default;

int TlvxResources::find(const QString &Key, bool &Found) const
{
    auto it = std::lower_bound(m_names.begin(), m_names.end(), Key, [](const Name &n, const QString &k) {
        return n.key.compare(k, Qt::CaseInsensitive) < 0;
    });
    const int i = int(it - m_names.begin());
    Found = i < m_names.size() && m_names[i].key.compare(Key, Qt::CaseInsensitive) == 0;
    return i;
}

QString TlvxResources::Get(const QString &StrName) const
{
    bool found = false;
    const int i = find(StrName, found);
    QString text = found ? m_values.Get(m_names[i].index) : StrName;
    if (text.startsWith(QLatin1Char('!')))
        text.remove(0, 1);
    return text;
}

void TlvxResources::AddW(const QString &Ref, const QString &Str)
{
    bool found = false;
    const int i = find(Ref, found);
    if (found) {
        m_values.Put(m_names[i].index, Str);
        return;
    }
    const int index = m_values.Add(Str);
    m_names.insert(i, {Ref, index});
}

void TlvxResources::AddStrings(const QString &Str)
{
    TlvxWideStrings lines;
    lines.SetText(Str);
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines[i];
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq == line.size() - 1)
            continue;
        AddW(line.left(eq), line.mid(eq + 1));
    }
}

void TlvxResources::AddXML(const QByteArray &Str)
{
    TMemoryStream stream;
    stream.WriteBuffer(Str);
    stream.SetPosition(0);
    LoadFromStream(&stream);
}

void TlvxResources::LoadFromFile(const QString &FileName)
{
    if (!QFileInfo::exists(FileName))
        return;
    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(&stream);
}

void TlvxResources::LoadFromStream(TStream *Stream)
{
    struct Refresh {
        TlvxResources *res;
        bool ok = false;
        ~Refresh()
        {
            if (ok)
                res->UpdateFSResources();
        }
    } refresh{this};
    TlvxXMLDocument doc;
    doc.LoadFromStream(Stream);
    TlvxXMLItem *root = doc.Root();
    if (root->Name() == QLatin1String("Resources")) {
        m_codePage = uint32_t(StrToInt(root->Prop(QStringLiteral("CodePage"))));
        for (int i = 0; i < root->Count(); ++i) {
            TlvxXMLItem *item = root->Items(i);
            if (item->Name() != QLatin1String("StrRes"))
                continue;
            QString text = lvxXMLUnescape(item->Prop(QStringLiteral("Text")));
            if (doc.OldVersion())
                text = QString::fromUtf8(lvxUnicodeToAnsi(text));
            AddW(item->Prop(QStringLiteral("Name")), text);
        }
    }
    refresh.ok = true;
}

void TlvxResources::Clear()
{
    m_names.clear();
    m_values.Clear();
}

void TlvxResources::UpdateFSResources()
{
#ifdef LVX_HAVE_SCRIPT_MESSAGES
    for (const char *key : kScriptMessageKeys)
        vpSetMsg(QLatin1String(key), Get(QLatin1String(key)));
#else
    Q_UNUSED(kScriptMessageKeys);
#endif
}

QString TlvxResources::HelpPath(const QString &SenderClassName) const
{
    QString topic;
    for (const HelpTopic &t : kHelpTopics)
        if (SenderClassName.compare(QLatin1String(t.sender), Qt::CaseInsensitive) == 0)
            topic = QStringLiteral("::/") + QLatin1String(t.topic);
    return lvxGetAppPath() + m_helpFile + topic;
}

void TlvxResources::Help(const TObject *Sender) const
{
    lvxShowHelpTopic(HelpPath(Sender ? Sender->ClassName() : QString()));
}
