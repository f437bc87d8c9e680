/*
 * Holds a report's definition and runs its builds. Pages, bands, objects, variables and datasets
 * are found by name without regard to case. prepare() drives BandEngine over the pages to fill the
 * prepared result, using a ScriptEngine made for each pass by newEngine() and seeded with the time
 * limit, the report variables, the value hook and the script. engine() makes one lazily for
 * variable queries outside a build. While a pass runs, the engine's context points at the running
 * BandEngine and is cleared afterwards. Band and object visibility is saved before a build and
 * restored after it.
 */
#include "report/Report.h"

#include "report/BandEngine.h"
#include "report/ReportError.h"
#include "text/FarsiText.h"

#include <QBuffer>
#include <QFile>

namespace harkel {

Report::Report(QObject *parent) : QObject(parent)
{
}

Report::~Report() = default;

ReportPage &Report::addPage(const QString &pageName)
{
    ReportPage page;
    page.name = pageName;
    pages.push_back(std::move(page));
    return pages.back();
}

// A name that matches an existing variable in any case replaces its expression in place; otherwise
// the pair is appended, so variables keep the order of their first definition.
void Report::setVariable(const QString &name, const QString &expression)
{
    for (auto &entry : m_variables) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = expression;
            return;
        }
    }
    m_variables.append({name, expression});
}

QString Report::variableExpression(const QString &name) const
{
    for (const auto &entry : m_variables)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return {};
}

// Walks pages, then their bands, then the bands' objects in order, so when names repeat the first
// one in that order is returned.
ReportObject *Report::findObject(const QString &name)
{
    for (ReportPage &page : pages)
        for (Band &band : page.bands)
            for (auto &object : band.objects)
                if (object->name.compare(name, Qt::CaseInsensitive) == 0)
                    return object.get();
    return nullptr;
}

Band *Report::findBand(const QString &name)
{
    for (ReportPage &page : pages)
        for (Band &band : page.bands)
            if (band.name.compare(name, Qt::CaseInsensitive) == 0)
                return &band;
    return nullptr;
}

ReportPage *Report::findPage(const QString &name)
{
    for (ReportPage &page : pages)
        if (page.name.compare(name, Qt::CaseInsensitive) == 0)
            return &page;
    return nullptr;
}

// Removing by name first keeps at most one dataset per name: adding "Orders" after "ORDERS"
// replaces it, and an owned one of that name is destroyed.
void Report::addDataset(ReportDataset *dataset)
{
    removeDataset(dataset->name());
    m_datasets.append(dataset);
}

void Report::addDataset(std::unique_ptr<ReportDataset> dataset)
{
    // The pointer is registered before ownership is taken; removeDataset inside that call would
    // otherwise erase this very dataset from m_ownedDatasets by its own name.
    addDataset(dataset.get());
    m_ownedDatasets.push_back(std::move(dataset));
}

void Report::removeDataset(const QString &name)
{
    m_datasets.removeIf([&](ReportDataset *d) { return d->name().compare(name, Qt::CaseInsensitive) == 0; });
    std::erase_if(m_ownedDatasets, [&](const auto &d) { return d->name().compare(name, Qt::CaseInsensitive) == 0; });
}

