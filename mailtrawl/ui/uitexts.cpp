#include "mailtrawl/ui/uitexts.h"

#include "mailtrawl/ui/command.h"

namespace trawl::ui {

namespace {

// Written in Chinese, the source language; a translator installed before the first call gives
// another.
UiTexts windowTexts()
{
    UiTexts t;
    t.appTitle = QStringLiteral("Trawlmark");
    t.defaultHint = UiTexts::tr("Trawlmark - 寻找一切您所需要的！");

    t.tabKeyword = UiTexts::tr("全自动关键字智能搜索");
    t.tabCrawl = UiTexts::tr("自动指定网址定向爬行搜索");
    t.captionKeyword = UiTexts::tr("搜索关键字：");
    t.captionExtra = UiTexts::tr("附加关键字：");
    t.captionLanguage = UiTexts::tr("请选择搜索网址所用语言");
    t.captionCountry = UiTexts::tr("请选择搜索网址所处国家");
    t.captionStartUrl = UiTexts::tr("指定搜索网址：");
    t.captionStaySite = UiTexts::tr("仅搜索这个网址下面的电子邮件地址");
    t.tabBasic = UiTexts::tr("搜索选项");
    t.tabFilter = UiTexts::tr("邮件地址过滤设置");
    t.captionTimeout = UiTexts::tr("连接超时：");
    t.captionDepth = UiTexts::tr("爬行深度：");
    t.captionParallel = UiTexts::tr("线程数量：");
    t.captionFilter = {
        UiTexts::tr("搜索属于这些地址的邮件："), UiTexts::tr("排除属于这些地址的邮件："),
        UiTexts::tr("搜索包含这些名称的邮件："), UiTexts::tr("排除包含这些名称的邮件：")};
    t.listPending = UiTexts::tr("待处理网址");
    t.listVisited = UiTexts::tr("已处理网址");
    t.listAddresses = UiTexts::tr("已找到邮件地址");
    t.counterCaption = {
        UiTexts::tr("分析处理网址总计数量："), UiTexts::tr("已经分析处理网址数量："),
        UiTexts::tr("尚未分析处理网址数量："), UiTexts::tr("已经找到邮件地址数量："),
        UiTexts::tr("重复邮件地址排除数量："), UiTexts::tr("非法邮件地址排除数量："),
        UiTexts::tr("邮件地址搜索起始时间："), UiTexts::tr("邮件地址搜索结束时间："),
        UiTexts::tr("本次搜索总计耗用时间：")};
    t.buttonCaption[indexOf(Command::MailSearch)] = UiTexts::tr("邮件地址搜索");
    t.buttonCaption[indexOf(Command::Website)] = UiTexts::tr("软件网站");
    t.buttonCaption[indexOf(Command::MailUs)] = UiTexts::tr("软件信箱");
    t.buttonCaption[indexOf(Command::Help)] = UiTexts::tr("使用帮助");
    t.buttonCaption[indexOf(Command::Settings)] = UiTexts::tr("高级设置");
    t.buttonCaption[indexOf(Command::Exit)] = UiTexts::tr("退出程序");
    t.buttonCaption[indexOf(Command::Start)] = UiTexts::tr("开始搜索");
    t.buttonCaption[indexOf(Command::Continue)] = UiTexts::tr("继续搜索");
    t.buttonCaption[indexOf(Command::Clear)] = UiTexts::tr("清空数据");
    t.buttonCaption[indexOf(Command::Save)] = UiTexts::tr("导出结果");
    t.buttonCaption[indexOf(Command::Stop)] = UiTexts::tr("停止搜索");
    // The symbol buttons name what they do for screen readers.
    t.buttonCaption[indexOf(Command::Minimize)] = UiTexts::tr("最小化");
    t.buttonCaption[indexOf(Command::Close)] = UiTexts::tr("关闭");
    t.buttonCaption[indexOf(Command::ExportUrls)] = UiTexts::tr("输出网址");
    t.buttonCaption[indexOf(Command::SortAddresses)] = UiTexts::tr("排序邮件地址");
    t.buttonCaption[indexOf(Command::ImportUrls)] = UiTexts::tr("输入网址");

    t.hintKeyword = UiTexts::tr("通过输入搜索关键字以及附加关键字，让软件进行全自动的智能搜索...");
    t.hintExtra = UiTexts::tr("输入附加关键字的话会增加搜索精度，但也相应的会减少搜索结果...");
    t.hintCrawlTab = UiTexts::tr("从一个网址开始定向爬行搜索，这样搜索结果会针对性很强哦...");
    t.hintStartUrl = UiTexts::tr("从这个网址开始定向爬行搜索，这样搜索结果会针对性很强哦...");
    t.hintStaySiteCaption = UiTexts::tr("不链接到其它网站，只搜索这个网址下面的电子邮件...");
    t.hintStaySiteBox = UiTexts::tr("不链接到其它网站，只搜索当前网站下的邮件...");
    t.hintBasicTab = UiTexts::tr("邮件搜索的基本选项...");
    t.hintFilterTab = UiTexts::tr("邮件地址过滤设置...");
    t.hintTimeoutCaption =
        UiTexts::tr("当网速较慢，则可将连接超时设置为较大数值，以增强搜索效果，反之亦然...");
    t.hintTimeoutMarks =
        UiTexts::tr("如果网速较慢的话，将连接超时设置大一些，搜索效果会更好，反过来也一样哦...");
    t.hintDepth = UiTexts::tr("呵呵，显而易见，爬行深度越深，找到的邮件地址也就越多啦...");
    t.hintParallelCaption = UiTexts::tr("在网络速度足够的情况下，可将线程数量设定为较大数值，"
                                        "以加快搜索速度，反之亦然...");
    t.hintParallelMarks = UiTexts::tr("如果你的网速足够快的话，就可以把线程数量设置大一些来加快"
                                      "速度，呵呵，反过来也是一样的...");
    t.hintFilter = {
        UiTexts::tr("仅搜索属于这些地址的邮件，如有多个地址中间可用空格分开，例：'s1.com s2.com'"),
        UiTexts::tr("排除属于这些地址的邮件，如有多个地址中间可用空格分开，例：'s1.com s2.com'"),
        UiTexts::tr(
            "仅搜索包含这些名称的邮件，如有多个名称中间可用空格分开，例：'soft webmaster down'"),
        UiTexts::tr(
            "排除包含这些名称的邮件，如有多个名称中间可用空格分开，例：'soft webmaster down'")};
    t.buttonHint[indexOf(Command::ExportUrls)] = UiTexts::tr("输出这些网址...");
    t.buttonHint[indexOf(Command::Settings)] =
        UiTexts::tr("设置元搜索服务（SearXNG），在 Google 和百度拒绝程序的请求时也能搜索关键字...");
    t.buttonHint[indexOf(Command::SortAddresses)] =
        UiTexts::tr("将邮件地址根据字母顺序依次排列...");
    t.buttonHint[indexOf(Command::Start)] = UiTexts::tr("根据输入数据开始搜索...");
    t.buttonHint[indexOf(Command::Stop)] =
        UiTexts::tr("停止进行中的搜索过程，由于与服务器断开连接需要一些时间，"
                    "所以软件并不一定不会立刻停止搜索...");
    t.buttonHint[indexOf(Command::Save)] = UiTexts::tr("将搜索到的邮件地址保存到文本文件中去...");
    t.buttonHint[indexOf(Command::Continue)] = UiTexts::tr("继续上次没有完成的搜索任务...");
    t.buttonHint[indexOf(Command::ImportUrls)] = UiTexts::tr("从文本文件中输入网址以便搜索...");
    t.buttonHint[indexOf(Command::Clear)] = UiTexts::tr("清空全部已有数据...");

    t.buttonTip[indexOf(Command::ImportUrls)] =
        UiTexts::tr("导入网址：从文本文件读入要搜索的网址，放进待处理网址");
    t.buttonTip[indexOf(Command::ExportUrls)] = UiTexts::tr("导出网址：把已处理网址保存到文本文件");
    t.buttonTip[indexOf(Command::SortAddresses)] =
        UiTexts::tr("排序：把找到的邮件地址按字母顺序排列");

    t.nameDragBand = UiTexts::tr("拖动窗口");
    t.nameMarker = UiTexts::tr("菜单指示");
    t.nameBusy = UiTexts::tr("正在搜索");
    t.nameProgress = UiTexts::tr("搜索结果翻页进度");
    t.nameScrollUp = UiTexts::tr("向上");
    t.nameScrollDown = UiTexts::tr("向下");
    t.nameStatus = UiTexts::tr("状态");
    t.rowDepth = UiTexts::tr("爬行深度：%1");

    t.saveFailed = UiTexts::tr("无法保存文件：%1");

    t.noteRobotsDisallowed = UiTexts::tr("robots.txt 不允许 %1 个网址");
    t.notePausedSites = UiTexts::tr("%1 个站点要求暂停");

    t.resultsTitle = UiTexts::tr("搜索结果");
    t.resultsTabAddresses = UiTexts::tr("找到的地址");
    t.resultsTabFailed = UiTexts::tr("失败的网页");
    t.resultsTabFailedCount = UiTexts::tr("失败的网页（%1）");
    t.resultsColumns = {UiTexts::tr("邮件地址"), UiTexts::tr("域名"),     UiTexts::tr("来源网页"),
                        UiTexts::tr("深度"),     UiTexts::tr("发现时间"), UiTexts::tr("收信"),
                        UiTexts::tr("角色账号")};
    t.mailDomainWords = {UiTexts::tr("是"), UiTexts::tr("否"), UiTexts::tr("未知")};
    t.roleWords = {UiTexts::tr("否"), UiTexts::tr("是")};
    t.onlyMailDomains = UiTexts::tr("只显示收信的域名");
    t.noRoleAccounts = UiTexts::tr("不显示角色账号");
    t.failedColumns = {UiTexts::tr("网址"), UiTexts::tr("原因"), UiTexts::tr("时间")};
    t.filterPlaceholder = UiTexts::tr("筛选：输入地址、域名或网址中的文字");
    t.filterAllColumns = UiTexts::tr("全部列");
    t.resultsCountAll = UiTexts::tr("共 %1 个地址");
    t.resultsCountFiltered = UiTexts::tr("显示 %1 个，共 %2 个地址");
    t.chartTitle = UiTexts::tr("地址最多的域名（前 20 个）");
    t.chartDomains = UiTexts::tr("共 %1 个域名");
    t.chartEmpty = UiTexts::tr("还没有找到地址");
    t.menuCopyAddresses = UiTexts::tr("复制地址");
    t.menuCopyRows = UiTexts::tr("复制选中的行");
    t.menuOpenSource = UiTexts::tr("打开来源网页");
    t.menuExportSelected = UiTexts::tr("导出选中的地址…");
    t.retrySelected = UiTexts::tr("重试选中的网页");
    t.retryAll = UiTexts::tr("全部重试");
    t.retryHint = UiTexts::tr("重试的网页回到待处理网址，点击“继续搜索”即可再次抓取。");
    t.retryWhileRunning = UiTexts::tr("搜索进行中：搜索结束后才能重试。");
    t.retried = UiTexts::tr("%1 个网页已回到待处理网址，点击“继续搜索”抓取它们。");
    t.failedNone = UiTexts::tr("没有失败的网页");
    t.cannotOpenUrl = UiTexts::tr("无法打开这个网址：%1");

    t.ignoreRobots = UiTexts::tr("忽略 robots.txt 规则（仅用于您有权抓取的网站）");
    t.readDocuments = UiTexts::tr("读取 PDF 和办公文档");
    t.readSitemaps = UiTexts::tr("读取网站地图（sitemap）");
    t.keepHistory = UiTexts::tr("保存搜索历史");
    t.verifyDomains = UiTexts::tr("检查地址的域名能否收信（DNS）");
    t.dnsServerCaption = UiTexts::tr("DNS 服务器");
    t.dnsServerPlaceholder = UiTexts::tr("系统默认");
    t.dnsServerBad = UiTexts::tr("DNS 服务器要写成 IP 地址，可以带端口，例如 127.0.0.1:53");
    t.forgetHistory = UiTexts::tr("删除搜索历史…");
    t.forgetHistoryQuestion = UiTexts::tr("确定要删除全部搜索历史吗？此操作无法撤销。");
    t.forgetHistoryFailed = UiTexts::tr("无法删除搜索历史：%1");

    t.exitQuestion = UiTexts::tr("您确定要退出吗？");
    t.alreadyRunning = UiTexts::tr("Trawlmark 已经在运行！请使用已经打开的窗口。");
    t.mailProgramFailed = UiTexts::tr("无法打开邮件程序");
    t.helpFailed = UiTexts::tr("无法打开使用帮助");
    t.openUrlFailed = UiTexts::tr("无法打开这个网址：");
    t.listSeparator = UiTexts::tr("；");
    t.withNote = UiTexts::tr("%1；%2");
    t.elapsedSeconds = UiTexts::tr("%1 秒");

    t.splashTagline = UiTexts::tr("寻找一切您所需要的电子邮件地址");
    t.splashFeatures = UiTexts::tr("关键字搜索 · 定向爬行 · 地址过滤 · 断点续搜");

    t.serviceCaption = UiTexts::tr("元搜索服务（SearXNG）网址：");
    t.serviceName = UiTexts::tr("元搜索服务网址");
    t.serviceTest = UiTexts::tr("测试");
    t.serviceNote = UiTexts::tr("服务要开启 JSON 输出。Google 和百度常常拒绝程序的请求，"
                                "元搜索服务替用户询问许多搜索引擎。");
    t.serviceOnly = UiTexts::tr("只使用元搜索服务（不访问 Google 和百度）");
    t.serviceNoResults = UiTexts::tr("它回答了 JSON，但没有结果");
    t.serviceNeedsScheme = UiTexts::tr("请输入以 http:// 或 https:// 开头的网址");
    t.serviceNoFetcher = UiTexts::tr("无法测试：获取服务程序没有运行");
    t.serviceTesting = UiTexts::tr("正在测试...");
    t.serviceGood = UiTexts::tr("服务回答了 JSON，有 %1 条结果");
    t.serviceUnusable = UiTexts::tr("服务不能用：%1");
    t.dialogOk = UiTexts::tr("确定");
    t.dialogCancel = UiTexts::tr("取消");
    t.languageCaption = UiTexts::tr("界面语言：");
    t.languageSystem = UiTexts::tr("跟随系统");
    t.languageNote = UiTexts::tr("下次启动 Trawlmark 时生效");
    t.crawl.perSite = UiTexts::tr("每个网站同时下载：");
    t.crawl.pagesPerSite = UiTexts::tr("每个网站最多网页：");
    t.crawl.noLimit = UiTexts::tr("不限");
    t.crawl.includeUrls = UiTexts::tr("只访问这些网址：");
    t.crawl.excludeUrls = UiTexts::tr("不访问这些网址：");
    t.crawl.patternExample = UiTexts::tr("例：*/contact* *.pdf（多个用空格分开）");
    t.brave.keyCaption = UiTexts::tr("Brave Search API 密钥");
    t.brave.keyName = UiTexts::tr("Brave Search API 密钥");
    t.brave.test = UiTexts::tr("测试");
    t.brave.testing = UiTexts::tr("正在测试...");
    t.brave.noKey = UiTexts::tr("请输入密钥");
    t.brave.note = UiTexts::tr("在 api-dashboard.search.brave.com 申请密钥：免费套餐每秒一次、"
                               "每月有限额，超出部分付费。Google 和百度免费，但常常拒绝程序。"
                               "密钥只保存在本机的设置文件中，只有您能读取。");
    t.brave.sourcesCaption = UiTexts::tr("关键字搜索询问：");
    t.brave.baidu = UiTexts::tr("百度");
    t.brave.notKept = UiTexts::tr("无法把设置文件设为只有您能读取，所以没有保存密钥。");
    return t;
}

// The selectors' entries that the window names in its own language.
constexpr const char *SelectorEntries[] = {
    QT_TRANSLATE_NOOP("UiTexts", "任何语言"),     QT_TRANSLATE_NOOP("UiTexts", "丹麦文"),
    QT_TRANSLATE_NOOP("UiTexts", "俄文"),         QT_TRANSLATE_NOOP("UiTexts", "保加利亚文"),
    QT_TRANSLATE_NOOP("UiTexts", "克罗地亚文"),   QT_TRANSLATE_NOOP("UiTexts", "冰岛文"),
    QT_TRANSLATE_NOOP("UiTexts", "西班牙文"),     QT_TRANSLATE_NOOP("UiTexts", "匈牙利文"),
    QT_TRANSLATE_NOOP("UiTexts", "印尼文"),       QT_TRANSLATE_NOOP("UiTexts", "土耳其文"),
    QT_TRANSLATE_NOOP("UiTexts", "塞尔维亚文"),   QT_TRANSLATE_NOOP("UiTexts", "希伯来文"),
    QT_TRANSLATE_NOOP("UiTexts", "希腊文"),       QT_TRANSLATE_NOOP("UiTexts", "德文"),
    QT_TRANSLATE_NOOP("UiTexts", "意大利语"),     QT_TRANSLATE_NOOP("UiTexts", "拉脱维亚文"),
    QT_TRANSLATE_NOOP("UiTexts", "挪威文"),       QT_TRANSLATE_NOOP("UiTexts", "捷克文"),
    QT_TRANSLATE_NOOP("UiTexts", "斯拉维尼亚文"), QT_TRANSLATE_NOOP("UiTexts", "斯洛伐克文"),
    QT_TRANSLATE_NOOP("UiTexts", "日文"),         QT_TRANSLATE_NOOP("UiTexts", "法文"),
    QT_TRANSLATE_NOOP("UiTexts", "波兰文"),       QT_TRANSLATE_NOOP("UiTexts", "爱沙尼亚文"),
    QT_TRANSLATE_NOOP("UiTexts", "瑞典文"),       QT_TRANSLATE_NOOP("UiTexts", "立陶宛文"),
    QT_TRANSLATE_NOOP("UiTexts", "简体中文"),     QT_TRANSLATE_NOOP("UiTexts", "繁体中文"),
    QT_TRANSLATE_NOOP("UiTexts", "罗马尼亚文"),   QT_TRANSLATE_NOOP("UiTexts", "芬兰文"),
    QT_TRANSLATE_NOOP("UiTexts", "英文"),         QT_TRANSLATE_NOOP("UiTexts", "荷文"),
    QT_TRANSLATE_NOOP("UiTexts", "葡萄牙语"),     QT_TRANSLATE_NOOP("UiTexts", "阿拉伯文"),
    QT_TRANSLATE_NOOP("UiTexts", "韩文"),         QT_TRANSLATE_NOOP("UiTexts", "任何国家"),
};

} // namespace

QString asSentence(const QString &message)
{
    QString sentence = message;
    if (!sentence.isEmpty() && sentence[0] >= u'a' && sentence[0] <= u'z')
        sentence[0] = sentence[0].toUpper();
    return sentence;
}

QString selectorEntry(const QString &entry)
{
    // Great Britain asks for both of the services' codes of the United Kingdom, which the
    // list names once more: one country, under the name users look for.
    if (entry == u"Great Britain")
        return UiTexts::tr("United Kingdom");
    for (const char *source : SelectorEntries) {
        if (entry == QString::fromUtf8(source))
            return UiTexts::tr(source);
    }
    return entry;
}

int shownSelectorEntry(const QStringList &entries, int index)
{
    if (index < 0 || index >= entries.size())
        return index;
    const QString name = selectorEntry(entries[index]);
    for (int i = 0; i < index; ++i) {
        if (selectorEntry(entries[i]) == name)
            return i;
    }
    return index;
}

const UiTexts &texts()
{
    static const UiTexts table = windowTexts();
    return table;
}

} // namespace trawl::ui
