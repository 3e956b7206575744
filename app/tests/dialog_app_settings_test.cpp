/*
 * Drives the application settings dialog through its own widgets and checks what reaches the
 * GeneralSettings record behind it. Widgets are looked up by object name, then typed into and
 * clicked as an operator would, and the outcome is read from the server table, the recorded
 * messages or the record. The record has to be filled before the dialog is built on it, and it
 * changes only when Save is clicked. The dialogs are never run modally, so result() can be read
 * straight after the click.
 */
#include "app/dialog_app_settings.h"
#include "tests/support/dialog_children.h"
#include "tests/support/form_text_fit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Makes a server as the record holds it. The text "pw" goes into Username, the field that the
// masking test empties to get a server without one.
ServerEntry Server(const char* address, int port, int traffic = ServerEntry::kDefaultTraffic)
{
    ServerEntry server;
    server.Address = address;
    server.Port = port;
    server.Username = "pw";
    server.Traffic = traffic;
    return server;
}

// Key clicks add to the text already there, so without clear() a second attempt's 5002 would be
// typed onto the first one's 5001. An empty text just leaves the edit empty, which the "no port"
// and "no password" cases need.
void Type(const QDialog& dialog, const char* edit, const QString& text)
{
    auto* lineEdit = Child<QLineEdit>(dialog, edit);
    lineEdit->clear();
    QTest::keyClicks(lineEdit, text);
}

// What is typed for one press of the add button. The port is text, so that "" and "70000" can be
// tried as well as real ports.
struct Attempt
{
    QString address;
    QString port;
    QString password;
};

// Retypes all three edits on each call, so an attempt does not depend on what the previous one
// left in them.
void AddServer(const QDialog& dialog, const Attempt& attempt)
{
    Type(dialog, "lineEditQUVAddress", attempt.address);
    Type(dialog, "lineEditQUVPort", attempt.port);
    Type(dialog, "lineEditQUVPassword", attempt.password);
    Click(dialog, "pushButtonQUVAddServer");
}

// The messages the operator would have read, in order.
class TestDialog : public DialogAppSettings
{
public:
    using DialogAppSettings::DialogAppSettings;

    QStringList messages;

protected:
    // Keeps the text for comparison in place of showing it, so a refusal can be checked while the
    // test runs on unattended.
    void ShowMessage(const QString& message) override { messages << message; }
};

QStringList TableRows(const QDialog& dialog)
{
    const QAbstractItemModel* model = Child<QTableView>(dialog, "tableViewQUVServers")->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->data(model->index(row, column)).toString();
        rows << cells.join(QLatin1Char(' '));
    }
    return rows;
}

