/*
 * Edits a user group and the rights it holds. The rights catalogue read from direito fills mCodes
 * and the deg and del row sets in one order, so a grid row index is a position in mCodes; ticks
 * then turn into text and back through TXGroupRights. Global rights are a single text per group.
 * Local rights are one text per menu node, kept in mRights and shown by a tree whose item data is
 * the mRights index. The save calls SendDelete after the transaction starts and SendInserts before
 * commit.
 */
#include "screens/registry/UFGrUsuarioCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXGridDE.h"
#include "screens/registry/UFRegistryCad.h"
#include "shell/UALMain.h"
#include "shell/UFMain.h"
#include "shell/UXActionList.h"
#include "shell/UXFrameControl.h"
#include "shell/UXMenuItem.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Accented captions go through Utf8ToCp1252 before becoming a QString.
QString Q(const char* utf8) {
    return ToQString(Utf8ToCp1252(utf8));
}

// Both rights grids are set up the same way. Multi-selection provides the per-row marks that
// GridText reads and MarkGrid sets, and an empty null string shows empty cells blank.
TXGridDE* NewRightsGrid(TXDataEntry* entry, const char* script, QWidget* parent) {
    auto* grid = new TXGridDE(parent);
    grid->SetScript(Utf8ToCp1252(script));
    grid->SetNullString({});
    grid->SetMultiSelect(true);
    grid->SetDataEntry(entry);
    return grid;
}

} // namespace

TFGrUsuarioCad::TFGrUsuarioCad(QWidget* container) : TFXCad(container) {
    MainTable = "grusuario";
    // Only grusuario is a table. The deg and del sets hold catalogue rows whose fields are
    // /nosave, so ticks are saved through TXGroupRights, not through these rows.
    DS->Script = {"ID grusuario TABLE GRUSUARIO (ID sftInteger /key, NOME sftString);",
                  "ID deg (CODIGO sftString /nosave, NOME sftString /nosave);",
                  "ID del (CODIGO sftString /nosave, NOME sftString /nosave);"};
    EId = new QLabel;
    AddControl(QStringLiteral("ID"), EId, "id");
    ENome = NewUpperEdit(30);
    AddControl(QStringLiteral("Nome"), ENome, "nome");
    DEGlobal = NewDataEntry("DEGlobal", "deg");
    DEGlobal->SetEditList({"/codigo", "/nome"});
    DELocal = NewDataEntry("DELocal", "del");
    DELocal->SetEditList({"/codigo", "/nome"});

    Pages = new QTabWidget;
    auto* rights = new QTabWidget;
    GridGlobal = NewRightsGrid(DEGlobal, "codigo;Código;60;C;S\nnome;Direito;250;L;S", rights);
    rights->addTab(GridGlobal, QStringLiteral("Globais"));
    auto* local = new QWidget;
    auto* localLayout = new QHBoxLayout(local);
    Tree = new QTreeWidget(local);
    Tree->setHeaderHidden(true);
    GridLocal = NewRightsGrid(DELocal, "codigo;Código;60;C;S\nnome;Direito;250;L;S", local);
    // NodeChanged shows the grid only while a node with an action is current.
    GridLocal->hide();
    localLayout->addWidget(Tree, 1);
    localLayout->addWidget(GridLocal, 1);
    rights->addTab(local, QStringLiteral("Locais"));
    Pages->addTab(rights, QStringLiteral("Direitos"));
    PageUsuarios = new QWidget;
    // This is tab index 1, which LoadRecords hides on an inclusion.
    Pages->addTab(PageUsuarios, Q("Usuários"));
    Form()->addRow(Pages);

    // One node per main-menu item, visible or not, so that every action's rights can be edited.
    TXMenuItem* menu = MainForm() ? &MainForm()->MM() : nullptr;
    if (!menu) {
        mOwnActions = std::make_unique<TXActionList>();
        mOwnMenu = std::make_unique<TXMenuItem>();
        BuildALMain(*mOwnActions, *mOwnMenu);
        menu = mOwnMenu.get();
    }
    // The root item gets no user data, so LocalOf returns null for it and it never shows the local
    // grid.
    auto* root = new QTreeWidgetItem(Tree, {Q("Segurança")});
    BuildTree(*menu, root);
    connect(Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { NodeChanged(current, previous); });

    CadControl->FrameCaption = Q("Cadastro de grupo de usuários");
    CadControl->SetClientWidth(609);
    CadControl->SetClientHeight(571);
    CadControl->FirstControl = ENome;

    // Deleting just after the transaction starts and inserting just before commit keeps the whole
    // rewrite inside the save. A deletion of the group sends only the delete.
    DS->AfterStartTransaction = [this](TXDataSource&) { TXGroupRights::SendDelete(Session(), GroupId()); };
    DS->BeforeCommit = [this](TXDataSource&) {
        if (CadOp() == coInsert || CadOp() == coUpdate)
            mRights.SendInserts(Session(), GroupId(), GridText(GridGlobal));
    };
}

