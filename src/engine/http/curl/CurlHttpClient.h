#pragma once

#include <memory>
#include <string>

#include "engine/http/Http.h"

namespace Engine {

// Real servers through libcurl: byte ranges, the connect, response, stall and overall time limits,
// and the standard certificate checks.
class CurlHttpClient final : public HttpClient {
public:
    std::unique_ptr<HttpStream> Open(const std::string& url, const HttpOptions& options) override;
};

}  // namespace Engine
