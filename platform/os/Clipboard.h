#pragma once
// The system clipboard as the program uses it: text, and pictures in the
// program's own form (any graphic kind, read back unchanged) beside a
// plain image and an enhanced metafile for other programs.
#include <QString>

class TPicture;

bool ClipboardHasText();
QString ClipboardText();
void SetClipboardText(const QString &Text);

// The program's own picture form, an image or an enhanced metafile.
bool ClipboardHasPicture();
// Puts the picture on the clipboard (an empty picture clears it).
void SetClipboardPicture(const TPicture *Picture);
// Loads the clipboard's picture into Picture; false (Picture unchanged)
// when the clipboard holds none that can be read.
bool ClipboardPicture(TPicture *Picture);
