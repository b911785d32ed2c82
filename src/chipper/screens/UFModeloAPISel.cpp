/*
 * Builds the "Modelo API" selection screen from one registry pair, a function-local static created
 * on first use. The pair gives the TFRegistrySel base its caption, its list columns and the query
 * that lists the models by name.
 */
#include "chipper/screens/UFModeloAPISel.h"

#include "screens/registry/UXRegistryPairs.h"

namespace {

const TXRegistryPair& ModelPair() {
    static const TXRegistryPair pair{.SelClass = "TFModeloAPISel",
                                     .SelCaption = "Modelo API",
                                     // Only a lookup: whoever registers a server may choose its model.
                                     .RightsOption = "-",
                                     .Columns = {"id;ID;50;R;N", "nome;Nome;150;L;S"},
                                     .Search = "SELECT id,nome FROM api_modelo ORDER BY nome"};
    return pair;
}

} // namespace

// Every instance shares the same static pair, so one change there reaches each one.
TFModeloAPISel::TFModeloAPISel(QWidget* container) : TFRegistrySel(container, ModelPair()) {}
