#pragma once
// The server keeps a session's transaction open after a failed or abandoned statement until it is told:
// an empty rollback command under an id of its own ends it there.

#include <string>

class TXSQLSessionGUI;

void RollbackOnServer(TXSQLSessionGUI& session, const std::string& id);
