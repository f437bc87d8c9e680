#pragma once

// Builds the pages of a report: walks its datasets, prints bands, breaks
// pages, opens and closes groups and keeps the aggregates.

#include "report/ExactSum.h"
#include "report/ScriptEngine.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

namespace harkel {

class Band;
class Report;
class ReportPage;
class ReportDataset;
class TextObject;
struct PreparedPage;
class PreparedReport;

class BandEngine : public ScriptContext {
public:
    BandEngine(Report &report, ScriptEngine &engine, PreparedReport &output);

    // knownTotalPages: the page count of an earlier pass, 0 when unknown.
    // Returns false when the build was terminated.
    bool run(int knownTotalPages);
    // Whether finished pages raise the report's running progress (on by
    // default) or its counting progress (a pass that only counts the pages).
    void setReportsProgress(bool on) { m_reportsProgress = on; }
    int pagesBuilt() const { return m_pagesBuilt; }

    QVariant fieldValue(const QString &dataset, const QString &field) override;
    bool systemValue(const QString &name, QVariant &value) override;
    QVariant aggregateValue(int id) override;
    void setObjectVisible(const QString &name, bool visible) override;

private:
    struct Totals {
        ExactSum sum;
        qint64 count = 0;
        QVariant min, max;
    };
    struct Aggregate {
        QString function;
        QString argument; // as written, for messages
        const ScriptEngine::Compiled *expression = nullptr;
        const Band *dataBand = nullptr;
        // Shown before its records print (in a group header or the report
        // title): the look-ahead pass fills it, printing does not.
        bool lookAhead = false;
        Totals totals;
    };
    // The totals of a group header's aggregates for one group.
    struct GroupTotals {
        QString value;              // the group's condition value, to check the order
        std::vector<Totals> totals; // in the order of the header's aggregates
    };
    struct Segment {
        QString literal;
        const ScriptEngine::Compiled *expression = nullptr;
        QString written; // the expression as the template writes it
    };
    struct Group {
        Band *header = nullptr;
        Band *footer = nullptr;
        QString value;
        bool hidden = false;    // inside a collapsed group
        bool collapsed = false; // this group's rows are hidden
        // Every group's header totals in order, from the look-ahead pass,
        // and the next one to show.
        std::vector<GroupTotals> totals;
        size_t nextTotals = 0;
    };
    struct Terminated {};

    void compileAll(ReportPage &page);
    int registerAggregate(const QString &function, const QStringList &args);
    const std::vector<Segment> &segments(const TextObject &object);
    QString expand(const TextObject &object);

    void runPage(ReportPage &page);
    ReportDataset *masterDataset(const Band &master) const;
    QStringList groupValues();
    void lookAhead();
    void storeGroupTotals(size_t from, const QStringList &values);
    void showGroupTotals(Group &group);
    void runData(Band &master);
    void closeGroups(size_t from);
    void openGroups(size_t from, const QStringList &values);
    void accumulate(const Band &dataBand, bool lookAhead = false);
    void resetAggregatesOf(const Band *owner);

    void newPage(bool withTitles = false);
    void endPage();
    bool printBand(Band &band);
    // Prints a detail band once per record of its dataset, counting its lines.
    void printDetail(Band &detail);
    double pageBottom() const;

    Report &m_report;
    ScriptEngine &m_engine;
    PreparedReport &m_output;
    ReportPage *m_page = nullptr;
    std::vector<Band *> m_pageHeaders, m_pageFooters, m_titles, m_summaries, m_details;
    std::vector<Group> m_groups;
    std::vector<Aggregate> m_aggregates;
    QHash<const Band *, std::vector<int>> m_aggregatesByData;  // data band -> aggregates it feeds
    QHash<const Band *, std::vector<int>> m_aggregatesByOwner; // band that shows them -> aggregates
    QHash<const TextObject *, std::vector<Segment>> m_segments;
    Band *m_compilingBand = nullptr;
    Band *m_master = nullptr;
    ReportDataset *m_masterData = nullptr;
    // The master's last record, read by group footers that close after the
    // dataset has moved on.
    QVariantList m_lastRow;
    bool m_useLastRow = false;

    bool m_pageFresh = true;
    bool m_inPageBand = false;
    bool m_reportsProgress = true;
    // While a band's OnBeforePrint runs: the band goes to the next page, so
    // the event reads that page's number.
    bool m_breakPending = false;
    double m_y = 0;
    int m_pageNo = 0;
    int m_pagesBuilt = 0;
    int m_totalPages = 0;
    int m_line = 0;
    int m_lineAll = 0;
    // The line counters of each detail band: [Line] within the master's
    // record, [Line#] over the whole report. While a detail band prints its
    // counters are the ones read.
    struct LineCounters {
        int line = 0;
        int lineAll = 0;
    };
    QHash<const Band *, LineCounters> m_detailLines;
    const LineCounters *m_activeDetail = nullptr;
};

} // namespace harkel
