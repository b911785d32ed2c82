/*
 * Builds the edit screen for one row of the direito table. It has a type combo, two edits made by
 * NewUpperEdit for code and name, and a free note. The data-entry hooks translate between the
 * combo index and the type letter stored in the row. They also keep type and code out of reach
 * outside an inclusion, fill the code from the type picked while inserting, and validate each
 * field as focus leaves it. LoadRecords either starts a new row flagged as not system-made or
 * reads the row whose code came in the screen's parameters.
 */
#include "screens/registry/UFDireitoCad.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UXDireitoTipo.h"
#include "screens/registry/UXUserAccountRules.h"
#include "shell/UXFrameControl.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecord.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

TFDireitoCad::TFDireitoCad(QWidget* container) : TFXCad(container) {
    DBase = TXUserAccountRules::Schema();
    DS->Script = {"ID direito TABLE DIREITO (NOME sftString, TIPO sftString, OBS sftBlob, DIREITOSISTEMA "
                  "sftString, CODIGO sftString /key);"};
    DE->SetId("direito");
    ETipo = new QComboBox;
    // There is one combo entry per type index, from 0 to kCount-1, so the combo's current index is
    // the same index that Letter, Code and IndexOf use below.
    for (int i = 0; i < TXDireitoTipo::kCount; ++i)
        ETipo->addItem(QString::fromUtf8(TXDireitoTipo::Caption(i).data(),
                                         static_cast<qsizetype>(TXDireitoTipo::Caption(i).size())));
    AddControl(QStringLiteral("Tipo"), ETipo, "tipo");
    ECodigo = NewUpperEdit(3);
    AddControl(ToQString(Utf8ToCp1252("Código")), ECodigo, "codigo");
    ENome = NewUpperEdit(20);
    AddControl(QStringLiteral("Nome"), ENome, "nome");
    EObs = new QPlainTextEdit;
    AddControl(QStringLiteral("Obs"), EObs, "obs");
    CadControl->SetClientWidth(261);
    CadControl->SetClientHeight(343);
    CadControl->FirstControl = ETipo;

    // Reading the combo into the record stores the type's one-character letter. A type whose
    // Letter is 0 stores null instead.
    DE->OnEditRead = [this](TXDataEntry&, QWidget* control, TXVariant& value) {
        if (control != ETipo)
            return;
        const char letter = TXDireitoTipo::Letter(ETipo->currentIndex());
        value = letter ? TXVariant::FromString(std::string(1, letter)) : TXVariant::Null();
    };
    // Writing the record into the combo turns the stored letter back into an index. An empty or
    // null value gives -1.
    DE->OnEditWrite = [this](TXDataEntry&, QWidget* control, TXVariant& value) {
        if (control == ETipo)
            value = TXVariant::FromInt(value.IsEmptyOrNull() ? -1 : TXDireitoTipo::IndexOf(value.AsString()));
    };
    // Outside an inclusion, type and code refuse focus. The code is the row's key in the script,
    // and a new code follows from the type only on insert.
    DE->OnEditEnter = [this](TXDataEntry&, QWidget* control, bool& canfocus) {
        if ((control == ETipo || control == ECodigo) && CadOp() != coInsert)
            canfocus = false;
    };
    // Only the user's choice of a type fills the code, never the loading of a record.
    DE->OnEditChanged = [this](TXDataEntry& entry, QWidget* control) {
        // Loading a record or editing an existing one returns here at once. A type whose Code is
        // empty leaves whatever code is already in the row.
        if (control != ETipo || CadOp() != coInsert)
            return;
        const std::string_view code = TXDireitoTipo::Code(ETipo->currentIndex());
        if (!code.empty())
            entry.SetValue("codigo", TXVariant::FromString(std::string(code)));
    };
    // The code must be present and must not already exist in direito's codigo column. Name and
    // type only need to be present; any other control keeps the valid flag it came with.
    DE->OnEditExit = [this](TXDataEntry& entry, QWidget* control, bool& valid) {
        if (control == ECodigo)
            valid =
                RequireValue(ECodigo, entry.GetValue("codigo"), Utf8ToCp1252("Código")) &&
                XRecordCantExist(ECodigo, entry, true, Utf8ToCp1252("Código"), "direito", "codigo", "codigo");
        else if (control == ENome)
            valid = RequireValue(ENome, entry.GetValue("nome"), "Nome");
        else if (control == ETipo)
            valid = RequireValue(ETipo, entry.GetValue("tipo"), "Tipo");
    };
}

void TFDireitoCad::LoadRecords() {
    // An inclusion adds one inserted row and sets DIREITOSISTEMA to 'N', the flag the selection
    // screen reads to keep update and delete enabled.
    if (CadOp() == coInsert) {
        DE->InsertRecord(-1, rsInserted);
        DS->SetFieldValue("direito", "direitosistema", TXVariant::FromString("N"));
        return;
    }
    // Without a codigo parameter an empty code is bound, so only a row with an empty code could
    // load.
    TXSQL& q = Session().SQL();
    q.SQLText = "select * from direito WHERE codigo=:codigo";
    const TXDataListValue* codigo = Params().Find("codigo");
    q.ParamString("codigo", codigo ? codigo->AsVariant().AsString() : std::string());
    SelectInto(*DE);
}
