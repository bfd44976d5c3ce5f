/*
 * Builds, checks and evaluates expression trees for the script interpreter. The front end feeds
 * TvpExpression its operands and operators in source order. AddOperator places each operator by
 * priority and folds bracket nodes away when they close. Finalize then type-checks the tree,
 * records where each operator reads its operands, and marks long chains of left operands for
 * evaluation without recursion. At run time the root's GetValue recurses through the operators'
 * Combine, except on marked chains, which EvaluateSpine walks instead.
 */
#include "script/vp_iexpression.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "script/vp_itypes.h"

#include <typeinfo>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- nodes

TvpExpressionNode::TvpExpressionNode(TvpVarType ATyp) : TvpCustomVariable(QString(), ATyp, QString()) {}

// Each node owns its FLeft and FRight; clearing both before a node is deleted makes its own
// destructor return at once, so every node of the subtree is deleted exactly once.
TvpExpressionNode::~TvpExpressionNode()
{
    if (!FLeft && !FRight)
        return;
    // Freed from a work list: a long flat expression (a + b + c ...) is a
    // chain of operators as deep as it has terms.
    std::vector<TvpExpressionNode *> pending;
    auto detach = [&pending](TvpExpressionNode *n) {
        if (n->FLeft)
            pending.push_back(std::exchange(n->FLeft, nullptr));
        if (n->FRight)
            pending.push_back(std::exchange(n->FRight, nullptr));
    };
    detach(this);
    while (!pending.empty()) {
        TvpExpressionNode *n = pending.back();
        pending.pop_back();
        detach(n);
        delete n;
    }
}

void TvpExpressionNode::AddNode(TvpExpressionNode *Node)
{
    // The first operand added becomes the left child, the next one the right child.
    if (!FLeft)
        FLeft = Node;
    else
        FRight = Node;
    Node->FParent = this;
}

// Only unlinks the child; the node is not freed and its FParent is left as it was.
void TvpExpressionNode::RemoveNode(TvpExpressionNode *Node)
{
    if (FLeft == Node)
        FLeft = nullptr;
    else if (FRight == Node)
        FRight = nullptr;
}

namespace {
TvpVarType TypeOfConst(const Variant &v)
{
    // Static type of a constant, taken from its Variant type; integers, null and any other kind
    // count as integers.
    switch (v.VarType()) {
    case varBoolean: return fvtBool;
    case varSingle:
    case varDouble:
    case varCurrency: return fvtFloat;
    case varUString:
    case varString:
    case varOleStr: return fvtString;
    default: return fvtInt;
    }
}
} // namespace

TvpOperandNode::TvpOperandNode(const Variant &AValue) : TvpExpressionNode(TypeOfConst(AValue))
{
    FValue = AValue;
}

// FVar is what GetValue reads: for a variable designator it is the referenced entry itself,
// bypassing the designator, otherwise the designator; SetValue always goes through the designator.
TvpDesignatorNode::TvpDesignatorNode(TvpDesignator *ADesignator)
    : TvpOperandNode(Variant::Null()), FDesignator(ADesignator), FVar(ADesignator)
{
    FTyp = ADesignator->Typ();
    FTypeName = ADesignator->TypeName();
    if (ADesignator->Kind() == dkVariable)
        FVar = ADesignator->FRefItem;
}

TvpDesignatorNode::~TvpDesignatorNode()
{
    delete FDesignator;
}

Variant TvpDesignatorNode::GetValue()
{
    return FVar->GetValue();
}

void TvpDesignatorNode::SetValue(const Variant &AValue)
{
    FDesignator->SetValue(AValue);
}

TvpSetNode::TvpSetNode(TvpSetExpression *ASet) : TvpOperandNode(Variant::Null()), FSetExpression(ASet)
{
    // A set constructor has no single element type, so it is checked as a Variant.
    FTyp = fvtVariant;
}

