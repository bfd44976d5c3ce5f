#pragma once
// The script runtime: named entries (variables, parameters, procedures),
// statements, designators and the script component that holds a program.
#include "platform/core/Classes.h"
#include "platform/core/Variant.h"
#include "script/vp_itypes.h"
#include "script/vp_iconst.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TObject;
class TComponent;
class TClassInfo;
class TvpScript;
class TvpParamItem;
class TvpProcVariable;
class TvpCustomExpression;
class TvpDesignator;
class TvpDesignatorItem;
class TvpSetExpression;
class TvpClassVariable;
class TvpCustomHelper;
class TvpMethodHelper;
class TvpPropertyHelper;
class TvpArrayHelper;
class TvpRTTIModule;
class TvpCustomEvent;
class TvpXMLItem;
class TvpILParser;
class TPropInfo;
struct TMethod;

using TvpGetVariableValueEvent = std::function<Variant(const QString &VarName, TvpVarType VarTyp, const Variant &OldValue)>;
using TvpRunLineEvent = std::function<void(TvpScript *Sender, const QString &UnitName, const QString &SourcePos)>;
using TvpGetUnitEvent = std::function<void(TvpScript *Sender, const QString &UnitName, QString &UnitText)>;

// A script's line hook. The process counts the hooks set, so that while
// none is a statement skips the walk up its parent scripts.
class TvpRunLineHook {
public:
    TvpRunLineHook() = default;
    TvpRunLineHook(const TvpRunLineHook &) = delete;
    TvpRunLineHook &operator=(const TvpRunLineHook &) = delete;
    ~TvpRunLineHook() { Count(false); }
    TvpRunLineHook &operator=(TvpRunLineEvent Event)
    {
        FEvent = std::move(Event);
        Count(bool(FEvent));
        return *this;
    }
    // Hands the hook over, leaving none set.
    TvpRunLineEvent Take()
    {
        TvpRunLineEvent e = std::move(FEvent);
        FEvent = nullptr;
        Count(false);
        return e;
    }
    explicit operator bool() const { return bool(FEvent); }
    void operator()(TvpScript *Sender, const QString &UnitName, const QString &SourcePos) const
    {
        FEvent(Sender, UnitName, SourcePos);
    }
    static bool AnySet() { return FSetCount.load(std::memory_order_relaxed) != 0; }

private:
    void Count(bool Set)
    {
        if (Set != FCounted) {
            FCounted = Set;
            FSetCount.fetch_add(Set ? 1 : -1, std::memory_order_relaxed);
        }
    }
    TvpRunLineEvent FEvent;
    bool FCounted = false;
    static inline std::atomic<int> FSetCount{0};
};

// Base of statements, variables, designators and their steps: an owned,
// ordered list of child objects.
class TvpItemList {
public:
    TvpItemList() = default;
    TvpItemList(const TvpItemList &) = delete;
    TvpItemList &operator=(const TvpItemList &) = delete;
    virtual ~TvpItemList();

    int Count() const { return int(FItems.size()); }
    void Add(TvpItemList *Item) { FItems.push_back(Item); }
    void Remove(TvpItemList *Item);
    virtual void Clear();
    TvpItemList *Item(int Index) const { return FItems[size_t(Index)]; }

protected:
    std::vector<TvpItemList *> FItems;
    friend class TvpDesignator;
};

// Every name a script can use resolves to one of these.
class TvpCustomVariable : public TvpItemList {
public:
    TvpCustomVariable(const QString &AName, TvpVarType ATyp, const QString &ATypeName);

    virtual void SetValue(const Variant &AValue);
    virtual Variant GetValue();

    QString GetFullTypeName() const;
    int GetNumberOfRequiredParams() const;
    inline TvpParamItem *Params(int Index) const;

