/*
 * Runs a frame's own SQL session and the waits and lookup checks built on it. The constructor
 * wires the session's select, command and error events so that each first answers any running wait
 * for its id (Reply) and then reaches the virtual handler. WaitFor spins a nested event loop and
 * holds the window's clicks and keys until the wait ends, then records that wait's state.
 * XRecordMustExist and XRecordCantExist build a select from "entryField=column" maps, type each
 * key parameter by the schema's column and block on WaitFor under a fixed id, so only one of each
 * check can run at a time.
 */
#include "frames/UFXFrameSession.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXText.h"
#include "shell/UFMain.h"
#include "shell/UXCallTarget.h"
#include "sql/UXDBDataBaseStructure.h"
#include "sql/UXDBField.h"
#include "sql/UXDBTable.h"
#include "sql/UXSQL.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Lives on WaitFor's stack. Reply fills it at most once: it is set only while GotResult and
// GotError are both false, so a second reply for the same id is ignored.
struct TFXFrameSession::TWaitState {
    std::string Id;
    bool GotResult = false;
    bool GotError = false;
    std::string Error;
};

namespace {

// Clicks and keys meant for the frame's window while a wait runs its own event loop go on after the
// wait, in their order. Leaving a checked field by clicking "Confirma" starts the wait inside the
// press: the release would reach the button before its press and the click would be lost.
class TXInputAfterWait : public QObject {
public:
    // Installed on the application, so it sees input before any widget of the window does.
    explicit TXInputAfterWait(QWidget* window) : mWindow(window) { qApp->installEventFilter(this); }
    // Held events are posted back in their arrival order and delivered once control returns to an
    // event loop. An event whose target was destroyed during the wait is not posted and is freed
    // with its unique_ptr.
    ~TXInputAfterWait() override {
        qApp->removeEventFilter(this);
        for (auto& [target, event] : mHeld)
            if (target)
                QCoreApplication::postEvent(target, event.release());
    }

protected:
    // Only mouse button and key events are held. Paint, timer and socket events pass, so the
    // wait's own loop keeps working.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return false;
        }
        // Other windows (a message shown meanwhile) stay usable.
        if (!watched->isWidgetType() || !mWindow || static_cast<QWidget*>(watched)->window() != mWindow)
            return false;
        // A clone is kept because the original event is discarded once the filter returns true.
        mHeld.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    // A QPointer, so a window destroyed during the wait makes every later event pass unheld.
    QPointer<QWidget> mWindow;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> mHeld;
};

// Used both as the select id and the wait id. Each check refuses to start while its id is being
// waited on or the session still holds its statement.
const char* const kMustExist = "XRecordMustExist";
const char* const kCantExist = "XRecordCantExist";

// Runs a handler of a session event; nothing it raises crosses the event loop.
// Key values read back from the server and held by the entry may differ in type (integer widths,
// padded CHAR on some engines).
bool SameKey(const TXVariant& a, const TXVariant& b) {
    // Two empty or null values are equal. A null against a value is a mismatch.
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
        return a.IsEmptyOrNull() && b.IsEmptyOrNull();
    // When the conversion to double throws, the comparison falls through to right-trimmed text, so
    // "AB  " equals "AB".
    if (a.IsNumeric() || b.IsNumeric()) {
        try {
            return a.AsDouble() == b.AsDouble();
        } catch (const EXVariantError&) {
        }
    }
    return TrimRight(a.AsString()) == TrimRight(b.AsString());
}

enum TXParamOutcome { poSet, poUnconvertible, poError };

// Sets the parameter column from value, typed by the schema's column; message names the check.
TXParamOutcome SetKeyParam(TXSQL& q, const TXDBTable& table, const std::string& column,
                           const TXVariant& value, const std::string& check, std::string& message) {
    // A column missing from the schema's table is an error of the screen, not of the typed value.
    const TXDBField* f = table.FieldByName(column);
    if (!f) {
        message = "debug - field " + column + " nao encontrado para " + check;
        return poError;
    }
    try {
        switch (f->Type) {
        case dftChar:
        case dftVarchar:
            q.ParamString(column, value);
            return poSet;
        case dftNumber:
            // The column's decimals choose the parameter type: 0 binds an integer, 1 to 4 a
            // currency and more a float. For example, a column with 2 decimals binds as currency.
            if (f->Decimals == 0)
                q.ParamInteger(column, value);
            else if (f->Decimals <= 4)
                q.ParamCurrency(column, value);
            else
                q.ParamFloat(column, value);
            return poSet;
        case dftDate:
        case dftDateTime:
            q.ParamDateTime(column, value);
            return poSet;
        // Any other column type cannot be used as a key and is reported as an error.
        default:
            message = Utf8ToCp1252("debug - parâmetro inválido para ") + check;
            return poError;
        }
    } catch (const EXVariantError&) {
        // "12A" typed into a numeric key names no record; it is not a fault of the screen.
        return poUnconvertible;
    }
}

