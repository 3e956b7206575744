/*
 * Exercises the table model directly, without a view: what it shows per role, what setData
 * accepts, and how rows are added and removed. Results are read back through GetServers, while
 * signal spies, attached before the change, count the notifications a view would depend on. Each
 * test builds its own model, so no state carries over between them.
 */
#include "app/quv_table_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The password goes into Username; UnopenedUsername and Status keep their defaults, and tests that
// need them set them afterwards.
ServerEntry Server(const char* address, int port, const char* password, int traffic)
{
    ServerEntry server;
    server.Address = address;
    server.Port = port;
    server.Username = password;
    server.Traffic = traffic;
    return server;
}

TEST(QuvTableModelTest, ShowsAddressPortAndAMaskedPassword)
{
    // The second address is Windows-1251 bytes, which are not valid UTF-8, so the model has to
    // convert them to show the Cyrillic word expected below. That row also has an empty password.
    const QuvTableModel model(
        {Server("10.0.0.5", 5001, "secret", 1000), Server("\xd1\xe5\xf0\xe2\xe5\xf0", 5002, "", 0)});
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(model.data(model.index(0, 1)).toInt(), 5001);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Сервер"));
    // The mask is eight stars for "secret" and for the empty password alike, so it gives away
    // neither the length nor whether one is set.
    for (int row : {0, 1})
        EXPECT_EQ(model.data(model.index(row, 2)).toString(), QStringLiteral("********")) << row;
    // The editors open with the address and the port; never with the password.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).toInt(), 5001);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole).toString(), QString());
    // A role the model does not serve must give an invalid QVariant, so that the view shows no
    // tooltip.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex()).isValid());

    const QStringList headers = {QStringLiteral("Адрес сервера"), QStringLiteral("Порт"), QStringLiteral("Пароль")};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsEnabled);
}

TEST(QuvTableModelTest, AppendedRowsTakeDefaultTrafficAndStatusAndOldRowsKeepTheirs)
{
    ServerEntry unopened = Server("10.0.0.1", 5001, "", 777);
    unopened.UnopenedUsername = "quvsealed1:AAAA";
    QuvTableModel model({unopened});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // Traffic 1 and Status 9 are passed in to show that AppendServer ignores them: the new row
    // must come out with kDefaultTraffic and status 0.
    ServerEntry added = Server("10.0.0.2", 6000, "pw", 1);
    added.Status = 9;
    model.AppendServer(added);

    EXPECT_EQ(inserted.count(), 1);
    const std::vector<ServerEntry> servers = model.GetServers();
    ASSERT_EQ(servers.size(), 2u);
    // Appending must leave the existing row alone, including its own traffic and its sealed
    // password.
    EXPECT_EQ(servers[0].Traffic, 777);
    EXPECT_EQ(servers[0].UnopenedUsername, "quvsealed1:AAAA");
    EXPECT_EQ(servers[1].Address, "10.0.0.2");
    EXPECT_EQ(servers[1].Port, 6000);
    EXPECT_EQ(servers[1].Username, "pw");
    EXPECT_EQ(servers[1].Traffic, ServerEntry::kDefaultTraffic);
    EXPECT_EQ(servers[1].Status, 0);
}

// A sealed password that did not open stands for the old password only; a
// cleared or new password must not let a save write the old one back.
TEST(QuvTableModelTest, APasswordSetAnewOrClearedDropsTheUnopenedOne)
{
    // With "" the password is already empty, so the visible value does not change. setData must
    // still accept it, drop the sealed value and emit dataChanged; a shortcut for equal values
    // would break this.
    for (const char* password : {"", "new"}) {
        SCOPED_TRACE(password);
        ServerEntry server = Server("10.0.0.1", 5001, "", 0);
        server.UnopenedUsername = "quvsealed1:AAAA";
        QuvTableModel model({server});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        EXPECT_TRUE(model.setData(model.index(0, 2), QString::fromLatin1(password)));

        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model.GetServers()[0].Username, password);
        EXPECT_TRUE(model.GetServers()[0].UnopenedUsername.empty());
    }
}

TEST(QuvTableModelTest, SetDataTakesOnlyTheEditRoleOnRowsInsideTheList)
{
    QuvTableModel model({Server("a", 1, "p", 0)});
    // The display role is refused even for a valid cell; the calls below leave the role out and so
    // use setData's default, the edit role.
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("b"), Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("b")));
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("b")));
    // A valid edit after three refusals shows that they left the model usable, and the address
    // check below that none of them wrote "b".
    EXPECT_TRUE(model.setData(model.index(0, 1), 7000));
    EXPECT_EQ(model.GetServers()[0].Address, "a");
    EXPECT_EQ(model.GetServers()[0].Port, 7000);
}

TEST(QuvTableModelTest, SetDataRefusesNoPortAndNoAddressAndTrimsTheAddress)
{
    struct Case
    {
        const char* what;
        int column;
        QVariant value;
        bool taken;
        const char* address;
        int port;
    };
    // The port cases sit on the limits: 0 and 65536 are refused while 65535 is taken. The text "x"
    // does not convert to a number and must not be stored as 0.
    const Case cases[] = {
        {"port 0", 1, 0, false, "a", 1},
        {"a port above the last TCP port", 1, 65536, false, "a", 1},
        {"a port that is no number", 1, QStringLiteral("x"), false, "a", 1},
        {"the last TCP port", 1, 65535, true, "a", 65535},
        {"no address", 0, QString(), false, "a", 1},
        {"an address of blanks", 0, QStringLiteral(" \t "), false, "a", 1},
        {"an address with blanks around it", 0, QStringLiteral(" 10.0.0.5 "), true, "10.0.0.5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuvTableModel model({Server("a", 1, "p", 0)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(model.setData(model.index(0, c.column), c.value), c.taken);
        // A refused edit must not emit dataChanged, and an accepted one emits it exactly once.
        EXPECT_EQ(changed.count(), c.taken ? 1 : 0);
        // Both fields are checked in each case, so an edit to one column must leave the other as
        // it was.
        EXPECT_EQ(model.GetServers()[0].Address, c.address);
        EXPECT_EQ(model.GetServers()[0].Port, c.port);
    }
}

TEST(QuvTableModelTest, RemovesRowsInsideTheListOnly)
{
    QuvTableModel model({Server("a", 1, "p", 0), Server("b", 2, "p", 0), Server("c", 3, "p", 0)});
    // Rows 2 and 3 are asked for but the last row is 2, so the whole call is refused instead of
    // removing the one row that exists.
    EXPECT_FALSE(model.removeRows(2, 2));
    EXPECT_FALSE(model.removeRows(-1, 1));
    // With three rows, 3 is the last valid insert position, meaning the end of the list; 4 would
    // leave a gap.
    EXPECT_FALSE(model.insertRows(4, 1));
    EXPECT_TRUE(model.removeRows(1, 1));
    const std::vector<ServerEntry> servers = model.GetServers();
    // Two rows left from three proves that the refused calls removed and inserted nothing, and the
    // addresses show that the remaining rows keep their order.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].Address, "a");
    EXPECT_EQ(servers[1].Address, "c");
}

} // namespace
