#pragma once
// The one writer of every CSV file the system makes for people and other programs: Windows-1252 bytes
// as given, fields separated by ";", lines ended by CR LF, no quoting (the readers on the other side do
// not understand quotes). So that a value can never shift the columns, a ";" inside a value becomes ","
// and a line break (CR, LF or CR LF) a single space.
//
// The lines go to a temporary file beside the target, and only a file written, flushed and closed
// without error is renamed over the target; any failure removes the temporary and leaves the target
// untouched, so nobody ever reads half a file.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TXCSVWriter {
public:
    TXCSVWriter() = default;
    // An unfinished file is discarded.
    ~TXCSVWriter();
    TXCSVWriter(const TXCSVWriter&) = delete;
    TXCSVWriter& operator=(const TXCSVWriter&) = delete;

    // Creates the temporary file in path's folder; false (Error() says why) when it cannot be made.
    bool Open(const std::string& path);
    // One line: the values joined by ";" and CR LF. A last empty value gives a line ending in ";".
    // False once any write failed; later lines are not written.
    bool WriteLine(const std::vector<std::string>& values);
    // Flushes, closes and renames the temporary over the target. False when anything failed on the
    // way: then the temporary is removed and nothing is left at the target's name by this writer.
    bool Finish();
    // Drops the file being written.
    void Discard();

    bool IsOpen() const { return mFile != nullptr; }
    bool Failed() const { return mFailed; }
    const std::string& Error() const { return mError; }
    const std::string& Path() const { return mPath; }
    const std::string& TemporaryPath() const { return mTemporary; }

    // A value as written: ";" -> ",", CR LF / CR / LF -> " ".
    static std::string CleanValue(std::string_view value);

private:
    void Fail(const std::string& what);

    std::FILE* mFile = nullptr;
    std::string mPath;
    std::string mTemporary;
    std::string mLine;
    std::string mError;
    bool mFailed = false;
};
