#!/usr/bin/env python3
"""Writes the static site that crawl-vs-peers.sh serves, and what a full crawl of it must find.

usage: bench/gen-site.py OUT_DIR [--pages N] [--seed S] [--absolute-percent P]

OUT_DIR/www/             the site; the crawl starts at /index.html
OUT_DIR/truth-pages.txt  "<hops> <path>" of every page within REACH link hops of the start,
                         sorted by path
OUT_DIR/truth-addresses.txt  the addresses written into those pages, one per line, sorted
OUT_DIR/site.txt         "key value" lines: generator version, sizes, counts

The pages are Chinese, in UTF-8 or GBK, 5 to 40 KB each, in nested folders, with 20 to 60
links and 0 to 6 addresses each. Every page lies on a tree of links whose depth in the tree is
its shortest distance from the start page; about 2% of the pages lie deeper than REACH hops, so
that a crawl which goes one level too far shows it. Besides its tree children, a page links
only to pages of its own parent, to pages one level deeper and to pages nearer the start. A
crawler that fetches several pages at once, and keeps the depth at which it first met a page,
thus meets each page at its true depth unless one fetch lags a whole level behind the others.

Links are relative (with "../" and "./"), absolute paths ("/news/page-3.html"; the logo's
"/index.html" on every page) or carry a fragment; "javascript:" and "mailto:" links, which no
crawler follows, come on top. Nothing leads off the site, and there are no query strings,
empty or fragment-only links, images, scripts or style sheets, so that wget, httrack and
mailtrawl all fetch exactly the pages in truth-pages.txt.
"""

import argparse
import os
import posixpath
import random
import shutil
import sys
from collections import deque

# Goes up whenever the same arguments start giving a different site.
VERSION = 1
# Link hops from the start page that a crawl at mailtrawl's depth setting 5 covers.
REACH = 4

SIMPLIFIED = (
    "的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出而要于就下得可你年生自会那"
    "后能对着事其里所去行过家十用发天如然作方成者多日都三小军二无同么经法当起与好看学进种将"
    "还分此心前面又定见只主没公从已知全长头向间问意样气东提开部次等海理常放制立安加变走比设"
    "相表使现物实重手战社界正区美指点业水力外命新北路应期很五先体入程度管政机造最四结员高口"
    "才化原想文电更任系群反内位明合什品接通山门保白直收决求别声今解光少信感平元名受老师特真"
    "话处论治认改太西带记团义候月音育再题字各几思报克色车利性济统数据教科术百深强世条形米把"
    "导研步风队般类做半林组线流持议金被料却查展格式青号历引具器连转断万况周务离影称权领达维"
    "神产动工本民场市销售服联址传真箱网站首页关于新闻心客户招聘留言版城乡建筑环境护交运输农"
    "村医疗卫健康旅游体科技创革开放贸易投资银行证券险价格消费活庭朋友校考试课程培训会议报告"
)
# Traditional characters whose second GBK byte reads as an ASCII letter; written just before
# an address in GBK pages, where a byte-level scan takes that byte for part of the address.
LETTER_TRAIL = "時說裡發無麼與學進種長間設現點業體結員認術條風組議轉萬況離稱領維產繫網關鄉築環護農醫衛貿銀證險價費課"

SECTIONS = ["news", "about", "product", "service", "info", "article", "bbs", "jobs",
            "download", "contact", "xwzx", "gsjj"]
SYLLABLES = ["zhong", "hua", "xin", "tian", "bei", "jing", "shang", "hai", "guang", "dong",
             "nan", "fang", "da", "xue", "ke", "ji", "wang", "lian", "tong", "xun", "cheng",
             "shi", "jiao", "yu", "yi", "yuan", "jin", "rong", "an", "kang", "ming", "de", "li",
             "hong", "hao", "mei", "shan", "shui", "long", "feng", "yun", "hui", "tai", "wan"]
