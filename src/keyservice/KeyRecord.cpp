/*
 * Reads and writes the link's records and cuts a received byte stream into record bodies.
 * Framer::feed runs a four-state machine (between records, inside one, in noise, discarding) over
 * each byte. It keeps its state and partial body across calls, so a record split over several
 * reads comes out whole. Bodies it reports as records are meant for parse, and format builds the
 * bytes sent back.
 */
#include "keyservice/KeyRecord.h"

#include <QStringDecoder>

namespace KeyRecord {

namespace {

bool isIdCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Exactly two bytes, each a capital, a digit or '#': "K1" passes, while "k1" and "K" do not.
bool isId(QByteArrayView id)
{
    return id.size() == 2 && isIdCharacter(id[0]) && isIdCharacter(id[1]);
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The shown part of a run of noise.
constexpr qsizetype kNoiseShown = 32;

} // namespace

bool Record::has(QByteArrayView fieldId) const
{
    for (const Field& f : fields)
        if (f.id == fieldId)
            return true;
    return false;
}

QString Record::value(QByteArrayView fieldId) const
{
    for (const Field& f : fields)
        if (f.id == fieldId)
            return f.value;
    return {};
}

Record& Record::add(QByteArrayView fieldId, const QString& value)
{
    fields.append(Field{fieldId.toByteArray(), value});
    return *this;
}

// Splits at every '|': "KR|RN101|" gives "KR", "RN101" and an empty tail, so record KR gets field
// RN with value "101". An empty part anywhere but the end is refused as a field without an ID, and
// an empty body fails the record-ID check.
std::optional<Record> parse(QByteArrayView body, QString* error)
{
    auto refuse = [error](const QString& why) -> std::optional<Record> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QList<QByteArray> parts = body.toByteArray().split(kSeparator);
    if (!isId(parts.first()))
        return refuse(QStringLiteral("the record ID is not two capitals"));
    Record record;
    record.id = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        // The separator after the last field leaves an empty part at the end.
        if (part.isEmpty() && i == parts.size() - 1)
            break;
        if (part.size() < 2 || !isId(QByteArrayView(part).first(2)))
            return refuse(QStringLiteral("field %1 has no two-character field ID").arg(i));
        // A fresh decoder per field keeps an error in one field from carrying into the next.
        // Control characters are checked after decoding, so a tab in a value fails the whole
        // record.
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString value = utf8(part.mid(2));
        if (utf8.hasError())
            return refuse(
                QStringLiteral("field %1 is not UTF-8 text").arg(QString::fromLatin1(part.left(2))));
        for (QChar c : std::as_const(value))
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return refuse(QStringLiteral("field %1 holds a control character")
                                  .arg(QString::fromLatin1(part.left(2))));
        record.fields.append(Field{part.left(2), value});
    }
    return record;
}

// The record ID is followed by '|' even with no fields, and every field ends with '|'. A value
// "a|b" goes out as "ab".
QByteArray format(const Record& record)
{
    QByteArray out;
    out.append(kStx);
    out.append(record.id);
    out.append(kSeparator);
    for (const Field& f : record.fields) {
        out.append(f.id);
        QString clean;
        for (QChar c : f.value)
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c != QLatin1Char(kSeparator))
                clean.append(c);
        out.append(clean.toUtf8());
        out.append(kSeparator);
    }
    out.append(kEtx);
    return out;
}

// Reports the run only when in Noise. In any state it clears the body and count and returns to
// Between, which callers may then override.
void Framer::endNoise(QList<Item>& items)
{
    if (m_state == State::Noise)
        items.append(Item{Kind::Noise, m_body});
    m_body.clear();
    m_noiseLength = 0;
    m_state = State::Between;
}

QList<Framer::Item> Framer::feed(QByteArrayView bytes)
{
    QList<Item> items;
    for (const char c : bytes) {
        switch (m_state) {
        case State::Between:
            if (c == kStx) {
                m_state = State::Inside;
                m_body.clear();
            } else if (!isLineEnd(c)) {
                m_state = State::Noise;
                m_body = QByteArray(1, c);
                m_noiseLength = 1;
                // A lone ETX between records is reported at once as noise holding just that byte.
                if (c == kEtx)
                    endNoise(items);
            }
            break;
        case State::Noise:
            if (c == kStx) {
                endNoise(items);
                m_state = State::Inside;
            } else if (isLineEnd(c) || c == kEtx) {
                if (c == kEtx && m_body.size() < kNoiseShown)
                    m_body.append(c);
                endNoise(items);
            } else if (++m_noiseLength > m_max) {
                items.append(Item{Kind::Oversize, m_body});
                m_body.clear();
                m_state = State::Discard;
            } else if (m_body.size() < kNoiseShown) {
                m_body.append(c);
            }
            break;
        case State::Inside:
            if (c == kEtx) {
                items.append(Item{Kind::Record, m_body});
                m_body.clear();
                m_state = State::Between;
            } else if (c == kStx) {
                // A record cut short by the next one.
                items.append(Item{Kind::Noise, QByteArray(1, kStx) + m_body.left(kNoiseShown - 1)});
                m_body.clear();
            } else if (m_body.size() >= m_max) {
                items.append(Item{Kind::Oversize, m_body.left(kNoiseShown)});
                m_body.clear();
                m_state = State::Discard;
            } else {
                m_body.append(c);
            }
            break;
        // Every byte, STX included, is dropped until an ETX; the bytes after it are read as a
        // fresh stream.
        case State::Discard:
            if (c == kEtx)
                m_state = State::Between;
            break;
        }
    }
    return items;
}

} // namespace KeyRecord
