/*
 * Checks that RemoveFilesWithBaseName takes a file only when its name without the last extension
 * equals the given one. Each case fills a fresh folder with kFiles, makes one call and compares
 * what remains with kFiles less the case's own list, so a missed file and a wrongly taken one both
 * fail.
 */
#include "app/map_file_removal.h"

#include "tests/support/temp_folder.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

const QStringList kFiles = {"Plan.xml", "Plan.png", "Plan.v2.xml", "Plan2.xml", "Planner.png", "plan.png",
                            "Pl*n.xml", "Pl*n.jpg", "Pl?n.xml",    "Plan",      ".Plan.xml",   "Plan.png.bak"};

QStringList Remaining(const QString& folder)
{
    // QDir leaves dot files out unless Hidden is set, and .Plan.xml has to be counted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList Without(QStringList files, const QStringList& removed)
{
    for (const QString& file : removed)
        files.removeAll(file);
    // Puts the names in the order QDir::Name gives, since the lists are compared element by
    // element.
    files.sort();
    return files;
}

TEST(MapFileRemovalTest, TakesExactlyTheFilesOfThatBaseName)
{
    struct Case
    {
        const char* name;
        QString baseName;
        QStringList removed;
    };
    const Case cases[] = {
        {"map and picture, not longer names", "Plan", {"Plan.xml", "Plan.png", "Plan"}},
        {"a star is a character, not a pattern", "Pl*n", {"Pl*n.xml", "Pl*n.jpg"}},
        {"a question mark too", "Pl?n", {"Pl?n.xml"}},
        {"a name with a dot", "Plan.v2", {"Plan.v2.xml"}},
        {"a hidden map", ".Plan", {".Plan.xml"}},
        {"no file of that name", "Site", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder temp;
        for (const QString& file : kFiles)
            temp.Write(file, "x");
        // A folder with the base name Plan has to survive; Remaining() lists files only, so it is
        // checked apart.
        ASSERT_TRUE(QDir(temp.Path()).mkdir("Plan.d"));

        RemoveFilesWithBaseName(temp.Path(), c.baseName);

        EXPECT_EQ(Remaining(temp.Path()), Without(kFiles, c.removed));
        EXPECT_TRUE(QDir(temp.File("Plan.d")).exists());
    }
}

} // namespace
