#include "platform/CurlGlobal.h"

#include <curl/curl.h>
#include <mutex>

void ensureCurlInitialised()
{
    static std::once_flag once;
    // The state lives until the process ends: cleaning it up while a download thread might
    // still hold a handle would be worse than leaving it to the operating system.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