ReportDataset *Report::dataset(const QString &name) const
{
    for (ReportDataset *d : m_datasets)
        if (d->name().compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

// Setting true also interrupts a script evaluation in progress on the current engine; setting
// false only clears the flag.
void Report::setTerminated(bool value)
{
    m_terminated = value;
    if (value && m_engine)
        m_engine->interrupt();
}

std::unique_ptr<ScriptEngine> Report::newEngine()
{
    auto engine = std::make_unique<ScriptEngine>();
    engine->setTimeLimit(m_timeLimit);
    engine->setVariables(m_variables);
    // m_hook is read when the lambda is called, not when it is made, so a hook set after the
    // engine exists still applies; an empty hook answers false.
    engine->setValueHook([this](const QString &name, QVariant &value) { return m_hook && m_hook(name, value); });
    // Time limit, variables and hook are in place before the script runs, so its top-level code
    // already sees them.
    engine->runScript(script);
    return engine;
}

ScriptEngine &Report::engine()
{
    if (!m_engine)
        m_engine = newEngine();
    return *m_engine;
}

namespace {
// A plain text search, not a parse: any mention of TotalPages in the script or in any TextObject's
// text, in any case, turns on the counting pass.
bool usesTotalPages(const Report &report)
{
    const QLatin1String word("TotalPages");
    if (report.script.contains(word, Qt::CaseInsensitive))
        return true;
    for (const ReportPage &page : report.pages)
        for (const Band &band : page.bands)
            for (const auto &object : band.objects)
                if (auto *text = dynamic_cast<const TextObject *>(object.get());
                    text && text->text.contains(word, Qt::CaseInsensitive))
                    return true;
    return false;
}
} // namespace

namespace {
// What band events may change while a report is built; put back afterwards so
// that every build starts from the same definition.
class VisibilityGuard {
public:
    // Stores pointers that the destructor writes through, so the bands and objects must stay in
    // place while the guard lives.
    explicit VisibilityGuard(Report &report)
    {
        for (ReportPage &page : report.pages)
            for (Band &band : page.bands) {
                m_bands.emplace_back(&band, band.visible);
                for (auto &object : band.objects)
                    m_objects.emplace_back(object.get(), object->visible);
            }
    }
    ~VisibilityGuard()
    {
        for (auto &[band, visible] : m_bands)
            band->visible = visible;
        for (auto &[object, visible] : m_objects)
            object->visible = visible;
    }

private:
    std::vector<std::pair<Band *, bool>> m_bands;
    std::vector<std::pair<ReportObject *, bool>> m_objects;
};
} // namespace

bool Report::prepare(bool clearLast)
{
    // Cleared first so a stop requested before this call does not end the new build at once.
    m_terminated = false;
    // Declared before Stop, so visibility is restored after progressStop is emitted, on every
    // return and on a throw.
    const VisibilityGuard visibility(*this);
    if (clearLast)
        m_prepared.clear();
    emit progressStart();
    // Its destructor emits progressStop, so every exit after progressStart, whether early false,
    // normal return or exception, is paired with it.
    struct Stop {
        Report *r;
        ~Stop() { emit r->progressStop(); }
    } stop{this};

    int totalPages = 0;
    // totalPages stays 0 when nothing mentions TotalPages.
    if (usesTotalPages(*this)) {
        // A first pass counts the pages that TotalPages shows.
        PreparedReport scratch;
        // Each pass gets a fresh engine, so script globals changed while counting do not carry
        // into the kept build.
        m_engine = newEngine();
        BandEngine first(*this, *m_engine, scratch);
        first.setReportsProgress(false); // the pages are counted once, by the build that keeps them
        m_engine->setContext(&first);
        const bool done = first.run(0);
        m_engine->setContext(nullptr);
        // A stopped counting pass ends the build; with clearLast the previous result has already
        // been cleared.
        if (!done)
            return false;
        // If the counting pass built 7 pages, the kept build is run with 7 for TotalPages.
        totalPages = first.pagesBuilt();
    }
    m_engine = newEngine();
    BandEngine engine(*this, *m_engine, m_prepared);
    m_engine->setContext(&engine);
    bool done = false;
    try {
        done = engine.run(totalPages);
    } catch (...) {
        // Cleared before rethrowing so the engine keeps no pointer to the local BandEngine being
        // destroyed.
        m_engine->setContext(nullptr);
        throw;
    }
    m_engine->setContext(nullptr);
    // endDoc is emitted only after a build that ran to its end.
    if (done)
        emit endDoc();
    return done;
}

bool Report::hasScriptVariable(const QString &name)
{
    // After prepare this is the last build's engine, with its globals as the build left them;
    // otherwise engine() makes one and runs the script first.
    return engine().hasVariable(name);
}

QVariant Report::scriptVariable(const QString &name)
{
    return engine().variable(name);
}

QString Report::variableText(const QString &name)
{
    return ScriptValueToText(scriptVariable(name));
}

bool Report::variableBool(const QString &name)
{
    return TextToBool(variableText(name));
}

QByteArray Report::saveToBytes() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    saveToDevice(&buffer);
    return buffer.data();
}

void Report::loadFromBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    loadFromDevice(&buffer);
}

void Report::saveToFile(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("فایل «%1» برای نوشتن باز نشد.").arg(LeftToRightIsolate(fileName)));
    saveToDevice(&file);
}

void Report::loadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("فایل «%1» باز نشد.").arg(LeftToRightIsolate(fileName)));
    loadFromDevice(&file);
}

// Datasets, the value hook and the time limit are kept; the engine is dropped so the next query
// runs the now empty script.
void Report::clear()
{
    reportName.clear();
    script.clear();
    pages.clear();
    m_variables.clear();
    m_prepared.clear();
    m_engine.reset();
}

} // namespace harkel
