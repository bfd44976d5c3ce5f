/*
 * Runs compiled scripts. A TvpScript keeps a name table of variables, procedures, binding modules
 * and event bridges, plus a root statement list that Execute walks. Statements run by walking
 * their lists and stop on the program's break, continue, exit and terminate flags. Designators
 * resolve chains of references: variables, calls of script procedures, helpers for host properties
 * and methods, and string and array elements. A script procedure runs its own child program and
 * saves and restores its locals around recursive calls. Host objects reach scripts as integer
 * handles, and Compile, GetILCode, SetILCode and Evaluate drive TvpILParser from source or IL to
 * the program tree.
 */
#include "script/vp_iinterpreter.h"
#include <memory>
#include "platform/core/ScopeGuard.h"
#include "script/vp_iexpression.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TypInfo.h"
#include "platform/core/SysUtils.h"
#include "script/vp_iilparser.h"
#include "script/vp_istack.h"
#include "script/vp_itools.h"
#include "script/vp_itypes.h"
#include "script/vp_xml.h"
#include <QPoint>
#include <QScopeGuard>
#include <QVarLengthArray>
#include <string_view>
#include <algorithm>
#include <iterator>
#include <typeinfo>
#include <utility>

// ---------------------------------------------------------------- item list

TvpItemList::~TvpItemList()
{
    // The list owns its items: destroying it deletes every one of them.
    for (TvpItemList *i : FItems)
        delete i;
}

// Takes out the first occurrence without deleting it, so ownership passes to the caller; an item
// that is not in the list is ignored.
void TvpItemList::Remove(TvpItemList *Item)
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it != FItems.end())
        FItems.erase(it);
}

// Deletes every item and leaves the list empty but usable.
void TvpItemList::Clear()
{
    for (TvpItemList *i : FItems)
        delete i;
    FItems.clear();
}

// ---------------------------------------------------------------- variables

TvpCustomVariable::TvpCustomVariable(const QString &AName, TvpVarType ATyp, const QString &ATypeName)
    : FName(AName), FTyp(ATyp), FTypeName(ATypeName), FUppercaseName(AnsiUpperCase(AName)), FValue(Variant::Null())
{
}

// Assigning to a read-only entry, such as a constant or a procedure name, is ignored silently
// rather than raised as an error.
void TvpCustomVariable::SetValue(const Variant &AValue)
{
    if (!FIsReadOnly)
        FValue = AValue;
}

Variant TvpCustomVariable::GetValue()
{
    return FValue;
}

// The name of the type for display. Class and enum entries report their declared type name, a
// Float is shown as Extended, and any other kind falls back to Variant.
QString TvpCustomVariable::GetFullTypeName() const
{
    switch (FTyp) {
    case fvtInt: return QStringLiteral("Integer");
    case fvtBool: return QStringLiteral("Boolean");
    case fvtFloat: return QStringLiteral("Extended");
    case fvtChar: return QStringLiteral("Char");
    case fvtString: return QStringLiteral("String");
    case fvtClass:
    case fvtEnum: return FTypeName;
    case fvtArray: return QStringLiteral("Array");
    case fvtInt64: return QStringLiteral("Int64");
    default: return QStringLiteral("Variant");
    }
}

// Counts only the parameters that are not optional. For example, (a, b; c = 0) gives 2.
int TvpCustomVariable::GetNumberOfRequiredParams() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (!Params(i)->IsOptional())
            ++n;
    return n;
}

// Converts the value to the declared type on every store. Char, class, enum and array variables
// take the value as it is.
void TvpVariable::SetValue(const Variant &AValue)
{
    if (FIsReadOnly)
        return;
    switch (FTyp) {
    case fvtInt:
        // An Integer value is kept as it is; anything else is converted with ToInt32.
        if (AValue.VarType() == varInteger)
            FValue = AValue;
        else
            FValue = Variant(AValue.ToInt32());
        break;
    case fvtBool: FValue = Variant(AValue.ToBool()); break;
    case fvtFloat:
        // A date stored in a Float variable stays varDate, so it is not turned into a bare double.
        if (AValue.VarType() == varDate) FValue = AValue;
        else FValue = Variant(AValue.ToDouble());
        break;
    case fvtString: FValue = Variant(AValue.ToString()); break;
    default: FValue = AValue;
    }
}

// The value hook's answer wins unless it is Null. A hook therefore cannot make the variable read
// as Null; a Null answer falls back to the stored value.
Variant TvpVariable::GetValue()
{
    if (FOnGetVarValue) {
        Variant r = FOnGetVarValue(FName, FTyp, FValue);
        if (!r.IsNull())
            return r;
    }
    return FValue;
}

void TvpStringVariable::SetValue(const Variant &AValue)
{
    // The text lives in FStr, not in FValue, and any value is stored as its text.
    FStr = AValue.ToString();
}

Variant TvpStringVariable::GetValue()
{
    if (FOnGetVarValue) {
        // The hook sees the text wrapped in a Variant, just as a plain variable's hook sees its
        // FValue.
        Variant r = FOnGetVarValue(FName, FTyp, Variant(FStr));
        if (!r.IsNull())
            return r;
    }
    return Variant(FStr);
}

TvpParamItem::TvpParamItem(const QString &AName, TvpVarType ATyp, const QString &ATypeName, bool AIsOptional,
                           bool AIsVarParam)
    : TvpCustomVariable(AName, ATyp, ATypeName), FDefValue(Variant::Null()), FIsOptional(AIsOptional),
      FIsVarParam(AIsVarParam)
{
}

// ---------------------------------------------------------------- procedures

TvpProcVariable::TvpProcVariable(const QString &AName, TvpVarType ATyp, const QString &ATypeName, TvpScript *AParent,
                                 bool AIsFunc)
    : TvpCustomVariable(AName, ATyp, ATypeName), FIsFunc(AIsFunc), FProgram(new TvpScript(nullptr))
{
    // A procedure name cannot be assigned. A function's result is the child program's variable
    // Result, which FRefItem points at.
    FIsReadOnly = true;
    // Names that the procedure's program does not define are looked up in AParent, because Find
    // climbs the Parent links.
    FProgram->Parent = AParent;
    if (AParent)
        FProgram->UseClassLateBinding = AParent->UseClassLateBinding;
    // Only functions get a Result entry; a procedure leaves FRefItem unset.
    if (AIsFunc) {
        auto *res = new TvpVariable(QStringLiteral("Result"), ATyp, ATypeName);
        FProgram->Add(QStringLiteral("Result"), res);
        FRefItem = res;
    }
}

TvpProcVariable::~TvpProcVariable()
{
    // Parameters are owned here and only listed in the child program.
    for (TvpItemList *p : FItems)
        FProgram->Remove(static_cast<TvpCustomVariable *>(p));
    // The parameters were taken out of the program first. Deleting the program clears its
    // non-binding rows, which would otherwise free them a second time before TvpItemList::Clear
    // frees them here.
    delete FProgram;
    TvpItemList::Clear();
}

namespace {
// Finds the script that tracks the running procedure for a child program.
TvpScript *TrackingScript(TvpScript *Prog)
{
    // The nearest ancestor marked MainProg, which Execute sets; it is null when no enclosing
    // script has been executed.
    for (TvpScript *s = Prog->Parent; s; s = s->Parent)
        if (s->MainProg)
            return s;
    return nullptr;
}

// Runs after each call when the tracking script has ClearLocalVars set, so the next call does not
// see the values left by this one.
void ResetLocals(TvpScript *Prog)
{
    for (int i = 0; i < Prog->Count(); ++i) {
        auto *v = dynamic_cast<TvpVariable *>(Prog->Items(i));
        // Result is left alone, and only plain variables are reset.
        if (!v || v->Name().compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0)
            continue;
        // A local still holding Empty was never given a value and stays as it is.
        if (v->GetValue().IsEmpty())
            continue;
        switch (v->Typ()) {
        case fvtInt:
        case fvtFloat:
        // Each of these types takes an Integer 0 and converts it through its own SetValue, so a
        // Float local ends up as 0.0.
        case fvtChar: v->SetValue(Variant(int32_t(0))); break;
        case fvtString: v->SetValue(Variant(QString())); break;
        case fvtVariant: v->SetValue(Variant::Null()); break;
        default: break;
        }
    }
}
} // namespace

// Run and ResetResult have one caller each, on every call's path.
[[gnu::always_inline]] inline void TvpProcVariable::ResetResult()
{
    // What assigning Empty to the typed result gives, without converting
    // at every call; a text result takes the ordinary assignment.
    // The result is the plain variable made with the procedure, so its
    // stored value is what the assignment would leave.
    TvpCustomVariable *r = FRefItem;
    // A read-only result keeps whatever it holds.
    if (r->FIsReadOnly)
        return;
    switch (r->Typ()) {
    case fvtInt: *r->PValue() = Variant(int32_t(0)); break;
    case fvtBool: *r->PValue() = Variant(false); break;
    case fvtFloat: *r->PValue() = Variant(0.0); break;
    case fvtString: *r->PValue() = Variant(QString()); break;
    default: *r->PValue() = Variant(); break;
    }
}

[[gnu::always_inline]] inline Variant TvpProcVariable::Run()
{
    // The previous state is saved, not just overwritten. When a recursive call ends, the outer
    // call that is still running keeps FExecuting true.
    const bool wasExecuting = FExecuting;
    FExecuting = true;
    if (FIsFunc)
        ResetResult();
    // While the call runs, the tracking script's FProgRunning names this procedure's program.
    // ProgName, SetProgName and Evaluate work in that scope; the old value comes back in finish,
    // so nested calls unwind correctly.
    TvpScript *tracked = TrackingScript(FProgram);
    TvpScript *oldRunning = nullptr;
    if (tracked) {
        oldRunning = tracked->FProgRunning;
        tracked->FProgRunning = FProgram;
    }
    // A break or continue outside any loop ends the run like an exit; it
    // must not stop the next call before its first statement.
    auto finish = [&]() {
        FProgram->FBreakCalled = false;
        FProgram->FContinueCalled = false;
        FProgram->FExitCalled = false;
        FProgram->FTerminated = false;
        FProgram->FIsRunning = false;
        FProgram->FProgNameOf = nullptr;
        FProgram->FProgName.clear();
        if (tracked)
            tracked->FProgRunning = oldRunning;
        // Restored before ResetLocals. A value hook that runs during the reset then sees the
        // procedure as no longer executing.
        FExecuting = wasExecuting;
        if (tracked && tracked->ClearLocalVars)
            ResetLocals(FProgram);
    };
    // The flags are cleared on entry as well, so a stop left over from an earlier run does not end
    // this call before its first statement.
    FProgram->FBreakCalled = false;
    FProgram->FContinueCalled = false;
    FProgram->FExitCalled = false;
    FProgram->FTerminated = false;
    FProgram->FIsRunning = true;
    // The name is read through a pointer: a copy would cost two atomic
    // reference count changes at every call.
    FProgram->FProgNameOf = &FName;
    // Put right while an error passes, without catching and throwing it
    // again at every level of a deep recursion. A second error on the way
    // cannot pass on beside the first.
    auto onError = qScopeGuard([&finish] {
        try {
            finish();
        } catch (...) {
        }
    });
    // The result is made in place, not assigned (a call's hot path).
    Variant result = [this] {
        // A program's statement is always a plain list: a direct call.
        FProgram->Statement()->TvpStatement::Execute();
        // The result is the plain variable made with the procedure: called
        // directly, not through the table.
        return FIsFunc ? static_cast<TvpVariable *>(FRefItem)->TvpVariable::GetValue() : Variant::Null();
    }();
    // On success the guard is dropped and finish runs outside it, so an error raised by finish
    // itself still reaches the caller.
    onError.dismiss();
    finish();
    return result;
}

Variant TvpProcVariable::GetValue()
{
    // One compare a call: only a call that finds the stack nearly used up
    // moves to a segment of its own.
    if (vpStackAddress() < vpStackLimit) [[unlikely]] {
        // The callback takes only a void pointer, so the procedure and the slot for its result
        // travel in this struct.
        struct Deeper {
            TvpProcVariable *Proc;
            Variant Result;
        } deeper{this, Variant()};
        vpRunOnDeeperStack([](void *c) {
            auto *d = static_cast<Deeper *>(c);
            d->Result = d->Proc->Run();
        }, &deeper);
        // The result was stored by the callback that ran on the other stack.
        return deeper.Result;
    }
    return Run();
}

// Builds the list of locals that SaveLocalVariables and CallProc copy: every variable, parameter
// and string variable of the child program, in table order. FPlainLocals stays true only when the
// list holds no string variable and no var parameter, which is what lets the copy loops read
// PValue directly.
void TvpProcVariable::ListLocals()
{
    auto list = std::make_unique<Locals>();
    FHasVarParams = false;
    bool plain = true;
    for (int i = 0; i < FProgram->Count(); ++i) {
        TvpCustomVariable *v = FProgram->Items(i);
        // A string variable keeps its text outside PValue, so its FStr address is recorded with
        // it.
        if (auto *sv = dynamic_cast<TvpStringVariable *>(v)) {
            list->push_back({v, &sv->FStr, false});
            plain = false;
        } else if (auto *p = dynamic_cast<TvpParamItem *>(v)) {
            // A var parameter is marked so that RestoreFrame can leave what the call wrote into
            // it.
            list->push_back({v, nullptr, p->IsVarParam()});
            plain = plain && !p->IsVarParam();
        } else if (dynamic_cast<TvpVariable *>(v)) {
            list->push_back({v, nullptr, false});
        }
    }
    FPlainLocals = plain;
    // Taken from the procedure's own parameter list, not from the program's table.
    for (int i = 0; i < Count(); ++i)
        FHasVarParams = FHasVarParams || Params(i)->IsVarParam();
    // Frames still alive hold a pointer to the old list and restore through it. The old list is
    // therefore parked until ReleaseFrames runs, after the last frame ends.
    if (FLocals && !FFrames.empty())
        FRetiredLocals.push_back(std::move(FLocals));
    FLocals = std::move(list);
    // Any change to the program's names bumps ItemsVersion, so the next save or call rebuilds this
    // list.
    FLocalsVersion = FProgram->ItemsVersion();
}

