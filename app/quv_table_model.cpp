/*
 * Keeps its own copy of the server list and offers it to a view as three editable columns. Edits
 * arrive through setData, which turns away a blank address or a bad port, and GetServers returns a
 * copy of the result. Text is held in the local code page and converted to and from QString at
 * this border. The password sits in an entry's Username field, and reading a cell gives a mask or
 * an empty string in its place.
 */
#include "app/quv_table_model.h"

#include "app/tcp_port.h"
#include "foundation/local_codepage.h"

namespace {

const char* const kMaskedPassword = "********";

} // namespace

QuvTableModel::QuvTableModel(const std::vector<ServerEntry>& servers, QObject* parent)
    : QAbstractTableModel(parent), servers_(servers)
{
}

int QuvTableModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(servers_.size());
}

int QuvTableModel::columnCount(const QModelIndex&) const
{
    return kColumnCount;
}

QVariant QuvTableModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !HoldsRow(index))
        return QVariant();
    const ServerEntry& server = servers_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case kColumnAddress:
        return local_codepage::ToQString(server.Address);
    // The same int serves both roles; as the edit value it also sets the type of editor the view's
    // default factory opens.
    case kColumnPort:
        return server.Port;
    case kColumnPassword:
        // The password is never shown, not even to the editor.
        return role == Qt::DisplayRole ? QString::fromLatin1(kMaskedPassword) : QString();
    default:
        return QVariant();
    }
}

// Refuses what the dialog's own row checks refuse: no address, no port.
bool QuvTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !HoldsRow(index))
        return false;
    ServerEntry& server = servers_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case kColumnAddress: {
        // Outer spaces are dropped before the check, so " host " is stored as "host" and a cell of
        // spaces alone is refused with the old address kept.
        const QString address = value.toString().trimmed();
        if (address.isEmpty())
            return false;
        server.Address = local_codepage::FromQString(address);
        break;
    }
    case kColumnPort: {
        bool isNumber = false;
        const int port = value.toInt(&isNumber);
        // Text such as "abc" fails the conversion, 0 and 65536 fail the range; the entry is still
        // untouched at this point.
        if (!isNumber || !tcp_port::IsPort(port))
            return false;
        server.Port = port;
        break;
    }
    case kColumnPassword:
        server.Username = local_codepage::FromQString(value.toString());
        // The sealed text that did not open stood for the old password; a
        // password set anew, or cleared on purpose, replaces it.
        server.UnopenedUsername.clear();
        break;
    default:
        break;
    }
    emit dataChanged(index, index);
    return true;
}

QVariant QuvTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case kColumnAddress:
        return tr("Адрес сервера");
    case kColumnPort:
        return tr("Порт");
    case kColumnPassword:
        return tr("Пароль");
    default:
        return QVariant();
    }
}

bool QuvTableModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // A row equal to rowCount() is allowed and appends; AppendServer relies on that.
    if (row < 0 || row > rowCount() || count < 1)
        return false;
    // The last row is inclusive: two rows inserted at 3 are announced as 3 to 4. The vector may
    // change only between the begin and end calls, or attached views and persistent indexes go out
    // of step.
    beginInsertRows(parent, row, row + count - 1);
    servers_.insert(servers_.begin() + row, static_cast<std::size_t>(count), ServerEntry());
    endInsertRows();
    return true;
}

bool QuvTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // With three rows, removing two from row 1 passes (1 + 2 = 3), while two from row 2 is refused
    // as a whole.
    if (row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    servers_.erase(servers_.begin() + row, servers_.begin() + row + count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags QuvTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    // The base class flags leave out editing; without this one a view opens no editor.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

void QuvTableModel::AppendServer(const ServerEntry& server)
{
    const int row = rowCount();
    // The row has to exist first, since setData refuses an index beyond the list; the fields then
    // pass the same checks as typed ones.
    insertRows(row, 1);
    setData(index(row, kColumnAddress), local_codepage::ToQString(server.Address));
    setData(index(row, kColumnPort), server.Port);
    setData(index(row, kColumnPassword), local_codepage::ToQString(server.Username));
}

std::vector<ServerEntry> QuvTableModel::GetServers() const
{
    return servers_;
}

bool QuvTableModel::HoldsRow(const QModelIndex& index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < rowCount();
}
