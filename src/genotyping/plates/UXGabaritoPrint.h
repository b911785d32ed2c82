#pragma once
// The plate maps as a print document: one A4 page per plate with its name in bars (Code 128 drawn by
// the engine, so no bar-code font is needed) and in clear text under them, the first and last NC, and
// the wells in their grid. The preview prints it or saves it as PDF.

#include <memory>

class TXPrintDoc;

namespace gabarito {

class TPrintGabarito;

// The document of the maps' plates (each once). Illegal characters of a name go to the maps' report.
std::unique_ptr<TXPrintDoc> GabaritoDocument(const TPrintGabarito& maps);

} // namespace gabarito