// The call path's helpers are inlined into the calls of this unit, their
// only callers.
[[gnu::always_inline]] inline bool TvpProcVariable::HasVarParams()
{
    if (FLocalsVersion != FProgram->ItemsVersion()) [[unlikely]]
        ListLocals();
    return FHasVarParams;
}

[[gnu::always_inline]] inline int TvpProcVariable::SaveLocalVariables()
{
    // Runs at every recursive call: the list of locals and the slots are
    // kept between calls rather than found and allocated again.
    if (FLocalsVersion != FProgram->ItemsVersion()) [[unlikely]]
        ListLocals();
    // Frames share one buffer, each occupying [Start, Start + n). For example, with three locals
    // the first saved frame uses slots 0 to 2, the next uses 3 to 5, and FSavedTop is then 6.
    const Locals &list = *FLocals;
    const size_t start = FSavedTop, n = list.size();
    // The buffer grows by at least doubling. Frames record an index, not a pointer, so this resize
    // cannot leave them dangling.
    if (FSaved.size() < start + n) [[unlikely]]
        FSaved.resize(std::max(start + n, FSaved.size() * 2));
    FFrames.push_back({start, &list});
    // The stored values themselves are saved (not what a value hook would
    // answer), so that restoring them gives each local exactly what it held.
    Variant *out = FSaved.data() + start;
    const Local *l = list.data();
    if (FPlainLocals) [[likely]] {
        for (size_t i = 0; i < n; ++i)
            out[i] = *l[i].Var->PValue();
    } else {
        for (size_t i = 0; i < n; ++i)
            out[i] = l[i].Str ? Variant(*l[i].Str) : *l[i].Var->PValue();
    }
    // The saved values occupy [start, start + n).
    FSavedTop = start + n;
    // The index of the frame, which is passed back to RestoreLocalVariables.
    return int(FFrames.size() - 1);
}

[[gnu::always_inline]] inline void TvpProcVariable::RestoreFrame(size_t StackIndex, bool bSkipVarParams)
{
    // Copied because pop_back below may destroy the entry while it is still being read.
    const Frame f = FFrames[StackIndex];
    const size_t n = f.List->size();
    const Local *l = f.List->data();
    Variant *v = FSaved.data() + f.Start;
    // The common frame: the newest, of the current list, all plain values.
    if (StackIndex + 1 == FFrames.size() && f.List == FLocals.get() && FPlainLocals) [[likely]] {
        // The saved values are moved back, leaving the slots empty for the next frame.
        for (size_t i = 0; i < n; ++i)
            *l[i].Var->PValue() = std::move(v[i]);
        FSavedTop = f.Start;
        FFrames.pop_back();
        // The end of the outermost saved frame.
        if (FFrames.empty()) [[unlikely]]
            ReleaseFrames();
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        // A var parameter keeps what the call left in it, so the caller can read it; its saved
        // value is dropped.
        if (bSkipVarParams && l[i].VarParam)
            v[i].Clear();
        else if (l[i].Str) {
            *l[i].Str = v[i].RawString();
            v[i].Clear();
        } else {
            *l[i].Var->PValue() = std::move(v[i]);
        }
    }
    if (StackIndex + 1 == FFrames.size()) [[likely]] {
        FSavedTop = f.Start;
        FFrames.pop_back();
    } else {
        // Frames end in the order they began; this keeps the others whole
        // should one ever end out of turn.
        std::move(FSaved.begin() + long(f.Start + n), FSaved.begin() + long(FSavedTop), FSaved.begin() + long(f.Start));
        // For example, frames at slots 0, 3 and 6 with three locals each: ending the middle one
        // moves slots 6 to 8 down to 3 to 5, FSavedTop drops from 9 to 6, and the last frame's
        // Start becomes 3.
        FSavedTop -= n;
        for (size_t i = StackIndex + 1; i < FFrames.size(); ++i)
            FFrames[i].Start -= n;
        FFrames.erase(FFrames.begin() + long(StackIndex));
    }
    if (FFrames.empty())
        ReleaseFrames();
}

// Called only once no frame is left. Parked lists can go, and the buffer is dropped only when it
// has grown past 1024 slots.
void TvpProcVariable::ReleaseFrames()
{
    FRetiredLocals.clear();
    // The slots of a deep recursion do not stay once it is over.
    if (FSaved.size() > 1024) [[unlikely]]
        std::vector<Variant>().swap(FSaved);
}

[[gnu::always_inline]] inline void TvpProcVariable::RestoreLocalVariables(int StackIndex, bool bSkipVarParams,
                                                                         TvpDesignatorItem *dItem)
{
    // A frame of -1 means nothing was saved, because the procedure was not already running, so
    // there is nothing to restore.
    if (StackIndex < 0 || size_t(StackIndex) >= FFrames.size())
        return;
    if (!dItem || !HasVarParams()) [[likely]] {
        RestoreFrame(size_t(StackIndex), bSkipVarParams);
        return;
    }
    // What the call left in its var parameters goes back to the arguments
    // after the frame is restored (an argument may be one of the locals).
    std::vector<std::pair<int, Variant>> varValues;
    // The values are read before RestoreFrame overwrites the parameters with the outer call's
    // values.
    for (int i = 0; i < Count(); ++i)
        if (Params(i)->IsVarParam())
            varValues.emplace_back(i, Params(i)->GetValue());
    RestoreFrame(size_t(StackIndex), bSkipVarParams);
    // Parameters beyond the designator's arguments have no argument to receive them.
    for (auto &[i, v] : varValues)
        if (i < dItem->Count())
            dItem->Items(i)->SetValue(v);
}

// ---------------------------------------------------------------- event bridges

TvpCustomEvent::TvpCustomEvent(TObject *AObject, TvpProcVariable *AHandler) : FHandler(AHandler), FInstance(AObject) {}

TvpCustomEvent::~TvpCustomEvent() = default;

// Runs a script procedure as the body of a native event, passing the event's arguments as its
// parameters.
void TvpCustomEvent::CallHandler(const std::vector<Variant> &Args)
{
    // Locals are saved only when the event fires while the handler is already running, for example
    // from inside its own body; otherwise the frame is -1 and the restores below do nothing.
    const int frame = FHandler->Executing() ? FHandler->SaveLocalVariables() : -1;
    // A handler declaring more parameters than the event passes keeps the
    // extra ones as they are.
    const int n = std::min(int(Args.size()), FHandler->Count());
    try {
        for (int i = 0; i < n; ++i)
            FHandler->Params(i)->SetValue(Args[size_t(i)]);
        FHandler->GetValue();
    } catch (...) {
        // Restored while the error passes, with var parameters left as the call set them, and then
        // the error is raised again.
        FHandler->RestoreLocalVariables(frame, true, nullptr);
        throw;
    }
    FHandler->RestoreLocalVariables(frame, true, nullptr);
}

// The current value of a handler parameter after the call. An index the handler does not declare
// gives Null.
Variant TvpCustomEvent::ParamValue(int Index) const
{
    if (Index < 0 || Index >= FHandler->Count())
        return Variant::Null();
    return FHandler->Params(Index)->GetValue();
}

// ---------------------------------------------------------------- statements

TvpStatement::TvpStatement(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos)
    : FProgram(AProgram), FSourcePos(SourcePos), FUnitName(UnitName)
{
}

[[gnu::always_inline]] inline void TvpStatement::RunLine()
{
    // The walk of TvpScript::RunLine, here where it can be inlined: most
    // statements run without any hook set in the whole process.
    if (!TvpRunLineHook::AnySet()) [[likely]]
        return;
    // Only the nearest script that has a hook is told; hooks set farther up the chain are not
    // called.
    for (TvpScript *s = FProgram; s; s = s->Parent)
        if (s->OnRunLine) [[unlikely]] {
            s->OnRunLine(FProgram, FUnitName, FSourcePos);
            return;
        }
}

void TvpStatement::ExecuteList()
{
    TvpScript *p = FProgram;
    // Cleared on entry, so a position from an earlier error cannot stand for a new one; the test
    // skips the write in the usual empty case.
    if (!p->ErrorPos.isEmpty())
        p->ErrorPos.clear();
    // The failing statement is noted while its error passes by, not by
    // catching it (an error that crosses a deep recursion would be thrown
    // again at every level).
    TvpStatement *current = nullptr;
    // Guards unwind innermost first, and an outer list only writes when ErrorPos is still empty.
    // The innermost failing statement's position therefore wins.
    auto noteError = qScopeGuard([p, &current] {
        if (current && p->ErrorPos.isEmpty())
            p->ErrorPos = current->FSourcePos;
    });
    for (TvpItemList *it : FItems) {
        // A terminated program stops before its next statement, and so does every enclosing list.
        if (p->FTerminated)
            break;
        current = static_cast<TvpStatement *>(it);
        // Read by LastSourcePos, which a try-except statement uses to record where the error
        // arose.
        p->FLastSourcePos = &current->FSourcePos;
        current->Execute();
        // One test for the three flags (they are seldom set).
        if (p->FBreakCalled | p->FContinueCalled | p->FExitCalled)
            break;
    }
    // When the loop ends normally, no error position is recorded.
    noteError.dismiss();
}

// The plain list that every compound statement falls back to.
void TvpStatement::Execute()
{
    ExecuteList();
}

namespace {
// The value of an expression the builder made (conditions and arguments
// are all TvpExpression): its root node is read directly, one virtual
// call fewer.
inline Variant ExprValue(TvpCustomExpression *E)
{
    return static_cast<TvpExpression *>(E)->Root()->GetValue();
}

// A condition's truth: comparisons give Booleans, which need no conversion.
inline bool IsTrue(const Variant &v)
{
    return v.VarType() == varBoolean ? v.RawBool() : v.ToBool();
}

// After one run of a loop body: true when the loop must end. A program that
// runs while an enclosing script has MainProg cleared (a host evaluating an
// expression outside the script's bookkeeping) also ends once that script
// is told to stop: a procedure clears its own flags when it starts, so a
// stop that came before it, or that set only the script's flags, would
// never reach it.
inline bool LoopShouldStop(TvpScript *p)
{
    // Break or exit ends the loop. A continue is consumed here, so the next iteration runs in
    // full.
    if (p->FBreakCalled || p->FExitCalled)
        return true;
    p->FContinueCalled = false;
    for (const TvpScript *s = p->Parent; s; s = s->Parent)
        if (s->FTerminated && !s->MainProg) [[unlikely]] {
            // Both flags are set on p itself, so enclosing lists and loops in this program unwind
            // as well.
            p->FExitCalled = true;
            p->FTerminated = true;
            return true;
        }
    return false;
}
} // namespace

// The statement owns its target designator and its source expression.
TvpAssignmentStmt::~TvpAssignmentStmt()
{
    delete Designator;
    delete Expression;
}

// Caches the direct operands that Execute and ExecuteInPlace use, and nothing else. A designator
// of kind dkVariable is replaced by the variable itself, and an expression by its single item or
// its root node.
void TvpAssignmentStmt::Optimize()
{
    FTarget = Designator;
    // Only a plain variable or parameter can stand in for its designator; every other chain still
    // needs the designator's walk.
    if (Designator->Kind() == dkVariable)
        FTarget = Designator->FRefItem;
    FSource = Expression;
    if (auto *e = dynamic_cast<TvpExpression *>(Expression))
        FSource = e->SingleItem() ? e->SingleItem() : e->Root();
}

void TvpAssignmentStmt::Execute()
{
    // The hook runs first, so a stop it asks for through FTerminated keeps this statement from
    // running.
    RunLine();
    if (FProgram->FTerminated)
        return;
    // The source is read in full before the target is written.
    FTarget->SetValue(FSource->GetValue());
}

template <class Op>
void TvpAssignmentStmt::ExecuteInPlace(Op op)
{
    RunLine();
    if (FProgram->FTerminated)
        return;
    TvpCustomVariable *t = FTarget;
    // An Integer variable without a value hook (a loop's counter or sum):
    // its stored value is what reading gives and an Integer result is what
    // writing stores, so both go straight to it.
    if (t->Typ() == fvtInt && !t->FIsReadOnly && !t->FOnGetVarValue && typeid(*t) == typeid(TvpVariable)) {
        // The variable is read before the right side is evaluated, as in the general path. So x +=
        // f() combines with x's value from before f runs, even if f changes x.
        Variant &stored = *t->PValue();
        const Variant a = stored;
        const Variant b = FSource->GetValue();
        Variant r = op(a, b);
        // A result of another type, such as VarDiv's, goes through SetValue, which converts it
        // back to Integer.
        if (r.VarType() == varInteger)
            stored = std::move(r);
        else
            t->SetValue(r);
        return;
    }
    Variant a = t->GetValue();
    Variant b = FSource->GetValue();
    t->SetValue(op(a, b));
}

void TvpAssignPlusStmt::Execute()
{
    ExecuteInPlace([](const Variant &a, const Variant &b) { return a + b; });
}

