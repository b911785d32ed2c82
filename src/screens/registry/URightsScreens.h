#pragma once
// Makes the persons, users, groups and rights screens known to the main window by class name (the
// actions "LDIREITO", "LGRUSUARIO", "LPESSOA" and the menu item "Troca de Senha" then appear).
// Called once at start-up.

void RegisterRightsScreens();
