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

// The text of an ending: the lock-opening screen's "state" entry, or the other screens' own text
// (empty where the ending has a text made from the count, or is a wrong card of the set).
struct EndingTexts
{
    Code code;
    int stateEntry;
    const char* own;
};
constexpr EndingTexts kEndingTexts[] = {
    {Code::NoCard, RecordText::NoDataCard, "无卡"},
    {Code::CardNotIdentified, RecordText::CardNotIdentified, "错误的卡号"},
    {Code::KeyRefused, RecordText::KeyRefused, "密码错误"},
    {Code::NotFirstCard, RecordText::NotFirstCard, nullptr},
    {Code::NotSecondCard, RecordText::NotSecondCard, nullptr},
    {Code::Stopped, RecordText::StoppedByOperator, "用户中止操作"},
    {Code::NotThirdCard, RecordText::NotThirdCard, nullptr},
    {Code::HeaderUnreadable, RecordText::CardUnreadable, "读卡错误"},
    {Code::NotADataCard, RecordText::CardUnreadable, "读卡错误"},
    {Code::NotFourthCard, 0, nullptr},
    {Code::NotFifthCard, 0, nullptr},
    {Code::NotSixthCard, 0, nullptr},
};

// The place in its set of the card that a wrong-card ending names (1..6), or 0.
int wrongCard(Code code)
{
    for (int card = 1; card <= 6; ++card)
        if (wrongCardCode(card) == code)
            return card;
    return 0;
}

QString countedText(Screen screen, Code code, int count)
{
    if (code == Code::Completed)
        return fromTables(screen)
                   ? T().state(RecordText::Completed) + recordCount(count, "!")
                   : QStringLiteral("Data retrieval completed. Total no. of records is %1!").arg(count);
    return fromTables(screen) ? recordCount(count, "!")
                              : QStringLiteral("读卡完成. 记录条数是%1!").arg(count);
}

} // namespace

QString endingText(Screen screen, Code code, int count)
{
    switch (code) {
    case Code::Completed:
    case Code::FinalBlockEmpty:
        return countedText(screen, code, count);
    case Code::SeriesNotCollected:
        return QString();
    case Code::Failed:
        return fromTables(screen) ? QStringLiteral("Get Data Error") : QStringLiteral("数据获取失败");
    default:
        break;
    }
    for (const EndingTexts& t : kEndingTexts) {
        if (t.code != code)
            continue;
        if (fromTables(screen) && t.stateEntry != 0)
            return T().state(t.stateEntry);
        return t.own ? QString::fromUtf8(t.own) : notThatCard(wrongCard(code));
    }
    return QString();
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

QString blockRanges(const QList<int>& blocks)
{
    QStringList runs;
    for (qsizetype i = 0; i < blocks.size();) {
        qsizetype j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1)
            ++j;
        runs.append(j == i ? QString::number(blocks[i])
                           : QString::number(blocks[i]) + u'-' + QString::number(blocks[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QString notReadText(const QList<UnreadBlocks>& notRead, int count)
{
    QStringList parts;
    for (const UnreadBlocks& u : notRead) {
        if (u.wholeCard)
            parts.append(T().state(RecordText::CardNotRead).arg(u.card));
        else
            parts.append(T().state(RecordText::BlocksNotRead)
                             .arg(u.card)
                             .arg(QString::fromLatin1(u.uid.toHex().toUpper()), blockRanges(u.blocks)));
    }
    parts.append(recordCount(count, "."));
    return parts.join(u' ');
}

QString cardAwayText(int card)
{
    return T().state(RecordText::PutCardBack).arg(card);
}

QString otherCardText(int card, const QByteArray& uid)
{
    return T().state(RecordText::OtherCardLaid).arg(QString::fromLatin1(uid.toHex().toUpper())).arg(card);
}

QString notADataCardText()
{
    return T().state(RecordText::NotADataCard);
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
