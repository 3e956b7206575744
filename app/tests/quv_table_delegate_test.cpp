/*
 * Drives the table's cell editors with real key presses and compares the whole server record
 * before and after. Both tests build a new one-row ServerTable per case, call Open, optionally
 * Type, then Commit, and read the row back through the model. Open has to come first, because
 * Commit takes the cell from the current index that Open sets. The tests see just the final
 * record, so it does not matter to them whether the editor or the model turned a value down.
 */
#include "app/quv_table_delegate.h"
#include "app/quv_table_model.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fills both the password and its sealed form, so an edit that wrongly drops either one shows up
// in SameRecord.
ServerEntry KeptServer()
{
    ServerEntry server;
    server.Address = "10.0.0.5";
    server.Port = 5002;
    server.Username = "secret";
    server.UnopenedUsername = "quvsealed1:AAAA";
    server.Traffic = 1234;
    return server;
}

// Compares the fields outside the edited column too, so an edit that spills over into another
// field fails the case.
bool SameRecord(const ServerEntry& a, const ServerEntry& b)
{
    return a.Address == b.Address && a.Port == b.Port && a.Username == b.Username
           && a.UnopenedUsername == b.UnopenedUsername && a.Traffic == b.Traffic && a.Status == b.Status;
}

// The server table as the settings dialog builds it, on the offscreen screen.
class ServerTable
{
public:
    ServerTable() : model_({KeptServer()})
    {
        view_.setModel(&model_);
        view_.setItemDelegate(new QuvTableDelegate(&view_));
        view_.resize(400, 200);
        view_.show();
    }

    QuvTableModel& Model() { return model_; }

    // Opens the cell's editor as a double click would and answers it.
    QWidget* Open(int column)
    {
        const QModelIndex cell = model_.index(0, column);
        view_.setCurrentIndex(cell);
        view_.edit(cell);
        QWidget* editor = view_.indexWidget(cell);
        // A gtest ASSERT cannot be used in a function that returns a value, so callers check the
        // result for null again.
        EXPECT_NE(editor, nullptr) << column;
        return editor;
    }

    // The text field of an editor, a line edit or a spin box's.
    static QLineEdit* TextOf(QWidget* editor)
    {
        // A spin box is not a QLineEdit itself, so the cast gives null and the search finds the
        // field inside it.
        auto* lineEdit = qobject_cast<QLineEdit*>(editor);
        return lineEdit != nullptr ? lineEdit : editor->findChild<QLineEdit*>();
    }

    // Enter in the editor; the delegate commits and closes it by a queued
    // call, which the posted events deliver.
    void Commit(QWidget* editor)
    {
        const QModelIndex cell = view_.currentIndex();
        QTest::keyClick(TextOf(editor), Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(view_.indexWidget(cell), nullptr) << "the editor is still open";
    }

    void Type(QWidget* editor, const QString& text)
    {
        QLineEdit* lineEdit = TextOf(editor);
        ASSERT_NE(lineEdit, nullptr);
        // Emptying the field first makes the text a replacement; an empty text leaves the field
        // blank, which is the "no address" case.
        lineEdit->selectAll();
        QTest::keyClick(lineEdit, Qt::Key_Backspace);
        QTest::keyClicks(lineEdit, text);
    }

private:
    // Declared before the view, so it is destroyed after it and the view does not outlive its
    // model.
    QuvTableModel model_;
    QTableView view_;
};

// Each editor used to open empty and write "", 0 and "" back when left.
TEST(QuvTableDelegateTest, EditorsOpenWithTheRecordAndUntouchedOnesChangeNothing)
{
    const QString opensWith[QuvTableModel::kColumnCount]
        = {QStringLiteral("10.0.0.5"), QStringLiteral("5002"), QString()};
    for (int column = 0; column < QuvTableModel::kColumnCount; ++column) {
        SCOPED_TRACE(column);
        ServerTable table;
        QWidget* editor = table.Open(column);
        ASSERT_NE(editor, nullptr);
        QLineEdit* text = ServerTable::TextOf(editor);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), opensWith[column]);
        // Comparing the two conditions checks both directions: the password column hides its text
        // and the other columns do not.
        EXPECT_EQ(text->echoMode() == QLineEdit::Password, column == QuvTableModel::kColumnPassword);
        table.Commit(editor);
        // The password field opens empty, so leaving it untouched must not count as clearing the
        // password: "secret" and the sealed value both stay.
        EXPECT_TRUE(SameRecord(table.Model().GetServers()[0], KeptServer()));
    }
}

TEST(QuvTableDelegateTest, TypedValuesAreTakenOrRefused)
{
    struct Case
    {
        const char* what;
        int column;
        const char* typed;
        ServerEntry expected;
    };
    ServerEntry trimmed = KeptServer();
    trimmed.Address = "10.0.0.9";
    ServerEntry newPort = KeptServer();
    newPort.Port = 6000;
    ServerEntry newPassword = KeptServer();
    newPassword.Username = "other";
    // Typing a new password must also discard the sealed value, or the record would hold two
    // different passwords.
    newPassword.UnopenedUsername.clear();
    // Refused input expects the unchanged record, not a nearby value: keeping the digits that fit,
    // such as 7000 out of 70000, or turning -1 into 1, would fail.
    const Case cases[] = {
        {"an address with blanks around it", QuvTableModel::kColumnAddress, "  10.0.0.9 ", trimmed},
        {"an address of blanks", QuvTableModel::kColumnAddress, "   ", KeptServer()},
        {"no address", QuvTableModel::kColumnAddress, "", KeptServer()},
        {"a port", QuvTableModel::kColumnPort, "6000", newPort},
        {"port 0", QuvTableModel::kColumnPort, "0", KeptServer()},
        {"a port above the last TCP port", QuvTableModel::kColumnPort, "70000", KeptServer()},
        {"a negative port", QuvTableModel::kColumnPort, "-1", KeptServer()},
        {"a password", QuvTableModel::kColumnPassword, "other", newPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerTable table;
        QWidget* editor = table.Open(c.column);
        ASSERT_NE(editor, nullptr);
        table.Type(editor, QString::fromLatin1(c.typed));
        table.Commit(editor);
        const ServerEntry server = table.Model().GetServers()[0];
        EXPECT_TRUE(SameRecord(server, c.expected)) << server.Address << " " << server.Port << " " << server.Username;
    }
}

} // namespace
