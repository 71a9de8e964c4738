#pragma once

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>

// The one way tests compare pictures. Antialiasing differs between rasterisers (CPU kinds, Qt
// builds) and text between the fonts a machine has, so no test asks for equal pixels: two colours
// are alike when no channel (alpha included) differs by more than a channel tolerance, and two
// pictures match when no more than a share of their pixels are unlike.
namespace ImageCompare {

// Per-channel difference a rounding or antialiasing step of the painter may cause.
constexpr int kChannelTolerance = 32;
// Share of differing pixels that edges drawn by another rasteriser may cause.
constexpr double kShareTolerance = 0.02;

struct Tolerance
{
    int channel = kChannelTolerance;
    double share = kShareTolerance;
};

inline bool alike(QRgb a, QRgb b, int channel = kChannelTolerance)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))}) <= channel;
}

// Share of the pixels that are not alike; pictures of different sizes differ everywhere (1).
inline double differingShare(const QImage& a, const QImage& b, int channel = kChannelTolerance)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qsizetype differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            differing += alike(p[col], q[col], channel) ? 0 : 1;
    }
    return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

inline bool match(const QImage& a, const QImage& b, Tolerance tolerance = {})
{
    return differingShare(a, b, tolerance.channel) <= tolerance.share;
}

// Whether some pixel of area (the whole picture when empty) is alike colour.
inline bool containsColour(const QImage& image, QRgb colour, const QRect& area = {},
                           int channel = kChannelTolerance)
{
    const QImage x = image.convertToFormat(QImage::Format_ARGB32);
    const QRect box = area.isNull() ? x.rect() : area.intersected(x.rect());
    for (int row = box.top(); row <= box.bottom(); ++row) {
        for (int col = box.left(); col <= box.right(); ++col) {
            if (alike(x.pixel(col, row), colour, channel))
                return true;
        }
    }
    return false;
}

// Share of the pixels that are not fully transparent.
inline double coveredShare(const QImage& image)
{
    if (image.isNull())
        return 0.0;
    const QImage x = image.convertToFormat(QImage::Format_ARGB32);
    qsizetype covered = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            covered += qAlpha(p[col]) > 0 ? 1 : 0;
    }
    return static_cast<double>(covered) / (static_cast<double>(x.width()) * x.height());
}

} // namespace ImageCompare
