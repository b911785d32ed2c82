#pragma once
// A plate of a collection file and the wells to write into it (other classes than the layout's plates,
// hence their own namespace).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace campo {

// One well to write.
struct TPoco {
    int64_t Placa = 0; // the template plate number
    std::string Poco;
    int64_t IdSlote = 0;
    int64_t IdLote = 0;
    double NCC = 0;
    std::string OrigemPlantio;
    std::string DataColeta;
    std::optional<int64_t> UserColeta;
    std::string OrigemColeta;
    char Acao = 'I'; // 'I' insert, 'U' update
    // I: the repetition to store. U: the stored repetition addressed (only that row changes).
    int64_t StatusPoco = 0;
    // U: the repetition written (an uncollected row 0 becomes 1; others keep theirs).
    int64_t NovoStatusPoco() const { return Acao == 'U' && StatusPoco == 0 ? 1 : StatusPoco; }
};

// A collected well as the file holds it.
struct TPocoArquivo {
    int64_t Placa = 0;
    std::string Poco;
    double NCC = 0;
    std::string OrigemPlantio;
    std::string DataColeta;
    std::optional<int64_t> UserColeta;
    int64_t IdSlote = 0;
};

// A row of the plate as stored: not yet collected, or collected from the file's machine.
struct TPocoGravado {
    std::string Poco;
    std::optional<double> NCC;
    std::string DataColeta;
    int64_t StatusPoco = 0;
};

class TPlaca {
public:
    int64_t IdPlaca = 0;
    int64_t Placa = 0;      // the template plate number
    int64_t PocoUtil = 0;   // treatment wells of its template plate (0 until loaded)
    int64_t NovoStatus = 0; // 0 until computed
    int Discarded = 0;      // wells of the file left as stored

    int Count() const { return static_cast<int>(mPocos.size()); }
    // Throws std::out_of_range "Posição do Poço solicitada inválida. Posição: [n]".
    const TPoco& Poco(int index) const;
    const TPoco* Find(const std::string& poco) const;

    // Decides the wells of the file against the stored rows (maxRep: the highest repetition stored for
    // the plate): a well not stored is inserted as the next repetition; one stored without a treatment
    // is updated; one stored with a treatment is updated when the file's collection is later (times
    // compared as text, "yyyy-mm-dd hh:nn:ss"), else left. The same well twice in the file keeps the
    // later collection.
    void Decide(const std::vector<TPocoArquivo>& file, const std::vector<TPocoGravado>& stored,
                int64_t maxRep, int64_t idLote, const std::string& maquina);

private:
    std::vector<TPoco> mPocos;
    std::map<std::string, size_t> mIndex; // well name (upper case) -> position
};

} // namespace campo
