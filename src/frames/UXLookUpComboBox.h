#pragma once
// Drop-down list of (id, name) items filled by an SQL select on a session component; the rest of the
// system reads and sets it by id. With Typing the user types a pattern and the list is searched.

#include "foundation/UXVariant.h"

#include "dataserver/UXSQLSessionGUI.h"

#include <QComboBox>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

class QCompleter;
class QTimer;

struct TXLookUpComboBoxItem {
    TXVariant Value; // the id; null for the "no value" item
    std::string Name;
};

enum TXEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TXLookUpComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TXLookUpComboBox(QWidget* parent = nullptr);
    ~TXLookUpComboBox() override;

    // ---- properties (texts are Windows-1252)
    const std::vector<std::string>& SQL() const { return mSQL; }
    void SetSQL(std::vector<std::string> lines); // reloads
    TXSQLSessionGUI* SQLSessionGUI() const { return mSession; }
    void SetSQLSessionGUI(TXSQLSessionGUI* session);
    bool Typing() const { return mTyping; }
    void SetTyping(bool on);
    bool DropDownNull() const { return mDropDownNull; }
    void SetDropDownNull(bool on);
    const std::string& DropDownNullText() const { return mDropDownNullText; }
    void SetDropDownNullText(const std::string& text);
    TXEditCharCase CharCase() const { return mCharCase; }
    void SetCharCase(TXEditCharCase c) { mCharCase = c; }
    int ItemHeight() const { return mItemHeight; }
    void SetItemHeight(int h);
    std::string CallClass, CallId, CallResult;
    bool CallAutoInsert = true;
    bool CallMultiSelect = false;
    bool CallShowButton() const { return mCallShowButton; }
    void SetCallShowButton(bool on);
    QToolButton* LookUpButton() const { return mButton; }

    // ---- values
    TXVariant GetValue() const;  // null when nothing is chosen
    std::string GetText() const; // empty when nothing is chosen
    int ChosenIndex() const;
    void SetValue(const TXVariant& value);
    void Reload();
    const std::vector<TXLookUpComboBoxItem>& Items() const { return mItems; }
    std::string SelectId() const;
    bool Loaded() const { return mLoaded; }
    // A list has arrived since the box was made.
    bool ListReceived() const { return mListReceived; }
    // Typing: the pattern search waiting for its second without keys, and the shown search list.
    bool TypingTimerActive() const;
    void FireTypingTimer();
    bool ListShown() const;
    // The lookup call of F9 and of the button, through the data entry that binds the box.
    void CallLookUp();

    // ---- events
    std::function<void(TXLookUpComboBox&)> OnChange;
    std::function<void(TXLookUpComboBox&, const TXVariant& id, const std::string& name)> OnIdSelected;
    std::function<void(TXLookUpComboBox&, const TXVariant& id, TXVariant& name)> OnNameNeeded;
    std::function<void(TXLookUpComboBox&, TXSQL& sql)> OnSaveParameters;
    std::function<void(TXLookUpComboBox&)> OnSQLSelect;

signals:
    // With OnChange, for the data-entry controller.
    void Changed();
    // A new list is in (list mode), before the box chooses the value it held again; a value chosen
    // here is kept.
    void ListLoaded();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static void Notify(void* object, TXSQLSession& session);
    void Notify(TXSQLSession& session);
    void Load();
    void ListArrived(TXSQL& sql);
    void Refill(TXSQL& sql);
    void ClearItems();
    void AddItem(const TXVariant& value, const std::string& name);
    int IndexOfValue(const TXVariant& value) const;
    void Choose(int index);
    void RaiseChange();
    void RaiseSQLSelect();
    void UserPicked(int index);
    void KeyReleased(int key);
    void PlaceButton();
    void ApplyTyping();
    void DropDownTypingList();

    std::vector<std::string> mSQL;
    QPointer<TXSQLSessionGUI> mSession;
    bool mTyping = false;
    bool mDropDownNull = false;
    std::string mDropDownNullText;
    TXEditCharCase mCharCase = ecNormal;
    int mItemHeight = 15;
    bool mCallShowButton = false;
    std::vector<TXLookUpComboBoxItem> mItems; // parallel to the shown texts
    std::string mEnterText;                   // remembered typed text
    bool mLoaded = false;
    bool mListReceived = false;
    bool mInSQLSelect = false;
    int mSetValueCount = 0;
    QTimer* mTimer;
    QPointer<QToolButton> mButton;
    QCompleter* mTypingList = nullptr;
};
