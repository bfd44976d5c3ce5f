#pragma once
// Type checks and declarations resolved against a script's names.
#include "script/vp_itools.h"
#include <vector>

class Variant;
class TFormatArg;
class TvpScript;
class TvpCustomVariable;

// The value type of the entry registered under Name; fvtClass when none is.
TvpVarType vpVarTypeOfName(const QString &Name, const TvpScript *Script);
// True when both are registered classes and B's host class is A's or a descendant.
bool vpClassDescendsFrom(const QString &A, const QString &B, const TvpScript *Script);
bool vpScriptTypesAssignable(const TvpTypeRec &Target, const TvpTypeRec &Source, const TvpScript *Script);
// As vpTypesAssignable, except that an Integer target refuses a Float source.
bool vpVariablesAssignable(const TvpCustomVariable *Target, const TvpCustomVariable *Source, const TvpScript *Script);
// A host routine's declaration ("function Pos(substr, s: String): Integer")
// as an entry with its parameters.
TvpCustomVariable *vpParseDeclaration(const QString &Text, const TvpScript *Script);
// The value of a literal of the intermediate program.
Variant vpLiteralToVariant(const QString &Text);
// The platform's typed argument list for the elements of a variant array
// (nothing for any other value); the list owns what it holds.
std::vector<TFormatArg> vpVariantsToVarRecs(const Variant &Args);
// One typed argument as a value: integers (an address as an integer),
// Booleans, characters and texts, floats; currency stays currency.
Variant vpVarRecToVariant(const TFormatArg &Arg);