TvpSetNode::~TvpSetNode()
{
    delete FSetExpression;
}

Variant TvpSetNode::GetValue()
{
    return FSetExpression->GetValue();
}

TvpOperatorNode::TvpOperatorNode(TvpOperatorType AOp) : FOp(AOp) {}

// Lower numbers bind tighter: unary not and minus 1, multiplicative operators and and/shl/shr 2,
// additive operators and or/xor 3, comparisons with in/is 4; '(' at 6 and the root at 7 are never
// climbed past by a binary operator in AddOperator.
int TvpOperatorNode::Priority() const
{
    switch (FOp) {
    case opNone: return 7;
    case opLeftBracket: return 6;
    case opRightBracket: return 5;
    case opGreat:
    case opLess:
    case opLessEq:
    case opGreatEq:
    case opNonEq:
    case opEq:
    case opIn:
    case opIs: return 4;
    case opPlus:
    case opMinus:
    case opOr:
    case opXor: return 3;
    case opNot:
    case opUnMinus: return 1;
    default: return 2;
    }
}

// Finds the deepest operator whose left operand is not an operator and reads that operand once. It
// then folds the value upward: each operator's Combine takes the value so far as its left side and
// reads its own right side. For a + b + c the bottom is (a + b), so v = a, then v + b, then that
// sum + c at this node.
Variant TvpOperatorNode::EvaluateSpine()
{
    // The chain of operators down the left operands is walked down and then
    // back up through the parents, so its depth costs no native stack.
    TvpOperatorNode *bottom = this;
    while (auto *next = dynamic_cast<TvpOperatorNode *>(bottom->FLeft))
        bottom = next;
    Variant v = bottom->FLeft ? bottom->LeftValue() : Variant::Null();
    // Each step up follows FParent; the chain was found by following FLeft down from this node, so
    // the walk reaches this node and stops there.
    for (TvpOperatorNode *op = bottom;; op = static_cast<TvpOperatorNode *>(op->FParent)) {
        v = op->Combine(v);
        if (op == this)
            return v;
    }
}

