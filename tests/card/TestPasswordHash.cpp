// Operator passwords at rest: hashes that verify only the password they were made from, with a
// fresh salt each time, and entries of the old reversible form still recognised and marked for
// rewriting.
#include "card/PasswordHash.h"
#include "card/TEncrypt.h"

#include <QTest>

// Each slot exercises PasswordHash through make, isHash, matches and needsRehash only, so the
// tests hold for any stored form those four calls agree on.
class TestPasswordHash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hashVerifiesOnlyItsPassword_data();
    void hashVerifiesOnlyItsPassword();
    void saltMakesEveryHashDifferent();
    void oldFormChecksAndAsksForRewrite_data();
    void oldFormChecksAndAsksForRewrite();
};

// Rows pair a password with what is typed: one exact match for each kind of text, plus near misses
// (case, a trailing space, a prefix, a shorter non-Latin string) that must all be refused.
void TestPasswordHash::hashVerifiesOnlyItsPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same") << "admin"
                          << "admin" << true;
    QTest::newRow("case differs") << "admin"
                                  << "Admin" << false;
    QTest::newRow("trailing space") << "admin"
                                    << "admin " << false;
    QTest::newRow("prefix") << "admin"
                            << "adm" << false;
    QTest::newRow("Chinese") << QStringLiteral("前台密码") << QStringLiteral("前台密码") << true;
    QTest::newRow("Chinese differs") << QStringLiteral("前台密码") << QStringLiteral("前台密") << false;
    QTest::newRow("quote and percent") << "Pa'ss%"
                                       << "Pa'ss%" << true;
}

void TestPasswordHash::hashVerifiesOnlyItsPassword()
{
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    // A fresh hash must be recognised as a hash, carry the argon2id prefix and stay strictly
    // shorter than kStoredWidth.
    const QString stored = PasswordHash::make(password);
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(stored.size() < PasswordHash::kStoredWidth);
    // Checks that the plain password does not appear anywhere in the stored text, whatever was
    // typed in the row.
    QVERIFY(!stored.contains(password));
    QCOMPARE(PasswordHash::matches(stored, typed), matches);
    // A hash made just now is already in the current form, so needsRehash is false for every row
    // here.
    QVERIFY(!PasswordHash::needsRehash(stored));
}

// Two calls with the same password must give different strings, which can only come from a
// per-call salt, yet each still verifies the password.
void TestPasswordHash::saltMakesEveryHashDifferent()
{
    const QString first = PasswordHash::make(QStringLiteral("admin"));
    const QString second = PasswordHash::make(QStringLiteral("admin"));
    QVERIFY(first != second);
    QVERIFY(PasswordHash::matches(first, QStringLiteral("admin")));
    QVERIFY(PasswordHash::matches(second, QStringLiteral("admin")));
}

// Every row here is a stored value that is not a current hash: the old reversible form made by
// TEncrypt::PasswordCipher, an empty value and a broken hash.
void TestPasswordHash::oldFormChecksAndAsksForRewrite_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("old form, right") << TEncrypt::PasswordCipher(QStringLiteral("admin")) << "admin" << true;
    QTest::newRow("old form, wrong") << TEncrypt::PasswordCipher(QStringLiteral("admin")) << "admim" << false;
    // The old form stored as typed would otherwise let its own text in.
    QTest::newRow("old form, stored text typed")
        << TEncrypt::PasswordCipher(QStringLiteral("admin"))
        << TEncrypt::PasswordCipher(QStringLiteral("admin")) << false;
    // An empty stored value must refuse even an empty password, so a blank entry never opens a
    // login.
    QTest::newRow("nothing stored, nothing typed") << QString() << QString() << false;
    // The prefix and parameters look valid but the rest is cut short; matches must return false
    // rather than fail.
    QTest::newRow("damaged hash") << "$argon2id$v=19$m=65536,t=2,p=1$xx"
                                  << "admin" << false;
}

void TestPasswordHash::oldFormChecksAndAsksForRewrite()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(PasswordHash::matches(stored, typed), matches);
    // needsRehash is true for each of these rows, whether the typed password matched or not.
    QVERIFY(PasswordHash::needsRehash(stored));
}

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "TestPasswordHash.moc"