    const QString &Name() const { return FName; }
    const QString &UppercaseName() const { return FUppercaseName; }
    TvpVarType Typ() const { return FTyp; }
    void SetTyp(TvpVarType t) { FTyp = t; }
    const QString &TypeName() const { return FTypeName; }
    void SetTypeName(const QString &s) { FTypeName = s; }
    Variant *PValue() { return &FValue; }

    void *FAddedBy = nullptr;
    bool FIsMacro = false;
    bool FIsReadOnly = false;
    bool FNeedResult = true;
    TvpCustomVariable *FRefItem = nullptr;
    QString FSourcePos;
    QString FSourceUnit;
    TvpGetVariableValueEvent FOnGetVarValue;

protected:
    QString FName;
    TvpVarType FTyp;
    QString FTypeName;
    QString FUppercaseName;
    Variant FValue;
};

// Variable or constant with typed assignment and the value hook.
class TvpVariable : public TvpCustomVariable {
public:
    using TvpCustomVariable::TvpCustomVariable;
    void SetValue(const Variant &AValue) override;
    Variant GetValue() override;
    // The loop counters store straight into the value, bypassing conversion.
    void SetRaw(const Variant &AValue) { FValue = AValue; }
};

// String variable whose characters can be changed in place.
class TvpStringVariable : public TvpVariable {
public:
    using TvpVariable::TvpVariable;
    void SetValue(const Variant &AValue) override;
    Variant GetValue() override;
    QString FStr;
};

class TvpTypeVariable : public TvpCustomVariable {
public:
    using TvpCustomVariable::TvpCustomVariable;
};

class TvpParamItem : public TvpCustomVariable {
public:
    TvpParamItem(const QString &AName, TvpVarType ATyp, const QString &ATypeName, bool AIsOptional, bool AIsVarParam);
    bool IsOptional() const { return FIsOptional; }
    bool IsVarParam() const { return FIsVarParam; }
    Variant FDefValue;

private:
    bool FIsOptional;
    bool FIsVarParam;
};

inline TvpParamItem *TvpCustomVariable::Params(int Index) const
{
    return static_cast<TvpParamItem *>(FItems[size_t(Index)]);
}

// Script procedure or function with its own child program.
class TvpProcVariable : public TvpCustomVariable {
public:
    TvpProcVariable(const QString &AName, TvpVarType ATyp, const QString &ATypeName, TvpScript *AParent, bool AIsFunc);
    ~TvpProcVariable() override;

    Variant GetValue() override;
    void SetValue(const Variant &) override {}

    int SaveLocalVariables();
    void RestoreLocalVariables(int StackIndex, bool bSkipVarParams, TvpDesignatorItem *dItem);

    bool Executing() const { return FExecuting; }
    bool IsFunc() const { return FIsFunc; }
    // Whether a parameter is passed by reference.
    bool HasVarParams();
    TvpScript *Prog() const { return FProgram; }

private:
    // A designator's call of a procedure runs it in line.
    friend class TvpDesignator;
    Variant Run();
    void ResetResult();

    void ListLocals();

    bool FExecuting = false;
    bool FIsFunc;
    // Set while listing the locals: whether a parameter is passed by
    // reference (a call then writes arguments back after restoring).
    bool FHasVarParams = false;
    TvpScript *FProgram;
    // The child program's variables and parameters, listed again only when
    // its name table changes.
    struct Local {
        TvpCustomVariable *Var;
        QString *Str; // the text of a string variable, which keeps no Variant
        bool VarParam;
    };
    using Locals = std::vector<Local>;
    std::unique_ptr<Locals> FLocals;
    // Whether every local of FLocals keeps a Variant and none is passed by
    // reference: its frames then restore by moving the values back.
    bool FPlainLocals = false;
    // Lists replaced while frames saved by them were still in use.
    std::vector<std::unique_ptr<Locals>> FRetiredLocals;
    quint64 FLocalsVersion = ~quint64(0);
    // The values saved at recursive calls, one frame after another in a
    // pool of slots kept between calls: the first FSavedTop are in use.
    // Each frame notes where it begins and the list it saved.
    struct Frame {
        size_t Start;
        const Locals *List;
    };
    std::vector<Variant> FSaved;
    size_t FSavedTop = 0;
    std::vector<Frame> FFrames;
    void RestoreFrame(size_t StackIndex, bool bSkipVarParams);
    void ReleaseFrames();
};

