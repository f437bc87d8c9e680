#pragma once

// A report: its definition (pages, bands, objects, variables, script), the
// datasets it reads, and the pages it has built.

#include "report/PreparedReport.h"
#include "report/ReportDataset.h"
#include "report/ReportModel.h"
#include "report/ScriptEngine.h"

#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

class QIODevice;

namespace harkel {

// Running: a page of the report is built (the value is its number).
// Exporting: an exporter wrote a page. Counting: a first pass that only
// counts the pages for TotalPages finished a page; it is no page of the
// result, but lets a listener keep the program responsive.
enum class ProgressKind { Running, Exporting, Counting };

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Definition.
    QString reportName;
    QString script;
    std::deque<ReportPage> pages; // references stay valid as pages are added
    ReportPage &addPage(const QString &pageName);
    void clearPages() { pages.clear(); }

    // Report variables: name and expression, e.g. "'text'" for a text.
    void setVariable(const QString &name, const QString &expression);
    QString variableExpression(const QString &name) const;
    const QList<std::pair<QString, QString>> &variables() const { return m_variables; }

    // Objects, bands and pages by name, without regard to case; null when
    // there is none.
    ReportObject *findObject(const QString &name);
    Band *findBand(const QString &name);
    ReportPage *findPage(const QString &name);
    template <typename T>
    T *findObjectAs(const QString &name)
    {
        return dynamic_cast<T *>(findObject(name));
    }

    // Datasets by name (case ignored). addDataset does not take ownership.
    void addDataset(ReportDataset *dataset);
    void addDataset(std::unique_ptr<ReportDataset> dataset);
    void removeDataset(const QString &name);
    ReportDataset *dataset(const QString &name) const;

    // Milliseconds one script evaluation may run before it is stopped.
    void setScriptTimeLimit(int msec) { m_timeLimit = msec; }

    // Asked for names that nothing else knows, and for a field that its
    // dataset does not have, as Alias."Field", before that fails.
    void setValueHook(ValueHook hook) { m_hook = std::move(hook); }
    const ValueHook &valueHook() const { return m_hook; }

    // Builds the report. With clearLast false the pages are appended to the
    // last result. Returns false when it was stopped through Terminated.
    // Throws ReportError for a script error or bad data.
    bool prepare(bool clearLast = true);
    const PreparedReport &prepared() const { return m_prepared; }
    PreparedReport &prepared() { return m_prepared; }
    void savePrepared(QIODevice *device) const { m_prepared.save(device); }

    bool terminated() const { return m_terminated; }
    // Asks a running build to stop after the band it is printing.
    void setTerminated(bool value);

    // Script globals and report variables; the script runs on first use when
    // the report has not been built.
    bool hasScriptVariable(const QString &name);
    QVariant scriptVariable(const QString &name);
    QString variableText(const QString &name);
    bool variableBool(const QString &name);

    // The definition as an XML template, in millimetres. load* throws
    // ReportError with the line of a malformed template.
    void saveToDevice(QIODevice *device) const;
    QByteArray saveToBytes() const;
    void loadFromDevice(QIODevice *device);
    void loadFromBytes(const QByteArray &bytes);
    void saveToFile(const QString &fileName) const;
    void loadFromFile(const QString &fileName);
    void clear();

    ScriptEngine &engine();

    // Raised by exporters while they write pages.
    void reportExportProgress(int page) { emit progress(ProgressKind::Exporting, page); }

signals:
    void progressStart();
    void progress(harkel::ProgressKind kind, int value);
    void progressStop();
    void endDoc();

private:
    std::unique_ptr<ScriptEngine> newEngine();

    QList<std::pair<QString, QString>> m_variables;
    QList<ReportDataset *> m_datasets;
    std::vector<std::unique_ptr<ReportDataset>> m_ownedDatasets;
    ValueHook m_hook;
    PreparedReport m_prepared;
    std::unique_ptr<ScriptEngine> m_engine;
    std::atomic<bool> m_terminated{false};
    int m_timeLimit = 10000;
};

} // namespace harkel