namespace {
// Operator chains longer than this are evaluated by walking them, not by
// recursion; shorter ones keep the direct path.
constexpr int kSpineRecursionLimit = 32;

// What an operator reads an operand from: a plain designator's entry
// answers what the designator node would.
TvpCustomVariable *OperandSource(TvpExpressionNode *n)
{
    // typeid rather than dynamic_cast, so only an exact TvpDesignatorNode is bypassed and any
    // subclass is read as itself.
    if (n && typeid(*n) == typeid(TvpDesignatorNode))
        return static_cast<TvpDesignatorNode *>(n)->FVar;
    return n;
}

// Where an operand's value can be read in place: the exact classes whose
// reading gives their stored value and nothing else.
const Variant *PlainValue(TvpCustomVariable *Src)
{
    // Only these exact classes qualify; any other class, subclasses included, gets nullptr because
    // its GetValue may do more than return its stored value.
    if (Src && (typeid(*Src) == typeid(TvpOperandNode) || typeid(*Src) == typeid(TvpParamItem)))
        return Src->PValue();
    return nullptr;
}

// Sets FDeepSpine on the top of every long chain of left operands below
// Root, every other operator getting it cleared, and where each operator
// reads its operands from.
void MarkDeepSpines(TvpExpressionNode *Root)
{
    // Uses its own work list, like the destructor; nodes that are not operators end their branch
    // here.
    std::vector<TvpExpressionNode *> pending{Root};
    while (!pending.empty()) {
        TvpExpressionNode *n = pending.back();
        pending.pop_back();
        auto *top = dynamic_cast<TvpOperatorNode *>(n);
        if (!top) {
            continue;
        }
        // n starts a chain: walk it, queueing the right operands (each the
        // start of a chain of its own) and the operand at its bottom.
        int length = 0;
        TvpExpressionNode *x = top;
        while (auto *op = dynamic_cast<TvpOperatorNode *>(x)) {
            op->FDeepSpine = false;
            op->FLeftSrc = OperandSource(op->FLeft);
            op->FRightSrc = OperandSource(op->FRight);
            op->FLeftPlain = PlainValue(op->FLeftSrc);
            op->FRightPlain = PlainValue(op->FRightSrc);
            ++length;
            if (op->FRight)
                pending.push_back(op->FRight);
            x = op->FLeft;
        }
        if (x)
            pending.push_back(x);
        // Only the top of a chain is marked: for a chain of 40 operators the top gets FDeepSpine
        // and its 39 lower members stay cleared, so GetValue at the top walks the whole chain
        // once.
        top->FDeepSpine = length > kSpineRecursionLimit;
    }
}

bool ObjectIsClass(const Variant &Value, TvpExpressionNode *Right)
{
    // The right side must be a designator whose first item refers to a class entry; any other
    // right side makes 'is' false rather than an error.
    auto *dn = dynamic_cast<TvpDesignatorNode *>(Right);
    if (!dn || dn->FDesignator->Count() == 0)
        return false;
    auto *cls = dynamic_cast<TvpClassVariable *>(dn->FDesignator->Items(0)->FRef);
    return cls && vpObjectIsInstanceOf(Value, cls);
}

bool InArray(const Variant &Left, const Variant &Arr)
{
    // The right value must be a one-dimensional Variant array; a null element between two values
    // marks an inclusive range, so [1, null, 5] matches every value from 1 to 5.
    const VarArrayData *d = Arr.ArrayData();
    if (!d || d->Bounds.size() != 1)
        throw EVariantError(InvalidVariantOperationText());
    const auto &e = d->Elements;
    const size_t n = e.size();
    size_t i = 0;
    while (i < n) {
        if (VarEquals(Left, e[i]))
            return true;
        // The equality test above already covers the range's low bound; i + 2 < n makes sure the
        // high bound exists.
        if (i + 2 < n && e[i + 1].IsNull()) {
            if (VarCompare(Left, e[i]) != TVarCompareResult::LessThan
                && VarCompare(Left, e[i + 2]) != TVarCompareResult::GreaterThan)
                return true;
            i += 3;
            continue;
        }
        ++i;
    }
    return false;
}

// One class per operator, as the operator table names them.
template <TvpOperatorType Op>
class TOpNode final : public TvpOperatorNode {
public:
    TOpNode() : TvpOperatorNode(Op) {}
    Variant GetValue() override
    {
        if (FDeepSpine) [[unlikely]]
            return EvaluateSpine();
        // The empty root node gives its only child's value, or Null when it has none.
        if constexpr (Op == opNone)
            return FLeft ? LeftValue() : Variant::Null();
        else
            return TOpNode::Combine(LeftValue());
    }
    Variant Combine(const Variant &l) override
    {
        // Bracket and root nodes pass the left value through unchanged.
        if constexpr (Op == opNone || Op == opLeftBracket || Op == opRightBracket) {
            return l;
        } else if constexpr (Op == opNot) {
            return VarNot(l);
        } else if constexpr (Op == opUnMinus) {
            return VarNeg(l);
        } else if constexpr (Op == opIs) {
            // Only the left value is evaluated; the class is taken from the right node's
            // designator.
            return Variant(ObjectIsClass(l, FRight));
        } else if constexpr (Op == opIn) {
            // A literal set is tested item by item without building an array; any other right side
            // is evaluated and searched as an array.
            if (auto *s = dynamic_cast<TvpSetNode *>(FRight))
                return Variant(s->FSetExpression->Check(l));
            return Variant(InArray(l, RightValue()));
        } else if constexpr (Op == opAnd) {
            // FOptimizeBool is set by CheckOperator when both sides are typed Boolean; the right
            // side is then evaluated only when it decides the result, so False and X never
            // evaluates X.
            if (FOptimizeBool)
                return l.ToBool() ? RightValue() : l;
            return VarAnd(l, RightValue());
        } else if constexpr (Op == opOr) {
            if (FOptimizeBool)
                return !l.ToBool() ? RightValue() : l;
            return VarOr(l, RightValue());
        } else {
            // The remaining binary operators always evaluate the right operand after the left.
            const Variant r = RightValue();
            // Two 32-bit integers: the commonest case of loops and counters.
            if (l.VarType() == varInteger && r.VarType() == varInteger) {
                const int32_t a = l.RawInt32(), b = r.RawInt32();
                if constexpr (Op == opGreat) return Variant(a > b);
                else if constexpr (Op == opLess) return Variant(a < b);
                else if constexpr (Op == opLessEq) return Variant(a <= b);
                else if constexpr (Op == opGreatEq) return Variant(a >= b);
                else if constexpr (Op == opNonEq) return Variant(a != b);
                else if constexpr (Op == opEq) return Variant(a == b);
                else if constexpr (Op == opMod || Op == opDivInt) {
                    // A divisor of 0 is left to VarIntDiv and VarMod, and -1 is excluded because
                    // INT32_MIN / -1 does not fit in int32_t.
                    if (b != 0 && b != -1)
                        return Variant(int32_t(Op == opMod ? a % b : a / b));
                }
            }
            // Mixed or non-integer operands compare through VarCompare, and the other binary
            // operators use the Variant arithmetic helpers.
            if constexpr (Op == opGreat) return Variant(VarCompare(l, r) == TVarCompareResult::GreaterThan);
            else if constexpr (Op == opLess) return Variant(VarCompare(l, r) == TVarCompareResult::LessThan);
            else if constexpr (Op == opLessEq) return Variant(VarCompare(l, r) != TVarCompareResult::GreaterThan);
            else if constexpr (Op == opGreatEq) return Variant(VarCompare(l, r) != TVarCompareResult::LessThan);
            else if constexpr (Op == opNonEq) return Variant(VarCompare(l, r) != TVarCompareResult::Equal);
            else if constexpr (Op == opEq) return Variant(VarCompare(l, r) == TVarCompareResult::Equal);
            else if constexpr (Op == opPlus) return l + r;
            else if constexpr (Op == opMinus) return l - r;
            else if constexpr (Op == opMul) return l * r;
            else if constexpr (Op == opDivFloat) return VarDiv(l, r);
            else if constexpr (Op == opDivInt) return VarIntDiv(l, r);
            else if constexpr (Op == opMod) return VarMod(l, r);
            else if constexpr (Op == opXor) return VarXor(l, r);
            else if constexpr (Op == opShl) return VarShl(l, r);
            else if constexpr (Op == opShr) return VarShr(l, r);
            else return Variant::Null();
        }
    }
};

// Concatenation: text on the left appends the right value as text;
// anything else adds.
class TStrCatNode final : public TvpOperatorNode {
public:
    TStrCatNode() : TvpOperatorNode(opPlus) {}
    Variant GetValue() override
    {
        if (FDeepSpine) [[unlikely]]
            return EvaluateSpine();
        return TStrCatNode::Combine(LeftValue());
    }
    Variant Combine(const Variant &l) override
    {
        // For example, 'a' + 5 gives 'a5', while 5 + 'a' goes to VarAdd.
        const Variant r = RightValue();
        if (l.VarType() == varUString || l.VarType() == varString)
            return Variant(l.RawString() + VarToStr(r));
        return VarAdd(l, r);
    }
};

using TNoneNode = TOpNode<opNone>;
using TLeftBracketNode = TOpNode<opLeftBracket>;

TvpOperatorNode *MakeOperator(const QString &Op)
{
    // These three lowercase forms are matched before upper-casing; every other text compares by
    // its upper-case form, so 'div' and 'Div' both give opDivInt, and an unknown text gives
    // nullptr, which AddOperator ignores.
    if (Op == QLatin1String("("))
        return new TLeftBracketNode;
    if (Op == QLatin1String("not"))
        return new TOpNode<opNot>;
    if (Op == QLatin1String("unminus"))
        return new TOpNode<opUnMinus>;
    const QString u = Op.toUpper();
    if (u == QLatin1String(">")) return new TOpNode<opGreat>;
    if (u == QLatin1String("<")) return new TOpNode<opLess>;
    if (u == QLatin1String("<=")) return new TOpNode<opLessEq>;
    if (u == QLatin1String(">=")) return new TOpNode<opGreatEq>;
    if (u == QLatin1String("<>")) return new TOpNode<opNonEq>;
    if (u == QLatin1String("=")) return new TOpNode<opEq>;
    if (u == QLatin1String("+")) return new TOpNode<opPlus>;
    if (u == QLatin1String("STRCAT")) return new TStrCatNode;
    if (u == QLatin1String("-")) return new TOpNode<opMinus>;
    if (u == QLatin1String("OR")) return new TOpNode<opOr>;
    if (u == QLatin1String("XOR")) return new TOpNode<opXor>;
    if (u == QLatin1String("*")) return new TOpNode<opMul>;
    if (u == QLatin1String("/")) return new TOpNode<opDivFloat>;
    if (u == QLatin1String("DIV")) return new TOpNode<opDivInt>;
    if (u == QLatin1String("MOD")) return new TOpNode<opMod>;
    if (u == QLatin1String("AND")) return new TOpNode<opAnd>;
    if (u == QLatin1String("SHL")) return new TOpNode<opShl>;
    if (u == QLatin1String("SHR")) return new TOpNode<opShr>;
    if (u == QLatin1String(")")) return new TOpNode<opRightBracket>;
    if (u == QLatin1String("NOT")) return new TOpNode<opNot>;
    if (u == QLatin1String("UNMINUS")) return new TOpNode<opUnMinus>;
    if (u == QLatin1String("IN")) return new TOpNode<opIn>;
    if (u == QLatin1String("IS")) return new TOpNode<opIs>;
    return nullptr;
}

bool IsOperator(TvpExpressionNode *n, TvpOperatorType op)
{
    auto *o = dynamic_cast<TvpOperatorNode *>(n);
    return o && o->FOp == op;
}
} // namespace

