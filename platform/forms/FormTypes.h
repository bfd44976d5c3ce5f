#pragma once
// The value types of forms (modal results, window state, form style, border
// icons, position), apart from the forms so that code naming them needs no
// widget header.
#include "platform/core/TypInfo.h"

// The framework's modal results, as forms and buttons answer them.
enum TModalResult : int {
    mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrClose, mrHelp, mrTryAgain, mrContinue,
    mrAll, mrNoToAll, mrYesToAll
};

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
    poOwnerFormCenter
};

const TEnumInfo &WindowStateInfo();
const TEnumInfo &FormStyleInfo();
const TEnumInfo &BorderIconInfo();
const TEnumInfo &PositionInfo();
