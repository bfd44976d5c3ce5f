#pragma once
// Locking the preview while a run sends its pages elsewhere, for code that
// draws no window and so does without the preview's class.
class TlvxCustomPreview;

void lvxLockPreview(TlvxCustomPreview *Preview);
void lvxUnlockPreview(TlvxCustomPreview *Preview);