void TvpAssignMinusStmt::Execute()
{
    ExecuteInPlace([](const Variant &a, const Variant &b) { return a - b; });
}

void TvpAssignMulStmt::Execute()
{
    ExecuteInPlace([](const Variant &a, const Variant &b) { return a * b; });
}

void TvpAssignDivStmt::Execute()
{
    // The in-place form with VarDiv as its operator.
    ExecuteInPlace([](const Variant &a, const Variant &b) { return VarDiv(a, b); });
}

TvpCallStmt::~TvpCallStmt()
{
    delete Designator;
}

void TvpCallStmt::Execute()
{
    RunLine();
    if (FProgram->FTerminated)
        return;
    // No modifier is a plain call whose result is thrown away, so the callee is told that no
    // result is needed.
    if (Modificator.isEmpty()) {
        Designator->FNeedResult = false;
        Designator->GetValue();
    } else if (Modificator == QLatin1String("+")) {
        // The + form adds 1 to the designator's value (i++ makes 5 into 6); any other modifier
        // subtracts 1.
        Designator->SetValue(Designator->GetValue() + Variant(int32_t(1)));
    } else {
        Designator->SetValue(Designator->GetValue() - Variant(int32_t(1)));
    }
}

// The else branch always exists, as an empty list when the source has none, so Execute never tests
// for null.
TvpIfStmt::TvpIfStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos)
    : TvpStatement(AProgram, UnitName, SourcePos), ElseStmt(new TvpStatement(AProgram, UnitName, SourcePos))
{
}

TvpIfStmt::~TvpIfStmt()
{
    delete Condition;
    delete ElseStmt;
}

void TvpIfStmt::Execute()
{
    RunLine();
    if (FProgram->FTerminated)
        return;
    // The then branch is this statement's own list.
    if (IsTrue(ExprValue(Condition)))
        ExecuteList();
    else
        ElseStmt->TvpStatement::Execute(); // always a plain list: a direct call
}

TvpCaseSelector::~TvpCaseSelector()
{
    delete SetExpression;
}

TvpCaseStmt::TvpCaseStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos)
    : TvpStatement(AProgram, UnitName, SourcePos), ElseStmt(new TvpStatement(AProgram, UnitName, SourcePos))
{
}

TvpCaseStmt::~TvpCaseStmt()
{
    delete Condition;
    delete ElseStmt;
}

void TvpCaseStmt::Execute()
{
    // Evaluated once, before any selector is tested.
    const Variant v = Condition->GetValue();
    RunLine();
    if (FProgram->FTerminated)
        return;
    for (TvpItemList *it : FItems) {
        auto *sel = static_cast<TvpCaseSelector *>(it);
        // The first selector whose set holds the value runs; later selectors that would also match
        // are not tried.
        if (sel->SetExpression->Check(v)) {
            sel->Run();
            return;
        }
    }
    // Runs when no selector matched; it is an empty list when the source gives no else part.
    ElseStmt->Execute();
}

TvpRepeatStmt::~TvpRepeatStmt()
{
    delete Condition;
}

// The body always runs at least once before the condition is tested.
void TvpRepeatStmt::Execute()
{
    RunLine();
    TvpScript *p = FProgram;
    if (p->FTerminated)
        return;
    for (;;) {
        ExecuteList();
        if (LoopShouldStop(p))
            break;
        // Without InverseCondition the loop ends once the condition is true. With it, the loop
        // runs while the condition holds and ends once it is false.
        if (IsTrue(ExprValue(Condition)) == !InverseCondition)
            break;
    }
    // A break is consumed when its loop ends, so it does not also end an enclosing loop; every
    // loop here does the same.
    p->FBreakCalled = false;
}

TvpWhileStmt::~TvpWhileStmt()
{
    delete Condition;
}

void TvpWhileStmt::Execute()
{
    RunLine();
    TvpScript *p = FProgram;
    if (p->FTerminated)
        return;
    // The condition is tested before each run of the body, so a false start never runs the body.
    while (IsTrue(ExprValue(Condition))) {
        ExecuteList();
        if (LoopShouldStop(p))
            break;
    }
    p->FBreakCalled = false;
}

TvpForStmt::~TvpForStmt()
{
    delete BeginValue;
    delete EndValue;
}

void TvpForStmt::Execute()
{
    int32_t b, e;
    // When evaluating a bound fails, the line hook still sees this statement before the error
    // passes on.
    try {
        // Both bounds are evaluated once, before the loop, so a change to them inside the body
        // does not alter the number of runs.
        b = BeginValue->GetValue().ToInt32();
        e = EndValue->GetValue().ToInt32();
    } catch (...) {
        RunLine();
        throw;
    }
    RunLine();
    TvpScript *p = FProgram;
    if (p->FTerminated)
        return;
    // The counter is written straight into the variable's storage, bypassing SetValue and its
    // conversion.
    Variant *target = Variable->PValue();
    if (!Down) {
        // The counter is 64-bit so that an upper bound of INT32_MAX still ends the loop. From
        // 2147483646 to 2147483647 the body runs twice, and the third test sees 2147483648.
        for (int64_t i = b; i <= e; ++i) {
            *target = Variant(int32_t(i));
            ExecuteList();
            if (LoopShouldStop(p))
                break;
        }
    } else {
        // The same for counting down to INT32_MIN.
        for (int64_t i = b; i >= e; --i) {
            *target = Variant(int32_t(i));
            ExecuteList();
            if (LoopShouldStop(p))
                break;
        }
    }
    p->FBreakCalled = false;
}

TvpVbForStmt::~TvpVbForStmt()
{
    delete BeginValue;
    delete EndValue;
    delete Step;
}

void TvpVbForStmt::Execute()
{
    // The bounds and step keep their own variant types, so fractional steps work: 1 to 2 with step
    // 0.5 runs for 1, 1.5 and 2.
    Variant cur, e, step;
    try {
        cur = BeginValue->GetValue();
        e = EndValue->GetValue();
        // Without a step clause the step is Integer 1.
        step = Step ? Step->GetValue() : Variant(int32_t(1));
    } catch (...) {
        RunLine();
        throw;
    }
    // The direction is fixed once from the sign of the step; a step of 0 counts as ascending.
    const bool negative = VarLess(step, Variant(int32_t(0)));
    RunLine();
    TvpScript *p = FProgram;
    if (p->FTerminated)
        return;
    Variant *target = Variable->PValue();
    for (;;) {
        const TVarCompareResult c = VarCompare(cur, e);
        // Ascending, the loop ends once the value is above the end; descending, once it is below.
        // For example, 1 to 3 runs 1, 2 and 3, and stops when the value reaches 4.
        if (negative ? c == TVarCompareResult::LessThan : c == TVarCompareResult::GreaterThan)
            break;
        *target = cur;
        ExecuteList();
        if (LoopShouldStop(p))
            break;
        // Advanced from the internal value rather than from the loop variable, so assigning to the
        // variable inside the body does not change the count.
        cur = cur + step;
    }
    p->FBreakCalled = false;
}

TvpCppForStmt::TvpCppForStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos)
    : TvpStatement(AProgram, UnitName, SourcePos), FirstStmt(new TvpStatement(AProgram, UnitName, SourcePos)),
      SecondStmt(new TvpStatement(AProgram, UnitName, SourcePos))
{
}

TvpCppForStmt::~TvpCppForStmt()
{
    delete FirstStmt;
    delete Expression;
    delete SecondStmt;
}

void TvpCppForStmt::Execute()
{
    RunLine();
    TvpScript *p = FProgram;
    if (p->FTerminated)
        return;
    // The first statement runs once, before any test of the condition.
    FirstStmt->Execute();
    if (p->FTerminated)
        return;
    // Without a condition the loop runs until a break, an exit or a stop.
    while (!Expression || IsTrue(Expression->GetValue())) {
        ExecuteList();
        if (LoopShouldStop(p))
            break;
        // Runs after each pass of the body, including one cut short by continue, because
        // LoopShouldStop has already consumed the continue.
        SecondStmt->Execute();
    }
    p->FBreakCalled = false;
}

TvpTryStmt::TvpTryStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos)
    : TvpStatement(AProgram, UnitName, SourcePos), ExceptStmt(new TvpStatement(AProgram, UnitName, SourcePos))
{
}

TvpTryStmt::~TvpTryStmt()
{
    delete ExceptStmt;
}

void TvpTryStmt::Execute()
{
    RunLine();
    TvpScript *p = FProgram;
    if (p->FTerminated)
        return;
    // Except form. Only errors derived from Exception are caught; any other error passes through
    // untouched.
    if (IsExcept) {
        try {
            ExecuteList();
        } catch (const Exception &e) {
            // The details go through SetVariables: an existing variable found up the chain is
            // updated, and otherwise new Variant variables are made in this program.
            p->SetVariables(QStringLiteral("ExceptionClassName"), Variant(QString::fromLatin1(e.ClassName())));
            p->SetVariables(QStringLiteral("ExceptionMessage"), Variant(e.Message()));
            // Points at the last statement that started, which is where the error arose.
            p->ErrorPos = p->LastSourcePos();
            // Once the handler finishes, the error counts as handled and execution continues after
            // this statement.
            ExceptStmt->Execute();
        }
        return;
    }
    // The finally part runs to its end whatever left the guarded block: a
    // pending break or continue would otherwise stop it after its first
    // statement, so all three flags wait until it is done.
    auto runFinally = [&]() {
        // Stop requests pending from the guarded block are set aside while the finally part runs.
        const bool breakCalled = p->FBreakCalled, continueCalled = p->FContinueCalled, exitCalled = p->FExitCalled;
        p->FBreakCalled = p->FContinueCalled = p->FExitCalled = false;
        ExceptStmt->Execute();
        // Stop requests raised inside the finally part are kept as well.
        p->FBreakCalled = p->FBreakCalled || breakCalled;
        p->FContinueCalled = p->FContinueCalled || continueCalled;
        p->FExitCalled = p->FExitCalled || exitCalled;
    };
    try {
        ExecuteList();
    } catch (...) {
        // The error keeps pointing at the statement that failed, not at
        // the finally part that ran after it.
        const QString errorPos = p->ErrorPos;
        runFinally();
        p->ErrorPos = errorPos;
        throw;
    }
    // The finally part also runs when the guarded block ends normally or through break, continue
    // or exit.
    runFinally();
}

// Break and continue only set their flag and do not call the line hook; exit does call it.
void TvpBreakStmt::Execute()
{
    FProgram->FBreakCalled = true;
}

void TvpContinueStmt::Execute()
{
    FProgram->FContinueCalled = true;
}

void TvpExitStmt::Execute()
{
    RunLine();
    FProgram->FExitCalled = true;
}

TvpWithStmt::~TvpWithStmt()
{
    delete Designator;
}

void TvpWithStmt::Execute()
{
    ExecuteList();
    Variable->SetValue(Designator->GetValue());
}

// ---------------------------------------------------------------- designators

TvpCustomExpression *TvpDesignatorItem::Items(int i) const
{
    // Each argument of a step in a chain is an expression.
    return static_cast<TvpCustomExpression *>(FItems[size_t(i)]);
}

void TvpDesignatorItem::AddArg(TvpCustomExpression *Arg)
{
    FItems.push_back(Arg);
}

// FMainProg is the nearest program up the chain that has MainProg set, or this program when none
// has it.
TvpDesignator::TvpDesignator(TvpScript *AProgram)
    : TvpCustomVariable(QString(), fvtInt, QString()), FMainProg(AProgram), FProgram(AProgram)
{
    for (TvpScript *s = AProgram; s; s = s->Parent)
        if (s->MainProg) {
            FMainProg = s;
            break;
        }
    // The main program's late-binding setting is copied down to the program that is being built.
    AProgram->UseClassLateBinding = FMainProg->UseClassLateBinding;
}

TvpDesignator::~TvpDesignator()
{
    // Frees the XML item that late binding still holds.
    SetLateBindingXmlSource(nullptr);
}

// Run once the chain's items are set. It takes the type and read-only state from the last step and
// picks the kind of fast path from the shape of the chain; a chain of no other shape stays dkOther
// and is walked by DoCalc.
void TvpDesignator::Finalize()
{
    if (FItems.empty())
        return;
    TvpCustomVariable *last = Items(Count() - 1)->FRef;
    FTyp = last->Typ();
    FTypeName = last->TypeName();
    // A constructor call yields an object of the class named in the step before it. For example,
    // TStringList.Create gets type fvtClass with the type name TStringList.
    if (FTyp == fvtConstructor) {
        FTyp = fvtClass;
        if (Count() > 1)
            FTypeName = Items(Count() - 2)->FRef->TypeName();
    }
    FIsReadOnly = last->FIsReadOnly;
    FKind = dkOther;
    TvpCustomVariable *first = Items(0)->FRef;
    // A parameter is read and written like a variable: its own value.
    if (Count() == 1 && (dynamic_cast<TvpVariable *>(first) || dynamic_cast<TvpParamItem *>(first))) {
        FKind = dkVariable;
        FRefItem = first;
    } else if (Count() == 2 && dynamic_cast<TvpStringVariable *>(first) && Items(1)->Count() > 0) {
        // A string variable with an index, such as s[i]: the index expression goes to FRef1.
        FKind = dkStringArray;
        FRefItem = first;
        FRef1 = Items(1)->Items(0);
    } else if (Count() == 2 && first->Typ() == fvtArray && dynamic_cast<TvpVariable *>(first) && first->FRefItem) {
        // An array variable with an element accessor, which is a TvpArrayHelper, followed by a
        // step holding the index expressions.
        FKind = dkArray;
        FRefItem = first;
        FRef1 = first->FRefItem;
        FRef2 = Items(1);
    }
}