// Base of event bridges: connects a host event to a script procedure.
class TvpCustomEvent {
public:
    TvpCustomEvent(TObject *AObject, TvpProcVariable *AHandler);
    virtual ~TvpCustomEvent();
    TvpProcVariable *Handler() const { return FHandler; }
    TObject *Instance() const { return FInstance; }
    // The host event handler that calls this bridge.
    virtual TMethod GetMethod() = 0;
    // Calls the handler with the host event's arguments; returns the values
    // the handler left in its parameters (for the var parameters).
    void CallHandler(const std::vector<Variant> &Args);
    Variant ParamValue(int Index) const;

    // The host event the bridge was assigned to (set by the event member),
    // so that the bridge can take itself off it when it goes.
    const TPropInfo *FEventProp = nullptr;
    quint32 FInstanceHandle = 0;

protected:
    TvpProcVariable *FHandler;
    TObject *FInstance;
};
using TvpEventClass = std::function<TvpCustomEvent *(TObject *, TvpProcVariable *)>;

// Base of members reached through the value of the chain before them.
class TvpCustomHelper : public TvpCustomVariable {
public:
    using TvpCustomVariable::TvpCustomVariable;
    TvpCustomVariable *FParentRef = nullptr;
    Variant FParentValue;
    TvpScript *FProgram = nullptr;
};

// Element accessor of variant arrays ("__ArrayHelper" and array variables).
class TvpArrayHelper : public TvpCustomHelper {
public:
    TvpArrayHelper(const QString &AName, int DimCount, TvpVarType ATyp, const QString &ATypeName);
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;
};

// Character accessor of strings ("__StringHelper").
class TvpStringHelper : public TvpCustomHelper {
public:
    TvpStringHelper();
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;
};

// ---------------------------------------------------------------- host classes

using TClass = const TClassInfo *;
class TPropInfo;
using TvpGetValueEvent = std::function<Variant(TObject *Instance, TClass ClassType, const QString &PropName)>;
using TvpSetValueEvent = std::function<void(TObject *Instance, TClass ClassType, const QString &PropName, const Variant &Value)>;
using TvpGetValueNewEvent = std::function<Variant(TObject *Instance, TClass ClassType, const QString &PropName, TvpPropertyHelper *Caller)>;
using TvpSetValueNewEvent = std::function<void(TObject *Instance, TClass ClassType, const QString &PropName, const Variant &Value, TvpPropertyHelper *Caller)>;
using TvpCallMethodNewEvent = std::function<Variant(TObject *Instance, TClass ClassType, const QString &MethodName, TvpMethodHelper *Caller)>;
using TvpCallMethodEvent = std::function<Variant(TObject *Instance, TClass ClassType, const QString &MethodName, Variant &Params)>;

// Objects cross into scripts as the integer of their handle (0 is none).
Variant vpObjectToVariant(const TObject *Obj);
// nullptr for 0, Null and Empty; a value naming no live object raises.
TObject *vpVariantToObject(const Variant &Value);
// For binding handlers: an object argument of class T; nullptr for none,
// EInvalidCast for an object of another class.
template <class T> T *vpVariantToObjectAs(const Variant &Value)
{
    TObject *o = vpVariantToObject(Value);
    return o ? o->As<T>() : nullptr;
}
// For binding handlers: the object a member is called on, as T; a member
// called through nil names itself instead of touching nothing.
TObject *vpCheckInstance(TObject *Instance, const QString &MemberName);
[[noreturn]] void vpRaiseNilArgument(const QString &MemberName);
template <class T> T *vpInstanceAs(TObject *Instance, const QString &MemberName)
{
    return vpCheckInstance(Instance, MemberName)->As<T>();
}
// For binding handlers: an object argument the host operation cannot do
// without; nil names the member instead of reaching the host.
template <class T> T *vpRequiredObjectAs(const Variant &Value, const QString &MemberName)
{
    T *o = vpVariantToObjectAs<T>(Value);
    if (!o)
        vpRaiseNilArgument(MemberName);
    return o;
}

