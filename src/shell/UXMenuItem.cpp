/*
 * Holds a tree of menu items and puts it on Qt menus. Update computes visibility from the leaves
 * up and pushes it to every QAction recorded in mViews. DrawInto builds the QMenuBar or QMenu
 * entries recursively and records each QAction on its item, so later Update calls reach it.
 * Accelerators are unique within each menu level only.
 */
#include "shell/UXMenuItem.h"

#include "shell/UXAccelerators.h"
#include "shell/UXActionList.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <type_traits>

TXMenuItem& TXMenuItem::Add(const QString& caption, TXAction* action) {
    auto item = std::make_unique<TXMenuItem>();
    item->Caption = caption;
    item->Action = action;
    mItems.push_back(std::move(item));
    // The item is held by unique_ptr, so the returned reference stays valid as the vector grows.
    return *mItems.back();
}

// Matches the exact caption; when captions repeat, the first wins.
TXMenuItem* TXMenuItem::Child(const QString& caption) const {
    for (const auto& i : mItems)
        if (i->Caption == caption)
            return i.get();
    return nullptr;
}

void TXMenuItem::UpdateVisibility() {
    Update();
}

bool TXMenuItem::Update() {
    Visible = true;
    if (mItems.empty()) {
        // A leaf follows its action's Visible; without an action it follows the Available
        // callback, and with no callback it is visible.
        if (Action)
            Visible = Action->Visible;
        else
            Visible = !Available || Available();
    } else {
        bool any = false;
        for (auto& child : mItems)
            any = child->Update() || any;
        Visible = any;
    }
    ApplyToViews();
    return Visible;
}

void TXMenuItem::ApplyToViews() {
    for (auto& view : mViews)
        if (view) {
            view->setVisible(Visible);
            // Enabled needs both the item's own flag and, when there is one, the action's flag.
            view->setEnabled(Enabled && (!Action || Action->Enabled));
        }
}

template <class TMenu>
void TXMenuItem::DrawChildren(TMenu* menu, const std::function<void(TXMenuItem&)>& click) {
    // Alt+letter for every entry of this menu, unique within it; the model keeps the plain caption.
    TXAccelerators letters;
    // Every child's own "&" letter is reserved before any is marked.
    for (auto& child : mItems)
        letters.Reserve(child->Caption);
    for (auto& child : mItems) {
        TXMenuItem* item = child.get();
        QAction* view = nullptr;
        if (!item->mItems.empty()) {
            QMenu* sub = menu->addMenu(letters.Mark(item->Caption));
            item->DrawChildren(sub, click);
            view = sub->menuAction();
        } else if (item->Break) {
            if constexpr (std::is_same_v<TMenu, QMenu>) {
                view = menu->addSection(item->Caption);
            } else {
                view = menu->addAction(item->Caption);
            }
        } else {
            view = menu->addAction(letters.Mark(item->Caption));
            // The connection's context is the view, so it is dropped when the QAction is
            // destroyed.
            QObject::connect(view, &QAction::triggered, view, [item, click] { click(*item); });
        }
        // Each drawing adds one more view, so an item drawn twice is updated in both places.
        item->mViews.emplace_back(view);
        item->ApplyToViews();
    }
}

void TXMenuItem::DrawInto(QMenuBar* bar, const std::function<void(TXMenuItem&)>& click) {
    DrawChildren(bar, click);
}

void TXMenuItem::DrawInto(QMenu* menu, const std::function<void(TXMenuItem&)>& click) {
    DrawChildren(menu, click);
}
