#pragma once
// One seed of a package: where its chip lies (micro-plate and well) and, once read, the well's row.

#include <cstdint>
#include <string>

struct TTavrin_Merge_Poco {
    std::string PlateId; // the SMT plate a result reports
    std::string Well;
    std::string MicroPlateId; // the project plate's name
    int64_t PlateDbId = -1;   // GENOTIP_PLACA_POCO.ID_PLACA once known
    int64_t PlateNumber = 0;  // GENOTIP_PLACA_POCO.PLACA
    int Status = 0;           // STATUS_POCO when read from the database, the situation from a reply
};
