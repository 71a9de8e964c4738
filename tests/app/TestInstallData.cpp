/*
 * Checks the data the installer copies into a new installation: the two text tables ic.ini.en and
 * ic.ini.zh, SetCard.ini, sys.ini, the skin style sheet, and the room-map pictures and icons. Text
 * and settings files are read from the source tree named by TOLVANE_SOURCE_DIR, written into a
 * TestInstallation and loaded through TSystem, after which the tests read the results back through
 * cfg. install/text-entries.txt is the reference for which entries must be defined and which may
 * appear at all, and initTestCase stops the run if a line of it cannot be read. Stored pictures
 * are compared with what RoomPictures draws now. DemoInstallation::copyInstallData is tested for
 * copying everything, for keeping files changed after a first copy unless told to overwrite, and
 * for taking its data folder from TOLVANE_INSTALL_DATA.
 */
#include "ImageCompare.h"
#include "RoomPictures.h"
#include "TestDir.h"
#include "app/DemoInstallation.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "platform/IniFile.h"
#include "platform/InstallPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The texts and settings are read from the source tree, as the installer copies them.
QString sourcePath(const QString& relative)
{
    // If the variable is unset this yields a path relative to the working folder; initTestCase
    // fails the run in that case.
    return QDir(qEnvironmentVariable("TOLVANE_SOURCE_DIR")).filePath(relative);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, which callers catch through an isEmpty
    // check or a failed comparison.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray readSource(const QString& relative)
{
    return readFile(sourcePath(relative));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Fails on a short write as well as on a failed open; Truncate drops any longer old content.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Relative paths of every room picture and then every icon, in index order; the demo-installation
// tests use this list as the image files an installation needs.
QStringList pictureFiles()
{
    QStringList files;
    for (int n = 0; n < RoomPictures::kPictureCount; ++n)
        files << RoomPictures::pictureFileName(n);
    for (int s = 0; s < RoomPictures::kIconCount; ++s)
        files << RoomPictures::iconFileName(s);
    return files;
}

// Sets TOLVANE_INSTALL_DATA for the lifetime of the guard.
struct InstallDataGuard
{
    // The member saved is initialised before this body runs, so it holds the value from before the
    // guard.
    explicit InstallDataGuard(const QString& folder) { qputenv("TOLVANE_INSTALL_DATA", folder.toUtf8()); }
    ~InstallDataGuard()
    {
        // An empty saved value cannot be told from an unset variable, so both cases end with the
        // variable unset.
        if (saved.isEmpty())
            qunsetenv("TOLVANE_INSTALL_DATA");
        else
            qputenv("TOLVANE_INSTALL_DATA", saved);
    }
    QByteArray saved = qgetenv("TOLVANE_INSTALL_DATA");
};

struct TextEntry
{
    TextTables::Table table;
    int index;
};

QString describe(const TextEntry& e)
{
    // Gives the section name, a space and the index, the same form noUnlistedOrRepeatedEntries
    // builds from ini keys, so the two sets can be compared as strings.
    return TextTables::sectionName(e.table) + u' ' + QString::number(e.index);
}

std::optional<TextTables::Table> tableNamed(const QString& name)
{
    // Walks every table and compares section names; an unknown name gives nullopt, which
    // usedEntries reports as a bad line.
    for (int t = 0; t < TextTables::TableCount; ++t) {
        const auto table = static_cast<TextTables::Table>(t);
        if (TextTables::sectionName(table) == name)
            return table;
    }
    return std::nullopt;
}

// install/text-entries.txt: "table index meaning", one entry the program uses per line.
QList<TextEntry> usedEntries(QStringList* badLines = nullptr)
{
    QList<TextEntry> entries;
    const QStringList lines =
        QString::fromUtf8(readSource(QStringLiteral("install/text-entries.txt"))).split(u'\n');
    for (const QString& line : lines) {
        // The # test runs on the untrimmed line, so a comment indented with spaces is not skipped
        // and is reported as unreadable.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        // Words are split on single spaces, so a doubled space makes an empty word and moves the
        // index to the wrong position.
        const QStringList words = line.split(u' ');
        bool isNumber = false;
        const int index = words.value(1).toInt(&isNumber);
        const auto table = tableNamed(words.value(0));
        // A line is kept only when its table is known, its index is a number inside that table's
        // size and a meaning word follows; an index equal to TextTables::size is out of range.
        if (!table || !isNumber || index < 0 || index >= TextTables::size(*table) || words.size() < 3) {
            if (badLines)
                badLines->append(line);
            continue;
        }
        entries.append({*table, index});
    }
    return entries;
}

QString text(TextTables::Table table, int index)
{
    // Reads the texts loaded last, so loadTexts must run before it.
    return cfg::texts().get(table, index);
}

void loadTexts(const TestInstallation& inst, const QString& language)
{
    // The chosen language's file is installed under the single name ic.ini, then LoadTexts reloads
    // the texts from the installation.
    inst.write(QStringLiteral("ic.ini"), readSource(QStringLiteral("install/ic.ini.") + language));
    TSystem::LoadTexts();
}

void loadCardTypes(const TestInstallation& inst)
{
    inst.write(QStringLiteral("SetCard.ini"), readSource(QStringLiteral("install/SetCard.ini")));
    TSystem::LoadCardTypes();
}

bool hasChinese(const QString& s)
{
    for (const QChar c : s) {
        // 0x4E00 to 0x9FFF is the CJK Unified Ideographs block, and one such character is enough;
        // a text made only of Latin letters and full-width punctuation such as '：' does not count.
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// The room-map pictures, where the build drew them and the demo installation takes them from.
QString picturePath(const QString& relative)
{
    // dataDir follows TOLVANE_INSTALL_DATA, as installDataFolderFromTheEnvironment shows.
    return QDir(InstallPaths::dataDir()).filePath(relative);
}

double colourDistance(QColor a, QColor b)
{
    // Euclidean distance in RGB, from 0 up to about 441.7 for black against white; black against
    // pure red gives 255.
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

void addLanguageRows()
{
    // Rows for the tests that run once for each shipped language.
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Chinese") << QStringLiteral("zh");
}

} // namespace

class TestInstallData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    // Each test with addLanguageRows as its data function runs twice, once with en and once with
    // zh.
    void everyUsedEntryIsDefined_data() { addLanguageRows(); }
    void everyUsedEntryIsDefined();
    void noUnlistedOrRepeatedEntries_data() { addLanguageRows(); }
    void noUnlistedOrRepeatedEntries();
    void prefixesKeepTheirEnd_data();
    void prefixesKeepTheirEnd();
    void textsThatSelectAModeDiffer_data() { addLanguageRows(); }
    void textsThatSelectAModeDiffer();
    void allEntryIsNoListValue_data() { addLanguageRows(); }
    void allEntryIsNoListValue();
    void cardKindCaptionHasOnePlaceholder_data() { addLanguageRows(); }
    void cardKindCaptionHasOnePlaceholder();
    void statusCodesStayTheKeyNames_data() { addLanguageRows(); }
    void statusCodesStayTheKeyNames();
    void chineseTableIsTranslated();
    void mainWindowCaptions();
    void filesAreUtf8WithWindowsLineEnds_data();
    void filesAreUtf8WithWindowsLineEnds();

    void cardKindsAreNamed();
    void settingsLoadCleanly();

    void pictures_data();
    void pictures();
    void icons_data();
    void icons();
    void roomStatesLookDifferent();

    void demoInstallationIsComplete_data() { addLanguageRows(); }
    void demoInstallationIsComplete();
    void demoInstallationKeepsChangedFiles();
    void installDataFolderFromTheEnvironment();

    void skinStyleSheetParses();
};

void TestInstallData::initTestCase()
{
    QVERIFY2(!qEnvironmentVariable("TOLVANE_SOURCE_DIR").isEmpty(),
             "TOLVANE_SOURCE_DIR is not set (run through ctest)");
    QStringList badLines;
    const QList<TextEntry> entries = usedEntries(&badLines);
    QVERIFY2(badLines.isEmpty(),
             qPrintable(u"text-entries.txt: unreadable lines:\n"_s + badLines.join(u'\n')));
    // A missing or empty text-entries.txt yields no entries and no bad lines, so only this check
    // catches it; without it every per-entry test would pass on an empty list.
    QVERIFY(!entries.isEmpty());
}

void TestInstallData::everyUsedEntryIsDefined()
{
    QFETCH(QString, language);
    TestInstallation inst;
    loadTexts(inst, language);
    QStringList missing;
    for (const TextEntry& e : usedEntries()) {
        const QString t = text(e.table, e.index);
        // An entry whose loaded text equals the built-in default counts as missing, so a file that
        // sets an entry to exactly its default text also fails here.
        if (t == TextTables::defaultText(e.table, e.index) || t.trimmed().isEmpty())
            missing.append(describe(e));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"not defined: "_s + missing.join(u", "_s)));
}

void TestInstallData::noUnlistedOrRepeatedEntries()
{
    QFETCH(QString, language);
    // The source file is read directly, not through TSystem, so each key is checked as written in
    // that language's file.
    const IniFile ini(sourcePath(QStringLiteral("install/ic.ini.") + language));
    QSet<QString> listed;
    for (const TextEntry& e : usedEntries())
        listed.insert(describe(e));
    QStringList problems;
    // A key is compared as text, so a key written as "05" does not match the listed index 5.
    for (int t = 0; t < TextTables::TableCount; ++t) {
        const auto table = static_cast<TextTables::Table>(t);
        QSet<QString> seen;
        for (const QString& key : ini.keys(TextTables::sectionName(table))) {
            const QString name = TextTables::sectionName(table) + u' ' + key;
            if (!listed.contains(name))
                problems.append(name + u" is not in text-entries.txt"_s);
            // seen is rebuilt for each section, so the same key in two different sections is not
            // reported.
            if (seen.contains(key))
                problems.append(name + u" is defined twice"_s);
            seen.insert(key);
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestInstallData::prefixesKeepTheirEnd_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("index");
    // Entries the program writes a number or a name directly after.
    const struct
    {
        TextTables::Table table;
        int index;
    } prefixes[] = {{TextTables::State, 2},
                    {TextTables::State, 36},
                    {TextTables::State, 37},
                    {TextTables::State, 38},
                    {TextTables::Log, 19}};
    for (const QString& language : {u"en"_s, u"zh"_s}) {
        for (const auto& p : prefixes) {
            // The language is part of the row name, so the two languages' rows for one entry have
            // distinct names.
            const QString name = language + u' ' + describe({p.table, p.index});
            // The table is carried as an int and cast back to TextTables::Table in the test.
            QTest::newRow(qPrintable(name)) << language << static_cast<int>(p.table) << p.index;
        }
    }
}

void TestInstallData::prefixesKeepTheirEnd()
{
    QFETCH(QString, language);
    QFETCH(int, table);
    QFETCH(int, index);
    TestInstallation inst;
    loadTexts(inst, language);
    const QString prefix = text(static_cast<TextTables::Table>(table), index);
    // Accepts an ASCII space or the full-width colon used in Chinese text; "Room:" with no
    // trailing space fails.
    QVERIFY2(prefix.endsWith(u' ') || prefix.endsWith(u'：'),
             qPrintable(u"\""_s + prefix + u"\" would run into the value after it"_s));
}

void TestInstallData::textsThatSelectAModeDiffer()
{
    QFETCH(QString, language);
    TestInstallation inst;
    loadTexts(inst, language);
    // The card-reading screen picks its mode by comparing its caption with these four texts.
    const QStringList readingModes{text(TextTables::Form, 3), text(TextTables::Form, 5),
                                   text(TextTables::Label, 27), text(TextTables::Label, 28)};
    // The set is as large as the list only when no two of the four captions are equal.
    QCOMPARE(QSet<QString>(readingModes.begin(), readingModes.end()).size(), readingModes.size());
    // The staff-card screen cancels when its caption is form 26, and reads otherwise.
    QVERIFY(text(TextTables::Form, 25) != text(TextTables::Form, 26));
}

void TestInstallData::allEntryIsNoListValue()
{
    QFETCH(QString, language);
    TestInstallation inst;
    loadTexts(inst, language);
    loadCardTypes(inst);
    // Label 196 ends the building, card-kind, room and status lists as "no filter"; it must not
    // be mistaken for one of their values.
    const QString all = text(TextTables::Label, 196);
    bool isNumber = false;
    // The text must not parse as an integer, nor equal any card-kind name or any of the three
    // status codes checked below.
    all.toInt(&isNumber);
    QVERIFY(!isNumber);
    for (const Rcards& kind : cfg::cardTypes())
        QVERIFY(kind.card_name != all);
    const StatusCodes& c = cfg::codes();
    for (const QString& code : {c.GC_AVAILABLE, c.GC_ISCANCEL, c.GC_NOCARDCANCEL})
        QVERIFY(code != all);
}

void TestInstallData::cardKindCaptionHasOnePlaceholder()
{
    QFETCH(QString, language);
    TestInstallation inst;
    loadTexts(inst, language);
    const QString pattern = text(TextTables::Form, 44);
    // The two counts together allow exactly one % and require it to start %s: "%s card" passes,
    // while "100% %s" fails the second count with 2.
    QCOMPARE(pattern.count(u"%s"_s), 1);
    QCOMPARE(pattern.count(u'%'), 1);
}

void TestInstallData::statusCodesStayTheKeyNames()
{
    QFETCH(QString, language);
    TestInstallation inst;
    loadTexts(inst, language);
    // A default-constructed StatusCodes holds the codes before any text is loaded; after loading
    // either language the codes must still be equal to them.
    const StatusCodes keys;
    const StatusCodes& loaded = cfg::codes();
    QCOMPARE(loaded.room_empty, keys.room_empty);
    QCOMPARE(loaded.room_used, keys.room_used);
    QCOMPARE(loaded.room_dirty, keys.room_dirty);
    QCOMPARE(loaded.room_reserve, keys.room_reserve);
    QCOMPARE(loaded.room_self, keys.room_self);
    QCOMPARE(loaded.room_repair, keys.room_repair);
    QCOMPARE(loaded.room_closed, keys.room_closed);
    QCOMPARE(loaded.GC_AVAILABLE, keys.GC_AVAILABLE);
    QCOMPARE(loaded.GC_ISCANCEL, keys.GC_ISCANCEL);
    QCOMPARE(loaded.GC_NOCARDCANCEL, keys.GC_NOCARDCANCEL);
    QCOMPARE(loaded.GC_AUTOCANCEL, keys.GC_AUTOCANCEL);
    QCOMPARE(loaded.GC_LOSSCANCEL, keys.GC_LOSSCANCEL);
}

void TestInstallData::chineseTableIsTranslated()
{
    TestInstallation inst;
    loadTexts(inst, u"zh"_s);
    QStringList untranslated;
    for (const TextEntry& e : usedEntries()) {
        // Every used entry needs at least one ideograph, so an entry left in English in the
        // Chinese file is listed here.
        if (!hasChinese(text(e.table, e.index)))
            untranslated.append(describe(e));
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(u"no Chinese text: "_s + untranslated.join(u", "_s)));
}

void TestInstallData::mainWindowCaptions()
{
    TestInstallation inst;
    loadTexts(inst, u"en"_s);
    // Only the English caption is compared in full; the Chinese one must contain the version
    // number and some Chinese text.
    QCOMPARE(cfg::texts().version(1), u"Tolvane System Ver 3.5.1 EN"_s);
    loadTexts(inst, u"zh"_s);
    QVERIFY(cfg::texts().version(1).contains(u"3.5.1"_s));
    QVERIFY(hasChinese(cfg::texts().version(1)));
}

void TestInstallData::filesAreUtf8WithWindowsLineEnds_data()
{
    QTest::addColumn<QString>("file");
    for (const char* name : {"ic.ini.en", "ic.ini.zh", "SetCard.ini", "sys.ini"})
        QTest::newRow(name) << QStringLiteral("install/") + QLatin1String(name);
}

void TestInstallData::filesAreUtf8WithWindowsLineEnds()
{
    QFETCH(QString, file);
    const QByteArray bytes = readSource(file);
    QVERIFY(!bytes.isEmpty());
    // Invalid UTF-8 would make the reader fall back to GBK and garble every text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    QVERIFY(!utf8.hasError());
    // Equal counts mean every "\n" is preceded by "\r"; a lone "\r" with no "\n" after it is not
    // caught by this check.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QVERIFY(!decoded.contains(u'\t'));
}

void TestInstallData::cardKindsAreNamed()
{
    TestInstallation inst;
    // A Chinese installation names its kinds in Chinese, each its own.
    loadTexts(inst, QStringLiteral("zh"));
    loadCardTypes(inst);
    // A default Rcards gives the name a kind has when none was loaded for it.
    const Rcards unnamed;
    QSet<QString> names;
    for (const Rcards& kind : cfg::cardTypes()) {
        QVERIFY2(hasChinese(kind.card_name), qPrintable(kind.card_name));
        QVERIFY(kind.card_name != unnamed.card_name);
        QCOMPARE(kind.card_type, 0);
        names.insert(kind.card_name);
    }
    // Equal sizes mean the names are distinct and there is one for each of kCardTypeCount kinds.
    QCOMPARE(names.size(), cfg::kCardTypeCount);
    // Guest cards may open a deadbolted door: the "unlock deadbolt" box of system setup ticked.
    QCOMPARE(cfg::guestCardStatus(), quint8{32});

    const IniFile rule(sourcePath(u"install/SetCard.ini"_s));
    // Reads the three parts of the room-number rule from the source SetCard.ini; a missing key
    // reads as 0.
    const int levels = rule.readInteger(u"room"_s, u"dis_building"_s, 0) +
                       rule.readInteger(u"room"_s, u"dis_floor"_s, 0) +
                       rule.readInteger(u"room"_s, u"dis_room"_s, 0);
    QVERIFY2(levels > 0, "the room-number rule must use a level, or generated room numbers are empty");
}

void TestInstallData::settingsLoadCleanly()
{
    TestInstallation inst;
    for (const QString& name : {u"sys.ini"_s, u"SetCard.ini"_s})
        inst.write(name, readSource(u"install/"_s + name));
    inst.write(u"ic.ini"_s, readSource(u"install/ic.ini.en"_s));
    // Loads all three installed files at once, and LoadSettings must record no warning for any of
    // them.
    TSystem::LoadSettings();
    QVERIFY2(cfg::loadWarnings().isEmpty(), qPrintable(cfg::loadWarnings().join(u'\n')));
    const SysSettings& s = cfg::sys();
    QCOMPARE(s.database, u"lodgex.db"_s);
    // bgkd must equal the width of picture 0 as the build drew it.
    QCOMPARE(s.bgkd, QImage(picturePath(RoomPictures::pictureFileName(0))).width());
    QVERIFY(s.cols_num > 0);
    QVERIFY(s.com >= 1 && s.com <= 8);
    // The site code belongs to one hotel: the installer writes it, the template must not.
    QVERIFY(s.siteCode() == (std::array<quint8, 4>{0, 0, 0, 0}));
    // Port overrides are examples only; an active line would hijack COM1 on every machine.
    QVERIFY(IniFile(inst.path(u"sys.ini"_s)).keys(u"ports"_s).isEmpty());
}

void TestInstallData::pictures_data()
{
    QTest::addColumn<int>("n");
    for (int n = 0; n < RoomPictures::kPictureCount; ++n)
        QTest::newRow(qPrintable(RoomPictures::pictureFileName(n))) << n;
}

void TestInstallData::pictures()
{
    QFETCH(int, n);
    const QImage stored(picturePath(RoomPictures::pictureFileName(n)));
    QVERIFY(!stored.isNull());
    // A tile is square at kDefaultSize and is checked to have no alpha channel.
    QCOMPARE(stored.size(), QSize(RoomPictures::kDefaultSize, RoomPictures::kDefaultSize));
    QVERIFY(!stored.hasAlphaChannel());
    // Drawn by the build from today's drawing: a file the build failed to draw again shows up here.
    QVERIFY(ImageCompare::match(stored, RoomPictures::picture(n, RoomPictures::kDefaultSize)));
}

void TestInstallData::icons_data()
{
    QTest::addColumn<int>("s");
    for (int s = 0; s < RoomPictures::kIconCount; ++s)
        QTest::newRow(qPrintable(RoomPictures::iconFileName(s))) << s;
}

void TestInstallData::icons()
{
    QFETCH(int, s);
    const QImage stored(picturePath(RoomPictures::iconFileName(s)));
    QVERIFY(!stored.isNull());
    QCOMPARE(stored.size(), QSize(RoomPictures::kIconSize, RoomPictures::kIconSize));
    // An icon must carry an alpha channel, since it is drawn over a tile.
    QVERIFY(stored.hasAlphaChannel());
    // Drawn over the tile: the ground must be transparent.
    QCOMPARE(qAlpha(stored.pixel(0, 0)), 0);
    // The second probe lies on the top row, 31 pixels in from the left corner.
    QCOMPARE(qAlpha(stored.pixel(31, 0)), 0);
    QVERIFY(ImageCompare::match(stored, RoomPictures::icon(s)));
}

void TestInstallData::roomStatesLookDifferent()
{
    // A point of the tile body that neither the number, the count badge nor the icon covers
    // at the default size.
    const int size = RoomPictures::kDefaultSize;
    // The point is measured from the tile's size: five pixels in from the right edge and just
    // above the middle.
    const QPoint body(size - 5, size / 2 - 2);
    // Only the first eight pictures are compared, each pair once, 28 pairs, and at that single
    // point their colours must lie more than 40 apart.
    for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
            const double d = colourDistance(RoomPictures::picture(a, size).pixelColor(body),
                                            RoomPictures::picture(b, size).pixelColor(body));
            QVERIFY2(d > 40, qPrintable(u"pictures %1 and %2 are too alike"_s.arg(a).arg(b)));
        }
    }
    for (int a = 0; a < RoomPictures::kIconCount; ++a) {
        // Icons are compared on their whole area; differingShare must be above 0.1 for every pair.
        for (int b = a + 1; b < RoomPictures::kIconCount; ++b)
            QVERIFY2(ImageCompare::differingShare(RoomPictures::icon(a), RoomPictures::icon(b)) > 0.1,
                     qPrintable(u"icons %1 and %2 have the same shape"_s.arg(a).arg(b)));
    }
}

void TestInstallData::demoInstallationIsComplete()
{
    QFETCH(QString, language);
    QTemporaryDir folder;
    DemoInstallation::copyInstallData(folder.path(), language);
    const QDir dir(folder.path());
    // These three files must be byte-for-byte copies of the source files.
    for (const QString& name : {u"sys.ini"_s, u"SetCard.ini"_s, u"skin.skn"_s})
        QCOMPARE(readFile(dir.filePath(name)), readSource(u"install/"_s + name));
    // ic.ini is the copy of the requested language's file.
    QCOMPARE(readFile(dir.filePath(u"ic.ini"_s)), readSource(u"install/ic.ini."_s + language));
    // Each picture must exist and load as an image.
    for (const QString& file : pictureFiles())
        QVERIFY2(!QImage(dir.filePath(file)).isNull(), qPrintable(file + u" is missing or unreadable"_s));
}

void TestInstallData::demoInstallationKeepsChangedFiles()
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    DemoInstallation::copyInstallData(folder.path(), u"en"_s);
    // Settings system setup changed, and a picture drawn for another bgkd.
    const QStringList changed{u"sys.ini"_s, u"SetCard.ini"_s, u"ic.ini"_s, RoomPictures::pictureFileName(3)};
    for (const QString& name : changed)
        QVERIFY(writeFile(dir.filePath(name), "changed"));

    // A second copy in the other language without the overwrite flag must leave every changed file
    // as it is, including ic.ini.
    DemoInstallation::copyInstallData(folder.path(), u"zh"_s);
    for (const QString& name : changed)
        QVERIFY2(readFile(dir.filePath(name)) == "changed", qPrintable(name + u" was replaced"_s));

    // With true as the third argument the copy overwrites, so every file goes back to the source
    // and ic.ini becomes the Chinese table.
    DemoInstallation::copyInstallData(folder.path(), u"zh"_s, true);
    QCOMPARE(readFile(dir.filePath(u"sys.ini"_s)), readSource(u"install/sys.ini"_s));
    QCOMPARE(readFile(dir.filePath(u"ic.ini"_s)), readSource(u"install/ic.ini.zh"_s));
    QCOMPARE(readFile(dir.filePath(RoomPictures::pictureFileName(3))),
             readFile(picturePath(RoomPictures::pictureFileName(3))));
}

void TestInstallData::installDataFolderFromTheEnvironment()
{
    // An installation data folder of its own holds the texts, the settings and the pictures.
    QTemporaryDir data;
    const QDir source(data.path());
    for (const QString& name : {u"sys.ini"_s, u"SetCard.ini"_s, u"skin.skn"_s, u"ic.ini.en"_s})
        QVERIFY(writeFile(source.filePath(name), "; " + name.toUtf8() + "\r\n"));
    QVERIFY(source.mkpath(u"bmp"_s) && source.mkpath(u"ico"_s));
    for (const QString& file : pictureFiles())
        QVERIFY(QFile::copy(picturePath(file), source.filePath(file)));
    QImage large(64, 64, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    // Picture 0 is replaced by a 64 by 64 image, so a copy taken from this folder can be
    // recognised by its size.
    QVERIFY(large.save(source.filePath(RoomPictures::pictureFileName(0)), "bmp"));

    // The guard restores the variable when the test returns, even if a check fails first.
    const InstallDataGuard useData(data.path());
    QCOMPARE(InstallPaths::dataDir(), data.path());
    QTemporaryDir folder;
    const QDir dir(folder.path());
    DemoInstallation::copyInstallData(folder.path(), u"en"_s);
    QCOMPARE(readFile(dir.filePath(u"sys.ini"_s)), QByteArray("; sys.ini\r\n"));
    QCOMPARE(readFile(dir.filePath(u"ic.ini"_s)), QByteArray("; ic.ini.en\r\n"));
    QCOMPARE(QImage(dir.filePath(RoomPictures::pictureFileName(0))).size(), QSize(64, 64));

    // Without its icons the folder cannot make an installation.
    QVERIFY(QDir(source.filePath(u"ico"_s)).removeRecursively());
    QTemporaryDir other;
    // With the ico folder gone, copyInstallData throws std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, DemoInstallation::copyInstallData(other.path(), u"en"_s));
}

void TestInstallData::skinStyleSheetParses()
{
    const QString sheet = QString::fromUtf8(readSource(u"install/skin.skn"_s));
    QVERIFY(!sheet.isEmpty());
    // A warning mentioning "stylesheet" in any case fails the test, so a parse warning from Qt
    // about the sheet shows up here.
    QTest::failOnWarning(QRegularExpression(u"stylesheet"_s, QRegularExpression::CaseInsensitiveOption));
    // The sheet is set application-wide, so every widget built below is styled by it.
    qApp->setStyleSheet(sheet);

    QMainWindow window;
    // One widget of each kind the sheet may style is built below.
    window.menuBar()->addMenu(u"Front Desk"_s)->addAction(u"Issue Guest Card"_s);
    window.statusBar()->showMessage(u"Occupied: 3"_s);
    auto* tabs = new QTabWidget(&window);
    auto* page = new QWidget(tabs);
    auto* column = new QVBoxLayout(page);
    auto* group = new QGroupBox(u"Card holder"_s, page);
    column->addWidget(group);
    column->addWidget(new QLineEdit(page));
    column->addWidget(new QCheckBox(u"Lost card replacement"_s, page));
    column->addWidget(new QRadioButton(u"Authorization"_s, page));
    column->addWidget(new QComboBox(page));
    column->addWidget(new QDateTimeEdit(page));
    column->addWidget(new QPushButton(u"OK"_s, page));
    auto* grid = new QTableWidget(2, 2, page);
    column->addWidget(grid);
    tabs->addTab(page, u"1"_s);
    window.setCentralWidget(tabs);
    window.show();
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // Polishing now applies the sheet to every widget while the warning check is still active.
    for (QWidget* w : widgets)
        w->ensurePolished();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(grid->horizontalHeader()->isVisible());
    // The sheet is cleared so it does not reach widgets created after this test in the same
    // process.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestInstallData)
#include "TestInstallData.moc"
