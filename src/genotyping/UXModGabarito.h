#pragma once
// A plate template model as its registration screen holds it: the plate counts, the wells and the
// exchange file it was loaded from (packed as an XZIP archive), and the operations on model files:
// create an empty one, load and check one, export the stored one. Every check shows its message box;
// a load or export that fails leaves the model and the user's folders as they were. Texts are
// Windows-1252, file names native paths.

#include <functional>
#include <string>
#include <vector>

struct TXGabaritoWell {
    int Placa = 0;
    int SeqColeta = 0;
    int Linha = 0;
    int Coluna = 0;
    std::string Poco;         // as written in the file
    std::string Amostra;      // "T" or "C"
    std::string InfoControle; // upper case; empty for a treatment or an empty control
    bool operator==(const TXGabaritoWell&) const = default;
};

class TXModGabarito {
public:
    int QtePlaca = 0;
    int NLinha = 0;
    int NColuna = 0;
    int PocoUtil = 0;
    int PocoControle = 0;
    std::vector<TXGabaritoWell> Wells; // by placa, seq_coleta
    std::string NomeArquivo;           // the loaded file's name without folder (native, like paths)
    std::string ArquivoMdb;            // the XZIP archive of that file

    // The wait panel's stage texts ("Verificando Estrutura de Tabelas.", ...); may be empty.
    std::function<void(const std::string& stage)> OnWait;

    // "Modelo MDB": a new model file with the table Mod_Gabarito and its check views; the file must not
    // exist. Reports "Banco de dados Criado com sucesso.\r\nArquivo: " + fileName.
    bool CreateEmptyFile(const std::string& fileName);
    // "Carregar Modelo": checks the file (structure, then the seven content checks) and takes its plate
    // counts, wells and archive. The file is opened read-only and packed in a private temporary folder;
    // nothing is written beside it. On any failure the model keeps what it held.
    bool Load(const std::string& fileName);
    // "Exportar Modelo": recreates the stored file in folder under its stored name. Refuses a folder
    // that does not exist and a file that is already there; on failure nothing of it stays.
    bool Export(const std::string& folder) const;
    // The record check before saving, in every mode: a model is never saved without wells.
    bool CheckBeforeSave() const;
    bool HasFile() const { return !ArquivoMdb.empty(); }
    // Recomputes the five counts from the wells.
    void Count();

private:
    void Wait(const std::string& stage) const;
};
