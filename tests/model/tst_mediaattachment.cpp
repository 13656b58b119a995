/*
 * Qt Test cases that pin down what image and movie attachments share. The first group sets values
 * through setters or setStoredValue and checks the results: integer parsing of text, the inline
 * style string built from float, margins, padding and border, thumbnail sizes that follow the
 * natural aspect ratio, which keys announce a "markup" change, and what presets copy. The second
 * group decodes a keyed archive fixture through KeyedUnarchiver, checks every field, compares
 * archived key sets and round-trips both records. The last group writes real files next to and
 * inside MediaCache::folder() to check which paths count as owned cache files and that only those
 * are removed.
 */
#include "ArchiveRoundTrip.h"
#include "ImageAttachment.h"
#include "KeyedUnarchiver.h"
#include "MediaCache.h"
#include "MovieAttachment.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace plumet::test;

// What images and movies share: the thumbnail size rule, the box style, the
// stored form (against an archive laid out as the original program wrote it)
// and the files of the media cache.
class tst_MediaAttachment : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void intValueOfText_data();
    void intValueOfText();
    void styleMarkup_data();
    void styleMarkup();
    void borderTypeOutsideTheList_data();
    void borderTypeOutsideTheList();
    void thumbnailKeepsAspectRatio();
    void thumbnailSizeBelowOneSwitchesOff();
    void settingsAnnounceMarkup_data();
    void settingsAnnounceMarkup();
    void stringsForNumbers();
    void presetWithoutFileKeepsThumbnailSettings();
    void fixtureDecodes();
    void fixtureReencodesSameKeys();
    void archiveWritesOnlyWhatIsSet();
    void storedThumbHeightZeroSwitchesOff();
    void ownedFiles_data();
    void ownedFiles();
    void removeNeverFollowsLinks();
    void clearingKeepsFilesOutsideTheCache();

private:
    // Decodes the shared archive fixture; on any failure it returns an empty list, so callers fail
    // on their size check instead of indexing into nothing.
    QList<AttachmentPtr> fixture();
};

void tst_MediaAttachment::initTestCase()
{
    // The test's own home (set by the test runner), never the user's.
    QVERIFY(qEnvironmentVariableIsSet("PLUMET_TEST_DATA"));
    // Later tests build paths from this folder and from its parent, so an empty result would
    // scatter files relative to the working directory.
    QVERIFY(!MediaCache::folder().isEmpty());
}

void tst_MediaAttachment::intValueOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "133" << 133;
    // Parsing stops at the decimal point, so "0.8" yields 0 rather than rounding to 1.
    QTest::newRow("real") << "0.8" << 0;
    // Leading blanks are skipped, a sign is honoured and trailing non-digits such as a unit are
    // ignored.
    QTest::newRow("leading blanks and sign") << "  -12px" << -12;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("no digits") << "wide" << 0;
    QTest::newRow("empty") << "" << 0;
    // A value beyond int range clamps to INT_MAX instead of wrapping.
    QTest::newRow("too large") << "99999999999" << INT_MAX;
}

void tst_MediaAttachment::intValueOfText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(MediaAttachment::intValue(text), value);
}

