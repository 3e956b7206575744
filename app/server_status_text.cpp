#include "app/server_status_text.h"

#include "foundation/local_codepage.h"
#include "server_manager/server_manager_codes.h"

namespace {

constexpr char kSeparator[] = " | ";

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
            text += QLatin1String(kSeparator);
        // Both at once, so a "%2" inside a host name stays as it is.
        text += QStringLiteral("%1:%2 - ")
                    .arg(local_codepage::ToQString(servers[i].Host), QString::number(servers[i].Port));
        text += WordOf(servers[i].State);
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
