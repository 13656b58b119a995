#include "ColorButton.h"
#include "ImageAttachment.h"
#include "ImageSettingsView.h"
#include "MovieAttachment.h"
#include "MovieFile.h"
#include "MovieSettingsView.h"
#include "PosterFrameSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return false;
    }
    return true;
}

// A stored key of a picture as stored (invalid when unset), by its name.
QVariant stored(const ImageAttachment& image, const QString& key)
{
    if (const auto* own = findRecordKey(ImageAttachment::imageKeys(), QStringView(key)))
        return own->read(image);
    if (const auto* media = findRecordKey(MediaAttachment::mediaKeys(), QStringView(key)))
        return media->read(image);
    if (const auto* base = findRecordKey(Attachment::storedKeys(), QStringView(key)))
        return base->read(image);
    qWarning() << "no stored key" << key;
    return {};
}

// Types into a field as the user does and ends with Return.
void type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void choose(QComboBox* combo, int index)
{
    // What the pop-up does when the user picks an item.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QString screenshotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class tst_AttachmentSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void editsReachEveryPicture_data();
    void editsReachEveryPicture();
    void disagreeingFieldsShowMixed();
    void scaledWidthKeepsEachPicturesRatio();
    void interlaceOnlyForPng();
    void sharpeningIsKeptAsAPair();
    void nothingShownDisablesEveryField();
    void movieEditsReachEveryMovie();
    void posterButton_data();
    void posterButton();
    void unopenableMovieShowsNoSheet_data();
    void unopenableMovieShowsNoSheet();
    void selectAfterSeekingKeepsTheTime();
    void opensAtTheChosenTime();
    void playerFailureShowsFramesOfTheFile();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void sheetFitsTheMovie_data();
    void sheetFitsTheMovie();
    void screenshots();

private:
    // Two pictures, 400 × 300 and 200 × 200, in PNG with scaling and thumbnails
    // on and a top margin of 4, that disagree on their alternative text and
    // left margin.
    QList<std::shared_ptr<ImageAttachment>> twoPictures();
    std::shared_ptr<MovieAttachment> movieOf(const QString& path);

    QTemporaryDir m_dir;
    QString m_wide, m_square, m_movie, m_small, m_sound, m_text;
};

void tst_AttachmentSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_wide = m_dir.filePath(QStringLiteral("wide.png"));
    m_square = m_dir.filePath(QStringLiteral("square.png"));
    QImage wide(400, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    QVERIFY(wide.save(m_wide));
    QImage square(200, 200, QImage::Format_RGB32);
    square.fill(Qt::darkYellow);
    QVERIFY(square.save(m_square));

    m_movie = m_dir.filePath(QStringLiteral("Boat Trip.mov"));
    m_small = m_dir.filePath(QStringLiteral("tiny.mov"));
    m_sound = m_dir.filePath(QStringLiteral("waves.m4a"));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-c:v",
                    "libx264", "-pix_fmt", "yuv420p", m_movie}));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "libx264",
                    "-pix_fmt", "yuv420p", m_small}));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", m_sound}));
    // A file that only claims to be a movie.
    m_text = m_dir.filePath(QStringLiteral("notes.mov"));
    QFile text(m_text);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("These are notes, not a movie.\n");
}

QList<std::shared_ptr<ImageAttachment>> tst_AttachmentSettings::twoPictures()
{
    QList<std::shared_ptr<ImageAttachment>> pictures;
    for (const QString& path : {m_wide, m_square}) {
        auto picture = std::make_shared<ImageAttachment>();
        picture->initWithPath(path);
        picture->setUseScaling(true);
        picture->setThumbCreate(true);
        picture->setConversionFormat(ImageAttachment::Png);
        pictures << picture;
    }
    pictures[0]->setAlt(QStringLiteral("A harbour"));
    pictures[1]->setAlt(QStringLiteral("A lighthouse"));
    pictures[0]->setMargin(MediaAttachment::Left, 3);
    for (const auto& picture : pictures)
        picture->setMargin(MediaAttachment::Top, 4);
    return pictures;
}