class TvpPropertyHelper : public TvpCustomHelper {
public:
    TvpPropertyHelper(const QString &AName, TvpVarType ATyp, const QString &ATypeName, TClass AClassRef, bool AIsPublished);
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;
    bool IsPublished() const { return FIsPublished; }
    TvpGetValueEvent OnGetValue;
    TvpSetValueEvent OnSetValue;
    TvpGetValueNewEvent OnGetValueNew;
    TvpSetValueNewEvent OnSetValueNew;

private:
    TClass FClassRef;
    bool FIsPublished;
};

class TvpMethodHelper : public TvpCustomHelper {
public:
    TvpMethodHelper(const QString &Syntax, TvpScript *Script);
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;

    // Argument Index (from 0); the index one past the last parameter gives
    // the value being assigned by a ".SET" call.
    Variant GetVParam(int Index) const;
    // Writes a var parameter back.
    void SetVParam(int Index, const Variant &Value);
    // For constructors: the class the script named before the constructor
    // (not necessarily the class the constructor was registered on).
    TClass ConstructedClass() const;

    QString Category;
    QString Description;
    bool IndexMethod() const { return FIndexMethod; }
    const QString &Syntax() const { return FSyntax; }
    TvpCallMethodEvent OnCall;
    TvpCallMethodNewEvent OnCallNew;
    TClass FClassRef = nullptr;
    void MarkIndexMethod();

private:
    bool FIndexMethod = false;
    Variant FSetValue;
    QString FSyntax;
    QString FCallName;
};

class TvpComponentHelper : public TvpCustomHelper {
public:
    explicit TvpComponentHelper(TObject *AComponent);
    Variant GetValue() override;
    void SetValue(const Variant &) override {}

private:
    quint32 FComponent;
};

class TvpEventHelper : public TvpCustomHelper {
public:
    TvpEventHelper(const QString &AName, TClass AClassRef, const TvpEventClass &AEvent);
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;

private:
    TvpEventClass FEvent;
};

// A host class: its published properties and the members bindings add.
class TvpClassVariable : public TvpCustomVariable {
public:
    TvpClassVariable(TClass AClass, const QString &AAncestor);
    ~TvpClassVariable() override;
    Variant GetValue() override;

    void AddProperty(const QString &Name, const QString &Typ, const TvpGetValueEvent &GetEvent,
                     const TvpSetValueEvent &SetEvent = nullptr);
    void AddPropertyEx(const QString &Name, const QString &Typ, const TvpGetValueNewEvent &GetEvent,
                       const TvpSetValueNewEvent &SetEvent = nullptr);
    TvpMethodHelper *AddMethod(const QString &Syntax, const TvpCallMethodNewEvent &CallEvent);
    TvpMethodHelper *AddMethodClassic(const QString &Syntax, const TvpCallMethodEvent &CallEvent);
    void AddConstructor(const QString &Syntax, const TvpCallMethodNewEvent &CallEvent);
    void AddIndexProperty(const QString &Name, const QString &Params, const QString &Typ,
                          const TvpCallMethodNewEvent &CallEvent, bool AReadOnly = false);
    void AddDefaultProperty(const QString &Name, const QString &Params, const QString &Typ,
                            const TvpCallMethodNewEvent &CallEvent, bool AReadOnly = false);
    void AddEvent(const QString &Name, const TvpEventClass &AEvent);
    TvpCustomHelper *Find(const QString &Name) const;

