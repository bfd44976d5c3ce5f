#pragma once
// Late-bound calls on automation objects held in variants: a member by
// name, its arguments in natural order. A failing call raises Exception
// with the server's description, or, without one, the member and the
// status code's text.
#include "platform/core/Variant.h"
#include <QString>
#include <initializer_list>

Variant OleInvoke(const Variant &Obj, const QString &Member, uint16_t Flags, std::initializer_list<Variant> Args = {});
// A property read or a method call with a result.
Variant OleGet(const Variant &Obj, const QString &Member, std::initializer_list<Variant> Args = {});
// A method call without a result.
void OleCall(const Variant &Obj, const QString &Member, std::initializer_list<Variant> Args = {});
// A property write; Args index the property.
void OlePut(const Variant &Obj, const QString &Member, const Variant &Value, std::initializer_list<Variant> Args = {});
