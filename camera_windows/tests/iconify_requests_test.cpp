#include "camera_windows/iconify_requests.h"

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
