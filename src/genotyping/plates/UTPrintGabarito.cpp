/*
 * Reads exported map rows into plates with their wells, then writes them as one HTML page. The
 * page has a fixed head of style rules, then one table per printed plate: a barcode box, a line
 * with the plate name and its first and last treatment numbers, one row per well line, and a
 * bottom box. Every second table forces a page break. Write saves through QSaveFile, so a failed
 * write leaves the previous file in place.
 */
#include "genotyping/plates/UTPrintGabarito.h"

#include "foundation/UPTFormat.h"
#include "foundation/UXText.h"
#include "sql/UXSQL.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace gabarito {

namespace {

// A null field gives nullopt, so a missing nc or rep is not confused with 0.
std::optional<int64_t> OptInt(const TXVariant& v) {
    if (v.IsEmptyOrNull())
        return std::nullopt;
    return v.AsInt64();
}

int Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : static_cast<int>(v.AsInt64());
}

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : TrimRight(v.AsString());
}

// The head: document type, title, character set and the style rules.
std::string Head(bool manual) {
    // Manual maps get a smaller well font (5pt against 8pt) and the Code128 barcode font; other
    // maps use Arial.
    const std::string wellFont = manual ? "5pt" : "8pt";
    const std::string border = "black 0.25mm solid";
    std::string h;
    h += "<!-- Sampling template -->\r\n";
    h += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";
    h += "<HTML>\r\n<HEAD>\r\n<TITLE>Sampling template</TITLE>\r\n";
    h += "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\r\n";
    h += "<META content=\"Sarvolentis\" name=GENERATOR>\r\n";
    h += "<STYLE type=text/css>\r\n";
    h += manual ? "SPAN.barcode { FONT-SIZE: 20pt; FONT-FAMILY: 'Code128bWin' }\r\n"
                : "SPAN.barcode { FONT-SIZE: 20pt; FONT-FAMILY: Arial }\r\n";
    h += "TD.topbox { BORDER-RIGHT: " + border + "; BORDER-TOP: " + border + "; BORDER-LEFT: " + border +
         "; TEXT-ALIGN: center }\r\n";
    const std::string well = "FONT-SIZE: " + wellFont + "; WIDTH: 8.25mm; BORDER-TOP: " + border +
                             "; BORDER-LEFT: " + border + "; FONT-FAMILY: Arial; TEXT-ALIGN: center";
    h += "TD.well { " + well + " }\r\n";
    h += "TD.rightwell { " + well + "; BORDER-RIGHT: " + border + " }\r\n";
    h += "TD.texto { FONT-SIZE: 8pt; FONT-FAMILY: Arial }\r\n";
    h += "TD.bottombox { BORDER-RIGHT: " + border + "; BORDER-TOP: " + border + "; BORDER-LEFT: " + border +
         "; BORDER-BOTTOM: " + border + "; TEXT-ALIGN: center }\r\n";
    h += "TR.topbox { WIDTH: 108mm }\r\n";
    h += "TR.bottombox { WIDTH: 108mm }\r\n";
    h += "TR.well { HEIGHT: 9mm }\r\n";
    h += "DIV.intertemplatepadding { FONT-SIZE: 7pt; PADDING-TOP: 9mm }\r\n";
    h += "SPAN.italic { FONT-STYLE: italic; FONT-FAMILY: 'Arial Narrow' }\r\n";
    h += "TABLE.break { PAGE-BREAK-AFTER: always }\r\n";
    h += "HR { MARGIN-TOP: 4mm; MARGIN-BOTTOM: 4mm }\r\n";
    h += "</STYLE>\r\n</HEAD>\r\n<BODY>\r\n";
    return h;
}

// An empty barcode gives &nbsp;, so the span is never empty.
std::string Span(const std::string& barCode) {
    return "<SPAN class=barcode>" + (barCode.empty() ? std::string("&nbsp;") : HtmlEscape(barCode)) +
           "</SPAN>";
}

// Every well cell ends with an empty italic line under its content.
const char* const kCellEnd = "<BR><SPAN class=italic>&nbsp;</SPAN></TD>";

} // namespace

// Only & < > and " are replaced; every other byte passes through, so the Windows-1252 text stays
// as it is.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool TPocoMapa::Controle() const {
    return SameText(Amostra, "C");
}

std::string TPlacaMapa::NcInicial() const {
    // Returns the first non-control well with a number, in stored order; empty when there is none.
    for (const TPocoMapa& p : Pocos)
        if (!p.Controle() && p.Nc)
            return std::to_string(*p.Nc);
    return {};
}

std::string TPlacaMapa::NcFinal() const {
    const TPocoMapa* last = nullptr;
    for (const TPocoMapa& p : Pocos)
        if (!p.Controle() && (!last || p.SeqColeta > last->SeqColeta))
            last = &p;
    return last && last->Nc ? std::to_string(*last->Nc) : std::string();
}

int TPlacaMapa::Linhas() const {
    // No wells gives 0.
    int n = 0;
    for (const TPocoMapa& p : Pocos)
        n = std::max(n, p.Linha);
    return n;
}

int TPlacaMapa::Colunas() const {
    int n = 0;
    for (const TPocoMapa& p : Pocos)
        n = std::max(n, p.Coluna);
    return n;
}

