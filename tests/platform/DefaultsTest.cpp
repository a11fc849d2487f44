/*
 * Exercises the settings store from reading single values up to the file on disk. Lookups go
 * through two layers, user values first and factory values behind them, and only the user layer is
 * saved. Many tests write through the shared instance and then call reload(), which drops what is
 * in memory and reads the file again as a new launch would; others read the file directly to see
 * what was really stored. Further cases cover file permissions, damaged files, values the file
 * format cannot hold and the C library's locale.
 */
#include <QVariantMap>
#include <QSize>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "support/FreshSettingsTest.h"
#include "support/TestEnvironment.h"

namespace {

class DefaultsTest : public FreshSettingsTest
{
protected:
    // Gives the permission bits alone, without the file type. A file that cannot be examined gives
    // 0, which can never equal the 0600 the tests expect, so a missing file fails the check.
    static unsigned modeOf(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return 0;
        return st.st_mode & 0777;
    }

};

// One row of the conversion table: a stored value and what each of the four readers must make of
// it.
struct Conversion
{
    QVariant value;
    QString text;   // null: reads as nothing
    bool boolean;
    qint64 integer;
    double real;
};

} // namespace

TEST(DefaultsConversion, ReadsEachValueInTheNeededType)
{
    // Text is true here only as YES or 1, so yes and 2 are false, while a stored number is true
    // whenever it isn't zero, even 0.1 whose integer is 0. Numbers in text are read from the front
    // up to the first character that doesn't fit: +3.5e1x gives the integer 3, which stops at the
    // point, but the real 35. Fractions are cut towards zero, so -2.7 gives -2, and values too
    // large for 64 bits stop at LLONG_MAX.
    const Conversion table[] = {
        {QVariant(), QString(), false, 0, 0.0},
        {QStringLiteral("YES"), "YES", true, 0, 0.0},
        {QStringLiteral("NO"), "NO", false, 0, 0.0},
        {QStringLiteral("yes"), "yes", false, 0, 0.0},
        {QStringLiteral("1"), "1", true, 1, 1.0},
        {QStringLiteral("2"), "2", false, 2, 2.0},
        {QStringLiteral("120"), "120", false, 120, 120.0},
        {QStringLiteral("5.0"), "5.0", false, 5, 5.0},
        {QStringLiteral("0.8"), "0.8", false, 0, 0.8},
        {QStringLiteral("-17.76"), "-17.76", false, -17, -17.76},
        {QStringLiteral(" 42 apples"), " 42 apples", false, 42, 42.0},
        {QStringLiteral("+3.5e1x"), "+3.5e1x", false, 3, 35.0},
        {QStringLiteral("abc"), "abc", false, 0, 0.0},
        {QStringLiteral(""), "", false, 0, 0.0},
        {QStringLiteral("nan"), "nan", false, 0, 0.0},
        {QStringLiteral("99999999999999999999"), "99999999999999999999", false, LLONG_MAX, 1e20},
        {QVariant(qint64(7)), "7", true, 7, 7.0},
        {QVariant(qint64(0)), "0", false, 0, 0.0},
        {QVariant(2.5), "2.5", true, 2, 2.5},
        {QVariant(-2.7), "-2.7", true, -2, -2.7},
        {QVariant(0.1), "0.1", true, 0, 0.1},
        {QVariant(1e300), "1e+300", true, LLONG_MAX, 1e300},
        {QVariant(true), QString(), true, 1, 1.0},
        {QVariant(false), QString(), false, 0, 0.0},
        {QVariant(QByteArray("12")), QString(), false, 0, 0.0},
        {QVariant(QVariantList{1}), QString(), false, 0, 0.0},
    };
    for (const Conversion& c : table) {
        // The type name is part of the label because the text 1 and the number 1 print alike but
        // follow different rules.
        const std::string what = c.value.toString().toStdString() + " (" + (c.value.isValid() ? c.value.typeName() : "missing") + ")";
        EXPECT_EQ(Defaults::toText(c.value), c.text) << what;
        // QString treats null and empty as equal, so the comparison above can't tell a value with
        // no text from an empty text. This check does.
        EXPECT_EQ(Defaults::toText(c.value).isNull(), c.text.isNull()) << what;
        EXPECT_EQ(Defaults::toBool(c.value), c.boolean) << what;
        EXPECT_EQ(Defaults::toInteger(c.value), c.integer) << what;
        EXPECT_DOUBLE_EQ(Defaults::toReal(c.value), c.real) << what;
    }
}

