/*
 * Gives each exchange test a fresh mkdtemp folder, which TearDown removes with its contents, along
 * with byte-exact file helpers and scripted dialogs. Scope, declared after Dialogs, routes dialog
 * calls to Dialogs for the test's whole life and is undone before Dialogs is destroyed. Errors and
 * LastError read back the error messages that the code under test showed.
 */
#pragma once
// A temporary folder and the scripted dialogs for the exchange-file tests.

#include "exchange/UDB_Struct.h"
#include "exchange/UXMDBConnection.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

class ExchangeTest : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sv-exchange-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing in TearDown.
        std::filesystem::remove_all(Dir, ec);
    }

    std::string Path(const std::string& name) const { return (std::filesystem::path(Dir) / name).string(); }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Dir))
            out.insert(e.path().filename().string());
        return out;
    }
    // The error texts shown so far, converted to UTF-8 for readable comparisons.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& t : Dialogs.Texts(mtError))
            out.push_back(Cp1252ToUtf8(t));
        return out;
    }
    // Empty when no error has been shown.
    std::string LastError() const {
        const auto e = Errors();
        return e.empty() ? std::string() : e.back();
    }

    std::string Dir;
    TXScriptedDialogs Dialogs;
    TXDialogServiceScope Scope{Dialogs};
};
