#pragma once
// Opens the report engine's compiled HTML help at a topic through the
// system's HTML help viewer, found once at start-up.
#include <QString>

class QWidget;

// Shows Topic (a help file path, optionally followed by "::/" and a page)
// over Owner. Does nothing when the system has no HTML help viewer.
void lvxShowHelpTopic(QWidget *Owner, const QString &Topic);
