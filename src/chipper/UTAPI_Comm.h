#pragma once
// Posts a JSON text to the production server and keeps the request and reply of the last call. The post
// waits for its reply while the Qt event loop keeps running, so the data server's keep-alives are still
// answered and the window repaints. Meanwhile the caller's screen must stay disabled and refuse to close
// (this object must outlive the post); a second post on the same object is refused.

#include "foundation/UXObject.h"

#include <memory>
#include <string>
#include <string_view>

class TXWaitLines;
class TXCurlMulti;

class TAPI_Comm : public TXObject {
public:
    TAPI_Comm();
    explicit TAPI_Comm(const char* className);
    ~TAPI_Comm() override;
    TAPI_Comm(const TAPI_Comm&) = delete;
    TAPI_Comm& operator=(const TAPI_Comm&) = delete;

    std::string BaseURL;
    TXWaitLines* Wait = nullptr; // not owned

    bool Ok = false;
    std::string ErrorText;
    std::string RequestText; // indented, of the last successful call
    std::string ReplyText;   // indented, of the last successful call; "" after a failure

    // Limits of every post: a server that never answers ends in ErrorText, not in a hung screen.
    long ConnectTimeoutMs = 15000;
    long TotalTimeoutMs = 120000;
    // Bigger replies are refused: the call log stores them in one data-server packet.
    size_t MaxReplyBytes = 32u << 20;

    // Posts body (after Unescape) to url and fills Ok, ErrorText, RequestText and ReplyText.
    bool Post(const std::string& url, const std::string& body);
    bool Posting() const { return mPosting; }

    static std::string Unescape(std::string_view text);
    static std::string Indented(std::string_view text);

    static constexpr const char* WaitText = "Comunicando com Servidor API/REST.";

private:
    void Fail(const std::string& message, const std::string& className);

    std::unique_ptr<TXCurlMulti> mMulti;
    bool mPosting = false;
};