std::shared_ptr<MovieAttachment> tst_AttachmentSettings::movieOf(const QString& path)
{
    auto movie = std::make_shared<MovieAttachment>();
    movie->initWithPath(path);
    return movie;
}

void tst_AttachmentSettings::editsReachEveryPicture_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input"); // typed text, "click", "#n" an item, or a colour
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("alternative text") << "alt"
                                      << "Boats"
                                      << "alt" << QVariant("Boats");
    QTest::newRow("long description") << "longdesc"
                                      << "Two boats in a harbour"
                                      << "longdesc" << QVariant("Two boats in a harbour");
    QTest::newRow("scaling off") << "useScaling"
                                 << "click"
                                 << "useScaling" << QVariant(false);
    QTest::newRow("format") << "conversionFormat"
                            << "#0"
                            << "conversionFormat" << QVariant(0);
    QTest::newRow("quality in percent") << "conversionQuality"
                                        << "80"
                                        << "conversionQuality" << QVariant(0.8);
    QTest::newRow("interlaced") << "conversionInterlaced"
                                << "click"
                                << "conversionInterlaced" << QVariant(true);
    QTest::newRow("sharpen radius") << "sharpenRadius"
                                    << "2.5"
                                    << "sharpenRadius" << QVariant(2.5);
    QTest::newRow("sharpen intensity") << "sharpenIntensity"
                                       << "0.5"
                                       << "sharpenIntensity" << QVariant(0.5);
    QTest::newRow("exposure") << "exposure"
                              << "-1.25"
                              << "exposure" << QVariant(-1.25);
    QTest::newRow("saturation") << "saturation"
                                << "1.5"
                                << "saturation" << QVariant(1.5);
    QTest::newRow("thumbnail off") << "thumbCreate"
                                   << "click"
                                   << "thumbCreate" << QVariant(false);
    QTest::newRow("thumbnail quality") << "thumbQuality"
                                       << "75"
                                       << "thumbQuality" << QVariant(0.75);
    QTest::newRow("thumbnail prefix") << "thumbPrefix"
                                      << "small-"
                                      << "thumbPrefix" << QVariant("small-");
    QTest::newRow("thumbnail suffix") << "thumbSuffix"
                                      << "-t"
                                      << "thumbSuffix" << QVariant("-t");
    QTest::newRow("thumbnail folder") << "thumbDestination"
                                      << "thumbs"
                                      << "thumbDestination" << QVariant("thumbs");
    QTest::newRow("float right") << "floatOption"
                                 << "#2"
                                 << "floatOption" << QVariant(2);
    QTest::newRow("class") << "className"
                           << "photo"
                           << "className" << QVariant("photo");
    QTest::newRow("top margin 0 is a setting") << "marginTop"
                                               << "0"
                                               << "marginTop" << QVariant(0);
    QTest::newRow("bottom padding") << "paddingBottom"
                                    << "6"
                                    << "paddingBottom" << QVariant(6);
    QTest::newRow("emptied margin clears it") << "marginTop"
                                              << ""
                                              << "marginTop" << QVariant();
    QTest::newRow("border") << "border"
                            << "2"
                            << "border" << QVariant(2);
    QTest::newRow("border type") << "borderType"
                                 << "#3"
                                 << "borderType" << QVariant(3);
    QTest::newRow("border colour") << "borderColor"
                                   << "#ff0000"
                                   << "borderColor" << QVariant::fromValue(rv::Color(1, 0, 0));
}

