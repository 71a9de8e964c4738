/*
 * Cross-checks the numeric text-id constants against install/text-entries.txt, found through
 * TOLVANE_SOURCE_DIR, and the Right constants against Installer's catalogue of rights. addTable
 * turns each constant table into one data row holding parallel name and number lists. The two
 * data-driven tests share those rows: one requires every number to be listed for its section, the
 * other forbids two names for one number. Each test collects all offenders before failing, so one
 * run reports them all.
 */
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/Installer.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTest>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// install/text-entries.txt: "table index meaning", one entry the installation's text tables define
// per line; "#" starts a comment line. The result holds "table index", e.g. "label 4".
QSet<QString> listedEntries(QString* error)
{
    // Any failure returns an empty set and fills *error, which the caller reports through QVERIFY2
    // before it uses the set.
    const QString source = qEnvironmentVariable("TOLVANE_SOURCE_DIR");
    if (source.isEmpty()) {
        *error = u"TOLVANE_SOURCE_DIR is not set (run through ctest)"_s;
        return {};
    }
    QFile file(source + u"/install/text-entries.txt"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.fileName() + u" cannot be read"_s;
        return {};
    }
    QSet<QString> entries;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Only lines whose very first character is "#" are comments. Blank or whitespace-only
        // lines are skipped.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        // Words are split on single spaces, so a meaning made of several words is fine; only the
        // first two words are used.
        const QStringList words = line.split(u' ');
        bool isNumber = false;
        const int index = words.value(1).toInt(&isNumber);
        // words.value(1) is empty when the line has one word, so isNumber is false and the line is
        // rejected.
        if (words.size() < 3 || !isNumber) {
            *error = u"text-entries.txt: unreadable line: "_s + line;
            return {};
        }
        // The index is re-printed through QString::number, so "label 007 x" is stored as "label
        // 7", the same form the test builds from the constants.
        entries.insert(words[0] + u' ' + QString::number(index));
    }
    return entries;
}

// Builds one data row tagged with the namespace name, holding fully qualified names such as
// "Label::X" and their numbers in the same order.
template <size_t N>
void addTable(const char* space, TextTables::Table table,
              const std::array<std::pair<const char*, int>, N>& constants)
{
    QStringList names;
    QList<int> numbers;
    for (const auto& [name, number] : constants) {
        names.append(QString::fromLatin1(space) + u"::"_s + QLatin1String(name));
        numbers.append(number);
    }
    QTest::newRow(space) << int(table) << names << numbers;
}

} // namespace

class TestTextIds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyConstantNamesAListedEntry_data();
    void everyConstantNamesAListedEntry();
    // Reuses the same rows, so both checks always cover the same tables.
    void noEntryHasTwoNames_data() { everyConstantNamesAListedEntry_data(); }
    void noEntryHasTwoNames();
    void everyRightIsInTheCatalogue();
};

void TestTextIds::everyConstantNamesAListedEntry_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("numbers");
    addTable("Version", TextTables::Version, Version::kAll);
    addTable("State", TextTables::State, State::kAll);
    addTable("Form", TextTables::Form, Form::kAll);
    addTable("Menu", TextTables::Menu, Menu::kAll);
    addTable("Button", TextTables::Button, Button::kAll);
    addTable("Label", TextTables::Label, Label::kAll);
    addTable("Except", TextTables::Except, Except::kAll);
    addTable("LogText", TextTables::Log, LogText::kAll);
}

void TestTextIds::everyConstantNamesAListedEntry()
{
    QFETCH(int, table);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, numbers);
    QString error;
    const QSet<QString> listed = listedEntries(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The key is the section name plus the number, so sectionName must return the same first word
    // the file uses for that table.
    const QString section = TextTables::sectionName(static_cast<TextTables::Table>(table));
    QStringList unlisted;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString entry = section + u' ' + QString::number(numbers[i]);
        if (!listed.contains(entry))
            unlisted.append(names[i] + u" ("_s + entry + u')');
    }
    QVERIFY2(unlisted.isEmpty(), qPrintable(u"not in text-entries.txt: "_s + unlisted.join(u", "_s)));
}

void TestTextIds::noEntryHasTwoNames()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, numbers);
    QMap<int, QString> nameOf;
    QStringList twice;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Because insert below overwrites, each repeat is reported against the name seen most
        // recently with that number.
        if (nameOf.contains(numbers[i]))
            twice.append(nameOf[numbers[i]] + u" and "_s + names[i] + u" = "_s + QString::number(numbers[i]));
        nameOf.insert(numbers[i], names[i]);
    }
    QVERIFY2(twice.isEmpty(), qPrintable(u"one entry, two names: "_s + twice.join(u", "_s)));
}

void TestTextIds::everyRightIsInTheCatalogue()
{
    QSet<QString> catalogue;
    // Rights are compared by their code string only, not by name.
    for (const Installer::Right& right : Installer::rightsCatalogue())
        catalogue.insert(right.code);
    QStringList unknown;
    for (const auto& [name, code] : Right::kAll) {
        if (!catalogue.contains(QLatin1String(code)))
            unknown.append(u"Right::"_s + QLatin1String(name) + u" ("_s + QLatin1String(code) + u')');
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(u"not in the catalogue of rights: "_s + unknown.join(u", "_s)));
}

QTEST_GUILESS_MAIN(TestTextIds)
#include "TestTextIds.moc"
