#pragma once
// The record-set declarations of a data source script:
//   ID id [TABLE table [= fatherId]] ( field {, field} ) ;
//   field: name [= fatherLink] [type] {/ KEY | / NOSAVE}
// Plain logic on the schema script's tokenizer, so it can be fuzzed without Qt.

#include "sql/UXSQLStruct.h"

#include <string>
#include <vector>

struct TXDataSourceDecl {
    std::string Id;
    TXSQLStruct Struct; // TableName, FatherTable (the father's id) and the declared fields
};

class TXDataSourceParser {
public:
    // Appends the declarations of lines to decls; an id already in decls (letter case ignored) is
    // refused. messages, when given, receives one line per error: line, blank, quoted word, ": ", text.
    static void Parse(const std::vector<std::string>& lines, std::vector<TXDataSourceDecl>& decls,
                      std::vector<std::string>* messages);
};