void tst_AttachmentSettings::editsReachEveryPicture()
{
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const auto pictures = twoPictures();
    ImageSettingsView view;
    view.setAttachments(pictures);
    QSignalSpy changed(&view, &ImageSettingsView::attachmentChanged);

    QWidget* widget = view.findChild<QWidget*>(field);
    QVERIFY2(widget, qPrintable(field));
    QVERIFY(widget->isEnabled());
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        type(edit, input);
    else if (auto* box = qobject_cast<QCheckBox*>(widget))
        box->click();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        choose(combo, input.mid(1).toInt());
    else if (auto* button = qobject_cast<ColorButton*>(widget))
        emit button->colorChosen(QColor(input));
    else
        QFAIL("a field of an unknown kind");

    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).value<AttachmentPtr>(), AttachmentPtr(pictures[0]));
    QCOMPARE(changed.at(1).at(0).value<AttachmentPtr>(), AttachmentPtr(pictures[1]));
    for (const auto& picture : pictures) {
        const QVariant value = stored(*picture, key);
        if (expected.metaType() == QMetaType::fromType<double>())
            QVERIFY2(qFuzzyCompare(value.toDouble(), expected.toDouble()),
                     qPrintable(value.toString()));
        else if (!expected.isValid())
            QVERIFY2(!value.isValid(), qPrintable(value.toString()));
        else
            QCOMPARE(value, expected);
    }
    // The fields they disagree on stay as they were unless edited.
    if (field != "alt") {
        QCOMPARE(pictures[0]->alt(), QStringLiteral("A harbour"));
        QCOMPARE(pictures[1]->alt(), QStringLiteral("A lighthouse"));
    }
    if (field != "marginLeft") {
        QCOMPARE(pictures[0]->margin(MediaAttachment::Left), std::optional<int>(3));
        QCOMPARE(pictures[1]->margin(MediaAttachment::Left), std::nullopt);
    }
}

