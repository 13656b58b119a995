#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The file (or bytes) an image processor reads: its type by content, its
// stored size from the header, and its pixels on demand. Opening checks that
// the file is complete and of a sane size without decoding the pixels (JPEG,
// PNG and its checksums, GIF, HEIF), or by decoding them once (other types),
// so that a truncated, damaged, empty or oversized file is refused with a
// reason before anyone relies on it.
class ImageSource {
public:
    // Why opening failed.
    enum class Problem {
        None,
        Missing,
        NotAFile,
        Empty,
        Unreadable,      // the file could not be read at all
        NotAPicture,     // its content is something else (text, a document, unknown bytes)
        UnsupportedType, // a picture of a type no reader here decodes
        TooLarge,
        CutShort,
        Damaged,
        NoPicture, // a container without a picture in it
    };

    ImageSource() = default;

    // False with errorString() when there is no usable picture.
    bool openFile(const QString& path, qint64 maxPixels);
    bool openData(const QByteArray& bytes, qint64 maxPixels);
    // A picture made elsewhere (an icon).
    void openImage(const QImage& image);

    bool isOpen() const { return m_open; }
    // Why not, in words for the log (naming the whole path).
    QString errorString() const { return m_error; }
    Problem problem() const { return m_problem; }
    // Why not, in a sentence for the user naming the file as `shownName` (by
    // default its file name) and, for a picture of a type that cannot be
    // read, its type; empty when open.
    QString refusal(const QString& shownName = {}) const;
    // Qt's name of the content's format ("jpeg", "png", "gif", "jp2", "tiff", …).
    QByteArray format() const { return m_format; }
    QSize size() const { return m_size; }
    bool isIndexed() const { return m_indexed; }
    bool hasAlpha() const { return m_alpha; }
    // All the bytes of the file (read again from a file source).
    QByteArray bytes() const;

    // The pixels, as RGB32 or ARGB32 (colours not multiplied by their alpha:
    // a picture that is not scaled keeps every bit of them). `atLeast` (stored
    // orientation) lets a JPEG be decoded at the smallest of its reduced sizes
    // that is still at least that large; an invalid size decodes in full. The
    // size of the answer may therefore be smaller than size().
    QImage decode(QSize atLeast, QString* error) const;

private:
    bool inspect(qint64 maxPixels);
    bool fail(Problem problem, const QString& reason, const QString& detail = {});
    // The content's type in words ("a HEIF picture"), read from the file or bytes.
    QString typeInWords(bool* isPicture) const;

    QString m_path;
    QByteArray m_data; // bytes of a data source
    QImage m_decoded;  // kept when opening had to decode anyway
    QByteArray m_format;
    QSize m_size;
    bool m_open = false;
    bool m_indexed = false;
    bool m_alpha = false;
    // A GIF whose logical screen is not the size its reader reported.
    bool m_gifScreenToFit = false;
    QString m_error;
    Problem m_problem = Problem::None;
    QString m_detail; // what the refusal names besides the file
};