TFGrUsuarioCad::~TFGrUsuarioCad() = default;

// Nodes are built depth-first, each before its children, and AddNode appends to mRights in that
// same order, so NodeCount()-1 is the index of the node just added. For example, '&Cadastro' shows
// as 'Cadastro'.
void TFGrUsuarioCad::BuildTree(const TXMenuItem& menu, QTreeWidgetItem* parent) {
    for (int i = 0; i < menu.Count(); ++i) {
        const TXMenuItem& item = menu.Item(i);
        QString caption = item.Caption;
        caption.remove(QLatin1Char('&'));
        auto* node = new QTreeWidgetItem(parent, {caption});
        mRights.AddNode(item.Action);
        node->setData(0, Qt::UserRole, mRights.NodeCount() - 1);
        BuildTree(item, node);
    }
}

// Items without user data, such as the root, have no local rights.
TDireitoLocal* TFGrUsuarioCad::LocalOf(QTreeWidgetItem* item) const {
    if (!item || !item->data(0, Qt::UserRole).isValid())
        return nullptr;
    return &mRights.Node(item->data(0, Qt::UserRole).toInt());
}

QTreeWidgetItem* TFGrUsuarioCad::NodeOf(const std::string& actionName) const {
    // Walks the tree in iterator order. Nodes whose menu item had no action are passed over.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if (TDireitoLocal* local = LocalOf(*it); local && local->Action && local->Action->Name == actionName)
            return *it;
    return nullptr;
}

int64_t TFGrUsuarioCad::GroupId() const {
    return DS->FieldValue("grusuario", "id").AsInt64();
}

std::string TFGrUsuarioCad::GridText(TXGridDE* grid) const {
    // There is one mark per catalogue code, by row index. For example, with codes A, B, C and rows
    // 0 and 2 marked, the marks true, false, true give a text built from A and C.
    std::vector<bool> marks;
    for (int i = 0; i < static_cast<int>(mCodes.size()); ++i)
        marks.push_back(grid->IsMarked(i));
    return TXGroupRights::Text(mCodes, marks);
}

void TFGrUsuarioCad::MarkGrid(TXGridDE* grid, const std::string& text) {
    // Every row covered by marks is set or cleared, so ticks left by the node shown before do not
    // remain.
    const std::vector<bool> marks = TXGroupRights::Marks(mCodes, text);
    for (int i = 0; i < static_cast<int>(marks.size()); ++i)
        grid->SetMarked(i, marks[static_cast<size_t>(i)]);
    grid->Repaint();
}

// Options that hold rights of their own read in bold.
void TFGrUsuarioCad::ShowHolding(QTreeWidgetItem* item) {
    // Bold requires an action and a non-empty rights text. Otherwise bold is switched off, so a
    // node whose ticks were all removed returns to normal.
    const TDireitoLocal* local = LocalOf(item);
    QFont font = item->font(0);
    font.setBold(local && local->Action && !local->Direitos.empty());
    item->setFont(0, font);
}

