// The module that trelk2dat loads to write PNG files with Qt's image classes.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <cstdint>

extern "C" __attribute__((visibility("default"))) bool
TrelkWritePng(const std::uint32_t *pixels, int width, int height, const char *path)
{
    const QImage image(reinterpret_cast<const uchar *>(pixels), width, height, width * 4,
                       QImage::Format_RGB32);
    return image.save(QFile::decodeName(QByteArray(path)), "PNG");
}
