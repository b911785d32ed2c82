/*
 * Holds the registry pairs as one table, built on first use and looked up by class name. Build
 * lists each pair with designated initializers, so every field a row leaves out keeps its
 * TXRegistryPair default. RegistryPairs keeps the result in a function-local static. RegistryPair
 * scans that static for a selection or registration class and returns a reference into it.
 */
#include "screens/registry/UXRegistryPairs.h"

#include <stdexcept>
#include <string>

namespace {

// Designated initializers must name members in TXRegistryPair's declaration order, so a field
// added to a row goes in that order or the build fails.
std::vector<TXRegistryPair> Build() {
    // Two search shapes appear here. A Search that is a whole SELECT with no From is used as it
    // stands. A column list with From set (grupolista, safra) is built into a statement through
    // the standard pages and order group. An edit with MaxLength 0 is the key label. An edit's
    // fourth value, when given, is its Required caption, so no id is ever required. The safra row
    // is the only one that sets OpensFilled to false.
    return {
        {.SelClass = "TFCulturaSel",
         .SelCaption = "Culturas",
         .RightsOption = "LCULTURA",
         .Columns = {"id;ID;50;R;N.3", "nome;Nome;150;L;U"},
         .Search = "SELECT id,nome FROM cultura",
         .CadClass = "TFCulturaCad",
         .CadCaption = "Cultura",
         .Width = 270,
         .Height = 150,
         .Table = "cultura",
         .Script = "ID cultura TABLE CULTURA (ID sftInteger /key, NOME sftString);",
         .Edits = {{"id", "Código", 0}, {"nome", "Nome", 20, "nome"}},
         .First = "nome"},
        {.SelClass = "TFFinalidadeSel",
         .SelCaption = "Finalidade da Genotipagem",
         .RightsOption = "LFINALIDADE",
         .Columns = {"id;ID;50;R;N.3", "nome;Nome;150;L;U"},
         .Search = "SELECT id,nome FROM finalidade",
         .CadClass = "TFFinalidadeCad",
         .CadCaption = "Finalidade da Genotipagem",
         .Width = 270,
         .Height = 150,
         .Table = "finalidade",
         .Script = "ID finalidade TABLE finalidade (ID sftInteger /key, NOME sftString);",
         .Edits = {{"id", "Código", 0}, {"nome", "Nome", 30, "nome"}},
         .First = "nome"},
        {.SelClass = "TFTipo_TesteSel",
         .SelCaption = "Tipo de Teste",
         .RightsOption = "LTipo_Teste",
         .Columns = {"id;ID;50;R;N.3", "nome;Nome;200;L;U"},
         .Search = "SELECT id,nome FROM tipo_teste",
         .CadClass = "TFTipo_TesteCad",
         .CadCaption = "Tipo de Teste",
         .Width = 270,
         .Height = 150,
         .Table = "tipo_teste",
         .Script = "ID tipo_teste TABLE TIPO_TESTE (ID sftInteger /key, NOME sftString);",
         .Edits = {{"id", "Código", 0}, {"nome", "Nome", 20, "nome"}},
         .First = "nome"},
        {.SelClass = "TFTipo_AmostraSel",
         .SelCaption = "Amostra",
         .RightsOption = "LTIPO_AMOSTRA",
         .Columns = {"id;ID;50;R;N.3", "nome;Nome;150;L;U"},
         .Search = "SELECT id,nome FROM tipo_amostra",
         .CadClass = "TFTipo_AmostraCad",
         .CadCaption = "Amostra",
         .Width = 270,
         .Height = 150,
         .Table = "tipo_amostra",
         .Script = "ID tipo_amostra TABLE TIPO_AMOSTRA (ID sftInteger /key, NOME sftString);",
         .Edits = {{"id", "Código", 0}, {"nome", "Nome", 20, "nome"}},
         .First = "nome"},
        {.SelClass = "TFPaisSel",
         .SelCaption = "País",
         .RightsOption = "LPAIS",
         .Columns = {"nome;País;265;L;S"},
         .Search = "SELECT id, nome FROM pais ORDER BY nome",
         .CadClass = "TFPaisCad",
         .CadCaption = "País",
         .Width = 335,
         .Height = 117,
         .Table = "pais",
         .Script = "ID pais TABLE PAIS (ID sftInteger /key, NOME sftString);",
         .Edits = {{"id", "ID", 0}, {"nome", "País", 50, "nome"}},
         .First = "nome"},
        {.SelClass = "TFGrupoListaSel",
         .SelCaption = "Grupo lista",
         .RightsOption = "LGRUPOLISTA",
         .Columns = {"id;ID;40;R;N", "nome;Nome;163;L;S"},
         .Search = "id,nome",
         .From = "grupolista",
         .CadClass = "TFGrupoListaCad",
         .CadCaption = "Grupo lista",
         .Width = 318,
         .Height = 155,
         .Table = "grupolista",
         .Script = "ID grupolista TABLE grupolista (id sftInteger /key, nome sftString);",
         .Edits = {{"id", "ID", 0}, {"nome", "Nome", 60, "Nome"}},
         .First = "nome"},
        {.SelClass = "TFUFSel",
         .SelCaption = "UFs",
         .RightsOption = "LUF",
         .Columns = {"codigo;UF;50;L;S", "nome;Estado;210;L;S"},
         .Search = "SELECT id, nome, codigo FROM uf ORDER BY nome",
         .CadClass = "TFUFCad",
         .CadCaption = "UF",
         .Width = 267,
         .Height = 150,
         .Table = "uf",
         .Script = "ID uf TABLE UF (ID sftInteger /key, NOME sftString, CODIGO sftString);",
         .Edits = {{"id", "ID", 0}, {"codigo", "UF", 2, "código"}, {"nome", "Nome", 20, "nome"}},
         .First = "codigo"},
        // Seasons belong to a crop: the list carries a crop chooser and the open/closed choice, the
        // registration the crop panel, the open flag and the code rule.
        {.SelClass = "TFSafraSel",
         .SelCaption = "Safra",
         .RightsOption = "LSAFRA",
         .Columns = {"id;ID;40;R;N", "codigo;Nome;70;L;S", "aberta;Aberta;40;C;S"},
         .Search = "id,codigo,aberta",
         .From = "safra",
         .OpensFilled = false,
         .CadClass = "TFSafraCad",
         .CadCaption = "Cadastro de Safra",
         .Width = 200,
         .Height = 159,
         .Table = "safra",
         .Script = "ID safra TABLE SAFRA (ID sftInteger /key, ABERTA sftString, ID_CULTURA sftInteger, "
                   "CODIGO sftString);",
         .Edits = {{"id", "Id", 0}, {"codigo", "Código", 8, "Código"}},
         .First = "codigo"},
    };
}

} // namespace

// Built on the first call; a function-local static is initialized once even when first calls run
// concurrently, and the references handed out stay valid for the rest of the program.
const std::vector<TXRegistryPair>& RegistryPairs() {
    static const std::vector<TXRegistryPair> pairs = Build();
    return pairs;
}

const TXRegistryPair& RegistryPair(std::string_view className) {
    // The search runs in table order and the first match wins; names compare exactly, case
    // included. CadClass is tested for null because its default is nullptr, although every row
    // here sets it.
    for (const TXRegistryPair& p : RegistryPairs())
        if (className == p.SelClass || (p.CadClass && className == p.CadClass))
            return p;
    // An unknown class has no default pair to fall back on, so it throws a runtime_error that
    // names the class.
    throw std::runtime_error("registry pair not found: " + std::string(className));
}
