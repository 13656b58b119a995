#include "LibHeifCodecs.h"

#include <QColorSpace>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <vector>

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

QString reasonOf(const heif_error& error)
{
    return QString::fromUtf8(error.message ? error.message : "unknown error");
}

// A container read from the file or the bytes, with its primary picture.
struct Opened {
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleRelease> primary;
    QByteArray bytes; // kept while libheif reads from them
    heif_error readError{heif_error_Ok, heif_suberror_Unspecified, nullptr};
    heif_error primaryError{heif_error_Ok, heif_suberror_Unspecified, nullptr};
};

Opened open(const QString& path, const QByteArray& bytes)
{
    Opened opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context) {
        opened.readError = {heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                            "no memory for the container"};
        return opened;
    }
    if (!path.isEmpty()) {
        opened.readError = heif_context_read_from_file(
            opened.context.get(), QFile::encodeName(path).constData(), nullptr);
    } else {
        opened.bytes = bytes;
        opened.readError = heif_context_read_from_memory_without_copy(
            opened.context.get(), opened.bytes.constData(), size_t(opened.bytes.size()), nullptr);
    }
    if (opened.readError.code != heif_error_Ok)
        return opened;
    heif_image_handle* primary = nullptr;
    opened.primaryError = heif_context_get_primary_image_handle(opened.context.get(), &primary);
    opened.primary.reset(primary);
    return opened;
}

// The errors of a container whose boxes are there but name no picture.
bool listsNoPicture(heif_suberror_code code)
{
    switch (code) {
    case heif_suberror_No_pitm_box:
    case heif_suberror_No_pict_handler:
    case heif_suberror_No_iinf_box:
    case heif_suberror_No_infe_box:
    case heif_suberror_No_or_invalid_primary_item:
    case heif_suberror_Nonexisting_item_referenced:
        return true;
    default:
        return false;
    }
}

bool decoderFor(HeifCodec::Coding coding)
{
    switch (coding) {
    case HeifCodec::Coding::Hevc:
        return heif_have_decoder_for_format(heif_compression_HEVC) != 0;
    case HeifCodec::Coding::Av1:
        return heif_have_decoder_for_format(heif_compression_AV1) != 0;
    default:
        // Named by the picture item only: found out when it is decoded.
        return true;
    }
}

// The colour space the container describes without an ICC profile. Primaries
// and curves that browsers show as sRGB are sRGB.
QColorSpace colourSpaceOf(const heif_color_profile_nclx& nclx)
{
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    float gamma = 0;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_linear:
        transfer = QColorSpace::TransferFunction::Linear;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        break;
    default:
        // BT.709 and its kin, sRGB, and what cannot be described as a curve
        // of its own (PQ, HLG): shown as sRGB.
        break;
    }
    switch (nclx.color_primaries) {
    case heif_color_primaries_ITU_R_BT_709_5:
    case heif_color_primaries_unspecified:
        if (transfer == QColorSpace::TransferFunction::SRgb)
            return QColorSpace(QColorSpace::SRgb);
        return QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
    case heif_color_primaries_SMPTE_EG_432_1:
        if (transfer == QColorSpace::TransferFunction::SRgb)
            return QColorSpace(QColorSpace::DisplayP3);
        return QColorSpace(QColorSpace::Primaries::DciP3D65, transfer, gamma);
    default:
        break;
    }
    const QColorSpace described(QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                                QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                                QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                                QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y),
                                transfer, gamma);
    return described.isValid() ? described : QColorSpace(QColorSpace::SRgb);
}

QByteArray rawProfileOf(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > 64 * 1024 * 1024)
        return {};
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
        return {};
    return icc;
}

QColorSpace colourSpaceOf(const heif_image_handle* handle)
{
    const QByteArray icc = rawProfileOf(handle);
    if (!icc.isEmpty()) {
        const QColorSpace fromProfile = QColorSpace::fromIccProfile(icc);
        if (fromProfile.isValid())
            return fromProfile;
    }
    heif_color_profile_nclx* raw = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &raw).code == heif_error_Ok && raw) {
        const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
        return colourSpaceOf(*nclx);
    }
    return QColorSpace(QColorSpace::SRgb);
}

QByteArray metadataBlock(const heif_image_handle* handle, heif_item_id id)
{
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size == 0 || size > 64 * 1024 * 1024)
        return {};
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
        return {};
    return block;
}

} // namespace