void TPrintGabarito::Load(const TXSQL& rows) {
    mPlacas.clear();
    for (int i = 0; i < rows.RecordCount(); ++i) {
        const std::string nome = Text(rows.FieldValueAt(i, "placa_dna"));
        const int placa = Int(rows.FieldValueAt(i, "placa"));
        // A new plate starts whenever the name or the number differs from the previous row. Rows
        // must arrive grouped by plate, or a plate seen again later becomes a second entry.
        if (mPlacas.empty() || mPlacas.back().Nome != nome || mPlacas.back().Placa != placa) {
            TPlacaMapa m;
            m.Nome = nome;
            m.Placa = placa;
            mPlacas.push_back(std::move(m));
        }
        TPocoMapa p;
        p.Linha = Int(rows.FieldValueAt(i, "linha"));
        p.Coluna = Int(rows.FieldValueAt(i, "coluna"));
        p.Poco = Text(rows.FieldValueAt(i, "poco"));
        p.Amostra = Text(rows.FieldValueAt(i, "amostra"));
        p.InfoControle = Text(rows.FieldValueAt(i, "info_controle"));
        p.SeqColeta = Int(rows.FieldValueAt(i, "seq_coleta"));
        p.Nc = OptInt(rows.FieldValueAt(i, "nc"));
        p.Rep = OptInt(rows.FieldValueAt(i, "rep"));
        mPlacas.back().Pocos.push_back(std::move(p));
    }
}

std::vector<const TPlacaMapa*> TPrintGabarito::Impressas() const {
    std::vector<const TPlacaMapa*> out;
    for (const TPlacaMapa& p : mPlacas)
        out.push_back(&p);
    // One printed page holds two maps: the blank map fills both halves.
    for (size_t i = 0; !Manual() && !mPlacas.empty() && out.size() % 2 != 0; ++i)
        out.push_back(&mPlacas[i % mPlacas.size()]);
    return out;
}

std::string TPrintGabarito::BarCode(const TPlacaMapa& placa) const {
    // Only Manual maps with a plate name get a barcode.
    if (!Manual() || placa.Nome.empty())
        return {};
    return Code128B(placa.Nome, Code128Report);
}

std::string TPrintGabarito::Html() {
    std::string page = Head(Manual());
    const std::vector<const TPlacaMapa*> placas = Impressas();
    mEscritas = 0;
    for (const TPlacaMapa* placa : placas) {
        // Tables 1, 3, 5 and so on are followed by a rule, and tables 2, 4 and so on carry
        // class=break, so each page holds two maps separated by an HR.
        const bool odd = mEscritas % 2 == 0;
        ++mEscritas;
        const std::string barCode = BarCode(*placa);
        page += odd ? "<TABLE cellSpacing=0>\r\n" : "<TABLE class=break cellSpacing=0>\r\n";
        page += "<TR class=topbox><TD class=topbox colSpan=12>" + Span(barCode) + "\r\n";
        page += "<TABLE width=\"90%\"><TR><TD class=texto>Placa:</TD><TD class=texto>" +
                HtmlEscape(placa->Nome) + "</TD><TD class=texto>Po\xe7o Inicial:</TD><TD class=texto>" +
                HtmlEscape(placa->NcInicial()) + "</TD><TD class=texto>Po\xe7o Final:</TD><TD class=texto>" +
                HtmlEscape(placa->NcFinal()) + "</TD></TR></TABLE></TD></TR>\r\n";
        // A treatment well in the first row's last column closes the box on the right.
        const int firstRow = placa->Pocos.empty() ? 0 : placa->Pocos.front().Linha;
        // For example, if the first row has wells in columns 1 to 12, rightColumn is 12, and every
        // treatment well in column 12 of any row gets the right border.
        int rightColumn = 0;
        for (const TPocoMapa& p : placa->Pocos)
            if (p.Linha == firstRow)
                rightColumn = std::max(rightColumn, p.Coluna);
        bool rowOpen = false;
        int row = 0;
        for (const TPocoMapa& p : placa->Pocos) {
            // A new TR opens whenever Linha changes, so the wells must come ordered by row to get
            // one TR per row.
            if (!rowOpen || p.Linha != row) {
                if (rowOpen)
                    page += "</TR>\r\n";
                page += "<TR class=well>";
                rowOpen = true;
                row = p.Linha;
            }
            // Control wells always get the right border and show their info, and they never show
            // REP.
            if (p.Controle()) {
                page += "<TD class=rightwell>" + HtmlEscape(p.InfoControle) + kCellEnd;
                continue;
            }
            page += p.Coluna == rightColumn ? "<TD class=rightwell>" : "<TD class=well>";
            page += p.Nc ? std::to_string(*p.Nc) : std::string();
            if (PrintRep)
                page += "<BR>" + (p.Rep ? FormatInteger("##,000", *p.Rep) : std::string());
            page += kCellEnd;
        }
        if (rowOpen)
            page += "</TR>\r\n";
        page += "<TR class=bottombox><TD class=bottombox style=\"PADDING-TOP: 4mm\" colSpan=12>" +
                Span(barCode) + "\r\n<TABLE align=center><TR><TD></TD></TR></TABLE></TD></TR></TABLE>\r\n";
        if (odd)
            page += "<HR>\r\n";
    }
    page += "</BODY>\r\n</HTML>\r\n";
    return page;
}

bool TPrintGabarito::Write() {
    // Without a file name nothing is written.
    if (Arquivo.empty())
        return false;
    // Html resets mEscritas and builds the whole page before the file is opened.
    const std::string page = Html();
    QSaveFile file(QString::fromStdString(Arquivo));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write drops the temporary file, and the target stays untouched; commit is what
    // replaces it.
    if (file.write(page.data(), static_cast<qint64>(page.size())) != static_cast<qint64>(page.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace gabarito