TOP_LEVELS = [".com", ".cn", ".com.cn", ".net", ".org.cn", ".edu.cn", ".net.cn", ".gov.cn"]
LOCAL_PARTS = ["info", "service", "admin", "webmaster", "contact", "hr", "sales", "kefu",
               "support", "zhangwei", "li.na", "wang_fang", "liu-yang", "jobs", "news",
               "market", "editor", "tougao", "office", "zhaopin", "bgs", "Chen.Ming", "HR.Dept"]


class Page:
    __slots__ = ("id", "level", "parent", "folder", "path", "children", "encoding",
                 "declared", "links", "addresses")

    def __init__(self, pid, level, parent, folder, name):
        self.id = pid
        self.level = level
        self.parent = parent
        self.folder = folder  # "" for the root, else "a/b"
        self.path = "/" + (folder + "/" if folder else "") + name
        self.children = []
        self.encoding = "utf-8"
        self.declared = True
        self.links = []  # target page ids, in page order
        self.addresses = []


def level_sizes(total):
    """Pages per level: 1, then growing towards REACH, plus the few beyond it."""
    n1 = max(2, round(total * 0.006))
    n2 = max(n1 * 2, round(total * 0.06))
    n3 = max(n2 * 2, round(total * 0.3))
    deep = max(2, round(total * 0.02))
    n4 = total - 1 - n1 - n2 - n3 - deep
    if n4 < n3:
        raise SystemExit("gen-site: --pages is too small for a site of this shape (try 100+)")
    return [1, n1, n2, n3, n4, deep - deep // 5, deep // 5]


def build_tree(rng, total):
    sizes = level_sizes(total)
    pages = [Page(0, 0, None, "", "index.html")]
    levels = [[0]]
    # The folders that children of a folder's pages go into, chosen once per folder.
    subfolders = {}
    for level in range(1, len(sizes)):
        parents = levels[level - 1]
        order = parents[:]
        rng.shuffle(order)
        ids = []
        for i in range(sizes[level]):
            # Every parent first gets one child, as long as there are children to give.
            parent = pages[order[i]] if i < len(order) else pages[rng.choice(parents)]
            pid = len(pages)
            if level == 1:
                folder = SECTIONS[i % len(SECTIONS)]
            elif level >= 4 and rng.random() < 0.6:
                folder = parent.folder
            else:
                # Pages of one folder share a few subfolders, as a site's years and months do.
                if parent.folder not in subfolders:
                    subfolders[parent.folder] = rng.sample(folder_names(level),
                                                           rng.randint(2, 4))
                folder = parent.folder + "/" + rng.choice(subfolders[parent.folder])
            page = Page(pid, level, parent.id, folder, "page-%d.html" % pid)
            parent.children.append(pid)
            pages.append(page)
            ids.append(pid)
        levels.append(ids)
    return pages, levels


def folder_names(level):
    if level == 2:
        return [str(y) for y in range(2012, 2025)]
    if level == 3:
        return ["%02d" % m for m in range(1, 13)]
    if level == 4:
        return ["%02d" % d for d in range(1, 29)]
    return ["more", "old", "list", "archive"]


def choose_links(rng, pages, levels):
    by_level = levels
    level1 = by_level[1]
    for page in pages:
        k = page.level
        links = []
        # Section bar: the first page of each section (level 1).
        links += level1[:len(SECTIONS)]
        # Breadcrumb: every ancestor but the root, which the logo and "home" link reach.
        up = []
        node = page
        while node.parent is not None:
            node = pages[node.parent]
            up.append(node.id)
        links += list(reversed(up))
        links += page.children
        want = rng.randint(20, 60) - 2  # the logo and "home" links come on top
        siblings = pages[page.parent].children if page.parent is not None else [0]
        nearer = [pid for lvl in by_level[:k] for pid in lvl] if k else [0]
        deeper = by_level[k + 1] if k + 1 <= REACH else []
        while len(links) < want:
            r = rng.random()
            if k > REACH:
                links.append(rng.randrange(len(pages)))
            elif r < 0.35 and deeper:
                links.append(rng.choice(deeper))
            elif r < 0.65 and len(siblings) > 1:
                links.append(rng.choice(siblings))
            else:
                links.append(rng.choice(nearer))
        rng.shuffle(links)
        page.links = links


def shortest_hops(pages):
    hops = [None] * len(pages)
    hops[0] = 0
    queue = deque([0])
    while queue:
        pid = queue.popleft()
        for target in pages[pid].links + [0]:
            if hops[target] is None:
                hops[target] = hops[pid] + 1
                queue.append(target)
    return hops


class Writer:
    """Turns one page into HTML in its encoding."""

    def __init__(self, rng, absolute):
        self.rng = rng
        self.absolute = absolute  # share of links written as absolute paths
        self.links = 0  # href attributes to pages written so far
        self.domains = []
        for _ in range(300):
            self.domains.append("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 3)))
                                + rng.choice(TOP_LEVELS))
        self.shared = [self.new_address() for _ in range(24)]

    def new_address(self):
        rng = self.rng
        if rng.random() < 0.6:
            local = rng.choice(LOCAL_PARTS)
        else:
            local = rng.choice(SYLLABLES) + rng.choice(SYLLABLES)
        if rng.random() < 0.3:
            local += str(rng.randrange(2000))
        return local + "@" + rng.choice(self.domains)

    def address(self):
        # Some addresses recur across the site, as a site's contact addresses do.
        if self.rng.random() < 0.15:
            return self.rng.choice(self.shared)
        return self.new_address()

    def hanzi(self, n):
        # Skewed towards the front of the list, as real character frequencies are.
        rng = self.rng
        m = len(SIMPLIFIED)
        return "".join(SIMPLIFIED[int(m * rng.random() * rng.random())] for _ in range(n))

    def sentence(self):
        rng = self.rng
        parts = []
        left = rng.randint(8, 40)
        while left > 0:
            run = min(left, rng.randint(4, 15))
            parts.append(self.hanzi(run))
            left -= run
            if rng.random() < 0.08:
                parts.append(rng.choice(["2023", "GDP", "5G", "App", "No.1", "10%", "3.5"]))
            if left > 0:
                parts.append("，" if rng.random() < 0.8 else "、")
        parts.append(rng.choice("。。。。。！？"))
        return "".join(parts)

    def href(self, page, target):
        """The link from page to target, written as sites write them."""
        rng = self.rng
        r = rng.random()
        if r < self.absolute:
            href = target.path
        else:
            href = posixpath.relpath(target.path, "/" + page.folder)
            if r < self.absolute + 0.05 and not href.startswith("../"):
                href = "./" + href
        if rng.random() < 0.05:
            href += "#" + rng.choice(["comments", "top", "p2"])
        return href

    def anchor(self, page, target, text):
        self.links += 1
        href = self.href(page, target)
        r = self.rng.random()
        if r < 0.70:
            return '<a href="%s" title="%s">%s</a>' % (href, self.hanzi(4), text)
        if r < 0.80:
            return "<a href='%s'>%s</a>" % (href, text)
        if r < 0.90:
            return '<A HREF="%s" target="_blank">%s</A>' % (href, text)
        if r < 0.95:
            return "<a href=%s>%s</a>" % (href, text)
        return "<a class=more href=%s target=_blank>%s</a>" % (href, text)

    def mention(self, address, gbk):
        """One address in one of the shapes pages write them in."""
        rng = self.rng
        r = rng.random()
        if r < 0.15:
            return '<a href="mailto:%s">%s</a>' % (address, address)
        if r < 0.25:
            return '<a href="mailto:%s?subject=%s">%s</a>' % (address, self.hanzi(2),
                                                                 self.hanzi(4))
        if r < 0.40:
            # At the end of a sentence, before an ASCII full stop.
            return "%s： %s. " % (self.hanzi(rng.randint(3, 8)), address)
        if r < 0.60:
            # Right against Chinese text on both sides.
            before = rng.choice(LETTER_TRAIL) if gbk and rng.random() < 0.6 else self.hanzi(1)
            return self.hanzi(3) + before + address + self.hanzi(2)
        if r < 0.75:
            return "%s：%s%s" % (self.hanzi(2), address, rng.choice("。，"))
        if r < 0.85:
            return "（%s）" % address
        if r < 0.93:
            return "<td>E-mail: %s</td>" % address
        return "Email:%s<br />" % address


def render(writer, pages, page):
    rng = writer.rng
    gbk = page.encoding == "gbk"
    enc = "gbk" if gbk else "utf-8"
    root = pages[0]

    head = ["<!DOCTYPE html>\n<html>\n<head>\n"]
    if page.declared:
        name = rng.choice(["gbk", "gb2312", "GBK"]) if gbk else rng.choice(["utf-8", "UTF-8"])
        if rng.random() < 0.5:
            head.append('<meta http-equiv="Content-Type" content="text/html; charset=%s" />\n'
                        % name)
        else:
            head.append('<meta charset="%s">\n' % name)
    head.append("<title>%s - %s</title>\n" % (writer.hanzi(rng.randint(6, 14)), writer.hanzi(4)))
    head.append('<meta name="keywords" content="%s，%s" />\n' % (writer.hanzi(4), writer.hanzi(4)))
    head.append('<style type="text/css">\nbody{margin:0;font:12px/1.5 Tahoma,Arial}\n'
                ".nav li{float:left;padding:0 8px}\n"
                "@media screen and (max-width: 768px) { .nav li{float:none} }\n</style>\n"
                "</head>\n<body>\n")

    writer.links += 2
    nav = ['<div id="header"><div class="logo"><a href="/index.html">%s</a></div>\n'
           '<ul class="nav">\n<li><a href="%s">首页</a></li>\n'
           % (writer.hanzi(4), posixpath.relpath(root.path, "/" + page.folder))]

    links = page.links
    # The first links go to the section bar, the next into the text, the rest to a list.
    in_nav = min(len(links), rng.randint(6, 12))
    in_text = (len(links) - in_nav) // 2
    for pid in links[:in_nav]:
        nav.append("<li>%s</li>\n" % writer.anchor(page, pages[pid], writer.hanzi(4)))
    nav.append("</ul></div>\n")

    items = [("l", pid) for pid in links[in_nav:in_nav + in_text]]
    items += [("a", a) for a in page.addresses]
    rng.shuffle(items)

    related = ['</div>\n<div class="related"><h3>%s</h3><ul>\n' % writer.hanzi(4)]
    for pid in links[in_nav + in_text:]:
        related.append("<li>%s</li>\n" % writer.anchor(page, pages[pid],
                                                     writer.hanzi(rng.randint(6, 16))))
    related.append("</ul></div>\n")
    footer = ('<div id="footer"><p><a href="javascript:void(0);" onclick="addFav();">%s</a> | '
              "%s：010-%d ICP%s%d</p></div>\n</body>\n</html>\n"
              % (writer.hanzi(4), writer.hanzi(4), rng.randrange(60000000, 90000000),
                 writer.hanzi(1), rng.randrange(10**7)))

    main = ['<div id="main">\n<h1>%s</h1>\n<div class="content">\n' % writer.hanzi(
        rng.randint(8, 20))]
    rendered = []
    for kind, value in items:
        if kind == "l":
            rendered.append(writer.anchor(page, pages[value], writer.hanzi(rng.randint(2, 6))))
        else:
            rendered.append(writer.mention(value, gbk))

    fixed = sum(len(s.encode(enc)) for s in head + nav + related + main + rendered)
    fixed += len(footer.encode(enc)) + 16
    target = rng.randint(5 * 1024 + 256, 40 * 1024 - 768)
    # Sentences to spend on the text; items go in between them at random places.
    body = []
    size = fixed
    slots = []
    while size < target:
        paragraph = ["<p>"]
        for _ in range(rng.randint(2, 7)):
            s = writer.sentence()
            paragraph.append(s)
            size += len(s.encode(enc))
            slots.append((len(body), len(paragraph)))
        paragraph.append("</p>\n")
        size += 8
        body.append(paragraph)
        if len(body) > 10000:
            break
    if slots:
        places = sorted(rng.randrange(len(slots)) for _ in rendered)
        for place, text in reversed(list(zip(places, rendered))):
            b, i = slots[place]
            body[b].insert(i, text)
        rendered = []
    text = "".join(head + nav + main + ["".join(p) for p in body] + rendered + related)
    return (text + footer).encode(enc)


def main():
    parser = argparse.ArgumentParser(description="Write the crawl benchmark's site.")
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=5000)
    parser.add_argument("--seed", type=int, default=20240611)
    parser.add_argument("--absolute-percent", type=int, default=15,
                        help="share of links written as absolute paths (default 15)")
    parser.add_argument("--version", action="version", version=str(VERSION))
    args = parser.parse_args()
    if args.pages < 100:
        raise SystemExit("gen-site: --pages must be 100 or more")
    if not 0 <= args.absolute_percent <= 100:
        raise SystemExit("gen-site: --absolute-percent must lie between 0 and 100")

    rng = random.Random(args.seed)
    pages, levels = build_tree(rng, args.pages)
    choose_links(rng, pages, levels)
    hops = shortest_hops(pages)
    for page in pages:
        if page.level <= REACH and hops[page.id] != page.level:
            raise SystemExit("gen-site: page %s lies %s hops from the start, not %d"
                             % (page.path, hops[page.id], page.level))
        if page.level > REACH and (hops[page.id] is None or hops[page.id] <= REACH):
            raise SystemExit("gen-site: deep page %s lies within reach" % page.path)

    writer = Writer(rng, args.absolute_percent / 100)
    for page in pages:
        page.encoding = "gbk" if rng.random() < 0.4 else "utf-8"
        page.declared = page.encoding == "utf-8" or rng.random() < 0.9
        page.addresses = [writer.address() for _ in range(rng.randint(0, 6))]

    www = os.path.join(args.out, "www")
    if os.path.exists(www):
        shutil.rmtree(www)
    os.makedirs(www)
    total_bytes = 0
    smallest, largest = None, 0
    folders = set()
    for page in pages:
        data = render(writer, pages, page)
        if not 5 * 1024 <= len(data) <= 40 * 1024:
            raise SystemExit("gen-site: %s came out at %d bytes" % (page.path, len(data)))
        target = os.path.join(www, page.path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        folders.add(page.folder)
        with open(target, "wb") as f:
            f.write(data)
        total_bytes += len(data)
        smallest = len(data) if smallest is None else min(smallest, len(data))
        largest = max(largest, len(data))

    reached = [p for p in pages if p.level <= REACH]
    addresses = sorted({a for p in reached for a in p.addresses})
    everywhere = {a for p in pages for a in p.addresses}
    with open(os.path.join(args.out, "truth-pages.txt"), "w") as f:
        for page in sorted(reached, key=lambda p: p.path):
            f.write("%d %s\n" % (page.level, page.path))
    with open(os.path.join(args.out, "truth-addresses.txt"), "w") as f:
        f.writelines(a + "\n" for a in addresses)
    # Addresses written next to a GBK character whose second byte reads as a letter.
    facts = [
        ("generator", VERSION),
        ("pages", len(pages)),
        ("seed", args.seed),
        ("absolute_percent", args.absolute_percent),
        ("reach", REACH),
        ("bytes", total_bytes),
        ("smallest_page", smallest),
        ("largest_page", largest),
        ("folders", len(folders)),
        ("utf8_pages", sum(p.encoding == "utf-8" for p in pages)),
        ("gbk_pages", sum(p.encoding == "gbk" for p in pages)),
        ("undeclared_pages", sum(not p.declared for p in pages)),
        ("links", writer.links),
    ]
    facts += [("level_%d" % i, len(lvl)) for i, lvl in enumerate(levels)]
    facts += [
        ("pages_within_reach", len(reached)),
        ("addresses_within_reach", len(addresses)),
        ("addresses_beyond_reach_only", len(everywhere - set(addresses))),
    ]
    with open(os.path.join(args.out, "site.txt"), "w") as f:
        f.writelines("%s %s\n" % fact for fact in facts)
    for key, value in facts:
        print("%s %s" % (key, value))


if __name__ == "__main__":
    sys.exit(main())
