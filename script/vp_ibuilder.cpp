// The program builder: turns the intermediate program into the script's
// variables, routines, statements, expressions and designators.
#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include "platform/core/Classes.h"
#include "script/vp_iconst.h"
#include "script/vp_idisp.h"
#include "script/vp_iexpression.h"
#include "script/vp_iilparser.h"
#include "script/vp_iparser.h"
#include "script/vp_itools.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_xml.h"
#include <QPoint>
#include <memory>

namespace {
// Wraps a name in single quotes for the tail of an error message; for example, Foo becomes 'Foo'.
QString Quoted(const QString &Name)
{
    return QLatin1Char('\'') + Name + QLatin1Char('\'');
}

// Throws an Exception whose text is the message for Msg followed directly by Tail. Because it is
// noreturn, callers such as ResolveType need no return statement after the call.
[[noreturn]] void Raise(TvpMsg Msg, const QString &Tail = QString())
{
    throw Exception(vpMsg(Msg) + Tail);
}

// The message reads as the incompatible-types text, then the target type and the source type, each
// quoted, in that order.
[[noreturn]] void RaiseIncompatible(const QString &Target, const QString &Source)
{
    throw Exception(vpMsg(TvpMsg::SIncompatibleTypes) + QStringLiteral(": '") + Target + QStringLiteral("', '") + Source
                    + QLatin1Char('\''));
}

// The two-operand operators of the intermediate program.
bool IsBinaryOperator(const QString &Op)
{
    // Built once, on the first call. Matching is exact and case-sensitive, so callers lower-case
    // the operator text before asking (CheckExprShape does this).
    static const QStringList ops = {
        QStringLiteral("*"), QStringLiteral("/"), QStringLiteral("div"), QStringLiteral("mod"), QStringLiteral("and"),
        QStringLiteral("shl"), QStringLiteral("shr"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("or"),
        QStringLiteral("xor"), QStringLiteral("strcat"), QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
        QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("in"), QStringLiteral("is"),
    };
    return ops.contains(Op);
}

// Every comparison in the builder is against a lower-case literal, so this is what lets an element
// written as IfStmt still match "ifstmt".
QString NameOf(TvpXMLItem *x)
{
    // The grammars write lower-case names: no copy for those.
    return x->Name.isLower() ? x->Name : x->Name.toLower();
}

// The source text between two positions: from the compiled text when the
// scanner still holds it (its lines are the ones the positions count), else
// from the script's lines (an intermediate program loaded without source).
QString SourceBetween(const TvpParser &Scanner, const QStringList &Lines, const QString &From, const QString &To)
{
    // Positions are parsed into points whose x is the column and y is the line, both counted from
    // 1.
    const QPoint p1 = vpLineColToPoint(From), p2 = vpLineColToPoint(To);
    if (Scanner.Size() > 0) {
        // Plain positions are 1-based offsets into Text(), so mid() starts at a-1. The length b-a
        // excludes the character at To; for example, a=5 and b=9 give the 5th to 8th characters.
        const int a = Scanner.GetPlainPosition(p1), b = Scanner.GetPlainPosition(p2);
        // b may be Size()+1, so a span can run to the very end of the text. Reversed or
        // out-of-range positions give an empty string instead of throwing.
        if (p1.x() < 1 || p2.x() < 1 || a < 1 || b < a || b > Scanner.Size() + 1)
            return QString();
        return Scanner.Text().mid(a - 1, b - a);
    }
    const int l1 = p1.y(), c1 = p1.x(), l2 = p2.y(), c2 = p2.x();
    // Lines are counted from 1. Any position outside the script's lines gives an empty string.
    if (l1 < 1 || c1 < 1 || l2 < l1 || c2 < 1 || l2 > Lines.size())
        return QString();
    if (l1 == l2)
        return Lines[l1 - 1].mid(c1 - 1, c2 - c1);
    QString s = Lines[l1 - 1].mid(c1 - 1);
    for (int l = l1 + 1; l < l2; ++l)
        s += QStringLiteral("\r\n") + Lines[l - 1];
    return s + QStringLiteral("\r\n") + Lines[l2 - 1].left(c2 - 1);
}
} // namespace

// Holds no state of its own apart from the reference P. The error position, unit name, with list,
// uses list and program roots all live in the parser, so every builder made over one parser shares
// them.
class TvpILBuilder {
public:
    explicit TvpILBuilder(TvpILParser &P) : P(P) {}

    void BuildProgram(TvpXMLItem *Prog, TvpScript *S);
    // Public because TvpILParser::DoDesignator builds single designators through a temporary
    // builder.
    TvpDesignator *DoDesignator(TvpXMLItem *xi, TvpScript *Prog, TvpEmitOp EmitOp);

private:
    // Deep nesting fails the build (with the position reached) instead of
    // overflowing the stack.
    void CheckNesting()
    {
        // Called at the entry of each recursive step (DeclareRoutines, BuildStatement,
        // CheckExprShape, FillExpr, DoDesignator), so every kind of nesting is covered.
        if (P.NestingTooDeep())
            throw Exception(QString::fromLatin1(vpNestingTooDeep));
    }
    void SetPos(TvpXMLItem *x)
    {
        // Updates ErrorPos only when the element carries a position. An element without one leaves
        // the enclosing element's position in force for any error that follows.
        const QString pos = x->Prop(QStringLiteral("pos"));
        if (!pos.isEmpty())
            P.ErrorPos = pos;
    }
    TvpXMLItem *Child(TvpXMLItem *x, int i)
    {
        // Bounds-checked access. A missing child throws with the element's name instead of reading
        // past the end.
        if (i >= x->Count())
            throw Exception(QStringLiteral("Programa intermediário inválido: '%1' incompleto").arg(x->Name));
        return x->Items(i);
    }
    TvpXMLItem *ChildNamed(TvpXMLItem *x, const char *Name)
    {
        // Returns the first direct child with that lower-cased name, or null if there is none;
        // grandchildren are not searched.
        for (int i = 0; i < x->Count(); ++i)
            if (NameOf(x->Items(i)) == QLatin1String(Name))
                return x->Items(i);
        return nullptr;
    }

    void DeclareRoutines(TvpXMLItem *Prog, TvpScript *S);
    void DeclareRoutine(TvpXMLItem *x, TvpScript *S);
    void BuildStatement(TvpXMLItem *x, TvpScript *S, TvpStatement *List);
    void BuildChildren(TvpXMLItem *x, TvpScript *S, TvpStatement *List, int From = 0);
    void Append(TvpStatement *List, TvpStatement *St)
    {
        // Every statement placed in any list, including the body lists of other statements, also
        // registers its source position as a code line of the current unit.
        List->Add(St);
        P.Program->AddCodeLine(P.UnitName, St->SourcePos());
    }

    void NameCheck(TvpScript *S, const QString &Name)
    {
        // Only the local scope is checked, so a name may shadow an outer one. A duplicate in the
        // same scope raises SIdRedeclared.
        if (S->FindLocal(Name))
            Raise(TvpMsg::SIdRedeclared, Quoted(Name));
    }
    TvpCustomVariable *FindName(const QString &Name, TvpScript *S);
    QString ResolveAlias(const QString &TypeName);
    TvpVarType ResolveType(const QString &TypeName, TvpScript *S, QString &ResolvedName);

    void DoVar(TvpXMLItem *x, TvpScript *S, TvpStatement *List);
    TvpCustomVariable *MakeVariable(const QString &Name, TvpXMLItem *TypeItem, const std::vector<TvpXMLItem *> &Extra,
                                    TvpScript *S, TvpStatement *List, bool IsParam, bool ByRef);
    void DoArray(TvpXMLItem *x, TvpCustomVariable *&V, TvpScript *S);
    void DoParameters(TvpXMLItem *x, TvpProcVariable *Proc);
    void DoConst(TvpXMLItem *x, TvpScript *S);
    void DoUses(TvpXMLItem *x, TvpScript *S);
    void DoRoutineBody(TvpXMLItem *x, TvpScript *S);

    TvpAssignmentStmt *MakeAssignment(TvpDesignator *D, TvpExpression *E, const QString &Op, TvpScript *S,
                                      const QString &Pos);
    void DoAssign(TvpXMLItem *x, TvpScript *S, TvpStatement *List);
    void DoWith(TvpXMLItem *x, TvpScript *S, TvpStatement *List);
    TvpCustomVariable *ForVariable(TvpXMLItem *Ident, TvpScript *S);
    void CheckAssignable(TvpCustomVariable *Target, TvpCustomVariable *Source);

