/*
 * Reads and rewrites INI files line by line, so a save keeps comments, blank lines, key order,
 * spelling and the file's encoding. reload decodes the bytes: UTF-8 when there is a byte order
 * mark, otherwise UTF-8 or GBK as decide chooses. It splits the text into Line records tagged with
 * the lower-cased section and key, and every lookup scans those records case-insensitively.
 * Setters edit or insert records in memory. The write methods and writeIntegers save at once,
 * while setString and setInteger wait for commit. save encodes the lines as they were read and
 * writes them through FileSafety::writeWhole, throwing WriteError on failure.
 */
#include "platform/IniFile.h"

#include "platform/FileSafety.h"
#include "platform/WallClock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <limits>
#include <stdexcept>

namespace {

QString unquote(QString value)
{
    // Only one pair of matching quotes is removed, after trimming. For example, `  "a b" ` gives
    // `a b`, while `"x'` stays as it is.
    value = value.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool decodeUtf8(const QByteArray& bytes, QString& out)
{
    // Stateless, so each call decodes on its own; hasError reports any invalid sequence.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(bytes);
    return !decoder.hasError();
}

bool decodeGbk(const QByteArray& bytes, QString& out)
{
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    // A Qt build without a GBK codec gives an invalid decoder, which counts as not GBK.
    if (!decoder.isValid())
        return false;
    out = decoder.decode(bytes);
    return !decoder.hasError();
}

// Text whose characters beyond ASCII are those of Chinese settings (CJK ideographs and their
// punctuation, full-width forms, kana, general punctuation), or also Latin-1 letters with accents.
bool isSettingsText(const QString& text, bool latin1)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            continue;
        const bool chinese = (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
                             (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
                             (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x2000 && u <= 0x206F) || c.isSurrogate();
        if (!chinese && !(latin1 && u >= 0xA0 && u <= 0xFF))
            return false;
    }
    return true;
}

} // namespace

IniFile::Encoding IniFile::decide(const QByteArray& bytes, QString& text)
{
    // Valid UTF-8 is not proof: a short GBK value is often valid UTF-8 by chance ("前台" is C7 B0 CC A8,
    // which reads as "ǰ̨"). UTF-8 wins when its text is Chinese or Latin-1 (accented letters), GBK
    // when its text is Chinese (GBK reads "é" in UTF-8 as a CJK ideograph, so UTF-8 is asked first).
    QString utf8;
    QString gbk;
    const bool validUtf8 = decodeUtf8(bytes, utf8);
    const bool validGbk = decodeGbk(bytes, gbk);
    // Pure ASCII is valid UTF-8 and passes isSettingsText, so it is always taken as UTF-8.
    if (validUtf8 && isSettingsText(utf8, true)) {
        text = utf8;
        return Encoding::Utf8;
    }
    if (validGbk && isSettingsText(gbk, false)) {
        text = gbk;
        return Encoding::Gbk;
    }
    if (validUtf8) {
        text = utf8;
        return Encoding::Utf8;
    }
    if (validGbk) {
        text = gbk;
        return Encoding::Gbk;
    }
    // Neither decodes cleanly, so GBK is used with replacement characters for the bad bytes.
    QStringDecoder lossy("GBK");
    if (lossy.isValid()) {
        text = lossy.decode(bytes);
        return Encoding::Gbk;
    }
    // Without a GBK codec, each byte becomes one character and the file is later saved as UTF-8.
    text = QString::fromLatin1(bytes);
    return Encoding::Utf8;
}

namespace {} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    // A missing file leaves no lines and m_existed false; setters still work on the empty list.
    reload();
}

