#pragma once
// Expressions: a tree of operand and operator nodes built by priority from
// the operands and operators of the source, type-checked once by Finalize.
#include "script/vp_iinterpreter.h"

class TvpCustomExpression : public TvpCustomVariable {
public:
    using TvpCustomVariable::TvpCustomVariable;
};

enum TvpOperatorType {
    opNone, opGreat, opLess, opLessEq, opGreatEq, opNonEq, opEq, opPlus, opMinus, opOr, opXor,
    opMul, opDivFloat, opDivInt, opMod, opAnd, opShl, opShr, opLeftBracket, opRightBracket,
    opNot, opUnMinus, opIn, opIs
};

class TvpExpressionNode : public TvpCustomVariable {
public:
    TvpExpressionNode(TvpVarType ATyp = fvtVariant);
    ~TvpExpressionNode() override;
    virtual int Priority() const = 0;
    void AddNode(TvpExpressionNode *Node);
    void RemoveNode(TvpExpressionNode *Node);
    TvpExpressionNode *FLeft = nullptr;
    TvpExpressionNode *FRight = nullptr;
    TvpExpressionNode *FParent = nullptr;
};

class TvpOperandNode : public TvpExpressionNode {
public:
    explicit TvpOperandNode(const Variant &AValue);
    int Priority() const override { return 0; }
    Variant GetValue() override { return FValue; }
};

class TvpDesignatorNode : public TvpOperandNode {
public:
    explicit TvpDesignatorNode(TvpDesignator *ADesignator);
    ~TvpDesignatorNode() override;
    Variant GetValue() override;
    void SetValue(const Variant &AValue) override;
    TvpDesignator *FDesignator;
    TvpCustomVariable *FVar;
};

class TvpSetNode : public TvpOperandNode {
public:
    explicit TvpSetNode(TvpSetExpression *ASet);
    ~TvpSetNode() override;
    Variant GetValue() override;
    TvpSetExpression *FSetExpression;
};

class TvpOperatorNode : public TvpExpressionNode {
public:
    explicit TvpOperatorNode(TvpOperatorType AOp);
    int Priority() const override;
    // The operation, given the value of the left operand (the right one is
    // read here, where the operator reads it at all).
    virtual Variant Combine(const Variant &Left) = 0;
    TvpOperatorType FOp;
    bool FOptimizeBool = false;
    // Set on the top of a long chain of left operands: it is evaluated by
    // walking the chain instead of by recursion.
    bool FDeepSpine = false;
    QString FOpText;
    // What the operands are read from: for a plain designator the entry it
    // names (one virtual call fewer per operand), else the node itself.
    // Set with FDeepSpine once the tree is complete.
    TvpCustomVariable *FLeftSrc = nullptr;
    TvpCustomVariable *FRightSrc = nullptr;
    // The stored value of an operand that answers nothing else (a constant
    // or a parameter), read in place without a virtual call; set with them.
    const Variant *FLeftPlain = nullptr;
    const Variant *FRightPlain = nullptr;

protected:
    Variant EvaluateSpine();
    Variant LeftValue() { return FLeftPlain ? *FLeftPlain : (FLeftSrc ? FLeftSrc : FLeft)->GetValue(); }
    Variant RightValue() { return FRightPlain ? *FRightPlain : (FRightSrc ? FRightSrc : FRight)->GetValue(); }
};

class TvpExpression : public TvpCustomExpression {
public:
    explicit TvpExpression(TvpScript *Script);
    ~TvpExpression() override;

    void AddConst(const Variant &AValue);
    void AddConstWithType(const Variant &AValue, TvpVarType aTyp);
    void AddDesignator(TvpDesignator *ADesignator);
    void AddSet(TvpSetExpression *ASet);
    void AddOperator(const QString &Op);
    QString Finalize();
    QString Optimize(TvpDesignator *Designator);
    TvpCustomVariable *SingleItem() const;
    // The root node (valid once finalized).
    TvpCustomVariable *Root() const { return FNode; }

    Variant GetValue() override { return FNode->GetValue(); }
    void SetValue(const Variant &AValue) override;

    QString Source;
    // The position given to nodes as they are added.
    QString FCurPos;

private:
    void AddOperand(TvpExpressionNode *Node);
    TvpVarType CheckTree(TvpExpressionNode *Root, QString &ErrPos, QString &TypeName);
    TvpVarType CheckOperator(TvpOperatorNode *Op, TvpVarType LeftTyp, const QString &LeftName, TvpVarType RightTyp,
                             const QString &RightName, QString &ErrPos);
    TvpExpressionNode *FCurNode;
    TvpExpressionNode *FNode;
    TvpScript *FScript;
};

// Set constructor; an empty item between two items marks a range.
class TvpSetExpression : public TvpCustomVariable {
public:
    TvpSetExpression();
    TvpCustomExpression *Items(int i) const { return static_cast<TvpCustomExpression *>(FItems[size_t(i)]); }
    void AddItem(TvpCustomExpression *Item) { FItems.push_back(Item); }
    Variant GetValue() override;
    bool Check(const Variant &Value);
};
