#include "app/exit_signal_notifier.h"

#include <QCloseEvent>
#include <QSignalSpy>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class ClosingWidget : public QWidget
{
public:
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

TEST(ExitSignalNotifierTest, EachSignalClosesTheWindowFromTheEventLoop)
{
    for (int signal : ExitSignalNotifier::kSignals) {
        SCOPED_TRACE(signal);
        ClosingWidget window;
        window.show();
        ExitSignalNotifier notifier(&window);
        QSignalSpy spy(&notifier, &ExitSignalNotifier::SignalReceived);
        ASSERT_EQ(std::raise(signal), 0);
        // The handler only wrote a byte; nothing is closed until the loop runs.
        EXPECT_EQ(window.closeEvents, 0);
        ASSERT_TRUE(spy.wait(10000));
        EXPECT_EQ(spy[0][0].toInt(), signal);
        EXPECT_EQ(window.closeEvents, 1);
        EXPECT_FALSE(window.isVisible());
    }
}

// After the event loop no one reads what the handler writes: a second
// signal during the shut-down (a log-out that insists) must end the program.
TEST(ExitSignalNotifierTest, StoppedCatchingTheSignalsEndTheProgramAgain)
{
    ClosingWidget window;
    ExitSignalNotifier notifier(&window);
    EXPECT_FALSE(notifier.Received());
    QSignalSpy spy(&notifier, &ExitSignalNotifier::SignalReceived);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(notifier.Received());

    notifier.StopCatching();
    for (int signal : ExitSignalNotifier::kSignals) {
        SCOPED_TRACE(signal);
        struct sigaction current
        {
        };
        ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
}

} // namespace
