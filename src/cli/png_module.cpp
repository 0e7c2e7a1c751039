// The module that trelk2dat loads to encode PNG pictures with Qt's image classes.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>

// Wraps the caller's pixels in an image, encodes it in memory and hands the bytes to append in one
// call, made only on success.
extern "C" __attribute__((visibility("default"))) bool
TrelkEncodePng(const std::uint32_t *pixels, int width, int height,
               void (*append)(void *context, const char *bytes, std::size_t size), void *context)
{
    // The image borrows pixels without copying them, so they must stay valid until the save is
    // done.
    const QImage image(reinterpret_cast<const uchar *>(pixels), width, height, width * 4,
                       QImage::Format_RGB32);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    append(context, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    return true;
}