// Only the column is used, and each parameter is named after its column, which is the name
// SetKeyParam sets. For example, {("cod","codigo"),("loja","loja_id")} gives "codigo=:codigo and
// loja_id=:loja_id".
std::string Conditions(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& p : pairs) {
        if (!out.empty())
            out += " and ";
        out += p.second + "=:" + p.second;
    }
    return out;
}

std::string Columns(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& p : pairs) {
        if (!out.empty())
            out += ",";
        out += p.second;
    }
    return out;
}

} // namespace

TFXFrameSession::TFXFrameSession(QWidget* container)
    : TFXFrame(container), mSession(std::make_unique<TXSQLSessionGUI>()) {
    mSession->OP = "geral";
    // The waits for id are filled before the virtual handler runs, so a handler that starts
    // another wait cannot hide this reply from the earlier one.
    mSession->OnSelect = [this](TXSQLSessionGUI&, const std::string& id, TXSQL& sql) {
        Reply(id, true, {});
        Guarded([&] { SessionSelect(id, sql); });
    };
    mSession->OnCommand = [this](TXSQLSessionGUI&, const std::string& id) {
        Reply(id, true, {});
        Guarded([&] { SessionCommand(id); });
    };
    mSession->OnSQLError = [this](TXSQLSessionGUI&, const std::string& id, const std::string& error) {
        Reply(id, false, error);
        Guarded([&] { SessionSQLError(id, error); });
    };
    // Ready carries no id, so it answers no wait.
    mSession->OnReady = [this](TXSQLSessionGUI&) { Guarded([&] { SessionReady(); }); };
    // Deferred so the caller can still configure the session. A frame that started closing in the
    // meantime never opens it.
    Post(
        0,
        [this] {
            if (!Closing())
                OpenSession();
        },
        this);
}

// The handlers are cleared before the session is freed, so nothing the session raises while it is
// being destroyed reaches this frame.
TFXFrameSession::~TFXFrameSession() {
    mSession->OnSelect = nullptr;
    mSession->OnCommand = nullptr;
    mSession->OnSQLError = nullptr;
    mSession->OnReady = nullptr;
    mSession.reset();
}

