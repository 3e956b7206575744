#include "app/server_status_text.h"

#include "foundation/local_codepage.h"
#include "server_manager/server_manager_codes.h"

namespace {

// A wrapped line (the status line's tool tip) breaks at spaces: inside an
// entry, and before the bar that ends it, the spaces do not break, so each
// server's "address - state" stays on one line.
constexpr char kSeparator[] = "\u00a0| ";

struct StateWord
{
    int state;
    const char* word;
};
const StateWord kStateWords[] = {
    {0, "Отключен"},  {1, "Идет подключение"},     {2, "Отключен"}, {3, "Подключен"}, {4, "Ошибка сети"},
    {5, "Нет хоста"}, {6, "QuvCenter не запущен"},
};

QString WordOf(int state)
{
    for (const StateWord& entry : kStateWords) {
        if (entry.state == state)
            return QString::fromUtf8(entry.word);
    }
    return QString();
}

} // namespace

QString ServerStatusText(const std::vector<ServerInfo>& servers)
{
    QString text;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (i > 0)
            text += QString::fromUtf8(kSeparator);
        // Both at once, so a "%2" inside a host name stays as it is.
        QString entry = QStringLiteral("%1:%2 - ")
                            .arg(local_codepage::ToQString(servers[i].Host), QString::number(servers[i].Port));
        entry += WordOf(servers[i].State);
        text += entry.replace(QLatin1Char(' '), QChar::Nbsp);
    }
    return text;
}

QString BuildServerStatusText(IQuvServerManager& serverManager)
{
    std::vector<ServerInfo> servers;
    if (serverManager.GetServerList(servers) != server_manager_codes::kDone)
        return QString();
    return ServerStatusText(servers);
}