void tst_MediaAttachment::styleMarkup_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("style");

    // Nothing set gives an empty string, not a lone separator.
    QTest::newRow("nothing set") << QVariantMap{} << "";
    // Zero counts as set and is written out; only an absent value is left out.
    QTest::newRow("top margin of 0") << QVariantMap{{"marginTop", 0}} << "margin-top:0px; ";
    QTest::newRow("float left") << QVariantMap{{"floatOption", 1}} << "float:left; ";
    // Every float value above 1 is written as right, while 0 writes nothing.
    QTest::newRow("float 2") << QVariantMap{{"floatOption", 2}} << "float:right; ";
    QTest::newRow("float 3") << QVariantMap{{"floatOption", 3}} << "float:right; ";
    QTest::newRow("float 7") << QVariantMap{{"floatOption", 7}} << "float:right; ";
    QTest::newRow("float 0") << QVariantMap{{"floatOption", 0}} << "";
    // Output order is fixed (float, then margins and paddings each top, right, bottom, left) no
    // matter how the keys are ordered; every entry ends in "; ".
    QTest::newRow("all sides in order")
        << QVariantMap{{"marginLeft", 4},   {"marginTop", 1},     {"marginBottom", 3},
                       {"marginRight", 2},  {"paddingLeft", 8},   {"paddingTop", 5},
                       {"paddingRight", 6}, {"paddingBottom", 7}, {"floatOption", 1}}
        << "float:left; margin-top:1px; margin-right:2px; margin-bottom:3px; margin-left:4px; "
           "padding-top:5px; padding-right:6px; padding-bottom:7px; padding-left:8px; ";
    // A width of 20 is expected to be written as 1px while 12 below is kept; an unset colour falls
    // back to #000000 and an unset type to dotted.
    QTest::newRow("wide border, colour and type unset")
        << QVariantMap{{"border", 20}} << "border:1px #000000 dotted; ";
    QTest::newRow("border of 12") << QVariantMap{{"border", 12}, {"borderType", 2}}
                                  << "border:12px #000000 solid; ";
    // A border of 0 omits the whole border entry even with a type set.
    QTest::newRow("border of 0") << QVariantMap{{"border", 0}, {"borderType", 2}} << "";
    // Colour channels scale by 255 and truncate: 0.5 × 255 = 127.5 gives 127, i.e. 7f; type 7 is
    // outset.
    QTest::newRow("border colour")
        << QVariantMap{{"border", 2},
                       {"borderType", 7},
                       {"borderColor", QVariant::fromValue(rv::Color(1, 0.5, 0))}}
        << "border:2px #ff7f00 outset; ";
    // Text goes through intValue, so "12" works like the number 12.
    QTest::newRow("margin given as text")
        << QVariantMap{{"marginRight", "12"}} << "margin-right:12px; ";
}

void tst_MediaAttachment::styleMarkup()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, style);

    ImageAttachment image;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        QVERIFY(image.setStoredValue(it.key(), it.value()));
    QCOMPARE(image.styleMarkup(), style);
    // usableStyle is styleMarkup without its trailing blank.
    QCOMPARE(image.usableStyle(), style.trimmed());
    image.setClassName(QStringLiteral("photo"));
    // Once a class name is set, the inline style is dropped from usableStyle while styleMarkup
    // stays unchanged.
    QCOMPARE(image.usableStyle(), QString());
}

void tst_MediaAttachment::borderTypeOutsideTheList_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("word");
    const char* words[] = {"dotted", "dashed", "solid", "double",
                           "groove", "ridge",  "inset", "outset"};
    // Types 0 to 7 map straight onto the word list by index.
    for (int type = 0; type < 8; ++type)
        QTest::addRow("%d", type) << type << words[type];
    // Anything outside 0..7, above or below, falls back to dotted just like an unset type.
    QTest::newRow("8") << 8 << "dotted";
    QTest::newRow("-1") << -1 << "dotted";
    QTest::newRow("large") << 1000 << "dotted";
}

void tst_MediaAttachment::borderTypeOutsideTheList()
{
    QFETCH(int, type);
    QFETCH(QString, word);
    MovieAttachment movie;
    // A non-zero border is needed, or no border entry (and no type word) is written at all.
    movie.setBorder(3);
    movie.setBorderType(type);
    QCOMPARE(movie.styleMarkup(), QStringLiteral("border:3px #000000 %1; ").arg(word));
}

void tst_MediaAttachment::thumbnailKeepsAspectRatio()
{
    ImageAttachment image;
    image.setFilePath(testDataPath(QStringLiteral("model/dot.png")));
    // The ratio comes from these dimensions: 1600 × 1200.
    image.setManualDimensions(1600, 1200);
    image.setThumbHeight(100);
    // 100 × 1600 / 1200 = 133.33, stored as 133.
    QCOMPARE(image.thumbWidth(), 133); // truncated, not rounded
    image.setThumbWidth(200);
    // 200 × 1200 / 1600 = 150 exactly.
    QCOMPARE(image.thumbHeight(), 150);

    // Without a natural size only the value given changes.
    ImageAttachment unsized;
    // Set as a stored value, the height is taken as is.
    unsized.setStoredValue(u"thumbHeight", 40);
    unsized.setThumbWidth(77);
    QCOMPARE(unsized.thumbWidth(), 77);
    QCOMPARE(unsized.thumbHeight(), 40);
    // Unset, both read as 100.
    QCOMPARE(ImageAttachment().thumbHeight(), 100);
    QCOMPARE(MovieAttachment().thumbWidth(), 100);
}

