#pragma once
// One planting read from a field database, and one undone in the field.

#include <cstdint>
#include <optional>
#include <string>

class TPlantio {
public:
    virtual ~TPlantio() = default;
    double NCC = 0;
    double NC_PLANTIO = 0; // the relation key read in the field
    int64_t ID_USER = 0;
    int64_t ID_SLOTE = 0;
    std::string DATA_PLANTIO;
    virtual bool Excluido() const { return false; }
};

class TPlantioExc : public TPlantio {
public:
    // Optional in the file, required by the database: a row without them cannot be recorded.
    std::optional<int64_t> USER_PLANTIO_EXC;
    std::optional<std::string> DATA_PLANTIO_EXC;
    bool Excluido() const override { return true; }
};
