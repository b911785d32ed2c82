/*
 * Ends a transaction on the server by sending an empty command marked as a rollback.
 */
#include "dataserver/UXServerRollback.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "sql/UXSQL.h"

void RollbackOnServer(TXSQLSessionGUI& session, const std::string& id) {
    TXSQL& end = session.SQL();
    end.ClearSQL();
    end.ClearParams();
    end.TransactionMark = tsRollBack;
    session.Command(id);
}