void tst_MediaAttachment::thumbnailSizeBelowOneSwitchesOff()
{
    ImageAttachment image;
    image.setThumbCreate(true);
    image.setThumbHeight(80);
    // A size below 1 turns the thumbnail switch off and is not stored, so the height stays at 80.
    image.setThumbHeight(0);
    QCOMPARE(image.thumbCreate(), false);
    QCOMPARE(image.thumbHeight(), 80);
    image.setThumbCreate(true);
    // The stored text "-4" parses to -4, below 1, and switches off the same way.
    image.setStoredValue(u"thumbWidth", QStringLiteral("-4"));
    QCOMPARE(image.thumbCreate(), false);
}

void tst_MediaAttachment::settingsAnnounceMarkup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("markup");
    // Rows marked true must emit valueChanged("markup"); the thumbnail folder and width rows must
    // not.
    QTest::newRow("prefix") << "thumbPrefix" << QVariant("t_") << true;
    QTest::newRow("suffix") << "thumbSuffix" << QVariant("-s") << true;
    QTest::newRow("thumb address") << "thumbPath" << QVariant("http://x/t.jpg") << true;
    QTest::newRow("thumb folder") << "thumbDestination" << QVariant("/thumbs") << false;
    QTest::newRow("width") << "width" << QVariant(20) << false;
    QTest::newRow("float") << "floatOption" << QVariant(1) << true;
    QTest::newRow("class") << "className" << QVariant("c") << true;
    QTest::newRow("margin") << "marginBottom" << QVariant(2) << true;
    QTest::newRow("border") << "border" << QVariant(2) << true;
    QTest::newRow("border type") << "borderType" << QVariant(2) << true;
    QTest::newRow("thumbnail switch") << "thumbCreate" << QVariant(true) << true;
    QTest::newRow("long description") << "longdesc" << QVariant("d") << true;
}

void tst_MediaAttachment::settingsAnnounceMarkup()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, markup);
    ImageAttachment image;
    QSignalSpy changes(&image, &ModelRecord::valueChanged);
    QVERIFY(image.setStoredValue(key, value));
    // The spy keeps each emission's arguments as a list, so this looks for an emission carrying
    // the single argument "markup".
    QCOMPARE(changes.contains(QVariantList{QStringLiteral("markup")}), markup);
}

void tst_MediaAttachment::stringsForNumbers()
{
    ImageAttachment image;
    image.setStoredValue(u"thumbQuality", QStringLiteral("0.8"));
    // Text for a real-valued setting still goes through the integer parse, so "0.8" stores 0.
    QCOMPARE(image.thumbQuality(), std::optional<double>(0));
    image.setStoredValue(u"floatOption", QStringLiteral("2"));
    QCOMPARE(image.floatOption(), std::optional<int>(2));
    image.setStoredValue(u"thumbCreate", QStringLiteral("1"));
    // The text "1" is read as a true switch.
    QVERIFY(image.thumbCreate());
    // A margin given anything but a number or a text is cleared.
    image.setMargin(MediaAttachment::Right, 3);
    // A colour is neither number nor text, so the previous margin of 3 is removed.
    image.setStoredValue(u"marginRight", QVariant::fromValue(rv::Color(1, 0, 0)));
    QCOMPARE(image.margin(MediaAttachment::Right), std::nullopt);

    // Times are the exception: their text is a real number.
    MovieAttachment movie;
    movie.setStoredValue(u"timeValue", QStringLiteral("2.5"));
    QCOMPARE(movie.timeValue(), std::optional<double>(2.5));
}