    TvpExpression *BuildExpr(TvpXMLItem *x, TvpScript *S);
    void FillExpr(TvpExpression *E, TvpXMLItem *x, TvpScript *S, bool Top);
    // State threaded through the recursive CheckExprShape over a whole expression tree.
    // ExpectOperand starts true and is true again after any operator or '('. Depth counts open
    // brackets across nested expr elements, so a bracket opened in one child may close in another.
    struct ExprShape {
        bool ExpectOperand = true;
        int Depth = 0;
        // Positions are read only for an error: the elements read so far,
        // the position in force before them, and the operator still waiting
        // for its operand (an index into Read; -1 for none).
        std::vector<TvpXMLItem *> Read;
        QString BasePos;
        qsizetype LastOp = -1;
        // The position of element `upTo` of Read, or of the nearest one
        // before it that has one.
        QString PosAt(qsizetype upTo) const;
        // Empty while no operator has been read; BuildExpr then falls back to the expression's own
        // position.
        QString LastOpPos() const { return LastOp < 0 ? QString() : PosAt(LastOp); }
    };
    void ShapeError(const ExprShape &Shape);
    void CheckExprShape(TvpXMLItem *x, bool Top, ExprShape &Shape);
    [[noreturn]] void RaiseExpressionExpected(const QString &Pos);
    TvpSetExpression *BuildSet(TvpXMLItem *x, TvpScript *S);

    bool WithLookup(const QString &Name, TvpDesignator *D, TvpDesignatorItem *Head, TvpXMLItem *xi, TvpScript *Prog);
    TvpDesignator *FinishDesignator(std::unique_ptr<TvpDesignator> D);
    void CheckArguments(TvpDesignator *D);

