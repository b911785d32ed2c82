#pragma once
// The kind of value a variant type code carries: the one switch over the codes for everything that
// formats, compares or converts by kind.

#include "foundation/UXVariant.h"

enum class TXVarKind { None, Bool, Int, Currency, Float, Date, Str, Other };

constexpr TXVarKind VarKind(uint16_t type) {
    switch (type) {
    case varEmpty:
    case varNull:
        return TXVarKind::None;
    case varBoolean:
        return TXVarKind::Bool;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return TXVarKind::Int;
    case varCurrency:
        return TXVarKind::Currency;
    case varSingle:
    case varDouble:
        return TXVarKind::Float;
    case varDate:
        return TXVarKind::Date;
    case varOleStr:
    case varStrArg:
    case varString:
        return TXVarKind::Str;
    default:
        return TXVarKind::Other;
    }
}