void IniFile::reload()
{
    m_lines.clear();
    m_bom = m_gbk = false;
    QFile file(m_path);
    m_existed = file.open(QIODevice::ReadOnly);
    if (!m_existed)
        return;
    QByteArray bytes = file.readAll();
    // The byte order mark is removed before decoding and remembered so save writes it back.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        bytes.remove(0, 3);
    }
    QString text;
    if (m_bom)
        decodeUtf8(bytes, text);
    else
        m_gbk = decide(bytes, text) == Encoding::Gbk;
    // The newline becomes "\n" only for text with LF and no CRLF; otherwise m_newline keeps the
    // value it held.
    if (!text.contains(QLatin1String("\r\n")) && text.contains(u'\n'))
        m_newline = QStringLiteral("\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList raw = text.split(u'\n');
    // A final newline leaves one empty element, which is dropped so save does not add a blank
    // line. For example, "a=1\n" splits to "a=1" and "", leaving only "a=1".
    if (!raw.isEmpty() && raw.back().isEmpty())
        raw.removeLast();

    QString current;
    for (const QString& lineText : raw) {
        Line line{lineText, {}, {}};
        const QString t = lineText.trimmed();
        if (t.startsWith(u'[')) {
            const int close = t.indexOf(u']');
            if (close > 0) {
                // The name runs up to the first ']' and is trimmed and lower-cased, so "[ Main ]"
                // gives "main". A '[' line without ']' is handled as an ordinary line below.
                current = t.mid(1, close - 1).trimmed().toLower();
                line.section = current;
                m_lines.append(line);
                continue;
            }
        }
        // Only ';' marks a comment here, so "#a=1" is read as key "#a".
        if (!t.startsWith(u';')) {
            const int eq = lineText.indexOf(u'=');
            // eq > 0 means a line starting with '=' has no key. The value keeps everything after
            // the first '='.
            if (eq > 0) {
                const QString key = lineText.left(eq).trimmed();
                if (!key.isEmpty()) {
                    line.section = current;
                    line.key = key.toLower();
                }
            }
        }
        if (line.key.isEmpty())
            line.section = current;
        m_lines.append(line);
    }
}