    // Every builder refers to this parser, so a builder must not outlive it.
    TvpILParser &P;
};

// ---------------------------------------------------------------- programs

void TvpILBuilder::BuildProgram(TvpXMLItem *Prog, TvpScript *S)
{
    TvpXMLItem *savedRoot = P.ProgRoot;
    // Saved and replaced because DoUses and DoRoutineBody call BuildProgram recursively with
    // another root, and ResolveAlias searches the current root first.
    P.ProgRoot = Prog;
    // A program may declare thousands of names: they are sorted in once.
    TvpScript::TBulkAdd bulk(*S);
    // All routines are declared before any statement is built, so a call or body may refer to a
    // routine that appears later in the text.
    DeclareRoutines(Prog, S);
    for (int i = 0; i < Prog->Count(); ++i)
        BuildStatement(Prog->Items(i), S, S->Statement());
    P.ProgRoot = savedRoot;
}

void TvpILBuilder::DeclareRoutines(TvpXMLItem *Prog, TvpScript *S)
{
    // Recurses only into compound statements. A routine nested inside any other statement is not
    // declared here.
    CheckNesting();
    for (int i = 0; i < Prog->Count(); ++i) {
        TvpXMLItem *c = Prog->Items(i);
        const QString n = NameOf(c);
        if (n == QLatin1String("procedure") || n == QLatin1String("function"))
            DeclareRoutine(c, S);
        else if (n == QLatin1String("compoundstmt"))
            DeclareRoutines(c, S);
    }
}

// Looks under the "types" child of the current program root and then of the script's root; the
// first entry found gives its "type" property. The result is not resolved again. For example, an
// entry TCount with type Integer gives Integer. When no entry is found, the name comes back
// unchanged.
QString TvpILBuilder::ResolveAlias(const QString &TypeName)
{
    for (TvpXMLItem *root : {P.ProgRoot, P.Root()}) {
        if (!root)
            continue;
        const int t = root->Find(QStringLiteral("types"));
        if (t < 0)
            continue;
        TvpXMLItem *types = root->Items(t);
        const int a = types->Find(TypeName);
        if (a >= 0)
            return types->Items(a)->Prop(QStringLiteral("type"));
    }
    return TypeName;
}

TvpVarType TvpILBuilder::ResolveType(const QString &TypeName, TvpScript *S, QString &ResolvedName)
{
    // The resolved name is stored before the lookup, so callers receive the alias-resolved name on
    // success.
    ResolvedName = ResolveAlias(TypeName);
    TvpCustomVariable *v = S->Find(ResolvedName);
    // dynamic_cast of a null pointer gives null, so an unknown name falls through to the error.
    if (dynamic_cast<TvpTypeVariable *>(v) || dynamic_cast<TvpClassVariable *>(v))
        return v->Typ();
    // An enum is accepted only when the entry found is itself the enum type, meaning its type name
    // equals the name asked for, ignoring case.
    if (v && v->Typ() == fvtEnum && v->TypeName().compare(ResolvedName, Qt::CaseInsensitive) == 0)
        return fvtEnum;
    Raise(TvpMsg::SUnknownType, Quoted(ResolvedName));
}

void TvpILBuilder::DeclareRoutine(TvpXMLItem *x, TvpScript *S)
{
    SetPos(x);
    // A function takes its name and return type from named children and defaults to Variant. A
    // procedure's name is the text of its first child.
    const bool isFunction = NameOf(x) == QLatin1String("function");
    QString name;
    QString typeName = QStringLiteral("Variant");
    if (isFunction) {
        TvpXMLItem *n = ChildNamed(x, "name");
        if (!n)
            throw Exception(QStringLiteral("Programa intermediário inválido: função sem nome"));
        name = n->Prop(QStringLiteral("text"));
        if (TvpXMLItem *t = ChildNamed(x, "type"))
            typeName = t->Prop(QStringLiteral("text"));
    } else {
        name = Child(x, 0)->Prop(QStringLiteral("text"));
    }
    NameCheck(S, name);
    // A function declared with return type void is built as a procedure: isFunc is false and no
    // type is resolved. For example, a void function Foo becomes a non-function TvpProcVariable of
    // type Variant.
    const bool isFunc = isFunction && typeName.compare(QLatin1String("void"), Qt::CaseInsensitive) != 0;
    TvpVarType typ = fvtVariant;
    QString resolved = typeName;
    if (isFunc)
        typ = ResolveType(typeName, S, resolved);
    // The routine gets its own scope, Prog(). Its parameters are added there, and DoRoutineBody
    // later builds its body into that scope.
    auto *proc = new TvpProcVariable(name, typ, resolved, S, isFunc);
    proc->FSourcePos = P.ErrorPos;
    proc->FSourceUnit = P.UnitName;
    S->Add(name, proc);
    if (TvpXMLItem *params = ChildNamed(x, "parameters"))
        DoParameters(params, proc);
}

void TvpILBuilder::DoParameters(TvpXMLItem *x, TvpProcVariable *Proc)
{
    // A "varparams" marker makes every name of the next "var" group by-reference. A "varparam"
    // inside a group applies only to the next name.
    bool groupByRef = false;
    for (int i = 0; i < x->Count(); ++i) {
        TvpXMLItem *c = x->Items(i);
        const QString n = NameOf(c);
        if (n == QLatin1String("varparams")) {
            groupByRef = true;
            continue;
        }
        if (n != QLatin1String("var"))
            continue;
        SetPos(c);
        TvpXMLItem *typeItem = ChildNamed(c, "type");
        bool nextByRef = false;
        std::vector<std::pair<QString, bool>> names;
        std::vector<TvpXMLItem *> extra;
        // Only elements after the last name count as array or init extras; other elements between
        // names are ignored.
        int lastIdent = -1;
        for (int j = 0; j < c->Count(); ++j)
            if (NameOf(c->Items(j)) == QLatin1String("ident"))
                lastIdent = j;
        for (int j = 0; j < c->Count(); ++j) {
            TvpXMLItem *cc = c->Items(j);
            const QString nn = NameOf(cc);
            if (nn == QLatin1String("varparam")) {
                nextByRef = true;
            } else if (nn == QLatin1String("ident")) {
                // For example, varparams followed by var(a, b, type) makes both a and b
                // by-reference, while var(varparam, a, b) makes only a by-reference.
                names.emplace_back(cc->Prop(QStringLiteral("text")), groupByRef || nextByRef);
                nextByRef = false;
            } else if (j > lastIdent && nn != QLatin1String("type")) {
                extra.push_back(cc);
            }
        }
        for (auto &[name, byRef] : names) {
            NameCheck(Proc->Prog(), name);
            // List is null and IsParam is true, so a default value is stored directly rather than
            // emitted as an assignment. MakeVariable does not add parameters to the scope, which
            // the next lines do.
            TvpCustomVariable *v = MakeVariable(name, typeItem, extra, Proc->Prog(), nullptr, true, byRef);
            // MakeVariable creates a TvpParamItem whenever IsParam is true, which is what makes
            // this cast sound.
            auto *p = static_cast<TvpParamItem *>(v);
            // Whatever value MakeVariable left (the init value or the type's zero value) becomes
            // the default that CheckArguments fills in for an omitted argument.
            p->FDefValue = p->GetValue();
            Proc->Add(p);
            Proc->Prog()->Add(name, p);
        }
        // The by-reference flag from "varparams" applies to one group only.
        groupByRef = false;
    }
}

void TvpILBuilder::DoVar(TvpXMLItem *x, TvpScript *S, TvpStatement *List)
{
    SetPos(x);
    // The first type element and the first and last names decide which layout the declaration
    // uses.
    int typeIndex = -1, firstIdent = -1, lastIdent = -1;
    for (int i = 0; i < x->Count(); ++i) {
        const QString n = NameOf(x->Items(i));
        if (n == QLatin1String("type") && typeIndex < 0)
            typeIndex = i;
        if (n == QLatin1String("ident")) {
            if (firstIdent < 0)
                firstIdent = i;
            lastIdent = i;
        }
    }
    TvpXMLItem *typeItem = typeIndex >= 0 ? x->Items(typeIndex) : nullptr;
    // With no type element, typeFirst is false: every name becomes a Variant and takes the extras
    // after the last name.
    const bool typeFirst = typeIndex >= 0 && typeIndex < firstIdent;
    for (int i = 0; i < x->Count(); ++i) {
        TvpXMLItem *c = x->Items(i);
        if (NameOf(c) != QLatin1String("ident"))
            continue;
        // C++ writes the type first and each name's own array and init after
        // it; Pascal writes one type and init after all the names.
        std::vector<TvpXMLItem *> extra;
        // For example, in C++ order (type int, ident a, array, ident b, init) a gets the array and
        // b gets the init. In Pascal order (ident a, ident b, type, init) both get the init.
        // Collection stops at the next name.
        const int from = typeFirst ? i + 1 : lastIdent + 1;
        for (int j = from; j < x->Count(); ++j) {
            TvpXMLItem *cc = x->Items(j);
            const QString n = NameOf(cc);
            if (n == QLatin1String("ident"))
                break;
            if (n != QLatin1String("type"))
                extra.push_back(cc);
        }
        const QString name = c->Prop(QStringLiteral("text"));
        SetPos(c);
        NameCheck(S, name);
        MakeVariable(name, typeItem, extra, S, List, false, false);
    }
}

TvpCustomVariable *TvpILBuilder::MakeVariable(const QString &Name, TvpXMLItem *TypeItem,
                                              const std::vector<TvpXMLItem *> &Extra, TvpScript *S,
                                              TvpStatement *List, bool IsParam, bool ByRef)
{
    // Captured before SetPos(initItem) moves ErrorPos, so the variable and its initialising
    // assignment both point at the declaration.
    const QString pos = P.ErrorPos;
    const QString declared = TypeItem ? TypeItem->Prop(QStringLiteral("text")) : QStringLiteral("Variant");
    QString typeName;
    TvpVarType typ = ResolveType(declared, S, typeName);
    TvpXMLItem *arrayItem = nullptr;
    TvpXMLItem *initItem = nullptr;
    // If Extra holds several array or init elements, the last of each kind wins.
    for (TvpXMLItem *e : Extra) {
        const QString n = NameOf(e);
        if (n == QLatin1String("array"))
            arrayItem = e;
        else if (n == QLatin1String("init"))
            initItem = e;
    }
    std::unique_ptr<TvpCustomVariable> v;
    // A parameter records whether it has a default. A char or string that is not an array gets a
    // string variable. Everything else, arrays included, starts as a plain variable.
    if (IsParam)
        v = std::make_unique<TvpParamItem>(Name, typ, typeName, initItem != nullptr, ByRef);
    else if ((typ == fvtChar || typ == fvtString) && !arrayItem)
        v = std::make_unique<TvpStringVariable>(Name, typ, typeName);
    else
        v = std::make_unique<TvpVariable>(Name, typ, typeName);
    // Each variable starts with a value for its type: false, an empty string, 32-bit zero for the
    // numeric and class types, and Null for the rest.
    switch (typ) {
    case fvtBool: v->SetValue(Variant(false)); break;
    case fvtChar:
    case fvtString: v->SetValue(Variant(QString())); break;
    case fvtInt:
    case fvtFloat:
    case fvtInt64:
    case fvtClass: v->SetValue(Variant(int32_t(0))); break;
    default: v->SetValue(Variant::Null()); break;
    }
    v->FSourcePos = pos;
    v->FSourceUnit = P.UnitName;
    v->FOnGetVarValue = S->OnGetVarValue;
    TvpCustomVariable *raw = v.get();
    // raw is passed by reference. DoArray turns the variable into an array whose element type is
    // the declared one.
    if (arrayItem)
        DoArray(arrayItem, raw, S);
    std::unique_ptr<TvpExpression> init;
    if (initItem) {
        SetPos(initItem);
        init.reset(BuildExpr(Child(initItem, 0), S));
        CheckAssignable(raw, init.get());
        // Parameters and declarations with no statement list get their init evaluated now, at
        // build time. Other declarations keep the expression and emit an assignment at this point
        // in the program.
        if (IsParam || !List) {
            raw->SetValue(init->GetValue());
            init.reset();
        }
    }
    // The release comes only after DoArray, BuildExpr and CheckAssignable, which can throw. A
    // failure therefore deletes the variable instead of leaving it half-registered.
    v.release();
    if (!IsParam)
        S->Add(Name, raw);
    if (init) {
        // The target designator is built by hand from the variable just created and finalised
        // before MakeAssignment uses it.
        auto d = std::make_unique<TvpVariableDesignator>(S);
        auto *item = new TvpDesignatorItem;
        item->FRef = raw;
        item->FSourcePos = pos;
        d->Add(item);
        d->Finalize();
        // An empty operator lets MakeAssignment choose the statement class through the
        // expression's Optimize.
        TvpAssignmentStmt *st = MakeAssignment(d.release(), init.release(), QString(), S, pos);
        Append(List, st);
    }
    return raw;
}

void TvpILBuilder::DoArray(TvpXMLItem *x, TvpCustomVariable *&V, TvpScript *S)
{
    SetPos(x);
    // Each dim is evaluated at build time as an int32. Two values give low and high bounds, one
    // value n gives 0..n-1, and values beyond two are ignored. For example, dim(10) gives 0..9 and
    // dim(1,5) gives 1..5.
    std::vector<VarArrayBound> bounds;
    for (int i = 0; i < x->Count(); ++i) {
        TvpXMLItem *dim = x->Items(i);
        if (NameOf(dim) != QLatin1String("dim"))
            continue;
        SetPos(dim);
        std::vector<int32_t> values;
        for (int j = 0; j < dim->Count(); ++j)
            if (NameOf(dim->Items(j)) == QLatin1String("expr")) {
                std::unique_ptr<TvpExpression> e(BuildExpr(dim->Items(j), S));
                values.push_back(e->GetValue().ToInt32());
            }
        if (values.size() >= 2)
            bounds.push_back({values[0], values[1]});
        else if (values.size() == 1)
            bounds.push_back({0, values[0] - 1});
    }
    // A dim with no expression adds no bound. With no bounds at all the array has the single bound
    // 0..0.
    if (bounds.empty())
        bounds.push_back({0, 0});
    // The unnamed helper keeps the dimension count and the declared element type. This is why
    // SetTyp comes last: the helper must read the type before it becomes fvtArray.
    auto *helper = new TvpArrayHelper(QString(), int(bounds.size()), V->Typ(), V->TypeName());
    S->Add(QString(), helper);
    *V->PValue() = VarArrayCreate(bounds, varVariant);
    // DoDesignator indexes the array through this helper when a designator continues after an
    // array variable.
    V->FRefItem = helper;
    V->SetTyp(fvtArray);
}

void TvpILBuilder::DoConst(TvpXMLItem *x, TvpScript *S)
{
    // The value is computed once at build time, and the constant takes its type from the
    // expression. Being read-only, it is rejected by DoAssign, by a modifying call and by
    // ForVariable.
    SetPos(x);
    TvpXMLItem *ident = ChildNamed(x, "ident");
    TvpXMLItem *expr = ChildNamed(x, "expr");
    if (!ident || !expr)
        throw Exception(QStringLiteral("Programa intermediário inválido: constante incompleta"));
    const QString name = ident->Prop(QStringLiteral("text"));
    NameCheck(S, name);
    std::unique_ptr<TvpExpression> e(BuildExpr(expr, S));
    auto v = std::make_unique<TvpVariable>(name, e->Typ(), e->TypeName());
    *v->PValue() = e->GetValue();
    v->FIsReadOnly = true;
    v->FSourcePos = x->Prop(QStringLiteral("pos"));
    v->FSourceUnit = P.UnitName;
    S->Add(name, v.release());
}

void TvpILBuilder::DoUses(TvpXMLItem *x, TvpScript *S)
{
    const QString saved = P.UnitName;
    const QString unit = x->Prop(QStringLiteral("unit"));
    // UnitName names the unit while its code is built, so statements, code lines and errors belong
    // to it. On an exception it is not restored, which lets ParseILScript report the unit where
    // the failure happened.
    P.UnitName = unit;
    // The unit is listed before it is built, so it is built once per parse (compared ignoring
    // case) and a repeated or cyclic uses does not build it again.
    if (!P.UsesList.contains(unit, Qt::CaseInsensitive)) {
        P.UsesList << unit;
        QString ilText;
        // The callback may supply the unit's intermediate text. When the text is empty, the
        // children of the uses element are built as the unit's programs instead. Either way the
        // unit is built into the same scope S.
        if (P.Program->OnGetILUnit)
            P.Program->OnGetILUnit(P.Program, unit, ilText);
        if (!ilText.isEmpty()) {
            TvpXMLDocument doc;
            doc.LoadFromBytes(ilText.toUtf8());
            BuildProgram(doc.Root(), S);
        } else {
            for (int i = 0; i < x->Count(); ++i)
                BuildProgram(x->Items(i), S);
        }
    }
    P.UnitName = saved;
}

void TvpILBuilder::DoRoutineBody(TvpXMLItem *x, TvpScript *S)
{
    SetPos(x);
    const bool isFunction = NameOf(x) == QLatin1String("function");
    // DeclareRoutine already declared this routine; here its body is built into the routine's own
    // scope, where its parameters already live.
    TvpXMLItem *n = isFunction ? ChildNamed(x, "name") : Child(x, 0);
    if (!n)
        return;
    // If the name is unknown and undeclared names are allowed, FindName creates a global Variant,
    // the cast fails and the body is skipped.
    auto *proc = dynamic_cast<TvpProcVariable *>(FindName(n->Prop(QStringLiteral("text")), S));
    if (!proc)
        return;
    // BuildProgram also declares routines nested inside this body before building its statements.
    BuildProgram(x, proc->Prog());
}

TvpCustomVariable *TvpILBuilder::FindName(const QString &Name, TvpScript *S)
{
    // When S->Find knows the name, that entry is used as it is.
    if (TvpCustomVariable *v = S->Find(Name))
        return v;
    // With declarations required, an unknown name is an error. Otherwise it becomes a Variant
    // added once to the compiled program, where later lookups find it.
    if (P.NeedDeclareVars)
        Raise(TvpMsg::SIdUndeclared, Quoted(Name));
    // Implicit declarations are global: they go to the compiled program.
    auto *v = new TvpVariable(Name, fvtVariant, QStringLiteral("Variant"));
    v->FOnGetVarValue = P.Program->OnGetVarValue;
    P.Program->Add(Name, v);
    return v;
}

// ---------------------------------------------------------------- statements

void TvpILBuilder::BuildChildren(TvpXMLItem *x, TvpScript *S, TvpStatement *List, int From)
{
    // From skips leading children the caller has already consumed, such as a condition or loop
    // bounds.
    for (int i = From; i < x->Count(); ++i)
        BuildStatement(x->Items(i), S, List);
}

void TvpILBuilder::CheckAssignable(TvpCustomVariable *Target, TvpCustomVariable *Source)
{
    // The message names the target's full type first, then the source's.
    if (!vpVariablesAssignable(Target, Source, P.Program))
        RaiseIncompatible(Target->GetFullTypeName(), Source->GetFullTypeName());
}

TvpAssignmentStmt *TvpILBuilder::MakeAssignment(TvpDesignator *D, TvpExpression *E, const QString &Op, TvpScript *S,
                                                const QString &Pos)
{
    // Ownership of both arguments is taken at once, so they are freed if anything below throws.
    std::unique_ptr<TvpDesignator> d(D);
    std::unique_ptr<TvpExpression> e(E);
    QString op = Op;
    // With no explicit operator, the expression is asked, given the target, for an operator
    // string; it picks the class the same way as an explicit one.
    if (op.isEmpty())
        op = e->Optimize(d.get());
    TvpAssignmentStmt *st;
    // Only the first character decides the class. For example, "+=" gives TvpAssignPlusStmt, and
    // an empty or unmatched operator gives a plain assignment.
    switch (op.isEmpty() ? char16_t(0) : op.at(0).unicode()) {
    case '*': st = new TvpAssignMulStmt(S, P.UnitName, Pos); break;
    case '+': st = new TvpAssignPlusStmt(S, P.UnitName, Pos); break;
    case '-': st = new TvpAssignMinusStmt(S, P.UnitName, Pos); break;
    case '/': st = new TvpAssignDivStmt(S, P.UnitName, Pos); break;
    default: st = new TvpAssignmentStmt(S, P.UnitName, Pos); break;
    }
    st->Designator = d.release();
    st->Expression = e.release();
    // Called only after both the designator and the expression are attached.
    st->Optimize();
    return st;
}

void TvpILBuilder::DoAssign(TvpXMLItem *x, TvpScript *S, TvpStatement *List)
{
    // Captured before any child is built, so a type mismatch and the statement itself point at the
    // statement's start, not wherever BuildExpr left ErrorPos.
    const QString pos = P.ErrorPos;
    std::unique_ptr<TvpDesignator> d(DoDesignator(Child(x, 0), S, emNone));
    QString op;
    int exprIndex = 1;
    // Child 1 must exist. If it is a modificator, its text is the compound operator and the
    // expression moves to child 2.
    if (NameOf(Child(x, 1)) == QLatin1String("modificator")) {
        op = x->Items(1)->Prop(QStringLiteral("text"));
        exprIndex = 2;
    }
    SetPos(x);
    // Checked before the expression is built, so assigning to a constant fails at the statement.
    if (d->FIsReadOnly)
        Raise(TvpMsg::SLeftCantAssigned);
    std::unique_ptr<TvpExpression> e(BuildExpr(Child(x, exprIndex), S));
    P.ErrorPos = pos;
    CheckAssignable(d.get(), e.get());
    Append(List, MakeAssignment(d.release(), e.release(), op, S, pos));
}

TvpCustomVariable *TvpILBuilder::ForVariable(TvpXMLItem *Ident, TvpScript *S)
{
    TvpCustomVariable *v = FindName(Ident->Prop(QStringLiteral("text")), S);
    const TvpVarType t = v->Typ();
    // The counter must be a writable plain variable of int, float, int64 or Variant type.
    // Parameters, constants and strings raise SForError. A name declared implicitly by FindName is
    // a Variant, so it passes.
    if (!dynamic_cast<TvpVariable *>(v) || v->FIsReadOnly
        || !(t == fvtInt || t == fvtFloat || t == fvtVariant || t == fvtInt64))
        Raise(TvpMsg::SForError);
    return v;
}

void TvpILBuilder::DoWith(TvpXMLItem *x, TvpScript *S, TvpStatement *List)
{
    // Depth is the with list's size on entry. It is restored on normal exit and on an exception,
    // so statements after this one do not see its entries.
    const size_t depth = P.WithList.size();
    // Every child but the last is a with target; the last child is the body.
    const int last = x->Count() - 1;
    for (int i = 0; i < last; ++i) {
        TvpXMLItem *c = x->Items(i);
        if (NameOf(c) != QLatin1String("dsgn"))
            continue;
        SetPos(c);
        std::unique_ptr<TvpDesignator> d(DoDesignator(c, S, emNone));
        // A target must be a class or a Variant. A Variant is resolved later through late binding
        // in WithLookup.
        if (d->Typ() != fvtClass && d->Typ() != fvtVariant)
            Raise(TvpMsg::SClassRequired);
        QString name;
        // Picks the smallest n whose name is neither local nor in use by an active with, ignoring
        // case. For example, nested withs get _WithList_0 and _WithList_1. A finished with leaves
        // its variable in S, so a later with in the same scope skips that number too.
        for (int n = 0;; ++n) {
            name = QStringLiteral("_WithList_") + QString::number(n);
            bool used = S->FindLocal(name) != nullptr;
            for (const auto &w : P.WithList)
                used = used || w.Variable->Name().compare(name, Qt::CaseInsensitive) == 0;
            if (!used)
                break;
        }
        auto *v = new TvpVariable(name, d->Typ(), d->TypeName());
        S->Add(name, v);
        auto *st = new TvpWithStmt(S, P.UnitName, c->Prop(QStringLiteral("pos")));
        st->Designator = d.release();
        st->Variable = v;
        Append(List, st);
        // Each target emits its with statement before the body. Pushing it here lets WithLookup
        // resolve bare names in the body against it, innermost first.
        P.WithList.push_back({v, st});
    }
    try {
        // A with element with no children builds no body.
        if (last >= 0)
            BuildStatement(x->Items(last), S, List);
    } catch (...) {
        P.WithList.resize(depth);
        throw;
    }
    P.WithList.resize(depth);
}

void TvpILBuilder::BuildStatement(TvpXMLItem *x, TvpScript *S, TvpStatement *List)
{
    CheckNesting();
    const QString n = NameOf(x);
    SetPos(x);
    // Captured at entry so each statement records where it starts, even after nested building
    // moves ErrorPos.
    const QString pos = P.ErrorPos;
    const QString unit = P.UnitName;
    if (n == QLatin1String("var")) {
        DoVar(x, S, List);
    } else if (n == QLatin1String("const")) {
        DoConst(x, S);
    } else if (n == QLatin1String("procedure") || n == QLatin1String("function")) {
        DoRoutineBody(x, S);
    } else if (n == QLatin1String("uses")) {
        DoUses(x, S);
    } else if (n == QLatin1String("compoundstmt")) {
        BuildChildren(x, S, List);
    } else if (n == QLatin1String("assignstmt")) {
        DoAssign(x, S, List);
    } else if (n == QLatin1String("callstmt")) {
        auto st = std::make_unique<TvpCallStmt>(S, unit, pos);
        st->Designator = DoDesignator(Child(x, 0), S, emNone);
        // A modificator after the call's designator makes the statement modify it, so a read-only
        // target is rejected at the statement's position.
        if (x->Count() > 1 && NameOf(x->Items(1)) == QLatin1String("modificator")) {
            st->Modificator = x->Items(1)->Prop(QStringLiteral("text"));
            if (st->Designator->FIsReadOnly) {
                P.ErrorPos = pos;
                Raise(TvpMsg::SLeftCantAssigned);
            }
        }
        Append(List, st.release());
    } else if (n == QLatin1String("delete")) {
        auto st = std::make_unique<TvpCallStmt>(S, unit, pos);
        // emFree makes DoDesignator append TObject's Free to the target.
        st->Designator = DoDesignator(Child(x, 0), S, emFree);
        Append(List, st.release());
    } else if (n == QLatin1String("ifstmt")) {
        auto st = std::make_unique<TvpIfStmt>(S, unit, pos);
        st->Condition = BuildExpr(Child(x, 0), S);
        // Children of "thenstmt" go into the if statement's own list; children of "elsestmt" go
        // into ElseStmt.
        for (int i = 1; i < x->Count(); ++i) {
            TvpXMLItem *c = x->Items(i);
            if (NameOf(c) == QLatin1String("thenstmt"))
                BuildChildren(c, S, st.get());
            else if (NameOf(c) == QLatin1String("elsestmt"))
                BuildChildren(c, S, st->ElseStmt);
        }
        Append(List, st.release());
    } else if (n == QLatin1String("casestmt")) {
        auto st = std::make_unique<TvpCaseStmt>(S, unit, pos);
        st->Condition = BuildExpr(Child(x, 0), S);
        for (int i = 1; i < x->Count(); ++i) {
            TvpXMLItem *c = x->Items(i);
            // Each selector holds a set of values, then an optional statement, and acts as the
            // statement list for its branch. A selector with no children is skipped.
            if (NameOf(c) == QLatin1String("caseselector")) {
                if (c->Count() < 1)
                    continue;
                SetPos(c);
                auto sel = std::make_unique<TvpCaseSelector>(S, unit, c->Prop(QStringLiteral("pos")));
                sel->SetExpression = BuildSet(c->Items(0), S);
                // A branch without a statement still matches (and does nothing).
                if (c->Count() > 1)
                    BuildStatement(c->Items(1), S, sel.get());
                st->Add(sel.release());
            } else if (i == x->Count() - 1) {
                BuildStatement(c, S, st->ElseStmt);
            }
        }
        Append(List, st.release());
    } else if (n == QLatin1String("forstmt") || n == QLatin1String("vbforstmt")) {
        // For example, forstmt(ident i, expr 1, downto, expr 10, body) gives exprs [1, 10] and
        // down true. The loop leaves i at 4, where the body starts.
        TvpCustomVariable *var = ForVariable(Child(x, 0), S);
        std::vector<TvpXMLItem *> exprs;
        bool down = false;
        int i = 1;
        // A Pascal-style loop takes two expressions. The VB-style loop takes a third as its step,
        // and extra expressions end the scan.
        const size_t maxExprs = n == QLatin1String("forstmt") ? 2 : 3;
        for (; i < x->Count(); ++i) {
            const QString cn = NameOf(x->Items(i));
            if (cn == QLatin1String("downto")) {
                down = true;
                continue;
            }
            if (cn != QLatin1String("expr") || exprs.size() >= maxExprs)
                break;
            exprs.push_back(x->Items(i));
        }
        if (exprs.size() < 2)
            throw Exception(QStringLiteral("Programa intermediário inválido: laço incompleto"));
        // Each bound resets ErrorPos to the loop statement, so a bound not assignable to the
        // counter is reported there.
        auto build = [&](TvpXMLItem *e) {
            std::unique_ptr<TvpExpression> ex(BuildExpr(e, S));
            P.ErrorPos = pos;
            CheckAssignable(var, ex.get());
            return ex.release();
        };
        if (n == QLatin1String("forstmt")) {
            auto st = std::make_unique<TvpForStmt>(S, unit, pos);
            st->Variable = var;
            st->Down = down;
            st->BeginValue = build(exprs[0]);
            st->EndValue = build(exprs[1]);
            BuildChildren(x, S, st.get(), i);
            Append(List, st.release());
        } else {
            auto st = std::make_unique<TvpVbForStmt>(S, unit, pos);
            st->Variable = var;
            st->BeginValue = build(exprs[0]);
            st->EndValue = build(exprs[1]);
            if (exprs.size() > 2)
                st->Step = build(exprs[2]);
            BuildChildren(x, S, st.get(), i);
            Append(List, st.release());
        }
    } else if (n == QLatin1String("cppforstmt")) {
        // Needs four children: the init statement, the condition (built only if that child is an
        // expr), the step statement and the body. Child throws if any is missing.
        auto st = std::make_unique<TvpCppForStmt>(S, unit, pos);
        BuildStatement(Child(x, 0), S, st->FirstStmt);
        if (NameOf(Child(x, 1)) == QLatin1String("expr"))
            st->Expression = BuildExpr(x->Items(1), S);
        BuildStatement(Child(x, 2), S, st->SecondStmt);
        BuildStatement(Child(x, 3), S, st.get());
        Append(List, st.release());
    } else if (n == QLatin1String("whilestmt")) {
        auto st = std::make_unique<TvpWhileStmt>(S, unit, pos);
        st->Condition = BuildExpr(Child(x, 0), S);
        BuildChildren(x, S, st.get(), 1);
        Append(List, st.release());
    } else if (n == QLatin1String("repeatstmt")) {
        auto st = std::make_unique<TvpRepeatStmt>(S, unit, pos);
        // The condition is the last child, unless an "inverse" marker follows it and flips its
        // sense. Every child before the condition is the body. For example, [s1, s2, expr,
        // inverse] gives cond 2. With no children, cond is -1 and Child reports the statement
        // incomplete.
        int cond = x->Count() - 1;
        if (cond >= 0 && NameOf(x->Items(cond)) == QLatin1String("inverse")) {
            st->InverseCondition = true;
            --cond;
        }
        st->Condition = BuildExpr(Child(x, cond < 0 ? x->Count() : cond), S);
        for (int i = 0; i < cond; ++i)
            BuildStatement(x->Items(i), S, st.get());
        Append(List, st.release());
    } else if (n == QLatin1String("trystmt")) {
        auto st = std::make_unique<TvpTryStmt>(S, unit, pos);
        for (int i = 0; i < x->Count(); ++i) {
            TvpXMLItem *c = x->Items(i);
            const QString cn = NameOf(c);
            if (cn == QLatin1String("exceptstmt") || cn == QLatin1String("finallystmt")) {
                // The except or finally section goes into ExceptStmt, and IsExcept records which
                // one it was. Every other child is part of the protected block.
                st->IsExcept = cn == QLatin1String("exceptstmt");
                BuildChildren(c, S, st->ExceptStmt);
            } else {
                BuildStatement(c, S, st.get());
            }
        }
        Append(List, st.release());
    } else if (n == QLatin1String("break")) {
        Append(List, new TvpBreakStmt(S, unit, pos));
    } else if (n == QLatin1String("continue")) {
        Append(List, new TvpContinueStmt(S, unit, pos));
    } else if (n == QLatin1String("exit")) {
        Append(List, new TvpExitStmt(S, unit, pos));
    } else if (n == QLatin1String("return")) {
        // A return with a value assigns it to Result and then exits; a bare return only exits.
        // FindName is used, so with no Result in scope an implicit global may be created.
        if (x->Count() > 0 && NameOf(x->Items(0)) == QLatin1String("expr")) {
            TvpXMLItem *ex = x->Items(0);
            const QString epos = ex->Prop(QStringLiteral("pos"));
            P.ErrorPos = epos;
            auto *result = FindName(QStringLiteral("Result"), S);
            auto d = std::make_unique<TvpDesignator>(S);
            auto *item = new TvpDesignatorItem;
            item->FRef = result;
            item->FSourcePos = epos;
            d->Add(item);
            // FinishDesignator hands back an owned pointer. It is guarded again so it is freed if
            // BuildExpr or CheckAssignable throws.
            TvpDesignator *dd = FinishDesignator(std::move(d));
            std::unique_ptr<TvpDesignator> dguard(dd);
            std::unique_ptr<TvpExpression> e(BuildExpr(ex, S));
            CheckAssignable(dd, e.get());
            Append(List, MakeAssignment(dguard.release(), e.release(), QString(), S, pos));
        }
        Append(List, new TvpExitStmt(S, unit, pos));
    } else if (n == QLatin1String("with")) {
        DoWith(x, S, List);
    }
    // Anything else ("empty", "name", "parameters", "type", "types") builds nothing.
}

// ---------------------------------------------------------------- expressions

TvpExpression *TvpILBuilder::BuildExpr(TvpXMLItem *x, TvpScript *S)
{
    SetPos(x);
    const QString pos = P.ErrorPos;
    // Two passes: CheckExprShape validates the whole nested tree before anything is built.
    // FillExpr then flattens it into one expression, with bracket operators keeping the grouping.
    ExprShape shape;
    shape.BasePos = pos;
    CheckExprShape(x, true, shape);
    // A depth left over means a '(' was never closed.
    if (shape.Depth != 0)
        throw Exception(QStringLiteral("Programa intermediário inválido: parênteses sem par"));
    // Still expecting an operand means the expression is empty or ends with an operator. The error
    // points at that operator, or at the expression for an empty one.
    if (shape.ExpectOperand) {
        const QString last = shape.LastOpPos();
        RaiseExpressionExpected(last.isEmpty() ? pos : last);
    }
    P.ErrorPos = pos;
    auto e = std::make_unique<TvpExpression>(P.Program);
    FillExpr(e.get(), x, S, true);
    const QString p0 = x->Prop(QStringLiteral("pos")), p1 = x->Prop(QStringLiteral("pos1"));
    // The source text is kept only for the main script (empty UnitName) and only when both the
    // start and end positions are present.
    if (!p0.isEmpty() && !p1.isEmpty() && P.UnitName.isEmpty())
        e->Source = SourceBetween(*P.Parser(), P.Program->Lines, p0, p1);
    // Finalize returns the position of a type conflict, or an empty string when the types fit.
    const QString bad = e->Finalize();
    if (!bad.isEmpty()) {
        P.ErrorPos = bad;
        Raise(TvpMsg::SIncompatibleTypes);
    }
    P.ErrorPos = pos;
    return e.release();
}

// Operands and operators must alternate, with brackets paired, before the
// expression tree is built from them. The grammars only ever leave a last
// operator without its operand (which is dropped), but an intermediate
// program loaded from a stream may hold anything.
void TvpILBuilder::CheckExprShape(TvpXMLItem *x, bool Top, ExprShape &Shape)
{
    CheckNesting();
    // For example, "a + ( b" reads a (operand), + (operator, recorded as LastOp), ( (Depth 1) and
    // b (operand). The loop ends cleanly, and BuildExpr then rejects the leftover depth.
    const int count = x->Count();
    for (int i = 0; i < count; ++i) {
        TvpXMLItem *c = x->Items(i);
        const QString n = NameOf(c);
        Shape.Read.push_back(c);
        if (n == QLatin1String("expr")) {
            CheckExprShape(c, false, Shape);
        } else if (n == QLatin1String("op")) {
            const QString t = c->Prop(QStringLiteral("text")).toLower();
            // Mirrors FillExpr: a last operator of the top-level element other than ')' is neither
            // checked nor built.
            if (Top && i == count - 1 && t != QLatin1String(")"))
                continue; // dropped by the builder
            // A prefix operator or '(' is allowed only where an operand is expected, and leaves
            // one still expected. "not" and "unminus" do not change the depth.
            if (t == QLatin1String("(") || t == QLatin1String("not") || t == QLatin1String("unminus")) {
                if (!Shape.ExpectOperand) {
                    ShapeError(Shape);
                    throw Exception(QStringLiteral("Programa intermediário inválido: operando esperado antes de '%1'").arg(t));
                }
                Shape.Depth += t == QLatin1String("(");
                Shape.LastOp = qsizetype(Shape.Read.size()) - 1;
            } else if (t == QLatin1String(")")) {
                if (Shape.Depth == 0) {
                    ShapeError(Shape);
                    throw Exception(QStringLiteral("Programa intermediário inválido: parênteses sem par"));
                }
                if (Shape.ExpectOperand) {
                    ShapeError(Shape);
                    RaiseExpressionExpected(Shape.LastOpPos());
                }
                --Shape.Depth;
            } else if (IsBinaryOperator(t)) {
                if (Shape.ExpectOperand) {
                    ShapeError(Shape);
                    RaiseExpressionExpected(Shape.LastOpPos());
                }
                Shape.ExpectOperand = true;
                Shape.LastOp = qsizetype(Shape.Read.size()) - 1;
            } else {
                ShapeError(Shape);
                throw Exception(QStringLiteral("Programa intermediário inválido: operador desconhecido '%1'").arg(t));
            }
        } else if (n == QLatin1String("number") || n == QLatin1String("string") || n == QLatin1String("dsgn")
                   || n == QLatin1String("set") || n == QLatin1String("new")) {
            if (!Shape.ExpectOperand) {
                ShapeError(Shape);
                throw Exception(QStringLiteral("Programa intermediário inválido: operador esperado antes de '%1'").arg(n));
            }
            Shape.ExpectOperand = false;
        }
    }
}

QString TvpILBuilder::ExprShape::PosAt(qsizetype upTo) const
{
    for (qsizetype i = upTo; i >= 0; --i) {
        const QString pos = Read[size_t(i)]->Prop(QStringLiteral("pos"));
        if (!pos.isEmpty())
            return pos;
    }
    return BasePos;
}

// An error points at the last element read that has a position.
void TvpILBuilder::ShapeError(const ExprShape &Shape)
{
    // Sets the error position just before each shape error is thrown.
    P.ErrorPos = Shape.PosAt(qsizetype(Shape.Read.size()) - 1);
}

// Reported as the grammar reports a missing expression.
void TvpILBuilder::RaiseExpressionExpected(const QString &Pos)
{
    // An empty position leaves ErrorPos as it is.
    if (!Pos.isEmpty())
        P.ErrorPos = Pos;
    QString text;
    // The message is the text of an "err2" entry under the script root's parser errors when one
    // exists. Otherwise it is the fixed English text.
    if (TvpXMLItem *root = P.Root()) {
        const int parser = root->Find(QStringLiteral("parser"));
        TvpXMLItem *errors = nullptr;
        if (parser >= 0) {
            const int e = root->Items(parser)->Find(QStringLiteral("errors"));
            errors = e >= 0 ? root->Items(parser)->Items(e) : nullptr;
        }
        const int err2 = errors ? errors->Find(QStringLiteral("err2")) : -1;
        if (err2 >= 0)
            text = errors->Items(err2)->Prop(QStringLiteral("text"));
    }
    throw Exception(text.isEmpty() ? QStringLiteral("Expression expected") : text);
}

void TvpILBuilder::FillExpr(TvpExpression *E, TvpXMLItem *x, TvpScript *S, bool Top)
{
    CheckNesting();
    const int count = x->Count();
    for (int i = 0; i < count; ++i) {
        TvpXMLItem *c = x->Items(i);
        const QString n = NameOf(c);
        // Each child's own position, when present, becomes the current one, and FCurPos hands it
        // to the expression for whatever that child adds.
        const QString pos = c->Prop(QStringLiteral("pos"));
        if (!pos.isEmpty())
            P.ErrorPos = pos;
        E->FCurPos = P.ErrorPos;
        if (n == QLatin1String("op")) {
            const QString text = c->Prop(QStringLiteral("text")).toLower();
            // Dropped exactly as CheckExprShape skipped it. Nested elements are called with Top
            // false, so their last operators are kept.
            if (Top && i == count - 1 && text != QLatin1String(")"))
                continue;
            E->AddOperator(text);
        } else if (n == QLatin1String("number") || n == QLatin1String("string")) {
            E->AddConst(vpLiteralToVariant(c->Prop(QStringLiteral("text"))));
        } else if (n == QLatin1String("dsgn")) {
            E->AddDesignator(DoDesignator(c, S, emNone));
        } else if (n == QLatin1String("set")) {
            E->AddSet(BuildSet(c, S));
        } else if (n == QLatin1String("new")) {
            // emCreate makes the designator end with the class's Create, so the arguments that
            // follow go to Create.
            E->AddDesignator(DoDesignator(Child(c, 0), S, emCreate));
        } else if (n == QLatin1String("expr")) {
            // Nested expressions are added to the same expression, flattening the tree.
            FillExpr(E, c, S, false);
        }
    }
}

TvpSetExpression *TvpILBuilder::BuildSet(TvpXMLItem *x, TvpScript *S)
{
    SetPos(x);
    auto set = std::make_unique<TvpSetExpression>();
    // Each expr becomes an item. A "range" element adds a null entry at its place among the items;
    // other elements are ignored.
    for (int i = 0; i < x->Count(); ++i) {
        TvpXMLItem *c = x->Items(i);
        const QString n = NameOf(c);
        if (n == QLatin1String("expr"))
            set->AddItem(BuildExpr(c, S));
        else if (n == QLatin1String("range"))
            set->AddItem(nullptr);
    }
    return set.release();
}

// ---------------------------------------------------------------- designators

bool TvpILBuilder::WithLookup(const QString &Name, TvpDesignator *D, TvpDesignatorItem *Head, TvpXMLItem *xi,
                              TvpScript *Prog)
{
    // Searches the innermost with first. A with variable counts only when the scope's own lookup
    // returns that very variable, so withs opened in another scope do not apply.
    for (auto it = P.WithList.rbegin(); it != P.WithList.rend(); ++it) {
        TvpCustomVariable *wv = it->Variable;
        if (Prog->FindLocal(wv->Name()) != wv)
            continue;
        // For a Variant target, a name that resolves normally wins and nothing is added. Otherwise
        // the designator is late-bound: the with variable heads it, and a copy of the source gets
        // a leading node with that variable's name. Returning true makes DoDesignator return at
        // once.
        if (wv->Typ() == fvtVariant) {
            if (Prog->Find(Name))
                return false;
            Head->FRef = wv;
            D->Add(Head);
            D->Finalize();
            auto *copy = new TvpXMLItem;
            copy->Assign(xi);
            auto *node = new TvpXMLItem;
            node->Name = QStringLiteral("node");
            node->SetProp(QStringLiteral("text"), wv->Name());
            copy->InsertItem(0, node);
            D->SetLateBindingXmlSource(copy);
            return true;
        }
        // For a class target that has the member, the with variable's item is added, then Head for
        // the member. Returning false with Head added tells DoDesignator to go on with the
        // remaining nodes.
        if (TvpClassVariable *cls = Prog->FindClass(wv->TypeName()))
            if (TvpCustomHelper *member = cls->Find(Name)) {
                auto *withItem = new TvpDesignatorItem;
                withItem->FRef = wv;
                withItem->FSourcePos = Head->FSourcePos;
                D->Add(withItem);
                Head->FRef = member;
                D->Add(Head);
                return false;
            }
    }
    return false;
}

namespace {
// The value an entry holds at build time, read without running anything.
Variant BuildTimeValue(TvpCustomVariable *Ref)
{
    // Only plain variables and parameters have a value that can be read without running code.
    // Anything else gives Null, which DoDesignator treats as unknown.
    if (dynamic_cast<TvpVariable *>(Ref) || dynamic_cast<TvpParamItem *>(Ref))
        return Ref->GetValue();
    return Variant::Null();
}
} // namespace

TvpDesignator *TvpILBuilder::DoDesignator(TvpXMLItem *xi, TvpScript *Prog, TvpEmitOp EmitOp)
{
    CheckNesting();
    SetPos(xi);
    auto d = std::make_unique<TvpDesignator>(Prog);
    const int n = xi->Count();
    // Once a Variant holding a dispatch object is met, every later node becomes a helper named by
    // its text and '[' nodes are skipped. The designator is returned after only Finalize, with no
    // argument check.
    bool oleMode = false;
    for (int i = 0; i < n; ++i) {
        TvpXMLItem *c = xi->Items(i);
        const QString cn = NameOf(c);
        if (cn == QLatin1String("node")) {
            SetPos(c);
            const QString text = c->Prop(QStringLiteral("text"));
            auto item = std::make_unique<TvpDesignatorItem>();
            item->FSourcePos = P.ErrorPos;
            if (oleMode) {
                if (text == QLatin1String("["))
                    continue;
                auto *helper = new TvpOLEHelper(text);
                Prog->Add(QString(), helper);
                item->FRef = helper;
                d->Add(item.release());
                continue;
            }
            // The first node is looked up through the active withs first, then by name.
            if (d->Count() == 0) {
                TvpDesignatorItem *head = item.get();
                const bool withLate = WithLookup(text, d.get(), head, xi, Prog);
                // This is how ownership of head is known: WithLookup added it exactly when it is
                // the last item.
                const bool added = d->Count() > 0 && d->Items(d->Count() - 1) == head;
                if (added)
                    item.release();
                if (withLate)
                    return d.release();
                if (!added) {
                    head->FRef = FindName(text, Prog);
                    d->Add(item.release());
                }
                // For creation the first name must be a class that has Create. Create is appended,
                // and the arguments that follow attach to it.
                if (EmitOp == emCreate) {
                    auto *cls = dynamic_cast<TvpClassVariable *>(head->FRef);
                    if (!cls)
                        Raise(TvpMsg::SClassRequired);
                    TvpCustomHelper *create = cls->Find(QStringLiteral("Create"));
                    if (!create)
                        Raise(TvpMsg::SIdUndeclared, Quoted(QStringLiteral("Create")));
                    auto *ci = new TvpDesignatorItem;
                    ci->FRef = create;
                    ci->FSourcePos = P.ErrorPos;
                    d->Add(ci);
                }
                continue;
            }
            TvpDesignatorItem *prev = d->Items(d->Count() - 1);
            TvpCustomVariable *pref = prev->FRef;
            auto *pm = dynamic_cast<TvpMethodHelper *>(pref);
            // An indexed method must be followed by '['. That node is consumed by setting FFlag,
            // and the following exprs become its indices. For example, Items[0] attaches the 0 to
            // the Items item.
            if (pm && pm->IndexMethod() && !prev->FFlag) {
                prev->FFlag = true;
                if (text != QLatin1String("["))
                    Raise(TvpMsg::SIndexRequired);
                continue;
            }
            TvpVarType v = pref->Typ();
            QString typeName = pref->TypeName();
            Variant current;
            bool haveCurrent = false;
            // After a Variant, its build-time value decides the next step. Null or empty makes the
            // whole designator late-bound from a copy of the source. A dispatch object switches to
            // OLE mode and re-reads this node. A string or array allows only indexing. Any other
            // value must be an object, whose class name gives the type.
            if (v == fvtVariant) {
                current = BuildTimeValue(pref);
                haveCurrent = true;
                if (current.IsNull() || current.IsEmpty()) {
                    d->Finalize();
                    auto *copy = new TvpXMLItem;
                    copy->Assign(xi);
                    d->SetLateBindingXmlSource(copy);
                    return d.release();
                }
                if (current.IsDispatch()) {
                    oleMode = true;
                    --i;
                    continue;
                }
                if (current.IsString()) {
                    v = fvtString;
                } else if (current.IsArray()) {
                    if (text != QLatin1String("["))
                        Raise(TvpMsg::SIndexRequired);
                    item->FRef = Prog->Find(QStringLiteral("__ArrayHelper"));
                    d->Add(item.release());
                    continue;
                } else {
                    TObject *o = vpVariantToObject(current);
                    if (!o)
                        Raise(TvpMsg::SIdUndeclared, Quoted(text));
                    typeName = o->ClassName();
                    v = fvtClass;
                }
            }
            if (v == fvtString) {
                if (text != QLatin1String("["))
                    Raise(TvpMsg::SStringError);
                item->FRef = Prog->Find(QStringLiteral("__StringHelper"));
            } else if (v == fvtClass) {
                // A class type unknown to the scope raises SUnknownType.
                TvpClassVariable *cls = Prog->FindClass(typeName);
                if (!cls)
                    Raise(TvpMsg::SUnknownType, Quoted(typeName));
                if (text != QLatin1String("[")) {
                    TvpCustomHelper *member = cls->Find(text);
                    // When the class has no such member, an owned component with that name on the
                    // object's build-time value is used, wrapped in an unnamed class variable.
                    if (!member) {
                        if (!haveCurrent)
                            current = BuildTimeValue(pref);
                        TObject *o = current.IsNull() || current.IsEmpty() ? nullptr : vpVariantToObject(current);
                        auto *comp = dynamic_cast<TComponent *>(o);
                        TComponent *owned = comp ? comp->FindComponent(text) : nullptr;
                        if (owned) {
                            auto *cv = new TvpVariable(QString(), fvtClass, owned->ClassName());
                            *cv->PValue() = vpObjectToVariant(owned);
                            Prog->Add(QString(), cv);
                            item->FRef = cv;
                        } else if (!o && !P.Program->IsRunning() && Prog->UseClassLateBinding) {
                            while (d->Count() > 1) {
                                TvpItemList *last = d->Item(d->Count() - 1);
                                d->Remove(last);
                                delete last;
                            }
                            d->Finalize();
                            d->SetTyp(fvtVariant);
                            auto *copy = new TvpXMLItem;
                            copy->Assign(xi);
                            d->SetLateBindingXmlSource(copy);
                            return d.release();
                        } else {
                            Raise(TvpMsg::SIdUndeclared, Quoted(text));
                        }
                    } else {
                        item->FRef = member;
                    }
                } else {
                    // A '[' on a class goes to its default property, and FFlag marks the item as
                    // indexed. A class without a default property raises SClassError with the type
                    // name.
                    item->FFlag = true;
                    if (!cls->DefProperty())
                        throw Exception(QString(vpMsg(TvpMsg::SClassError)).replace(QStringLiteral("%s"), typeName));
                    item->FRef = cls->DefProperty();
                }
            } else if (v == fvtArray) {
                // This is the helper that DoArray attached to the array variable.
                item->FRef = pref->FRefItem;
                if (!item->FRef)
                    Raise(TvpMsg::SArrayRequired);
            } else {
                Raise(TvpMsg::SArrayRequired);
            }
            // Guards the string and array helpers looked up by name, which may be missing from the
            // scope.
            if (!item->FRef)
                Raise(TvpMsg::SIdUndeclared, Quoted(text));
            d->Add(item.release());
        } else if (cn == QLatin1String("expr")) {
            // An expression is an argument of the last item, so one that comes before any name is
            // invalid.
            if (d->Count() == 0)
                throw Exception(QStringLiteral("Programa intermediário inválido: argumento sem nome"));
            TvpExpression *arg = BuildExpr(c, Prog);
            TvpDesignatorItem *last = d->Items(d->Count() - 1);
            last->AddArg(arg);
            // In OLE mode each argument also gives the helper an untyped parameter, so its
            // parameter count follows the call.
            if (oleMode)
                last->FRef->Add(new TvpParamItem(QString(), fvtVariant, QString(), false, false));
        } else if (cn == QLatin1String("addr")) {
            // Only the form [addr, node] is accepted. The item is an unnamed string variable
            // holding the node's text, meaning the name itself rather than its value, and the scan
            // stops there.
            if (n != 2)
                Raise(TvpMsg::SVarRequired);
            TvpXMLItem *node = Child(xi, i + 1);
            auto *sv = new TvpVariable(QString(), fvtString, QString());
            sv->SetValue(Variant(node->Prop(QStringLiteral("text"))));
            Prog->Add(QString(), sv);
            auto *item = new TvpDesignatorItem;
            item->FRef = sv;
            item->FSourcePos = P.ErrorPos;
            d->Add(item);
            break;
        }
    }
    if (oleMode) {
        d->Finalize();
        return d.release();
    }
    if (EmitOp == emFree) {
        // Free needs a designator that ends in a class or Variant, and TObject must provide Free.
        if (d->Count() == 0)
            Raise(TvpMsg::SClassRequired);
        TvpCustomVariable *last = d->Items(d->Count() - 1)->FRef;
        if (last->Typ() != fvtClass && last->Typ() != fvtVariant)
            Raise(TvpMsg::SClassRequired);
        TvpClassVariable *obj = Prog->FindClass(QStringLiteral("TObject"));
        TvpCustomHelper *fr = obj ? obj->Find(QStringLiteral("Free")) : nullptr;
        if (!fr)
            Raise(TvpMsg::SIdUndeclared, Quoted(QStringLiteral("Free")));
        auto *item = new TvpDesignatorItem;
        item->FRef = fr;
        item->FSourcePos = P.ErrorPos;
        d->Add(item);
    }
    return FinishDesignator(std::move(d));
}

TvpDesignator *TvpILBuilder::FinishDesignator(std::unique_ptr<TvpDesignator> D)
{
    // Finalize decides the kind. Variable, string and array kinds get a specialised designator
    // that borrows D's items. Any other kind keeps D itself; the move leaves D null, so the Borrow
    // step is skipped.
    D->Finalize();
    std::unique_ptr<TvpDesignator> result;
    switch (D->Kind()) {
    case dkVariable: result = std::make_unique<TvpVariableDesignator>(D->Program()); break;
    case dkStringArray: result = std::make_unique<TvpStringDesignator>(D->Program()); break;
    case dkArray: result = std::make_unique<TvpArrayDesignator>(D->Program()); break;
    default: result = std::move(D); break;
    }
    if (D) {
        result->Borrow(D.get());
        result->FNeedResult = D->FNeedResult;
    }
    // Every designator built here, except OLE and late-bound ones, passes through this argument
    // check.
    CheckArguments(result.get());
    return result.release();
}

void TvpILBuilder::CheckArguments(TvpDesignator *D)
{
    for (int i = 0; i < D->Count(); ++i) {
        TvpDesignatorItem *item = D->Items(i);
        TvpCustomVariable *ref = item->FRef;
        // Nested designators carry no parameter list of their own and are skipped.
        if (dynamic_cast<TvpDesignator *>(ref))
            continue;
        if (!item->FSourcePos.isEmpty())
            P.ErrorPos = item->FSourcePos;
        const int args = item->Count();
        // The argument count must lie between the required and the total parameter counts. For
        // example, a routine with three parameters, one required, accepts one to three arguments.
        if (args < ref->GetNumberOfRequiredParams())
            Raise(TvpMsg::SNotEnoughParams);
        if (args > ref->Count())
            Raise(TvpMsg::STooManyParams);
        // Each omitted trailing argument becomes a constant expression holding that parameter's
        // default and type. With one argument given to three parameters, two defaults are added.
        for (int j = args; j < ref->Count(); ++j) {
            TvpParamItem *p = ref->Params(j);
            auto e = std::make_unique<TvpExpression>(P.Program);
            e->AddConstWithType(p->FDefValue, p->Typ());
            e->Finalize();
            item->AddArg(e.release());
        }
        // Every argument, including the filled defaults, must be assignable to its parameter.
        for (int j = 0; j < item->Count(); ++j) {
            TvpParamItem *p = ref->Params(j);
            TvpCustomExpression *a = item->Items(j);
            if (!vpVariablesAssignable(p, a, P.Program))
                RaiseIncompatible(p->GetFullTypeName(), a->GetFullTypeName());
        }
    }
}

// ---------------------------------------------------------------- parser entry points

bool TvpILParser::ParseILScript()
{
    // Per-parse state is reset first, so withs, units and error data from an earlier parse do not
    // carry over.
    WithList.clear();
    Program->ErrorUnit.clear();
    UnitName.clear();
    UsesList.clear();
    const StackMark mark(*this);
    TvpILBuilder b(*this);
    try {
        b.BuildProgram(ILScript()->Root(), Program);
    } catch (const Exception &e) {
        // Both kinds of exception are recorded in the program with the position and unit in force
        // when it was thrown, and the parse reports failure instead of propagating them.
        Program->ErrorMsg = e.Message();
        Program->ErrorPos = ErrorPos;
        Program->ErrorUnit = UnitName;
        return false;
    } catch (const std::exception &e) {
        Program->ErrorMsg = QString::fromUtf8(e.what());
        Program->ErrorPos = ErrorPos;
        Program->ErrorUnit = UnitName;
        return false;
    }
    // On success only the error position is cleared.
    Program->ErrorPos.clear();
    return true;
}

// Builds one designator without resetting the parser's per-parse state, so it sees whatever with
// list, unit and roots are current.
TvpDesignator *TvpILParser::DoDesignator(TvpXMLItem *xi, TvpScript *prog, TvpEmitOp emitOp)
{
    const StackMark mark(*this);
    TvpILBuilder b(*this);
    return b.DoDesignator(xi, prog, emitOp);
}