// Takes over another designator's resolved chain. The items are swapped, so this designator's old
// items end up in ADesignator and are freed with it.
void TvpDesignator::Borrow(TvpDesignator *ADesignator)
{
    std::swap(FItems, ADesignator->FItems);
    FKind = ADesignator->FKind;
    FRef1 = ADesignator->FRef1;
    FRef2 = ADesignator->FRef2;
    FTyp = ADesignator->FTyp;
    FTypeName = ADesignator->FTypeName;
    FIsReadOnly = ADesignator->FIsReadOnly;
    FRefItem = ADesignator->FRefItem;
}

// A late-bound chain is resolved on its first use, and the walk then assigns the value to the last
// step.
void TvpDesignator::SetValue(const Variant &AValue)
{
    if (FLateBindingXmlSource)
        CheckLateBinding();
    DoCalc(&AValue);
}

namespace {
// Called once per step; the walk stores the answer in FRefKind. A designator is tested before the
// procedure and helper kinds.
TvpDesignatorItem::RefKind ClassifyRef(TvpCustomVariable *Ref)
{
    if (dynamic_cast<TvpDesignator *>(Ref))
        return TvpDesignatorItem::rkDesignator;
    if (dynamic_cast<TvpProcVariable *>(Ref))
        return TvpDesignatorItem::rkProc;
    if (dynamic_cast<TvpCustomHelper *>(Ref))
        return TvpDesignatorItem::rkHelper;
    return TvpDesignatorItem::rkOther;
}

// Argument values of one step: all computed before any is assigned.
struct ArgBuffer {
    // Up to eight argument values live on the stack; more than eight are kept in Large.
    Variant Small[8];
    std::vector<Variant> Large;
    Variant *Get(int n)
    {
        if (n <= 8)
            return Small;
        Large.resize(size_t(n));
        return Large.data();
    }
};
} // namespace

// Inlined into DoCalc, its one caller: one call level fewer per script call.
[[gnu::always_inline]] inline Variant TvpDesignator::CallProc(TvpProcVariable *Proc, TvpDesignatorItem *Item)
{
    // DoCalc's walk for a chain that is just a call of a script procedure
    // (the commonest chain after a variable).
    // A recursive call of a procedure with a few plain locals (no text, none
    // passed by reference) keeps them here, on the native stack, which ends
    // its frames in order by itself; the others go to the procedure's pool.
    constexpr size_t kInline = 4;
    // Storage for up to four saved locals. The raw bytes stay unconstructed until a value is
    // placed there.
    TvpCustomVariable *savedVars[kInline];
    alignas(Variant) unsigned char savedRaw[kInline * sizeof(Variant)];
    auto *saved = reinterpret_cast<Variant *>(savedRaw);
    size_t nsaved = 0;
    int frame = -1;
    // Locals need saving only for a recursive call, when the procedure is already running.
    if (Proc->Executing()) {
        if (Proc->FLocalsVersion != Proc->FProgram->ItemsVersion()) [[unlikely]]
            Proc->ListLocals();
        const TvpProcVariable::Locals &list = *Proc->FLocals;
        if (Proc->FPlainLocals && list.size() <= kInline) [[likely]] {
            nsaved = list.size();
            for (size_t i = 0; i < nsaved; ++i) {
                savedVars[i] = list[i].Var;
                // Constructed in place; restoreInline later moves each value back and destroys it.
                new (&saved[i]) Variant(*list[i].Var->PValue());
            }
        } else {
            // Locals that do not fit the inline form go to the procedure's frame stack.
            frame = Proc->SaveLocalVariables();
        }
    }
    // Used on both the normal path and the error path, so every value constructed above is
    // destroyed exactly once.
    const auto restoreInline = [&]() noexcept {
        for (size_t i = 0; i < nsaved; ++i) {
            *savedVars[i]->PValue() = std::move(saved[i]);
            saved[i].~Variant();
        }
    };
    auto restoreOnError = qScopeGuard([&] {
        restoreInline();
        if (frame >= 0) {
            try {
                Proc->RestoreLocalVariables(frame, false, Item);
            } catch (...) {
            }
        }
    });
    // Arguments beyond the declared parameters are ignored. Parameters without an argument keep
    // whatever value they last held.
    const int nparams = std::min(Proc->Count(), Item->Count());
    if (nparams == 1) {
        *Proc->Params(0)->PValue() = ExprValue(Item->Items(0));
    } else if (nparams > 1) {
        // All the argument values are computed before any is assigned, because an argument may
        // read a parameter of the same procedure. In f(b, a), assigning a first would let the
        // second argument see the new a.
        ArgBuffer buf;
        Variant *vals = buf.Get(nparams);
        for (int j = 0; j < nparams; ++j)
            vals[j] = ExprValue(Item->Items(j));
        for (int j = 0; j < nparams; ++j)
            *Proc->Params(j)->PValue() = std::move(vals[j]);
    }
    // A call whose result is discarded passes that on to the procedure.
    Proc->FNeedResult = FNeedResult;
    // GetValue's body here, one native frame fewer a script call (no class
    // derives from a script procedure); near the stack's end it moves on.
    Variant result = vpStackAddress() < vpStackLimit ? Proc->TvpProcVariable::GetValue() : Proc->Run();
    // Each var parameter's final value is written back to its argument expression.
    if (Proc->HasVarParams())
        for (int j = 0; j < nparams; ++j)
            if (Proc->Params(j)->IsVarParam())
                Item->Items(j)->SetValue(Proc->Params(j)->GetValue());
    // The guard is dropped on success, and the locals are restored outside it.
    restoreOnError.dismiss();
    restoreInline();
    if (frame >= 0)
        Proc->RestoreLocalVariables(frame, false, Item);
    return result;
}

Variant TvpDesignator::DoCalc(const Variant *ANewValue)
{
    // Reading a single step that calls a script procedure, other than a macro, takes the short
    // call path.
    if (FItems.size() == 1 && !ANewValue) {
        TvpDesignatorItem *item = Items(0);
        if (item->FRefKind == TvpDesignatorItem::rkProc && !item->FRef->FIsMacro)
            return CallProc(static_cast<TvpProcVariable *>(item->FRef), item);
    }
    // The general walk stays out of line, so that the call above keeps a
    // small frame.
    const auto walk = [this, ANewValue]() __attribute__((noinline)) -> Variant {
        // Walk the fast forms too when a derived class falls back here.
        Variant cur = Variant::Null();
        // The step before the current one, which a helper receives as its parent reference.
        TvpCustomVariable *prev = nullptr;
        const int n = Count();
        for (int i = 0; i < n; ++i) {
            TvpDesignatorItem *item = Items(i);
            TvpCustomVariable *ref = item->FRef;
            // Classified on first use and remembered on the item.
            if (item->FRefKind == TvpDesignatorItem::rkUnknown)
                item->FRefKind = ClassifyRef(ref);
            const bool last = i == n - 1;
            // A nested designator's value simply becomes the current value.
            if (item->FRefKind == TvpDesignatorItem::rkDesignator) {
                cur = ref->GetValue();
                prev = ref;
                continue;
            }
            TvpProcVariable *proc =
                item->FRefKind == TvpDesignatorItem::rkProc ? static_cast<TvpProcVariable *>(ref) : nullptr;
            // Locals are saved only when a script procedure is called recursively; otherwise the
            // frame stays -1.
            const int frame = proc && proc->Executing() ? proc->SaveLocalVariables() : -1;
            // The saved frame comes back while an error passes as well (a
            // second error on the way cannot pass on beside the first).
            auto restoreOnError = qScopeGuard([proc, frame, item] {
                if (frame >= 0) {
                    try {
                        proc->RestoreLocalVariables(frame, false, item);
                    } catch (...) {
                    }
                }
            });
            {
                const int nparams = std::min(ref->Count(), item->Count());
                if (nparams == 1) {
                    // One argument: nothing else can read the parameter before
                    // it is assigned.
                    TvpCustomExpression *arg = item->Items(0);
                    // A macro receives the source text of its argument instead of the argument's
                    // value.
                    Variant v = ref->FIsMacro ? Variant(static_cast<TvpExpression *>(arg)->Source) : arg->GetValue();
                    *ref->Params(0)->PValue() = std::move(v);
                } else if (nparams > 1) {
                    ArgBuffer buf;
                    Variant *vals = buf.Get(nparams);
                    for (int j = 0; j < nparams; ++j) {
                        TvpCustomExpression *arg = item->Items(j);
                        if (ref->FIsMacro)
                            vals[j] = Variant(static_cast<TvpExpression *>(arg)->Source);
                        else
                            vals[j] = arg->GetValue();
                    }
                    // Parameters store what they are given (no typed assignment),
                    // so the computed values move in instead of being copied.
                    for (int j = 0; j < nparams; ++j)
                        *ref->Params(j)->PValue() = std::move(vals[j]);
                }
                // A helper acts on what the previous steps produced. In obj.Caption, the first
                // step yields obj's handle, and the property helper reads through that handle as
                // its FParentValue.
                if (item->FRefKind == TvpDesignatorItem::rkHelper) {
                    auto *h = static_cast<TvpCustomHelper *>(ref);
                    h->FParentRef = prev;
                    h->FParentValue = cur;
                    h->FProgram = FProgram;
                }
                // Only the last step is assigned; every earlier step is read to reach it.
                if (last && ANewValue) {
                    ref->SetValue(*ANewValue);
                } else {
                    // Intermediate steps always need their result; only the last step takes the
                    // caller's choice.
                    ref->FNeedResult = last ? FNeedResult : true;
                    cur = ref->GetValue();
                }
                // Var parameters are copied back for every step except a script procedure that has
                // none.
                if (!proc || proc->HasVarParams())
                    for (int j = 0; j < nparams; ++j)
                        if (ref->Params(j)->IsVarParam())
                            item->Items(j)->SetValue(ref->Params(j)->GetValue());
            }
            restoreOnError.dismiss();
            // RestoreLocalVariables ignores frame -1, so the call is made for every procedure.
            if (proc)
                proc->RestoreLocalVariables(frame, false, item);
            prev = ref;
        }
        // An assignment yields Null; a read yields the last step's value.
        return ANewValue ? Variant::Null() : cur;
    };
    return walk();
}

// A single variable or parameter, reached without walking the chain.
Variant TvpVariableDesignator::GetValue()
{
    return FRefItem->GetValue();
}

void TvpVariableDesignator::SetValue(const Variant &AValue)
{
    FRefItem->SetValue(AValue);
}

namespace {
// Raises a range error whose message includes the index.
[[noreturn]] void RaiseCharIndex(int Index)
{
    throw ERangeError(QStringLiteral("Índice de caractere fora dos limites: ") + IntToStr(Index));
}
} // namespace

Variant TvpStringDesignator::GetValue()
{
    auto *sv = static_cast<TvpStringVariable *>(FRefItem);
    const int idx = FRef1->GetValue().ToInt32();
    // Indexes start at 1. For "abc", index 1 gives 'a' and index 3 gives 'c', while 0 and 4 raise
    // an error.
    if (idx < 1 || idx > sv->FStr.size())
        RaiseCharIndex(idx);
    return Variant(QString(sv->FStr.at(idx - 1)));
}

void TvpStringDesignator::SetValue(const Variant &AValue)
{
    auto *sv = static_cast<TvpStringVariable *>(FRefItem);
    const int idx = FRef1->GetValue().ToInt32();
    if (idx < 1 || idx > sv->FStr.size())
        RaiseCharIndex(idx);
    const QString s = AValue.ToString();
    // An empty text cannot become a character; for a longer text only the first character is
    // stored, so s[2] := 'xyz' stores 'x'.
    if (s.isEmpty())
        throw EConvertError(QStringLiteral("Um texto vazio não pode ser guardado como caractere"));
    sv->FStr[idx - 1] = s.at(0);
}

void TvpArrayDesignator::PrepareIndices()
{
    // FRef1 is the array's element accessor, and FRef2 is the step holding the index expressions.
    auto *h = static_cast<TvpArrayHelper *>(FRef1);
    h->FParentRef = FRefItem;
    // Indexes beyond the accessor's parameters are ignored.
    const int n = std::min(FRef2->Count(), h->Count());
    for (int j = 0; j < n; ++j)
        h->Params(j)->SetValue(FRef2->Items(j)->GetValue());
}

Variant TvpArrayDesignator::GetValue()
{
    PrepareIndices();
    return FRef1->GetValue();
}

void TvpArrayDesignator::SetValue(const Variant &AValue)
{
    PrepareIndices();
    FRef1->SetValue(AValue);
}

// ---------------------------------------------------------------- element accessors

TvpArrayHelper::TvpArrayHelper(const QString &AName, int DimCount, TvpVarType ATyp, const QString &ATypeName)
    : TvpCustomHelper(AName, ATyp, ATypeName)
{
    // A negative count makes an accessor that serves one to three dimensions: three index
    // parameters, of which the second and third are optional.
    const int n = DimCount < 0 ? 3 : DimCount;
    for (int i = 0; i < n; ++i)
        Add(new TvpParamItem(QString(), fvtInt, QString(), DimCount < 0 && i > 0, false));
}

