#include "app/tests/screen/window_manager.h"
#include "app/tests/screen/x_display.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using testing::HasSubstr;

// Far less than the 20 s it is given to announce itself.
constexpr long long kPromptlyMs = 5000;

// What openbox prints on its standard output, and ends, when the X server
// drops it as it connects (a server that resets).
constexpr char kOpenboxThatCannotConnect[]
    = "#!/bin/sh\n"
      "echo 'Openbox-Message: Failed to open the display from the DISPLAY environment variable.'\n"
      "exit 1\n";

TEST(WindowManagerTest, ThatEndsAtItsStartSaysAtOnceHowAndWhatItPrinted)
{
    const XDisplay display(320, 240);
    const test_support::TempFolder folder;
    const QString openbox = folder.Write(QStringLiteral("openbox"), QByteArray(kOpenboxThatCannotConnect));
    QFile::setPermissions(openbox, QFile::ReadOwner | QFile::ExeOwner);
    const test_support::ScopedEnvironment path("PATH",
                                               (folder.Path() + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
    const auto start = std::chrono::steady_clock::now();
    const WindowManager manager(display);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
              kPromptlyMs);
    EXPECT_THAT(manager.Problem(), HasSubstr("openbox ended with exit code 1"));
    EXPECT_THAT(manager.Problem(), HasSubstr("Failed to open the display"));
}

} // namespace
