#pragma once

#include <QHash>
#include <QIODevice>
#include <QString>

#include <memory>

namespace harkel::xlsx {

// Caps that keep a hostile file (a zip bomb, a zip of countless entries) from
// exhausting memory or time.
struct ReadLimits {
    // The most bytes that all parts together may unpack to.
    // Room for sheets of several million cells.
    qint64 maxUncompressedBytes = qint64(512) << 20;
    // The most entries the package may hold.
    int maxEntries = 10000;
};

// The parts of a zip package, found by name without regard to case, each
// read as a device whose bytes count against the package's unpacked budget.
// One part is read at a time.
class ZipPackage {
public:
    // Throws XlsxError: not a zip file, a damaged one, or one over the caps.
    ZipPackage(QIODevice *device, const QString &displayName, ReadLimits limits);
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    const QString &displayName() const { return m_displayName; }
    bool contains(const QString &partName) const;
    // The named part, open for reading; throws XlsxError when missing. The
    // device reports an error (and budgetExceeded() turns true) when the
    // budget runs out.
    std::unique_ptr<QIODevice> open(const QString &partName);
    // Called after a part was read to its end: throws XlsxError when the
    // part's data was damaged (checksum, truncation) or over the budget.
    void finish(QIODevice &part);
    bool budgetExceeded() const { return m_budget < 0; }
    // What is left of the budget, and setting it back to such a figure: for a
    // part that is read a second time from its start.
    qint64 budgetLeft() const { return m_budget; }
    void resetBudget(qint64 left) { m_budget = left; }

private:
    // Lists the entries and checks them against the caps.
    void index(ReadLimits limits);

    struct Entry {
        quint64 offset;    // of its local header, to go back to it
        quint64 fileIndex; // its number in the central directory
    };
    QString m_displayName;
    void *m_zip = nullptr;
    QHash<QString, Entry> m_entries; // by lower-case name
    qint64 m_budget;
};

} // namespace harkel::xlsx
