#pragma once
// The rights rows of one group as the group editor loads and rewrites them: a "*" row for the global
// rights, one row per option-tree node with an action and rights, and the rows of options the tree
// cannot show (a screen's own rights name such as "CAD_USUARIO", an action this build lacks). Those are
// written back unchanged, so saving a group never drops a right it cannot display.

#include "screens/registry/UTDireitoLocal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXSQLSessionGUI;

struct TXGroupRightsRow {
    std::string Opcao;
    std::string Direitos;
    bool operator==(const TXGroupRightsRow&) const = default;
};

class TXGroupRights {
public:
    static constexpr std::string_view kGlobal = "*";

    // Nodes in tree order; the references stay valid for the object's life.
    TDireitoLocal& AddNode(const TXAction* action);
    int NodeCount() const { return static_cast<int>(mNodes.size()); }
    TDireitoLocal& Node(int i) const { return *mNodes.at(static_cast<size_t>(i)); }

    // A loaded non-global row: stored in the first node whose action has that name (ignoring case),
    // whose index is returned; otherwise kept aside to be written back as it came (-1).
    int ApplyLoadedRow(std::string_view opcao, std::string_view direitos);
    const std::vector<TXGroupRightsRow>& UnshownRows() const { return mUnshown; }
    // Forgets every loaded text (before a reload).
    void ClearLoaded();

    // The rows a save writes: "*" with the global text (even when empty), the nodes with an action and
    // a non-empty text in tree order (an action met again is skipped), then the rows kept aside.
    std::vector<TXGroupRightsRow> SaveRows(std::string_view globalText) const;

    // Whether each code is one of the text's ";"-separated pieces (ignoring case).
    static std::vector<bool> Marks(const std::vector<std::string>& codes, std::string_view text);
    // The marked codes in order joined with ";"; empty when none is marked.
    static std::string Text(const std::vector<std::string>& codes, const std::vector<bool>& marks);

    // The statements of the editor. Loads run under "deg_direitos" and "del_direitos".
    static void SelectGlobal(TXSQLSessionGUI& session, int64_t groupId);
    static void SelectLocal(TXSQLSessionGUI& session, int64_t groupId);
    // "delete.grusuariodireito": sent right after the save's transaction starts.
    static void SendDelete(TXSQLSessionGUI& session, int64_t groupId);
    // "insert.gg", then "insert.gl." + opcao per further row; sent before the commit.
    void SendInserts(TXSQLSessionGUI& session, int64_t groupId, std::string_view globalText) const;

private:
    std::vector<std::unique_ptr<TDireitoLocal>> mNodes;
    std::vector<TXGroupRightsRow> mUnshown;
};