int IniFile::findKey(const QString& section, const QString& key) const
{
    const QString s = section.trimmed().toLower();
    const QString k = key.trimmed().toLower();
    for (int i = 0; i < m_lines.size(); ++i) {
        // With duplicate keys, the first one in the file wins.
        if (!m_lines[i].key.isEmpty() && m_lines[i].key == k && m_lines[i].section == s)
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return std::nullopt;
    const QString& text = m_lines[i].text;
    // Everything after the first '=' is the value, so "a=b=c" gives "b=c".
    return unquote(text.mid(text.indexOf(u'=') + 1));
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    return value(section, key).value_or(fallback);
}

std::optional<int> IniFile::parseInteger(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    // The sign is taken off before the prefix, so "-$1F" gives -31.
    if (t.front() == u'-' || t.front() == u'+') {
        negative = t.front() == u'-';
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong magnitude = t.toLongLong(&ok, base);
    // A second sign, as in "--5" or "0x-5", is refused even though toLongLong would accept it.
    if (!ok || t.front() == u'-' || t.front() == u'+')
        return std::nullopt;
    const qlonglong v = negative ? -magnitude : magnitude;
    // The check comes after negation, so "-2147483648" fits, while "2147483648" and "$FFFFFFFF"
    // give nullopt.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const
{
    const auto v = value(section, key);
    if (!v)
        return fallback;
    return parseInteger(*v).value_or(fallback);
}

QDateTime IniFile::parseDateTime(const QString& text)
{
    // Single-digit month, day and hour are accepted, in both '-' and '/' date forms.
    static const QStringList dates{QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")};
    static const QStringList times{QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"),
                                   QStringLiteral("H:mm:ss.zzz")};
    return WallClock::parse(text, dates, times);
}

QString IniFile::formatDateTime(const QDateTime& value)
{
    // Always zero-padded to the second, a form parseDateTime reads back; milliseconds are dropped.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime IniFile::readDateTime(const QString& section, const QString& key, const QDateTime& fallback) const
{
    const auto v = value(section, key);
    if (!v)
        return fallback;
    const QDateTime dt = parseDateTime(*v);
    return dt.isValid() ? dt : fallback;
}

bool IniFile::sectionExists(const QString& section) const
{
    const QString s = section.trimmed().toLower();
    for (const Line& line : m_lines) {
        // Key-less lines such as comments also carry the section, so only a line starting with '['
        // counts as the header.
        if (line.key.isEmpty() && line.section == s && line.text.trimmed().startsWith(u'['))
            return true;
    }
    return false;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line& line : m_lines) {
        const QString t = line.text.trimmed();
        // Names keep their spelling in the file and their order, and duplicates appear once for
        // each header.
        if (line.key.isEmpty() && t.startsWith(u'[') && t.indexOf(u']') > 0)
            out.append(t.mid(1, t.indexOf(u']') - 1).trimmed());
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    const QString s = section.trimmed().toLower();
    QStringList out;
    for (const Line& line : m_lines) {
        if (!line.key.isEmpty() && line.section == s)
            out.append(line.text.left(line.text.indexOf(u'=')).trimmed());
    }
    return out;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    setString(section, key, value);
    save();
}

void IniFile::setInteger(const QString& section, const QString& key, int value)
{
    setString(section, key, QString::number(value));
}

void IniFile::commit()
{
    save();
}

void IniFile::writeIntegers(const QString& section, const QList<QPair<QString, int>>& values)
{
    for (const auto& [key, value] : values)
        setInteger(section, key, value);
    save();
}

bool IniFile::isReadOnly(const QString& path)
{
    const QFileInfo info(path);
    // Only the owner's write bit is checked; a missing file is not read-only.
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

void IniFile::setString(const QString& section, const QString& key, const QString& value)
{
    const QString s = section.trimmed().toLower();
    // The key is written in the caller's spelling, while lookups still ignore case.
    const QString k = key.trimmed();
    const QString text = k + u'=' + value;
    const int existing = findKey(section, key);
    if (existing >= 0) {
        // The whole line is replaced, so anything else on it, such as text after the value, is
        // lost.
        m_lines[existing].text = text;
    } else {
        int header = -1;
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].key.isEmpty() && m_lines[i].section == s &&
                m_lines[i].text.trimmed().startsWith(u'[')) {
                header = i;
                break;
            }
        }
        if (header < 0) {
            // A blank line goes before a new section unless the file already ends with one. The
            // new section always goes at the end.
            if (!m_lines.isEmpty() && !m_lines.back().text.trimmed().isEmpty())
                m_lines.append({QString(), m_lines.back().section, {}});
            m_lines.append({u'[' + section.trimmed() + u']', s, {}});
            m_lines.append({text, s, k.toLower()});
        } else {
            // After the section's last key, before any blank lines that separate it from the next.
            int insertAt = header + 1;
            // Blank and comment lines carry section s up to the next header, so trailing blanks
            // are passed over. With the header at 0, keys at 1 and 2, a blank at 3 and the next
            // header at 4, insertAt is 3.
            for (int i = header + 1; i < m_lines.size() && m_lines[i].section == s; ++i) {
                if (!m_lines[i].text.trimmed().isEmpty())
                    insertAt = i + 1;
            }
            m_lines.insert(insertAt, {text, s, k.toLower()});
        }
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeDateTime(const QString& section, const QString& key, const QDateTime& value)
{
    writeString(section, key, formatDateTime(value));
}

namespace {

// sys.ini holds the database login's and the key link's passwords: only its owner may read it.
void keepPrivate(const QString& path)
{
    if (QFileInfo(path).fileName().compare(QLatin1String("sys.ini"), Qt::CaseInsensitive) == 0)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

QString IniFile::contents() const
{
    QString text;
    // Every line, the last included, ends with m_newline, so the file ends with a newline.
    for (const Line& line : m_lines)
        text += line.text + m_newline;
    return text;
}

void IniFile::save() const
{
    const QString text = contents();
    QByteArray bytes;
    if (m_gbk) {
        QStringEncoder gbk("GBK");
        bytes = gbk.encode(text);
    } else {
        bytes = text.toUtf8();
        if (m_bom)
            bytes.prepend("\xEF\xBB\xBF");
    }
    // Checked here because writeWhole renames over the target, which needs only a writable folder
    // and would replace a read-only file.
    if (isReadOnly(m_path))
        throw FileSafety::WriteError({FileSafety::Failure::NoPermission,
                                      QStringLiteral("cannot write %1: the file is read-only").arg(m_path)});
    if (const FileSafety::Outcome written = FileSafety::writeWhole(m_path, bytes); !written.ok())
        throw FileSafety::WriteError({written.failure, QStringLiteral("cannot write ") + written.detail});
    // Run after every save, since writeWhole gives a new file only newFileMode less the umask.
    keepPrivate(m_path);
}
