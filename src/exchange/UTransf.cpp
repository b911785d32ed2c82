/*
 * Formats the five counters as one status line, in member order, with Portuguese labels.
 */
#include "exchange/UTransf.h"

std::string TTransf::Text() const {
    return "Ins: " + std::to_string(Inserted) + " / Atu.: " + std::to_string(Updated) +
           " / Descart.: " + std::to_string(Discarded) + " / Lido: " + std::to_string(Passes) +
           " / MDB.: " + std::to_string(Rows);
}
