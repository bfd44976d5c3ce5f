#pragma once
// The in-place editors of the preview: memo text and pictures copied to
// and pasted from the clipboard (one object or a grid of memos), and a
// text box laid over a memo to edit its text; plus their registration.
#include "report/model/lvxPreviewDesigner.h"

#include <QPointer>
#include <QTextEdit>

class TMemoryStream;

// Copy and paste of several selected objects at once, in reading order.
class TlvxInPlaceBaseCopyPasteEditor : public TlvxInPlaceEditor {
    QUIRAMOR_CLASS(TlvxInPlaceBaseCopyPasteEditor, TlvxInPlaceEditor)
public:
    using TlvxInPlaceEditor::TlvxInPlaceEditor;
    // The selection's text as a grid: cells by tabs, rows by line breaks.
    void CopyGoupContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                         TlvxCopyPasteType CopyAs) override;
    // Tab-separated clipboard text into the selection, cell by cell.
    void PasteGoupContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                          TlvxCopyPasteType PasteAs) override;
};

class TlvxInPlaceMemoCopyPasteEditor : public TlvxInPlaceBaseCopyPasteEditor {
    QUIRAMOR_CLASS(TlvxInPlaceMemoCopyPasteEditor, TlvxInPlaceBaseCopyPasteEditor)
public:
    using TlvxInPlaceBaseCopyPasteEditor::TlvxInPlaceBaseCopyPasteEditor;
    // Text only: into Buffer (lines joined by blanks, UTF-16) or onto the
    // clipboard.
    void CopyContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                     TlvxCopyPasteType CopyAs) override;
    void PasteContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                      TlvxCopyPasteType PasteAs) override;
    bool IsPasteAvailable(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                          TlvxCopyPasteType PasteAs) override;
    TlvxCopyPasteType DefaultContentType() override { return cptText; }
};

class TlvxInPlacePictureCopyPasteEditor : public TlvxInPlaceEditor {
    QUIRAMOR_CLASS(TlvxInPlacePictureCopyPasteEditor, TlvxInPlaceEditor)
public:
    using TlvxInPlaceEditor::TlvxInPlaceEditor;
    void CopyContent(TlvxComponent *CopyFrom, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                     TlvxCopyPasteType CopyAs) override;
    void PasteContent(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams, TStream *Buffer,
                      TlvxCopyPasteType PasteAs) override;
    bool IsPasteAvailable(TlvxComponent *PasteTo, TlvxInteractiveEventsParams &EventParams,
                          TlvxCopyPasteType PasteAs) override;
};

// The text box of the text editors: finishes on losing the focus and on
// Ctrl+Enter; Esc drops the typing and finishes.
class TlvxInPlaceTextBox : public QTextEdit {
public:
    explicit TlvxInPlaceTextBox(QWidget *Parent = nullptr);
    ~TlvxInPlaceTextBox() override;
    std::function<void()> OnFinish;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
};

// Edits an object's text in a text box over it.
class TlvxInPlaceMemoEditorBase : public TlvxInPlaceEditor {
    QUIRAMOR_CLASS(TlvxInPlaceMemoEditorBase, TlvxInPlaceEditor)
public:
    TlvxInPlaceMemoEditorBase(TClass aClassRef, QWidget *aOwner);
    ~TlvxInPlaceMemoEditorBase() override;
    bool HasCustomEditor() override { return true; }
    // The box covers the object as drawn at the editor's offset and scale.
    void EditInPlace(TObject *aParent, const TRect &aRect) override;
    // Writes a modified text back and reports it; hides the box. True when
    // the last edit wrote the object.
    bool EditInPlaceDone() override;
    // Ends an edit; starts one in the text tool, or on Alt+click in the
    // preview for an object that may be edited there.
    bool DoMouseUp(int X, int Y, int Button, quint32 Shift, TlvxInteractiveEventsParams &EventParams) override;
    // Swallowed while the box is open, so nothing scrolls under it.
    bool DoMouseWheel(quint32 Shift, int WheelDelta, const QPoint &MousePos,
                      TlvxInteractiveEventsParams &EventParams) override;
    void FinalizeUI(TlvxInteractiveEventsParams &EventParams) override;

    QTextEdit *InPlaceMemo() const { return FInPlaceMemo; }
    bool Edited() const { return FEdited; }

protected:
    virtual void LoadEditor() {}
    virtual void SaveEditor() {}
    virtual void CreateTextBox() = 0;
    void ComponentGone() override;
    // Sets up the box CreateTextBox made.
    void InitTextBox();

    QPointer<TlvxInPlaceTextBox> FInPlaceMemo;
    bool FEdited = false;

private:
    bool m_finishing = false;
};

class TlvxInPlaceTextEditorBase : public TlvxInPlaceMemoEditorBase {
    QUIRAMOR_CLASS(TlvxInPlaceTextEditorBase, TlvxInPlaceMemoEditorBase)
public:
    TlvxInPlaceTextEditorBase(TClass aClassRef, QWidget *aOwner);

protected:
    void CreateTextBox() override;
};

class TlvxInPlaceMemoEditor : public TlvxInPlaceTextEditorBase {
    QUIRAMOR_CLASS(TlvxInPlaceMemoEditor, TlvxInPlaceTextEditorBase)
public:
    using TlvxInPlaceTextEditorBase::TlvxInPlaceTextEditorBase;

protected:
    // The memo's text (less one trailing line break), wrapping, alignment
    // and scaled font into the box.
    void LoadEditor() override;
    void SaveEditor() override;
};

// Designer editors: registered for a designer only, which this system
// does not have; they do nothing here.
class TlvxInPlaceDataFiledEditor : public TlvxInPlaceEditor {
    QUIRAMOR_CLASS(TlvxInPlaceDataFiledEditor, TlvxInPlaceEditor)
public:
    using TlvxInPlaceEditor::TlvxInPlaceEditor;
};

class TlvxInPlaceBandEditor : public TlvxInPlaceEditor {
    QUIRAMOR_CLASS(TlvxInPlaceBandEditor, TlvxInPlaceEditor)
public:
    using TlvxInPlaceEditor::TlvxInPlaceEditor;
};

// The registrations of the editors above (made at start-up).
void lvxRegisterInPlaceEditors();
