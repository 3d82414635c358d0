#pragma once

#include "engine/core/Backends.h"
#include "engine/http/Http.h"

namespace Engine {

// The HTTP clients by name: "memory" (canned answers, no network; the default) and "curl" (real
// servers, what NetworkHttpClient is). Each lives in its own folder beside this file.
const Backends<HttpClient>& HttpBackends();

}  // namespace Engine
