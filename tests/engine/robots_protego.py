#!/usr/bin/env python3
"""Answers robots.txt questions with protego, for test_robotstxt to compare against.

Reads {"cases": [{"robots": text, "agent": token, "paths": [path, ...]}, ...]} on stdin and
writes {"answers": [{"allowed": [bool, ...], "delay": seconds or null}, ...]} to stdout.
Exits with 3 when protego cannot be imported, so the test can name the missing package.
"""
import json
import sys

try:
    from protego import Protego
except ImportError as error:
    print(f"protego is missing: {error}", file=sys.stderr)
    sys.exit(3)

SITE = "http://robots.example"


def main():
    request = json.load(sys.stdin)
    answers = []
    for case in request["cases"]:
        parser = Protego.parse(case["robots"])
        agent = case["agent"]
        allowed = [bool(parser.can_fetch(SITE + path, agent)) for path in case["paths"]]
        delay = parser.crawl_delay(agent)
        answers.append({"allowed": allowed, "delay": None if delay is None else float(delay)})
    json.dump({"answers": answers}, sys.stdout)


if __name__ == "__main__":
    main()
