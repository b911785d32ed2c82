/*
 * Parses the data source script into record set declarations: each statement reads "ID name",
 * optionally "TABLE table" with "= father", then a parenthesised list of fields, each with an
 * optional "= fatherlink", a type name and "/KEY" or "/NOSAVE" flags, and a closing ";". TParser
 * walks the tokens of TXWordList, appending finished declarations to the caller's vector. A bad
 * statement or field is reported, when a message list is given, and skipped up to the next ";" or
 * ",", so parsing always continues to the end of the script.
 */
#include "frames/UXDataSourceParser.h"

#include "sql/UXWordList.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

class TParser {
public:
    // The whole script is tokenized up front; Run then consumes the tokens statement by statement.
    TParser(const std::vector<std::string>& lines, std::vector<TXDataSourceDecl>& decls,
            std::vector<std::string>* messages)
        : mDecls(decls), mMessages(messages) {
        mWords.Tokenize(lines);
    }

    void Run() {
        while (!mWords.AtEnd())
            Statement();
    }

private:
    const TXWord* Cur() const { return mWords.Current(); }
    void Next() { mWords.Next(); }
    bool IsSymbol(const char* s) const {
        const TXWord* w = Cur();
        return w && w->Kind == wkSymbol && w->Text == s;
    }
    bool IsKeyword(const char* s) const {
        const TXWord* w = Cur();
        return w && w->Kind == wkIdentifier && Upper(w->Text) == s;
    }
    bool IsName() const {
        const TXWord* w = Cur();
        // Both identifiers and quoted strings serve as names, but never an empty one.
        return w && (w->Kind == wkIdentifier || w->Kind == wkString) && !w->Text.empty();
    }

    // Messages read as line, quoted word, text, for example 3 "X": ID expected; at the end of the
    // input the last word's line is used, or 0 for an empty script.
    void Error(const std::string& text) {
        if (!mMessages)
            return;
        const TXWord* w = Cur();
        int32_t line = w ? w->Line : (mWords.Count() ? mWords.Word(mWords.Count() - 1).Line : 0);
        std::string word = w ? w->Text : std::string();
        mMessages->push_back(std::to_string(line) + " \"" + word + "\": " + text);
    }

    // Past the next ";" (or to the end).
    void SkipStatement() {
        // The ";" itself is consumed too, so the next statement starts clean; at the end of input
        // Next is called with no word left.
        while (Cur() && !IsSymbol(";"))
            Next();
        Next();
    }

    // Compares ignoring case against both the ids handed in and those declared earlier in this
    // script.
    bool Declared(const std::string& id) const {
        return std::any_of(mDecls.begin(), mDecls.end(),
                           [&](const TXDataSourceDecl& d) { return SameTextAscii(d.Id, id); });
    }

    void Statement() {
        if (!IsKeyword("ID")) {
            Error("ID expected");
            return SkipStatement();
        }
        Next();
        if (!IsName())
            return SkipStatement(); // not an identifier: dropped without a message
        TXDataSourceDecl decl;
        decl.Id = Cur()->Text;
        // A duplicate id drops the whole statement.
        if (Declared(decl.Id)) {
            Error("ID already added");
            return SkipStatement();
        }
        Next();
        if (IsKeyword("TABLE")) {
            Next();
            if (!IsName()) {
                Error("TABLE identifier expected");
                return SkipStatement();
            }
            decl.Struct.TableName = Cur()->Text;
            Next();
            if (IsSymbol("=")) {
                Next();
                if (!IsName()) {
                    Error("FATHER TABLE identifier expected");
                    return SkipStatement();
                }
                decl.Struct.FatherTable = Cur()->Text;
                Next();
                if (!IsSymbol("(")) {
                    Error("\"(\" expected");
                    return SkipStatement();
                }
            } else if (!IsSymbol("(")) {
                Error("\"=\" / \"(\" expected");
                return SkipStatement();
            }
        } else if (!IsSymbol("(")) {
            Error("TABLE / \"(\" expected");
            return SkipStatement();
        }
        Next();
        Fields(decl);
    }

