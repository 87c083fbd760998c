#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trawl::test {

/// A small web site on 127.0.0.1 for crawl tests: pages by path, hit counts, and pages that
/// answer slowly. Started on an OS-chosen port by the constructor, stopped by the destructor.
class TestSite
{
public:
    struct Page
    {
        std::string body;
        int status = 200;
        std::string contentType = "text/html";
        std::string redirectTo; // answer 302 with this Location
        int delayMs = 0;        // answer only after this long (cut short when the site stops)
        std::string after;      // answer only once this path was asked for (or the site stops)
        std::vector<std::pair<std::string, std::string>> headers; // sent besides the usual

        static Page withStatus(std::string body, int status)
        {
            Page page;
            page.body = std::move(body);
            page.status = status;
            return page;
        }
        static Page redirect(std::string to)
        {
            Page page;
            page.redirectTo = std::move(to);
            return page;
        }
        static Page withHeader(int status, std::string name, std::string value)
        {
            Page page;
            page.body = "wait";
            page.status = status;
            page.headers.emplace_back(std::move(name), std::move(value));
            return page;
        }
        static Page slow(std::string body, int delayMs)
        {
            Page page;
            page.body = std::move(body);
            page.delayMs = delayMs;
            return page;
        }
        // Orders answers without a clock: this one waits for another page's request.
        static Page answeredAfter(std::string body, std::string path)
        {
            Page page;
            page.body = std::move(body);
            page.after = std::move(path);
            return page;
        }
    };

    TestSite() : TestSite(std::make_unique<httplib::Server>()) {}

    explicit TestSite(std::unique_ptr<httplib::Server> server) : m_server(std::move(server))
    {
        m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            serve(request, response);
        });
        // A connection kept open for the next request holds up the stop until it times out.
        m_server->set_keep_alive_timeout(1);
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() before the accept loop runs would be lost, and the join would hang.
        for (int i = 0; i < 500 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    ~TestSite()
    {
        m_stopping = true;
        m_server->stop();
        m_thread.join();
    }

    TestSite(const TestSite &) = delete;
    TestSite &operator=(const TestSite &) = delete;

    int port() const { return m_port; }
    std::string origin(const char *scheme = "http") const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
    }

    void add(const std::string &path, Page page)
    {
        std::lock_guard lock(m_mutex);
        m_pages[path] = std::move(page);
    }
    void add(const std::string &path, const std::string &body)
    {
        add(path, Page::withStatus(body, 200));
    }

    // Answers for one exact request target (path and query as they came in), given in turn;
    // the last one repeats. They go before the pages by path.
    void addTarget(const std::string &target, std::vector<Page> answers)
    {
        std::lock_guard lock(m_mutex);
        m_targetPages[target] = std::move(answers);
    }
    void addTarget(const std::string &target, Page page)
    {
        addTarget(target, std::vector<Page>{std::move(page)});
    }
    void addTarget(const std::string &target, const std::string &body)
    {
        addTarget(target, Page::withStatus(body, 200));
    }

    // The raw targets of all requests, in the order they came in.
    std::vector<std::string> targets() const
    {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

    int hits(const std::string &path) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_hits.find(path);
        return it == m_hits.end() ? 0 : it->second;
    }
    int totalHits() const
    {
        std::lock_guard lock(m_mutex);
        int total = 0;
        for (const auto &[path, count] : m_hits)
            total += count;
        return total;
    }

    // The value of a request header field of every request, in the order they came in ("" for
    // a request without it).
    std::vector<std::string> requestHeaders(const std::string &name) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> values;
        for (const httplib::Headers &headers : m_requestHeaders) {
            const auto it = headers.find(name);
            values.push_back(it == headers.end() ? std::string() : it->second);
        }
        return values;
    }

    // The most requests it was answering at one time.
    int peakInFlight() const { return m_peak; }

private:
    void serve(const httplib::Request &request, httplib::Response &response)
    {
        const int inFlight = ++m_inFlight;
        for (int peak = m_peak; inFlight > peak && !m_peak.compare_exchange_weak(peak, inFlight);)
            ;
        struct Leave
        {
            std::atomic<int> &count;
            ~Leave() { --count; }
        } leave{m_inFlight};
        Page page;
        {
            std::lock_guard lock(m_mutex);
            ++m_hits[request.path];
            m_targets.push_back(request.target);
            m_requestHeaders.push_back(request.headers);
            const auto answers = m_targetPages.find(request.target);
            const auto it = m_pages.find(request.path);
            if (answers != m_targetPages.end() && !answers->second.empty()) {
                const auto asked = std::count(m_targets.begin(), m_targets.end(), request.target);
                page = answers->second.at(std::min(size_t(asked), answers->second.size()) - 1);
            } else if (it == m_pages.end()) {
                response.status = 404;
                response.set_content("not here", "text/plain");
                return;
            } else {
                page = it->second;
            }
        }
        for (int waited = 0; waited < page.delayMs && !m_stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!page.after.empty() && hits(page.after) == 0 && !m_stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!page.redirectTo.empty()) {
            response.set_redirect(page.redirectTo);
            return;
        }
        response.status = page.status;
        for (const auto &[name, value] : page.headers)
            response.set_header(name, value);
        response.set_content(page.body, page.contentType.c_str());
    }

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_peak{0};
    mutable std::mutex m_mutex;
    std::map<std::string, Page> m_pages;
    std::map<std::string, int> m_hits;
    std::map<std::string, std::vector<Page>> m_targetPages;
    std::vector<std::string> m_targets;
    std::vector<httplib::Headers> m_requestHeaders;
};

} // namespace trawl::test