void tst_AttachmentSettings::disagreeingFieldsShowMixed()
{
    auto pictures = twoPictures();
    pictures[1]->setUseScaling(false);
    pictures[0]->setFloatOption(1);
    ImageSettingsView view;
    view.setAttachments(pictures);
    QSignalSpy changed(&view, &ImageSettingsView::attachmentChanged);

    auto* alt = view.findChild<QLineEdit*>("alt");
    QVERIFY(alt->text().isEmpty());
    QCOMPARE(alt->placeholderText(), QStringLiteral("Mixed"));
    QCOMPARE(view.findChild<QCheckBox*>("useScaling")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(view.findChild<QComboBox*>("floatOption")->currentIndex(), -1);
    QVERIFY(view.findChild<QLineEdit*>("marginLeft")->text().isEmpty());
    // Agreeing fields show their value.
    QCOMPARE(view.findChild<QLineEdit*>("thumbSuffix")->text(), QStringLiteral("-tm"));
    QCOMPARE(view.findChild<QCheckBox*>("thumbCreate")->checkState(), Qt::Checked);

    // Passing through a mixed field writes nothing.
    emit alt->editingFinished();
    QTest::keyClick(alt, Qt::Key_Return);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(pictures[0]->alt(), QStringLiteral("A harbour"));

    // A mixed box clicked turns on for both and is two-state again.
    auto* scaling = view.findChild<QCheckBox*>("useScaling");
    scaling->click();
    QVERIFY(pictures[0]->useScaling() && pictures[1]->useScaling());
    QCOMPARE(scaling->checkState(), Qt::Checked);
    QVERIFY(!scaling->isTristate());
}

void tst_AttachmentSettings::scaledWidthKeepsEachPicturesRatio()
{
    const auto pictures = twoPictures();
    ImageSettingsView view;
    view.setAttachments(pictures);
    type(view.findChild<QLineEdit*>("scaledWidth"), "100");
    QCOMPARE(pictures[0]->scaledWidth(), 100);
    QCOMPARE(pictures[0]->scaledHeight(), 75);
    QCOMPARE(pictures[1]->scaledWidth(), 100);
    QCOMPARE(pictures[1]->scaledHeight(), 100);
    QCOMPARE(view.findChild<QLineEdit*>("scaledWidth")->text(), QStringLiteral("100"));
    QVERIFY(view.findChild<QLineEdit*>("scaledHeight")->text().isEmpty());

    // An emptied size is no size: both keep theirs, and the field shows it again.
    type(view.findChild<QLineEdit*>("scaledWidth"), "");
    QCOMPARE(pictures[0]->scaledWidth(), 100);
    QCOMPARE(pictures[1]->scaledWidth(), 100);
    QVERIFY(pictures[0]->useScaling() && pictures[1]->useScaling());
    QCOMPARE(view.findChild<QLineEdit*>("scaledWidth")->text(), QStringLiteral("100"));
}

void tst_AttachmentSettings::interlaceOnlyForPng()
{
    const auto pictures = twoPictures();
    ImageSettingsView view;
    view.setAttachments(pictures);
    auto* interlaced = view.findChild<QCheckBox*>("conversionInterlaced");
    QVERIFY(interlaced->isEnabled());
    choose(view.findChild<QComboBox*>("conversionFormat"), ImageAttachment::Jpeg);
    QVERIFY(!interlaced->isEnabled());
    // One of two in PNG is not enough.
    pictures[0]->setConversionFormat(ImageAttachment::Png);
    view.refresh();
    QVERIFY(!interlaced->isEnabled());
    QCOMPARE(view.findChild<QComboBox*>("conversionFormat")->currentIndex(), -1);
}

void tst_AttachmentSettings::sharpeningIsKeptAsAPair()
{
    // The processor sets a mask of its own whenever the picture is set up
    // again; a radius typed alone must survive that.
    const auto pictures = twoPictures();
    ImageSettingsView view;
    view.setAttachments(pictures);
    type(view.findChild<QLineEdit*>("sharpenRadius"), "3");
    for (const auto& picture : pictures) {
        picture->setUseScaling(true);
        picture->setScaledWidth(100);
        QCOMPARE(picture->sharpenRadius(), std::optional<double>(3));
        QCOMPARE(picture->sharpenIntensity(), std::optional<double>(0.5));
    }
    view.refresh();
    QCOMPARE(view.findChild<QLineEdit*>("sharpenRadius")->text(), QStringLiteral("3"));
    QCOMPARE(view.findChild<QLineEdit*>("sharpenIntensity")->text(), QStringLiteral("0.5"));

    // The picture always has a mask: an emptied field shows it again.
    type(view.findChild<QLineEdit*>("sharpenIntensity"), "");
    QCOMPARE(view.findChild<QLineEdit*>("sharpenIntensity")->text(), QStringLiteral("0.5"));
    QCOMPARE(pictures[0]->sharpenIntensity(), std::optional<double>(0.5));
}

void tst_AttachmentSettings::nothingShownDisablesEveryField()
{
    ImageSettingsView image;
    image.setAttachments(twoPictures());
    image.setAttachments({});
    for (auto* edit : image.findChildren<QLineEdit*>())
        QVERIFY2(!edit->isEnabled(), qPrintable(edit->objectName()));
    for (auto* box : image.findChildren<QCheckBox*>())
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    MovieSettingsView movie;
    for (auto* box : movie.findChildren<QCheckBox*>())
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    QVERIFY(!movie.posterButton()->isEnabled());
}

void tst_AttachmentSettings::movieEditsReachEveryMovie()
{
    const QList movies{movieOf(m_movie), movieOf(m_small)};
    movies[0]->setMovieShowController(true);
    MovieSettingsView view;
    view.setAttachments(movies);
    QSignalSpy changed(&view, &MovieSettingsView::attachmentChanged);

    QCOMPARE(view.findChild<QCheckBox*>("movieShowController")->checkState(), Qt::PartiallyChecked);
    view.findChild<QCheckBox*>("moviePlayAutomatically")->click();
    choose(view.findChild<QComboBox*>("movieLinkOption"), MovieAttachment::ThumbnailImage);
    type(view.findChild<QLineEdit*>("marginRight"), "8");
    // A movie's thumbnail has no switch of its own.
    QVERIFY(!view.findChild<QCheckBox*>("thumbCreate"));
    type(view.findChild<QLineEdit*>("thumbQuality"), "60");
    QCOMPARE(changed.count(), 8);
    for (const auto& movie : movies) {
        QCOMPARE(movie->moviePlayAutomatically(), std::optional<bool>(true));
        QCOMPARE(movie->movieLinkOption(), std::optional<int>(MovieAttachment::ThumbnailImage));
        QCOMPARE(movie->margin(MediaAttachment::Right), std::optional<int>(8));
        QCOMPARE(movie->thumbQuality(), std::optional<double>(0.6));
    }
    QCOMPARE(movies[0]->movieShowController(), std::optional<bool>(true));
    QCOMPARE(movies[1]->movieShowController(), std::nullopt);
}

void tst_AttachmentSettings::posterButton_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("one movie") << QStringList{"movie"} << true;
    QTest::newRow("two movies") << QStringList{"movie", "small"} << false;
    QTest::newRow("a sound") << QStringList{"sound"} << false;
    QTest::newRow("a missing file") << QStringList{"missing"} << false;
}

