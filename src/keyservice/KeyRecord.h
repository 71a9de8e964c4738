#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// The records of the key-service link: ASCII records framed as
//
//     STX RecordID '|' FieldID value '|' FieldID value '|' ... ETX
//
// A record ID and a field ID are two characters each (capital letters, digits or '#'); a value
// runs to the next '|' and may be empty. Values travel as UTF-8 so that guest names in any
// script arrive whole. Nothing here touches a socket: the link hands in the bytes it received and
// sends the bytes it is given.
namespace KeyRecord {

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr char kSeparator = '|';
// The longest record body accepted. A key request with every field filled is well under 1 KB;
// a sender that goes past this without ETX is not speaking the protocol.
inline constexpr qsizetype kMaxRecordBytes = 4096;

struct Field
{
    QByteArray id;
    QString value;
};

struct Record
{
    QByteArray id;
    QList<Field> fields;

    bool has(QByteArrayView fieldId) const;
    // The value of the first field of that ID (empty when there is none).
    QString value(QByteArrayView fieldId) const;
    Record& add(QByteArrayView fieldId, const QString& value);
};

// A record body (the bytes between STX and ETX). Nothing, with the reason in *error, for a body
// that is not a record: a bad record ID, a field shorter than its ID, a bad field ID, text that
// is not UTF-8.
std::optional<Record> parse(QByteArrayView body, QString* error = nullptr);

// The record framed for the wire. Characters that would break the framing (STX, ETX, '|', other
// control characters) are left out of values.
QByteArray format(const Record& record);

// Cuts a byte stream into record bodies. Bytes outside a record (and a record cut short by a new
// STX) are noise: each run of it is reported once, when the next record starts or a line or ETX
// ends it. Line ends between records are allowed and ignored. A record or a run of noise that
// grows past the size limit is reported as oversize and the framer drops everything up to the
// next ETX.
class Framer
{
public:
    enum class Kind { Record, Noise, Oversize };
    struct Item
    {
        Kind kind;
        QByteArray body; // the record body; for noise, its first bytes
    };

    explicit Framer(qsizetype maxRecordBytes = kMaxRecordBytes) : m_max(maxRecordBytes) {}
    QList<Item> feed(QByteArrayView bytes);
    // True while a record has begun and not ended (a sender that stops here has stalled).
    bool insideRecord() const { return m_state == State::Inside; }

private:
    enum class State { Between, Inside, Noise, Discard };
    void endNoise(QList<Item>& items);

    qsizetype m_max;
    State m_state = State::Between;
    QByteArray m_body;
    qsizetype m_noiseLength = 0;
};

} // namespace KeyRecord
