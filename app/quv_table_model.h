#pragma once

#include "foundation/server_entry.h"

#include <QAbstractTableModel>

#include <vector>

// The video servers of the settings dialog's table: address, port and a
// password that is never shown.
class QuvTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        kColumnAddress = 0,
        kColumnPort = 1,
        kColumnPassword = 2,
        kColumnCount = 3
    };

    explicit QuvTableModel(const std::vector<ServerEntry>& servers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A new last row with the entry's address, port and password; traffic and
    // status take the defaults.
    void AppendServer(const ServerEntry& server);
    std::vector<ServerEntry> GetServers() const;

private:
    bool HoldsRow(const QModelIndex& index) const;

    std::vector<ServerEntry> servers_;
};