namespace {
// Offset of the element the accessor's parameters name, or -1 when the
// array has a dimension count the accessor does not serve.
long ArrayOffset(TvpCustomVariable *Accessor, const Variant &Arr)
{
    // A value that is not an array gives no offset.
    const VarArrayData *d = Arr.ArrayData();
    if (!d)
        return -1;
    const int dims = int(d->Bounds.size());
    // Only one to three dimensions are served, and no more than the accessor has parameters for.
    if (dims < 1 || dims > 3 || dims > Accessor->Count())
        return -1;
    int32_t idx[3];
    for (int i = 0; i < dims; ++i) {
        idx[i] = Accessor->Params(i)->GetValue().ToInt32();
        const VarArrayBound &b = d->Bounds[size_t(i)];
        // Each bound check is inclusive: an array declared [1..5] accepts both 1 and 5.
        if (idx[i] < b.Low || idx[i] > b.High)
            throw ERangeError(QStringLiteral("Índice de matriz fora dos limites: ") + IntToStr(idx[i]));
    }
    return long(d->Offset(idx, dims));
}
} // namespace

Variant TvpArrayHelper::GetValue()
{
    // With no array to read from, or an array of a shape the accessor does not serve, the result
    // is Null and no error is raised.
    if (!FParentRef)
        return Variant::Null();
    const Variant &arr = *FParentRef->PValue();
    const long off = ArrayOffset(this, arr);
    if (off < 0)
        return Variant::Null();
    return arr.ArrayData()->Elements[size_t(off)];
}

void TvpArrayHelper::SetValue(const Variant &AValue)
{
    if (!FParentRef)
        return;
    Variant &arr = *FParentRef->PValue();
    const long off = ArrayOffset(this, arr);
    if (off < 0)
        return;
    // Assignment likewise ignores an array it cannot serve.
    VarArrayData *d = arr.MutableArrayData();
    // A typed array converts the new element with AsType, while a Variant array stores it as it
    // is.
    if (d->ElementType == varVariant)
        d->Elements[size_t(off)] = AValue;
    else
        d->Elements[size_t(off)] = AValue.AsType(d->ElementType);
}

// A single Index parameter applies the index to any text value.
TvpStringHelper::TvpStringHelper() : TvpCustomHelper(QStringLiteral("__StringHelper"), fvtChar, QString())
{
    Add(new TvpParamItem(QStringLiteral("Index"), fvtInt, QString(), false, false));
}

Variant TvpStringHelper::GetValue()
{
    // Works on a copy of the parent's value taken as text.
    const QString s = FParentValue.ToString();
    const int idx = Params(0)->GetValue().ToInt32();
    if (idx < 1 || idx > s.size())
        RaiseCharIndex(idx);
    return Variant(QString(s.at(idx - 1)));
}

void TvpStringHelper::SetValue(const Variant &AValue)
{
    QString s = FParentValue.ToString();
    const int idx = Params(0)->GetValue().ToInt32();
    if (idx < 1 || idx > s.size())
        RaiseCharIndex(idx);
    const QString c = AValue.ToString();
    if (c.isEmpty())
        throw EConvertError(QStringLiteral("Um texto vazio não pode ser guardado como caractere"));
    // The changed text is written back as a whole, and only when there is a parent reference to
    // receive it.
    s[idx - 1] = c.at(0);
    if (FParentRef)
        FParentRef->SetValue(Variant(s));
}

// ---------------------------------------------------------------- binding modules

TvpRTTIModule::~TvpRTTIModule() = default;

namespace {
// The list lives on the heap behind a flag. Once static destruction has run, callers get null
// instead of a destroyed vector.
struct ModuleList {
    std::vector<TvpRTTIModuleClass> *List = nullptr;
    bool Finished = false;
    ~ModuleList()
    {
        delete List;
        List = nullptr;
        Finished = true;
    }
};
ModuleList &Modules()
{
    static ModuleList m;
    return m;
}
} // namespace

TvpRTTIModule *vpCreateSysFunctions(TvpScript *AScript);

std::vector<TvpRTTIModuleClass> *vpRTTIModuleClasses()
{
    ModuleList &m = Modules();
    // Made on first use, seeded with the system functions. After destruction it stays null for
    // good.
    if (!m.List && !m.Finished)
        m.List = new std::vector<TvpRTTIModuleClass>{&vpCreateSysFunctions};
    return m.List;
}

void vpRegisterRTTIModule(TvpRTTIModuleClass Factory)
{
    // A factory is listed only once, however often it is registered.
    if (auto *l = vpRTTIModuleClasses())
        if (std::find(l->begin(), l->end(), Factory) == l->end())
            l->push_back(Factory);
}

void vpUnregisterRTTIModule(TvpRTTIModuleClass Factory)
{
    // Removes every occurrence of the factory.
    if (auto *l = vpRTTIModuleClasses())
        l->erase(std::remove(l->begin(), l->end(), Factory), l->end());
}

TvpRTTIModule *vpCreateClassesFunctions(TvpScript *AScript);
TvpRTTIModule *vpCreateGraphicsFunctions(TvpScript *AScript);
TvpRTTIModule *vpCreateIniFunctions(TvpScript *AScript);
TvpRTTIModule *vpCreateFormsFunctions(TvpScript *AScript);
TvpRTTIModule *vpCreateDialogsFunctions(TvpScript *AScript);

// The order of registration is the order in which AddRTTI creates the modules. Null optional
// factories are skipped.
void vpRegisterBindingModules(TvpRTTIModuleClass ReportClasses, TvpRTTIModuleClass CheckBox)
{
    vpRegisterRTTIModule(&vpCreateClassesFunctions);
    vpRegisterRTTIModule(&vpCreateGraphicsFunctions);
    vpRegisterRTTIModule(&vpCreateFormsFunctions);
    if (ReportClasses)
        vpRegisterRTTIModule(ReportClasses);
    vpRegisterRTTIModule(&vpCreateDialogsFunctions);
    vpRegisterRTTIModule(&vpCreateIniFunctions);
    if (CheckBox)
        vpRegisterRTTIModule(CheckBox);
}

// ---------------------------------------------------------------- the script

QUIRAMOR_IMPLEMENT_CLASS(TvpScript)

namespace {
// Versions are unique across every script of the process: a script and its
// version name one state of its names even after another script has taken
// its place in memory.
quint64 NextItemsVersion()
{
    // Atomic, so scripts built on different threads still get distinct versions.
    static std::atomic<quint64> last{0};
    return ++last;
}
} // namespace

TvpScript::TvpScript(TComponent *AOwner) : TComponent(AOwner), IncludePath{QString()}
{
    // A new script starts with a version of its own, so no cache built for another script can
    // match it.
    FItemsVersion = NextItemsVersion();
    // The root statement list, which Execute runs.
    FStatement = new TvpStatement(this, QString(), QString());
}

TvpScript::~TvpScript()
{
    // Clear frees the script's own rows and statements, and ClearRTTI frees the binding rows when
    // they were added.
    Clear();
    ClearRTTI();
    // What Clear keeps (binding entries without modules) goes now.
    RemoveRows([](const Row &) { return true; });
    delete FStatement;
}

// While names are being added in bulk, only the first FSorted rows are in order.
size_t TvpScript::SortedEnd() const
{
    return FBulk ? FSorted : FItems.size();
}

namespace {

// Code-unit order, as QString's own operator< gives it, compared in line:
// a name is looked up by halving some thousand rows.
std::u16string_view units(QStringView s) { return {s.utf16(), size_t(s.size())}; }

// A name upper-cased as AnsiUpperCase does it; an ASCII name goes into Buf
// instead of a new string.
QStringView upperName(const QString &Name, QVarLengthArray<char16_t, 64> &Buf, QString &Other)
{
    const qsizetype n = Name.size();
    const auto *p = reinterpret_cast<const char16_t *>(Name.constData());
    // ASCII letters are shifted by 32 into Buf, so "count" becomes "COUNT" without allocating. Any
    // character from 0x80 up sends the whole name through AnsiUpperCase into Other instead.
    Buf.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80) {
            Other = AnsiUpperCase(Name);
            return Other;
        }
        Buf[i] = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    // The view points into Buf or Other, which the caller keeps alive while using it.
    return QStringView(Buf.constData(), n);
}

} // namespace

// Binary search over the sorted part only, finding the first row whose upper-cased name is not
// less than the one sought.
int TvpScript::LowerBound(QStringView Upper) const
{
    const auto end = FItems.begin() + long(SortedEnd());
    const std::u16string_view u = units(Upper);
    auto it = std::lower_bound(FItems.begin(), end, u,
                               [](const Row &r, std::u16string_view v) { return units(r.Upper) < v; });
    return int(it - FItems.begin());
}

void TvpScript::InsertRow(const QString &Name, Row R)
{
    R.Upper = AnsiUpperCase(Name);
    // Every insertion bumps the version, which invalidates cached local lists.
    FItemsVersion = NextItemsVersion();
    // In bulk mode the row is appended unsorted, and its variable is indexed by name so FindUpper
    // can still find it.
    if (FBulk) {
        if (R.Var)
            FTailVars.insert(R.Upper, R.Var);
        FItems.push_back(std::move(R));
        return;
    }
    // Placed before any equal names, so the newest entry for a name is the one found first.
    const int at = LowerBound(R.Upper);
    FItems.insert(FItems.begin() + at, std::move(R));
}

void TvpScript::EraseRow(size_t Index)
{
    FItems.erase(FItems.begin() + long(Index));
    FItemsVersion = NextItemsVersion();
    if (!FBulk)
        return;
    // A row erased from the sorted part only shortens it; erasing from the tail means rebuilding
    // the tail index.
    if (Index < FSorted) {
        --FSorted;
        return;
    }
    // Rare while names are added in bulk.
    IndexTail();
}

// Rebuilds the name index of the unsorted tail from the rows themselves.
void TvpScript::IndexTail()
{
    FTailVars.clear();
    for (size_t i = FSorted; i < FItems.size(); ++i)
        if (FItems[i].Var)
            FTailVars.insert(FItems[i].Upper, FItems[i].Var);
}

void TvpScript::BeginBulk()
{
    // Bulk sections nest; only the outermost one marks where the sorted part ends.
    if (FBulk++ > 0)
        return;
    FSorted = FItems.size();
    FTailVars.clear();
}

void TvpScript::EndBulk()
{
    // An EndBulk without a matching BeginBulk does nothing, and inner sections only count down.
    if (FBulk == 0 || --FBulk > 0)
        return;
    FTailVars.clear();
    // The order inserting one by one gives: by name, the newest first among
    // equal names. The tail is newer than the sorted part, and std::merge
    // takes its first range first among equals.
    const auto byName = [](const Row &a, const Row &b) { return a.Upper < b.Upper; };
    const auto tail = FItems.begin() + long(FSorted);
    // For example, sorted [A1, B1] with tail [B2, A2, B3] in the order added: reversing gives [B3,
    // A2, B2], the stable sort gives [A2, B3, B2], and merging with the tail first gives [A2, A1,
    // B3, B2, B1].
    std::reverse(tail, FItems.end());
    std::stable_sort(tail, FItems.end(), byName);
    std::vector<Row> merged;
    merged.reserve(FItems.size());
    std::merge(std::make_move_iterator(tail), std::make_move_iterator(FItems.end()),
               std::make_move_iterator(FItems.begin()), std::make_move_iterator(tail), std::back_inserter(merged),
               byName);
    FItems = std::move(merged);
}

bool TvpScript::IsBindingRow(const Row &R)
{
    // Binding rows are the modules, plus the variables added while AddedBy held vpBindingTag, as
    // it does during AddRTTI.
    return R.Module || (R.Var && R.Var->FAddedBy == vpBindingTag);
}

void TvpScript::Add(const QString &Name, TvpCustomVariable *Item)
{
    // The owner is recorded so that RemoveItems and IsBindingRow can later pick out this row.
    Item->FAddedBy = AddedBy;
    Row r;
    r.Var = Item;
    InsertRow(Name, std::move(r));
}

void TvpScript::AddModule(TvpRTTIModule *Module)
{
    Row r;
    r.Module = Module;
    // Module and event rows have empty names. They sort before every named row and are never
    // returned by a lookup.
    InsertRow(QString(), std::move(r));
}

void TvpScript::AddEvent(TvpCustomEvent *Event)
{
    Row r;
    r.Event = Event;
    InsertRow(QString(), std::move(r));
}

// Takes out the first row holding Item without freeing it.
void TvpScript::Remove(TvpCustomVariable *Item)
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Var == Item) {
            EraseRow(i);
            return;
        }
}

TvpCustomVariable *TvpScript::FindUpper(QStringView Upper) const
{
    // Rows still waiting to be sorted are newer than every sorted row.
    if (FBulk)
        if (auto it = FTailVars.constFind(Upper.toString()); it != FTailVars.constEnd())
            return *it;
    const size_t end = SortedEnd();
    const std::u16string_view u = units(Upper);
    // Among rows of the same name, the first one that holds a variable wins, and that is the
    // newest.
    for (size_t i = size_t(LowerBound(Upper)); i < end && units(FItems[i].Upper) == u; ++i)
        if (FItems[i].Var)
            return FItems[i].Var;
    return nullptr;
}

// Looks only in this script, not in its parents.
TvpCustomVariable *TvpScript::FindLocal(const QString &Name) const
{
    QVarLengthArray<char16_t, 64> buf;
    QString other;
    return FindUpper(upperName(Name, buf, other));
}

TvpCustomVariable *TvpScript::Find(const QString &Name) const
{
    // Upper-cased once for the whole chain of scripts.
    QVarLengthArray<char16_t, 64> buf;
    QString other;
    const QStringView u = upperName(Name, buf, other);
    // This script first, then each parent, so a procedure's local hides a global of the same name.
    for (const TvpScript *s = this; s; s = s->Parent)
        if (TvpCustomVariable *v = s->FindUpper(u))
            return v;
    return nullptr;
}

