#pragma once

// The text layer of a PDF as poppler's pdftotext (poppler-utils) reads it:
// the glyphs of each line in the order they stand on the page.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace harkel::test {

// None when pdftotext is not installed.
inline std::optional<QString> PdfToText(const QString &file)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!pdftotext.waitForStarted(10000))
        return std::nullopt;
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The words of a text: its runs between blanks, without the marks that set
// the direction of a run (pdftotext puts them around right-to-left lines).
inline QStringList Words(QString text)
{
    static const QRegularExpression marks(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(marks).split(blanks, Qt::SkipEmptyParts);
}

// A figure as a right-to-left line stands on the page: the minus of a
// negative one at its right, where the reader of the line begins.
inline QString DrawnFigure(const QString &figure)
{
    return figure.startsWith(u'-') ? figure.mid(1) + u'-' : figure;
}

} // namespace harkel::test