void TFGrUsuarioCad::NodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    // The node being left stores its ticks only while the local grid is visible. A hidden grid
    // means that node had no action, and the grid would still hold another node's marks.
    if (TDireitoLocal* left = LocalOf(previous); left && left->Action && !GridLocal->isHidden()) {
        left->Direitos = GridText(GridLocal);
        ShowHolding(previous);
    }
    TDireitoLocal* shown = LocalOf(current);
    if (shown && shown->Action) {
        GridLocal->show();
        MarkGrid(GridLocal, shown->Direitos);
    } else {
        GridLocal->hide();
    }
}

void TFGrUsuarioCad::Confirm() {
    // Leaving the selected node stores its ticks.
    Tree->setCurrentItem(nullptr);
    TFXCad::Confirm();
}

void TFGrUsuarioCad::LoadRecords() {
    // The screen opens on the rights tab. The catalogue answer comes back through SessionSelect
    // under the id 'direito'.
    Pages->setCurrentIndex(0);
    TFXCad::LoadRecords();
    if (CadOp() == coInsert)
        Pages->setTabVisible(1, false);
    TXSQL& q = Session().SQL();
    q.SQLText = "select codigo,nome,obs from direito order by nome";
    Session().Select("direito");
}

void TFGrUsuarioCad::SessionSelect(const std::string& id, TXSQL& sql) {
    // Each catalogue row is appended to mCodes and to both deg and del in the same pass, which
    // keeps row i of each grid on code mCodes[i].
    if (id == "direito") {
        mCodes.clear();
        for (sql.First(); !sql.Eof(); sql.Next()) {
            const TXVariant codigo = sql.FieldValue("CODIGO");
            const TXVariant nome = sql.FieldValue("NOME");
            mCodes.push_back(codigo.AsString());
            for (const char* set : {"deg", "del"}) {
                // InsertRecord appends, and SetRecNo moves to the new last row so that the next
                // two field values land on it.
                DS->InsertRecord(set, -1, rsLoaded);
                DS->SetRecNo(set, DS->RecordCount(set) - 1);
                DS->SetFieldValue(set, "codigo", codigo);
                DS->SetFieldValue(set, "nome", nome);
            }
        }
        Session().FreeSQL(id);
        // Both rights selects start before the load can end, so the screen waits for them.
        TXGroupRights::SelectGlobal(Session(), GroupId());
        // Each DenyEdits is paired with the AllowEdit that the matching answer below calls.
        DenyEdits();
        TXGroupRights::SelectLocal(Session(), GroupId());
        DenyEdits();
    } else if (id == "deg_direitos") {
        // At most the first row is read. No row gives an empty text, which leaves every global
        // right unticked.
        sql.First();
        const std::string text = sql.Eof() ? std::string() : sql.FieldValue("DIREITOS").AsString();
        Session().FreeSQL(id);
        DEGlobal->SetLoaded(true);
        MarkGrid(GridGlobal, text);
        AllowEdit();
    } else if (id == "del_direitos") {
        // ApplyLoadedRow gives the node index for the row's option. A negative index, meaning an
        // option with no node in the tree, is passed over.
        mRights.ClearLoaded();
        for (sql.First(); !sql.Eof(); sql.Next()) {
            const int node = mRights.ApplyLoadedRow(sql.FieldValue("OPCAO").AsString(),
                                                    sql.FieldValue("DIREITOS").AsString());
            if (node < 0)
                continue;
            for (QTreeWidgetItemIterator it(Tree); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() == node && (*it)->data(0, Qt::UserRole).isValid()) {
                    ShowHolding(*it);
                    for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                        up->setExpanded(true);
                }
        }
        Session().FreeSQL(id);
        AllowEdit();
    }
    // The base handler runs for every id, after this screen's own handling.
    TFXCad::SessionSelect(id, sql);
}