// One pass that keeps the order of the rows that stay: a report removes
// every object it added, and erasing them one by one costs the square of
// their number. The rows go from the table first, then are freed last first,
// as they were one by one.
template <class Pred> void TvpScript::RemoveRows(Pred Remove)
{
    std::vector<Row> gone;
    size_t goneSorted = 0;
    const size_t sortedEnd = SortedEnd();
    auto keep = FItems.begin();
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (Remove(*it)) {
            // Counts how many removed rows sat in the sorted part, so FSorted can shrink by that
            // much.
            goneSorted += size_t(it - FItems.begin()) < sortedEnd;
            gone.push_back(std::move(*it));
        } else if (keep != it)
            *keep++ = std::move(*it);
        else
            ++keep;
    }
    if (gone.empty())
        return;
    FItems.erase(keep, FItems.end());
    FItemsVersion = NextItemsVersion();
    if (FBulk) {
        FSorted -= goneSorted;
        // Removed tail rows leave stale entries in the tail index, so it is rebuilt.
        if (goneSorted < gone.size())
            IndexTail();
    }
    for (auto r = gone.rbegin(); r != gone.rend(); ++r) {
        delete r->Var;
        delete r->Module;
        delete r->Event;
    }
}

void TvpScript::Clear()
{
    // The binding rows stay, so compiling again does not need to rebuild the host bindings.
    RemoveRows([](const Row &r) { return !IsBindingRow(r); });
    FStatement->Clear();
    FUnitLines.clear();
    ErrorPos.clear();
    ErrorMsg.clear();
    ErrorUnit.clear();
}

// Removes only the rows added under Owner, along with all statements.
void TvpScript::ClearItems(void *Owner)
{
    RemoveItems(Owner);
    FStatement->Clear();
    FUnitLines.clear();
}

void TvpScript::RemoveItems(void *Owner)
{
    RemoveRows([Owner](const Row &r) { return r.Var && r.Var->FAddedBy == Owner; });
}

void TvpScript::AddRTTI()
{
    // The bindings are added only once per script.
    if (FRTTIAdded)
        return;
    {
        // Every row the modules add is tagged as binding while this guard lives.
        auto adder = ScopedValue(AddedBy, static_cast<void *>(vpBindingTag));
        // The modules add their names (some thousand) unsorted and they are
        // sorted once at the end: inserting each in its place cost most of
        // making a script.
        TBulkAdd bulk(*this);
        if (auto *l = vpRTTIModuleClasses())
            for (TvpRTTIModuleClass make : *l)
                AddModule(make(this));
    }
    // The flag is set only after bulk mode has ended and the rows are sorted.
    FRTTIAdded = true;
}

void TvpScript::ClearRTTI()
{
    if (!FRTTIAdded)
        return;
    // IsBindingRow serves directly as the predicate.
    RemoveRows(IsBindingRow);
    FRTTIAdded = false;
}

Variant TvpScript::GetVariables(const QString &Name) const
{
    // An unknown name reads as Null.
    if (TvpCustomVariable *v = Find(Name))
        return v->GetValue();
    return Variant::Null();
}

void TvpScript::SetVariables(const QString &Name, const Variant &Value)
{
    // An unknown name becomes a new Variant variable in this script.
    if (TvpCustomVariable *v = Find(Name))
        v->SetValue(Value);
    else
        AddVariable(Name, QStringLiteral("Variant"), Value);
}

void TvpScript::AddType(const QString &TypeName, TvpVarType ParentType)
{
    // A name that already exists here or in a parent is kept; the new type is dropped.
    if (Find(TypeName))
        return;
    Add(TypeName, new TvpTypeVariable(TypeName, ParentType, TypeName));
}

// A variable of the named type holding Value; nothing leaks when the value
// does not fit the type.
static TvpVariable *NewTypedVariable(TvpScript *Script, const QString &Name, const QString &Typ, const Variant &Value)
{
    // The variable's kind comes from the type name.
    std::unique_ptr<TvpVariable> v(new TvpVariable(Name, vpVarTypeOfName(Typ, Script), Typ));
    v->SetValue(Value);
    return v.release();
}

void TvpScript::AddConst(const QString &Name, const QString &Typ, const Variant &Value)
{
    // The first definition of a name wins, including one found in a parent script.
    if (Find(Name))
        return;
    TvpVariable *v = NewTypedVariable(this, Name, Typ, Value);
    // Marked read-only only after SetValue, which ignores writes to read-only variables.
    v->FIsReadOnly = true;
    Add(Name, v);
}

void TvpScript::AddVariable(const QString &Name, const QString &Typ, const Variant &Value)
{
    if (Find(Name))
        return;
    TvpVariable *v = NewTypedVariable(this, Name, Typ, Value);
    // The new variable reads through the script's value hook.
    v->FOnGetVarValue = OnGetVarValue;
    Add(Name, v);
}

namespace {
// Comma text: commas and blanks separate, double quotes group.
QStringList SplitCommaText(const QString &Text)
{
    QStringList out;
    int i = 0;
    const int n = Text.size();
    while (i < n) {
        // Commas and any character up to a space separate items. For example, a, "b c", "x""y"
        // gives a, b c and x"y.
        while (i < n && (Text[i] == QLatin1Char(',') || Text[i].unicode() <= 32))
            ++i;
        if (i >= n)
            break;
        QString item;
        if (Text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Text[i] == QLatin1Char('"')) {
                    // A doubled quote inside quotes stands for a single quote character.
                    if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text[i++];
            }
        } else {
            while (i < n && Text[i] != QLatin1Char(',') && Text[i].unicode() > 32)
                item += Text[i++];
        }
        // Empty quotes still yield an empty item.
        out << item.trimmed();
    }
    return out;
}
} // namespace

void TvpScript::AddEnum(const QString &Typ, const QString &Names)
{
    // The enum type's own name is entered as a variable of that type.
    Add(Typ, new TvpVariable(Typ, fvtEnum, Typ));
    const QStringList names = SplitCommaText(Names);
    for (int i = 0; i < names.size(); ++i) {
        auto *v = new TvpVariable(names[i], fvtEnum, Typ);
        // Each value is its position in the list: for "Red, Green", Red is 0 and Green is 1.
        v->SetValue(Variant(int32_t(i)));
        v->FIsReadOnly = true;
        Add(names[i], v);
    }
}

void TvpScript::AddEnumSet(const QString &Typ, const QString &Names)
{
    Add(Typ, new TvpVariable(Typ, fvtEnum, Typ));
    const QStringList names = SplitCommaText(Names);
    for (int i = 0; i < names.size(); ++i) {
        auto *v = new TvpVariable(names[i], fvtEnum, Typ);
        // Each name gets one bit from its position, so the first three names get 1, 2 and 4; from
        // the 33rd name on, the bits start over.
        v->SetValue(Variant(int32_t(1u << (i & 31))));
        v->FIsReadOnly = true;
        Add(names[i], v);
    }
}

void TvpScript::Terminate()
{
    // Every procedure listed in this script is stopped too, so one that is running ends as well.
    FExitCalled = true;
    FTerminated = true;
    for (const Row &r : FItems)
        if (auto *p = dynamic_cast<TvpProcVariable *>(r.Var))
            p->Prog()->Terminate();
}

void TvpScript::Execute()
{
    // The flags are reset before and after the run, and also when an error passes, so the next run
    // starts clean.
    auto reset = [this]() { FBreakCalled = FContinueCalled = FExitCalled = FTerminated = false; };
    reset();
    FIsRunning = true;
    // Makes this script the tracking script that procedures and designators look for.
    MainProg = true;
    try {
        FStatement->Execute();
    } catch (...) {
        reset();
        FIsRunning = false;
        throw;
    }
    reset();
    FIsRunning = false;
}

bool TvpScript::Run()
{
    const bool ok = Compile();
    if (ok)
        Execute();
    return ok;
}

Variant TvpScript::CallFunction(const QString &Name, const Variant &Params, bool sGlobal)
{
    // sGlobal decides whether parent scripts are searched too. A name that is not a script
    // procedure gives Null.
    auto *p = dynamic_cast<TvpProcVariable *>(sGlobal ? Find(Name) : FindLocal(Name));
    return CallFunction2(p, Params);
}

namespace {
void AssignCallParams(TvpProcVariable *Func, const Variant &Params)
{
    // A Params value that is not an array assigns nothing, and the procedure runs with whatever
    // its parameters last held.
    const VarArrayData *d = Params.ArrayData();
    if (!d)
        return;
    const size_t n = d->Elements.size();
    // Extra arguments are refused before anything is assigned.
    if (n > size_t(Func->Count()))
        throw Exception(vpMsg(TvpMsg::STooManyParams));
    // Parameters without a matching element keep their previous values.
    for (size_t i = 0; i < n; ++i)
        Func->Params(int(i))->SetValue(d->Elements[i]);
}
} // namespace

Variant TvpScript::CallFunction1(const QString &Name, Variant &Params, bool sGlobal)
{
    auto *p = dynamic_cast<TvpProcVariable *>(sGlobal ? Find(Name) : FindLocal(Name));
    if (!p)
        return Variant::Null();
    AssignCallParams(p, Params);
    Variant result = p->GetValue();
    // After the call, each parameter's value is copied back into the caller's array, so the caller
    // sees what var parameters were set to.
    if (VarArrayData *d = Params.IsArray() ? Params.MutableArrayData() : nullptr)
        for (size_t i = 0; i < d->Elements.size(); ++i)
            d->Elements[i] = p->Params(int(i))->GetValue();
    return result;
}

Variant TvpScript::CallFunction2(TvpProcVariable *Func, const Variant &Params)
{
    if (!Func)
        return Variant::Null();
    AssignCallParams(Func, Params);
    return Func->GetValue();
}

void TvpScript::AddCodeLine(const QString &UnitName, const QString &APos)
{
    const int line = vpLineColToPoint(APos).y();
    if (line < 1)
        return;
    std::vector<int> &lines = FUnitLines[UnitName];
    // The list for each unit stays sorted and free of duplicates: adding 5 to [3, 7] gives [3, 5,
    // 7], and adding 5 again changes nothing.
    auto it = std::lower_bound(lines.begin(), lines.end(), line);
    if (it == lines.end() || *it != line)
        lines.insert(it, line);
}

bool TvpScript::IsExecutableLine(int LineN, const QString &UnitName) const
{
    auto it = FUnitLines.find(UnitName);
    return it != FUnitLines.end() && std::binary_search(it->second.begin(), it->second.end(), LineN);
}

void TvpScript::RunLine(const QString &UnitName, const QString &Pos)
{
    // The same walk as TvpStatement::RunLine, but without its quick check for any hook being set.
    for (TvpScript *s = this; s; s = s->Parent)
        if (s->OnRunLine) {
            s->OnRunLine(this, UnitName, Pos);
            return;
        }
}

QString TvpScript::ProgName() const
{
    // Answers for the running procedure's program when one is running, and uses its name through
    // FProgNameOf when that is set.
    const TvpScript *s = FProgRunning ? FProgRunning : this;
    return s->FProgNameOf ? *s->FProgNameOf : s->FProgName;
}

void TvpScript::SetProgName(const QString &Name)
{
    TvpScript *s = FProgRunning ? FProgRunning : this;
    // The pointer is dropped so that the name set here is the one read, until the next Run sets
    // the pointer again.
    s->FProgNameOf = nullptr;
    s->FProgName = Name;
}

// ---------------------------------------------------------------- host classes

Variant vpObjectToVariant(const TObject *Obj)
{
    // Objects travel as 32-bit integer handles, and nil travels as 0.
    return Variant(int32_t(Obj ? Obj->Handle() : 0));
}

TObject *vpVariantToObject(const Variant &Value)
{
    // Null, Empty and 0 all mean nil, while a non-zero handle that is no longer valid raises an
    // error.
    if (Value.IsNull() || Value.IsEmpty())
        return nullptr;
    // Accepts a handle stored as any integer type.
    const quint32 h = quint32(Value.ToInt64());
    if (h == 0)
        return nullptr;
    if (!TObject::IsValidHandle(h))
        throw Exception(vpMsg(TvpMsg::SClassRequired));
    return TObject::FromHandle(h);
}

void vpRaiseNilArgument(const QString &MemberName)
{
    throw Exception(QStringLiteral("Não é possível passar um objeto nulo ao método %1").arg(MemberName));
}

namespace {
// A declared member whose row lost its handler: raised, never answered 0.
[[noreturn]] void vpRaiseNoHandler(const QString &MemberName)
{
    throw Exception(QStringLiteral("O membro %1 não tem tratador").arg(MemberName));
}
} // namespace

// Raises an error naming the member when the instance is nil.
TObject *vpCheckInstance(TObject *Instance, const QString &MemberName)
{
    if (!Instance)
        throw Exception(QStringLiteral("Não é possível chamar o método %1 de um objeto nulo").arg(MemberName));
    return Instance;
}

bool vpObjectIsInstanceOf(const Variant &Value, TvpClassVariable *Cls)
{
    TObject *o = vpVariantToObject(Value);
    // Nil, or a class variable without a class reference, gives false.
    return o && Cls->ClassRef() && o->InheritsFrom(Cls->ClassRef());
}

