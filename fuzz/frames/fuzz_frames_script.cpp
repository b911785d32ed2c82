// Data source scripts of arbitrary bytes, parsed after a valid declaration so that duplicates and
// recovery across statements are reached.

#include "frames/UXDataSourceParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines{"ID m TABLE M (ID sftInteger /key, NOME sftString);"};
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const size_t nl = input.find('\n');
        lines.emplace_back(input.substr(0, nl));
        input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    }
    std::vector<TXDataSourceDecl> decls;
    std::vector<std::string> messages;
    TXDataSourceParser::Parse(lines, decls, &messages);
    if (decls.empty() || decls.front().Id != "m")
        std::abort(); // the first statement is always declared
    for (size_t i = 0; i < decls.size(); ++i)
        for (size_t j = i + 1; j < decls.size(); ++j)
            if (SameTextAscii(decls[i].Id, decls[j].Id))
                std::abort(); // ids are unique
    for (const std::string& m : messages)
        if (m.find("\": ") == std::string::npos)
            std::abort();
    // Without a message list the same declarations come out.
    std::vector<TXDataSourceDecl> silent;
    TXDataSourceParser::Parse(lines, silent, nullptr);
    if (silent.size() != decls.size())
        std::abort();
    return 0;
}