// ---------------------------------------------------------------- expression

TvpExpression::TvpExpression(TvpScript *Script)
    : TvpCustomExpression(QString(), fvtVariant, QString()), FScript(Script)
{
    // The tree starts as an empty root; operands and operators hang under it until Finalize lifts
    // out its child.
    FNode = new TNoneNode;
    FCurNode = FNode;
}

TvpExpression::~TvpExpression()
{
    delete FNode;
}

void TvpExpression::AddOperand(TvpExpressionNode *Node)
{
    // Each operand becomes the current node, so the next operator finds its left operand at
    // FCurNode.
    Node->FSourcePos = FCurPos;
    FCurNode->AddNode(Node);
    FCurNode = Node;
}

void TvpExpression::AddConst(const Variant &AValue)
{
    AddOperand(new TvpOperandNode(AValue));
}

void TvpExpression::AddConstWithType(const Variant &AValue, TvpVarType aTyp)
{
    AddConst(AValue);
    // A constant typed as a class is checked as a Variant.
    if (aTyp == fvtClass)
        FCurNode->SetTyp(fvtVariant);
}

void TvpExpression::AddDesignator(TvpDesignator *ADesignator)
{
    AddOperand(new TvpDesignatorNode(ADesignator));
}

void TvpExpression::AddSet(TvpSetExpression *ASet)
{
    AddOperand(new TvpSetNode(ASet));
}

