// HttpClient: libcurl easy handle per request.
#include "platform/isapi/tests/HttpClient.h"

#include <curl/curl.h>

#include <stdexcept>

namespace platform::isapi::testing {

namespace {

// Returning size * count tells libcurl that every byte was taken; a smaller value would abort the
// transfer.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<HttpResponse*>(user)->body.append(data, size * count);
    return size * count;
}

// libcurl calls this once per header line, the status line and the blank line included. Lines
// without a colon are skipped, names are lower-cased, and a repeated name keeps its last value.
// Only leading blanks are stripped from a value.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        static_cast<HttpResponse*>(user)->headers[name] = value;
    }
    return size * count;
}

}  // namespace

HttpResponse httpRequest(uint16_t port, const std::string& target, const std::vector<std::string>& headers,
                         const std::string& method)
{
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("curl_easy_init failed");
    std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // keep "/./" and "/../" for the server to see
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // For HEAD, NOBODY stops libcurl from waiting for a body that never comes.
    if (method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    // The whole transfer is limited to 20 seconds.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // "*" turns off proxies for every host, so proxy variables in the environment cannot reroute
    // loopback requests.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    CURLcode rc = curl_easy_perform(curl);
    // The status is read even when the transfer failed, before the handle is freed.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // The header list is freed only after perform, because the handle refers to it until then.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        throw std::runtime_error(std::string("HTTP request failed: ") + curl_easy_strerror(rc) + " for " + url);
    return response;
}

}  // namespace platform::isapi::testing