bool TFXFrameSession::OpenSession() {
    if (mSession->Session())
        return true;
    try {
        mSession->Loaded();
        return true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
}

void TFXFrameSession::SessionSelect(const std::string&, TXSQL&) {}
void TFXFrameSession::SessionCommand(const std::string&) {}
void TFXFrameSession::SessionSQLError(const std::string&, const std::string&) {}

// Every running wait for id that has no answer yet takes this one, so nested waits on the same id
// all end.
void TFXFrameSession::Reply(const std::string& id, bool ok, const std::string& error) {
    for (TWaitState* w : mWaits)
        if (SameText(w->Id, id) && !w->GotResult && !w->GotError) {
            w->GotResult = ok;
            w->GotError = !ok;
            w->Error = error;
        }
}

bool TFXFrameSession::Waiting(const std::string& id) const {
    return std::any_of(mWaits.begin(), mWaits.end(),
                       [&](const TWaitState* w) { return SameText(w->Id, id); });
}

TXDBDataBaseStructure* TFXFrameSession::Schema() const {
    return DBase ? DBase : AppDatabaseStructure();
}

bool TFXFrameSession::WaitFor(const std::string& id, int timeoutSeconds, TXSQL** result) {
    if (result)
        *result = nullptr;
    enum { wWaiting, wResult, wError, wTimeout, wGone } outcome = wWaiting;
    TWaitState w;
    w.Id = id;
    mWaits.push_back(&w);
    // Paired with EndHold below on every path except the early return taken when the frame itself
    // was destroyed.
    BeginHold(); // the frame and its container are not freed under this wait
    // Saving is captured once, so AllowEdit is called only if DenyEdits was called, even when
    // Saving changes during the wait.
    const bool denied = Saving();
    if (denied)
        DenyEdits();
    QPointer<TFXFrameSession> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    // Held in an optional so it can be destroyed as soon as the loop ends, which reposts the held
    // input before errors are shown.
    std::optional<TXInputAfterWait> input(std::in_place, window());
    // Wakes the loop for the time-out and the connection checks when nothing else happens.
    QTimer tick;
    tick.start(50);
    // The checks run in order, so a reply that arrived wins over closing or a time-out seen in the
    // same pass. With timeoutSeconds = 30 the wait ends after 30000 ms; 0 or -1 never times out.
    for (;;) {
        if (w.GotResult)
            outcome = wResult;
        else if (w.GotError)
            outcome = wError;
        else if (Closing() || Released())
            outcome = wGone;
        else if (TXSQLSession* s = mSession->Session(); !s || !s->Active() || !s->Client().Active())
            outcome = wGone;
        else if (timeoutSeconds > 0 && elapsed.elapsed() >= static_cast<qint64>(timeoutSeconds) * 1000)
            outcome = wTimeout;
        if (outcome != wWaiting)
            break;
        // WaitForMoreEvents blocks until some event arrives; the 50 ms tick makes sure the checks
        // run at least that often.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!self)
            return false; // destroyed outside the frame's own paths; nothing of it may be touched
    }
    tick.stop();
    input.reset();
    mWaits.erase(std::find(mWaits.begin(), mWaits.end(), &w));
    if (denied) {
        try {
            AllowEdit();
        } catch (const std::exception&) {
        }
    }
    // Copied because the wait's own state dies on return; WaitId and the other accessors report
    // it.
    mWaitId = w.Id;
    mWaitGotResult = w.GotResult;
    mWaitGotError = w.GotError;
    mWaitError = w.Error;
    bool ok = outcome == wResult;
    if (ok) {
        if (result)
            *result = mSession->FindSQL(id);
    } else {
        // A late reply finds nothing to fill.
        try {
            if (mSession->Session())
                mSession->FreeSQL(id);
        } catch (const std::exception&) {
        }
        // A lost session or a closing frame (wGone) shows nothing.
        if (outcome == wError)
            ShowError(w.Error);
        else if (outcome == wTimeout)
            ShowWarning("Tempo esgotado esperando resposta do servidor");
    }
    EndHold();
    return ok;
}

bool TFXFrameSession::XRecordMustExist(QWidget* control, TXCallTarget& dataEntry, const std::string& keyMap,
                                       const std::string& resultMap, const std::string& table,
                                       const std::string& caption) {
    try {
        // A statement still held under the id counts as busy, since it would be overwritten.
        if (Waiting(kMustExist) || (mSession->Session() && mSession->FindSQL(kMustExist))) {
            QueueError(control, "Aguarde, consulta em andamento");
            return false;
        }
        const auto keys = ParseResultMap(keyMap);
        const auto results = ParseResultMap(resultMap);
        if (keys.empty()) {
            QueueError(control, Utf8ToCp1252("PK não definida para busca em XRecordMustExist"));
            return false;
        }
        TXSQL& q = mSession->SQL();
        // Without result columns the constant "0 zero" only tests existence. For example, keyMap
        // "cliente=id", resultMap "nome=nome" and table "clientes" give "select nome from clientes
        // where id=:id".
        q.SQLText = "select " + (results.empty() ? std::string("0 zero ") : Columns(results) + " ") +
                    "from " + table + " where " + Conditions(keys);
        q.ClearParams();
        const TXDBDataBaseStructure* schema = Schema();
        const TXDBTable* t = schema ? schema->TableByName(table) : nullptr;
        if (!t) {
            q.ClearParams();
            QueueError(control, "debug - table " + table + " nao encontrado para XRecordMustExist");
            return false;
        }
        bool unconvertible = false;
        for (const auto& [field, column] : keys) {
            std::string message;
            switch (SetKeyParam(q, *t, column, dataEntry.GetValue(field), kMustExist, message)) {
            case poError:
                q.ClearParams();
                QueueError(control, message);
                return false;
            case poUnconvertible:
                unconvertible = true;
                break;
            case poSet:
                break;
            }
        }
        bool found = false;
        TXSQL* r = nullptr;
        // No select runs, so found stays false, the result fields are nulled and no statement is
        // freed.
        if (unconvertible) {
            q.ClearParams();
        } else {
            mSession->Select(kMustExist);
            if (!WaitFor(kMustExist, -1, &r))
                return false; // WaitFor told the user (or the frame is gone)
            found = r && !r->Eof();
        }
        CheckValue(control, found, caption + Utf8ToCp1252(" não existe"));
        // found is true only when r is non-null, so r is never read when it is null.
        for (const auto& [field, column] : results)
            dataEntry.SetValue(field, found ? r->FieldValue(column) : TXVariant::Null());
        if (r)
            mSession->FreeSQL(kMustExist);
        return found;
    } catch (const std::exception& e) {
        QueueError(control, e.what());
        return false;
    }
}

bool TFXFrameSession::XRecordCantExist(QWidget* control, TXCallTarget& dataEntry, bool inserting,
                                       const std::string& caption, const std::string& table,
                                       const std::string& keyMap, const std::string& uniqueMap) {
    try {
        if (Waiting(kCantExist) || (mSession->Session() && mSession->FindSQL(kCantExist))) {
            QueueError(control, "Aguarde, consulta em andamento");
            return false;
        }
        const auto uniques = ParseResultMap(uniqueMap);
        const auto keys = ParseResultMap(keyMap);
        if (uniques.empty()) {
            QueueError(control, Utf8ToCp1252("PK não definida para busca em XRecordCantExist"));
            return false;
        }
        TXSQL& q = mSession->SQL();
        q.SQLText = "select " + (keys.empty() ? std::string("0 zero") : Columns(keys)) + " from " + table +
                    " where " + Conditions(uniques);
        q.ClearParams();
        const TXDBDataBaseStructure* schema = Schema();
        const TXDBTable* t = schema ? schema->TableByName(table) : nullptr;
        if (!t) {
            q.ClearParams();
            QueueError(control,
                       "debug - table " + dataEntry.DataEntryId() + " nao encontrado para XRecordCantExist");
            return false;
        }
        bool unconvertible = false;
        for (const auto& [field, column] : uniques) {
            std::string message;
            switch (SetKeyParam(q, *t, column, dataEntry.GetValue(field), kCantExist, message)) {
            case poError:
                q.ClearParams();
                QueueError(control, message);
                return false;
            case poUnconvertible:
                unconvertible = true;
                break;
            case poSet:
                break;
            }
        }
        // A value no record can hold conflicts with none; the must-exist check of the field reports it.
        if (unconvertible) {
            q.ClearParams();
            return true;
        }
        mSession->Select(kCantExist);
        TXSQL* r = nullptr;
        // WaitFor can return after the frame was destroyed; self tells whether the frame can still
        // be touched.
        QPointer<TFXFrameSession> self(this);
        if (!WaitFor(kCantExist, -1, &r)) {
            if (!self || Closing())
                return false; // nothing left to tell
            QueueError(control, "erro ao executar XRecordCantExist");
            return false;
        }
        bool ok = true;
        // No row means no conflict. When inserting, any row is a conflict. When updating, only a
        // single row whose key columns match the entry's is the record itself. For example,
        // updating id 7 and finding one row with id 7 is ok, while finding id 9 reports " já
        // existe". With no key columns, one row while updating passes.
        if (r && r->RecordCount() > 0) {
            ok = !inserting && r->RecordCount() == 1;
            if (ok) {
                r->First();
                // SameKey is used because the row's values and the entry's may differ in type or
                // padding.
                for (const auto& [field, column] : keys)
                    if (!SameKey(r->FieldValue(column), dataEntry.GetValue(field))) {
                        ok = false;
                        break;
                    }
            }
        }
        if (!ok)
            QueueError(control, caption + Utf8ToCp1252(" já existe"));
        if (r)
            mSession->FreeSQL(kCantExist);
        return ok;
    } catch (const std::exception& e) {
        QueueError(control, e.what());
        return false;
    }
}