void TvpExpression::AddOperator(const QString &Op)
{
    TvpOperatorNode *n = MakeOperator(Op);
    if (!n)
        return;
    n->FSourcePos = FCurPos;
    n->FOpText = Op.toUpper();
    // '(' and the prefix operators open a new level: each becomes a child of the current node and
    // takes the following operand as its left child.
    if (n->FOp == opLeftBracket || n->FOp == opNot || n->FOp == opUnMinus) {
        FCurNode->AddNode(n);
        FCurNode = n;
        return;
    }
    // ')' climbs through nodes of priority 5 or less until it meets a higher one or the root; if
    // that node is not a '(' nothing changes, otherwise the bracket is replaced in its parent by
    // its content and freed.
    if (n->FOp == opRightBracket) {
        delete n;
        TvpExpressionNode *x = FCurNode;
        while (x->FParent && x->Priority() <= 5)
            x = x->FParent;
        if (!IsOperator(x, opLeftBracket))
            return;
        TvpExpressionNode *sub = x->FLeft;
        TvpExpressionNode *p = x->FParent;
        x->FLeft = nullptr;
        if (p->FLeft == x)
            p->FLeft = sub;
        else
            p->FRight = sub;
        if (sub)
            sub->FParent = p;
        delete x;
        // The bracket's content becomes current, so a following operator takes it as its left
        // operand; an empty '()' leaves the parent current.
        FCurNode = sub ? sub : p;
        return;
    }
    TvpExpressionNode *x = FCurNode;
    TvpExpressionNode *p = x->FParent;
    // Right after '(' there is no left operand to take over, so the new operator becomes the
    // bracket's child.
    if (IsOperator(x, opLeftBracket)) {
        p = x;
        x = nullptr;
    }
    const int prio = n->Priority();
    // The new operator climbs while it binds no tighter than the parent, so equal priorities group
    // left to right. For a * b + c, '+' (3) climbs past '*' (2) and takes a * b as its left
    // operand. For a + b * c, '*' stays under '+' and takes b.
    while (p && p->FParent && prio >= p->Priority()) {
        x = p;
        p = p->FParent;
    }
    if (x) {
        if (p->FLeft == x)
            p->FLeft = n;
        else
            p->FRight = n;
        n->FParent = p;
        n->FLeft = x;
        x->FParent = n;
    } else {
        p->AddNode(n);
    }
    FCurNode = n;
}

