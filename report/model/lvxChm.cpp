#include "report/model/lvxChm.h"

namespace {

// The entry point of the system's HTML help viewer: window, path, command
// and data, as the viewer library exports it.
using THtmlHelpProc = void (*)(QWidget *Owner, const QString &Path, int Command, quintptr Data);
constexpr int HH_DISPLAY_TOPIC = 1;

// Compiled HTML help has no viewer library on this system, so the entry is
// never found and every request is dropped quietly, exactly as on a system
// whose viewer library is missing.
THtmlHelpProc findHtmlHelp()
{
    return nullptr;
}

THtmlHelpProc htmlHelp()
{
    static const THtmlHelpProc proc = findHtmlHelp();
    return proc;
}

} // namespace

void lvxShowHelpTopic(QWidget *Owner, const QString &Topic)
{
    if (THtmlHelpProc proc = htmlHelp())
        proc(Owner, Topic, HH_DISPLAY_TOPIC, 0);
}
