#pragma once

// libcurl, loaded when the program runs rather than when it starts. Linked in, libcurl and the
// thirty-odd libraries it pulls in (TLS, Kerberos, LDAP, SSH, RTMP…) are mapped and set up
// before main(), which doubled the start-up of both programs. Loaded on a thread of its own
// once a program knows it will fetch (preloadCurl), it costs nothing on the way to the first
// page.

#include <curl/curl.h>

namespace trawl::fetch {

/// The libcurl functions this program calls.
struct CurlApi
{
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_free) free;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_assign) multi_assign;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_set) url_set;
    decltype(&curl_version_info) version_info;
};

// libcurl, loaded and initialised: waits for a load under way, or loads it now. A program
// without a usable libcurl cannot fetch anything: it ends here with a message and status 70.
const CurlApi &curlApi();

} // namespace trawl::fetch