TvpVarType TvpExpression::CheckOperator(TvpOperatorNode *op, TvpVarType lt, const QString &ln, TvpVarType rt,
                                         const QString &rn, QString &ErrPos)
{
    // Boolean on both sides turns on short-circuit evaluation of and/or in Combine.
    if (lt == fvtBool && rt == fvtBool)
        op->FOptimizeBool = true;
    const TvpOperatorType o = op->FOp;
    bool ok;
    // 'is' between two class-typed sides is accepted without the assignability test.
    if (o == opIs && lt == fvtClass && rt == fvtClass) {
        ok = true;
    } else {
        TvpTypeRec l{lt, ln}, r{rt, rn};
        ok = vpScriptTypesAssignable(l, r, FScript);
        if (ok) {
            // The left type then limits the operators: Booleans allow only equality and logic,
            // text only comparisons, '+' and 'in', classes and arrays only '=' and '<>', and every
            // other type allows any operator.
            switch (lt) {
            case fvtBool:
                ok = o == opNonEq || o == opEq || o == opOr || o == opXor || o == opAnd || o == opNot;
                break;
            case fvtChar:
            case fvtString:
                ok = o == opGreat || o == opLess || o == opLessEq || o == opGreatEq || o == opNonEq || o == opEq
                    || o == opPlus || o == opIn;
                break;
            case fvtClass:
            case fvtArray: ok = o == opNonEq || o == opEq; break;
            default: break;
            }
        }
    }
    // On failure the node keeps the left type so checking can go on up the tree, and ErrPos keeps
    // only the first failure's position.
    TvpVarType result = lt;
    if (ok) {
        // An integer with a float, either way round, gives a float, and so does integer / integer:
        // 7 / 2 is typed float; comparisons, 'in' and 'is' then override this with Boolean.
        if ((lt == fvtInt && rt == fvtFloat) || (lt == fvtFloat && rt == fvtInt) || (lt == fvtInt && rt == fvtInt && o == opDivFloat))
            result = fvtFloat;
        if (o == opGreat || o == opLess || o == opLessEq || o == opGreatEq || o == opNonEq || o == opEq || o == opIn
            || o == opIs)
            result = fvtBool;
    } else if (ErrPos.isEmpty()) {
        ErrPos = op->FSourcePos;
    }
    op->SetTyp(result);
    // The type name is always taken from the left operand.
    op->SetTypeName(ln);
    return result;
}

