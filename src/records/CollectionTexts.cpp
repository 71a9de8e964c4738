#include "records/CollectionTexts.h"

#include "config/Settings.h"
#include "config/TextIds.h"

#include <algorithm>

namespace DataCards {

namespace {

const TextTables& T()
{
    return cfg::texts();
}

bool fromTables(Screen screen)
{
    return screen == Screen::LockOpening;
}

QString ordinal(int card)
{
    static const char* const names[] = {"", "一", "二", "三", "四", "五", "六"};
    return QString::fromUtf8(names[std::clamp(card, 0, 6)]);
}

QString notThatCard(int card)
{
    return QStringLiteral("这不是第%1张数据卡，请放上第%1张数据卡再继续!").arg(ordinal(card));
}

QString recordCount(int count, const char* end)
{
    return T().label(RecordText::RecordCount) + u':' + QString::number(count) + QLatin1String(end);
}

QString tableText(Code code, int count)
{
    switch (code) {
    case Code::Completed:
        return T().state(RecordText::Completed) + recordCount(count, "!");
    case Code::NoCard:
        return T().state(RecordText::NoDataCard);
    case Code::CardNotIdentified:
        return T().state(RecordText::CardNotIdentified);
    case Code::KeyRefused:
        return T().state(RecordText::KeyRefused);
    case Code::NotFirstCard:
        return T().state(RecordText::NotFirstCard);
    case Code::NotSecondCard:
        return T().state(RecordText::NotSecondCard);
    case Code::Stopped:
        return T().state(RecordText::StoppedByOperator);
    case Code::NotThirdCard:
        return T().state(RecordText::NotThirdCard);
    case Code::HeaderUnreadable:
        return T().state(RecordText::CardUnreadable);
    case Code::FinalBlockEmpty:
        return recordCount(count, "!");
    case Code::NotFourthCard:
    case Code::NotFifthCard:
    case Code::NotSixthCard:
        return notThatCard(static_cast<int>(code) - 10);
    case Code::SeriesNotCollected:
        return QString();
    case Code::Failed:
        return QStringLiteral("Get Data Error");
    }
    return QString();
}

QString ownText(Code code, int count)
{
    switch (code) {
    case Code::Completed:
        return QStringLiteral("Data retrieval completed. Total no. of records is %1!").arg(count);
    case Code::NoCard:
        return QStringLiteral("无卡");
    case Code::CardNotIdentified:
        return QStringLiteral("错误的卡号");
    case Code::KeyRefused:
        return QStringLiteral("密码错误");
    case Code::NotFirstCard:
        return notThatCard(1);
    case Code::NotSecondCard:
        return notThatCard(2);
    case Code::Stopped:
        return QStringLiteral("用户中止操作");
    case Code::NotThirdCard:
        return notThatCard(3);
    case Code::HeaderUnreadable:
        return QStringLiteral("读卡错误");
    case Code::FinalBlockEmpty:
        return QStringLiteral("读卡完成. 记录条数是%1!").arg(count);
    case Code::NotFourthCard:
    case Code::NotFifthCard:
    case Code::NotSixthCard:
        return notThatCard(static_cast<int>(code) - 10);
    case Code::SeriesNotCollected:
        return QString();
    case Code::Failed:
        return QStringLiteral("数据获取失败");
    }
    return QString();
}

} // namespace

QString endingText(Screen screen, Code code, int count)
{
    return fromTables(screen) ? tableText(code, count) : ownText(code, count);
}

bool endsInMessageBox(Code code)
{
    switch (code) {
    case Code::Completed:
    case Code::Stopped:
    case Code::FinalBlockEmpty:
    case Code::SeriesNotCollected:
        return false;
    default:
        return true;
    }
}

QString questionTitle(Screen screen)
{
    return fromTables(screen) ? QStringLiteral("Info") : QStringLiteral("提示");
}

QString questionText(Screen screen, int card)
{
    if (fromTables(screen))
        return T().state(card == 2 ? RecordText::AskSecondCard : RecordText::AskThirdCard);
    return QStringLiteral("第%1张数据卡读取完成.请放上第%2张数据卡,然后点击 [Yes]. 读取第%2张数据卡!")
        .arg(ordinal(card - 1), ordinal(card));
}

QString cardTakenText(Screen screen, int series, int card)
{
    if (fromTables(screen))
        return T().state(RecordText::ReadingNextCard);
    const QString text = QStringLiteral("正在读第%1张数据卡").arg(ordinal(card));
    const bool withStop = card == 6 || (card == 3 && (screen == Screen::Patrol || series == 0));
    return withStop ? text + u'.' : text;
}

QString countText(Screen screen, CountAt where, int count)
{
    const QString n = QString::number(count) + u'.';
    if (fromTables(screen)) {
        switch (where) {
        case CountAt::FirstCardSmallSector:
            return recordCount(count, ".");
        case CountAt::LaterCardSmallSector:
            return QStringLiteral("Total Record ") + n;
        case CountAt::LargeSector:
            return QStringLiteral("Total Record") + n;
        case CountAt::FinalBlock:
            return QStringLiteral("记录条数") + n;
        }
    }
    return (where == CountAt::LargeSector ? QStringLiteral("记录条数 ： ") : QStringLiteral("记录条数：")) +
           n;
}

QString clearingText(Screen screen)
{
    return fromTables(screen) ? QStringLiteral("Clear Card") : QStringLiteral("清空卡");
}

QString clearedText(Screen screen, const ClearResult& result)
{
    if (result.ok())
        return fromTables(screen) ? QStringLiteral("OK") : QStringLiteral("清空完成");
    const QString count = QString::number(result.notCleared);
    return fromTables(screen) ? T().state(RecordText::BlocksNotCleared) + count
                              : QStringLiteral("未清空的块数：") + count;
}

QString nothingToPrintText(Screen screen)
{
    return fromTables(screen) ? T().state(RecordText::NothingToPrint)
                              : QStringLiteral("无任何记录，不能进行打印!");
}

QString printFailedText(Screen screen)
{
    return fromTables(screen) ? T().state(RecordText::PrintFailed) : QStringLiteral("打印失败");
}

} // namespace DataCards