TvpPropertyHelper::TvpPropertyHelper(const QString &AName, TvpVarType ATyp, const QString &ATypeName, TClass AClassRef,
                                     bool AIsPublished)
    : TvpCustomHelper(AName, ATyp, ATypeName), FClassRef(AClassRef), FIsPublished(AIsPublished)
{
}

Variant TvpPropertyHelper::GetValue()
{
    Variant result = Variant::Null();
    // A handle that is no longer valid raises an error here, before any property is read.
    TObject *instance = vpVariantToObject(FParentValue);
    // A published property is read through type information. When the instance is nil, the result
    // is Null and no error is raised.
    if (FIsPublished && instance) {
        if (const TPropInfo *p = GetPropInfo(instance, FName)) {
            switch (p->Kind()) {
            case tkInteger:
            case tkEnumeration:
            case tkSet: result = Variant(int32_t(p->GetOrd(instance))); break;
            case tkInt64: result = Variant(int64_t(p->GetOrd(instance))); break;
            case tkClass: result = vpObjectToVariant(p->GetObject(instance)); break;
            // A character property gives a one-character text.
            case tkChar: result = Variant(QString(QChar(char16_t(p->GetOrd(instance))))); break;
            case tkFloat: result = Variant(double(p->GetFloat(instance))); break;
            case tkString: result = Variant(p->GetStr(instance)); break;
            case tkVariant: p->GetVariant(instance, result); break;
            default: break;
            }
        }
    } else if (!FIsPublished && (OnGetValue || OnGetValueNew)) {
        // Handlers work on the object itself; through nil the script hears
        // which property it asked for instead of the handler failing.
        if (!instance)
            throw Exception(QStringLiteral("Não é possível ler a propriedade %1 de um objeto nulo").arg(FName));
        // The older handler kind is preferred when both kinds are set.
        result = OnGetValue ? OnGetValue(instance, FClassRef, FUppercaseName)
                            : OnGetValueNew(instance, FClassRef, FUppercaseName, this);
    } else if (!FIsPublished) {
        vpRaiseNoHandler(FName);
    }
    // Any value other than 0 reads as true; a Null result is left as Null.
    if (FTyp == fvtBool && !result.IsNull())
        result = Variant(!VarEquals(result, Variant(int32_t(0))));
    return result;
}

void TvpPropertyHelper::SetValue(const Variant &AValue)
{
    // Writing to a read-only property is ignored.
    if (FIsReadOnly)
        return;
    TObject *instance = vpVariantToObject(FParentValue);
    // Writing through a nil object would be lost silently or reach a
    // handler that needs the object; say so.
    if (!instance && (FIsPublished || OnSetValue || OnSetValueNew))
        throw Exception(QStringLiteral("Não é possível atribuir a propriedade %1 de um objeto nulo").arg(FName));
    if (FIsPublished) {
        const TPropInfo *p = GetPropInfo(instance, FName);
        // An object with no published property of that name ignores the write.
        if (!p)
            return;
        switch (p->Kind()) {
        case tkInteger:
        case tkEnumeration:
        case tkSet:
            // A Boolean writes 1 only for a value equal to true, and 0 for anything else.
            if (FTyp == fvtBool)
                p->SetOrd(instance, VarEquals(AValue, Variant(true)) ? 1 : 0);
            else
                p->SetOrd(instance, AValue.ToInt32());
            break;
        case tkClass: p->SetObject(instance, vpVariantToObject(AValue)); break;
        case tkChar: {
            const QString s = AValue.ToString();
            // An empty text writes character code 0; a longer text writes its first character.
            p->SetOrd(instance, s.isEmpty() ? 0 : s.at(0).unicode());
            break;
        }
        case tkFloat: p->SetFloat(instance, AValue.ToDouble()); break;
        case tkString: p->SetStr(instance, AValue.ToString()); break;
        case tkVariant: p->SetVariant(instance, AValue); break;
        case tkInt64: p->SetOrd(instance, AValue.ToInt64()); break;
        default: break;
        }
    } else if (OnSetValue) {
        OnSetValue(instance, FClassRef, FUppercaseName, AValue);
    } else if (OnSetValueNew) {
        OnSetValueNew(instance, FClassRef, FUppercaseName, AValue, this);
    }
}

TvpMethodHelper::TvpMethodHelper(const QString &Syntax, TvpScript *Script)
    : TvpCustomHelper(QString(), fvtVariant, QString()), FSetValue(Variant::Null()), FSyntax(Syntax)
{
    // The declaration is parsed into a temporary entry, and its name, type and parameters are
    // taken from it.
    std::unique_ptr<TvpCustomVariable> decl(vpParseDeclaration(Syntax, Script));
    FName = decl->Name();
    FUppercaseName = FName.toUpper();
    FCallName = FUppercaseName;
    FTyp = decl->Typ();
    FTypeName = decl->TypeName();
    FIsMacro = decl->FIsMacro;
    FIsReadOnly = true;
    // Each parameter is added here and then removed from the declaration, which does not free it,
    // so the declaration's destruction cannot free it either.
    for (int i = 0; i < decl->Count(); ++i)
        Add(decl->Params(i));
    // The parameters now belong to this member.
    while (decl->Count() > 0)
        decl->Remove(decl->Item(0));
}

void TvpMethodHelper::MarkIndexMethod()
{
    FIndexMethod = true;
    // Reads call the handler as NAME.GET and writes as NAME.SET.
    FCallName = FUppercaseName + QStringLiteral(".GET");
}

Variant TvpMethodHelper::GetVParam(int Index) const
{
    // The index one past the last parameter is the value being assigned. With one index parameter,
    // GetVParam(0) is the index and GetVParam(1) is the new value.
    if (Index == Count())
        return FSetValue;
    // An index outside that range reads as Null.
    if (Index < 0 || Index > Count())
        return Variant::Null();
    return Params(Index)->GetValue();
}

void TvpMethodHelper::SetVParam(int Index, const Variant &Value)
{
    // Indexes outside the parameters are ignored.
    if (Index >= 0 && Index < Count())
        Params(Index)->SetValue(Value);
}

TClass TvpMethodHelper::ConstructedClass() const
{
    // Called through a class variable, as in TMemIniFile.Create, this is that class; otherwise it
    // is the class the member was declared on.
    if (auto *c = dynamic_cast<TvpClassVariable *>(FParentRef))
        return c->ClassRef();
    return FClassRef;
}

namespace {
Variant ParamsAsArray(TvpCustomVariable *Method, bool WithSetValue, const Variant &SetValue)
{
    std::vector<Variant> v;
    for (int i = 0; i < Method->Count(); ++i)
        v.push_back(Method->Params(i)->GetValue());
    if (WithSetValue)
        v.push_back(SetValue);
    return VarArrayOf(v);
}
} // namespace

Variant TvpMethodHelper::GetValue()
{
    // A Null parent value means there is no instance, as in a call made on the class or a global
    // method.
    TObject *instance = FParentValue.IsNull() ? nullptr : vpVariantToObject(FParentValue);
    // The older handler kind receives the parameters as an array, and var parameters take back
    // what the handler left in it.
    if (OnCall) {
        Variant arr = ParamsAsArray(this, false, Variant());
        Variant result = OnCall(instance, FClassRef, FCallName, arr);
        if (const VarArrayData *d = arr.ArrayData())
            for (int i = 0; i < Count() && size_t(i) < d->Elements.size(); ++i)
                if (Params(i)->IsVarParam())
                    Params(i)->SetValue(d->Elements[size_t(i)]);
        return result;
    }
    // The newer handler kind reads its arguments through this helper with GetVParam.
    if (OnCallNew)
        return OnCallNew(instance, FClassRef, FCallName, this);
    // A declared member must do something: a silent 0 would hide the fault.
    vpRaiseNoHandler(FName);
}

void TvpMethodHelper::SetValue(const Variant &AValue)
{
    // Only index properties can be assigned; for any other method an assignment is ignored.
    if (!FIndexMethod)
        return;
    TObject *instance = FParentValue.IsNull() ? nullptr : vpVariantToObject(FParentValue);
    const QString name = FUppercaseName + QStringLiteral(".SET");
    if (OnCall) {
        // The older handler kind receives the new value as the last element of its array.
        Variant arr = ParamsAsArray(this, true, AValue);
        OnCall(instance, FClassRef, name, arr);
    } else if (OnCallNew) {
        // The value is visible through GetVParam(Count()) only while the handler runs, and it is
        // cleared on both the normal and the error path.
        FSetValue = AValue;
        try {
            OnCallNew(instance, FClassRef, name, this);
        } catch (...) {
            FSetValue = Variant::Null();
            throw;
        }
        FSetValue = Variant::Null();
    } else {
        vpRaiseNoHandler(FName);
    }
}

// Holds the component's handle, not a pointer to it.
TvpComponentHelper::TvpComponentHelper(TObject *AComponent)
    : TvpCustomHelper(static_cast<TComponent *>(AComponent)->Name(), fvtClass, AComponent->ClassName()),
      FComponent(AComponent->Handle())
{
}

Variant TvpComponentHelper::GetValue()
{
    // A component that has since been freed reads as 0, which is nil.
    return Variant(int32_t(TObject::IsValidHandle(FComponent) ? FComponent : 0));
}

// The class is the caller's to know: an event's value is its handler's name.
TvpEventHelper::TvpEventHelper(const QString &AName, TClass, const TvpEventClass &AEvent)
    : TvpCustomHelper(AName, fvtString, QString()), FEvent(AEvent)
{
}

// Reading an event always gives an empty text.
Variant TvpEventHelper::GetValue()
{
    return Variant(QString());
}

void TvpEventHelper::SetValue(const Variant &AValue)
{
    TObject *instance = vpVariantToObject(FParentValue);
    if (!instance)
        throw Exception(QStringLiteral("Não é possível atribuir o evento %1 de um objeto nulo").arg(FName));
    // Only a property of method kind can take a handler.
    const TPropInfo *prop = GetPropInfo(instance, FName);
    if (!prop || prop->Kind() != tkMethod)
        throw Exception(vpMsg(TvpMsg::SEventError));
    const QString text = VarToStr(AValue);
    TMethod method;
    // The text "0" detaches the handler by assigning an empty method.
    if (text != QLatin1String("0")) {
        // The handler is a script procedure found by name in FProgram, which DoCalc sets from the
        // designator's program.
        auto *proc = FProgram ? dynamic_cast<TvpProcVariable *>(FProgram->Find(text)) : nullptr;
        if (!proc)
            throw Exception(vpMsg(TvpMsg::SEventError));
        TvpCustomEvent *bridge = FEvent(instance, proc);
        // The script's rows own the bridge and free it in RemoveRows.
        FProgram->AddEvent(bridge);
        method = bridge->GetMethod();
        prop->SetMethod(instance, method);
        // The bridge records which property and which instance it was attached to.
        bridge->FEventProp = prop;
        bridge->FInstanceHandle = instance->Handle();
        return;
    }
    prop->SetMethod(instance, method);
}

TvpClassVariable::TvpClassVariable(TClass AClass, const QString &AAncestor)
    : TvpCustomVariable(AClass->ClassName(), fvtClass, AClass->ClassName()), FAncestor(AAncestor), FClassRef(AClass)
{
    // One helper for each published property, in sorted order. Method properties are skipped here;
    // events are added through AddEvent.
    for (const TPropInfo *p : AClass->Properties().Sorted()) {
        TvpVarType t = fvtInt;
        QString typeName;
        switch (p->Kind()) {
        case tkChar: t = fvtChar; break;
        case tkEnumeration:
            // An enumeration with Boolean type information becomes fvtBool.
            t = p->EnumInfo() && p->EnumInfo()->IsBoolean() ? fvtBool : fvtEnum;
            typeName = p->TypeName();
            break;
        case tkFloat: t = fvtFloat; break;
        case tkString: t = fvtString; break;
        case tkSet:
            t = fvtEnum;
            typeName = p->TypeName();
            break;
        case tkClass:
            t = fvtClass;
            typeName = p->PropClass() ? p->PropClass()->ClassName() : p->TypeName();
            break;
        case tkVariant: t = fvtVariant; break;
        case tkMethod: continue;
        default: break;
        }
        auto *m = new TvpPropertyHelper(p->Name(), t, typeName, AClass, true);
        m->FIsReadOnly = p->IsReadOnly();
        AddMember(m);
    }
    // The one optional parameter is the argument of a cast, as in TFoo(x).
    Add(new TvpParamItem(QStringLiteral("Value"), fvtVariant, QString(), true, false));
}

TvpClassVariable::~TvpClassVariable() = default;

TvpCustomHelper *TvpClassVariable::Members(int Index) const
{
    return static_cast<TvpCustomHelper *>(FMembers.Item(Index));
}

Variant TvpClassVariable::GetValue()
{
    // A cast returns its argument; without one the value is nil and the
    // constructor that follows builds the object of this class.
    TvpParamItem *cast = Params(0);
    Variant v = cast->GetValue();
    // Cleared after each read, so the next use without an argument gives nil.
    cast->SetValue(Variant::Null());
    return v;
}

void TvpClassVariable::AddProperty(const QString &Name, const QString &Typ, const TvpGetValueEvent &GetEvent,
                                   const TvpSetValueEvent &SetEvent)
{
    auto *m = new TvpPropertyHelper(Name, vpVarTypeOfName(Typ, FProgram), Typ, FClassRef, false);
    m->OnGetValue = GetEvent;
    m->OnSetValue = SetEvent;
    // A property without a setter is read-only.
    m->FIsReadOnly = !SetEvent;
    AddMember(m);
}

