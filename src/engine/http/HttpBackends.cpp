/*
 * Builds the table of HTTP clients and the process-wide curl client taken from it; both are
 * function-local statics, created on first use and only once even when threads race.
 */
#include "engine/http/HttpBackends.h"

#include "engine/http/curl/CurlHttpClient.h"
#include "engine/http/memory/MemoryHttpClient.h"

namespace Engine {

const Backends<HttpClient>& HttpBackends() {
    static const Backends<HttpClient> backends = [] {
        Backends<HttpClient> b("http", "memory");
        b.Register<MemoryHttpClient>("memory");
        b.Register<CurlHttpClient>("curl");
        return b;
    }();
    return backends;
}

std::shared_ptr<HttpClient> NetworkHttpClient() {
    static const std::shared_ptr<HttpClient> client = HttpBackends().Create("curl");
    return client;
}

}  // namespace Engine
