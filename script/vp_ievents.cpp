/*
 * Implements the DoEvent of each bridge. The host event's arguments become Variants in the order
 * the script procedure declares them, with the sender first, and CallHandler runs the procedure.
 * For events with var parameters, the procedure's parameter values after the call are copied back
 * into the host's references. This copy is made only for parameters the procedure actually
 * declares.
 */
#include "script/vp_ievents.h"

namespace {
Variant ShiftBits(TShiftState Shift)
{
    // Only the low eight bits of the shift state reach the script.
    return Variant(int32_t(Shift.Bits() & 0xFF));
}

// A procedure that declares fewer parameters than the event passes leaves
// the host's value as it was.
bool Declares(const TvpCustomEvent *Bridge, int Index)
{
    // Index counts from zero with the sender at 0, so Declares(this, 1) asks whether the procedure
    // has at least two parameters.
    return Bridge->Handler()->Count() > Index;
}
} // namespace

void TvpNotifyEvent::DoEvent(TObject *Sender)
{
    CallHandler({vpObjectToVariant(Sender)});
}

void TvpMouseEvent::DoEvent(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    CallHandler({vpObjectToVariant(Sender), Variant(int32_t(Button)), ShiftBits(Shift), Variant(int32_t(X)),
                 Variant(int32_t(Y))});
}

void TvpMouseMoveEvent::DoEvent(TObject *Sender, TShiftState Shift, int X, int Y)
{
    CallHandler({vpObjectToVariant(Sender), ShiftBits(Shift), Variant(int32_t(X)), Variant(int32_t(Y))});
}

void TvpKeyEvent::DoEvent(TObject *Sender, quint16 &Key, TShiftState Shift)
{
    CallHandler({vpObjectToVariant(Sender), Variant(int32_t(Key)), ShiftBits(Shift)});
    if (Declares(this, 1))
        Key = quint16(ParamValue(1).ToInt32());
}

void TvpKeyPressEvent::DoEvent(TObject *Sender, QChar &Key)
{
    CallHandler({vpObjectToVariant(Sender), Variant(QString(Key))});
    // An emptied key reaches the host as the null character.
    if (Declares(this, 1)) {
        const QString s = VarToStr(ParamValue(1));
        Key = s.isEmpty() ? QChar() : s.at(0);
    }
}

void TvpCloseEvent::DoEvent(TObject *Sender, TCloseAction &Action)
{
    CallHandler({vpObjectToVariant(Sender), Variant(int32_t(Action))});
    if (Declares(this, 1))
        Action = TCloseAction(ParamValue(1).ToInt32());
}

void TvpCloseQueryEvent::DoEvent(TObject *Sender, bool &CanClose)
{
    CallHandler({vpObjectToVariant(Sender), Variant(CanClose)});
    if (Declares(this, 1))
        CanClose = ParamValue(1).ToBool();
}

void TvpCanResizeEvent::DoEvent(TObject *Sender, int &NewWidth, int &NewHeight, bool &Resize)
{
    CallHandler({vpObjectToVariant(Sender), Variant(int32_t(NewWidth)), Variant(int32_t(NewHeight)), Variant(Resize)});
    // Each value is checked on its own, so a procedure that declares only Sender and NewWidth
    // changes the width and leaves the height and the Resize flag as the host set them.
    if (Declares(this, 1))
        NewWidth = ParamValue(1).ToInt32();
    if (Declares(this, 2))
        NewHeight = ParamValue(2).ToInt32();
    if (Declares(this, 3))
        Resize = ParamValue(3).ToBool();
}
