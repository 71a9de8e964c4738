#include "CollectCommand.h"

#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"

#include <QFile>
#include <cstdio>

namespace CollectCommand {

using namespace DataCards;

namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The terminal's side of a collection: the room box and lock time are kept here.
class TerminalDesk final : public CollectionDesk
{
public:
    TerminalDesk(const Options& options, Terminal& terminal) : m_options(options), m_terminal(terminal)
    {
        m_room = options.room.value_or(QString());
    }

    bool confirmNextCard(int card, const QString&, const QString& text) override
    {
        if (m_options.yes)
            return true;
        return m_terminal.ask(QStringLiteral("%1 [card %2] (y/n) ").arg(text).arg(card));
    }
    void waitingForCard(int card, bool waiting) override
    {
        if (waiting)
            m_terminal.note(QStringLiteral("waiting for data card %1").arg(card));
    }
    QString roomBox() const override { return m_room; }
    void setRoomBox(const QString& roomNo) override { m_room = roomNo; }
    QDateTime lockTime() const override { return m_lockTime; }
    void setLockTime(const QDateTime& when) override { m_lockTime = when; }

private:
    const Options& m_options;
    Terminal& m_terminal;
    QString m_room;
    QDateTime m_lockTime;
};

} // namespace

std::optional<Screen> screenNamed(const QString& name)
{
    if (name == QLatin1String("lock"))
        return Screen::LockOpening;
    if (name == QLatin1String("access"))
        return Screen::AccessControl;
    if (name == QLatin1String("patrol"))
        return Screen::Patrol;
    return std::nullopt;
}

struct ConsoleTerminal::Tty
{
    QFile file{QStringLiteral("/dev/tty")};
};

ConsoleTerminal::ConsoleTerminal() : m_tty(std::make_unique<Tty>())
{
    if (!m_tty->file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        m_tty.reset();
}

ConsoleTerminal::~ConsoleTerminal() = default;

bool ConsoleTerminal::ask(const QString& question)
{
    QByteArray answer;
    if (m_tty) {
        m_tty->file.write(question.toUtf8());
        answer = m_tty->file.readLine();
    } else {
        char line[256];
        if (std::fgets(line, sizeof line, stdin))
            answer = line;
    }
    const QByteArray word = answer.trimmed().toLower();
    return word == "y" || word == "yes";
}

void ConsoleTerminal::note(const QString& text)
{
    if (m_tty)
        m_tty->file.write((text + u'\n').toUtf8());
}

QString csvHeader()
{
    return QStringLiteral("card_type,card_no,room_no,unlock_time,get_time,issue_log_id");
}

QString csvLine(const OpeningRecord& r)
{
    return QStringList{csvField(r.cardType),
                       QString::number(r.cardNo),
                       csvField(r.roomNo),
                       r.unlockTime.toString(QLatin1String(kTimeFormat)),
                       r.getTime.toString(QLatin1String(kTimeFormat)),
                       QString::number(r.issueLogId)}
        .join(u',');
}

QString summaryLine(const Result& result)
{
    const QString series = result.series < 0 ? QStringLiteral("none") : QString::number(result.series);
    return QStringLiteral("series %1, %2 records read, %3 stored")
        .arg(series)
        .arg(result.counted)
        .arg(result.stored.size());
}

int run(TForm_Com& com, const Options& options, Terminal& terminal, QTextStream& out, QTextStream& err)
{
    TerminalDesk desk(options, terminal);
    PrepareEncoder(com);
    const Result result = Collect(com, DataM(), desk, Request{options.screen});
    try {
        RestoreEncoder(com);
    } catch (const std::exception&) {
        // the records are read; the keys are loaded again by the next desk that opens the port
    }
    out << csvHeader() << '\n';
    for (const OpeningRecord& r : result.stored)
        out << csvLine(r) << '\n';
    out.flush();
    err << summaryLine(result) << '\n';
    if (result.code != Code::Completed) {
        err << QStringLiteral("code %1").arg(static_cast<int>(result.code));
        if (!result.text.isEmpty())
            err << ": " << result.text;
        err << '\n';
    }
    if (!result.detail.isEmpty())
        err << result.detail << '\n';
    err.flush();
    return static_cast<int>(result.code);
}

} // namespace CollectCommand
