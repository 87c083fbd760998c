#!/usr/bin/env python3
"""A slow web on 127.0.0.1 for crawl benchmarks: several sites, each on a port of its own, every
answer held back by a fixed delay (asyncio.sleep, so the other connections go on meanwhile).

Each site has --pages pages; each page holds a few addresses (nameN@siteK.example.org) and
links to pages of its own site and of other sites, chosen from a fixed seed, so that a crawl of
depth 5 from the first site's start page reaches most of the web. HTTP/1.1 with keep-alive;
GET and HEAD. /robots.txt answers 404, or with --robots-allow "User-agent: *\\nAllow: /".

It counts, per site, the requests in flight (read, not yet answered) and their peak, and the
requests served. GET /__stats on any site answers them as JSON; at exit (SIGTERM or SIGINT)
they are written to --stats FILE. The ports are written to --ports-file once every site
listens, one a line, the first site first.

usage: latency_server.py [--sites 8] [--pages 100] [--delay-ms 100] [--robots-allow]
                         [--ports-file FILE] [--stats FILE] [--seed N]
"""

import argparse
import asyncio
import json
import os
import random
import signal
import sys

MAX_HEADER_BYTES = 64 * 1024
IDLE_CLOSE_SECONDS = 30


class Web:
    """The generated pages of every site and the counters of what was asked of them."""

    def __init__(self, sites, pages, seed):
        self.sites = sites
        self.pages = pages
        self.ports = [0] * sites
        self.in_flight = [0] * sites
        self.peak_in_flight = [0] * sites
        self.served = [0] * sites
        self.page_hits = [set() for _ in range(sites)]
        rng = random.Random(seed)
        # Links are fixed before the ports are known: (site, page) pairs, written out per request.
        self.links = []
        for site in range(sites):
            per_site = []
            for page in range(pages):
                own = [(site, rng.randrange(pages)) for _ in range(5)]
                others = [(rng.randrange(sites), rng.randrange(pages)) for _ in range(3)]
                per_site.append(own + others)
            self.links.append(per_site)

    @staticmethod
    def path_of(page):
        return "/" if page == 0 else f"/p{page}.html"

    def page_of(self, path):
        if path in ("/", "/index.html"):
            return 0
        if path.startswith("/p") and path.endswith(".html"):
            number = path[2:-5]
            if number.isdigit() and 0 < int(number) < self.pages:
                return int(number)
        return None

    def body(self, site, page):
        parts = [
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\">",
            f"<title>Site {site} page {page}</title></head><body>",
        ]
        for k in range(3):
            name = f"name{page * 3 + k}"
            parts.append(f"<p>Ask {name}@site{site}.example.org about item {k}.</p>")
        for to_site, to_page in self.links[site][page]:
            href = f"http://127.0.0.1:{self.ports[to_site]}{self.path_of(to_page)}"
            parts.append(f"<a href=\"{href}\">site {to_site} page {to_page}</a>")
        parts.append("</body></html>\n")
        return "\n".join(parts).encode()

    def stats(self):
        return {
            "sites": self.sites,
            "ports": self.ports,
            "served": self.served,
            "total_served": sum(self.served),
            "distinct_pages_served": sum(len(hits) for hits in self.page_hits),
            "peak_in_flight": self.peak_in_flight,
            "max_peak_in_flight": max(self.peak_in_flight),
        }


def response(status, reason, body, content_type, keep_alive, head=False):
    lines = [
        f"HTTP/1.1 {status} {reason}",
        f"Content-Type: {content_type}",
        f"Content-Length: {len(body)}",
        "Connection: " + ("keep-alive" if keep_alive else "close"),
        "",
        "",
    ]
    return "\r\n".join(lines).encode() + (b"" if head else body)


async def serve_connection(web, site, args, reader, writer):
    try:
        while True:
            try:
                head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), IDLE_CLOSE_SECONDS)
            except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError):
                return
            except asyncio.LimitOverrunError:
                return
            if len(head) > MAX_HEADER_BYTES:
                return
            lines = head.decode("latin-1").split("\r\n")
            request = lines[0].split(" ")
            if len(request) != 3:
                return
            method, target, version = request
            headers = {}
            for line in lines[1:]:
                if ":" in line:
                    name, value = line.split(":", 1)
                    headers[name.strip().lower()] = value.strip().lower()
            keep_alive = version == "HTTP/1.1" and headers.get("connection") != "close"
            path = target.split("?", 1)[0].split("#", 1)[0]

            web.in_flight[site] += 1
            web.peak_in_flight[site] = max(web.peak_in_flight[site], web.in_flight[site])
            try:
                if path == "/__stats":
                    answer = response(200, "OK", json.dumps(web.stats()).encode(),
                                      "application/json", keep_alive)
                else:
                    await asyncio.sleep(args.delay_ms / 1000)
                    web.served[site] += 1
                    answer = answer_for(web, site, args, method, path, keep_alive)
            finally:
                web.in_flight[site] -= 1
            writer.write(answer)
            await writer.drain()
            if not keep_alive:
                return
    except ConnectionError:
        pass
    finally:
        writer.close()


def answer_for(web, site, args, method, path, keep_alive):
    head = method == "HEAD"
    if method not in ("GET", "HEAD"):
        return response(405, "Method Not Allowed", b"", "text/plain", keep_alive)
    if path == "/robots.txt":
        if args.robots_allow:
            return response(200, "OK", b"User-agent: *\nAllow: /\n", "text/plain", keep_alive,
                            head)
        return response(404, "Not Found", b"no robots.txt\n", "text/plain", keep_alive, head)
    page = web.page_of(path)
    if page is None:
        return response(404, "Not Found", b"no such page\n", "text/plain", keep_alive, head)
    web.page_hits[site].add(page)
    return response(200, "OK", web.body(site, page), "text/html; charset=utf-8", keep_alive,
                    head)


async def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sites", type=int, default=8)
    parser.add_argument("--pages", type=int, default=100, help="pages per site")
    parser.add_argument("--delay-ms", type=int, default=100)
    parser.add_argument("--robots-allow", action="store_true")
    parser.add_argument("--ports-file")
    parser.add_argument("--stats")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.sites < 1 or args.pages < 1 or args.delay_ms < 0:
        parser.error("--sites and --pages must be positive, --delay-ms not negative")

    web = Web(args.sites, args.pages, args.seed)
    servers = []
    for site in range(args.sites):
        server = await asyncio.start_server(
            lambda r, w, site=site: serve_connection(web, site, args, r, w),
            host="127.0.0.1", port=0, backlog=256)
        web.ports[site] = server.sockets[0].getsockname()[1]
        servers.append(server)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    if args.ports_file:
        with open(args.ports_file + ".part", "w") as out:
            out.write("".join(f"{port}\n" for port in web.ports))
        # Renamed into place, so a reader never sees half the list.
        os.replace(args.ports_file + ".part", args.ports_file)
    await stop.wait()
    for server in servers:
        server.close()
    if args.stats:
        with open(args.stats, "w") as out:
            json.dump(web.stats(), out, indent=1)
            out.write("\n")


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(130)