void tst_AttachmentSettings::posterButton()
{
    QFETCH(QStringList, files);
    QFETCH(bool, enabled);
    QList<std::shared_ptr<MovieAttachment>> movies;
    for (const QString& file : files) {
        const QString path = file == "movie"   ? m_movie
                             : file == "small" ? m_small
                             : file == "sound" ? m_sound
                                               : m_dir.filePath("gone.mov");
        movies << movieOf(path);
    }
    MovieSettingsView view;
    view.setAttachments(movies);
    QSignalSpy requested(&view, &MovieSettingsView::posterFrameRequested);
    QCOMPARE(view.posterButton()->isEnabled(), enabled);
    view.posterButton()->click();
    QCOMPARE(requested.count(), enabled ? 1 : 0);
    if (enabled)
        QCOMPARE(requested.at(0).at(0).value<AttachmentPtr>(), AttachmentPtr(movies.first()));
}

void tst_AttachmentSettings::unopenableMovieShowsNoSheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing file") << "gone.mov";
    QTest::newRow("text named a movie") << "notes.mov";
    QTest::newRow("a picture") << "wide.png";
    QTest::newRow("a sound: no frame to choose") << "waves.m4a";
}

void tst_AttachmentSettings::unopenableMovieShowsNoSheet()
{
    QFETCH(QString, file);
    QWidget window;
    window.show();
    auto movie = std::make_shared<MovieAttachment>();
    movie->setFilePath(m_dir.filePath(file));
    QCOMPARE(PosterFrameSheet::open(&window, movie), nullptr);
    QVERIFY(window.findChildren<QDialog*>().isEmpty());
    QVERIFY(!movie->timeValue() && !movie->timeScale());
    QCOMPARE(PosterFrameSheet::open(&window, nullptr), nullptr);
}

void tst_AttachmentSettings::selectAfterSeekingKeepsTheTime()
{
    QWidget window;
    window.show();
    auto movie = movieOf(m_movie);
    QPointer sheet = PosterFrameSheet::open(&window, movie);
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->position(), 0);
    QVERIFY2(sheet->duration() >= 2900 && sheet->duration() <= 3100,
             qPrintable(QString::number(sheet->duration())));
    QSignalSpy chosen(sheet.data(), &PosterFrameSheet::posterChosen);

    sheet->seek(1200);
    QCOMPARE(sheet->position(), 1200);
    sheet->selectButton()->click();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(movie->timeValue(), std::optional<double>(1200));
    QCOMPARE(movie->timeScale(), std::optional<double>(1000));
    QTRY_VERIFY(!sheet);
}

void tst_AttachmentSettings::opensAtTheChosenTime()
{
    QWidget window;
    window.show();
    auto movie = movieOf(m_movie);
    movie->setSelectedTime(1500, 600); // 2.5 s
    QPointer sheet = PosterFrameSheet::open(&window, movie);
    QVERIFY(sheet);
    QCOMPARE(sheet->position(), 2500);
    // A time past the end shows the end.
    sheet->seek(60000);
    QCOMPARE(sheet->position(), sheet->duration());
    sheet->reject();
    QTRY_VERIFY(!sheet);
}

void tst_AttachmentSettings::playerFailureShowsFramesOfTheFile()
{
    QWidget window;
    window.show();
    auto movie = movieOf(m_movie);
    QPointer sheet = PosterFrameSheet::open(&window, movie);
    QVERIFY(sheet);
    QVERIFY(!sheet->showsStills());
    // The player loses its movie, as a backend without the codec would.
    auto* player = sheet->findChild<QMediaPlayer*>();
    QVERIFY(player);
    player->setSource(QUrl::fromLocalFile(m_dir.filePath("gone.mov")));
    QTRY_VERIFY(sheet->showsStills());

    sheet->seek(2000);
    MovieFile file(m_movie);
    const QImage expected = file.frameAt(2000, 1000).convertToFormat(QImage::Format_RGB32);
    QTRY_COMPARE(sheet->still().convertToFormat(QImage::Format_RGB32), expected);
    QVERIFY(sheet->still() != file.frameAt(0, 1000).convertToFormat(sheet->still().format()));
    QVERIFY(sheet->grab().save(screenshotFolder() + QStringLiteral("/poster-frame-stills.png")));
    sheet->selectButton()->click();
    QCOMPARE(movie->timeValue(), std::optional<double>(2000));
    QTRY_VERIFY(!sheet);
}

