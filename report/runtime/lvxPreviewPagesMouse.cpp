// The prepared pages under the mouse in the preview: hints, hyperlinks,
// drill-down and the views' own mouse events. Apart from the rest of the
// prepared pages because it drives the preview window.
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxPreviewPagesPrivate.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxXML.h"
#include "script/vp_iinterpreter.h"
#include <QDesktopServices>
#include <QUrl>
#include <cmath>

using lvxPreviewPagesPrivate::IntAttr;
using lvxPreviewPagesPrivate::RoundI;

namespace {

// The Shift flag of a shift state passed as its bit set.
constexpr quint32 kShiftBit = 1u << ssShift;

// The part of a hint before the first '|', which ObjectOver shows in the popup; "Save|Writes the
// file" gives "Save", and a hint with no bar is used whole.
QString ShortHint(const QString &Hint)
{
    const qsizetype bar = Hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? Hint : Hint.left(bar);
}

// The part after the first '|', which ObjectOver sends as the long progress message; "Save|Writes
// the file" gives "Writes the file", and a hint with no bar comes back whole, so both halves then
// carry the same text.
QString LongHint(const QString &Hint)
{
    const qsizetype bar = Hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? Hint : Hint.mid(bar + 1);
}

} // namespace

// The report hears of the leave only when a view was recorded; Next is the view the mouse went to,
// or null. Both the hovered view and the drill header are forgotten and the popup gets an empty
// hint, so the next ObjectOver starts from nothing.
void TlvxPreviewPages::MouseLeave(int X, int Y, TlvxView *Next, TlvxInteractiveEventsParams &Params)
{
    TlvxComponent *report = Report();
    if (report && m_lastObjectOver)
        report->DoPreviewMouseLeave(m_lastObjectOver, X, Y, Next, Params);
    m_lastObjectOver = nullptr;
    m_lastDrill = nullptr;
    if (TlvxCustomPreview *preview = report ? report->Preview() : nullptr)
        preview->ShowObjectHint(QString(), QPoint());
}

// ObjectOver calls this on a click or double click over a view when no drill header is involved; a
// custom link does nothing here.
void TlvxPreviewPages::FollowHyperlink(TlvxView *View, TlvxCustomPreview *Preview, TlvxInteractiveEventsParams &Params)
{
    TlvxHyperlink *link = View->Hyperlink();
    const QString value = link->Value;
    TlvxComponent *report = Report();
    switch (link->Kind) {
    case hkURL:
        // Only web and mail addresses reach the desktop.
        if (lvxIsOpenableURL(value))
            QDesktopServices::openUrl(QUrl(value.trimmed()));
        break;
    case hkAnchor:
        // Anchors keep a page counted from 0 while SetPosition counts from 1, so an anchor on page
        // 0 with top 120 goes to page 1 at 120; an unknown anchor or a missing preview does
        // nothing.
        if (!value.isEmpty())
            if (TlvxXMLItem *anchor = FindAnchor(value))
                if (Preview)
                    Preview->SetPosition(IntAttr(anchor, "page") + 1, IntAttr(anchor, "top"));
        break;
    case hkPageNumber: {
        bool ok = false;
        // The value is trimmed first, so " 4 " goes to page 4, while anything that is not a whole
        // number, such as "4a", leaves the page alone.
        const int n = value.trimmed().toInt(&ok);
        if (ok && Preview)
            Preview->SetPageNo(n);
        break;
    }
    case hkDetailReport:
        // A tab already named by the value is switched to; a new detail report is built only when
        // SwitchToTab finds none.
        if (!Preview || !report || Preview->SwitchToTab(value))
            break;
        // The leave goes out while the hovered view still belongs to the report on show.
        MouseLeave(0, 0, nullptr, Params);
        if (TlvxComponent *detail = report->CreateDetailReport(nullptr, link))
            Preview->AddPreviewTab(detail, value, link->TabCaption, true, QString());
        // Cleared again after the new tab, so the next event hit-tests afresh rather than use a
        // view of the old pages.
        m_lastObjectOver = nullptr;
        m_lastDrill = nullptr;
        break;
    case hkDetailPage: {
        if (!Preview || !report || Preview->SwitchToTab(value))
            break;
        // A name that is not a report page of this report leaves everything as it is.
        auto *page = dynamic_cast<TlvxReportPage *>(report->FindObject(link->DetailPage));
        if (!page)
            break;
        // The link's variables go to the report before the page is prepared, so the detail page is
        // built with them.
        link->AssignVariables(report);
        MouseLeave(0, 0, nullptr, Params);
        // The report takes the new pages; these stay with the preview's
        // current tab.
        auto *pages = new TlvxPreviewPages(report);
        report->SetPreviewPages(pages);
        if (TlvxCustomEngine *engine = report->Engine())
            engine->SetPreviewPages(pages);
        report->SetPreview(nullptr);
        report->PreparePage(page);
        // The new tab shows this same report, now holding the detail pages, with the page name
        // passed along.
        Preview->AddPreviewTab(report, value, link->TabCaption, true, link->DetailPage);
        break;
    }
    case hkCustom:
        break;
    }
}