void tst_MediaAttachment::presetWithoutFileKeepsThumbnailSettings()
{
    ImageAttachment preset;
    preset.setDestination(QStringLiteral("/pictures"));
    preset.setThumbCreate(true);
    preset.setThumbPrefix(QStringLiteral("small-"));
    preset.setMargin(MediaAttachment::Left, 6);
    preset.setBorder(1);
    preset.setConversionQuality(0.5);

    ImageAttachment fileless;
    // Without a file, only layout and destination carry over: thumbnail prefix, switch and
    // conversion quality stay unset.
    fileless.applyPreset(preset);
    QCOMPARE(fileless.destination(), QStringLiteral("/pictures"));
    QCOMPARE(fileless.thumbPrefix(), QString());
    QCOMPARE(fileless.thumbCreate(), false);
    QCOMPARE(fileless.conversionQuality(), std::nullopt);
    QCOMPARE(fileless.margin(MediaAttachment::Left), std::optional<int>(6));
    QCOMPARE(fileless.border(), std::optional<int>(1));

    ImageAttachment withFile;
    withFile.setFilePath(testDataPath(QStringLiteral("model/dot.png")));
    // With a file set, the thumbnail and conversion settings are copied as well.
    withFile.applyPreset(preset);
    QCOMPARE(withFile.thumbPrefix(), QStringLiteral("small-"));
    QVERIFY(withFile.thumbCreate());
    QCOMPARE(withFile.conversionQuality(), std::optional<double>(0.5));

    // A preset made from an attachment takes the values as they stand.
    ImageAttachment made;
    QSignalSpy changes(&made, &ModelRecord::valueChanged);
    // createPreset copies values without announcing a markup change, unlike setStoredValue.
    made.createPreset(withFile);
    QCOMPARE(made.thumbPrefix(), QStringLiteral("small-"));
    QCOMPARE(made.margin(MediaAttachment::Left), std::optional<int>(6));
    QVERIFY(!changes.contains(QVariantList{QStringLiteral("markup")}));
}

QList<AttachmentPtr> tst_MediaAttachment::fixture()
{
    QString error;
    QStringList warnings;
    const QVariant root = KeyedUnarchiver::unarchiveFile(
        testDataPath(QStringLiteral("model/archives/media-attachments.plist")), &error, &warnings);
    // Problems are only logged here; the tests fail on the record count that follows.
    if (!error.isEmpty() || !warnings.isEmpty())
        qWarning() << error << warnings;
    // recordsIn yields an empty optional on failure, turned into an empty list.
    const auto list = KeyedUnarchiver::recordsIn<Attachment>(root, &error);
    return list.value_or(QList<AttachmentPtr>());
}