void tst_AttachmentSettings::cancelChangesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
}

void tst_AttachmentSettings::cancelChangesNothing()
{
    QFETCH(bool, escape);
    QWidget window;
    window.show();
    auto movie = movieOf(m_movie);
    movie->setSelectedTime(5, 10);
    QPointer sheet = PosterFrameSheet::open(&window, movie);
    QVERIFY(sheet);
    QCOMPARE(sheet->position(), 500);
    QSignalSpy chosen(sheet.data(), &PosterFrameSheet::posterChosen);
    QSignalSpy finished(sheet.data(), &QDialog::finished);
    sheet->seek(2000);
    if (escape)
        QTest::keyClick(sheet.data(), Qt::Key_Escape);
    else
        sheet->cancelButton()->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(movie->timeValue(), std::optional<double>(5));
    QCOMPARE(movie->timeScale(), std::optional<double>(10));
    QTRY_VERIFY(!sheet);
}

void tst_AttachmentSettings::sheetFitsTheMovie_data()
{
    QTest::addColumn<bool>("small");
    QTest::newRow("320 × 240") << false;
    QTest::newRow("64 × 48: the smallest sheet") << true;
}

void tst_AttachmentSettings::sheetFitsTheMovie()
{
    QFETCH(bool, small);
    QWidget window;
    window.show();
    QPointer sheet = PosterFrameSheet::open(&window, movieOf(small ? m_small : m_movie));
    QVERIFY(sheet);
    const QSize natural = sheet->naturalSize();
    QCOMPARE(natural, small ? QSize(64, 48) : QSize(320, 240));
    const QMargins margins = sheet->layout()->contentsMargins();
    QCOMPARE(sheet->width(), qMax(215, natural.width()) + margins.left() + margins.right());
    // The rest: the slider's row, the buttons and the margins.
    const int rest = sheet->height() - natural.height();
    QVERIFY2(rest > sheet->selectButton()->height(), qPrintable(QString::number(rest)));
    if (small)
        QVERIFY(sheet->height() >= 100 + sheet->selectButton()->height());
    sheet->reject();
    QTRY_VERIFY(!sheet);
}

void tst_AttachmentSettings::screenshots()
{
    const QString folder = screenshotFolder();
    const auto pictures = twoPictures();
    ImageSettingsView image;
    image.resize(320, 480);
    image.setAttachments(pictures);
    image.show();
    QVERIFY(QTest::qWaitForWindowExposed(&image));
    for (int tab = 0; tab < image.tabs()->count(); ++tab) {
        image.tabs()->setCurrentIndex(tab);
        QVERIFY(image.grab().save(folder + QStringLiteral("/image-settings-%1.png").arg(tab)));
    }

    auto movie = movieOf(m_movie);
    MovieSettingsView movies;
    movies.resize(320, 420);
    movies.setAttachments({movie});
    movies.show();
    QVERIFY(QTest::qWaitForWindowExposed(&movies));
    QVERIFY(movies.grab().save(folder + QStringLiteral("/movie-settings.png")));

    QPointer sheet = PosterFrameSheet::open(&movies, movie);
    QVERIFY(sheet);
    sheet->seek(1000);
    QTest::qWait(500); // the player, when it renders here, shows the frame
    QVERIFY(sheet->grab().save(folder + QStringLiteral("/poster-frame-sheet.png")));
    sheet->reject();
    qInfo().noquote() << "screenshots in" << folder;
}

int main(int argc, char** argv)
{
    // The ffmpeg backend plays what the test makes; the offscreen platform
    // has no video sink of its own, which the sheet does not need.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    tst_AttachmentSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_attachmentsettings.moc"
