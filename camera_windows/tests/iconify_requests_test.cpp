#include "camera_windows/iconify_requests.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window and a camera window; a request for the main window came first.
class IconifyRequestsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        main_.show();
        camera_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&camera_));
        requests_.Requested(main_.winId());
        ASSERT_EQ(requests_.Latest(), &main_);
    }

    QWidget main_;
    QDialog camera_ {&main_};
    IconifyRequests requests_;
};

TEST_F(IconifyRequestsTest, OnlyARequestForAShownWindowOfTheProgramCounts)
{
    struct Case
    {
        const char* name;
        bool cameraShown;
        // Another program's window, or the camera window.
        bool another;
        const QWidget* latest;
    };
    const Case cases[] = {
        {"for the shown camera window", true, false, &camera_},
        {"for the withdrawn camera window, which the window manager ignores", false, false, &main_},
        {"for another program's window", true, true, &main_},
    };
    const WId anotherProgramsWindow = main_.winId() + camera_.winId() + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests_.Requested(main_.winId());
        camera_.setVisible(c.cameraShown);
        requests_.Requested(c.another ? anotherProgramsWindow : camera_.winId());
        EXPECT_EQ(requests_.Latest(), c.latest);
    }
}

// A window manager that iconifies the window a request names alone leaves
// the rest of the program on the screen; one that takes the group iconifies
// the main window with it, in the same batch of events.
TEST_F(IconifyRequestsTest, ARequestGoesOnceTheWindowItNamedLeftTheScreenAlone)
{
    struct Case
    {
        const char* name;
        bool withTheGroup;
        // Heard only as the iconified window decides, which then withdraws it.
        bool heardLate;
        const QWidget* latest;
    };
    const Case cases[] = {
        {"iconified alone", false, false, nullptr},
        {"heard as its window, iconified alone, withdraws itself", false, true, nullptr},
        {"iconified with its group, which comes back with a map", true, false, &camera_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main_.showNormal();
        camera_.showNormal();
        requests_.Forget();
        if (!c.heardLate)
            requests_.Requested(camera_.winId());
        if (c.withTheGroup)
            main_.setWindowState(Qt::WindowMinimized);
        camera_.setWindowState(Qt::WindowMinimized);
        if (c.heardLate) {
            requests_.Requested(camera_.winId());
            camera_.hide();
        }
        EXPECT_EQ(requests_.Latest(), &camera_) << "forgotten before every window of the batch heard it";
        QCoreApplication::processEvents();
        EXPECT_EQ(requests_.Latest(), c.latest);
    }
}

TEST_F(IconifyRequestsTest, ARequestHoldsUntilAWindowIsMappedAgainOrItsWindowGoes)
{
    requests_.Forget();
    EXPECT_EQ(requests_.Latest(), nullptr) << "mapped again";

    auto other = std::make_unique<QDialog>(&main_);
    other->show();
    requests_.Requested(other->winId());
    ASSERT_EQ(requests_.Latest(), other.get());
    other.reset();
    EXPECT_EQ(requests_.Latest(), nullptr) << "deleted";
}

} // namespace