// The drill state is a list of header names: an absent name is added and a present one removed, so
// two toggles restore the first state. The refresh runs afterwards so the pages are prepared with
// the new state, and the hover pointers are dropped so the next event searches again.
void TlvxPreviewPages::ToggleDrill(TlvxGroupHeader *Header, TlvxCustomPreview *Preview)
{
    if (TStringList *state = Report() ? Report()->DrillState() : nullptr) {
        const int i = state->IndexOf(Header->DrillName);
        if (i < 0)
            state->Add(Header->DrillName);
        else
            state->Delete(i);
    }
    if (Preview)
        Preview->RefreshReport();
    m_lastObjectOver = nullptr;
    m_lastDrill = nullptr;
}

void TlvxPreviewPages::ObjectOver(int Index, int X, int Y, int Button, quint32 Shift, long double Scale,
                                  long double OffsetX, long double OffsetY, TlvxPreviewIntEventParams &EventParams)
{
    // An index outside the pages, such as -1 for a point above the first page, or a running engine
    // ends the event at once.
    if (Index < 0 || Index >= GetCount() || (Engine() && Engine()->Running()))
        return;
    TlvxReportPage *page = GetPage(Index);
    if (!page)
        return;
    // The page stays locked for the whole event; Unpin's destructor unlocks it on every return
    // path.
    LockPage();
    struct Unpin {
        TlvxPreviewPages *Pages;
        ~Unpin() { Pages->UnlockPage(); }
    } unpin{this};
    TlvxComponent *report = Report();
    TlvxCustomPreview *preview = report ? report->Preview() : nullptr;

    // With mirrored margins an odd index, which is an even page number, starts at its right
    // margin: index 1 is page 2.
    const bool mirror = page->MirrorMargins() && Index % 2 == 1;
    // The offset moves from the page corner to the printable area: at Scale 2 with a 10 mm margin
    // it grows by 2 × 10 × lvxMMToPixels.
    OffsetX += Scale * (mirror ? page->RightMargin() : page->LeftMargin()) * lvxMMToPixels;
    OffsetY += Scale * page->TopMargin() * lvxMMToPixels;
    TlvxInteractiveEventsParams params;
    // Without a preview the params always ask for a refresh.
    if (preview)
        preview->SetDefaultEventParams(params);
    else
        params.Refresh = true;
    params.OffsetX = OffsetX;
    params.OffsetY = OffsetY;
    params.Scale = Scale;
    params.EditMode = EventParams.EditMode;
    // rx and ry place the mouse relative to the printable area in window pixels, not divided by
    // Scale; the view handlers and leave events get these.
    const int ox = RoundI(OffsetX), oy = RoundI(OffsetY);
    const int rx = X - ox, ry = Y - oy;

    // The object under the mouse.
    TlvxView *obj = nullptr;
    // Only a move, or an event with no recorded view, hit-tests again; a press, release or click
    // goes to the view the last move found.
    if (EventParams.MouseEventType == meMouseMove || !m_lastObjectOver) {
        // Back from window pixels to unscaled page units: X 250, OffsetX 50 and Scale 2 give px
        // 100.
        const long double px = (X - OffsetX) / Scale, py = (Y - OffsetY) / Scale;
        TlvxComponent *c = page->GetContainedComponent(px, py);
        if (auto *header = dynamic_cast<TlvxGroupHeader *>(c); header && header->DrillDown) {
            // The header counts only with the mouse inside its scaled rectangle, edges included:
            // AbsLeft 100, Width 200, Scale 1.5 and ox 50 give Left 200 and Right 500.
            const TRect r(RoundI(header->AbsLeft() * Scale) + ox, RoundI(header->AbsTop() * Scale) + oy,
                          RoundI((header->AbsLeft() + header->Width()) * Scale) + ox,
                          RoundI((header->AbsTop() + header->Height()) * Scale) + oy);
            if (X >= r.Left && X <= r.Right && Y >= r.Top && Y <= r.Bottom)
                m_lastDrill = header;
        }
        obj = dynamic_cast<TlvxView *>(c);
        // A component whose own test does not contain the point counts as no view.
        if (obj && !obj->IsContain(px, py))
            obj = nullptr;
    } else {
        obj = m_lastObjectOver;
    }
    TlvxGroupHeader *drill = m_lastDrill;

    TlvxPreviewOptions *options = PreviewOptions();
    const bool selection = options && options->Buttons().Contains(pbSelection);
    TlvxSelectedObjectsList *selected = preview ? preview->SelectionList() : nullptr;
    // A press with the selection button enabled clears a non-empty selection, except a Shift press
    // over a view, which toggles that view below.
    if (selection && EventParams.MouseEventType == meMouseDown && (!obj || !(Shift & kShiftBit)) && selected &&
        selected->Count() > 0) {
        selected->Clear();
        params.Refresh = true;
    }

    if (obj) {
        // On a change of view the old one is left with the new one as Next, and the new one is
        // entered with the old one as its predecessor, before it is recorded.
        if (obj != m_lastObjectOver) {
            if (report && m_lastObjectOver)
                report->DoPreviewMouseLeave(m_lastObjectOver, rx, ry, obj, params);
            if (report)
                report->DoPreviewMouseEnter(obj, m_lastObjectOver, params);
            m_lastObjectOver = obj;
        }
        // A view inside a drill-down header makes that header the drill target even where the
        // rectangle test above failed.
        if (auto *header = dynamic_cast<TlvxGroupHeader *>(obj->Parent()); header && header->DrillDown)
            drill = header;
        if (obj->Cursor() != crDefault)
            EventParams.Cursor = qint16(obj->Cursor());
        // A view with a link puts the link in the progress message and, unless it sets its own
        // cursor, shows the hand.
        if (!obj->Hyperlink()->Value.isEmpty()) {
            if (report)
                report->SetProgressMessage(obj->Hyperlink()->Value);
            if (obj->Cursor() == crDefault)
                EventParams.Cursor = crHandPoint;
        }
        if (!obj->Hint().isEmpty() && obj->ShowHint() && preview && preview->UseReportHints()) {
            if (report)
                report->SetProgressMessage(LongHint(obj->Hint()), true);
            // The popup takes the short half at the mouse, moved down a fixed amount when the
            // preview shows tabs.
            preview->ShowObjectHint(ShortHint(obj->Hint()), QPoint(X, Y + (preview->TabsVisible() ? 22 : 0)));
        }
        // Reset so that only this event's handlers can mark the view modified.
        params.Modified = false;
        switch (EventParams.MouseEventType) {
        case meClick:
        case meDbClick:
            if (report)
                report->DoPreviewClick(obj, Button, Shift, params.Modified, params,
                                       EventParams.MouseEventType == meDbClick);
            break;
        case meMouseMove:
            obj->MouseMove(rx, ry, Shift, params);
            break;
        case meMouseUp:
            if (report)
                report->DoPreviewMouseUp(obj, rx, ry, Button, Shift, params);
            break;
        case meMouseDown:
            EventParams.RetResult = obj->MouseDown(rx, ry, Button, Shift, params);
            if (selection && (Shift & kShiftBit) && selected) {
                if (selected->IndexOf(obj) >= 0)
                    selected->Remove(obj);
                else
                    selected->Add(obj);
                params.Refresh = true;
            }
            break;
        case meDragOver:
            EventParams.RetResult =
                obj->DragOver(EventParams.Sender, rx, ry, EventParams.State, EventParams.Accept, params);
            break;
        case meDragDrop:
            // Drag drop gets the window coordinates; the other handlers get rx and ry.
            EventParams.RetResult = obj->DragDrop(EventParams.Sender, X, Y, params);
            break;
        case meMouseWheel:
            EventParams.RetResult = obj->MouseWheel(Shift, EventParams.WheelDelta, EventParams.MousePos, params);
            break;
        }
        const bool click = EventParams.MouseEventType == meClick || EventParams.MouseEventType == meDbClick;
        // A click follows the hyperlink only when no drill header is involved; for any other event
        // the report hears that the mouse is over the view.
        if (!click || drill || !m_lastObjectOver) {
            if (report)
                report->DoMouseOverObject(obj);
        } else {
            FollowHyperlink(obj, preview, params);
        }

        if (params.Modified && m_lastObjectOver) {
            TlvxView *modified = m_lastObjectOver;
            ModifyObject(modified);
            if (!modified->OnContentChanged.isEmpty() && report) {
                TList changed;
                // The script gets the view, a list to fill with other views it changed, and the
                // refresh flag. Element 2 is read back, so the script can turn the repaint on or
                // off, and each listed view is marked modified too.
                Variant args = VarArrayOf({vpObjectToVariant(modified), vpObjectToVariant(&changed),
                                           Variant(params.Refresh)});
                report->DoParamEvent(modified->OnContentChanged, args);
                EventParams.RetResult = true;
                params.Refresh = VarArrayGet(args, {2}).ToBool();
                for (int i = 0; i < changed.Count(); ++i)
                    if (auto *view = dynamic_cast<TlvxView *>(static_cast<TObject *>(changed.Items(i))))
                        ModifyObject(view);
            }
            // A modification also forgets the recorded drill header.
            m_lastDrill = nullptr;
        }
    } else if (m_lastObjectOver) {
        // The mouse left every view: the leave is sent and both progress messages are emptied.
        MouseLeave(rx, ry, nullptr, params);
        if (report) {
            report->SetProgressMessage(QString());
            report->SetProgressMessage(QString(), true);
        }
    }

    // One repaint after all handlers have run, for either a refresh or a modification.
    if ((params.Refresh || params.Modified) && preview)
        preview->RepaintWorkspace();
    if (drill) {
        // Over a drill header the cursor is always the hand, and only a single left click toggles
        // it; a double click does not.
        EventParams.Cursor = crHandPoint;
        if (EventParams.MouseEventType == meClick && Button == mbLeft)
            ToggleDrill(drill, preview);
    }
}
