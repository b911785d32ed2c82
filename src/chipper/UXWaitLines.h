#pragma once
// The lines of a screen's wait panel as the chipper messages see them. The chipper screens connect it to
// their frame's wait panel; tests record it. Texts are Windows-1252.

#include <string>

class TXWaitLines {
public:
    // The line that a post and the message progress write: the panel's progress line.
    static constexpr int ProgressLine = 2;

    virtual ~TXWaitLines() = default;
    virtual std::string GetText(int line) const = 0;
    virtual void SetText(int line, const std::string& text) = 0;
    // Repaints the panel now (the caller may not return to the event loop for a while).
    virtual void Refresh() = 0;
};

// Sets a line for the lifetime of the scope and puts the former text back at its end, on every path.
class TXWaitLineScope {
public:
    TXWaitLineScope(TXWaitLines* wait, int line, const std::string& text) : mWait(wait), mLine(line) {
        if (!mWait)
            return;
        mSaved = mWait->GetText(mLine);
        mWait->SetText(mLine, text);
        mWait->Refresh();
    }
    ~TXWaitLineScope() {
        if (!mWait)
            return;
        mWait->SetText(mLine, mSaved);
        mWait->Refresh();
    }
    TXWaitLineScope(const TXWaitLineScope&) = delete;
    TXWaitLineScope& operator=(const TXWaitLineScope&) = delete;

private:
    TXWaitLines* mWait;
    int mLine;
    std::string mSaved;
};