HeifCodec::Header LibHeifCodecs::header(const QString& path, const QByteArray& bytes)
{
    using Header = HeifCodec::Header;
    Header header;
    const HeifCodec::Coding coding = HeifCodec::codingOf(HeifCodec::headOf(path, bytes));
    if (coding == HeifCodec::Coding::None) {
        header.reason = QStringLiteral("it is no HEIF file");
        return header;
    }
    const Opened opened = open(path, bytes);
    if (opened.readError.code != heif_error_Ok) {
        header.reason = reasonOf(opened.readError);
        if (opened.readError.code == heif_error_Invalid_input &&
            listsNoPicture(opened.readError.subcode))
            header.status = Header::Status::NoPicture;
        return header;
    }
    if (!opened.primary) {
        header.status = Header::Status::NoPicture;
        header.reason = reasonOf(opened.primaryError);
        return header;
    }
    if (!decoderFor(coding)) {
        header.status = Header::Status::NoDecoder;
        header.reason = QStringLiteral("no decoder for its coding is installed");
        return header;
    }
    header.size = QSize(heif_image_handle_get_width(opened.primary.get()),
                        heif_image_handle_get_height(opened.primary.get()));
    header.alpha = heif_image_handle_has_alpha_channel(opened.primary.get()) != 0;
    header.status = header.size.isEmpty() ? Header::Status::NoPicture : Header::Status::Ok;
    if (header.size.isEmpty())
        header.reason = QStringLiteral("its picture has no size");
    return header;
}

QImage LibHeifCodecs::decode(const QString& path, const QByteArray& bytes, qint64 maxPixels,
                             QString* error)
{
    const auto failed = [&](const QString& reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    const Opened opened = open(path, bytes);
    if (opened.readError.code != heif_error_Ok)
        return failed(reasonOf(opened.readError));
    if (!opened.primary)
        return failed(QStringLiteral("it holds no picture: %1").arg(reasonOf(opened.primaryError)));
    heif_image_handle* primary = opened.primary.get();
    const QSize size(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    if (size.isEmpty())
        return failed(QStringLiteral("its picture has no size"));
    if (qint64(size.width()) * size.height() > maxPixels)
        return failed(QStringLiteral("it is %1 × %2 pixels, more than a picture may have")
                          .arg(size.width())
                          .arg(size.height()));
    const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
    // Tiles are decoded side by side.
    heif_context_set_max_decoding_threads(opened.context.get(),
                                          std::max(1, QThread::idealThreadCount()));
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (options)
        options->convert_hdr_to_8bit = 1;
    heif_image* raw = nullptr;
    const heif_error decoded = heif_decode_image(
        primary, &raw, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<heif_image, ImageRelease> image(raw);
    if (decoded.code != heif_error_Ok || !image)
        return failed(reasonOf(decoded));
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0 || stride <= 0)
        return failed(QStringLiteral("its decoder gave no pixels"));
    QImage result(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.isNull())
        return failed(QStringLiteral("there is not enough memory to decode it"));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + qsizetype(y) * stride;
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        if (alpha) {
            for (int x = 0; x < width; ++x, in += 4)
                out[x] = qRgba(in[0], in[1], in[2], in[3]);
        } else {
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[0], in[1], in[2]);
        }
    }
    result.setColorSpace(colourSpaceOf(primary));
    return result;
}

HeifCodec::Metadata LibHeifCodecs::metadata(const QString& path, const QByteArray& bytes)
{
    HeifCodec::Metadata metadata;
    if (HeifCodec::codingOf(HeifCodec::headOf(path, bytes)) == HeifCodec::Coding::None)
        return metadata;
    const Opened opened = open(path, bytes);
    if (!opened.primary)
        return metadata;
    const heif_image_handle* primary = opened.primary.get();
    metadata.icc = rawProfileOf(primary);
    const int count = heif_image_handle_get_number_of_metadata_blocks(primary, nullptr);
    if (count <= 0)
        return metadata;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(primary, nullptr, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        const char* type = heif_image_handle_get_metadata_type(primary, ids[size_t(i)]);
        const char* content = heif_image_handle_get_metadata_content_type(primary, ids[size_t(i)]);
        if (type && std::strcmp(type, "Exif") == 0 && metadata.exif.isEmpty()) {
            // The block begins with the offset of the TIFF header after it.
            const QByteArray block = metadataBlock(primary, ids[size_t(i)]);
            if (block.size() < 4)
                continue;
            const quint32 offset = qFromBigEndian<quint32>(block.constData());
            if (qsizetype(offset) <= block.size() - 4)
                metadata.exif = block.mid(4 + qsizetype(offset));
        } else if (type && std::strcmp(type, "mime") == 0 && content &&
                   std::strcmp(content, "application/rdf+xml") == 0 && metadata.xmp.isEmpty()) {
            metadata.xmp = metadataBlock(primary, ids[size_t(i)]);
        }
    }
    return metadata;
}

extern "C" Q_DECL_EXPORT HeifCodecs* plumetHeifCodecs()
{
    static LibHeifCodecs codecs;
    return &codecs;
}