TEST_F(DefaultsTest, UserValuesComeBeforeFactoryValuesAndPersist)
{
    Defaults& d = Defaults::sharedInstance();
    d.registerDefaults({{"SampleTime", QStringLiteral("120")}, {"Location1", QStringLiteral("My Station")}});
    EXPECT_EQ(d.integerForKey("SampleTime"), 120);
    // The user value now hides the factory 120 without changing it, which the removal at the end
    // of the test relies on.
    d.setObject(QStringLiteral("300"), "SampleTime");
    d.setDouble(0.25, "graphLineWidth");
    d.setBool(true, "kicker");
    EXPECT_EQ(d.integerForKey("SampleTime"), 300);

    d.reload();   // the next launch
    // Location1 is left out of this second registration on purpose, so that the check below can
    // tell replacing the layer from merging into it.
    d.registerDefaults({{"SampleTime", QStringLiteral("120")}});
    EXPECT_EQ(d.stringForKey("SampleTime"), "300");
    EXPECT_DOUBLE_EQ(d.doubleForKey("graphLineWidth"), 0.25);
    // The type must survive the file as well: a boolean that came back as a number or as text
    // would still read as true but fail here.
    EXPECT_EQ(d.objectForKey("kicker").typeId(), QMetaType::Bool);
    EXPECT_TRUE(d.boolForKey("kicker"));
    // The factory layer was replaced as a whole.
    EXPECT_FALSE(d.objectForKey("Location1").isValid());

    // Removing the user's 300 uncovers the factory value, so the key reads 120 again and not 0.
    d.removeObjectForKey("SampleTime");
    EXPECT_EQ(d.integerForKey("SampleTime"), 120);
}

TEST_F(DefaultsTest, SettingsFileIsOwnerOnlyAndItsFolderIsMade)
{
    Defaults& d = Defaults::sharedInstance();
    const QString path = Paths::preferencesFile();
    // With the whole folder gone, the next write has to make the folder as well as the file.
    ASSERT_TRUE(QDir(Paths::configHome()).removeRecursively());
    d.setObject(QStringLiteral("x"), "Email1");
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(modeOf(path), 0600u);

    // A file another tool left readable by all becomes owner-only at the next write.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    d.setObject(QStringLiteral("y"), "Email1");
    EXPECT_EQ(modeOf(path), 0600u);
    // Reads the file itself and not the store, so a value held only in memory would not pass.
    EXPECT_EQ(PropertyList::readFile(path).toMap().value("Email1").toString(), "y");
}

TEST_F(DefaultsTest, UnreadableSettingsFileIsMovedAsideAndFactoryValuesServe)
{
    const QString path = Paths::preferencesFile();
    // The first content is XML that breaks off in the middle. The second is a well-formed property
    // list whose root is an array, which is just as useless because settings need a dictionary at
    // the root.
    for (const QByteArray& content : {QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a"),
                                      PropertyList::serialise(QVariantList{1, 2})}) {
        {
            // The inner block closes the file, and so writes out its buffer, before the store
            // reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        Defaults& d = Defaults::sharedInstance();
        d.registerDefaults({{"SampleTime", QStringLiteral("120")}});
        // The factory values were registered before this call and still answer after it, so
        // reload() replaces the user layer only.
        d.reload();
        EXPECT_EQ(d.integerForKey("SampleTime"), 120);
        EXPECT_TRUE(d.userValues().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        // On the second round a .bad file from the first is already there. It must now hold the
        // second content, so the newer damaged file takes the older one's place.
        QFile bad(path + ".bad");
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), content);

        // Once the damaged file is out of the way, saving must work again, and the reload proves
        // that 60 came from a new file.
        d.setObject(QStringLiteral("60"), "SampleTime");
        d.reload();
        EXPECT_EQ(d.integerForKey("SampleTime"), 60);
    }
}

