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
        <translation>&quot;%1&quot; in --sources is no source; the sources are google, baidu, searx and brave</translation>
    </message>
    <message>
        <source>--sources searx 需要一个元搜索服务（--searx URL）</source>
        <translation>--sources searx needs a meta-search service (--searx URL)</translation>
    </message>
    <message>
        <source>--sources brave 需要 Brave Search API 的密钥（--brave-key-file FILE 或 TRAWLMARK_BRAVE_KEY）</source>
        <translation>--sources brave needs a key for the Brave Search API (--brave-key-file FILE or TRAWLMARK_BRAVE_KEY)</translation>
    </message>
    <message>
        <source>--max-page-size 必须是 1 到 256 之间的 MiB 数</source>
        <translation>--max-page-size must be a number of MiB from 1 to 256</translation>
    </message>
    <message>
        <source>--only-mail-domains 需要 --verify</source>
        <translation>--only-mail-domains needs --verify</translation>
    </message>
    <message>
        <source>--dns-server 需要 IP 地址，可以带端口，例如 127.0.0.1:5353 或 [::1]:53</source>
        <translation>--dns-server needs an IP address, with a port if you like, such as 127.0.0.1:5353 or [::1]:53</translation>
    </message>
    <message>
        <source>网页存档在第 %1 条记录处损坏</source>
        <translation>the web archive is damaged at record %1</translation>
    </message>
    <message>
        <source>失败。</source>
        <translation>Failed.</translation>
    </message>
    <message>
        <source>--max-pages-per-site 必须是 1 到 %1 之间的数</source>
        <translation>--max-pages-per-site must be a number from 1 to %1</translation>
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
        <source>起始网址是空的：请输入以 http:// 或 https:// 开头的网址</source>
        <translation>The start address is empty: enter an address that begins with http:// or https://</translation>
    </message>
    <message>
        <source>起始网址要以 http:// 或 https:// 开头</source>
        <translation>The start address must begin with http:// or https://</translation>
    </message>
    <message>
        <source>起始网址缺少 http:// 或 https://，例如 http://%1</source>
        <translation>The start address lacks http:// or https://, as in http://%1</translation>
    </message>
    <message>
        <source>起始网址里没有“.”：请写出完整的网址，例如 http://www.example.com/</source>
        <translation>The start address has no “.”: write the whole address, as in http://www.example.com/</translation>
    </message>
    <message>
        <source>起始网址太短，不像一个真实的网址</source>
        <translation>The start address is too short to be a real address</translation>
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
        <source>正在搜索 </source>
        <translation>Searching </translation>
    </message>
    <message>
        <source>搜索开始...</source>
        <translation>Search started...</translation>
    </message>
    <message>
        <source>程序将清空所有数据，您确定继续吗？</source>
        <translation>This clears all data. Do you want to go on?</translation>
    </message>
    <message>
        <source>已经找到的邮件地址，当前数量为</source>
        <translation>E-mail addresses found so far: </translation>
    </message>
    <message>
        <source>CSV 表格（含来源网页）(*.csv)</source>
        <translation>CSV table with source pages (*.csv)</translation>
    </message>
    <message>
        <source>邮件列表.txt</source>
        <translation>addresses.txt</translation>
    </message>
    <message>
        <source>网址列表.txt</source>
        <translation>urls.txt</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timeout</translation>
    </message>
    <message>
        <source>找不到主机</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>无法到达</source>
        <translation>unreachable</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>other</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>密钥可以使用，Brave Search API 回答了 %1 条结果</source>
        <translation>the key works: the Brave Search API answered with %1 results</translation>
    </message>
    <message>
        <source>不能使用：%1</source>
        <translation>it cannot be used: %1</translation>
    </message>
    <message>
        <source>文件的第一行是空的</source>
        <translation>the file&apos;s first line is empty</translation>
    </message>
    <message>
        <source>文件的第一行含有密钥中不会有的字符</source>
        <translation>the file&apos;s first line holds characters no key has</translation>
    </message>
    <message>
        <source>Brave Search API 拒绝了密钥</source>
        <translation>the Brave Search API refused the key</translation>
    </message>
    <message>
        <source>Brave Search API 的请求次数或额度已用完（HTTP 429），这次搜索不再询问它</source>
        <translation>the Brave Search API&apos;s request rate or quota is used up (HTTP 429); this search asks it no more</translation>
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
    <message numerus="yes">
        <source>%n 个网页失败（%1）</source>
        <translation>
            <numerusform>%n page failed (%1)</numerusform>
            <numerusform>%n pages failed (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个网页超过 %1 MiB，只读取了前 %1 MiB</source>
        <translation>
            <numerusform>%n page was longer than %1 MiB and was read in part (its first %1 MiB)</numerusform>
            <numerusform>%n pages were longer than %1 MiB and were read in part (their first %1 MiB)</numerusform>
        </translation>
    </message>
    <message>
        <source>搜索已停止。</source>
        <translation>Search stopped.</translation>
    </message>
    <message>
        <source>网址模式“%1”中的“[”没有配对的“]”</source>
        <translation>the URL pattern “%1” has a “[” without its “]”</translation>
    </message>
    <message>
        <source>%1 两次都没有在规定时间内回应：本次搜索不再访问这个网站</source>
        <translation>%1 did not answer in time twice in a row: this search fetches no more of its pages</translation>
    </message>
    <message>
        <source>网站没有回应</source>
        <translation>site not answering</translation>
    </message>
    <message>
        <source>无法查询 DNS：%1</source>
        <translation>Cannot ask DNS: %1</translation>
    </message>
    <message>
        <source>这次搜索没有记入搜索历史：%1</source>
        <translation>this search was not recorded in the search history: %1</translation>
    </message>
    <message>
        <source>另一个程序正在创建它</source>
        <translation>another program is creating it</translation>
    </message>
    <message>
        <source>不是搜索历史文件，没有删除它</source>
        <translation>it is not a search history file; it was left in place</translation>
    </message>
    <message>
        <source>无法移动损坏的状态文件</source>
        <translation>the damaged state file could not be moved</translation>
    </message>
    <message>
        <source>它在结尾之前就断了</source>
        <translation>it ends before its end</translation>
    </message>
    <message>
        <source>它不是状态文件的样子</source>
        <translation>it is not what a state file holds</translation>
    </message>
    <message>
        <source>状态文件 %1 已损坏（%2），也无法移开：%3</source>
        <translation>the state file %1 is damaged (%2) and could not be moved aside: %3</translation>
    </message>
    <message>
        <source>状态文件 %1 已损坏（%2）；它已保存为 %3，搜索从头开始</source>
        <translation>the state file %1 is damaged (%2); it was kept as %3 and the search starts afresh</translation>
    </message>
    <message>
        <source>无法在这个文件夹中写入</source>
        <translation>nothing can be written in this folder</translation>
    </message>
    <message>
        <source>没有打开起始网址 %1：这个网站的 robots.txt 无法读取（%2）</source>
        <translation>the start URL %1 was not opened: the site's robots.txt could not be read (%2)</translation>
    </message>
    <message>
        <source>%1 个文档已读取（PDF %2，办公文档 %3）</source>
        <translation>documents read: %1 (PDF %2, office %3)</translation>
    </message>
    <message>
        <source>，%1 个无法读取</source>
        <translation>, %1 could not be read</translation>
    </message>
    <message>
        <source>%1 个 PDF 超过 %2 页</source>
        <translation>%1 PDF longer than %2 pages</translation>
    </message>
    <message>
        <source>%1 个 PDF 超过 %2 秒</source>
        <translation>%1 PDF took longer than %2 s</translation>
    </message>
    <message>
        <source>%1 个文档的部件超过 %2 MiB</source>
        <translation>%1 with a part over %2 MiB</translation>
    </message>
    <message>
        <source>%1 个文档超过 %2 个部件</source>
        <translation>%1 with more than %2 parts</translation>
    </message>
    <message>
        <source>；只读取了一部分：%1</source>
        <translation>; read in part: %1</translation>
    </message>
    <message>
        <source>%1 个网站地图给出了 %2 个网页</source>
        <translation>sitemaps read: %1, giving %2 pages</translation>
    </message>
    <message>
        <source>，%1 个网站地图无法读取</source>
        <translation>, %1 could not be read</translation>
    </message>
</context>
<context>
    <name>UiTexts</name>
    <message>
        <source>Trawlmark - 寻找一切您所需要的！</source>
        <translation>Trawlmark - find everything you need!</translation>
    </message>
    <message>
        <source>全自动关键字智能搜索</source>
        <translation>Keyword search</translation>
    </message>
    <message>
        <source>自动指定网址定向爬行搜索</source>
        <translation>Crawl from a web address</translation>
    </message>
    <message>
        <source>搜索关键字：</source>
        <translation>Keyword:</translation>
    </message>
    <message>
        <source>附加关键字：</source>
        <translation>Additional:</translation>
    </message>
    <message>
        <source>请选择搜索网址所用语言</source>
        <translation>Language of the pages</translation>
    </message>
    <message>
        <source>请选择搜索网址所处国家</source>
        <translation>Country of the pages</translation>
    </message>
    <message>
        <source>指定搜索网址：</source>
        <translation>Start URL:</translation>
    </message>
    <message>
        <source>仅搜索这个网址下面的电子邮件地址</source>
        <translation>Only search below this URL</translation>
    </message>
    <message>
        <source>搜索选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>邮件地址过滤设置</source>
        <translation>Address filters</translation>
    </message>
    <message>
        <source>连接超时：</source>
        <translation>Timeout:</translation>
    </message>
    <message>
        <source>爬行深度：</source>
        <translation>Crawl depth:</translation>
    </message>
    <message>
        <source>线程数量：</source>
        <translation>Parallel:</translation>
    </message>
    <message>
        <source>搜索属于这些地址的邮件：</source>
        <translation>Only these domains:</translation>
    </message>
    <message>
        <source>排除属于这些地址的邮件：</source>
        <translation>Not these domains:</translation>
    </message>
    <message>
        <source>搜索包含这些名称的邮件：</source>
        <translation>Only names containing:</translation>
    </message>
    <message>
        <source>排除包含这些名称的邮件：</source>
        <translation>No names containing:</translation>
    </message>
    <message>
        <source>待处理网址</source>
        <translation>URLs to visit</translation>
    </message>
    <message>
        <source>已处理网址</source>
        <translation>URLs visited</translation>
    </message>
    <message>
        <source>已找到邮件地址</source>
        <translation>E-mail addresses found</translation>
    </message>
    <message>
        <source>分析处理网址总计数量：</source>
        <translation>URLs in all:</translation>
    </message>
    <message>
        <source>已经分析处理网址数量：</source>
        <translation>URLs visited:</translation>
    </message>
    <message>
        <source>尚未分析处理网址数量：</source>
        <translation>URLs to visit:</translation>
    </message>
    <message>
        <source>已经找到邮件地址数量：</source>
        <translation>Addresses found:</translation>
    </message>
    <message>
        <source>重复邮件地址排除数量：</source>
        <translation>Duplicates left out:</translation>
    </message>
    <message>
        <source>非法邮件地址排除数量：</source>
        <translation>Rejected addresses:</translation>
    </message>
    <message>
        <source>邮件地址搜索起始时间：</source>
        <translation>Search started:</translation>
    </message>
    <message>
        <source>邮件地址搜索结束时间：</source>
        <translation>Search ended:</translation>
    </message>
    <message>
        <source>本次搜索总计耗用时间：</source>
        <translation>Time taken:</translation>
    </message>
    <message>
        <source>邮件地址搜索</source>
        <translation>Address search</translation>
    </message>
    <message>
        <source>软件网站</source>
        <translation>Home page</translation>
    </message>
    <message>
        <source>软件信箱</source>
        <translation>Write to us</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>开始搜索</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>继续搜索</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>清空数据</source>
        <translation>Clear data</translation>
    </message>
    <message>
        <source>导出结果</source>
        <translation>Save results</translation>
    </message>
    <message>
        <source>停止搜索</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>输出网址</source>
        <translation>Export URLs</translation>
    </message>
    <message>
        <source>排序邮件地址</source>
        <translation>Sort addresses</translation>
    </message>
    <message>
        <source>输入网址</source>
        <translation>Import URLs</translation>
    </message>
    <message>
        <source>通过输入搜索关键字以及附加关键字，让软件进行全自动的智能搜索...</source>
        <translation>Enter a keyword (and an additional one) and let the program search on its own...</translation>
    </message>
    <message>
        <source>输入附加关键字的话会增加搜索精度，但也相应的会减少搜索结果...</source>
        <translation>An additional keyword makes the search more precise, but it also finds less...</translation>
    </message>
    <message>
        <source>从一个网址开始定向爬行搜索，这样搜索结果会针对性很强哦...</source>
        <translation>Crawl outward from one web address, for very targeted results...</translation>
    </message>
    <message>
        <source>从这个网址开始定向爬行搜索，这样搜索结果会针对性很强哦...</source>
        <translation>Crawl outward from this web address, for very targeted results...</translation>
    </message>
    <message>
        <source>不链接到其它网站，只搜索这个网址下面的电子邮件...</source>
        <translation>Follow no links to other sites; only search the addresses below this URL...</translation>
    </message>
    <message>
        <source>不链接到其它网站，只搜索当前网站下的邮件...</source>
        <translation>Follow no links to other sites; only search the addresses of this site...</translation>
    </message>
    <message>
        <source>邮件搜索的基本选项...</source>
        <translation>The basic options of the search...</translation>
    </message>
    <message>
        <source>邮件地址过滤设置...</source>
        <translation>Which addresses to keep and which to leave out...</translation>
    </message>
    <message>
        <source>当网速较慢，则可将连接超时设置为较大数值，以增强搜索效果，反之亦然...</source>
        <translation>On a slow network a longer timeout finds more, and the reverse...</translation>
    </message>
    <message>
        <source>如果网速较慢的话，将连接超时设置大一些，搜索效果会更好，反过来也一样哦...</source>
        <translation>If your network is slow, choose a longer timeout for better results, and the reverse...</translation>
    </message>
    <message>
        <source>呵呵，显而易见，爬行深度越深，找到的邮件地址也就越多啦...</source>
        <translation>Naturally, the deeper the crawl, the more addresses it finds...</translation>
    </message>
    <message>
        <source>在网络速度足够的情况下，可将线程数量设定为较大数值，以加快搜索速度，反之亦然...</source>
        <translation>On a fast enough network more parallel fetches search faster, and the reverse...</translation>
    </message>
    <message>
        <source>仅搜索属于这些地址的邮件，如有多个地址中间可用空格分开，例：&apos;s1.com s2.com&apos;</source>
        <translation>Keep only addresses at these domains; separate several by blanks, e.g. &apos;s1.com s2.com&apos;</translation>
    </message>
    <message>
        <source>排除属于这些地址的邮件，如有多个地址中间可用空格分开，例：&apos;s1.com s2.com&apos;</source>
        <translation>Leave out addresses at these domains; separate several by blanks, e.g. &apos;s1.com s2.com&apos;</translation>
    </message>
    <message>
        <source>仅搜索包含这些名称的邮件，如有多个名称中间可用空格分开，例：&apos;soft webmaster down&apos;</source>
        <translation>Keep only addresses that contain these names; separate several by blanks, e.g. &apos;soft webmaster down&apos;</translation>
    </message>
    <message>
        <source>输出这些网址...</source>
        <translation>Export these URLs...</translation>
    </message>
    <message>
        <source>设置元搜索服务（SearXNG），在 Google 和百度拒绝程序的请求时也能搜索关键字...</source>
        <translation>Set up a meta-search service (SearXNG), so keywords still find pages when Google and Baidu refuse...</translation>
    </message>
    <message>
        <source>将邮件地址根据字母顺序依次排列...</source>
        <translation>Sort the addresses alphabetically...</translation>
    </message>
    <message>
        <source>根据输入数据开始搜索...</source>
        <translation>Start searching with what you entered...</translation>
    </message>
    <message>
        <source>停止进行中的搜索过程，由于与服务器断开连接需要一些时间，所以软件并不一定不会立刻停止搜索...</source>
        <translation>Stop the running search; letting go of the servers takes a moment, so it may not stop at once...</translation>
    </message>
    <message>
        <source>将搜索到的邮件地址保存到文本文件中去...</source>
        <translation>Save the addresses found to a text file...</translation>
    </message>
    <message>
        <source>继续上次没有完成的搜索任务...</source>
        <translation>Continue the search that was not finished last time...</translation>
    </message>
    <message>
        <source>从文本文件中输入网址以便搜索...</source>
        <translation>Import URLs from a text file to search them...</translation>
    </message>
    <message>
        <source>清空全部已有数据...</source>
        <translation>Clear all data...</translation>
    </message>
    <message>
        <source>拖动窗口</source>
        <translation>Move the window</translation>
    </message>
    <message>
        <source>菜单指示</source>
        <translation>Menu marker</translation>
    </message>
    <message>
        <source>正在搜索</source>
        <translation>Searching</translation>
    </message>
    <message>
        <source>搜索结果翻页进度</source>
        <translation>Result pages read</translation>
    </message>
    <message>
        <source>向上</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>向下</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>无法保存文件：%1</source>
        <translation>Cannot save the file: %1</translation>
    </message>
    <message>
        <source>robots.txt 不允许 %1 个网址</source>
        <translation>URLs kept out by robots.txt: %1</translation>
    </message>
    <message>
        <source>%1 个站点要求暂停</source>
        <translation>sites that asked to wait: %1</translation>
    </message>
    <message>
        <source>忽略 robots.txt 规则（仅用于您有权抓取的网站）</source>
        <translation>Ignore robots.txt (only for sites you may crawl)</translation>
    </message>
    <message>
        <source>保存搜索历史</source>
        <translation>Keep the search history</translation>
    </message>
    <message>
        <source>删除搜索历史…</source>
        <translation>Delete history…</translation>
    </message>
    <message>
        <source>确定要删除全部搜索历史吗？此操作无法撤销。</source>
        <translation>Delete the whole search history? This cannot be undone.</translation>
    </message>
    <message>
        <source>无法删除搜索历史：%1</source>
        <translation>Cannot delete the search history: %1</translation>
    </message>
    <message>
        <source>您确定要退出吗？</source>
        <translation>Do you really want to exit?</translation>
    </message>
    <message>
        <source>Trawlmark 已经在运行！请使用已经打开的窗口。</source>
        <translation>Trawlmark is already running! Please use the window that is open.</translation>
    </message>
    <message>
        <source>无法打开邮件程序</source>
        <translation>Cannot open the mail program</translation>
    </message>
    <message>
        <source>无法打开使用帮助</source>
        <translation>Cannot open the manual</translation>
    </message>
    <message>
        <source>无法打开这个网址：</source>
        <translation>Cannot open this address: </translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>寻找一切您所需要的电子邮件地址</source>
        <translation>Find every e-mail address you need</translation>
    </message>
    <message>
        <source>关键字搜索 · 定向爬行 · 地址过滤 · 断点续搜</source>
        <translation>Keyword search · Directed crawl · Address filters · Resume later</translation>
    </message>
    <message>
        <source>元搜索服务（SearXNG）网址：</source>
        <translation>Meta-search service (SearXNG) address:</translation>
    </message>
    <message>
        <source>元搜索服务网址</source>
        <translation>Meta-search service address</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>服务要开启 JSON 输出。Google 和百度常常拒绝程序的请求，元搜索服务替用户询问许多搜索引擎。</source>
        <translation>It needs JSON output turned on. When Google and Baidu refuse programs, it asks many search engines for you.</translation>
    </message>
    <message>
        <source>只使用元搜索服务（不访问 Google 和百度）</source>
        <translation>Only use the meta-search service (not Google or Baidu)</translation>
    </message>
    <message>
        <source>它回答了 JSON，但没有结果</source>
        <translation>it answered JSON, but without results</translation>
    </message>
    <message>
        <source>请输入以 http:// 或 https:// 开头的网址</source>
        <translation>Please enter an address that starts with http:// or https://</translation>
    </message>
    <message>
        <source>无法测试：获取服务程序没有运行</source>
        <translation>Cannot test: the fetch helper is not running</translation>
    </message>
    <message>
        <source>正在测试...</source>
        <translation>Testing...</translation>
    </message>
    <message>
        <source>服务回答了 JSON，有 %1 条结果</source>
        <translation>The service answered JSON with %1 results</translation>
    </message>
    <message>
        <source>服务不能用：%1</source>
        <translation>The service cannot be used: %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>界面语言：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>下次启动 Trawlmark 时生效</source>
        <translation>Takes effect at the next start</translation>
    </message>
    <message>
        <source>任何语言</source>
        <translation>Any language</translation>
    </message>
    <message>
        <source>丹麦文</source>
        <translation>Danish</translation>
    </message>
    <message>
        <source>俄文</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>保加利亚文</source>
        <translation>Bulgarian</translation>
    </message>
    <message>
        <source>克罗地亚文</source>
        <translation>Croatian</translation>
    </message>
    <message>
        <source>冰岛文</source>
        <translation>Icelandic</translation>
    </message>
    <message>
        <source>西班牙文</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>匈牙利文</source>
        <translation>Hungarian</translation>
    </message>
    <message>
        <source>印尼文</source>
        <translation>Indonesian</translation>
    </message>
    <message>
        <source>土耳其文</source>
        <translation>Turkish</translation>
    </message>
    <message>
        <source>塞尔维亚文</source>
        <translation>Serbian</translation>
    </message>
    <message>
        <source>希伯来文</source>
        <translation>Hebrew</translation>
    </message>
    <message>
        <source>希腊文</source>
        <translation>Greek</translation>
    </message>
    <message>
        <source>德文</source>
        <translation>German</translation>
    </message>
    <message>
        <source>意大利语</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>拉脱维亚文</source>
        <translation>Latvian</translation>
    </message>
    <message>
        <source>挪威文</source>
        <translation>Norwegian</translation>
    </message>
    <message>
        <source>捷克文</source>
        <translation>Czech</translation>
    </message>
    <message>
        <source>斯拉维尼亚文</source>
        <translation>Slovenian</translation>
    </message>
    <message>
        <source>斯洛伐克文</source>
        <translation>Slovak</translation>
    </message>
    <message>
        <source>日文</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>法文</source>
        <translation>French</translation>
    </message>
    <message>
        <source>波兰文</source>
        <translation>Polish</translation>
    </message>
    <message>
        <source>爱沙尼亚文</source>
        <translation>Estonian</translation>
    </message>
    <message>
        <source>瑞典文</source>
        <translation>Swedish</translation>
    </message>
    <message>
        <source>立陶宛文</source>
        <translation>Lithuanian</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>Chinese (Simplified)</translation>
    </message>
    <message>
        <source>繁体中文</source>
        <translation>Chinese (Traditional)</translation>
    </message>
    <message>
        <source>罗马尼亚文</source>
        <translation>Romanian</translation>
    </message>
    <message>
        <source>芬兰文</source>
        <translation>Finnish</translation>
    </message>
    <message>
        <source>英文</source>
        <translation>English</translation>
    </message>
    <message>
        <source>荷文</source>
        <translation>Dutch</translation>
    </message>
    <message>
        <source>葡萄牙语</source>
        <translation>Portuguese</translation>
    </message>
    <message>
        <source>阿拉伯文</source>
        <translation>Arabic</translation>
    </message>
    <message>
        <source>韩文</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>任何国家</source>
        <translation>Any country</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>找到的地址</source>
        <translation>Addresses found</translation>
    </message>
    <message>
        <source>邮件地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>失败的网页</source>
        <translation>Failed pages</translation>
    </message>
    <message>
        <source>失败的网页（%1）</source>
        <translation>Failed pages (%1)</translation>
    </message>
    <message>
        <source>域名</source>
        <translation>Domain</translation>
    </message>
    <message>
        <source>来源网页</source>
        <translation>Source page</translation>
    </message>
    <message>
        <source>深度</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>发现时间</source>
        <translation>Found at</translation>
    </message>
    <message>
        <source>网址</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Cause</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>筛选：输入地址、域名或网址中的文字</source>
        <translation>Filter: text of an address, a domain or a URL</translation>
    </message>
    <message>
        <source>全部列</source>
        <translation>All columns</translation>
    </message>
    <message>
        <source>共 %1 个地址</source>
        <translation>%1 addresses</translation>
    </message>
    <message>
        <source>显示 %1 个，共 %2 个地址</source>
        <translation>%1 of %2 addresses shown</translation>
    </message>
    <message>
        <source>地址最多的域名（前 20 个）</source>
        <translation>Top 20 domains by addresses</translation>
    </message>
    <message>
        <source>共 %1 个域名</source>
        <translation>%1 domains in all</translation>
    </message>
    <message>
        <source>还没有找到地址</source>
        <translation>No addresses found yet</translation>
    </message>
    <message>
        <source>复制地址</source>
        <translation>Copy addresses</translation>
    </message>
    <message>
        <source>复制选中的行</source>
        <translation>Copy selected rows</translation>
    </message>
    <message>
        <source>打开来源网页</source>
        <translation>Open source page</translation>
    </message>
    <message>
        <source>导出选中的地址…</source>
        <translation>Export selected addresses…</translation>
    </message>
    <message>
        <source>重试选中的网页</source>
        <translation>Try selected again</translation>
    </message>
    <message>
        <source>全部重试</source>
        <translation>Try all again</translation>
    </message>
    <message>
        <source>重试的网页回到待处理网址，点击“继续搜索”即可再次抓取。</source>
        <translation>Pages tried again go back to the pending URLs; click Continue to fetch them.</translation>
    </message>
    <message>
        <source>搜索进行中：搜索结束后才能重试。</source>
        <translation>A search is running: pages can be tried again once it has ended.</translation>
    </message>
    <message>
        <source>%1 个网页已回到待处理网址，点击“继续搜索”抓取它们。</source>
        <translation>%1 pages are back among the pending URLs; click Continue to fetch them.</translation>
    </message>
    <message>
        <source>没有失败的网页</source>
        <translation>No failed pages</translation>
    </message>
    <message>
        <source>无法打开这个网址：%1</source>
        <translation>Cannot open this URL: %1</translation>
    </message>
    <message>
        <source>Brave Search API 密钥</source>
        <translation>Brave Search API key</translation>
    </message>
    <message>
        <source>请输入密钥</source>
        <translation>Enter a key</translation>
    </message>
    <message>
        <source>在 api-dashboard.search.brave.com 申请密钥：免费套餐每秒一次、每月有限额，超出部分付费。Google 和百度免费，但常常拒绝程序。密钥只保存在本机的设置文件中，只有您能读取。</source>
        <translation>Get a key at api-dashboard.search.brave.com: free for a request a second and a monthly allowance, paid beyond. Google and Baidu are free but often refuse programs. Only you can read the stored key.</translation>
    </message>
    <message>
        <source>关键字搜索询问：</source>
        <translation>Ask:</translation>
    </message>
    <message>
        <source>百度</source>
        <translation>Baidu</translation>
    </message>
    <message>
        <source>无法把设置文件设为只有您能读取，所以没有保存密钥。</source>
        <translation>The settings file could not be made readable by you alone, so the key was not kept.</translation>
    </message>
    <message>
        <source>收信</source>
        <translation>Takes mail</translation>
    </message>
    <message>
        <source>角色账号</source>
        <translation>Role account</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>只显示收信的域名</source>
        <translation>Only domains that take mail</translation>
    </message>
    <message>
        <source>不显示角色账号</source>
        <translation>Leave out role accounts</translation>
    </message>
    <message>
        <source>检查地址的域名能否收信（DNS）</source>
        <translation>Check mail domains (DNS)</translation>
    </message>
    <message>
        <source>DNS 服务器</source>
        <translation>DNS server</translation>
    </message>
    <message>
        <source>系统默认</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>DNS 服务器要写成 IP 地址，可以带端口，例如 127.0.0.1:53</source>
        <translation>The DNS server must be an IP address, with a port if you like, such as 127.0.0.1:53</translation>
    </message>
    <message>
        <source>读取 PDF 和办公文档</source>
        <translation>Read PDF and office files</translation>
    </message>
    <message>
        <source>读取网站地图（sitemap）</source>
        <translation>Read sitemaps</translation>
    </message>
    <message>
        <source>爬行深度：%1</source>
        <translation>Depth: %1</translation>
    </message>
    <message>
        <source>如果你的网速足够快的话，就可以把线程数量设置大一些来加快速度，呵呵，反过来也是一样的...</source>
        <translation>If your network is fast enough, choose more parallel fetches to go faster, and the reverse...</translation>
    </message>
    <message>
        <source>排除包含这些名称的邮件，如有多个名称中间可用空格分开，例：&apos;soft webmaster down&apos;</source>
        <translation>Leave out addresses that contain these names; separate several by blanks, e.g. &apos;soft webmaster down&apos;</translation>
    </message>
    <message>
        <source>导入网址：从文本文件读入要搜索的网址，放进待处理网址</source>
        <translation>Import URLs: read URLs to search from a text file into the URLs to visit</translation>
    </message>
    <message>
        <source>导出网址：把已处理网址保存到文本文件</source>
        <translation>Export URLs: save the URLs visited to a text file</translation>
    </message>
    <message>
        <source>排序：把找到的邮件地址按字母顺序排列</source>
        <translation>Sort: put the addresses found in alphabetical order</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>United Kingdom</source>
        <translation>United Kingdom</translation>
    </message>
    <message>
        <source>每个网站同时下载：</source>
        <translation>At once per site:</translation>
    </message>
    <message>
        <source>每个网站最多网页：</source>
        <translation>Pages per site:</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>no limit</translation>
    </message>
    <message>
        <source>只访问这些网址：</source>
        <translation>Only URLs like:</translation>
    </message>
    <message>
        <source>不访问这些网址：</source>
        <translation>Leave out URLs like:</translation>
    </message>
    <message>
        <source>例：*/contact* *.pdf（多个用空格分开）</source>
        <translation>e.g. */contact* *.pdf (blank-separated)</translation>
    </message>
</context>
</TS>