void tst_MediaAttachment::fixtureDecodes()
{
    const QList<AttachmentPtr> records = fixture();
    QCOMPARE(records.size(), 2);
    auto image = std::dynamic_pointer_cast<ImageAttachment>(records[0]);
    auto movie = std::dynamic_pointer_cast<MovieAttachment>(records[1]);
    QVERIFY(image);
    QVERIFY(movie);

    QCOMPARE(image->uniqueID(), QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90"));
    // The creation time is a real number of seconds and keeps its fraction.
    QCOMPARE(image->created(), 1210000000.5);
    QCOMPARE(image->alt(), QStringLiteral("Harbour at dawn"));
    QCOMPARE(image->fileName(), QStringLiteral("harbour.JPEG"));
    // A path from another machine is kept as it is: nothing to copy, nothing lost.
    QCOMPARE(image->filePath(), QStringLiteral("/Users/anna/Library/Application Support/plumet3/"
                                               "cache/a1b2c3d4e5f60718293a4b5c6d7e8f90.JPEG"));
    QCOMPARE(image->fileType(), std::optional<int>(Attachment::ImageFile));
    QCOMPARE(image->thumbHeight(), 100);
    // Read from the archive as stored, not derived from the height.
    QCOMPARE(image->thumbWidth(), 133);
    QVERIFY(image->thumbCreate());
    QCOMPARE(image->thumbQuality(), std::optional<double>(0.8));
    QCOMPARE(image->thumbPrefix(), QStringLiteral("t_"));
    QCOMPARE(image->thumbSuffix(), QStringLiteral("-tm"));
    QCOMPARE(image->thumbDestination(), QStringLiteral("/images/thumbs"));
    QCOMPARE(image->thumbPath(),
             QStringLiteral("http://blog.example.org/wp-content/uploads/2008/05/t_harbour-tm.jpg"));
    QCOMPARE(image->width(), 1600.0);
    QCOMPARE(image->height(), 1200.0);
    QCOMPARE(image->floatOption(), std::optional<int>(1));
    QCOMPARE(image->margin(MediaAttachment::Top), std::optional<int>(0));
    QCOMPARE(image->margin(MediaAttachment::Left), std::optional<int>(8));
    // Absent in the fixture, so no margin-right appears in the style below.
    QCOMPARE(image->margin(MediaAttachment::Right), std::nullopt);
    QCOMPARE(image->padding(MediaAttachment::Bottom), std::optional<int>(4));
    QCOMPARE(image->border(), std::optional<int>(2));
    QCOMPARE(image->borderType(), std::optional<int>(3));
    // 0.5 × 255 gives 7f and 0.25 × 255 = 63.75 gives 3f, as in the style string below.
    QCOMPARE(image->borderColor(), std::optional<rv::Color>(rv::Color(0.5, 0.25, 0)));
    QCOMPARE(image->longdesc(), QStringLiteral("The harbour of Honfleur, early in May"));
    QCOMPARE(image->conversionFormat(), int(ImageAttachment::Jpeg));
    QCOMPARE(image->conversionInterlaced(), std::optional<bool>(false));
    QCOMPARE(image->conversionQuality(), std::optional<double>(0.85));
    QVERIFY(image->useScaling());
    QCOMPARE(image->scaledHeight(), 360);
    QCOMPARE(image->scaledWidth(), 480);
    QCOMPARE(image->sharpenRadius(), std::optional<double>(1.25));
    QCOMPARE(image->sharpenIntensity(), std::optional<double>(0.25));
    QCOMPARE(image->exposure(), std::optional<double>(0.0));
    QCOMPARE(image->saturation(), std::optional<double>(1.0));
    // Border type 3 is double; margin-top:0px shows a stored zero is still written.
    QCOMPARE(image->styleMarkup(),
             QStringLiteral("float:left; margin-top:0px; margin-left:8px; "
                            "padding-bottom:4px; border:2px #7f3f00 double; "));

    QCOMPARE(movie->uniqueID(), QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    QCOMPARE(movie->filePath(), QStringLiteral("/Users/anna/Movies/boat trip.mov"));
    QCOMPARE(movie->fileType(), std::optional<int>(Attachment::MovieFile));
    // Special characters come back from the archive unescaped.
    QCOMPARE(movie->alt(), QStringLiteral("Boats & \"sails\" <at sea>"));
    QCOMPARE(movie->width(), 320.0);
    QCOMPARE(movie->height(), 240.0);
    QCOMPARE(movie->thumbQuality(), std::optional<double>(0.9));
    // The movie stored no thumbnail width; storedThumbWidth shows the absence that thumbWidth
    // would hide behind its default.
    QCOMPARE(movie->storedThumbWidth(), std::nullopt);
    QCOMPARE(movie->moviePlayAutomatically(), std::optional<bool>(false));
    QCOMPARE(movie->movieShowController(), std::optional<bool>(true));
    QCOMPARE(movie->timeValue(), std::optional<double>(1500));
    QCOMPARE(movie->timeScale(), std::optional<double>(600));
    QCOMPARE(movie->movieLinkOption(), std::optional<int>(MovieAttachment::PosterMovie));
    QCOMPARE(movie->posterPath(),
             QStringLiteral("http://blog.example.org/media/boat-trip-poster.mov"));
    QCOMPARE(movie->uploadPath(), QStringLiteral("http://blog.example.org/media/boat-trip.mov"));
}

void tst_MediaAttachment::fixtureReencodesSameKeys()
{
    // Reads the raw property list so the key sets come from the file itself, not from the decoder
    // under test.
    const QVariantMap archive =
        PropertyList::read([] {
            QFile file(testDataPath(QStringLiteral("model/archives/media-attachments.plist")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }())
            .toMap();
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    // $class only points at the class description, so it is left out of the key comparison.
    auto keysOf = [](const QVariantMap& object) {
        QSet<QString> keys;
        for (auto it = object.cbegin(); it != object.cend(); ++it)
            if (it.key() != QLatin1String("$class"))
                keys.insert(it.key());
        return keys;
    };
    // In this fixture, entries 2 and 33 of $objects are the image and the movie.
    const QSet<QString> imageKeys = keysOf(objects.value(2).toMap());
    const QSet<QString> movieKeys = keysOf(objects.value(33).toMap());
    // Guards against a fixture change that would make the set comparison below trivially pass.
    QCOMPARE(imageKeys.size(), 35);

    const QList<AttachmentPtr> records = fixture();
    QCOMPARE(records.size(), 2);
    // Encoding the decoded record must write exactly the keys it was read from, no more and no
    // fewer.
    QCOMPARE(archivedKeys(*records[0]), imageKeys);
    QCOMPARE(archivedKeys(*records[1]), movieKeys);
    // The class chain written to the archive, most derived first.
    QCOMPARE(records[0]->archiveClassChain(),
             (QStringList{"ImageAttachment", "MediaAttachment", "Attachment", "NSObject"}));

    // And back once more, every field equal.
    const auto again = archiveRoundTrip<ImageAttachment>(*records[0]);
    QVERIFY(again);
    // Records are compared through their generated markup plus a text field, since no whole-record
    // equality is used here.
    QCOMPARE(again->generateMarkup(false, nullptr), records[0]->generateMarkup(false, nullptr));
    QCOMPARE(again->longdesc(), QStringLiteral("The harbour of Honfleur, early in May"));
    const auto movie = archiveRoundTrip<MovieAttachment>(*records[1]);
    QVERIFY(movie);
    QCOMPARE(movie->generateMarkup(true, nullptr), records[1]->generateMarkup(true, nullptr));
}

void tst_MediaAttachment::archiveWritesOnlyWhatIsSet()
{
    ImageAttachment image;
    image.setUniqueID(QStringLiteral("0123456789abcdef0123456789abcdef"));
    // A fresh record writes only its identity and creation time; unset optionals are left out.
    QCOMPARE(archivedKeys(image), (QSet<QString>{"created", "uniqueID"}));
    image.setBorderType(1);
    image.setSaturation(0.5);
    QCOMPARE(archivedKeys(image),
             (QSet<QString>{"created", "uniqueID", "borderType", "saturation"}));

    MovieAttachment movie;
    movie.setMovieLinkOption(2);
    QCOMPARE(archivedKeys(movie), (QSet<QString>{"created", "uniqueID", "movieLinkOption"}));
    // The local files are made again when needed, never stored.
    movie.setPosterCachedPath(QStringLiteral("/tmp/x.mov"));
    movie.setThumbCachedPath(QStringLiteral("/tmp/x.jpeg"));
    QCOMPARE(archivedKeys(movie).size(), 3);
}

void tst_MediaAttachment::storedThumbHeightZeroSwitchesOff()
{
    // Read in the original order: the switch, then a height of 0 turns it off
    // again and leaves the earlier height.
    ImageAttachment withHeight;
    withHeight.setThumbCreate(true);
    withHeight.setThumbHeight(90);
    // Encodes a real record, then patches the decoded tree so the height it stores is 0.
    const QByteArray bytes = KeyedArchiver::archivedData(withHeight);
    QVariantMap tree = PropertyList::read(bytes).toMap();
    QVariantList objects = tree.value(QStringLiteral("$objects")).toList();
    QVariantMap object = objects.value(1).toMap();
    // The new value is appended, so its index is the list size before the append.
    const quint64 zero = quint64(objects.size());
    objects.append(qint64(0));
    // Keyed archives refer to values by UID, here the index of the appended 0 in $objects.
    object.insert(QStringLiteral("thumbHeight"), QVariant::fromValue(PlistUid{zero}));
    objects[1] = object;
    tree.insert(QStringLiteral("$objects"), objects);
    QString error;
    const auto record = std::dynamic_pointer_cast<ImageAttachment>(
        KeyedUnarchiver::unarchiveTree(tree, &error).value<ArchivableRef>());
    QVERIFY2(record, qPrintable(error));
    // Decoding sets the switch first and then meets the height of 0, which turns it off.
    QCOMPARE(record->thumbCreate(), false);
    QCOMPARE(record->storedThumbHeight(), std::nullopt);
    // Read quietly, it announces its changes from then on.
    QSignalSpy changes(record.get(), &ModelRecord::valueChanged);
    record->setThumbHeight(50);
    // Emissions carry the key name as their single argument.
    QVERIFY(changes.contains({QStringLiteral("thumbHeight")}));
}

void tst_MediaAttachment::ownedFiles_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("owned");
    // Only a file directly in the cache folder is owned.
    QTest::newRow("directly in the cache") << "cache/%1.png" << true;
    QTest::newRow("in a folder of the cache") << "cache/sub/%1.png" << false;
    QTest::newRow("named like the cache elsewhere") << "elsewhere/plumet3/cache/%1.png" << false;
    // A path with ".." is refused even when, as in the next row, it resolves back into the cache.
    QTest::newRow("out of the cache through ..") << "cache/../../outside-%1.png" << false;
    QTest::newRow("back in through ..") << "cache/sub/../%1.png" << false;
    // A bare name is relative to the working directory, never to the cache.
    QTest::newRow("relative") << "relative" << false;
}

void tst_MediaAttachment::ownedFiles()
{
    QFETCH(QString, where);
    QFETCH(bool, owned);

    const QString cache = MediaCache::folder();
    const QString support = QFileInfo(cache).path();
    const QString name = MediaCache::newFileName();
    // The relative row uses the bare name; the others go below the cache folder's parent.
    QString path = where == QLatin1String("relative") ? name : support + u'/' + where.arg(name);
    // cleanPath resolves ".." so the file is made where the path really leads, while the checks
    // below get the raw path.
    const QString real = QDir::cleanPath(path);
    QVERIFY(QDir().mkpath(QFileInfo(real).path()));
    QFile file(real);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("picture");
    file.close();

    // Ownership and removal must agree: a refused path is neither owned nor removed.
    QCOMPARE(MediaCache::isOwnedFile(path), owned);
    QCOMPARE(MediaCache::removeOwnedFile(path), owned);
    QCOMPARE(QFileInfo::exists(real), !owned);
    // Removes the file left behind by rows that are not owned.
    QFile::remove(real);
}

void tst_MediaAttachment::removeNeverFollowsLinks()
{
    const QString cache = MediaCache::folder();
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString precious = outside.filePath(QStringLiteral("precious.png"));
    QFile file(precious);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    // A link in the cache to a file elsewhere: neither goes.
    const QString link = cache + u'/' + MediaCache::newFileName() + QStringLiteral(".png");
    // The link lies directly in the cache with a cache-style name, so only the link check can keep
    // it.
    QVERIFY(QFile::link(precious, link));
    ImageAttachment image;
    // With the link's base name as the unique ID, the link looks like this attachment's own cache
    // copy.
    image.setUniqueID(QFileInfo(link).completeBaseName()); // the link is its cache copy
    image.setFilePath(link);
    QCOMPARE(image.filePath(), link);
    // Clearing the path would remove an owned cache copy, but a link must survive and so must its
    // target.
    image.setFilePath(QString());
    QVERIFY(QFileInfo::exists(precious));
    QVERIFY(QFileInfo(link).isSymLink());
    QFile::remove(link);

    // A cache folder reached through a link is still the cache: its files are ours.
    const QString linkedCache = outside.filePath(QStringLiteral("cache-link"));
    // A link from outside pointing at the cache folder itself.
    QVERIFY(QFile::link(cache, linkedCache));
    const QString name = MediaCache::newFileName() + QStringLiteral(".png");
    QFile ours(cache + u'/' + name);
    QVERIFY(ours.open(QIODevice::WriteOnly));
    ours.close();
    // The path through the linked folder resolves into the cache, so it is owned.
    QVERIFY(MediaCache::isOwnedFile(linkedCache + u'/' + name));
    // A link to a folder of the cache's parent is not.
    QVERIFY(!MediaCache::isOwnedFile(outside.filePath(QStringLiteral("precious.png"))));
    // Also removes the test file, since it is owned.
    QVERIFY(MediaCache::removeOwnedFile(cache + u'/' + name));
}

void tst_MediaAttachment::clearingKeepsFilesOutsideTheCache()
{
    // A picture kept in a folder whose path holds "plumet3/cache".
    const QString support = QFileInfo(MediaCache::folder()).path();
    // The path contains the cache folder's trailing names but lies outside the cache.
    const QString source = support + QStringLiteral("/old/plumet3/cache/beach.png");
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    // QFile::copy fails when the target exists, so leftovers from an earlier run are removed
    // first.
    QFile::remove(source);
    QVERIFY(QFile::copy(testDataPath(QStringLiteral("model/dot.png")), source));

    ImageAttachment image;
    // Copies the picture into the cache under the new unique ID with a lowercase extension.
    image.initWithPath(source);
    const QString copy = MediaCache::folder() + u'/' + image.uniqueID() + QStringLiteral(".png");
    QCOMPARE(image.filePath(), copy);
    // Clearing the path deletes the cache copy it owns, while the source stays because it lies
    // outside the cache.
    image.setFilePath(QString());
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(QFileInfo::exists(source));
}

// Builds main() for this test class; the moc include supplies the meta-object code that Q_OBJECT
// needs in a .cpp file.
QTEST_MAIN(tst_MediaAttachment)
#include "tst_mediaattachment.moc"
