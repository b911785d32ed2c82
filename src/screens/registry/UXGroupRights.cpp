/*
 * Keeps a group's rights per node of the option tree. A loaded row goes to the first node whose
 * action has that name; rows matching no node are kept aside, so a save writes them back
 * unchanged. SendDelete removes every row of the group. SendInserts writes the global row first,
 * then the node rows, then the kept rows. Marks and Text convert between a ";"-joined rights text
 * and one check per code.
 */
#include "screens/registry/UXGroupRights.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXText.h"
#include "shell/UXUserRights.h"
#include "sql/UXSQL.h"

#include <algorithm>

// Nodes are owned through unique_ptr, so the returned reference stays valid as more nodes are
// added.
TDireitoLocal& TXGroupRights::AddNode(const TXAction* action) {
    mNodes.push_back(std::make_unique<TDireitoLocal>(action));
    return *mNodes.back();
}

// The first matching node wins, so an action placed twice in the menu loads into its first node
// only. Returns that node's index, or -1 after keeping the row aside.
int TXGroupRights::ApplyLoadedRow(std::string_view opcao, std::string_view direitos) {
    for (size_t i = 0; i < mNodes.size(); ++i)
        if (mNodes[i]->Action && SameText(mNodes[i]->Action->Name, opcao)) {
            mNodes[i]->Direitos = std::string(direitos);
            return static_cast<int>(i);
        }
    mUnshown.push_back({std::string(opcao), std::string(direitos)});
    return -1;
}

void TXGroupRights::ClearLoaded() {
    for (auto& n : mNodes)
        n->Direitos.clear();
    mUnshown.clear();
}

// The global row comes first even when its text is empty. Nodes with no action or no rights are
// skipped, and the kept rows go last.
std::vector<TXGroupRightsRow> TXGroupRights::SaveRows(std::string_view globalText) const {
    std::vector<TXGroupRightsRow> rows{{std::string(kGlobal), std::string(globalText)}};
    for (const auto& n : mNodes) {
        if (!n->Action || n->Direitos.empty())
            continue;
        // An action in two places of the menu is one option: the first node holds it, as on loading.
        const bool written = std::any_of(rows.begin(), rows.end(), [&](const TXGroupRightsRow& r) {
            return SameText(r.Opcao, n->Action->Name);
        });
        if (!written)
            rows.push_back({n->Action->Name, n->Direitos});
    }
    rows.insert(rows.end(), mUnshown.begin(), mUnshown.end());
    return rows;
}

// For example, codes {"INC","ALT"} with text "ALT;CON" give {false,true}. A piece of the text that
// is not among the codes is dropped.
std::vector<bool> TXGroupRights::Marks(const std::vector<std::string>& codes, std::string_view text) {
    const std::vector<std::string> pieces = TXUserRights::SplitCodes(text);
    std::vector<bool> marks;
    marks.reserve(codes.size());
    for (const std::string& c : codes)
        marks.push_back(
            std::any_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return SameText(p, c); }));
    return marks;
}

// Joins the marked codes in the order of codes; entries beyond the shorter vector are ignored. For
// example, {"INC","ALT"} with {true,true} gives "INC;ALT".
std::string TXGroupRights::Text(const std::vector<std::string>& codes, const std::vector<bool>& marks) {
    std::string out;
    for (size_t i = 0; i < codes.size() && i < marks.size(); ++i)
        if (marks[i]) {
            if (!out.empty())
                out += ';';
            out += codes[i];
        }
    return out;
}

// Global and local rights are selected under distinct names, deg_direitos and del_direitos, so
// their results can be told apart.
void TXGroupRights::SelectGlobal(TXSQLSessionGUI& session, int64_t groupId) {
    TXSQL& q = session.SQL();
    q.AddSelect("direitos");
    q.AddFrom("grusuariodireito");
    q.AddWhere("id_grusuario=:id");
    q.AddWhere("grusuariodireito.opcao='*'");
    q.ParamInteger("id", groupId);
    session.Select("deg_direitos");
}

void TXGroupRights::SelectLocal(TXSQLSessionGUI& session, int64_t groupId) {
    TXSQL& q = session.SQL();
    q.AddSelect("opcao,direitos");
    q.AddFrom("grusuariodireito");
    q.AddWhere("id_grusuario=:id");
    q.AddWhere("opcao<>'*'");
    q.ParamInteger("id", groupId);
    session.Select("del_direitos");
}

void TXGroupRights::SendDelete(TXSQLSessionGUI& session, int64_t groupId) {
    TXSQL& q = session.SQL();
    q.SQLText = "delete from grusuariodireito where id_grusuario=:id";
    q.ParamInteger("id", groupId);
    session.Command("delete.grusuariodireito");
}

// Every row becomes a named command. The first one, the global row, is "insert.gg"; each later one
// is "insert.gl." plus its option. The rights text is sent as a blob.
void TXGroupRights::SendInserts(TXSQLSessionGUI& session, int64_t groupId,
                                std::string_view globalText) const {
    bool first = true;
    for (const TXGroupRightsRow& row : SaveRows(globalText)) {
        TXSQL& q = session.SQL();
        q.SQLText = "insert into grusuariodireito ( id_grusuario, opcao, direitos) values "
                    "(:id_grusuario,:opcao,:direitos)";
        q.ParamInteger("id_grusuario", groupId);
        q.ParamString("opcao", row.Opcao);
        q.ParamBlob("direitos", TXVariant::FromString(row.Direitos));
        session.Command(first ? std::string("insert.gg") : "insert.gl." + row.Opcao);
        first = false;
    }
}
