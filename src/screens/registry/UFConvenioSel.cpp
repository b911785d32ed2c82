#include "screens/registry/UFConvenioSel.h"

#include "foundation/UXDataList.h"
#include "screens/registry/UXRegistryPairs.h"
#include "sql/UXSQL.h"

TFConvenioSel::TFConvenioSel(QWidget* container) : TFRegistrySel(container, RegistryPair("TFConvenioSel")) {}

bool TFConvenioSel::AddConditions(TXSQL& sql) {
    if (const TXDataListValue* crop = Params().Find("id_cultura")) {
        sql.AddWhere("cc.id_cultura=:id_cultura");
        sql.ParamInteger("id_cultura", crop->AsVariant());
    }
    return TFRegistrySel::AddConditions(sql);
}
