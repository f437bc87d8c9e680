// An error that escapes an event handler is caught by the application object
// and shown, also when the handler freed the object it was called for.

#include "ErrorHandler.h"
#include "FakePrompter.h"
#include "variant/Error.h"

#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Throws from its handler of a user event, after freeing itself when told to.
class Thrower : public QObject {
public:
    explicit Thrower(bool freesItself) : m_freesItself(freesItself) {}
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (m_freesItself)
            delete this;
        throw Error(QStringLiteral("پرونده خراب است"));
    }

private:
    bool m_freesItself;
};

TEST(Notify, AnEscapingErrorIsShownAlsoWhenTheHandlerFreedItsObject)
{
    ASSERT_NE(dynamic_cast<THarkelApplication *>(qApp), nullptr);
    for (const bool freesItself : {false, true}) {
        test::FakePrompter prompter;
        ScopedPrompter scoped(prompter);
        prompter.Answer(mrOk);
        auto *object = new Thrower(freesItself);
        object->setObjectName(QStringLiteral("btnLogin"));
        const QPointer<QObject> alive(object);
        QEvent event(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(object, &event)) << freesItself;
        ASSERT_EQ(prompter.Calls().size(), 1u) << freesItself;
        EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
        EXPECT_TRUE(prompter.Calls()[0].message.endsWith(QStringLiteral("\nپرونده خراب است")));
        EXPECT_EQ(alive.isNull(), freesItself);
        delete alive.data();
    }
}

} // namespace
