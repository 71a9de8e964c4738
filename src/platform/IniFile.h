#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// An INI file read and written the way Windows profile files behave:
// - section and key names are compared without regard to case, keys may contain spaces
//   ("User ID"), surrounding blanks are ignored and a value enclosed in matching quotes
//   loses them;
// - lines starting with ';' are comments; lines that are neither sections nor keys are kept;
// - a write changes only its own line (or adds the key at the end of its section, or a new
//   section at the end of the file) and keeps everything else byte for byte;
// - text is UTF-8 (a byte-order mark is tolerated and kept) or GBK, the code page older
//   installations were written in, decided per file (decide()) and written back in the same.
class IniFile
{
public:
    // Reads path if it exists; a missing file reads as empty and is created by the first write.
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }
    bool exists() const { return m_existed; }

    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // A missing value, one that is not an integer, or one outside 32 bits gives the fallback.
    // Decimal with an optional sign, and hexadecimal written $1F or 0x1F, are integers.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // Date-times written as "yyyy-MM-dd HH:mm:ss" (also "yyyy-M-d H:mm[:ss]", or ISO with 'T').
    QDateTime readDateTime(const QString& section, const QString& key, const QDateTime& fallback) const;
    bool sectionExists(const QString& section) const;
    // The sections' names as written, in the order of the file.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Writes and saves immediately; throws FileSafety::WriteError (a std::runtime_error) when the file
    // cannot be written, and the file on the disk stays as it was.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeDateTime(const QString& section, const QString& key, const QDateTime& value);
    // Several keys of one section, saved once: the file changes as a whole (a new file that
    // replaces the old one), so a crash never leaves some of the keys written.
    void writeIntegers(const QString& section, const QList<QPair<QString, int>>& values);

    // Changes kept in memory until commit(), which writes the whole file at once: a new file next
    // to it, renamed over the old one, so a failure or a kill leaves the old file or the new one,
    // never a mix. commit() throws std::runtime_error when the file cannot be written; the file is
    // then as it was and the changes stay pending.
    void setString(const QString& section, const QString& key, const QString& value);
    void setInteger(const QString& section, const QString& key, int value);
    void commit();

    // A file whose owner may not write it is read-only for the program too (as the read-only
    // attribute of a Windows file holds for administrators): no write replaces it.
    static bool isReadOnly(const QString& path);

    // Re-reads the file from disk.
    void reload();

    enum class Encoding { Utf8, Gbk };
    // The encoding of a file's bytes and its text: valid UTF-8 whose characters beyond ASCII are all
    // Chinese text (CJK ideographs and punctuation, full-width forms) or Latin-1 letters; else GBK
    // without errors whose characters beyond ASCII are Chinese text; else valid UTF-8; else GBK.
    static Encoding decide(const QByteArray& bytes, QString& text);
    bool isGbk() const { return m_gbk; }
    // The whole file as save() writes it (before its encoding).
    QString contents() const;

    static std::optional<int> parseInteger(const QString& text);
    static QDateTime parseDateTime(const QString& text);
    static QString formatDateTime(const QDateTime& value);

private:
    struct Line
    {
        QString text;
        QString section; // lower-case name for section headers
        QString key;     // lower-case name for key lines
    };
    int findKey(const QString& section, const QString& key) const;
    void save() const;

    QString m_path;
    bool m_existed = false;
    bool m_bom = false;
    bool m_gbk = false;
    QString m_newline = QStringLiteral("\r\n");
    QList<Line> m_lines;
};