void TvpClassVariable::AddPropertyEx(const QString &Name, const QString &Typ, const TvpGetValueNewEvent &GetEvent,
                                     const TvpSetValueNewEvent &SetEvent)
{
    auto *m = new TvpPropertyHelper(Name, vpVarTypeOfName(Typ, FProgram), Typ, FClassRef, false);
    m->OnGetValueNew = GetEvent;
    m->OnSetValueNew = SetEvent;
    m->FIsReadOnly = !SetEvent;
    AddMember(m);
}

TvpMethodHelper *TvpClassVariable::AddMethod(const QString &Syntax, const TvpCallMethodNewEvent &CallEvent)
{
    auto *m = new TvpMethodHelper(Syntax, FProgram);
    m->FClassRef = FClassRef;
    m->OnCallNew = CallEvent;
    AddMember(m);
    return m;
}

TvpMethodHelper *TvpClassVariable::AddMethodClassic(const QString &Syntax, const TvpCallMethodEvent &CallEvent)
{
    auto *m = new TvpMethodHelper(Syntax, FProgram);
    m->FClassRef = FClassRef;
    m->OnCall = CallEvent;
    AddMember(m);
    return m;
}

void TvpClassVariable::AddConstructor(const QString &Syntax, const TvpCallMethodNewEvent &CallEvent)
{
    // Turns the declaration into a function that returns the constructed object. For example,
    // "constructor Create(const FileName: String)" becomes "function Create(const FileName:
    // String): Constructor".
    const int blank = Syntax.indexOf(QLatin1Char(' '));
    const QString decl = QStringLiteral("function") + (blank < 0 ? QString() : Syntax.mid(blank))
        + QStringLiteral(": Constructor");
    AddMethod(decl, CallEvent);
}

void TvpClassVariable::AddIndexProperty(const QString &Name, const QString &Params, const QString &Typ,
                                        const TvpCallMethodNewEvent &CallEvent, bool AReadOnly)
{
    // Builds a function declaration from the list of types. For example, Items with "Integer,
    // String" and type String gives "function Items(p0: Integer; p1: String): String", and empty
    // entries are skipped.
    QStringList parts;
    const QStringList types = Params.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < types.size(); ++i)
        parts << QStringLiteral("p%1: %2").arg(i).arg(types[i].trimmed());
    TvpMethodHelper *m =
        AddMethod(QStringLiteral("function %1(%2): %3").arg(Name, parts.join(QStringLiteral("; ")), Typ), CallEvent);
    m->MarkIndexMethod();
    m->FIsReadOnly = AReadOnly;
}

void TvpClassVariable::AddDefaultProperty(const QString &Name, const QString &Params, const QString &Typ,
                                          const TvpCallMethodNewEvent &CallEvent, bool AReadOnly)
{
    AddIndexProperty(Name, Params, Typ, CallEvent, AReadOnly);
    // The member just added by AddIndexProperty becomes the default property.
    FDefProperty = Members(MembersCount() - 1);
}

void TvpClassVariable::AddEvent(const QString &Name, const TvpEventClass &AEvent)
{
    AddMember(new TvpEventHelper(Name, FClassRef, AEvent));
}

TvpCustomHelper *TvpClassVariable::Find(const QString &Name) const
{
    // The class's own members are searched first, then each ancestor's, looked up by name. The
    // chain is cut off after 256 levels.
    const QString u = Name.toUpper();
    for (int i = 0; i < MembersCount(); ++i)
        if (Members(i)->UppercaseName() == u)
            return Members(i);
    // The ancestor chain is followed by name; a chain that loops ends.
    const TvpClassVariable *c = this;
    for (int depth = 0; depth < 256 && FProgram; ++depth) {
        c = FProgram->FindClass(c->FAncestor);
        if (!c || c == this)
            return nullptr;
        for (int i = 0; i < c->MembersCount(); ++i)
            if (c->Members(i)->UppercaseName() == u)
                return c->Members(i);
    }
    return nullptr;
}

TvpClassVariable *TvpScript::FindClass(const QString &Name) const
{
    return dynamic_cast<TvpClassVariable *>(Find(Name));
}

TvpClassVariable *TvpScript::AddClass(TClass AClass, const QString &Ancestor)
{
    // A class name that already exists gives null and adds nothing.
    if (Find(AClass->ClassName()))
        return nullptr;
    auto *c = new TvpClassVariable(AClass, Ancestor);
    c->FProgram = this;
    Add(AClass->ClassName(), c);
    // The ancestor's default property is passed on to the new class.
    if (TvpClassVariable *a = FindClass(Ancestor))
        c->SetDefProperty(a->DefProperty());
    return c;
}

void TvpScript::AddObject(const QString &Name, TObject *Obj)
{
    // A nil object is entered as a TObject variable holding 0.
    AddVariable(Name, Obj ? Obj->ClassName() : QStringLiteral("TObject"), vpObjectToVariant(Obj));
}

void TvpScript::AddMethod(const QString &Syntax, const TvpCallMethodNewEvent &CallEvent, const QString &Category,
                          const QString &Description)
{
    auto *m = new TvpMethodHelper(Syntax, this);
    m->OnCallNew = CallEvent;
    m->Category = Category;
    // Without a description, the method's name serves as its description.
    m->Description = Description.isEmpty() ? m->Name() : Description;
    Add(m->Name(), m);
}

void TvpScript::AddMethodClassic(const QString &Syntax, const TvpCallMethodEvent &CallEvent, const QString &Category,
                                 const QString &Description)
{
    auto *m = new TvpMethodHelper(Syntax, this);
    m->OnCall = CallEvent;
    m->Category = Category;
    m->Description = Description.isEmpty() ? m->Name() : Description;
    Add(m->Name(), m);
}

void TvpScript::AddComponent(TComponent *Form)
{
    // A form whose class is not yet known needs one of the three base classes to get one;
    // otherwise nothing is added.
    TvpClassVariable *cls = FindClass(Form->ClassName());
    if (!cls) {
        QString ancestor;
        for (const char *base : {"TForm", "TDataModule", "TFrame"}) {
            TClass c = GetClass(QString::fromLatin1(base));
            if (c && Form->InheritsFrom(c)) {
                ancestor = QString::fromLatin1(base);
                break;
            }
        }
        if (ancestor.isEmpty())
            return;
        cls = AddClass(Form->ClassType(), ancestor);
        if (!cls)
            return;
    }
    // Each owned component becomes a member named after it, reading as that component's handle.
    for (int i = 0; i < Form->ComponentCount(); ++i)
        cls->AddMember(new TvpComponentHelper(Form->Components(i)));
    AddObject(Form->Name(), Form);
}

void TvpScript::AddForm(TComponent *Form)
{
    AddComponent(Form);
}

// ---------------------------------------------------------------- compiling

void TvpDesignator::SetLateBindingXmlSource(TvpXMLItem *Item)
{
    // The designator owns the XML item and frees the previous one.
    delete FLateBindingXmlSource;
    FLateBindingXmlSource = Item;
    // Until it is resolved the chain must be walked, never read as a plain
    // variable.
    if (Item) {
        // Keeps Finalize's fast path from reading a plain variable while the chain is still
        // unresolved.
        FKind = dkOther;
        FRefItem = nullptr;
    }
}

void TvpDesignator::CheckLateBinding()
{
    if (!FLateBindingXmlSource)
        return;
    // A temporary parser builds the chain again from the XML, now inside the running program,
    // where the names exist.
    TvpILParser parser(FProgram);
    parser.Program = FProgram;
    std::unique_ptr<TvpDesignator> d(parser.DoDesignator(FLateBindingXmlSource, FProgram, emNone));
    if (d->FLateBindingXmlSource) {
        // Still unresolved at run time: the member does not exist.
        int resolved = d->Count();
        QString name;
        // The name reported is that of the first node past those that were resolved. For example,
        // with nodes a, b and c and one resolved, the loop stops at b.
        for (int i = 0; i < FLateBindingXmlSource->Count(); ++i) {
            TvpXMLItem *c = FLateBindingXmlSource->Items(i);
            if (c->Name.compare(QLatin1String("node"), Qt::CaseInsensitive) != 0)
                continue;
            name = c->Prop(QStringLiteral("text"));
            if (resolved-- == 0)
                break;
        }
        throw Exception(vpMsg(TvpMsg::SIdUndeclared) + QLatin1Char('\'') + name + QLatin1Char('\''));
    }
    const bool needResult = FNeedResult;
    // The resolved items move into this designator, and the temporary one frees the old items.
    Borrow(d.get());
    FNeedResult = needResult;
    // Resolved, so later uses skip this step.
    SetLateBindingXmlSource(nullptr);
}

bool TvpScript::Prepare(TvpILParser &Parser)
{
    ErrorMsg.clear();
    // The script's compile settings are copied into the parser, and the unit hook is wrapped to
    // pass this script along.
    Parser.ExtendedCharset = ExtendedCharset;
    Parser.IncludePath = IncludePath;
    if (OnGetUnit)
        Parser.OnGetUnit = [this](const QString &UnitName, QString &UnitText) { OnGetUnit(this, UnitName, UnitText); };
    // An unknown language raises an error here, and that error is not caught before the caller.
    Parser.SelectLanguage(SyntaxType);
    return true;
}

bool TvpScript::Compile()
{
    TvpILParser parser(this);
    Prepare(parser);
    // The lines are joined with CR LF into one source text.
    if (parser.MakeILScript(Lines.join(QStringLiteral("\r\n")))) {
        // Success is judged only by ErrorMsg afterwards, not by what ParseILScript returns.
        parser.ParseILScript();
    } else {
        ErrorMsg = parser.ErrorMsg;
        ErrorPos = parser.ErrorPos;
        ErrorUnit = parser.ErrorUnit;
    }
    // A position is kept only together with an error message.
    if (ErrorMsg.isEmpty())
        ErrorPos.clear();
    return ErrorMsg.isEmpty();
}

bool TvpScript::GetILCode(QByteArray &Stream)
{
    TvpILParser parser(this);
    Prepare(parser);
    if (parser.MakeILScript(Lines.join(QStringLiteral("\r\n")))) {
        // Only the IL is produced; nothing is built into the script.
        Stream = parser.ILScript()->SaveToBytes();
    } else {
        ErrorMsg = parser.ErrorMsg;
        ErrorPos = parser.ErrorPos;
        ErrorUnit = parser.ErrorUnit;
    }
    if (ErrorMsg.isEmpty())
        ErrorPos.clear();
    return ErrorMsg.isEmpty();
}

bool TvpScript::SetILCode(const QByteArray &Stream)
{
    TvpILParser parser(this);
    Prepare(parser);
    // A stream that is no intermediate program fails like any other broken one.
    try {
        parser.ILScript()->LoadFromBytes(Stream);
    } catch (const Exception &e) {
        ErrorMsg = e.Message();
        ErrorPos.clear();
        ErrorUnit.clear();
        return false;
    }
    // Builds the program from the loaded IL, exactly as Compile does after MakeILScript.
    parser.ParseILScript();
    if (ErrorMsg.isEmpty())
        ErrorPos.clear();
    return ErrorMsg.isEmpty();
}

Variant TvpScript::Evaluate(const QString &Expression)
{
    // Set to true below whenever the result is an error message or has no value, so the caller can
    // tell.
    FEvaluteRiseError = false;
    Variant result = Variant::Null();
    // The expression sees the running procedure's locals when one is running.
    TvpScript *scope = FProgRunning ? FProgRunning : this;
    TvpScript temp(nullptr);
    // The bindings are added to the temporary script only when the scope has none; otherwise they
    // are found through Parent.
    if (!scope->FRTTIAdded)
        temp.AddRTTI();
    temp.Parent = scope;
    temp.OnGetVarValue = scope->OnGetVarValue;
    temp.SyntaxType = SyntaxType;
    temp.ExtendedCharset = ExtendedCharset;
    // The line hook is taken off this script for the evaluation, since the temporary program's
    // walk for a hook can reach this script. Restore puts it back on every way out.
    TvpRunLineEvent savedRunLine = OnRunLine.Take();
    struct Restore {
        TvpScript *S;
        TvpRunLineEvent &Saved;
        ~Restore() { S->OnRunLine = std::move(Saved); }
    } restore{this, savedRunLine};
    // The expression is wrapped in a function named vpEvaluateFUNC in the selected language's
    // syntax.
    const QString lang = SyntaxType.toLower();
    const QString &e = Expression;
    if (lang == QLatin1String("pascalscript"))
        temp.Lines << QStringLiteral("function vpEvaluateFUNC: Variant; begin Result := ") + e
                          + QStringLiteral(" end; begin end.");
    else if (lang == QLatin1String("c++script"))
        temp.Lines << QStringLiteral("Variant vpEvaluateFUNC() { return ") + e + QStringLiteral("; } {}");
    else if (lang == QLatin1String("basicscript"))
        temp.Lines << QStringLiteral("function vpEvaluateFUNC") << QStringLiteral("return ") + e
                   << QStringLiteral("end function");
    else if (lang == QLatin1String("jscript"))
        temp.Lines << QStringLiteral("function vpEvaluateFUNC() { return (") + e + QStringLiteral("); }");
    // A compile error gives its message as the result.
    if (temp.Compile()) {
        if (auto *f = dynamic_cast<TvpProcVariable *>(temp.FindLocal(QStringLiteral("vpEvaluateFUNC"))))
            result = f->GetValue();
        else {
            // A program that compiled but lacks the function gives Empty.
            result = Variant();
            FEvaluteRiseError = true;
        }
    } else {
        result = Variant(temp.ErrorMsg);
        FEvaluteRiseError = true;
    }
    return result;
}
