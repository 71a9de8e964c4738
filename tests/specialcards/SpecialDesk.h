#pragma once

// A desk for the special cards: the demo installation with the emulated encoder, the console
// with the special-card screens, and readers of what a card and its records hold.

#include "ScreenDesk.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/specialcards/SpecialCardScreens.h"
#include "gui/specialcards/TForm_init.h"
#include "gui/specialcards/TForm_issue_allcard.h"
#include "gui/specialcards/TForm_issue_qudian.h"
#include "gui/specialcards/TForm_issue_setcard.h"
#include "gui/specialcards/Tform_lead.h"

#include <QTest>
#include <memory>

// The issue_card_log row of a card, as stored.
struct IssueRow
{
    int count = 0; // rows of the card's serial
    QString serial;
    int cardType = -1;
    QString cardTypeName;
    QString roomNo;
    int lostCard = -1;
    QString holderName;
    QString holderId;
    QString remark;
    QDateTime checkin;
    QDateTime checkout;
    QString imageHex;
    QString status;
};

struct SpecialDesk : ScreenDesk
{
    static constexpr int kNever = 24 * 3600 * 1000;

    std::unique_ptr<Tform_main> console;
    TForm_issue_allcard* allcard = nullptr;
    TForm_issue_setcard* setcard = nullptr;
    TForm_issue_qudian* qudian = nullptr;
    Tform_lead* lead = nullptr;
    TForm_init* init = nullptr;
    int programEnded = 0;

    explicit SpecialDesk(const QString& language = QStringLiteral("en")) : ScreenDesk(language)
    {
        console = std::make_unique<Tform_main>();
        installSpecialCardScreens(*console, [this] { ++programEnded; });
        allcard = console->findChild<TForm_issue_allcard*>(QStringLiteral("Form_issue_allcard"));
        setcard = console->findChild<TForm_issue_setcard*>(QStringLiteral("Form_issue_setcard"));
        qudian = console->findChild<TForm_issue_qudian*>(QStringLiteral("Form_issue_qudian"));
        lead = console->findChild<Tform_lead*>(QStringLiteral("form_lead"));
        init = console->findChild<TForm_init*>(QStringLiteral("Form_init"));
        // The console's refresh and the polls run only when a test calls them.
        for (QTimer* t : {&console->Timer1, &console->Timer3, &init->Timer1})
            t->setInterval(kNever);
    }

    ~SpecialDesk()
    {
        for (QWidget* w : std::initializer_list<QWidget*>{allcard, setcard, qudian, lead, init}) {
            if (w->isVisible())
                w->close();
        }
    }

    // The card image on the encoder's card (or the one pulled last), decoded.
    TCard cardOnEncoder()
    {
        TCard card;
        TCard::imageFromHex(lastCardImageHex(), card.image);
        card.Decode();
        return card;
    }
    // The card sector's trailer as stored on the card.
    QByteArray trailer() const
    {
        const MifareClassic* c = engine.card();
        return c ? c->rawBlock(cfg::sys().sector * 4 + 3) : QByteArray();
    }

    IssueRow issueRow(qint64 serial)
    {
        IssueRow row;
        DataSet q;
        q.setConnection(&DataM().Conn);
        q.setSql(QStringLiteral("select * from issue_card_log where card_hard_no = :serial order by id"));
        q.bindValue(QStringLiteral("serial"), QString::number(serial));
        q.open();
        row.count = q.recordCount();
        if (q.isEmpty())
            return row;
        q.last();
        auto text = [&](const char* f) { return q.field(QLatin1String(f)).toString(); };
        row.serial = text("card_hard_no");
        row.cardType = q.field(QStringLiteral("card_type")).toInt();
        row.cardTypeName = text("card_type_name");
        row.roomNo = text("room_no");
        row.lostCard = q.field(QStringLiteral("yn_loss")).toInt();
        row.holderName = text("own_name");
        row.holderId = text("own_id");
        row.remark = text("remark");
        row.checkin = q.field(QStringLiteral("checkin_datetime")).toDateTime();
        row.checkout = q.field(QStringLiteral("checkout_datetime")).toDateTime();
        row.imageHex = text("card_date_hex");
        row.status = text("card_status_code");
        return row;
    }
    int issueRows() { return count(QStringLiteral("issue_card_log")); }
    int specialLogRows() { return count(QStringLiteral("log where type = 5")); }
    QString lastLogRemark()
    {
        return scalar(QStringLiteral("select remark from log where type = 5 order by id desc")).toString();
    }
    void refuseRight(const char* code)
    {
        exec(QStringLiteral("update group_right set the_right = 0 where code = '%1'")
                 .arg(QLatin1String(code)));
    }
    // Frames of the probe that precedes a write: where a write's own frames begin.
    int probeFrames()
    {
        placeBlankCard(0x0F0F0F0F);
        engine.resetFrameLog();
        TCard read;
        cards.ReadCardOwnPort(read);
        return engine.frameCount();
    }
};
