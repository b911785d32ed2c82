#pragma once
// The merge orders of a project's packages: which packages an operation handles, their seeds, one call
// (or one file) per package with the retry question on a transport failure, and what each reply means.
// Also the file tool's pair: a selection file with its package keys into one merge-order JSON file.

#include "chipper/UTTavrin_Comm.h"
#include "chipper/merge/UTStructMergeOrder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXSQL;
class TXSQLSessionGUI;
class TXWaitLines;

class TXTavrin_MergeOrder {
public:
    static const char* const PackagesSQL;
    static const char* const SmtsSQL;

    std::vector<std::unique_ptr<TStructMergeOrder>> Packages; // by package id
    int Positions = 1;
    int64_t ProjectId = 0;
    std::string Operation; // "CREATE" or "RESULT"
    // When set, each message is written to a file named after it instead of being posted.
    std::string OutputFile;
    TTavrin_Comm Comm;
    // Walked by the operations.
    int Cursor = 0;
    int AnsweredCursor = 0;
    // Why the last Transmit or file tool failed (empty when it did not).
    std::string LastMessage;
    // The files the last Transmit wrote.
    std::vector<std::string> WrittenFiles;

    void Clear();
    void SetBaseURL(const std::string& url) { Comm.BaseURL = url; }
    void SetTokenParts(const std::string& prefix, const std::string& suffix) {
        Comm.SetTokenParts(prefix, suffix);
    }

    // The packages of the operation (status 0 for "CREATE", 1 for "RESULT"); another operation raises
    // "Propriedade [Operation] não definido.".
    void SQLPackages(TXSQLSessionGUI& session, const std::string& name);
    void PackagesParams(TXSQL& sql) const;
    // One package per row; positions 1..Positions and again from 1 in row order for "CREATE", the stored
    // ones for "RESULT".
    void LoadPackages(const TXSQL& rows);

    void SQLFindSmts(TXSQLSessionGUI& session, const std::string& name, int pPcte);
    void SmtsParams(TXSQL& sql, int pPcte) const;
    void AddPackageWells(const TXSQL& rows, int index);
    // The rows' plate key and number for every seed of the package they name.
    void UpdatePackageWells(const TXSQL& rows, int index);

    // Posts (or writes) every package in order. false when the user gave up after a transport failure,
    // or when a file could not be written (LastMessage says which).
    bool Transmit(TXWaitLines* wait);
    void InterpretCreate(TStructMergeOrder& package) const;
    void InterpretResult(TStructMergeOrder& package) const;
    // The request of one package for the current operation, in the text form of files.
    std::string RequestText(const TStructMergeOrder& package) const;
    // OutputFile without its extension + package id in 12 digits + the extension.
    std::string FileNameFor(const TStructMergeOrder& package) const;

    int AnsweredCount() const;
    TStructMergeOrder& Package(int index);
    int PackageCount() const { return static_cast<int>(Packages.size()); }
    std::string URL() const;

    // The file tool: the selected lines of a selection file into packages keyed by their 8th field.
    bool LoadSelectionFile(const std::string& fileName, std::string& error);
    bool LoadSelectionText(std::string_view bytes, std::string& error);
    // Every package into one file, destinations 1..5 and again from 1 in list order; LastMessage says
    // why it failed.
    bool SaveAllToFile(const std::string& fileName);

    // error (when given) takes the reason of a failure.
    static bool WriteText(const std::string& fileName, const std::string& text, std::string* error = nullptr);

private:
    TStructMergeOrder& AddPackage(int64_t packageId);
};
