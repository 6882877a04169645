/*
 * Delivers one composed message over SMTP with libcurl. sendSmtp checks the server name and port,
 * builds the recipient list, and feeds the message through an upload cursor that readUpload
 * advances, while a debug callback records the server's first refusal. After curl_easy_perform,
 * the result is mapped onto CDO error codes, with the refusal added to the text. Each call owns
 * its easy handle and list through unique_ptr deleters, so every exit frees them.
 */
#include "platform/mail/SmtpTransport.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/automation/Error.h"

namespace platform::mail {

namespace {

constexpr const char* kSmtpSource = "CDO.Message";

struct Upload {
    const std::string* data;
    size_t offset = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    // Hands over at most size * count bytes of what is left: 10000 bytes with a 4096-byte buffer
    // go as 4096, 4096 and 1808, and the final 0 ends the upload.
    size_t n = std::min(size * count, upload->data->size() - upload->offset);
    std::memcpy(buffer, upload->data->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// The server's first refusal (a 4xx or 5xx answer), kept for the error text.
int collectRefusal(CURL*, curl_infotype type, char* text, size_t size, void* user)
{
    auto* refusal = static_cast<std::string*>(user);
    // Incoming header data are the server's reply lines; only the first one starting with 4 or 5
    // is kept, with its line end removed.
    if (type == CURLINFO_HEADER_IN && refusal->empty() && size > 0 && (text[0] == '4' || text[0] == '5')) {
        std::string line(text, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        *refusal = line;
    }
    return 0;
}

bool hostName(const std::string& name)
{
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return name.find_first_not_of("0123456789abcdefABCDEF:.", 1) == name.size() - 1;
    return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
                                std::string::npos;
}

// The name this host greets the server with.
std::string heloName()
{
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) == 0 && hostName(buffer))
        return buffer;
    return "localhost";
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

void sendSmtp(const SmtpSettings& settings, const std::string& envelopeFrom, const std::vector<std::string>& recipients,
              const std::string& data)
{
    if (!hostName(settings.server))
        throw Error(cdoerr::InvalidSendUsing, kSmtpSource, "The mail server \"" + settings.server + "\" is not a host name.");
    if (settings.port < 1 || settings.port > 65535)
        throw Error(cdoerr::InvalidSendUsing, kSmtpSource,
                    "The mail server port " + std::to_string(settings.port) + " is not a port number.");
    static std::once_flag once;
    // curl_global_init runs once per process, before the first easy handle is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw Error(cdoerr::SendFailed, kSmtpSource, "The mail transport could not be set up.");
    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    for (const auto& r : recipients) {
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + r + ">").c_str());
        if (!next)
            throw Error(cdoerr::SendFailed, kSmtpSource, "Out of memory for the recipient list.");
        // curl_slist_append returns the list's head, so ownership moves over without freeing it;
        // on failure rcpt still owns the old list and frees it during the throw.
        rcpt.release();
        rcpt.reset(next);
    }
    const std::string server = settings.server + ":" + std::to_string(settings.port);
    // libcurl sends the path of an SMTP URL as the domain in its greeting, so heloName goes there.
    const std::string url = "smtp://" + server + "/" + heloName();
    const std::string mailFrom = "<" + envelopeFrom + ">";
    // A time-out of 0 or less becomes 30 seconds.
    const long timeout = settings.timeoutSeconds > 0 ? settings.timeoutSeconds : 30;
    Upload upload{&data};
    std::string lastReply;
    char errors[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // A server that stops taking the message in the middle counts as not answering.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    // Verbose mode is what makes libcurl call the debug function that collects the refusal.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, collectRefusal);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &lastReply);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return;
    // The error buffer is more specific than the result code's generic text, so it is used
    // whenever it is filled.
    std::string detail = errors[0] ? errors : curl_easy_strerror(rc);
    std::string reply = lastReply.empty() ? std::string() : " The server's answer: " + lastReply;
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        throw Error(cdoerr::FailedToConnect, kSmtpSource,
                    "The transport failed to connect to the server " + server + " (" + detail + ").");
    case CURLE_OPERATION_TIMEDOUT:
        throw Error(cdoerr::FailedToConnect, kSmtpSource,
                    "The server " + server + " did not answer within " + std::to_string(timeout) + " seconds (" +
                        detail + ")." + reply);
    default:
        break;
    }
    // Sender and recipient refusals are told apart by the start of the error text.
    if (detail.rfind("MAIL failed", 0) == 0)
        throw Error(cdoerr::SenderRejected, kSmtpSource, "The server rejected the sender address " + mailFrom + "." + reply);
    if (detail.rfind("RCPT failed", 0) == 0)
        throw Error(cdoerr::RecipientsRejected, kSmtpSource, "The server rejected one or more recipient addresses." + reply);
    throw Error(cdoerr::SendFailed, kSmtpSource,
                "The message could not be sent to the SMTP server " + server + " (" + detail + ")." + reply);
}

}  // namespace platform::mail
