#pragma once
// The report model's basic value types and enums, shared by every element.
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include <QString>

class TStream;
class TlvxXMLItem;
class TlvxXMLSerializer;
class TlvxDataSet;
class TCanvas;
class TFont;
class TCustomIniFile;
class TlvxComponentEditorsManager;
struct TlvxInteractiveEventsParams;

QUIRAMOR_EXCEPTION(EDuplicateName, EComponentError)

struct TlvxRect {
    long double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TlvxPoint {
    long double X = 0, Y = 0;
};
inline TlvxRect lvxRect(long double Left, long double Top, long double Right, long double Bottom)
{
    return {Left, Top, Right, Bottom};
}
inline TlvxPoint lvxPoint(long double X, long double Y)
{
    return {X, Y};
}
enum TlvxHAlign { haLeft, haRight, haCenter, haBlock };
enum TlvxVAlign { vaTop, vaBottom, vaCenter };
// The font attributes of a difference text (Name, Size, Color, Style,
// Charset, in that order, each only when it differs), each written as
// Prefix, the name and the value.
QString FontDiff(const TFont *F, const TFont *G, const QString &Prefix);
// X rounded to 8 decimal places, half to even.
long double lvxRoundTo8(long double X);
// A position as a sort key ("1" and "%9.2f" of it, "0" and "%9.2f" of its
// magnitude when negative): the keys of ordinary coordinates sort as the
// positions do.
QString lvxPositionKey(long double Value);

enum TlvxComponentStyleFlag {
    csContainer,
    csPreviewVisible,
    csDefaultDiff,
    csHandlesNestedProperties,
    csContained,
    csAcceptsLvxComponents,
    csObjectsContainer,
};
using TlvxComponentStyle = TSet<TlvxComponentStyleFlag>;

enum TlvxDesignTool { dtSelect, dtHand, dtZoom, dtText, dtFormat, dtEditor };
enum TlvxDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TlvxRestriction { rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit, rfDontEditInPreview, rfDontCopy };
using TlvxRestrictions = TSet<TlvxRestriction>;
const TEnumInfo &TlvxRestrictionInfo();

enum TlvxAnchor { lvaLeft, lvaTop, lvaRight, lvaBottom };
using TlvxAnchors = TSet<TlvxAnchor>;
const TEnumInfo &TlvxAnchorInfo();

enum TlvxProcessAtMode {
    paDefault, paReportFinished, paReportPageFinished, paPageFinished, paColumnFinished, paDataFinished,
    paGroupFinished, paCustom
};
enum class TlvxListAction { Added, Extracted, Deleted };
// What a report announces progress for (a build, an export, a print).
enum TlvxProgressType : int { ptRunning, ptExporting, ptPrinting };