    const QString &Ancestor() const { return FAncestor; }
    TClass ClassRef() const { return FClassRef; }
    TvpCustomHelper *DefProperty() const { return FDefProperty; }
    void SetDefProperty(TvpCustomHelper *P) { FDefProperty = P; }
    int MembersCount() const { return FMembers.Count(); }
    TvpCustomHelper *Members(int Index) const;
    TvpScript *FProgram = nullptr;

    void AddMember(TvpCustomHelper *Member) { FMembers.Add(Member); }

private:
    QString FAncestor;
    TClass FClassRef;
    TvpCustomHelper *FDefProperty = nullptr;
    TvpItemList FMembers;
};

// True when Value names a live object of Cls's host class or a descendant.
bool vpObjectIsInstanceOf(const Variant &Value, TvpClassVariable *Cls);

// ---------------------------------------------------------------- statements

class TvpStatement : public TvpItemList {
public:
    TvpStatement(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos);
    virtual void Execute();
    TvpStatement *Items(int i) const { return static_cast<TvpStatement *>(FItems[size_t(i)]); }
    TvpScript *Program() const { return FProgram; }
    const QString &SourcePos() const { return FSourcePos; }

protected:
    void RunLine();
    // Runs the list of children with the statement-list protocol.
    void ExecuteList();
    TvpScript *FProgram;
    QString FSourcePos;
    QString FUnitName;
};

class TvpAssignmentStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpAssignmentStmt() override;
    void Execute() override;
    void Optimize();
    TvpDesignator *Designator = nullptr;
    TvpCustomExpression *Expression = nullptr;

protected:
    // Reads the target, then the source, and writes Op(target, source) back.
    template <class Op>
    void ExecuteInPlace(Op op);
    TvpCustomVariable *FTarget = nullptr;
    TvpCustomVariable *FSource = nullptr;
};

class TvpAssignPlusStmt : public TvpAssignmentStmt {
public:
    using TvpAssignmentStmt::TvpAssignmentStmt;
    void Execute() override;
};
class TvpAssignMinusStmt : public TvpAssignmentStmt {
public:
    using TvpAssignmentStmt::TvpAssignmentStmt;
    void Execute() override;
};
class TvpAssignMulStmt : public TvpAssignmentStmt {
public:
    using TvpAssignmentStmt::TvpAssignmentStmt;
    void Execute() override;
};
class TvpAssignDivStmt : public TvpAssignmentStmt {
public:
    using TvpAssignmentStmt::TvpAssignmentStmt;
    void Execute() override;
};

class TvpCallStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpCallStmt() override;
    void Execute() override;
    TvpDesignator *Designator = nullptr;
    QString Modificator;
};

class TvpIfStmt : public TvpStatement {
public:
    TvpIfStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos);
    ~TvpIfStmt() override;
    void Execute() override;
    TvpCustomExpression *Condition = nullptr;
    TvpStatement *ElseStmt;
};

class TvpCaseSelector : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpCaseSelector() override;
    TvpSetExpression *SetExpression = nullptr;
    void Run() { ExecuteList(); }
};

class TvpCaseStmt : public TvpStatement {
public:
    TvpCaseStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos);
    ~TvpCaseStmt() override;
    void Execute() override;
    TvpCustomExpression *Condition = nullptr;
    TvpStatement *ElseStmt;
};

class TvpRepeatStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpRepeatStmt() override;
    void Execute() override;
    TvpCustomExpression *Condition = nullptr;
    bool InverseCondition = false;
};

class TvpWhileStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpWhileStmt() override;
    void Execute() override;
    TvpCustomExpression *Condition = nullptr;
};

class TvpForStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpForStmt() override;
    void Execute() override;
    TvpCustomExpression *BeginValue = nullptr;
    bool Down = false;
    TvpCustomExpression *EndValue = nullptr;
    TvpCustomVariable *Variable = nullptr;
};

class TvpVbForStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpVbForStmt() override;
    void Execute() override;
    TvpCustomExpression *BeginValue = nullptr;
    TvpCustomExpression *EndValue = nullptr;
    TvpCustomExpression *Step = nullptr;
    TvpCustomVariable *Variable = nullptr;
};

class TvpCppForStmt : public TvpStatement {
public:
    TvpCppForStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos);
    ~TvpCppForStmt() override;
    void Execute() override;
    TvpStatement *FirstStmt;
    TvpCustomExpression *Expression = nullptr;
    TvpStatement *SecondStmt;
};

class TvpTryStmt : public TvpStatement {
public:
    TvpTryStmt(TvpScript *AProgram, const QString &UnitName, const QString &SourcePos);
    ~TvpTryStmt() override;
    void Execute() override;
    bool IsExcept = false;
    TvpStatement *ExceptStmt;
};

class TvpBreakStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    void Execute() override;
};
class TvpContinueStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    void Execute() override;
};
class TvpExitStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    void Execute() override;
};

class TvpWithStmt : public TvpStatement {
public:
    using TvpStatement::TvpStatement;
    ~TvpWithStmt() override;
    void Execute() override;
    TvpDesignator *Designator = nullptr;
    TvpCustomVariable *Variable = nullptr;
};

// ---------------------------------------------------------------- designators

enum TvpDesignatorKind { dkOther, dkVariable, dkStringArray, dkArray };

// One step of an access chain; its items are the argument expressions.
class TvpDesignatorItem : public TvpItemList {
public:
    TvpCustomExpression *Items(int i) const;
    void AddArg(TvpCustomExpression *Arg);
    bool FFlag = false;
    TvpCustomVariable *FRef = nullptr;
    QString FSourcePos;
    // What FRef is, found once at the first walk (saves casts per step).
    enum RefKind : uint8_t { rkUnknown, rkDesignator, rkProc, rkHelper, rkOther };
    RefKind FRefKind = rkUnknown;
};

class TvpDesignator : public TvpCustomVariable {
public:
    explicit TvpDesignator(TvpScript *AProgram);
    ~TvpDesignator() override;

    void Finalize();
    void Borrow(TvpDesignator *ADesignator);
    Variant GetValue() override
    {
        if (FLateBindingXmlSource) [[unlikely]]
            CheckLateBinding();
        return DoCalc(nullptr);
    }
    void SetValue(const Variant &AValue) override;

    TvpDesignatorItem *Items(int i) const { return static_cast<TvpDesignatorItem *>(FItems[size_t(i)]); }
    TvpDesignatorKind Kind() const { return FKind; }
    TvpScript *Program() const { return FProgram; }
    TvpXMLItem *LateBindingXmlSource() const { return FLateBindingXmlSource; }
    void SetLateBindingXmlSource(TvpXMLItem *Item);

protected:
    void CheckLateBinding();
    Variant DoCalc(const Variant *ANewValue);
    Variant CallProc(TvpProcVariable *Proc, TvpDesignatorItem *Item);
    TvpDesignatorKind FKind = dkOther;
    TvpScript *FMainProg;
    TvpScript *FProgram;
    TvpCustomVariable *FRef1 = nullptr;
    TvpDesignatorItem *FRef2 = nullptr;
    TvpXMLItem *FLateBindingXmlSource = nullptr;
};

class TvpVariableDesignator : public TvpDesignator {
public:
    using TvpDesignator::TvpDesignator;
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;
};

class TvpStringDesignator : public TvpDesignator {
public:
    using TvpDesignator::TvpDesignator;
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;
};

class TvpArrayDesignator : public TvpDesignator {
public:
    using TvpDesignator::TvpDesignator;
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;

private:
    void PrepareIndices();
};

// ---------------------------------------------------------------- the script