// Each refusal says which field is wrong.
TEST(DialogAppSettingsTest, AddsCompleteServersOnceEach)
{
    // The attempts are made in order in one dialog; rows and messages are the whole table and
    // every message expected at the end. Each case needs at least one attempt, since the last one
    // is compared with the address edit.
    struct Case
    {
        const char* what;
        std::vector<Attempt> attempts;
        QStringList rows;
        QStringList messages;
    };
    const QString pw = QStringLiteral("pw");
    const QString noAddress = QStringLiteral("Введите адрес сервера.");
    const QString badPort = QStringLiteral("Порт должен быть числом от 1 до 65535.");
    const QString noPassword = QStringLiteral("Введите пароль сервера.");
    // A server counts as the same when the address without outer blanks and the port both match. A
    // different password does not make it new, while "Server1" and "server1" are two servers. The
    // port cases sit on both sides of the range: 0 and 70000 are refused, 65535 is accepted.
    const Case cases[] = {
        {"the same server twice",
         {{"10.0.0.5", "5001", pw}, {"10.0.0.5", "5001", "other"}},
         {"10.0.0.5 5001 ********"},
         {QStringLiteral("Сервер 10.0.0.5:5001 уже есть в списке.")}},
        {"the same server with blanks around the address",
         {{"10.0.0.5", "5001", pw}, {" 10.0.0.5 ", "5001", pw}},
         {"10.0.0.5 5001 ********"},
         {QStringLiteral("Сервер 10.0.0.5:5001 уже есть в списке.")}},
        {"blanks around a new address", {{"  server1  ", "5001", pw}}, {"server1 5001 ********"}, {}},
        {"another port of the same address",
         {{"10.0.0.5", "5001", pw}, {"10.0.0.5", "5002", pw}},
         {"10.0.0.5 5001 ********", "10.0.0.5 5002 ********"},
         {}},
        {"addresses differing in case",
         {{"Server1", "5001", pw}, {"server1", "5001", pw}},
         {"Server1 5001 ********", "server1 5001 ********"},
         {}},
        {"port 0", {{"10.0.0.5", "0", pw}}, {}, {badPort}},
        {"no port", {{"10.0.0.5", "", pw}}, {}, {badPort}},
        {"a port above the last TCP port", {{"10.0.0.5", "70000", pw}}, {}, {badPort}},
        {"the last TCP port", {{"10.0.0.5", "65535", pw}}, {"10.0.0.5 65535 ********"}, {}},
        {"no address", {{"", "5001", pw}}, {}, {noAddress}},
        {"an address of blanks", {{"   ", "5001", pw}}, {}, {noAddress}},
        {"no password", {{"10.0.0.5", "5001", ""}}, {}, {noPassword}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case keeps servers added by one case from turning up as duplicates
        // in the next.
        GeneralSettings settings;
        TestDialog dialog(&settings, false, nullptr);
        for (const Attempt& attempt : c.attempts)
            AddServer(dialog, attempt);
        EXPECT_EQ(TableRows(dialog), c.rows);
        // The full list is compared, so an empty expectation also proves that an accepted server
        // raised no message.
        EXPECT_EQ(dialog.messages, c.messages);
        // The edits keep what was typed.
        EXPECT_EQ(Child<QLineEdit>(dialog, "lineEditQUVAddress")->text(), c.attempts.back().address);
    }
}

TEST(DialogAppSettingsTest, ThePasswordIsTypedMaskedAndShownAsAsterisks)
{
    GeneralSettings settings;
    // An entry with an empty Username must still show eight asterisks, as "pw" does: the table
    // gives away neither the length of the password nor whether there is one.
    ServerEntry noPassword = Server("10.0.0.1", 5001);
    noPassword.Username.clear();
    settings.Servers = {noPassword};
    DialogAppSettings dialog(&settings, false, nullptr);
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEditQUVPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(TableRows(dialog), QStringList {"10.0.0.1 5001 ********"});
}

TEST(DialogAppSettingsTest, CancelLeavesTheRecordAsItWas)
{
    GeneralSettings settings;
    settings.Servers = {Server("10.0.0.1", 5001)};
    DialogAppSettings dialog(&settings, false, nullptr);
    // Both a list change and a checkbox change are pending when Cancel is clicked, so neither may
    // have been written to the record early.
    AddServer(dialog, {"10.0.0.2", "5001", "pw"});
    Click(dialog, "checkBoxRemoveVideoOnMapChange");
    Click(dialog, "pushButtonCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(settings.Servers.size(), 1u);
    EXPECT_EQ(settings.Servers[0].Address, "10.0.0.1");
    EXPECT_EQ(settings.RemoveOnMapChange, 0);
}

TEST(DialogAppSettingsTest, SaveWritesTheEditsAndKeepsAnUnknownIndication)
{
    GeneralSettings settings;
    // No radio button stands for 5, so none is checked, and a save without a click on any of them
    // has to keep the 5.
    settings.CameraStateIndicationType = 5;
    settings.Servers = {Server("10.0.0.1", 5001, 1234)};
    settings.LatestMapName = "Plan";
    DialogAppSettings dialog(&settings, false, nullptr);
    for (const char* radio : {"radioButtonCSCircle", "radioButtonCSColor", "radioButtonCSNone"})
        EXPECT_FALSE(Child<QRadioButton>(dialog, radio)->isChecked()) << radio;
    // The record's width was not set here, so 400 is what a default record shows.
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEditVideoWidth")->text(), QStringLiteral("400"));

    // An emptied size edit is saved as 0 and does not fall back to the 400 shown before, while the
    // typed 720 is saved as a number.
    Child<QLineEdit>(dialog, "lineEditVideoWidth")->clear();
    Type(dialog, "lineEditVideoHeight", QStringLiteral("720"));
    // The box starts checked, so one click turns the option off and 0 is expected after the save.
    Click(dialog, "checkBoxEnableArchiveControls");
    AddServer(dialog, {"10.0.0.2", "5002", "pw"});
    Click(dialog, "pushButtonSave");

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.CameraStateIndicationType, 5);
    EXPECT_EQ(settings.DefaultWindowWidth, 0);
    EXPECT_EQ(settings.DefaultWindowHeight, 720);
    EXPECT_EQ(settings.EnableArchiveControls, 0);
    // The dialog has to write into the given record and not replace it with a new one, or fields
    // without a widget, such as this name, would be lost.
    EXPECT_EQ(settings.LatestMapName, "Plan");
    ASSERT_EQ(settings.Servers.size(), 2u);
    // The old server keeps its own 1234, so saving may not rebuild entries from the address and
    // port in the table. The server added in the dialog gets the default traffic.
    EXPECT_EQ(settings.Servers[0].Traffic, 1234);
    EXPECT_EQ(settings.Servers[1].Port, 5002);
    EXPECT_EQ(settings.Servers[1].Traffic, ServerEntry::kDefaultTraffic);
}

TEST(DialogAppSettingsTest, TheRadioButtonsShowAndSetTheIndication)
{
    // The position in this array is the stored value: 0 is the circle, 1 the colour and 2 none.
    const char* const radios[] = {"radioButtonCSCircle", "radioButtonCSColor", "radioButtonCSNone"};
    for (int shown = 0; shown < 3; ++shown) {
        // All nine pairs are tried, including a click on the button already checked, which must
        // leave the value as it is.
        for (int clicked = 0; clicked < 3; ++clicked) {
            SCOPED_TRACE(std::to_string(shown) + " then " + radios[clicked]);
            GeneralSettings settings;
            settings.CameraStateIndicationType = shown;
            DialogAppSettings dialog(&settings, false, nullptr);
            EXPECT_TRUE(Child<QRadioButton>(dialog, radios[shown])->isChecked());
            Click(dialog, radios[clicked]);
            Click(dialog, "pushButtonSave");
            EXPECT_EQ(settings.CameraStateIndicationType, clicked);
        }
    }
}

TEST(DialogAppSettingsTest, ServersOnlyModeLeavesTheServersAndTheLatestMapChoice)
{
    struct Case
    {
        const char* name;
        bool enabled;
    };
    // The expected state of the widgets when the dialog is opened with true as its second
    // argument. The labels of the disabled size edits are disabled along with them.
    const Case cases[] = {
        {"radioButtonCSCircle", false},
        {"radioButtonCSColor", false},
        {"radioButtonCSNone", false},
        {"checkBoxRemoveVideoOnMapChange", false},
        {"lineEditVideoWidth", false},
        {"lineEditVideoHeight", false},
        {"checkBoxEnableArchiveControls", false},
        {"labelDefaultImageWidthHeight", false},
        {"labelDefaultImageWidthHeightCross", false},
        {"checkBoxLoadLatestMap", true},
        {"lineEditQUVAddress", true},
        {"lineEditQUVPort", true},
        {"lineEditQUVPassword", true},
        {"pushButtonQUVAddServer", true},
        {"tableViewQUVServers", true},
        {"pushButtonQUVDelServersSelected", true},
        {"pushButtonSave", true},
        {"pushButtonCancel", true},
    };
    GeneralSettings settings;
    DialogAppSettings dialog(&settings, true, nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(Child(dialog, c.name)->isEnabled(), c.enabled) << c.name;

    // The widgets left enabled must also work: the choice to load the latest map starts checked,
    // is clicked off and has to arrive in the record together with the new server.
    Click(dialog, "checkBoxLoadLatestMap");
    AddServer(dialog, {"10.0.0.2", "5002", "pw"});
    Click(dialog, "pushButtonSave");
    EXPECT_EQ(settings.LoadLatestMap, 0);
    EXPECT_EQ(settings.Servers.size(), 1u);
}

TEST(DialogAppSettingsTest, DeletesTheSelectedRowOnly)
{
    GeneralSettings settings;
    settings.Servers = {Server("a", 1), Server("b", 2)};
    DialogAppSettings dialog(&settings, false, nullptr);
    auto* table = Child<QTableView>(dialog, "tableViewQUVServers");

    // Nothing is selected yet, so the click must remove no row.
    Click(dialog, "pushButtonQUVDelServersSelected");
    EXPECT_EQ(TableRows(dialog).size(), 2);

    table->selectRow(0);
    Click(dialog, "pushButtonQUVDelServersSelected");
    EXPECT_EQ(TableRows(dialog), QStringList {"b 2 ********"});

    // Row 0 is now server b, which moved up when a was deleted. Removing it also covers saving an
    // empty list over a record that held two servers.
    table->selectRow(0);
    Click(dialog, "pushButtonQUVDelServersSelected");
    EXPECT_TRUE(TableRows(dialog).isEmpty());
    Click(dialog, "pushButtonSave");
    EXPECT_TRUE(settings.Servers.empty());
}

// The fixed geometry made for one Windows font cut "Цвет окружности,
// описывающей иконку" and "Пароль", and stood taller than a 1024 x 768 screen.
TEST(DialogAppSettingsTest, EveryTextShowsWholeAndTheDialogFitsASmallScreen)
{
    form_text_fit::ForEachFontSize([](double scale) {
        // A new dialog is built for each scale in both modes, because its texts and size are
        // checked at that scale.
        for (const bool serversOnly : {false, true}) {
            GeneralSettings settings;
            settings.Servers = {Server("10.0.0.1", 5001)};
            TestDialog dialog(&settings, serversOnly, nullptr);
            // Serves both as the widgets asked about and as the order expected. The order is the
            // same in servers-only mode, although some of these widgets are disabled there.
            const QStringList tabs = {"radioButtonCSCircle",   "radioButtonCSColor",
                                      "radioButtonCSNone",     "checkBoxRemoveVideoOnMapChange",
                                      "checkBoxLoadLatestMap", "lineEditVideoWidth",
                                      "lineEditVideoHeight",   "checkBoxEnableArchiveControls",
                                      "lineEditQUVAddress",    "lineEditQUVPort",
                                      "lineEditQUVPassword",   "pushButtonQUVAddServer",
                                      "tableViewQUVServers",   "pushButtonQUVDelServersSelected",
                                      "pushButtonSave",        "pushButtonCancel"};
            EXPECT_EQ(TabOrder(dialog, tabs), tabs);
            form_text_fit::ExpectTextsWhole(&dialog, scale);
            EXPECT_TRUE(form_text_fit::FitsSmallScreen(dialog.size())) << dialog.width() << " x " << dialog.height();
        }
    });
}

} // namespace
