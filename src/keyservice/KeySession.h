#pragma once

#include "keyservice/KeyRecord.h"
#include "keyservice/KeyRequest.h"

#include <QList>
#include <QTime>
#include <variant>

// One link of a hotel system, as records: what comes in, what goes out. No socket and no card
// work here; the link feeds received bytes in and carries out the steps that come back (bytes to
// send, requests for the key service, closing the link), and formats the answers of requests.
//
// The link: the hotel system starts it with LS and gets LS, the interface's LD (description) and
// LR records (the fields of each record the interface reads and writes) and LA back; LA is
// answered with LA (link alive), LE with LE, after which the link is closed. Its own LD and LR
// records are taken without an answer. KR (key request) and KD (key delete) become requests;
// every other record, bytes outside a record and a record that is not well formed are answered
// with KA and a negative status; a record longer than the limit closes the link after its answer.
// Until the link has been started, KR and KD are refused (unless the settings waive the start):
// records carry no credentials, so a client must at least speak the link before it gets a key.
class KeySession
{
public:
    struct Settings
    {
        QString operatorName;
        QString password;
        QTime defaultCheckoutTime{12, 0};
        bool requireLinkStart = true;
    };

    // A KR or KD refused without reaching the key service: what it asked and its answer.
    struct Refusal
    {
        QString request;
        KeyOutcome outcome;
    };

    struct Steps
    {
        QList<QByteArray> send;
        QList<KeyRequest> requests;
        QList<Refusal> refused;
        // The link is to be closed: after the answers of its requests, farewell goes last.
        bool close = false;
        QByteArray farewell;
        // A whole record came in (line ends and bytes outside records do not count).
        bool heard = false;
    };

    explicit KeySession(Settings settings) : m_settings(std::move(settings)) {}

    Steps receive(QByteArrayView bytes);
    bool midRecord() const { return m_framer.insideRecord(); }
    bool started() const { return m_started; }

    // The request a KR or KD record asks for, or the refusal it earns.
    std::variant<KeyRequest, KeyOutcome> requestOf(const KeyRecord::Record& record) const;
    // The KA answering one card of the request.
    static KeyRecord::Record answer(const KeyRequest& request, const KeyOutcome& outcome);
    // The answer status of an outcome: OK, or what kind of refusal it was.
    static QString answerStatus(const KeyOutcome& outcome);
    // The outcome's text, and that the request's name was cut when it was.
    static QString clearText(const KeyRequest& request, const KeyOutcome& outcome);
    // A request in short, for the log and the console: "KR KTN RN10102", "KD RN10102".
    static QString describe(const KeyRequest& request);
    static QString describe(const KeyRecord::Record& record);

private:
    void handle(const KeyRecord::Record& record, Steps& steps);
    static void refuse(Steps& steps, int except, const QString& detail);

    Settings m_settings;
    KeyRecord::Framer m_framer;
    bool m_started = false;
};

// Field values of the link: dates YYMMDD, times HHMM or HHMMSS (wall-clock readings).
namespace KeyFields {
std::optional<QDate> date(const QString& text);
std::optional<QTime> time(const QString& text);
QString dateText(const QDateTime& when);
QString timeText(const QDateTime& when);
// Door options as digits 0-7, optionally separated by commas ("13" or "1,3"): the door byte.
std::optional<quint8> doorByte(const QString& text);
} // namespace KeyFields
