/*
 * Reads an update control file into a list of UpdateEntry values and keeps every local path it
 * names inside the program folder. The bytes must be valid UTF-8; a leading byte-order mark is
 * dropped. A first pass reads bracketed sections and key=value lines, skipping blank lines and
 * those starting with ';' or '#'. A second pass checks required keys, normalizes Local and Target
 * through ConfinedRelativePath, checks that URL is relative and rejects duplicate targets. Every
 * failure throws UpdateError with a Persian message.
 */
#include "webupdate/ControlFile.h"

#include "text/FarsiText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace harkel {

namespace {

const QString kNotUtf8 = QStringLiteral("فایل کنترل به روز رسانی متن UTF-8 معتبر نیست.");
const QString kBadLine = QStringLiteral("فایل کنترل به روز رسانی در سطر %1 نادرست است: %2");
const QString kMissingKey = QStringLiteral("در بخش [%1] فایل کنترل به روز رسانی مقدار %2 نیامده است.");
const QString kOutsidePath = QStringLiteral("مسیر \"%1\" خارج از پوشه برنامه است یا مجاز نیست.");
const QString kSameTarget = QStringLiteral("فایل \"%1\" در فایل کنترل به روز رسانی دو بار آمده است.");

const QString kVersionOnName = QStringLiteral("VersionOnName:");

// Reports the 1-based line number and the trimmed line text.
[[noreturn]] void LineError(int line, const QString &what)
{
    throw UpdateError(kBadLine.arg(line).arg(what));
}

} // namespace

QString ConfinedRelativePath(const QString &path)
{
    QString text = path.trimmed();
    // Backslashes become slashes, so Windows-style paths are checked and joined the same way.
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression forbidden(QStringLiteral("[*?\\[\\]\\x00-\\x1f\\x7f]"));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // Rejects rooted paths, drive prefixes such as "C:x", wildcard and bracket characters, and
    // control characters.
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || drive.match(text).hasMatch() ||
        forbidden.match(text).hasMatch())
        throw UpdateError(kOutsidePath.arg(LeftToRightIsolate(path)));
    QStringList parts;
    // A ".." segment is rejected rather than resolved; empty and "." segments are dropped, so
    // "a//./b/" gives "a/b".
    for (const QString &part : text.split(QLatin1Char('/'))) {
        if (part == QStringLiteral(".."))
            throw UpdateError(kOutsidePath.arg(LeftToRightIsolate(path)));
        if (!part.isEmpty() && part != QStringLiteral("."))
            parts += part;
    }
    // A path of only separators and dots, such as "./", leaves no segment.
    if (parts.isEmpty())
        throw UpdateError(kOutsidePath.arg(LeftToRightIsolate(path)));
    return parts.join(QLatin1Char('/'));
}

QList<UpdateEntry> ParseControlFile(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw UpdateError(kNotUtf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    struct Section {
        UpdateEntry entry;
        QSet<QString> keys;
        int line = 0;
    };
    QList<Section> sections;
    QSet<QString> names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Trimming also removes the carriage return left by a CRLF line end, since the split is on
        // '\n' only.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The size check rejects "[]" and a lone "[", which would otherwise pass the end test.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                LineError(lineNo, line);
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // Section names compare case-insensitively, so "[App]" after "[app]" is an error.
            if (name.isEmpty() || names.contains(name.toLower()))
                LineError(lineNo, line);
            names.insert(name.toLower());
            Section section;
            section.entry.section = name;
            section.line = lineNo;
            sections += section;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A position of -1 means no '=', 0 an empty key; any pair before the first section is also
        // an error.
        if (eq <= 0 || sections.isEmpty())
            LineError(lineNo, line);
        // Keys are lowercased, so "URL" and "url" name the same key and a repeat in one section
        // fails just below.
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        Section &section = sections.last();
        if (section.keys.contains(key))
            LineError(lineNo, line);
        section.keys.insert(key);
        UpdateEntry &entry = section.entry;
        if (key == QStringLiteral("local")) {
            entry.local = value;
        } else if (key == QStringLiteral("version")) {
            entry.version = value;
        } else if (key == QStringLiteral("url")) {
            entry.url = value;
        } else if (key == QStringLiteral("target")) {
            entry.target = value;
        } else if (key == QStringLiteral("description")) {
            entry.description = value;
        } else if (key == QStringLiteral("size")) {
            bool ok = false;
            entry.size = value.toLongLong(&ok);
            // toLongLong fails on anything but an integer; a negative size is rejected as well.
            if (!ok || entry.size < 0)
                LineError(lineNo, line);
        } else if (key == QStringLiteral("sha256")) {
            static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
            // Exactly 64 hex digits, which decode to 32 bytes.
            if (!hex.match(value).hasMatch())
                LineError(lineNo, line);
            entry.sha256 = QByteArray::fromHex(value.toLatin1());
        } else {
            LineError(lineNo, line);
        }
    }

    QList<UpdateEntry> entries;
    QSet<QString> targets;
    for (Section &section : sections) {
        UpdateEntry &entry = section.entry;
        // Presence is checked against the lowercased keys; an empty Local still fails later in
        // ConfinedRelativePath.
        for (const char *key : {"Local", "Version", "URL"}) {
            if (!section.keys.contains(QString::fromLatin1(key).toLower()))
                throw UpdateError(kMissingKey.arg(entry.section, QString::fromLatin1(key)));
        }
        const bool versionOnName = entry.version.startsWith(kVersionOnName, Qt::CaseInsensitive);
        // A version beginning "VersionOnName:" in any case must name its Target explicitly.
        if (versionOnName && entry.target.isEmpty())
            throw UpdateError(kMissingKey.arg(entry.section, QStringLiteral("Target")));
        entry.local = ConfinedRelativePath(entry.local);
        // Without a Target, the file is written to its confined Local path.
        entry.target = entry.target.isEmpty() ? entry.local : ConfinedRelativePath(entry.target);
        // The download's address is relative to the control file's folder.
        QString url = entry.url;
        url.replace(QLatin1Char('\\'), QLatin1Char('/'));
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        // The scheme pattern also matches a drive prefix such as "C:", so both are refused along
        // with empty and rooted addresses.
        if (url.isEmpty() || url.startsWith(QLatin1Char('/')) || scheme.match(url).hasMatch())
            throw UpdateError(kOutsidePath.arg(LeftToRightIsolate(entry.url)));
        entry.url = url;
        const QString targetKey = entry.target.toLower();
        // Targets compare lowercased, so "App.exe" and "app.exe" in two sections count as the same
        // file.
        if (targets.contains(targetKey))
            throw UpdateError(kSameTarget.arg(LeftToRightIsolate(entry.target)));
        targets.insert(targetKey);
        entries += entry;
    }
    return entries;
}

} // namespace harkel