TvpVarType TvpExpression::CheckTree(TvpExpressionNode *Root, QString &ErrPos, QString &TypeName)
{
    // Bottom-up with a stack of its own: a long flat expression is a chain
    // of operators as deep as it has terms.
    struct Checked {
        TvpVarType Typ;
        QString TypeName;
    };
    struct Step {
        TvpExpressionNode *Node;
        bool ChildrenDone;
    };
    // Post-order walk: each operator is visited twice, first to push its operands (right first, so
    // the left is checked first), then to combine their results popped from done.
    std::vector<Step> steps{{Root, false}};
    std::vector<Checked> done;
    while (!steps.empty()) {
        const Step step = steps.back();
        auto *op = dynamic_cast<TvpOperatorNode *>(step.Node);
        if (!op) {
            steps.pop_back();
            done.push_back({step.Node->Typ(), step.Node->TypeName()});
            continue;
        }
        if (!step.ChildrenDone) {
            steps.back().ChildrenDone = true;
            if (op->FRight)
                steps.push_back({op->FRight, false});
            if (op->FLeft)
                steps.push_back({op->FLeft, false});
            continue;
        }
        steps.pop_back();
        // A missing operand counts as a Variant; the left one was checked first.
        Checked right{fvtVariant, QString()};
        if (op->FRight) {
            right = std::move(done.back());
            done.pop_back();
        }
        Checked left{fvtVariant, QString()};
        if (op->FLeft) {
            left = std::move(done.back());
            done.pop_back();
        }
        const TvpVarType result = CheckOperator(op, left.Typ, left.TypeName, right.Typ, right.TypeName, ErrPos);
        done.push_back({result, std::move(left.TypeName)});
    }
    // When the loop ends, done holds just the root's result.
    TypeName = done.back().TypeName;
    return done.back().Typ;
}

QString TvpExpression::Finalize()
{
    // The placeholder root is discarded and its single child becomes the tree; an empty expression
    // becomes a Null constant.
    TvpExpressionNode *root = FNode->FLeft;
    FNode->FLeft = nullptr;
    if (!root)
        root = new TvpOperandNode(Variant::Null());
    delete FNode;
    FNode = root;
    root->FParent = nullptr;
    FCurNode = root;
    QString errPos, typeName;
    FTyp = CheckTree(root, errPos, typeName);
    FTypeName = typeName;
    MarkDeepSpines(root);
    auto *dn = dynamic_cast<TvpDesignatorNode *>(root);
    // The expression is writable only when it is a single designator that is itself writable.
    FIsReadOnly = !(dn && !dn->FDesignator->FIsReadOnly);
    return errPos;
}