    // After "(": the fields, ")" and ";". The declaration is kept once its field list was read.
    void Fields(TXDataSourceDecl& decl) {
        for (;;) {
            // An empty list such as "()" fails here and the declaration is not kept.
            if (!IsName()) {
                Error("FIELDNAME expected");
                return SkipStatement();
            }
            const FieldEnd end = Field(decl);
            if (end == feComma) {
                Next();
                continue;
            }
            if (end == feClose) {
                Next();
                // The declaration is kept even if the ";" after ")" is missing.
                mDecls.push_back(std::move(decl));
                if (!IsSymbol(";")) {
                    Error("\";\" expected");
                    return SkipStatement();
                }
                Next();
                return;
            }
            // Recovery reached the ";" (or the end): the fields read so far stand.
            mDecls.push_back(std::move(decl));
            Next();
            return;
        }
    }

    enum FieldEnd { feComma, feClose, feStatementEnd };

    // Skips to the next "," (next field) or ";".
    FieldEnd SkipField() {
        // A ")" does not stop the skip, so a faulty last field skips to ";" and ends the
        // statement.
        while (Cur() && !IsSymbol(",") && !IsSymbol(";"))
            Next();
        return IsSymbol(",") ? feComma : feStatementEnd;
    }

    FieldEnd Field(TXDataSourceDecl& decl) {
        TXSQLStructField f;
        f.Name = Cur()->Text;
        Next();
        auto add = [&] {
            // Fields are added only once their terminating "," or ")" was seen, so a failed field
            // leaves nothing behind.
            TXSQLStructField& added = decl.Struct.AddField(f.Name, f.Type);
            added.Key = f.Key;
            added.Save = f.Save;
            added.FatherLink = f.FatherLink;
        };
        // A faulty field is dropped; the others stay.
        auto fail = [&](const char* text) {
            Error(text);
            return SkipField();
        };
        if (IsSymbol("=")) {
            Next();
            if (!IsName())
                return fail("FATHERLINK expected");
            f.FatherLink = Cur()->Text;
            Next();
        }
        // The type is optional: a field followed directly by "/", "," or ")" keeps the type a
        // default TXSQLStructField has.
        if (Cur() && Cur()->Kind == wkIdentifier) {
            const std::string type = Upper(Cur()->Text);
            bool known = false;
            // Every type from sftUnknown to sftBlob is compared by name, ignoring case, and the
            // matching one is taken.
            for (int t = sftUnknown; t <= sftBlob; ++t)
                if (Upper(std::string(SQLStructDataTypeName(static_cast<TXSQLStructDataType>(t)))) == type) {
                    f.Type = static_cast<TXSQLStructDataType>(t);
                    known = true;
                }
            if (!known)
                return fail("invalid field type");
            Next();
        } else if (!IsSymbol("/") && !IsSymbol(",") && !IsSymbol(")")) {
            return fail("FIELDTYPE expected");
        }
        // Flags may repeat and combine, as in "ID INTEGER /KEY /NOSAVE".
        while (IsSymbol("/")) {
            Next();
            if (!Cur() || Cur()->Kind != wkIdentifier)
                return fail("parameter expected (nosave)");
            const std::string flag = Upper(Cur()->Text);
            if (flag == "KEY")
                f.Key = true;
            else if (flag == "NOSAVE")
                f.Save = false;
            else
                return fail("invalid parameter");
            Next();
        }
        if (IsSymbol(",")) {
            add();
            return feComma;
        }
        if (IsSymbol(")")) {
            add();
            return feClose;
        }
        return fail("\"/\" / \",\" / \")\" expected");
    }

    TXWordList mWords;
    std::vector<TXDataSourceDecl>& mDecls;
    std::vector<std::string>* mMessages;
};

} // namespace

void TXDataSourceParser::Parse(const std::vector<std::string>& lines, std::vector<TXDataSourceDecl>& decls,
                               std::vector<std::string>* messages) {
    TParser(lines, decls, messages).Run();
}
