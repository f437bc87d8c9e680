#pragma once

// The pictures a PDF holds, as poppler's pdfimages (poppler-utils) lists
// them: the page each is drawn on and its pixels.

#include <QList>
#include <QProcess>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace harkel::test {

struct PdfImage {
    int page = 0; // from 1
    QSize pixels;
};

// None when pdfimages is not installed.
inline std::optional<QList<PdfImage>> PdfImages(const QString &file)
{
    QProcess pdfimages;
    pdfimages.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    if (!pdfimages.waitForStarted(10000))
        return std::nullopt;
    EXPECT_TRUE(pdfimages.waitForFinished(60000));
    QList<PdfImage> images;
    // Two heading lines, then "page num type width height ..." a picture.
    const QList<QByteArray> lines = pdfimages.readAllStandardOutput().split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        // Soft masks and stencils are not pictures of their own.
        if (columns.size() < 5 || columns.at(2) != "image")
            continue;
        images.append({columns.at(0).toInt(), QSize(columns.at(3).toInt(), columns.at(4).toInt())});
    }
    return images;
}

} // namespace harkel::test
