#include "common/curlapi.h"
#include "common/pagetransfer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <mutex>
#include <string>

namespace trawl::fetch {

namespace {

// The soname of libcurl's ABI since 7.16, which the headers we build with describe.
constexpr const char *LibraryName = "libcurl.so.4";

struct Loaded
{
    CurlApi api{};
    decltype(&curl_global_init) globalInit = nullptr;
    // Set once curl_global_init has been called, even if it failed; failure tells the two apart.
    bool initialised = false;
    std::string failure; // empty when api is usable
};

void initialise(Loaded &loaded)
{
    if (const CURLcode code = loaded.globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        loaded.failure = "curl_global_init failed with code " + std::to_string(int(code));
    loaded.initialised = true;
}

// In this order: at exit the load under way is waited for before what it fills goes.
Loaded library;
std::mutex loadMutex;
std::future<Loaded *> loading;
std::atomic<const CurlApi *> ready{nullptr};

// Function is deduced from the table's member, so the symbol gets the type that the curl headers
// declare for it.
template<typename Function>
bool resolve(void *handle, const char *name, Function &function, std::string &failure)
{
    void *symbol = dlsym(handle, name);
    if (!symbol) {
        failure = std::string(LibraryName) + " has no " + name;
        return false;
    }
    function = reinterpret_cast<Function>(symbol);
    return true;
}

Loaded *load()
{
    void *handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        library.failure = why ? why : LibraryName;
        return &library;
    }
    CurlApi &api = library.api;
    std::string &failure = library.failure;
    const bool complete =
        resolve(handle, "curl_easy_cleanup", api.easy_cleanup, failure) &&
        resolve(handle, "curl_easy_getinfo", api.easy_getinfo, failure) &&
        resolve(handle, "curl_easy_init", api.easy_init, failure) &&
        resolve(handle, "curl_easy_setopt", api.easy_setopt, failure) &&
        resolve(handle, "curl_easy_strerror", api.easy_strerror, failure) &&
        resolve(handle, "curl_free", api.free, failure) &&
        resolve(handle, "curl_multi_add_handle", api.multi_add_handle, failure) &&
        resolve(handle, "curl_multi_assign", api.multi_assign, failure) &&
        resolve(handle, "curl_multi_cleanup", api.multi_cleanup, failure) &&
        resolve(handle, "curl_multi_info_read", api.multi_info_read, failure) &&
        resolve(handle, "curl_multi_init", api.multi_init, failure) &&
        resolve(handle, "curl_multi_remove_handle", api.multi_remove_handle, failure) &&
        resolve(handle, "curl_multi_setopt", api.multi_setopt, failure) &&
        resolve(handle, "curl_multi_socket_action", api.multi_socket_action, failure) &&
        resolve(handle, "curl_slist_append", api.slist_append, failure) &&
        resolve(handle, "curl_slist_free_all", api.slist_free_all, failure) &&
        resolve(handle, "curl_url", api.url, failure) &&
        resolve(handle, "curl_url_cleanup", api.url_cleanup, failure) &&
        resolve(handle, "curl_url_get", api.url_get, failure) &&
        resolve(handle, "curl_url_set", api.url_set, failure) &&
        resolve(handle, "curl_version_info", api.version_info, failure) &&
        resolve(handle, "curl_global_init", library.globalInit, failure);
    // The global set-up (OpenSSL's among it) goes on this thread too where libcurl allows it
    // beside other threads; otherwise the first caller of curlApi() does it.
    if (complete && (api.version_info(CURLVERSION_NOW)->features & CURL_VERSION_THREADSAFE))
        initialise(library);
    return &library;
}

} // namespace

void preloadCurl()
{
    const std::lock_guard lock(loadMutex);
    if (ready.load(std::memory_order_acquire) || loading.valid())
        return;
    // The explicit policy forces a new thread; the default one could defer the load until somebody
    // waits for it.
    loading = std::async(std::launch::async, load);
}

// Only waits: it starts no load, and the future keeps its result for curlApi(), which is where a
// failure gets reported.
void waitForCurlLoad()
{
    const std::lock_guard lock(loadMutex);
    if (loading.valid())
        loading.wait();
}

void loadCurl()
{
    const std::lock_guard lock(loadMutex);
    if (ready.load(std::memory_order_acquire) || loading.valid())
        return;
    // A promise fulfilled at once yields the same kind of future as the background load, so
    // curlApi() handles both alike.
    std::promise<Loaded *> loaded;
    loaded.set_value(load());
    loading = loaded.get_future();
}

const CurlApi &curlApi()
{
    if (const CurlApi *api = ready.load(std::memory_order_acquire))
        return *api;
    const std::lock_guard lock(loadMutex);
    // Another thread may have finished while this one waited for the lock; its get() has emptied
    // the future, and going on would load a second time.
    if (const CurlApi *api = ready.load(std::memory_order_acquire))
        return *api;
    Loaded *loaded = loading.valid() ? loading.get() : load();
    if (loaded->failure.empty() && !loaded->initialised)
        initialise(*loaded);
    if (!loaded->failure.empty()) {
        std::fprintf(stderr, "%s: cannot fetch pages: libcurl is not usable (%s)\n",
                     program_invocation_short_name, loaded->failure.c_str());
        std::exit(70);
    }
    // Pairs with the acquire loads: a thread that sees the pointer also sees the filled table.
    ready.store(&loaded->api, std::memory_order_release);
    return loaded->api;
}

} // namespace trawl::fetch
