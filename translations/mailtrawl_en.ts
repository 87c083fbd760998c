<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Cli</name>
    <message>
        <source>没有文件名</source>
        <translation>no file name</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>文件夹 %1 不存在</source>
        <translation>the folder %1 does not exist</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>多余的参数 %1</source>
        <translation>unexpected argument %1</translation>
    </message>
    <message>
        <source>没有要做的事；请看 mailtrawl --help</source>
        <translation>nothing to do; see mailtrawl --help</translation>
    </message>
    <message>
        <source>网址 %1  已访问 %2  待访问 %3  地址 %4  重复 %5  过滤 %6  %7</source>
        <translation>URLs %1  visited %2  pending %3  addresses %4  duplicates %5  rejected %6  %7</translation>
    </message>
    <message>
        <source>--depth 必须是 1 到 9 之间的数</source>
        <translation>--depth must be a number from 1 to 9</translation>
    </message>
    <message>
        <source>--extra-ca：%1</source>
        <translation>--extra-ca: %1</translation>
    </message>
    <message>
        <source>--timeout 必须是 10 到 50 之间的秒数</source>
        <translation>--timeout must be a number of seconds from 10 to 50</translation>
    </message>
    <message>
        <source>未知的 --language %1；可选：%2</source>
        <translation>unknown --language %1; one of: %2</translation>
    </message>
    <message>
        <source>未知的 --country %1；可选：%2</source>
        <translation>unknown --country %1; one of: %2</translation>
    </message>
    <message>
        <source>%1；结果已改存到 %2</source>
        <translation>%1; the results were saved to %2 instead</translation>
    </message>
    <message>
        <source>%1；也无法存到用户数据文件夹（%2）</source>
        <translation>%1; nor could they be saved in the user&apos;s data folder (%2)</translation>
    </message>
    <message>
        <source>无法写入 --%1 %2：%3</source>
        <translation>cannot write --%1 %2: %3</translation>
    </message>
    <message>
        <source>“%1”不是网址：起始网址要以 http:// 或 https:// 开头，例如 https://example.org/</source>
        <translation>&quot;%1&quot; is not a web address: the start URL must begin with http:// or https://, as in https://example.org/</translation>
    </message>
    <message>
        <source>--keyword 需要一个关键字</source>
        <translation>--keyword needs a word to search for</translation>
    </message>
    <message>
        <source>%1 已访问网址 %2，待访问 %3，地址 %4，重复 %5，过滤 %6，用时 %7</source>
        <translation>%1 %2 URLs visited, %3 pending, %4 addresses, %5 duplicates, %6 rejected, %7</translation>
    </message>
    <message>
        <source>已停止。</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>失败的网页：超时 %1，拒绝或无法到达 %2，TLS %3，HTTP 4xx %4，HTTP 5xx %5，其他 %6</source>
        <translation>Failed pages: %1 timed out, %2 refused or unreachable, %3 TLS, %4 HTTP 4xx, %5 HTTP 5xx, %6 other</translation>
    </message>
    <message>
        <source>；请先关闭它的窗口</source>
        <translation>; close its window first</translation>
    </message>
    <message>
        <source>保存的搜索（%1）中有 %2 个地址、%3 个待访问网址和 %4 个已访问网址：用 --continue 继续它，或者加上 --replace 开始新的搜索来替换它</source>
        <translation>the saved search (%1) holds %2 addresses, %3 pending and %4 visited URLs: go on with it with --continue, or give --replace to start a new search in its place</translation>
    </message>
    <message>
        <source>保存的搜索没有可以继续的内容</source>
        <translation>the saved search has nothing left to continue</translation>
    </message>
    <message>
        <source>无法启动获取服务程序 pagepull；起始网页和搜索结果页将是空的</source>
        <translation>cannot start the fetch server pagepull; start pages and result pages will come back empty</translation>
    </message>
    <message>
        <source>正在停止；再按一次 Ctrl-C 立即退出</source>
        <translation>stopping; press Ctrl-C again to quit at once</translation>
    </message>
    <message>
        <source>%1 保持不变</source>
        <translation>%1 is left as it was</translation>
    </message>
    <message>
        <source>已停止：还有 %1 个网址待访问。</source>
        <translation>stopped: %1 URLs were still pending.</translation>
    </message>
    <message>
        <source>状态文件没有写成，它们不在其中。</source>
        <translation> The state file could not be written, so it does not hold them.</translation>
    </message>
    <message>
        <source>它们保存在状态文件中，用 mailtrawl --continue 继续。</source>
        <translation> The state file keeps them; go on with mailtrawl --continue.</translation>
    </message>
    <message>
        <source>用 --state 运行可以保留它们，以后用 --continue 继续。</source>
        <translation> Run with --state to keep them for --continue.</translation>
    </message>
    <message>
        <source>找不到文件 %1</source>
        <translation>no such file: %1</translation>
    </message>
    <message>
        <source>导入了 %1 个网址（重复 %2 个，不是网址的行 %3 个）</source>
        <translation>imported %1 URLs (%2 duplicates, %3 lines that are no URL)</translation>
    </message>
    <message>
        <source>；用 mailtrawl --continue 开始搜索</source>
        <translation>; crawl them with mailtrawl --continue</translation>
    </message>
    <message>
        <source>--searx 需要 http:// 或 https:// 开头的服务网址，例如 https://searx.example.org/</source>
        <translation>--searx needs the service&apos;s URL, beginning with http:// or https://, as in https://searx.example.org/</translation>
    </message>
    <message>
        <source>--searx-only 需要一个元搜索服务（--searx URL）</source>
        <translation>--searx-only needs a meta-search service (--searx URL)</translation>
    </message>
    <message>
        <source>--scan 至少需要一个文件（- 表示标准输入）</source>
        <translation>--scan needs at least one file (- for standard input)</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>地址 %1，重复 %2，过滤 %3</source>
        <translation>addresses %1, duplicates %2, rejected %3</translation>
    </message>
    <message>
        <source>已停止：%1 没有写入</source>
        <translation>stopped: %1 was not written</translation>
    </message>
    <message>
        <source>--save-every 必须是 1 到 86400 之间的秒数</source>
        <translation>--save-every takes a number of seconds from 1 to 86400</translation>
    </message>
    <message>
        <source>--save-every 需要 --state 或 --continue</source>
        <translation>--save-every needs --state or --continue</translation>
    </message>
    <message>
        <source>--slots 必须是 1 到 64 之间的数</source>
        <translation>--slots must be a number from 1 to 64</translation>
    </message>
    <message>
        <source>--per-site 必须是 1 到 64 之间的数</source>
        <translation>--per-site must be a number from 1 to 64</translation>
    </message>
    <message>
        <source>--format 只能是 text、csv 或 jsonl</source>
        <translation>--format takes text, csv or jsonl</translation>
    </message>
    <message>
        <source>只能选择 --scan、--crawl、--keyword、--continue、--import、--save、--export、--history 和 --forget-history 中的一个</source>
        <translation>choose one of --scan, --crawl, --keyword, --continue, --import, --save, --export, --history and --forget-history</translation>
    </message>
    <message>
        <source>搜索历史已删除</source>
        <translation>the search history is deleted</translation>
    </message>
    <message>
        <source>--since 需要 YYYY-MM-DD 格式的日期</source>
        <translation>--since takes a date as YYYY-MM-DD</translation>
    </message>
    <message>
        <source>无法从 --brave-key-file %1 读取密钥：%2</source>
        <translation>cannot read a key from --brave-key-file %1: %2</translation>
    </message>
    <message>
        <source>警告：其他用户可以读取 --brave-key-file %1；请用 chmod 600 保护它</source>
        <translation>warning: other users can read --brave-key-file %1; protect it with chmod 600</translation>
    </message>
    <message>
        <source>--sources 需要一个或多个来源：google、baidu、searx、brave</source>
        <translation>--sources needs one or more sources: google, baidu, searx, brave</translation>
    </message>
    <message>
        <source>--sources 中的“%1”不是来源；可用的来源：google、baidu、searx、brave</source>
        <translation>"%1" in --sources is no source; the sources are google, baidu, searx and brave</translation>
    </message>
    <message>
        <source>--sources searx 需要一个元搜索服务（--searx URL）</source>
        <translation>--sources searx needs a meta-search service (--searx URL)</translation>
    </message>
    <message>
        <source>--sources brave 需要 Brave Search API 的密钥（--brave-key-file FILE 或 TRAWLMARK_BRAVE_KEY）</source>
        <translation>--sources brave needs a key for the Brave Search API (--brave-key-file FILE or TRAWLMARK_BRAVE_KEY)</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>没有程序在读取它</source>
        <translation>nothing reads from it</translation>
    </message>
    <message>
        <source>%1 中没有 PEM 格式的证书</source>
        <translation>%1 holds no certificate in PEM form</translation>
    </message>
    <message>
        <source>十分抱歉，没有找到任何相关邮件地址，请再试试其它关键字吧！</source>
        <translation>Sorry, no matching e-mail addresses were found; try other keywords!</translation>
    </message>
    <message>
        <source>在规定时间内没有回应</source>
        <translation>no answer in time</translation>
    </message>
    <message>
        <source>连接被拒绝</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>找不到这个主机名</source>
        <translation>host name not found</translation>
    </message>
    <message>
        <source>网络无法到达</source>
        <translation>network unreachable</translation>
    </message>
    <message>
        <source>安全连接（TLS）失败</source>
        <translation>secure connection (TLS) failed</translation>
    </message>
    <message>
        <source>服务器回答 %1</source>
        <translation>the server answered %1</translation>
    </message>
    <message>
        <source>获取失败</source>
        <translation>fetch failed</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>无法打开起始网址 %1：%2</source>
        <translation>cannot open the start URL %1: %2</translation>
    </message>
    <message>
        <source>搜索服务 %1 无法访问：%2</source>
        <translation>the search service %1 could not be reached: %2</translation>
    </message>
    <message>
        <source>获取助手意外停止；已重新启动</source>
        <translation>the fetch helper stopped unexpectedly; restarted</translation>
    </message>
    <message>
        <source>获取助手一再意外停止，搜索已结束；已找到的结果都保留了</source>
        <translation>the fetch helper keeps stopping unexpectedly; the search ended, and the results found are kept</translation>
    </message>
    <message>
        <source>没有一个搜索服务能够访问，所以没有找到结果。%1</source>
        <translation>No search service could be reached, so nothing was found. %1</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>程序将清空所有信息，您确定继续吗？</source>
        <translation>This empties all lists. Go on?</translation>
    </message>
    <message>
        <source>请输入关键字以便搜索！</source>
        <translation>Enter a keyword to search for!</translation>
    </message>
    <message>
        <source>请输入真实网址以便搜索！</source>
        <translation>Enter a real web address to search!</translation>
    </message>
    <message>
        <source>共计输入网址：</source>
        <translation>URLs imported: </translation>
    </message>
    <message>
        <source>重复网址：</source>
        <translation>Duplicate URLs: </translation>
    </message>
    <message>
        <source>非法网址：</source>
        <translation>Lines that are no URL: </translation>
    </message>
    <message>
        <source>请点击[继续搜索]按钮开始搜索！</source>
        <translation>Click [Continue] to start the search!</translation>
    </message>
    <message>
        <source>没有网址可供输入！</source>
        <translation>There are no URLs to import!</translation>
    </message>
    <message>
        <source>没有可供导出的电子邮件地址！</source>
        <translation>There are no e-mail addresses to write!</translation>
    </message>
    <message>
        <source>没有可供导出的网址！</source>
        <translation>There are no URLs to write!</translation>
    </message>
    <message>
        <source>没有用户数据文件夹，无法保存状态</source>
        <translation>there is no user data folder to keep the state in</translation>
    </message>
    <message>
        <source>无法创建文件夹</source>
        <translation>cannot create the folder</translation>
    </message>
    <message>
        <source>另一个 Trawlmark（进程 %1）正在使用保存的状态</source>
        <translation>another Trawlmark (process %1) is using the saved state</translation>
    </message>
    <message>
        <source>没有文件名</source>
        <translation>no file name</translation>
    </message>
    <message>
        <source>无法写入文件：%1（%2）</source>
        <translation>cannot write the file %1 (%2)</translation>
    </message>
    <message>
        <source>无法读取文件：%1（%2）</source>
        <translation>cannot read the file %1 (%2)</translation>
    </message>
    <message>
        <source>搜索服务 %1 拒绝了请求：%2</source>
        <translation>the search service %1 refused: %2</translation>
    </message>
    <message>
        <source>所有搜索服务都拒绝了程序的请求，所以没有找到结果。%1</source>
        <translation>Every search service refused the requests of this program, so nothing was found. %1</translation>
    </message>
    <message>
        <source>请求太多（HTTP 429）</source>
        <translation>too many requests (HTTP 429)</translation>
    </message>
    <message>
        <source>服务不可用（HTTP 503），这是它对程序的回答</source>
        <translation>service unavailable (HTTP 503), its answer to programs</translation>
    </message>
    <message>
        <source>它发现了异常流量，要求输入验证码</source>
        <translation>it detected unusual traffic and asks for a CAPTCHA</translation>
    </message>
    <message>
        <source>它要求通过安全验证</source>
        <translation>it asks for a security check</translation>
    </message>
    <message>
        <source>它只要求启用 JavaScript</source>
        <translation>it only asks to enable JavaScript</translation>
    </message>
    <message>
        <source>它没有开启 JSON 输出（HTTP 403）</source>
        <translation>JSON output is not enabled on it (HTTP 403)</translation>
    </message>
    <message>
        <source>它的回答不是 JSON</source>
        <translation>its answer is not JSON</translation>
    </message>
    <message>
        <source>写入被中断</source>
        <translation>the write was interrupted</translation>
    </message>
    <message>
        <source>%1：站点要求暂停 %2 秒</source>
        <translation>%1: the site asked to wait %2 seconds</translation>
    </message>
    <message>
        <source>%1 的 robots.txt 无法读取（%2）：本次搜索不访问这个网站</source>
        <translation>the robots.txt of %1 cannot be read (%2): this search does not visit that site</translation>
    </message>
    <message>
        <source>这个网站的 robots.txt 不允许访问起始网页 %1</source>
        <translation>the robots.txt of this site does not allow the start page %1</translation>
    </message>
    <message>
        <source>robots.txt 不允许的网址：%1</source>
        <translation>URLs robots.txt does not allow: %1</translation>
    </message>
    <message>
        <source>没有存放搜索历史的文件夹</source>
        <translation>there is no folder for the search history</translation>
    </message>
    <message>
        <source>来源网页：%1</source>
        <translation>Found on: %1</translation>
    </message>
    <message>
        <source>不能使用预写日志</source>
        <translation>write-ahead logging cannot be used</translation>
    </message>
    <message>
        <source>不是搜索历史文件</source>
        <translation>not a search history file</translation>
    </message>
    <message>
        <source>搜索历史由较新的版本写入</source>
        <translation>the search history was written by a newer version</translation>
    </message>
    <message>
        <source>缺少 SQLite 驱动</source>
        <translation>the SQLite driver is missing</translation>
    </message>
    <message>
        <source>导入的网址</source>
        <translation>imported URLs</translation>
    </message>
    <message>
        <source>它拒绝了密钥（HTTP 401 或 403）</source>
        <translation>it refused the key (HTTP 401 or 403)</translation>
    </message>
    <message>
        <source>请求次数或额度已用完（HTTP 429）</source>
        <translation>its request rate or quota is used up (HTTP 429)</translation>
    </message>
    <message>
        <source>它的回答不是预期格式的 JSON</source>
        <translation>its answer is JSON, but not of the expected shape</translation>
    </message>
    <message>
        <source>它的回答不完整（JSON 被截断）</source>
        <translation>its answer is incomplete (the JSON is cut short)</translation>
    </message>
    <message>
        <source>Brave Search API 拒绝了密钥</source>
        <translation>the Brave Search API refused the key</translation>
    </message>
    <message>
        <source>Brave Search API 的请求次数或额度已用完（HTTP 429），这次搜索不再询问它</source>
        <translation>the Brave Search API's request rate or quota is used up (HTTP 429); this search asks it no more</translation>
    </message>
    <message>
        <source>文件的第一行是空的</source>
        <translation>the file's first line is empty</translation>
    </message>
    <message>
        <source>文件的第一行含有密钥中不会有的字符</source>
        <translation>the file's first line holds characters no key has</translation>
    </message>
    <message>
        <source>密钥可以使用，Brave Search API 回答了 %1 条结果</source>
        <translation>the key works: the Brave Search API answered with %1 results</translation>
    </message>
    <message>
        <source>不能使用：%1</source>
        <translation>it cannot be used: %1</translation>
    </message>
</context>
</TS>