// Base of every binding module: registers its area in the script it is given.
class TvpRTTIModule {
public:
    explicit TvpRTTIModule(TvpScript *AScript) : FScript(AScript) {}
    virtual ~TvpRTTIModule();
    TvpScript *Script() const { return FScript; }

protected:
    TvpScript *FScript;
};
// A module class: the factory that makes the module for a script.
using TvpRTTIModuleClass = TvpRTTIModule *(*)(TvpScript *);

// The process-wide list of binding module classes, system functions first;
// scripts create their modules in list order. Null once the process is
// shutting down.
std::vector<TvpRTTIModuleClass> *vpRTTIModuleClasses();
// Appends a module class (a class already listed stays where it is).
void vpRegisterRTTIModule(TvpRTTIModuleClass Factory);
// Takes a module class off the list; nothing happens once the list is gone.
void vpUnregisterRTTIModule(TvpRTTIModuleClass Factory);
// The start-up registration of the binding modules, in the one order every
// script creates them: system functions, framework classes, graphics,
// forms and controls, report classes, dialogs, INI files, check box. The
// report layer hands in its own two modules (nullptr leaves one out).
void vpRegisterBindingModules(TvpRTTIModuleClass ReportClasses, TvpRTTIModuleClass CheckBox);

class TvpScript : public TComponent {
    QUIRAMOR_CLASS(TvpScript, TComponent)
public:
    explicit TvpScript(TComponent *AOwner = nullptr);
    virtual ~TvpScript();

    // Name table.
    void Add(const QString &Name, TvpCustomVariable *Item);
    void AddModule(TvpRTTIModule *Module);
    void AddEvent(TvpCustomEvent *Event);
    void Remove(TvpCustomVariable *Item);
    int Count() const { return int(FItems.size()); }
    TvpCustomVariable *Items(int Index) const { return FItems[size_t(Index)].Var; }
    // Names added while one of these lives are sorted once, when the last
    // one ends: inserting thousands one by one in their place costs the
    // square of their number. Lookups see them meanwhile.
    class TBulkAdd {
    public:
        explicit TBulkAdd(TvpScript &Script) : FScript(Script) { FScript.BeginBulk(); }
        ~TBulkAdd() { FScript.EndBulk(); }
        TBulkAdd(const TBulkAdd &) = delete;
        TBulkAdd &operator=(const TBulkAdd &) = delete;

    private:
        TvpScript &FScript;
    };
    // Changes whenever an entry is added or removed.
    quint64 ItemsVersion() const { return FItemsVersion; }
    TvpCustomVariable *FindLocal(const QString &Name) const;
    TvpCustomVariable *Find(const QString &Name) const;
    TvpClassVariable *FindClass(const QString &Name) const;
    void Clear();
    void ClearItems(void *Owner);
    void RemoveItems(void *Owner);
    void AddRTTI();
    void ClearRTTI();
    Variant GetVariables(const QString &Name) const;
    void SetVariables(const QString &Name, const Variant &Value);

    // Registration.
    virtual void AddType(const QString &TypeName, TvpVarType ParentType);
    virtual TvpClassVariable *AddClass(TClass AClass, const QString &Ancestor);
    virtual void AddConst(const QString &Name, const QString &Typ, const Variant &Value);
    virtual void AddEnum(const QString &Typ, const QString &Names);
    virtual void AddEnumSet(const QString &Typ, const QString &Names);
    virtual void AddComponent(TComponent *Form);
    virtual void AddForm(TComponent *Form);
    virtual void AddMethod(const QString &Syntax, const TvpCallMethodNewEvent &CallEvent,
                           const QString &Category = QString(), const QString &Description = QString());
    virtual void AddMethodClassic(const QString &Syntax, const TvpCallMethodEvent &CallEvent,
                                  const QString &Category = QString(), const QString &Description = QString());
    virtual void AddObject(const QString &Name, TObject *Obj);
    virtual void AddVariable(const QString &Name, const QString &Typ, const Variant &Value);

