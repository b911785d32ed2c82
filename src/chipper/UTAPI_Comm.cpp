/*
 * Runs one JSON post through a lazily created curl multi wrapper and waits for it in a nested Qt
 * event loop. Post refuses re-entry through mPosting, which FlagScope sets and clears. It strips
 * slash escapes from the body, sets curl limits and collects the reply into a capped Transfer
 * buffer. The outcome is then checked in a fixed order: size limit, curl error, HTTP status and
 * finally whether the reply parses as JSON. Every failure goes through Fail, which clears
 * ReplyText and fills ErrorText.
 */
#include "chipper/UTAPI_Comm.h"

#include "chipper/UTTavrin_JSON.h"
#include "chipper/UXWaitLines.h"
#include "foundation/UCp1252.h"
#include "update/UXCurlMulti.h"

#include <QEventLoop>

#include <curl/curl.h>

namespace {

struct Transfer {
    std::string reply;
    size_t cap = 0;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
};

// Returning fewer bytes than handed in makes curl abort with a write error, and tooLarge lets Post
// report the limit instead. Example: with cap 100 and 90 bytes held, a 20-byte chunk gives 110 >
// 100 and stops the transfer.
size_t WriteReply(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->reply.size() + bytes > t->cap) {
        t->tooLarge = true;
        return 0;
    }
    t->reply.append(data, bytes);
    return bytes;
}

// Keeps the flag set for the scope's lifetime and clears it on every return path out of Post,
// exceptions included.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : mFlag(flag) { mFlag = true; }
    ~FlagScope() { mFlag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& mFlag;
};

} // namespace

TAPI_Comm::TAPI_Comm() : TAPI_Comm("TAPI_Comm") {}

TAPI_Comm::TAPI_Comm(const char* className) : TXObject(className) {}

TAPI_Comm::~TAPI_Comm() = default;

std::string TAPI_Comm::Unescape(std::string_view text) {
    return TTavrin_JSON::Unescape(text);
}

std::string TAPI_Comm::Indented(std::string_view text) {
    return TTavrin_JSON::Indented(text);
}

void TAPI_Comm::Fail(const std::string& message, const std::string& className) {
    Ok = false;
    ReplyText.clear();
    ErrorText = "Erro: " + message + "( Class : " + className + ").";
}

bool TAPI_Comm::Post(const std::string& url, const std::string& body) {
    if (mPosting) {
        // The screen is waiting on this object already; a second call would share its transfer state.
        Fail(Utf8ToCp1252("Comunicação com o servidor já em andamento [") + url + "]", "TAPI_Comm");
        return false;
    }
    FlagScope posting(mPosting);
    const std::string posted = Unescape(body);
    TXWaitLineScope wait(Wait, TXWaitLines::ProgressLine, WaitText);
    Ok = false;
    ErrorText.clear();

    CURL* easy = curl_easy_init();
    if (!easy) {
        Fail("libcurl", "ECurlError");
        return false;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->cap = MaxReplyBytes;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // An empty Expect header stops curl from waiting for a 100-continue answer before sending the
    // body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(posted.size()));
    // The size is set first so the copy takes exactly posted.size() bytes, and curl keeps its own
    // copy of the body.
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, posted.c_str());
    // The address is user-edited data: plain HTTP(S) only, and no redirect to anywhere else.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteReply);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);

    if (!mMulti)
        mMulti = std::make_unique<TXCurlMulti>();
    bool done = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    QEventLoop loop;
    mMulti->Start(easy, [&](CURL* e, CURLcode r) {
        result = r;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        done = true;
        loop.quit();
    });
    // The loop is entered again until the completion callback has set done, so a quit from
    // elsewhere does not end the wait early.
    while (!done) {
        // Once the program is exiting no loop runs any more (exec returns at once): the post ends
        // instead of spinning until its reply.
        if (loop.exec() == -1 && !done) {
            // The completion callback holds references to this call's locals, so the transfer is
            // cancelled before returning.
            mMulti->Cancel(easy);
            curl_slist_free_all(headers);
            Fail(Utf8ToCp1252("Comunicação interrompida: o programa está sendo encerrado [") + url + "]",
                 "EAborted");
            return false;
        }
    }
    curl_slist_free_all(headers);

    // Checked before result, because a refused chunk also shows up as a curl write error, and the
    // size message is the clearer one.
    if (transfer->tooLarge) {
        Fail(Utf8ToCp1252("Retorno do servidor maior que ") + std::to_string(MaxReplyBytes) + " bytes [" +
                 url + "]",
             "EReplyTooLarge");
        return false;
    }
    if (result != CURLE_OK) {
        // Uses curl's detailed text when it wrote one into the error buffer, and otherwise the
        // generic text for the code.
        const std::string text = transfer->error[0] ? transfer->error : curl_easy_strerror(result);
        Fail(text + " [" + url + "]", "ECurlError");
        return false;
    }
    if (status < 200 || status > 299) {
        Fail("HTTP " + std::to_string(status) + " [" + url + "]", "EHTTPStatus");
        return false;
    }
    std::string reply = Indented(transfer->reply);
    if (reply.empty()) {
        Fail(Utf8ToCp1252("Retorno do servidor não é JSON [") + url + "]", "EJSONParse");
        return false;
    }
    const std::string request = Indented(posted);
    // A body that is not JSON is kept as posted, because the post itself still succeeded.
    RequestText = request.empty() ? posted : request;
    ReplyText = std::move(reply);
    Ok = true;
    return true;
}