TEST_F(DefaultsTest, AValueTheFileCannotHoldIsRefusedAndLaterWritesStillSave)
{
    Defaults& d = Defaults::sharedInstance();
    // A QSize has no counterpart in a property list. If it stayed among the user values, it would
    // be part of the next save too and could spoil it for the other keys.
    d.setObject(QVariant::fromValue(QSize(3, 4)), "odd");
    EXPECT_FALSE(d.objectForKey("odd").isValid());
    d.setObject(QStringLiteral("kept"), "Email2");
    d.reload();
    EXPECT_EQ(d.stringForKey("Email2"), "kept");
}

TEST_F(DefaultsTest, AGroupIsWrittenWithOneSave)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("old"), "gone");
    // Taken after the first write, so that the difference below counts the group alone.
    const quint64 before = d.saveCount();
    // The call reports success although one of its values is left out; a refused value doesn't
    // hold back the rest of the group.
    EXPECT_TRUE(d.setObjects({{"locLatitude", 309025}, {"locationSet", QStringLiteral("1")},
                              {"odd", QVariant::fromValue(QSize(3, 4))}, {"gone", QVariant()}}));
    EXPECT_EQ(d.saveCount(), before + 1);

    const QVariantMap onDisk = PropertyList::readFile(Paths::preferencesFile()).toMap();
    EXPECT_EQ(onDisk.value("locLatitude").toLongLong(), 309025);
    EXPECT_EQ(onDisk.value("locationSet").toString(), "1");
    // A value the file cannot hold is left out; an invalid one removes its key.
    EXPECT_FALSE(onDisk.contains("odd"));
    EXPECT_FALSE(onDisk.contains("gone"));
}

// Reals in the settings file read back the same under a locale that writes a
// decimal comma (the C library's conversions follow LC_NUMERIC).
TEST_F(DefaultsTest, RealsSurviveADecimalCommaLocale)
{
    // The locale is built into the test's own folder, so the test doesn't depend on which locales
    // the machine has installed.
    const QString localeDir = m_home.path() + "/locales";
    QDir().mkpath(localeDir);
    const QString localedef = QStandardPaths::findExecutable("localedef");
    ASSERT_FALSE(localedef.isEmpty()) << "localedef is not installed";
    QProcess p;
    p.start(localedef, {"-i", "de_DE", "-f", "UTF-8", localeDir + "/de_DE.UTF-8"});
    // The folder that localedef should have made is the sign of success here, not the exit code.
    ASSERT_TRUE(p.waitForFinished(60000) && QFileInfo(localeDir + "/de_DE.UTF-8").isDir())
        << "localedef made no de_DE locale: " << p.errorString().toStdString() << " "
        << p.readAllStandardError().right(2000).toStdString();
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(localeDir));
    // With a null pointer setlocale only reports the current name. It is copied because a later
    // call may overwrite the returned text.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        qputenv("LOCPATH", oldLocPath);
        FAIL() << "the de_DE locale that localedef made could not be set";
    }
    // Under a decimal comma atof stops at the point, so 2.5 reads as 2. Without this proof the
    // test could pass under a locale that changes nothing.
    ASSERT_EQ(std::atof("2.5"), 2.0);   // the C library really reads a comma now

    Defaults& d = Defaults::sharedInstance();
    d.setDouble(2.5, "graphLineWidth");
    d.reload();
    // Kept in a local so that the locale and the environment are back in place before the value is
    // checked.
    const double back = d.doubleForKey("graphLineWidth");

    std::setlocale(LC_NUMERIC, previous.c_str());
    // A null array means the variable was not set at all, so it is removed again and not left
    // behind as an empty one.
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);
    EXPECT_DOUBLE_EQ(back, 2.5);
}
