#pragma once
// Integer parameters a caller sets on a screen (the ids of a project, its crop, season, agreement).

#include "shell/UFXFrame.h"

#include <cstdint>

// 0 when the caller did not set it or left it empty.
inline int64_t ParamInt(TFXFrame& frame, const char* name) {
    const TXDataListValue* v = frame.Params().Find(name);
    return v && !v->AsVariant().IsEmptyOrNull() ? v->AsVariant().AsInt64() : 0;
}
