// settings.xml and map files as an operator might hand them over.
#include "foundation/secret_protection.h"
#include "foundation/settings_manager.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the folder, the path and the key file location are set up once per process; each
    // input then only rewrites the same file.
    static QTemporaryDir folder;
    static const QString path = folder.filePath("input.xml");
    static const bool keyed = (secret_protection::SetKeyFilePath(folder.filePath("secret.key")), true);
    (void)keyed;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    GeneralSettings settings;
    // Both readers get the same bytes and neither result is checked: only a crash or a sanitizer
    // report fails.
    SettingsManager::ReadSettings(settings, path);
    MapData map;
    SettingsManager::ReadMap(&map, path);
    return 0;
}
