#include "map_scene/detail/background_file.h"

#include "map_scene/detail/reader_allocation_limit.h"
#include "map_scene/detail/unreadable_background.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scene_provider::detail {

QString ReadBackgroundFile(const QString& file, QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(file);
    // A device is not even opened: opening some has effects of its own.
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return kBackgroundNotOpened;
    // Not blocking: opening a pipe waits for a writer. What is opened is
    // checked again, so nothing put in the file's place meanwhile is read.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return kBackgroundNotOpened;
    QFile input;
    if (!input.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return kBackgroundNotOpened;
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return kBackgroundNotOpened;
    // No plan, drawing or picture, needs more bytes than the readers may take
    // for a picture's pixels. What is read stays within the size checked,
    // should the file grow meanwhile.
    if (status.st_size > kReaderAllocationLimit)
        return kBackgroundTooLarge;
    bytes = input.read(status.st_size);
    return {};
}

} // namespace scene_provider::detail
