/*
 * Fills one table with the window's Chinese texts and hands it out through texts(). The table is
 * built on the first call and shared from then on as a constant. Button captions and hints are
 * placed by indexOf() of their command, while the filter and counter texts are placed by their
 * order in the lists. Texts with %1 are templates whose place marker is filled in by whoever shows
 * them.
 */
#include "mailtrawl/ui/uitexts.h"

#include "mailtrawl/ui/command.h"

namespace trawl::ui {

namespace {

// Fields not assigned here stay empty strings, so a text added to UiTexts shows as nothing until
// it gets a line here.
UiTexts chineseTexts()
{
    UiTexts t;
    t.appTitle = QStringLiteral("Trawlmark");
    // The title is spelled out again rather than taken from appTitle, so a new name has to be
    // entered in both places.
    t.defaultHint = QStringLiteral("Trawlmark - 寻找一切您所需要的！");

    t.tabKeyword = QStringLiteral("全自动关键字智能搜索");
    t.tabCrawl = QStringLiteral("自动指定网址定向爬行搜索");
    t.captionKeyword = QStringLiteral("搜索关键字：");
    t.captionExtra = QStringLiteral("附加关键字：");
    t.captionLanguage = QStringLiteral("请选择搜索网址所用语言");
    t.captionCountry = QStringLiteral("请选择搜索网址所处国家");
    t.captionStartUrl = QStringLiteral("指定搜索网址：");
    t.captionStaySite = QStringLiteral("仅搜索这个网址下面的电子邮件地址");
    t.tabBasic = QStringLiteral("搜索选项");
    t.tabFilter = QStringLiteral("邮件地址过滤设置");
    t.captionTimeout = QStringLiteral("连接超时：");
    t.captionDepth = QStringLiteral("爬行深度：");
    t.captionParallel = QStringLiteral("线程数量：");
    // The order is a contract: search by address, exclude by address, search by name, exclude by
    // name. hintFilter below follows it, so entry 2 of both lists concerns the names to search
    // for.
    t.captionFilter = {
        QStringLiteral("搜索属于这些地址的邮件："), QStringLiteral("排除属于这些地址的邮件："),
        QStringLiteral("搜索包含这些名称的邮件："), QStringLiteral("排除包含这些名称的邮件：")};
    t.listPending = QStringLiteral("待处理网址");
    t.listVisited = QStringLiteral("已处理网址");
    t.listAddresses = QStringLiteral("已找到邮件地址");
    // The first six entries label counts and the last three label the start time, end time and
    // time used. Moving one puts a label beside another value without a compile error.
    t.counterCaption = {
        QStringLiteral("分析处理网址总计数量："), QStringLiteral("已经分析处理网址数量："),
        QStringLiteral("尚未分析处理网址数量："), QStringLiteral("已经找到邮件地址数量："),
        QStringLiteral("重复邮件地址排除数量："), QStringLiteral("非法邮件地址排除数量："),
        QStringLiteral("邮件地址搜索起始时间："), QStringLiteral("邮件地址搜索结束时间："),
        QStringLiteral("本次搜索总计耗用时间：")};
    // Indexing through the command instead of by position keeps each caption with its button even
    // if the assignments are reordered. The array has 16 slots, so indexOf() has to stay below 16
    // here and for buttonHint.
    t.buttonCaption[indexOf(Command::MailSearch)] = QStringLiteral("邮件地址搜索");
    t.buttonCaption[indexOf(Command::Website)] = QStringLiteral("软件网站");
    t.buttonCaption[indexOf(Command::MailUs)] = QStringLiteral("软件信箱");
    t.buttonCaption[indexOf(Command::Help)] = QStringLiteral("使用帮助");
    t.buttonCaption[indexOf(Command::Settings)] = QStringLiteral("高级设置");
    t.buttonCaption[indexOf(Command::Exit)] = QStringLiteral("退出程序");
    t.buttonCaption[indexOf(Command::Start)] = QStringLiteral("开始搜索");
    t.buttonCaption[indexOf(Command::Continue)] = QStringLiteral("继续搜索");
    t.buttonCaption[indexOf(Command::Clear)] = QStringLiteral("清空数据");
    t.buttonCaption[indexOf(Command::Save)] = QStringLiteral("导出结果");
    t.buttonCaption[indexOf(Command::Stop)] = QStringLiteral("停止搜索");
    // The symbol buttons name what they do for screen readers.
    t.buttonCaption[indexOf(Command::Minimize)] = QStringLiteral("最小化");
    t.buttonCaption[indexOf(Command::Close)] = QStringLiteral("关闭");
    t.buttonCaption[indexOf(Command::ExportUrls)] = QStringLiteral("输出网址");
    t.buttonCaption[indexOf(Command::SortAddresses)] = QStringLiteral("排序邮件地址");
    t.buttonCaption[indexOf(Command::ImportUrls)] = QStringLiteral("输入网址");

    t.hintKeyword =
        QStringLiteral("通过输入搜索关键字以及附加关键字，让软件进行全自动的智能搜索...");
    t.hintExtra = QStringLiteral("输入附加关键字的话会增加搜索精度，但也相应的会减少搜索结果...");
    t.hintCrawlTab = QStringLiteral("从一个网址开始定向爬行搜索，这样搜索结果会针对性很强哦...");
    t.hintStartUrl = QStringLiteral("从这个网址开始定向爬行搜索，这样搜索结果会针对性很强哦...");
    t.hintStaySiteCaption = QStringLiteral("不链接到其它网站，只搜索这个网址下面的电子邮件...");
    t.hintStaySiteBox = QStringLiteral("不链接到其它网站，只搜索当前网站下的邮件...");
    t.hintBasicTab = QStringLiteral("邮件搜索的基本选项...");
    t.hintFilterTab = QStringLiteral("邮件地址过滤设置...");
    // This hint and the next give the same advice about slow connections in different words; a
    // change of meaning belongs in both.
    t.hintTimeoutCaption =
        QStringLiteral("当网速较慢，则可将连接超时设置为较大数值，以增强搜索效果，反之亦然...");
    t.hintTimeoutMarks =
        QStringLiteral("如果网速较慢的话，将连接超时设置大一些，搜索效果会更好，反过来也一样哦...");
    t.hintDepth = QStringLiteral("呵呵，显而易见，爬行深度越深，找到的邮件地址也就越多啦...");
    t.hintParallelCaption = QStringLiteral("在网络速度足够的情况下，可将线程数量设定为较大数值，"
                                           "以加快搜索速度，反之亦然...");
    t.hintParallelMarks = QStringLiteral("如果你得网速足够块的话，就可以把线程数量设置大一些来加快"
                                         "速度，呵呵，反过来页是一样的...");
    t.hintFilter = {
        QStringLiteral(
            "仅搜索属于这些地址的邮件，如有多个地址中间可用空格分开，例：'s1.com s2.com'"),
        QStringLiteral("排除属于这些地址的邮件，如有多个地址中间可用空格分开，例：'s1.com s2.com'"),
        QStringLiteral(
            "仅搜索包含这些名称的邮件，如有多个名称中间可用空格分开，例：'soft webmaster down'"),
        QStringLiteral(
            "排除包含这些名称的邮件，如有多个名称中间可用空格分开，例：'soft webmaster dowm'")};
    // Commands without a line here, such as Help, Exit, Minimize and Close, keep an empty hint.
    t.buttonHint[indexOf(Command::ExportUrls)] = QStringLiteral("输出这些网址...");
    t.buttonHint[indexOf(Command::Settings)] = QStringLiteral(
        "设置元搜索服务（SearXNG），在 Google 和百度拒绝程序的请求时也能搜索关键字...");
    t.buttonHint[indexOf(Command::SortAddresses)] =
        QStringLiteral("将邮件地址根据字母顺序依次排列...");
    t.buttonHint[indexOf(Command::Start)] = QStringLiteral("根据输入数据开始搜索...");
    t.buttonHint[indexOf(Command::Stop)] =
        QStringLiteral("停止进行中的搜索过程，由于与服务器断开连接需要一些时间，"
                       "所以软件并不一定不会立刻停止搜索...");
    t.buttonHint[indexOf(Command::Save)] =
        QStringLiteral("将搜索到的邮件地址保存到文本文件中去...");
    t.buttonHint[indexOf(Command::Continue)] = QStringLiteral("继续上次没有完成的搜索任务...");
    t.buttonHint[indexOf(Command::ImportUrls)] = QStringLiteral("从文本文件中输入网址以便搜索...");
    t.buttonHint[indexOf(Command::Clear)] = QStringLiteral("清空全部已有数据...");

    t.nameDragBand = QStringLiteral("拖动窗口");
    t.nameMarker = QStringLiteral("菜单指示");
    t.nameBusy = QStringLiteral("正在搜索");
    t.nameProgress = QStringLiteral("搜索结果翻页进度");
    t.nameScrollUp = QStringLiteral("向上");
    t.nameScrollDown = QStringLiteral("向下");
    t.nameStatus = QStringLiteral("状态");

    // A translation has to keep %1: QString::arg() puts the value in its place, and without the
    // marker the reason would be lost.
    t.saveFailed = QStringLiteral("无法保存文件：%1");

    t.noteRobotsDisallowed = QStringLiteral("robots.txt 不允许 %1 个网址");
    t.notePausedSites = QStringLiteral("%1 个站点要求暂停");

    // The label itself carries the condition for the option: it is meant for sites the user is
    // entitled to crawl. A translation should keep that part.
    t.ignoreRobots = QStringLiteral("忽略 robots.txt 规则（仅用于您有权抓取的网站）");
    t.keepHistory = QStringLiteral("保存搜索历史");
    t.forgetHistory = QStringLiteral("删除搜索历史…");
    // The question says that the deletion cannot be undone, so the user learns it before
    // confirming.
    t.forgetHistoryQuestion = QStringLiteral("确定要删除全部搜索历史吗？此操作无法撤销。");
    t.forgetHistoryFailed = QStringLiteral("无法删除搜索历史：%1");
    return t;
}

} // namespace

// The static local is initialised once, even when threads make the first call together. The
// reference stays valid until static objects are destroyed at exit, so callers need not copy the
// table.
const UiTexts &texts()
{
    static const UiTexts table = chineseTexts();
    return table;
}

} // namespace trawl::ui