    // Running.
    bool Compile();
    void Execute();
    bool Run();
    void Terminate();
    Variant Evaluate(const QString &Expression);
    Variant CallFunction(const QString &Name, const Variant &Params, bool sGlobal = false);
    Variant CallFunction1(const QString &Name, Variant &Params, bool sGlobal = false);
    Variant CallFunction2(TvpProcVariable *Func, const Variant &Params);
    bool GetILCode(QByteArray &Stream);
    bool SetILCode(const QByteArray &Stream);
    void AddCodeLine(const QString &UnitName, const QString &APos);
    bool IsExecutableLine(int LineN, const QString &UnitName = QString()) const;
    void RunLine(const QString &UnitName, const QString &Pos);

    QString ProgName() const;
    void SetProgName(const QString &Name);

    // Published and public properties.
    QStringList Lines;
    QString SyntaxType = QStringLiteral("PascalScript");
    TvpGetUnitEvent OnGetILUnit;
    TvpGetUnitEvent OnGetUnit;
    TvpRunLineHook OnRunLine;
    TvpGetVariableValueEvent OnGetVarValue;
    void *AddedBy = nullptr;
    bool ClearLocalVars = false;
    QString ErrorMsg;
    QString ErrorPos;
    QString ErrorUnit;
    bool ExtendedCharset = false;
    bool MainProg = false;
    TvpScript *Parent = nullptr;
    QStringList IncludePath;
    bool UseClassLateBinding = false;
    bool IsRunning() const { return FIsRunning; }
    TvpScript *ProgRunning() const { return FProgRunning; }
    TvpStatement *Statement() const { return FStatement; }
    bool EvaluteRiseError() const { return FEvaluteRiseError; }
    bool RTTIAdded() const { return FRTTIAdded; }

    // Run flags (statements and procedures drive them).
    bool FBreakCalled = false;
    bool FContinueCalled = false;
    bool FExitCalled = false;
    bool FTerminated = false;
    bool FIsRunning = false;
    const QString *FLastSourcePos = nullptr;
    QString LastSourcePos() const { return FLastSourcePos ? *FLastSourcePos : QString(); }
    QString FProgName;
    // While a procedure runs: its own name, read in place so that a call
    // does not copy it (the procedure owns this program and outlives it).
    const QString *FProgNameOf = nullptr;
    TvpScript *FProgRunning = nullptr;

private:
    struct Row {
        QString Upper;
        TvpCustomVariable *Var = nullptr;
        TvpRTTIModule *Module = nullptr;
        TvpCustomEvent *Event = nullptr;
    };
    size_t SortedEnd() const;
    int LowerBound(QStringView Upper) const;
    TvpCustomVariable *FindUpper(QStringView Upper) const;
    void InsertRow(const QString &Name, Row Row);
    void EraseRow(size_t Index);
    template <class Pred> void RemoveRows(Pred Remove);
    // Entries of the binding modules, which Clear keeps.
    static bool IsBindingRow(const Row &R);
    void BeginBulk();
    void EndBulk();
    void IndexTail();
    bool Prepare(TvpILParser &Parser);

    // Sorted by upper-case name, the newest first among equal names. While
    // names are added in bulk (FBulk nested scopes), rows from FSorted on are
    // an unsorted tail, found through FTailVars (the newest of each name).
    std::vector<Row> FItems;
    int FBulk = 0;
    size_t FSorted = 0;
    QHash<QString, TvpCustomVariable *> FTailVars;
    quint64 FItemsVersion = 0;
    TvpStatement *FStatement;
    bool FRTTIAdded = false;
    bool FEvaluteRiseError = false;
    std::map<QString, std::vector<int>> FUnitLines;
};

// The marker used as AddedBy for entries registered by binding modules.
inline void *const vpBindingTag = reinterpret_cast<void *>(1);
