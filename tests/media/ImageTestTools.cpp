#include "ImageTestTools.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace plumet::test {

QString imageTool(const QString& name)
{
    if (name == QLatin1String("convert") &&
        QFileInfo(QStringLiteral("/usr/bin/convert")).isExecutable())
        return QStringLiteral("/usr/bin/convert");
    return QStandardPaths::findExecutable(name);
}

bool runImageTool(const QString& name, const QStringList& arguments, QString* output,
                  const QByteArray& environment)
{
    const QString program = imageTool(name);
    if (program.isEmpty()) {
        if (output)
            *output = name + QStringLiteral(" is not installed");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QList<QByteArray> pair = environment.split('=');
        env.insert(QString::fromUtf8(pair.value(0)), QString::fromUtf8(pair.value(1)));
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    const bool ended = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(x.width(), y.width());
    const int h = std::min(x.height(), y.height());
    if (w <= 0 || h <= 0)
        return 0;
    double sum = 0;
    for (int row = 0; row < h; ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < w; ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * w * h);
    return mse <= 1e-12 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

QImage photoLikePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    const double cx = width * 0.4, cy = height * 0.55;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double r = std::hypot(x - cx, y - cy);
            // Rings whose period (about 24 pixels) survives a shrink by four.
            const double rings = 0.5 + 0.5 * std::cos(r / 3.8);
            const double disc = 1.0 / (1.0 + std::exp((r - height * 0.25) / 3.0));
            const double red = 255 * (0.2 + 0.6 * u) * (0.6 + 0.4 * rings);
            const double green = 255 * (0.15 + 0.7 * v * (1 - disc) + 0.5 * disc * rings);
            const double blue = 255 * (0.3 + 0.4 * std::sin(3.0 * u + 2.0 * v) * (1 - disc) + 0.2);
            line[x] = qRgb(std::clamp(int(red), 0, 255), std::clamp(int(green), 0, 255),
                           std::clamp(int(blue), 0, 255));
        }
    }
    return image;
}

quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

namespace {

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(pngCrc(body), crc.data());
    return chunk + body + crc;
}

QByteArray bigEndian(double value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(std::lround(value * 100000)), bytes.data());
    return bytes;
}

} // namespace

QByteArray pngWithGamma(const QImage& source, double fileGamma,
                        const Chromaticities* chromaticities)
{
    QImage image = source;
    image.setColorSpace(QColorSpace()); // no chunk of Qt's own
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "png") || bytes.mid(12, 4) != "IHDR")
        return {};
    QByteArray chunks = pngChunk("gAMA", bigEndian(fileGamma));
    if (chromaticities) {
        QByteArray values;
        for (const QPointF& point : {chromaticities->white, chromaticities->red,
                                     chromaticities->green, chromaticities->blue})
            values += bigEndian(point.x()) + bigEndian(point.y());
        chunks += pngChunk("cHRM", values);
    }
    // After the signature (8) and IHDR (length, name, 13 bytes, CRC: 25).
    bytes.insert(33, chunks);
    return bytes;
}

QImage transparentLogo(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(width * 0.15, height * 0.15, width * 0.6, height * 0.6);
    // A soft shadow: rings of falling opacity.
    for (int ring = 12; ring > 0; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 40, 12));
        painter.drawEllipse(
            disc.translated(width * 0.05, height * 0.05).adjusted(-ring, -ring, ring, ring));
    }
    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    fill.setColorAt(0, QColor(230, 40, 60));
    fill.setColorAt(0.5, QColor(250, 180, 20));
    fill.setColorAt(1, QColor(20, 140, 220));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    painter.setBrush(QColor(255, 255, 255, 140));
    painter.drawEllipse(disc.adjusted(width * 0.12, height * 0.12, -width * 0.3, -height * 0.3));
    painter.end();
    return image;
}

QImage grainyPhoto(int width, int height, int grain, quint32 seed)
{
    QImage picture = photoLikePicture(width, height);
    QRandomGenerator random(seed);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int noise = int(random.bounded(2 * grain + 1)) - grain;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + noise, 0, 255), std::clamp(qGreen(p) + noise, 0, 255),
                     std::clamp(qBlue(p) + noise, 0, 255));
        }
    }
    return picture;
}

QByteArray pngClaiming(QSize claimed)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!small.save(&buffer, "png") || bytes.mid(12, 4) != "IHDR")
        return {};
    // IHDR's name and data from 12, its CRC at 29.
    QByteArray header = bytes.mid(12, 17);
    qToBigEndian<quint32>(quint32(claimed.width()), header.data() + 4);
    qToBigEndian<quint32>(quint32(claimed.height()), header.data() + 8);
    bytes.replace(12, 17, header);
    qToBigEndian<quint32>(pngCrc(header), bytes.data() + 29);
    return bytes;
}

QByteArray heifWithoutPicture()
{
    const auto box = [](const QByteArray& type, const QByteArray& body) {
        QByteArray size(4, '\0');
        qToBigEndian<quint32>(quint32(body.size() + 8), size.data());
        return size + type + body;
    };
    const QByteArray full(4, '\0'); // version and flags
    // Handler "pict", no name.
    const QByteArray hdlr = box("hdlr", full + QByteArray(4, '\0') + "pict" + QByteArray(13, '\0'));
    // Offsets and lengths of four bytes, no item.
    const QByteArray iloc = box("iloc", full + QByteArray("\x44\x00\x00\x00", 4));
    const QByteArray iinf = box("iinf", full + QByteArray(2, '\0'));
    return box("ftyp", QByteArray("heic") + QByteArray(4, '\0') + "mif1heic") +
           box("meta", full + hdlr + iloc + iinf);
}

} // namespace plumet::test