QString TvpExpression::Optimize(TvpDesignator *Designator)
{
    // A single space means the assignment is not rewritten; any other result is the operator text
    // to apply to the target in place.
    const QString none = QStringLiteral(" ");
    if (Designator->Kind() != dkVariable)
        return none;
    auto *op = dynamic_cast<TvpOperatorNode *>(FNode);
    if (!op || !op->FLeft || !op->FRight)
        return none;
    // Concatenation keeps its own rule (text on the left appends any value
    // as text), which an in-place addition would not honour.
    if (op->FOpText == QLatin1String("STRCAT"))
        return none;
    QString text;
    switch (op->FOp) {
    case opPlus: text = QStringLiteral("+"); break;
    case opMinus: text = QStringLiteral("-"); break;
    case opMul: text = QStringLiteral("*"); break;
    case opDivFloat: text = QStringLiteral("/"); break;
    default: return none;
    }
    TvpCustomVariable *target = Designator->FRefItem;
    auto sameVar = [target](TvpExpressionNode *n) {
        auto *dn = dynamic_cast<TvpDesignatorNode *>(n);
        return dn && dn->FDesignator->Kind() == dkVariable && dn->FDesignator->FRefItem == target;
    };
    TvpExpressionNode *keep = nullptr;
    // x := x op e keeps e for any of the four operators, but x := e op x only for + and *, which
    // commute, and not for string or Variant targets; for example x := 2 * x becomes the operand 2
    // with text '*'.
    if (sameVar(op->FLeft)) {
        keep = op->FRight;
        op->FRight = nullptr;
    } else if (sameVar(op->FRight) && (op->FOp == opPlus || op->FOp == opMul) && target->Typ() != fvtString
               && target->Typ() != fvtVariant) {
        keep = op->FLeft;
        op->FLeft = nullptr;
    } else {
        return none;
    }
    // Deleting the operator also frees the operand that named the target; the kept side was
    // unlinked first.
    delete FNode;
    FNode = keep;
    keep->FParent = nullptr;
    FCurNode = keep;
    // A kept left operand was a lower chain member whose FDeepSpine was cleared, so the marks are
    // computed again for its new position as top.
    MarkDeepSpines(keep);
    return text;
}

TvpCustomVariable *TvpExpression::SingleItem() const
{
    // A plain designator reads the same as its entry, so the entry is returned; other operand
    // nodes, constants and sets, return themselves, and an operator gives nullptr.
    if (auto *dn = dynamic_cast<TvpDesignatorNode *>(FNode))
        return dn->FVar;
    if (dynamic_cast<TvpOperandNode *>(FNode))
        return FNode;
    return nullptr;
}

void TvpExpression::SetValue(const Variant &AValue)
{
    // A write to a read-only expression is dropped without an error.
    if (FIsReadOnly)
        return;
    if (auto *dn = dynamic_cast<TvpDesignatorNode *>(FNode))
        dn->FDesignator->SetValue(AValue);
}

// ---------------------------------------------------------------- sets

TvpSetExpression::TvpSetExpression() : TvpCustomVariable(QString(), fvtVariant, QString()) {}

Variant TvpSetExpression::GetValue()
{
    // Absent items, which mark ranges, become Null elements, the form that InArray reads back.
    std::vector<Variant> values;
    values.reserve(FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i)
        values.push_back(FItems[i] ? Items(int(i))->GetValue() : Variant::Null());
    return VarArrayOf(values);
}

// Scans the items directly: a missing middle item marks an inclusive range low..high, and a
// missing item anywhere else is skipped. For [1..5, 9], the value 3 matches the range and 9
// matches by equality.
bool TvpSetExpression::Check(const Variant &Value)
{
    const size_t n = FItems.size();
    size_t i = 0;
    while (i < n) {
        if (!FItems[i]) {
            ++i;
            continue;
        }
        if (i + 2 < n && !FItems[i + 1]) {
            if (VarCompare(Value, Items(int(i))->GetValue()) != TVarCompareResult::LessThan
                && VarCompare(Value, Items(int(i + 2))->GetValue()) != TVarCompareResult::GreaterThan)
                return true;
            i += 3;
            continue;
        }
        if (VarEquals(Value, Items(int(i))->GetValue()))
            return true;
        ++i;
    }
    return false;
}
